// File: clock.hpp
// Local-time texts in the forms the service writes into its logs and file names.
//
//   pzlib::logStamp(now)   -> "2022/11/10 08:15:02"
//   pzlib::dateDigits(now) -> "20221110"
#pragma once

#include <chrono>
#include <string>

namespace pzlib {

using SystemTime = std::chrono::system_clock::time_point;

// settleLocalTime fixes the time zone for the process once, so that local-time conversions
// stop re-reading the system's zone file on every call (each date-time column converts).
void settleLocalTime();

// "YYYY/MM/DD hh:mm:ss" in local time, as log records and console lines start.
std::string logStamp(SystemTime t);

// "YYYYMMDD" in local time, as dated file names carry it.
std::string dateDigits(SystemTime t);

// Broken-down local time of t (thread-safe).
std::tm localTm(SystemTime t);

}  // namespace pzlib
