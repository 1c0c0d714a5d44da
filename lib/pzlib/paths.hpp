// File: paths.hpp
// Existence tests and folder creation as start-up and the operations use them.
#pragma once

#include <string>

namespace pzlib {

// FileExist: something exists at path and it is not a folder.
bool FileExist(const std::string& path);

// DirExist: false only when the system reports that nothing exists at path; true for a file
// too, and when the test fails for another reason (it asks "does it exist", not "is it a
// folder").
bool DirExist(const std::string& path);

// makeDir creates one folder with rights for everyone; failures are the caller's to ignore.
bool makeDir(const std::string& path);

}  // namespace pzlib
