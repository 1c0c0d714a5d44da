/*
 * Checks web::Request's query helpers, its choice of source address, and web::percentDecode by
 * comparing each against expected output for literal inputs.
 */
#include "web/message.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Request, QueryParamFirstValueDecoded) {
  web::Request r;
  // This query mixes a repeated key, an empty value, a key with no '=', one valid escape and one
  // malformed escape.
  r.rawQuery = "cmd=a+b%2Cc&cmd=second&empty=&flag&pct=%03%zz";
  EXPECT_EQ(r.queryParam("cmd"), "a b,c");
  EXPECT_EQ(r.queryParam("empty"), "");
  EXPECT_EQ(r.queryParam("flag"), "");
  // The malformed %zz passes through as it stands, while %03 becomes a single byte.
  EXPECT_EQ(r.queryParam("pct"), std::string("\x03%zz"));
  // queryParam's result tests false for an absent key, and queryValue turns that absence into an
  // empty string.
  EXPECT_FALSE(r.queryParam("missing"));
  EXPECT_EQ(r.queryValue("missing"), "");
}

TEST(Request, SourceAddressPrefersForwardedFor) {
  web::Request r;
  r.peerAddress = "10.0.0.5";
  EXPECT_EQ(r.sourceAddress(), "10.0.0.5");
  // An empty X-Forwarded-For is ignored and the peer address is used, but a non-empty one is
  // returned whole, comma list and all.
  r.headers.push_back({"X-Forwarded-For", ""});
  EXPECT_EQ(r.sourceAddress(), "10.0.0.5");
  r.headers.front().value = "1.2.3.4, 5.6.7.8";
  EXPECT_EQ(r.sourceAddress(), "1.2.3.4, 5.6.7.8");
}

TEST(PercentDecode, PlusOnlyInQueries) {
  EXPECT_EQ(web::percentDecode("a+b%20c", false), "a+b c");
  EXPECT_EQ(web::percentDecode("a+b%20c", true), "a b c");
  // A lone trailing '%' with no hex digits after it is kept as a literal character.
  EXPECT_EQ(web::percentDecode("%E4%B8%AD%", false), "中%");
}

}  // namespace
