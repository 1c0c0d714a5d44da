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

// runService: the main sequence. Returns only when the HTTP listener has failed, after
// writing its error as a console line; the caller ends the process with status 1.
void runService();

}  // namespace kavell
