// File: column_text.hpp
// The one rule that turns a column value into text, shared by every query:
//   whole numbers   -> decimal digits
//   float, decimal, numeric, money -> shortest text that reads back the same double, in
//                      exponent form with two or more exponent digits when the decimal
//                      exponent is below -4 or at least 6 (1e+06, 5e-05, 123456.5)
//   bit             -> "true" / "false"
//   date-time       -> RFC 3339 in local time: 2022-11-10T12:34:56.5+08:00 (fraction only
//                      when not zero, trailing zeros dropped; Z at offset zero)
//   character       -> as stored
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pzdb {

// doubleText: the shortest round-trip text of v by the rule above ("NaN", "+Inf", "-Inf" for
// the values that have no digits).
std::string doubleText(double v);

// decimalText: a decimal number given as text by the driver ("12.3400", "-0.5000") in the
// doubleText form; the text itself when it is no number.
std::string decimalText(std::string_view text);

// LocalDateTime: a date-time as the database keeps it, without offset (local wall time).
struct LocalDateTime {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::uint32_t nanos = 0;
};

// dateTimeText: RFC 3339 text of a local wall time, with the offset this machine's time zone
// has at that time.
std::string dateTimeText(const LocalDateTime& t);

// dateTimeTextAt: the same with a given offset in seconds east of UTC (for tests).
std::string dateTimeTextAt(const LocalDateTime& t, long offsetSeconds);

// parseDateTime: "YYYY-MM-DD HH:MM:SS[.fffffffff]" (also with "T" or "/" separators, and a
// date alone); nothing when the text is no such date-time.
std::optional<LocalDateTime> parseDateTime(std::string_view text);

}  // namespace pzdb
