// File: scoped_folder.hpp
// Test helpers for code that works relative to the working folder and in local time.
//
//   testpeer::ScopedFolder here;          // fresh temp folder, made the working folder
//   here.make("log");                     // ./log exists now
//   testpeer::useUtcPlus8();              // local time is UTC+8 from now on
#pragma once

#include <filesystem>
#include <string>

namespace testpeer {

class ScopedFolder {
 public:
  ScopedFolder();   // creates a temporary folder and changes into it
  ~ScopedFolder();  // changes back and removes it
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void make(const std::string& folder) const;
  std::string read(const std::string& file) const;  // empty when missing

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// useUtcPlus8 sets the process's local time zone to a fixed UTC+8 without daylight saving.
void useUtcPlus8();

}  // namespace testpeer
