#include "kavell/probes/probes.hpp"

#include "pzlib/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavell::probes {

std::string clientLogPath(pzlib::SystemTime t) {
  return "./use/" + pzlib::dateDigits(t) + ".log";
}

std::string clientLogRecord(pzlib::SystemTime t, std::string_view address, std::string_view text) {
  std::string rec = pzlib::logStamp(t);
  rec += " :[";
  rec += address;
  rec += "][CLIENT]";
  rec += text;
  rec += "\r\n";
  return rec;
}

web::Reply clientlog(const web::Request& req, const Shared& /*sh*/) {
  const std::string text = req.queryValue("cmd");
  const std::string address = req.sourceAddress();
  const pzlib::SystemTime now = std::chrono::system_clock::now();
  const std::string path = clientLogPath(now);
  const std::string rec = clientLogRecord(now, address, text);

  bool ok = true;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    pzlib::consoleLine("open " + path + ": " + std::strerror(errno));
    ok = false;
  }
  // One append write per record, so records of concurrent requests never mix within a line.
  // It is tried also after a failed open, and then reports its own failure.
  ssize_t n = ::write(fd, rec.data(), rec.size());
  if (n < 0 || static_cast<std::size_t>(n) != rec.size()) {
    pzlib::consoleLine("write " + path + ": " + std::strerror(n < 0 ? errno : EIO));
    ok = false;
  }
  if (fd >= 0) ::close(fd);
  return web::replyText(ok ? "OK" : "Error");
}

}  // namespace kavell::probes
