// File: cors.hpp
// The cross-origin layer of the HTTP listener: it answers preflights itself and adds the
// allow headers to every other reply.
//
//   if (auto pre = web::corsPreflight(req)) return *pre;   // the router never sees it
//   web::Reply reply = route(req);
//   web::corsDecorate(req, reply);
#pragma once

#include "web/message.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace web {

// corsPreflight: for OPTIONS with a non-empty Access-Control-Request-Method, the layer's own
// 204 reply; nothing for every other request.
std::optional<Reply> corsPreflight(const Request& req);

// corsDecorate: adds Vary Origin and, for a simple method with an Origin, the allow-origin
// and allow-credentials headers (headers the operation set itself stay as they are).
void corsDecorate(const Request& req, Reply& reply);

// canonicalHeaderName: "x-requested-with" -> "X-Requested-With".
std::string canonicalHeaderName(std::string_view name);

}  // namespace web
