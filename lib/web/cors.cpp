/*
 * Carries out the cross-origin rules for the listener. corsPreflight answers an OPTIONS preflight
 * itself, and corsDecorate adds the allow headers to a reply that came from routing. Both check
 * the request against fixed lists of simple methods and allowed request headers. Header names sent
 * by the client are put into canonical capitals before they are matched. A preflight that fails
 * any check still gets a 204 with the Vary headers, but no allow headers.
 */
#include "web/cors.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace web {
namespace {

// Both lists are compared exactly and with case, so methods must already be upper case and header
// names canonical.
constexpr std::array<std::string_view, 4> kSimpleMethods = {"GET", "POST", "HEAD", "OPTIONS"};
constexpr std::array<std::string_view, 4> kAllowedHeaders = {"Origin", "Accept", "Content-Type",
                                                             "X-Requested-With"};

bool isSimpleMethod(std::string_view m) {
  return std::find(kSimpleMethods.begin(), kSimpleMethods.end(), m) != kSimpleMethods.end();
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Splits on commas and spaces and drops empty pieces. For example, "accept, x-requested-with"
// becomes {"Accept", "X-Requested-With"}.
std::vector<std::string> listedHeaders(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find_first_of(", ", i);
    if (end == std::string_view::npos) end = list.size();
    if (end > i) out.push_back(canonicalHeaderName(list.substr(i, end - i)));
    i = end + 1;
  }
  return out;
}

}  // namespace

std::string canonicalHeaderName(std::string_view name) {
  std::string out(name);
  bool startOfWord = true;
  for (char& c : out) {
    if (startOfWord && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (!startOfWord && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // Each letter right after a '-', or at the very start, is made upper case and all others lower
    // case. For example, "CONTENT-type" becomes "Content-Type".
    startOfWord = c == '-';
  }
  return out;
}

std::optional<Reply> corsPreflight(const Request& req) {
  if (req.method != "OPTIONS" || req.header("Access-Control-Request-Method").empty()) {
    return std::nullopt;
  }
  Reply reply;
  reply.status = 204;
  // The Vary headers go on before any check, so caches key on these request headers even for
  // refused preflights.
  reply.add("Vary", "Origin");
  reply.add("Vary", "Access-Control-Request-Method");
  reply.add("Vary", "Access-Control-Request-Headers");

  const std::string method = upper(req.header("Access-Control-Request-Method"));
  const std::vector<std::string> headers =
      listedHeaders(req.header("Access-Control-Request-Headers"));
  const bool headersAllowed = std::all_of(headers.begin(), headers.end(), [](const std::string& h) {
    return std::find(kAllowedHeaders.begin(), kAllowedHeaders.end(), h) != kAllowedHeaders.end();
  });
  if (req.header("Origin").empty() || !isSimpleMethod(method) || !headersAllowed) return reply;

  reply.set("Access-Control-Allow-Origin", "*");
  // Only the requested method is echoed back, not the whole list.
  reply.set("Access-Control-Allow-Methods", method);
  if (!headers.empty()) {
    std::string joined;
    for (const std::string& h : headers) {
      if (!joined.empty()) joined += ", ";
      joined += h;
    }
    reply.set("Access-Control-Allow-Headers", joined);
  }
  reply.set("Access-Control-Allow-Credentials", "true");
  return reply;
}

void corsDecorate(const Request& req, Reply& reply) {
  reply.add("Vary", "Origin");
  // Here req.method is used as it stands, without upper-casing, so a lower-case method gets no
  // allow headers.
  if (req.header("Origin").empty() || !isSimpleMethod(req.method)) return;
  // A header the operation already set is left in place.
  if (!reply.find("Access-Control-Allow-Origin")) reply.add("Access-Control-Allow-Origin", "*");
  if (!reply.find("Access-Control-Allow-Credentials"))
    reply.add("Access-Control-Allow-Credentials", "true");
}

}  // namespace web
