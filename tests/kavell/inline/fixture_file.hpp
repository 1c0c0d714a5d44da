// File: fixture_file.hpp
// Reads a worked-example body from the fixtures folder of the webhook tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace testpeer {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KAVELL_INTAKE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace testpeer
