#include "pzlib/process.hpp"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace pzlib {

#ifdef _WIN32

namespace {

std::string quoteArg(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  for (char c : a) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

Result<void> startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Failure{"startDetached: no program"};
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + quoteArg(a);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    return Failure{"CreateProcess " + argv[0] + ": error " + std::to_string(GetLastError())};
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return {};
}

Result<void> startBatch(const std::string& file) {
  return startDetached({"cmd", "/C", "start", file});
}

#else

namespace {

// Everything between fork and exec is async-signal-safe: the service has other threads.
[[noreturn]] void execChild(char* const* args, int errPipe) {
  setsid();  // a session of its own: a signal to the service's group does not reach it
  pid_t grandchild = fork();
  if (grandchild < 0) {
    int e = errno;
    (void)!write(errPipe, &e, sizeof e);
    _exit(127);
  }
  if (grandchild > 0) _exit(0);  // the middle process ends at once; init adopts the program
  int null = open("/dev/null", O_RDONLY);
  if (null >= 0) {
    dup2(null, 0);
    if (null > 0) close(null);
  }
  // No listener socket or database handle of the service may live on in the program.
  for (int fd = 3; fd < 65536; ++fd) {
    if (fd != errPipe) close(fd);
  }
  execv(args[0], args);
  int e = errno;
  (void)!write(errPipe, &e, sizeof e);
  _exit(127);
}

}  // namespace

Result<void> startDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return Failure{"startDetached: no program"};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Failure{std::string("pipe: ") + std::strerror(errno)};
  pid_t child = fork();
  if (child < 0) {
    int e = errno;
    close(fds[0]);
    close(fds[1]);
    return Failure{std::string("fork: ") + std::strerror(e)};
  }
  if (child == 0) {
    close(fds[0]);
    execChild(args.data(), fds[1]);
  }
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes without a word when exec succeeded (close-on-exec); otherwise it carries
  // the errno of the failed step.
  int err = 0;
  ssize_t n;
  while ((n = read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof err)) {
    return Failure{"exec " + argv[0] + ": " + std::strerror(err)};
  }
  return {};
}

Result<void> startBatch(const std::string& file) {
  return startDetached({"/bin/sh", file});
}

#endif

}  // namespace pzlib
