/*
 * Test helpers that run the service binary as a child process in a throwaway folder and talk to it
 * over HTTP or HTTPS. WorkDir owns the folder and picks two distinct free loopback ports. Service
 * forks the binary named by KAVELL_BINARY into that folder, redirects its standard error to a
 * sibling ".console" file, and polls until the HTTP port accepts or the child ends. running()
 * reaps the child once and caches its status, which waitExit and the destructor reuse. A Service
 * holds a reference to its WorkDir, so the WorkDir must outlive it.
 */
#include "support/service.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A plain blocking connect to the loopback address. Any error, such as a refused connection, gives
// false.
bool portAccepts(int port) {
  net::io_context ioc;
  tcp::socket s(ioc);
  boost::system::error_code ec;
  s.connect(tcp::endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
  return !ec;
}

// An ASCII case-insensitive comparison for header names. The cast to unsigned char keeps tolower
// defined for bytes above 127.
bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Binding to port 0 lets the kernel pick an unused port, which is read back before the acceptor
// closes on return. The port is free at that moment, but nothing reserves it until the service
// binds it.
int freePort() {
  net::io_context ioc;
  tcp::acceptor a(ioc, tcp::endpoint(net::ip::address_v4::loopback(), 0));
  return a.local_endpoint().port();
}

// mkdtemp fills in the trailing XXXXXX in place, so the template must be a writable buffer, and a
// failure throws. Each freePort acceptor is closed before the next call, so both calls can return
// the same number. The loop draws again until the two ports differ.
WorkDir::WorkDir() : httpPort_(freePort()), httpsPort_(freePort()) {
  std::string tmpl = (fs::temp_directory_path() / "kavell-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  while (httpsPort_ == httpPort_) httpsPort_ = freePort();
}

// Adding owner permissions first lets remove_all enter folders a test made unreadable. Errors go
// to ec, so the destructor never throws.
WorkDir::~WorkDir() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// Creates missing parent folders and truncates any existing file.
void WorkDir::write(const fs::path& relative, const std::string& content) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string WorkDir::read(const fs::path& relative) const {
  return slurp(path_ / relative);
}

// For example, with ports 40001 and 40002 and extra "X=1\n", the text is
// "ServicePort=40001\nhttpsPort=40002\nX=1\n". The extra text is appended as given, so it needs
// its own line ends.
std::string WorkDir::iniWithPorts(const std::string& extra) const {
  return "ServicePort=" + std::to_string(httpPort_) + "\nhttpsPort=" + std::to_string(httpsPort_) +
         "\n" + extra;
}

// Runs the openssl command line through the shell, with the paths in single quotes. Output is
// discarded, any non-zero exit throws, and the certificate is valid for 2 days.
void makeTestCertificate(const fs::path& dir) {
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout '" +
      (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0)
    throw std::runtime_error("openssl could not make a certificate");
}

// The console file lies beside the folder, not in it. In the child, chdir and the stderr redirect
// happen before execl, and any failure leaves through _exit(127), so the child never runs the
// test's own code. The parent polls every 20 ms and returns early once the port accepts or the
// child has ended. On time-out it returns without throwing, so callers check running() themselves.
Service::Service(const WorkDir& dir, std::chrono::seconds wait) : dir_(dir) {
  const char* binary = std::getenv("KAVELL_BINARY");
  if (!binary) throw std::runtime_error("KAVELL_BINARY is not set");
  const std::string console = (dir.path().string() + ".console");
  pid_ = ::fork();
  if (pid_ == 0) {
    if (::chdir(dir.path().c_str()) != 0) _exit(127);
    FILE* err = std::freopen(console.c_str(), "w", stderr);
    if (!err) _exit(127);
    ::execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!running()) return;
    if (portAccepts(dir.httpPort())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// SIGKILL followed by waitExit reaps the child. The console file is removed here because it lies
// outside the folder that WorkDir deletes.
Service::~Service() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    waitExit(std::chrono::seconds(10));
  }
  std::error_code ec;
  fs::remove(dir_.path().string() + ".console", ec);
}

// Once status_ holds a value the child has been reaped, and waitpid must not be called for it
// again. With WNOHANG, waitpid returns 0 while the child runs. When the child ends, status_ gets
// its exit code, or 128 plus the signal number: SIGKILL (9) gives 137. Any other result, such as
// an error, reports not running and leaves no status.
bool Service::running() {
  if (status_) return false;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return false;
  }
  return r == 0;
}

// Polls running() every 20 ms. It returns nullopt on time-out, and otherwise status_, which is
// empty only if waitpid failed instead of reaping the child.
std::optional<int> Service::waitExit(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string Service::console() const {
  return slurp(dir_.path().string() + ".console");
}

// Reads ./log first and then the folder itself. A name of 12 characters ending in ".log" has an
// 8-character stem, as in "20221110.log". A missing folder sets ec and yields an empty iteration.
std::string Service::log() const {
  std::string all;
  for (const fs::path& folder : {dir_.path() / "log", dir_.path()}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() == 12 && name.ends_with(".log")) all += slurp(entry.path());
    }
  }
  return all;
}

// Scans in received order, and the first case-insensitive match wins.
std::string HttpReply::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return "";
}

std::vector<std::string> HttpReply::headerValues(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) out.push_back(v);
  }
  return out;
}

namespace {

template <class Stream>
net::awaitable<void> exchange(Stream& stream, const std::string& method, const std::string& target,
                              const HttpOptions& options, HttpReply& out) {
  bhttp::request<bhttp::string_body> req;
  req.method_string(method);
  req.target(target);
  req.version(11);
  req.set(bhttp::field::host, "127.0.0.1");
  req.set(bhttp::field::connection, "close");
  for (const auto& [k, v] : options.headers) req.insert(k, v);
  req.body() = options.body;
  if (!options.body.empty() || method == "POST" || method == "PUT") req.prepare_payload();
  co_await bhttp::async_write(stream, req, net::use_awaitable);

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(boost::none);
  if (method == "HEAD") parser.skip(true);
  co_await bhttp::async_read(stream, buffer, parser, net::use_awaitable);
  const auto& res = parser.get();
  out.status = res.result_int();
  for (const auto& f : res)
    out.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  out.body = res.body();
}

}  // namespace

// Certificate checks are off, so the self-signed test certificate is accepted. Capturing by
// reference holds because run_for does not return until the coroutine ends or time runs out.
// Exceptions from connect, handshake or exchange reach the completion handler and become
// out.error. If work is still pending when run_for returns, the context is not stopped and error
// becomes "timed out".
HttpReply http(int port, const std::string& method, const std::string& target,
               const HttpOptions& options) {
  HttpReply out;
  net::io_context ioc;
  ssl::context tls(ssl::context::tls_client);
  tls.set_verify_mode(ssl::verify_none);
  const tcp::endpoint endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port));

  net::co_spawn(
      ioc,
      [&]() -> net::awaitable<void> {
        tcp::socket socket(ioc);
        co_await socket.async_connect(endpoint, net::use_awaitable);
        if (options.tls) {
          ssl::stream<tcp::socket> stream(std::move(socket), tls);
          co_await stream.async_handshake(ssl::stream_base::client, net::use_awaitable);
          co_await exchange(stream, method, target, options, out);
        } else {
          co_await exchange(socket, method, target, options, out);
        }
      },
      [&](std::exception_ptr e) {
        if (!e) return;
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          out.error = ex.what();
        }
      });
  ioc.run_for(options.timeout);
  if (!ioc.stopped()) out.error = "timed out";
  return out;
}

}  // namespace testsupport
