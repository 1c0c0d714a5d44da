// File: server.hpp
// The HTTP and HTTPS listeners. I/O threads accept and parse; every operation runs on the
// worker pool, where it may block.
//
//   web::Server server(router, {.workerThreads = 32});
//   server.startHttps("3399", "cert.pem", "key.pem");      // background, fails silently
//   std::string err = server.runHttp("3311");               // returns only on failure
#pragma once

#include "web/router.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace web {

struct ServerOptions {
  std::size_t ioThreads = 2;
  std::size_t workerThreads = 32;
  std::size_t headerLimit = 64 * 1024;  // a longer header block is refused with 431
};

class Server {
 public:
  Server(const Router& router, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // startHttps: serves the router (without the cross-origin layer) over TLS on ":"+port in
  // the background. Any failure (port, certificate, key) ends that listener silently.
  void startHttps(const std::string& port, const std::string& certFile, const std::string& keyFile);

  // runHttp: serves the router behind the cross-origin layer on ":"+port. Blocks; returns
  // only when the listener cannot start or fails, with the error text.
  std::string runHttp(const std::string& port);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
