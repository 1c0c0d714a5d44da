// File: local_time.hpp
// Local-time texts of the webhook commands, for any 64-bit count of seconds a platform sends.
//
//   kavell::intake::LocalClock c = kavell::intake::localClock(1668070800);
//   kavell::intake::dateText(c, '-') + " " + kavell::intake::timeText(c);  // 2022-11-10 17:00:00
#pragma once

#include "pzlib/clock.hpp"

#include <cstdint>
#include <string>

namespace kavell::intake {

// LocalClock: a broken-down local time; the year is wide enough for any 64-bit second count.
struct LocalClock {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// localClock: `seconds` since 1970-01-01 00:00 UTC in the machine's local time zone. Beyond the
// range the C library can convert, the UTC calendar is used instead.
LocalClock localClock(std::int64_t seconds);
LocalClock localClock(pzlib::SystemTime t);

// dateText: year (at least four digits), month and day joined by sep: "2022/11/10".
std::string dateText(const LocalClock& c, char sep);
// timeText: "hh:mm:ss", 24-hour clock.
std::string timeText(const LocalClock& c);
// twoDigits: 0..99 as two digits; for a year, its last two digits.
std::string twoDigits(std::int64_t n);

}  // namespace kavell::intake
