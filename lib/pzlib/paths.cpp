/*
 * Thin wrappers over stat and mkdir for existence tests and folder creation.
 */
#include "pzlib/paths.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace pzlib {

bool FileExist(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Any stat failure, or a folder, gives false.
  return !S_ISDIR(st.st_mode);
}

bool DirExist(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  return errno != ENOENT && errno != ENOTDIR;
}

bool makeDir(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

}  // namespace pzlib
