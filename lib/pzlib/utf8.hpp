// File: utf8.hpp
// The few Unicode rules the service needs on UTF-8 text: white space trimming, simple case
// folding for comparisons, upper-case mapping.
#pragma once

#include <string>
#include <string_view>

namespace pzlib {

// trimSpace removes leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

// equalFold: a and b are equal under Unicode simple case folding.
bool equalFold(std::string_view a, std::string_view b);

// toUpper maps every character to its Unicode upper case; invalid bytes pass unchanged.
std::string toUpper(std::string_view s);

}  // namespace pzlib
