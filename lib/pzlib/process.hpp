// File: process.hpp
// Starting a program detached from the service: it runs on its own, is never waited for and
// leaves no zombie behind. The one place with platform differences for starting programs.
//
//   pzlib::Result<void> r = pzlib::startBatch("rerun.bat");
//   if (!r) pzlib::Log(r.error().text);
#pragma once

#include "pzlib/result.hpp"

#include <string>
#include <vector>

namespace pzlib {

// startDetached starts argv[0] (a path; no search of PATH) with the given arguments in the
// working folder of the service, in a session of its own, with standard input from the null
// device and no other handle of the service inherited except standard output and error.
// Returns once the program has started (or failed to); does not wait for it to end.
[[nodiscard]] Result<void> startDetached(const std::vector<std::string>& argv);

// startBatch starts a batch file of the working folder the platform's way: on Windows
// "cmd /C start <file>" (a console window of its own), elsewhere "/bin/sh <file>".
[[nodiscard]] Result<void> startBatch(const std::string& file);

}  // namespace pzlib
