/*
 * Builds one router from literal routes, variable routes, method-limited routes and prefix mounts,
 * then checks through dispatch where each method and path lands. The where helper flattens the
 * Dispatch variant into one string, so each table row compares as text. The cases show that routes
 * are tried before mounts and that mount prefixes match plain text, not whole segments. They also
 * show that an unclean path turns into a redirect to its cleaned form, carrying the query along.
 */
#include "web/router.hpp"

#include <gtest/gtest.h>

namespace {

web::Router makeRouter() {
  web::Router r;
  // All routes share one handler, because these tests only look at which route or mount gets
  // picked.
  auto op = [](const web::Request&) { return web::replyText(""); };
  r.addRoute({"/hello", {}, op});
  r.addRoute({"/logincheck/{inputid}/{inputpwd}", {}, op});
  r.addRoute({"/inlineorder", {"POST"}, op});
  r.addRoute({"/qryOrder/{tblName}", {}, op});
  r.addRoute({"/qrykds/{rno}/{klist}", {"GET", "OPTIONS"}, op});
  r.addRoute({"/qrykdscust", {"GET", "OPTIONS"}, op});
  // The "/" mount added last receives every path that no route and no other mount claims.
  r.addMount("/menudata", "M");
  r.addMount("/menu", "M");
  r.addMount("/log", "L");
  r.addMount("/", "W");
  return r;
}

// Where a request went, as one comparable text: "route <pattern> k=v ...", "mount <prefix>
// <rest>" or "redirect <location>".
std::string where(const web::Router& r, const std::string& method, const std::string& path,
                  const std::string& query = "") {
  // Each Dispatch alternative maps to its own leading word, and any other result gives "none".
  web::Dispatch d = r.dispatch(method, path, query);
  if (auto* hit = std::get_if<web::RouteHit>(&d)) {
    std::string s = "route " + hit->route->pattern;
    for (const auto& [k, v] : hit->vars) s += " " + k + "=" + v;
    return s;
  }
  if (auto* m = std::get_if<web::MountHit>(&d)) return "mount " + m->mount->prefix + " " + m->rest;
  if (auto* red = std::get_if<web::Redirect>(&d)) return "redirect " + red->location;
  return "none";
}

// A route with an empty method list takes any method, such as DELETE. A route that lists methods
// lets other methods fall through to the mounts instead of failing. A variable matches a non-empty
// run without '/', and spaces are allowed inside it. Mount prefixes are not segment-aligned, so
// "/logincheck" goes to the "/log" mount with "/incheck" as the rest.
TEST(Router, DispatchesInTableOrder) {
  const web::Router r = makeRouter();
  struct Case {
    const char* method;
    const char* path;
    const char* want;
  } const kCases[] = {
      {"GET", "/hello", "route /hello"},
      {"DELETE", "/hello", "route /hello"},
      {"GET", "/Hello", "mount / /Hello"},    // case counts
      {"GET", "/hello/", "mount / /hello/"},  // trailing slash is another path
      {"POST", "/inlineorder", "route /inlineorder"},
      {"GET", "/inlineorder", "mount / /inlineorder"},  // method falls through
      {"POST", "/qrykdscust", "mount / /qrykdscust"},
      {"OPTIONS", "/qrykdscust", "route /qrykdscust"},
      {"GET", "/qrykds/0/1,2", "route /qrykds/{rno}/{klist} rno=0 klist=1,2"},
      {"GET", "/qrykds/0/a b/c", "mount / /qrykds/0/a b/c"},
      {"GET", "/qryOrder/A 1", "route /qryOrder/{tblName} tblName=A 1"},
      {"GET", "/qryOrder/", "mount / /qryOrder/"},  // a variable needs one character
      {"GET", "/logincheck", "mount /log /incheck"},
      {"GET", "/menudata/a.jpg", "mount /menudata /a.jpg"},
      {"GET", "/menu/a.jpg", "mount /menu /a.jpg"},
      {"GET", "/menuplan", "mount /menu /plan"},
      {"GET", "/menu", "mount /menu /"},
      {"GET", "/", "mount / /"},
  };
  // The method and path are streamed into the failure message so a failing row can be identified.
  for (const auto& c : kCases)
    EXPECT_EQ(where(r, c.method, c.path), c.want) << c.method << " " << c.path;
}

// Each redirect target is the cleaned path with characters such as spaces percent-escaped.
// "?query" is appended only when a query exists.
TEST(Router, RedirectsUncleanPaths) {
  const web::Router r = makeRouter();
  struct Case {
    const char* path;
    const char* query;
    const char* want;
  } const kCases[] = {
      {"//hello", "", "redirect /hello"},
      {"/a/./b", "", "redirect /a/b"},
      {"/a/../hello", "x=1", "redirect /hello?x=1"},
      {"/../..", "", "redirect /"},
      {"/kds//x/", "", "redirect /kds/x/"},  // trailing slash stays
      {"/a b/../c d", "", "redirect /c%20d"},
  };
  for (const auto& c : kCases) EXPECT_EQ(where(r, "GET", c.path, c.query), c.want) << c.path;
}

// cleanPath always returns a path that starts with "/", and a ".." above the root is dropped. A
// trailing slash survives only when the input ends in '/', so "/a/b/.." becomes "/a" while
// "/a/b/../" becomes "/a/".
TEST(CleanPath, CanonicalForms) {
  EXPECT_EQ(web::cleanPath(""), "/");
  EXPECT_EQ(web::cleanPath("/"), "/");
  EXPECT_EQ(web::cleanPath("/a/b/"), "/a/b/");
  EXPECT_EQ(web::cleanPath("/a/b/.."), "/a");
  EXPECT_EQ(web::cleanPath("/a/b/../"), "/a/");
  EXPECT_EQ(web::cleanPath("a"), "/a");
}

}  // namespace
