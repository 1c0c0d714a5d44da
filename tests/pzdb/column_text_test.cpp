/*
 * Pins the text forms that column values take. Doubles and driver decimal strings become shortest
 * round-trip numbers, and local date-times become RFC 3339 text with a given offset or the
 * machine's offset. It also covers which stored date-time strings parseDateTime accepts. Each
 * table of cases runs through one EXPECT, and SCOPED_TRACE names the failing case. ZoneGuard swaps
 * the TZ variable for one scope so the machine-zone lookups in dateTimeText are predictable.
 */
#include "pzdb/column_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

namespace pzdb {
namespace {

TEST(DoubleText, ShortestRoundTripWithExponentOutsideMinus4To5) {
  struct Case {
    double v;
    const char* want;
  };
  // Plain notation holds for decimal exponents -4 to 5; other values use exponent form with at
  // least two exponent digits. For example, 1000000 has exponent 6 and prints "1e+06", while
  // 0.0001 stays plain.
  const Case kCases[] = {
      {0, "0"},
      {2, "2"},
      {1.5, "1.5"},
      {-12.25, "-12.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.5, "123456.5"},  // exponent 5: still plain
      {999999, "999999"},
      {1000000, "1e+06"},  // exponent 6: exponent form
      {1234567.5, "1.2345675e+06"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {0.0001, "0.0001"},  // exponent -4: plain
      {0.00005, "5e-05"},  // exponent -5: exponent form
      {-0.00001234, "-1.234e-05"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(doubleText(c.v), c.want);
  }
}

TEST(DecimalText, DriverDecimalsBecomeShortestDoubles) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Text that does not parse whole as a number, including empty text and "1.5x" with its trailing
  // letter, comes back unchanged. The 19-digit value loses the digits beyond double precision.
  const Case kCases[] = {
      {"12.3400", "12.34"},
      {"-0.5000", "-0.5"},
      {"1000000.0000", "1e+06"},
      {"0.0000", "0"},
      {".5", "0.5"},
      {"0.00005", "5e-05"},
      {"922337203685477.5807", "9.223372036854776e+14"},
      {"abc", "abc"},
      {"", ""},
      {"1.5x", "1.5x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decimalText(c.in), c.want);
  }
}

TEST(DateTimeTextAt, Rfc3339WithFractionOnlyWhenNotZero) {
  struct Case {
    LocalDateTime t;
    long offset;
    const char* want;
  };
  // Trailing zeros of the nanoseconds are dropped, so 500000000 gives ".5", and a zero fraction is
  // left out. Offset 0 prints "Z", and -(5*3600+1800) seconds prints "-05:30".
  const Case kCases[] = {
      {{2022, 11, 10, 12, 34, 56, 0}, 8 * 3600, "2022-11-10T12:34:56+08:00"},
      {{2022, 11, 10, 12, 34, 56, 500000000}, 8 * 3600, "2022-11-10T12:34:56.5+08:00"},
      {{2022, 11, 10, 12, 34, 56, 123456789}, 0, "2022-11-10T12:34:56.123456789Z"},
      {{2022, 11, 10, 12, 34, 56, 120000000}, -(5 * 3600 + 1800), "2022-11-10T12:34:56.12-05:30"},
      {{1900, 1, 1, 0, 0, 0, 0}, 0, "1900-01-01T00:00:00Z"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(dateTimeTextAt(c.t, c.offset), c.want);
  }
}

// Runs a body with TZ set, then puts the zone back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // getenv returns null when TZ is unset; old_ then stays empty, so the destructor unsets TZ
    // instead of setting it.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it the previous zone could stay in effect.
    tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(DateTimeText, UsesTheMachineZoneAtThatTime) {
  {
    ZoneGuard zone("Asia/Taipei");
    EXPECT_EQ(dateTimeText({2022, 11, 10, 12, 34, 56, 0}), "2022-11-10T12:34:56+08:00");
  }
  {
    // One zone gives +02:00 in July and +01:00 in December, so the offset is taken at the given
    // date, not at the current time.
    ZoneGuard zone("Europe/Berlin");  // summer and winter time differ
    EXPECT_EQ(dateTimeText({2022, 7, 1, 8, 0, 0, 0}), "2022-07-01T08:00:00+02:00");
    EXPECT_EQ(dateTimeText({2022, 12, 1, 8, 0, 0, 0}), "2022-12-01T08:00:00+01:00");
  }
  {
    ZoneGuard zone("UTC");
    EXPECT_EQ(dateTimeText({2001, 1, 1, 0, 0, 0, 0}), "2001-01-01T00:00:00Z");
  }
}

TEST(ParseDateTime, ReadsTheStoredForms) {
  struct Case {
    const char* in;
    std::optional<std::string> want;  // as dateTimeTextAt(..., 0)
  };
  // A fraction longer than nine digits is cut to nanoseconds, and forms without seconds or without
  // a time get zeros. Any trailing character, mixed separators, an out-of-range month or a missing
  // date gives nullopt.
  const Case kCases[] = {
      {"2022-11-10 12:34:56", "2022-11-10T12:34:56Z"},
      {"2022-11-10T12:34:56.250", "2022-11-10T12:34:56.25Z"},
      {"2022-11-10 12:34:56.1234567891", "2022-11-10T12:34:56.123456789Z"},
      {"2022-11-10 12:34", "2022-11-10T12:34:00Z"},
      {"2001/01/01", "2001-01-01T00:00:00Z"},
      {"2022-11-10", "2022-11-10T00:00:00Z"},
      {"", std::nullopt},
      {"2022-13-10 00:00:00", std::nullopt},
      {"2022-11-10 12:34:56.", std::nullopt},
      {"2022-11-10 12:34:56 ", std::nullopt},
      {"2022/11-10", std::nullopt},
      {"12:34:56", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    std::optional<LocalDateTime> t = parseDateTime(c.in);
    ASSERT_EQ(t.has_value(), c.want.has_value());
    if (t) {
      EXPECT_EQ(dateTimeTextAt(*t, 0), *c.want);
    }
  }
}

}  // namespace
}  // namespace pzdb
