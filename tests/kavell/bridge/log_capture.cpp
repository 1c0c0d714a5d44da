/*
 * Gives each LogCapture its own log file in the temp folder, named by process id and a per-process
 * counter, and points pzlib's log at it. messages() rereads the whole file on every call and
 * splits it into CRLF-ended records, stripping each time stamp.
 */
#include "log_capture.hpp"

#include "pzlib/log.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace testpeer {

LogCapture::LogCapture() {
  static std::atomic<int> serial{0};
  path_ = (std::filesystem::temp_directory_path() /
           ("kavell_log_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".log"))
              .string();
  // Removes any leftover file of the same name so only this capture's records are read.
  std::filesystem::remove(path_);
  pzlib::setLogFile(path_);
}

LogCapture::~LogCapture() {
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::vector<std::string> LogCapture::messages() const {
  // A missing file reads as empty, giving no messages.
  std::ifstream in(path_, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string record = text.substr(at, end - at);
    // The stamp holds no " :", so the first match is the separator; a record without one is kept
    // whole.
    const std::size_t mark = record.find(" :");  // "YYYY/MM/DD hh:mm:ss :message"
    out.push_back(mark == std::string::npos ? record : record.substr(mark + 2));
    // Skips the CRLF; when the last record has none, at passes the end and the loop stops.
    at = end + 2;
  }
  return out;
}

bool LogCapture::contains(const std::string& message) const {
  const std::vector<std::string> all = messages();
  return std::find(all.begin(), all.end(), message) != all.end();
}

}  // namespace testpeer
