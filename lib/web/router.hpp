// File: router.hpp
// The route table: routes with "{name}" segments and optional method lists, then prefix
// mounts, tried in registration order; the first match takes the request.
//
//   web::Router r;
//   r.addRoute({"/qrykds/{rno}/{klist}", {"GET", "OPTIONS"}, qrykdsHandler});
//   r.addMount("/kds", "./kds");
//   web::Dispatch d = r.dispatch("GET", "/qrykds/0/*");
#pragma once

#include "web/message.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace web {

// Handler: an operation. It may block; the server runs it on the worker pool.
using Handler = std::function<Reply(const Request&)>;

// Gate: looks at a request whose header has arrived, before its body is read. A reply from it
// ends the request there: the body is never read and the handler never runs.
using Gate = std::function<std::optional<Reply>(const Request&)>;

struct Route {
  std::string pattern;               // "/updkds_a/{orderpid}/{ordertime}/{klist}"
  std::vector<std::string> methods;  // empty: every method
  Handler handler;
  Gate gate = nullptr;        // optional check before the body is read
  std::size_t bodyLimit = 0;  // bytes of body the handler takes; 0: the body is dropped
};

struct Mount {
  std::string prefix;  // matched as plain text, also inside a segment
  std::string folder;
};

struct Redirect {
  std::string location;
};
struct RouteHit {
  const Route* route;
  std::vector<std::pair<std::string, std::string>> vars;
};
struct MountHit {
  const Mount* mount;
  std::string rest;  // the path after the prefix, always starting with "/"
};
struct NoMatch {};

using Dispatch = std::variant<Redirect, RouteHit, MountHit, NoMatch>;

class Router {
 public:
  void addRoute(Route route);
  void addMount(std::string prefix, std::string folder);

  // dispatch: where a request with this method and decoded path goes. `rawQuery` is kept in
  // a redirect's Location.
  Dispatch dispatch(std::string_view method, std::string_view path,
                    std::string_view rawQuery = {}) const;

  const std::vector<Route>& routes() const { return routes_; }
  const std::vector<Mount>& mounts() const { return mounts_; }

 private:
  struct Compiled {
    std::vector<std::string> parts;  // literal segment, or "{name}"
  };
  std::vector<Route> routes_;
  std::vector<Compiled> compiled_;
  std::vector<Mount> mounts_;
};

// cleanPath: the canonical form of a path: one leading "/", no empty, "." or ".." segments,
// a trailing "/" kept.
std::string cleanPath(std::string_view path);

// escapePath: a decoded path in the form it takes in a Location header.
std::string escapePath(std::string_view path);

}  // namespace web
