/*
 * Tests the CORS helpers in web. corsPreflight answers an OPTIONS request that carries a non-empty
 * Access-Control-Request-Method with a 204 reply. corsDecorate adds headers to an ordinary reply.
 * In the cases shown, permission needs an Origin and a simple method and is granted as origin "*"
 * with credentials "true". Refusal shows only as missing allow headers, never as a different
 * status.
 */
#include "web/cors.hpp"

#include <gtest/gtest.h>

namespace {

// Builds a Request with only its method and headers set.
web::Request request(std::string method, std::vector<web::Header> headers) {
  web::Request r;
  r.method = std::move(method);
  r.headers = std::move(headers);
  return r;
}

// Joins every value of headers named exactly `name` with "|", so the presence, count and order of
// repeated headers are checked in one comparison. An absent header gives "".
std::string values(const web::Reply& r, std::string_view name) {
  std::string out;
  for (const auto& h : r.headers) {
    if (h.name == name) out += (out.empty() ? "" : "|") + h.value;
  }
  return out;
}

// Every qualifying preflight, refused or not, returns 204 with an empty body and the three-name
// Vary. Only the allow headers change from case to case. The method "get" is accepted and answered
// as "GET". Requested headers split on commas and blanks are echoed back comma-separated in
// canonical capitals. No Max-Age is ever sent.
TEST(CorsPreflight, AnswersQualifyingPreflights) {
  struct Case {
    const char* name;
    std::vector<web::Header> headers;
    std::string allowMethods;  // "" when the allow headers must be absent
    std::string allowHeaders;
  } const kCases[] = {
      {"simple", {{"Origin", "http://a"}, {"Access-Control-Request-Method", "get"}}, "GET", ""},
      {"listed headers canonical",
       {{"Origin", "http://a"},
        {"Access-Control-Request-Method", "POST"},
        {"Access-Control-Request-Headers", "content-type, x-requested-with  ACCEPT"}},
       "POST",
       "Content-Type, X-Requested-With, Accept"},
      {"no origin", {{"Access-Control-Request-Method", "GET"}}, "", ""},
      {"method not simple",
       {{"Origin", "http://a"}, {"Access-Control-Request-Method", "PUT"}},
       "",
       ""},
      {"header not allowed",
       {{"Origin", "http://a"},
        {"Access-Control-Request-Method", "GET"},
        {"Access-Control-Request-Headers", "Authorization"}},
       "",
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto reply = web::corsPreflight(request("OPTIONS", c.headers));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 204u);
    EXPECT_EQ(reply->body, "");
    EXPECT_EQ(values(*reply, "Vary"),
              "Origin|Access-Control-Request-Method|Access-Control-Request-Headers");
    EXPECT_EQ(values(*reply, "Access-Control-Allow-Methods"), c.allowMethods);
    EXPECT_EQ(values(*reply, "Access-Control-Allow-Headers"), c.allowHeaders);
    EXPECT_EQ(values(*reply, "Access-Control-Allow-Origin"), c.allowMethods.empty() ? "" : "*");
    EXPECT_EQ(values(*reply, "Access-Control-Allow-Credentials"),
              c.allowMethods.empty() ? "" : "true");
    EXPECT_EQ(values(*reply, "Access-Control-Max-Age"), "");
  }
}

// corsPreflight returns nothing for a non-OPTIONS request, or for an OPTIONS request that lacks
// the request-method header or has it empty.
TEST(CorsPreflight, OtherRequestsPassThrough) {
  EXPECT_FALSE(web::corsPreflight(request("OPTIONS", {{"Origin", "http://a"}})));
  EXPECT_FALSE(web::corsPreflight(request("OPTIONS", {{"Access-Control-Request-Method", ""}})));
  EXPECT_FALSE(web::corsPreflight(request("GET", {{"Access-Control-Request-Method", "GET"}})));
}

// Vary: Origin is added on every reply. PUT, DELETE and an empty Origin get no allow headers.
TEST(CorsDecorate, AllowsSimpleMethodsWithOrigin) {
  struct Case {
    const char* method;
    const char* origin;
    bool allowed;
  } const kCases[] = {
      {"GET", "http://a", true}, {"POST", "x", true}, {"HEAD", "x", true},
      {"OPTIONS", "x", true},    {"PUT", "x", false}, {"DELETE", "x", false},
      {"GET", "", false},
  };
  for (const auto& c : kCases) {
    web::Reply reply;
    web::corsDecorate(request(c.method, {{"Origin", c.origin}}), reply);
    EXPECT_EQ(values(reply, "Vary"), "Origin") << c.method;
    EXPECT_EQ(values(reply, "Access-Control-Allow-Origin"), c.allowed ? "*" : "") << c.method;
    EXPECT_EQ(values(reply, "Access-Control-Allow-Credentials"), c.allowed ? "true" : "")
        << c.method;
  }
  // An operation's own allow-origin header is not doubled.
  web::Reply own;
  own.set("Access-Control-Allow-Origin", "*");
  web::corsDecorate(request("GET", {{"Origin", "x"}}), own);
  EXPECT_EQ(values(own, "Access-Control-Allow-Origin"), "*");
}

}  // namespace
