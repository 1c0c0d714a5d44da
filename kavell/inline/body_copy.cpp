/*
 * Appends each inline order body to one file per second of receipt. copyBody builds the path from
 * the receipt time and takes a process-wide mutex. It then opens the file in append mode through
 * CopyFile and writes until every byte is out. Open and write failures are logged and not passed
 * on.
 */
#include "kavell/inline/body_copy.hpp"

#include "kavell/inline/local_time.hpp"
#include "pzlib/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace kavell::intake {
namespace {

// An open copy file; closed on every way out.
class CopyFile {
 public:
  explicit CopyFile(const std::string& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)),
        error_(fd_ < 0 ? errno : 0) {}
  ~CopyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  CopyFile(const CopyFile&) = delete;
  CopyFile& operator=(const CopyFile&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int openError() const { return error_; }

  // writeAll: 0 on success, else the errno of the failed write.
  int writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        // A write interrupted by a signal is retried. A short write loops, dropping the bytes
        // already written, until nothing is left.
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
  }

 private:
  int fd_;
  int error_;
};

std::string errorText(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// Keeps two bodies that share a copy file from interleaving.
std::mutex& copyMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string bodyCopyPath(pzlib::SystemTime receipt) {
  const LocalClock c = localClock(receipt);
  return "./log/inline_" + twoDigits(c.year) + twoDigits(c.month) + twoDigits(c.day) + "_" +
         twoDigits(c.hour) + twoDigits(c.minute) + twoDigits(c.second) + ".txt";
}

void copyBody(std::string_view body, pzlib::SystemTime receipt) {
  const std::string path = bodyCopyPath(receipt);
  // The lock is taken before the open, so two bodies for the same second land one after the other,
  // not interleaved.
  std::lock_guard lock(copyMutex());
  CopyFile file(path);
  if (!file.isOpen()) {
    pzlib::Log("openfile error.open " + path + ": " + errorText(file.openError()));
    pzlib::Log("writefile error.write " + path + ": file is not open");
    return;
  }
  if (const int err = file.writeAll(body); err != 0) {
    pzlib::Log("writefile error.write " + path + ": " + errorText(err));
    return;
  }
  pzlib::Log("write to inlinetext.txt");
}

}  // namespace kavell::intake
