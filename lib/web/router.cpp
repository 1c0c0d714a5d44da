/*
 * Matches decoded paths against routes, then mounts, in the order they were added; the first match
 * wins. dispatch first compares the path with its cleanPath form and answers a redirect when they
 * differ, so only clean paths are matched. addRoute splits each pattern once, keeping compiled_ at
 * the same index as routes_.
 */
#include "web/router.hpp"

#include <algorithm>

namespace web {
namespace {

std::vector<std::string> splitSegments(std::string_view path) {
  std::vector<std::string> out;
  // Index 0 is the leading "/"; each later "/" ends a segment, so "/" gives one empty segment and
  // "/a/" gives "a" plus an empty one, which only a pattern with a trailing "/" matches.
  size_t start = 1;  // patterns and clean paths begin with "/"
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool isVariable(std::string_view part) {
  // "{}" has no name and counts as a literal segment.
  return part.size() > 2 && part.front() == '{' && part.back() == '}';
}

}  // namespace

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t i = 0;
  // ".." drops the last kept segment but never climbs above the root: "/a/./b/../c//" becomes
  // "/a/c/", and "/../x" becomes "/x".
  while (i < path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(i, slash - i);
    if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!seg.empty() && seg != ".") {
      kept.push_back(seg);
    }
    i = slash + 1;
  }
  std::string out;
  for (std::string_view seg : kept) {
    out += '/';
    out += seg;
  }
  if (out.empty()) out = "/";
  const bool trailing = path.size() > 1 && path.back() == '/';
  if (trailing && out != "/") out += '/';
  return out;
}

std::string escapePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    // Every byte not listed, each UTF-8 byte included, becomes %XX in upper-case hex: a blank
    // becomes "%20".
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void Router::addRoute(Route route) {
  compiled_.push_back({splitSegments(route.pattern)});
  routes_.push_back(std::move(route));
}

void Router::addMount(std::string prefix, std::string folder) {
  mounts_.push_back({std::move(prefix), std::move(folder)});
}

Dispatch Router::dispatch(std::string_view method, std::string_view path,
                          std::string_view rawQuery) const {
  std::string clean = cleanPath(path);
  if (clean != path) {
    std::string location = escapePath(clean);
    if (!rawQuery.empty()) {
      location += '?';
      location += rawQuery;
    }
    return Redirect{std::move(location)};
  }

  const std::vector<std::string> segments = splitSegments(path);
  for (size_t r = 0; r < routes_.size(); ++r) {
    const Route& route = routes_[r];
    const std::vector<std::string>& parts = compiled_[r].parts;
    if (parts.size() != segments.size()) continue;
    RouteHit hit{&route, {}};
    bool ok = true;
    for (size_t k = 0; k < parts.size() && ok; ++k) {
      if (isVariable(parts[k])) {
        // A variable takes any non-empty segment and is recorded under its name without the
        // braces.
        ok = !segments[k].empty();
        hit.vars.emplace_back(parts[k].substr(1, parts[k].size() - 2), segments[k]);
      } else {
        ok = parts[k] == segments[k];
      }
    }
    if (!ok) continue;
    // A path match with an unlisted method moves on; when no later route matches, the request goes
    // to a mount or ends as NoMatch.
    if (!route.methods.empty() &&
        std::find(route.methods.begin(), route.methods.end(), method) == route.methods.end()) {
      continue;  // another method: later entries may still take the request
    }
    return hit;
  }

  for (const Mount& m : mounts_) {
    // Prefixes compare as raw bytes: prefix "/kds" takes "/kdsx/y" with rest "/x/y", and "/kds"
    // itself with rest "/".
    if (path.substr(0, m.prefix.size()) != m.prefix) continue;
    std::string rest(path.substr(m.prefix.size()));
    if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
    return MountHit{&m, std::move(rest)};
  }
  return NoMatch{};
}

}  // namespace web
