// File: http_date.hpp
// HTTP dates: written in the one fixed form, read in the three forms a client may send.
//
//   web::formatHttpDate(784111777)                       -> "Sun, 06 Nov 1994 08:49:37 GMT"
//   web::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT") -> 784111777
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// formatHttpDate: "Sun, 06 Nov 1994 08:49:37 GMT" for a time in seconds since the epoch (UTC).
std::string formatHttpDate(std::time_t t);

// parseHttpDate reads the fixed form, the old two-digit-year form ("Sunday, 06-Nov-94
// 08:49:37 GMT") and the C library form ("Sun Nov  6 08:49:37 1994"); nothing for anything
// else.
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace web
