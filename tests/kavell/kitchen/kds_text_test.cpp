/*
 * Tests the kitchen text helpers. parseHours reads an optional sign and ASCII digits, gives 0 for
 * any other text and holds the result to the int32 range. windowStart writes the local time a
 * number of hours before a given instant as "YYYY/MM/DD HH:MM:SS", held between the years 1753 and
 * 9999. markTime gives "HH:MM:SS". cutToDate and cutToSecond shorten date-time texts for replies.
 */
#include "kavell/kitchen/kds_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <regex>
#include <string_view>

namespace {

using namespace kavell::kitchen;

struct HoursCase {
  std::string_view text;
  std::int32_t want;
};

TEST(ParseHours, SignAndDigitsElseZeroAndClamped) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // Any blank, decimal point, exponent, hex prefix, doubled sign or full-width digit makes the
  // whole text 0. Leading zeros are fine ("007" is 7). Values past either int32 limit are held at
  // that limit.
  const HoursCase kCases[] = {
      {"2", 2},
      {"+2", 2},
      {"-3", -3},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"abc", 0},
      {"2h", 0},
      {" 2", 0},
      {"2 ", 0},
      {"1.5", 0},
      {"1e3", 0},
      {"+-1", 0},
      {"0x10", 0},
      {"２", 0},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"99999999999999999999999", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"-99999999999999999999999", kMin},
  };
  for (const HoursCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseHours(c.text), c.want);
  }
}

// Produces the same layout windowStart is expected to return, from local time via localtime_r.
std::string localStamp(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

TEST(WindowStart, HoursBeforeNowInLocalTime) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  EXPECT_EQ(windowStart(now, 0), localStamp(t));
  EXPECT_EQ(windowStart(now, 2), localStamp(t - 2 * 3600));
  // A negative hour count moves the start forward, so -5 gives the time five hours after now.
  EXPECT_EQ(windowStart(now, -5), localStamp(t + 5 * 3600));
  EXPECT_EQ(windowStart(now, 24 * 365), localStamp(t - 24 * 365 * 3600));
}

TEST(WindowStart, StaysInsideTheComparableYears) {
  const auto now = std::chrono::system_clock::now();
  const std::regex form(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
  const std::string earliest = windowStart(now, std::numeric_limits<std::int32_t>::max());
  const std::string latest = windowStart(now, std::numeric_limits<std::int32_t>::min());
  EXPECT_TRUE(std::regex_match(earliest, form)) << earliest;
  EXPECT_TRUE(std::regex_match(latest, form)) << latest;
  // The largest and smallest int32 counts are held so the year stays four digits: 1753 at the far
  // past and 9999 at the far future.
  EXPECT_EQ(earliest.substr(0, 4), "1753");
  EXPECT_EQ(latest.substr(0, 4), "9999");
}

TEST(MarkTime, HoursMinutesSeconds) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so this is 10 November 2022 at 07:05:09.
  // tm_isdst -1 lets mktime decide daylight saving.
  tm.tm_year = 122;
  tm.tm_mon = 10;
  tm.tm_mday = 10;
  tm.tm_hour = 7;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  const auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  EXPECT_EQ(markTime(at), "07:05:09");
  // The 999 ms are dropped, not rounded, so twelve hours later reads 19:05:09.
  EXPECT_EQ(markTime(at + std::chrono::hours(12) + std::chrono::milliseconds(999)), "19:05:09");
}

struct CutCase {
  std::string_view in;
  std::string_view want;
};

TEST(CutToDate, DateOfADateTimeAndNoneFor1900) {
  // Any text starting with a 1900 date becomes empty. Text of ten characters or fewer comes back
  // unchanged, which is why "short" survives.
  const CutCase kCases[] = {
      {"2001-01-01T00:00:00+08:00", "2001-01-01"},
      {"2022-11-10T12:34:56.5Z", "2022-11-10"},
      {"1900-01-01T00:00:00+08:00", ""},
      {"1900-01-01", ""},
      {"2022-11-10", "2022-11-10"},
      {"", ""},
      {"short", "short"},
  };
  for (const CutCase& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cutToDate(c.in), c.want);
  }
}

TEST(CutToSecond, DateBlankTimeFromLongTexts) {
  // From 19 characters up, the result is the first ten characters, a space, then characters 11 to
  // 18. The 18-character text comes back as given.
  const CutCase kCases[] = {
      {"2022-11-10T12:34:56+08:00", "2022-11-10 12:34:56"},
      {"2022-11-10T12:34:56.123456789-03:30", "2022-11-10 12:34:56"},
      {"2022-11-10T12:34:56Z", "2022-11-10 12:34:56"},
      {"2022-11-10T12:34:56", "2022-11-10 12:34:56"},  // 19 characters: cut
      {"2022-11-10T12:34:5", "2022-11-10T12:34:5"},    // 18 characters: kept
      {"", ""},
  };
  for (const CutCase& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(cutToSecond(c.in), c.want);
  }
}

}  // namespace
