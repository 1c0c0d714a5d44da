// File: log.hpp
// The daily log: one record per message appended to LogFile, echoed on the console.
//
//   pzlib::chooseLogFile();            // once, first thing in main
//   pzlib::Log("Connect DB OK. ");     // 2022/11/10 08:15:02 :Connect DB OK. \r\n
//   pzlib::consoleLine("pzdb init."); // console only
#pragma once

#include "pzlib/clock.hpp"

#include <string>
#include <string_view>

namespace pzlib {

// Picks the log folder ("./log", or "." when it cannot be made) and sets LogFile from today's
// date. Called once at process start, before any other thread exists.
void chooseLogFile(SystemTime now = std::chrono::system_clock::now());

// Points the log at an explicit file; start-up code uses chooseLogFile, tests use this.
void setLogFile(std::string path);

// LogFile: the path every record goes to, fixed for the life of the process.
const std::string& LogFile();

// Log appends one record and echoes the message as a console line. Never fails towards the
// caller: an open or write failure shows up as a console line with the system's error text.
void Log(std::string_view message);

// consoleLine writes "YYYY/MM/DD hh:mm:ss text\n" to standard error, one whole line at a time.
void consoleLine(std::string_view text);

// The two forms, exposed for tests.
std::string logRecord(SystemTime t, std::string_view message);  // "stamp :message\r\n"
std::string consoleForm(SystemTime t, std::string_view text);   // "stamp text\n"

}  // namespace pzlib
