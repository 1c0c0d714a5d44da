/*
 * Converts system-clock times to local broken-down time with localtime_r and formats them as
 * fixed-width date texts; settleLocalTime fixes TZ once so later conversions reuse it.
 */
#include "pzlib/clock.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pzlib {

// An existing TZ is kept because the last setenv argument is 0; tzset then loads the zone.
void settleLocalTime() {
  // Without TZ the C library checks /etc/localtime for changes on every conversion.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

std::tm localTm(SystemTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::string logStamp(SystemTime t) {
  std::tm tm = localTm(t);
  char buf[96];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string dateDigits(SystemTime t) {
  std::tm tm = localTm(t);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace pzlib
