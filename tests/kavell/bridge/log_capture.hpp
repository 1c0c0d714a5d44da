// File: log_capture.hpp
// Points the service log at a fresh temporary file for one test and reads its messages back.
//
//   testpeer::LogCapture log;
//   pzlib::Log("hello");
//   EXPECT_EQ(log.messages(), std::vector<std::string>{"hello"});
#pragma once

#include <string>
#include <vector>

namespace testpeer {

class LogCapture {
 public:
  LogCapture();   // sets pzlib's log file to a new temporary file
  ~LogCapture();  // removes the file
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // messages: every record's message, time stamp and record end removed, in order.
  std::vector<std::string> messages() const;
  // contains: whether some record's message equals `message`.
  bool contains(const std::string& message) const;

 private:
  std::string path_;
};

}  // namespace testpeer
