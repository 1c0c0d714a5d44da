// File: webhook_gate.hpp
// The shared-secret check of the platform webhooks. A platform whose token is set must call
// its webhook with "?token=<token>"; the check runs once the request header is in, before any
// body byte is read. A platform whose token is not set keeps its webhooks open.
//
//   route.gate = [&sh](const web::Request& r) { return kavell::intake::admitInline(r, sh); };
//   kavell::intake::logOpenWebhooks(sh);  // at start-up: one warning per open platform
#pragma once

#include "kavell/shared.hpp"
#include "web/message.hpp"

#include <optional>
#include <string_view>

namespace kavell::intake {

// tokenMatches: whether `given` equals `expected`, in time that does not depend on where they
// differ.
bool tokenMatches(std::string_view given, std::string_view expected);

// admitWebhook: nothing when `token` is empty or the query parameter "token" equals it;
// otherwise logs the source address and path and answers 403 "forbidden".
std::optional<web::Reply> admitWebhook(const web::Request& req, std::string_view token);

// admitInline: the gate of /inlineorder and /inlinereserv (setting inlinetoken).
std::optional<web::Reply> admitInline(const web::Request& req, const Shared& sh);

// admitOCard: the gate of /oCardorder (setting ocardtoken).
std::optional<web::Reply> admitOCard(const web::Request& req, const Shared& sh);

// logOpenWebhooks logs one warning line for each platform whose token is not set.
void logOpenWebhooks(const Shared& sh);

}  // namespace kavell::intake
