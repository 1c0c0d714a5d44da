// File: startup.hpp
// The service's start: log file and module lines, then the main sequence that ends in the
// HTTP listener.
#pragma once

#include "kavell/routes.hpp"
#include "kavell/settings.hpp"
#include "kavell/shared.hpp"

namespace kavell {

// announceStart: chooses the log file and writes the lines every start begins with.
void announceStart();

// settleFolders: the picture folders the mounts serve, created or replaced by their
// fallbacks.
MountFolders settleFolders(const Settings& s);

// makeShared: the settings kept for the life of the process (pools are added later).
Shared makeShared(const Settings& s);

// runService: the main sequence. Never returns: when the HTTP listener fails it writes the
// error as a console line and ends the process at once with exit status 1.
[[noreturn]] void runService();

}  // namespace kavell
