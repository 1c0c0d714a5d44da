/*
 * Keeps one process-wide log path and appends timestamped records to it, echoing each message to
 * standard error. Log opens the file for every record, so a later setLogFile takes effect on the
 * next call. consoleLine serializes standard-error output behind one mutex. Open and write
 * failures never reach callers and become console lines instead.
 */
#include "pzlib/log.hpp"

#include "pzlib/paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace pzlib {
namespace {

std::string& logFilePath() {
  // Used until chooseLogFile or setLogFile replaces it.
  static std::string path = "./log/unset.log";
  return path;
}

std::mutex& consoleMutex() {
  static std::mutex m;
  return m;
}

std::string errnoText(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(err);
  return text;
}

}  // namespace

std::string logRecord(SystemTime t, std::string_view message) {
  std::string rec = logStamp(t);
  rec += " :";
  rec += message;
  rec += "\r\n";
  return rec;
}

std::string consoleForm(SystemTime t, std::string_view text) {
  std::string line = logStamp(t);
  line += ' ';
  line += text;
  line += '\n';
  return line;
}

void consoleLine(std::string_view text) {
  const std::string line = consoleForm(std::chrono::system_clock::now(), text);
  // The line is built before locking, so the lock covers only the write and flush.
  std::lock_guard lock(consoleMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void chooseLogFile(SystemTime now) {
  if (!DirExist("./log")) {
    ::mkdir("./log", 0777);  // failure is not reported: the next test decides
  }
  // DirExist, not mkdir's result, decides, so an already existing folder counts too; the file name
  // is dateDigits plus ".log".
  const std::string folder = DirExist("./log") ? "./log" : ".";
  setLogFile(folder + "/" + dateDigits(now) + ".log");
}

void setLogFile(std::string path) {
  logFilePath() = std::move(path);
}

const std::string& LogFile() {
  return logFilePath();
}

void Log(std::string_view message) {
  const std::string& path = LogFile();
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    consoleLine(errnoText("open", path, errno));
    return;
  }
  const std::string rec = logRecord(std::chrono::system_clock::now(), message);
  // One write per record: O_APPEND makes concurrent records land whole, never interleaved.
  ssize_t n = ::write(fd, rec.data(), rec.size());
  if (n < 0 || static_cast<size_t>(n) != rec.size()) {
    // A short write sets no errno, so EIO supplies the error text.
    consoleLine(errnoText("write", path, n < 0 ? errno : EIO));
  } else {
    consoleLine(message);
  }
  ::close(fd);
}

}  // namespace pzlib
