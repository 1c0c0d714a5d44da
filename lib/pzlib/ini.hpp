// File: ini.hpp
// GetINI, the settings reader: key = value lines, "#" comments, [section] headers.
//
//   std::string port = pzlib::GetINI("./kavell.ini", "", "ServicePort");
#pragma once

#include <string>

namespace pzlib {

// GetINI returns the value of the first line whose key equals `key` under Unicode case
// folding and, when `section` is not empty, whose section is exactly `section`. The empty text
// when nothing matches, the file cannot be opened (logged as "readINI:" + error) or reading
// stops at a line longer than 65,535 bytes.
std::string GetINI(const std::string& path, const std::string& section, const std::string& key);

}  // namespace pzlib
