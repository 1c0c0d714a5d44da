/*
 * Tests web's HTTP date handling. formatHttpDate always writes the fixed GMT form. parseHttpDate
 * accepts that form, the hyphenated form with a two-digit year and the asctime form, and returns
 * nullopt for anything else, including a missing zone, trailing text, an impossible hour or ISO
 * 8601. The round-trip test requires the parser to read back each formatted value, from the epoch
 * to the last second before 2100.
 */
#include "web/http_date.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr std::time_t kSample = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(FormatHttpDate, WritesTheFixedForm) {
  EXPECT_EQ(web::formatHttpDate(kSample), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(web::formatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // This value lies beyond the 32-bit signed range, so a 32-bit conversion anywhere would show
  // here.
  EXPECT_EQ(web::formatHttpDate(4102444800), "Fri, 01 Jan 2100 00:00:00 GMT");
}

struct Case {
  const char* text;
  std::optional<std::time_t> want;
};

const Case kCases[] = {
    {"Sun, 06 Nov 1994 08:49:37 GMT", kSample},
    {"Sunday, 06-Nov-94 08:49:37 GMT", kSample},
    {"Sun Nov  6 08:49:37 1994", kSample},
    {"Thu, 01 Jan 2037 00:00:00 GMT", 2114380800},
    {"Tue, 10 Jun 2003 04:00:00 GMT", 1055217600},
    {"", std::nullopt},
    {"yesterday", std::nullopt},
    {"Sun, 06 Nov 1994 08:49:37", std::nullopt},           // zone missing
    {"Sun, 06 Nov 1994 08:49:37 GMT junk", std::nullopt},  // trailing text
    {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},       // no such hour
    {"1994-11-06T08:49:37Z", std::nullopt},
};

TEST(ParseHttpDate, ReadsTheThreeFormsOnly) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(web::parseHttpDate(c.text), c.want);
  }
}

TEST(ParseHttpDate, ReadsBackWhatFormatWrites) {
  for (std::time_t t :
       {std::time_t{0}, kSample, std::time_t{1700000000}, std::time_t{4102444799}}) {
    EXPECT_EQ(web::parseHttpDate(web::formatHttpDate(t)), t);
  }
}

}  // namespace
