// File: service.hpp
// Runs the built service in a temporary working folder and talks HTTP/HTTPS to it.
//
//   testsupport::WorkDir dir;                              // fresh temp folder, removed after
//   dir.write("kavell.ini", dir.iniWithPorts());           // free ports chosen for you
//   testsupport::Service svc(dir);                         // waits until HTTP answers
//   testsupport::HttpReply r = testsupport::http(svc.httpPort(), "GET", "/hello");
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// freePort: a loopback TCP port that nothing listens on right now.
int freePort();

class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const fs::path& path() const { return path_; }
  void write(const fs::path& relative, const std::string& content) const;
  std::string read(const fs::path& relative) const;  // empty when missing

  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }
  // iniWithPorts: "ServicePort=<http>\nhttpsPort=<https>\n" plus `extra` lines.
  std::string iniWithPorts(const std::string& extra = "") const;

 private:
  fs::path path_;
  int httpPort_;
  int httpsPort_;
};

// makeTestCertificate writes a self-signed cert.pem and key.pem for localhost into dir.
void makeTestCertificate(const fs::path& dir);

class Service {
 public:
  // Starts the binary named by KAVELL_BINARY in dir and waits (up to `wait`) until its HTTP
  // port accepts connections or the process has ended.
  explicit Service(const WorkDir& dir, std::chrono::seconds wait = std::chrono::seconds(30));
  ~Service();  // ends the process
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int httpPort() const { return dir_.httpPort(); }
  int httpsPort() const { return dir_.httpsPort(); }
  bool running();
  // waitExit: the exit status once the process has ended, nothing on time-out.
  std::optional<int> waitExit(std::chrono::seconds limit);
  std::string console() const;  // everything written to standard error so far
  std::string log() const;      // the daily log file(s) of the working folder, concatenated

 private:
  const WorkDir& dir_;
  int pid_ = -1;
  std::optional<int> status_;
};

struct HttpReply {
  unsigned status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  // set when the exchange failed (no status then)

  std::string header(const std::string& name) const;  // first value, "" if none
  std::vector<std::string> headerValues(const std::string& name) const;
};

struct HttpOptions {
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool tls = false;
  std::chrono::seconds timeout = std::chrono::seconds(30);
};

// http: one request on a fresh connection to 127.0.0.1:port; the target is sent as given.
HttpReply http(int port, const std::string& method, const std::string& target,
               const HttpOptions& options = {});

}  // namespace testsupport
