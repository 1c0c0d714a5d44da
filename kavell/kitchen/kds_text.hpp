// File: kds_text.hpp
// The small text rules of the kitchen routes: the hours of the done list, its window start,
// the mark time, and the cuts applied to date-time texts of the queue.
//
//   parseHours("12")                 -> 12
//   windowStart(now, 2)              -> "2022/11/10 10:34:56"   (two hours before now)
//   markTime(now)                    -> "12:34:56"
//   cutToDate("2001-01-01T00:00:00+08:00")             -> "2001-01-01"
//   cutToSecond("2022-11-10T12:34:56.5+08:00")         -> "2022-11-10 12:34:56"
#pragma once

#include "pzlib/clock.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavell::kitchen {

// parseHours: an optional sign and decimal digits as a 32-bit whole number; a text of any
// other form is 0, and a number beyond the 32-bit range is the nearest limit of the range.
std::int32_t parseHours(std::string_view text);

// windowStart: `hours` before `now`, local time, as "YYYY/MM/DD hh:mm:ss". The result stays
// within the years 1753 to 9999, the range every engine can compare with a date-time.
std::string windowStart(pzlib::SystemTime now, std::int32_t hours);

// markTime: the local time of `now` as "hh:mm:ss", the text of a kitchen mark.
std::string markTime(pzlib::SystemTime now);

// cutToDate: the first 10 characters of a text longer than 10 (the date of a date-time), and
// the empty text for the date "1900-01-01" that a missing date-time reads as.
std::string cutToDate(std::string_view text);

// cutToSecond: a text longer than 18 characters as its first 10, a blank, and the 8 that start
// at the 12th ("YYYY-MM-DD hh:mm:ss"); shorter texts unchanged.
std::string cutToSecond(std::string_view text);

}  // namespace kavell::kitchen
