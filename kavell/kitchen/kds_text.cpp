/*
 * Pure text helpers of the kitchen routes. parseHours turns the qryhours path text into a
 * saturated 32-bit count, and windowStart subtracts it from now and formats the local result.
 * markTime formats a kitchen mark, and the two cuts shorten date-time texts read from the
 * database.
 */
#include "kavell/kitchen/kds_text.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace kavell::kitchen {

std::int32_t parseHours(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A sign alone, or the empty text, is 0.
  if (text.empty()) return 0;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    // Capping at kMax + 1 keeps v within int64 for any length; for example, "99999999999" stops at
    // 2147483648, and a leading "-" then makes it exactly the int32 minimum, which the clamp
    // keeps.
    v = std::min<std::int64_t>(v * 10 + (c - '0'), kMax + 1);  // saturates, no overflow
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp(v, kMin, kMax));
}

std::string windowStart(pzlib::SystemTime now, std::int32_t hours) {
  // 1753-01-02 and 9999-12-31 at midnight UTC: inside the range whatever the local offset.
  constexpr std::int64_t kEarliest = -6847718400;
  constexpr std::int64_t kLatest = 253402214400;
  const std::int64_t nowSeconds = std::chrono::system_clock::to_time_t(now);
  // In time_t seconds: a time_point of nanoseconds would overflow far from now.
  const std::time_t start = static_cast<std::time_t>(
      std::clamp(nowSeconds - std::int64_t{hours} * 3600, kEarliest, kLatest));
  std::tm tm{};
  localtime_r(&start, &tm);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string markTime(pzlib::SystemTime now) {
  const std::tm tm = pzlib::localTm(now);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string cutToDate(std::string_view text) {
  if (text.size() > 10) text = text.substr(0, 10);
  if (text == "1900-01-01") return {};
  return std::string(text);
}

std::string cutToSecond(std::string_view text) {
  if (text.size() <= 18) return std::string(text);
  std::string out(text.substr(0, 10));
  out += ' ';
  // Character 10, the date-time separator, becomes a blank, and everything after the seconds
  // (fractions, offset) is dropped.
  out += text.substr(11, 8);
  return out;
}

}  // namespace kavell::kitchen
