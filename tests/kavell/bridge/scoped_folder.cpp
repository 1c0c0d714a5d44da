/*
 * Makes a fresh temporary folder, unique by process id and a per-process counter, the working
 * folder for one object's lifetime, and creates or reads paths inside it.
 */
#include "scoped_folder.hpp"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace testpeer {

// previous_ is captured in the initializer, before the body changes folder.
ScopedFolder::ScopedFolder() : previous_(std::filesystem::current_path()) {
  static std::atomic<int> serial{0};
  path_ = std::filesystem::temp_directory_path() /
          ("kavell_intake_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  // Clears anything left under the same name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  std::filesystem::current_path(path_);
}

ScopedFolder::~ScopedFolder() {
  std::error_code ignored;
  // Changes back before removing, so the folder being removed is not the current one; errors are
  // swallowed rather than thrown.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScopedFolder::make(const std::string& folder) const {
  std::filesystem::create_directories(path_ / folder);
}

std::string ScopedFolder::read(const std::string& file) const {
  // An unopened stream inserts nothing, so a missing file reads as an empty string.
  std::ifstream in(path_ / file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void useUtcPlus8() {
  ::setenv("TZ", "UTC-8", 1);  // POSIX form: the offset is west-positive, so -8 is UTC+8
  ::tzset();
}

}  // namespace testpeer
