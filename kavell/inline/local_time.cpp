/*
 * Converts second counts to broken-down local time and formats them. localClock uses localtime_r
 * when the count fits time_t and the library succeeds. Otherwise it falls back to the UTC calendar
 * from utcClock and civilFromDays, so every int64 input yields a date.
 */
#include "kavell/inline/local_time.hpp"

#include <ctime>

namespace kavell::intake {
namespace {

// The proleptic Gregorian date of a day count since 1970-01-01 (no overflow for any int64
// day count that a second count can give).
LocalClock civilFromDays(std::int64_t days) {
  // Example: days 0 gives 1970-01-01, and days 19306 gives 2022-11-10.
  const std::int64_t z = days + 719468;
  // C++ division truncates toward zero, so a negative z is shifted first to get floor division
  // into eras.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  LocalClock c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
  return c;
}

LocalClock utcClock(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // % keeps the dividend's sign, so a negative count borrows a day: -1 second gives days -1 and
  // rest 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  LocalClock c = civilFromDays(days);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

}  // namespace

LocalClock localClock(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // Comparing after the cast back catches a time_t too narrow to hold the value.
  if (static_cast<std::int64_t>(t) != seconds || localtime_r(&t, &tm) == nullptr) {
    return utcClock(seconds);
  }
  LocalClock c;
  c.year = static_cast<std::int64_t>(tm.tm_year) + 1900;
  c.month = tm.tm_mon + 1;
  c.day = tm.tm_mday;
  c.hour = tm.tm_hour;
  c.minute = tm.tm_min;
  c.second = tm.tm_sec;
  return c;
}

LocalClock localClock(pzlib::SystemTime t) {
  return localClock(static_cast<std::int64_t>(std::chrono::system_clock::to_time_t(t)));
}

std::string twoDigits(std::int64_t n) {
  // The double modulo maps any value into 0..99: -5 gives "95" and 2022 gives "22".
  const std::int64_t v = (n % 100 + 100) % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

std::string dateText(const LocalClock& c, char sep) {
  // The magnitude is padded to four digits and the sign is added after: year 5 gives "0005", and
  // year -5 gives "-0005".
  std::string year = std::to_string(c.year < 0 ? -c.year : c.year);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  if (c.year < 0) year.insert(0, 1, '-');
  return year + sep + twoDigits(c.month) + sep + twoDigits(c.day);
}

std::string timeText(const LocalClock& c) {
  return twoDigits(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
}

}  // namespace kavell::intake
