/*
 * Gates the platform webhooks on a shared secret passed in the query parameter "token".
 * admitInline and admitOCard take their token from Shared and pass it to admitWebhook.
 * admitWebhook lets the request through (nullopt) when the token is empty or matches; otherwise it
 * logs the refusal and answers 403. tokenMatches hashes both texts with SHA-256 and compares the
 * digests with CRYPTO_memcmp. logOpenWebhooks is the start-up counterpart and warns about each
 * empty token.
 */
#include "kavell/inline/webhook_gate.hpp"

#include "pzlib/log.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <array>

namespace kavell::intake {
namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

Digest digestOf(std::string_view s) {
  Digest d{};
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d.data());
  return d;
}

}  // namespace

bool tokenMatches(std::string_view given, std::string_view expected) {
  // Equal-length digests let the comparison take the same time whatever the inputs.
  const Digest a = digestOf(given);
  const Digest b = digestOf(expected);
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<web::Reply> admitWebhook(const web::Request& req, std::string_view token) {
  // An empty token leaves the webhook open: every request passes, with or without a token
  // parameter.
  if (token.empty()) return std::nullopt;
  const std::optional<std::string> given = req.queryParam("token");
  if (given && tokenMatches(*given, token)) return std::nullopt;
  pzlib::Log("webhook refused, " + std::string(given ? "wrong" : "no") +
             " token: from IP:" + req.sourceAddress() + " path:" + req.path);
  return web::replyStatus(403, "forbidden");
}

std::optional<web::Reply> admitInline(const web::Request& req, const Shared& sh) {
  return admitWebhook(req, sh.inlinetoken);
}

std::optional<web::Reply> admitOCard(const web::Request& req, const Shared& sh) {
  return admitWebhook(req, sh.ocardtoken);
}

void logOpenWebhooks(const Shared& sh) {
  if (sh.inlinetoken.empty()) {
    pzlib::Log(
        "warning: inlinetoken is not set; /inlineorder and /inlinereserv accept requests "
        "from anyone");
  }
  if (sh.ocardtoken.empty()) {
    pzlib::Log("warning: ocardtoken is not set; /oCardorder accepts requests from anyone");
  }
}

}  // namespace kavell::intake
