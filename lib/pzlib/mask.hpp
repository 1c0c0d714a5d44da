// File: mask.hpp
// The one way secrets are shown: every character of the secret becomes "*".
//
//   maskSecret("1234")                          -> "****"
//   maskIn("...;Password=1234;", "1234")        -> "...;Password=****;"
#pragma once

#include <string>
#include <string_view>

namespace pzlib {

// maskSecret: one "*" per character (UTF-8 code point) of secret.
std::string maskSecret(std::string_view secret);

// maskIn: text with every occurrence of secret replaced by its mask; an empty secret masks
// nothing.
std::string maskIn(std::string_view text, std::string_view secret);

}  // namespace pzlib
