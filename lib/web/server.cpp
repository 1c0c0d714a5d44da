/*
 * Serves HTTP/1.1 with Boost.Beast coroutines over plain TCP and TLS. Impl owns one io_context,
 * run by I/O threads started in its constructor, and a worker pool for handlers. Each accepted
 * socket gets its own strand and session; serveConnection then loops: read the header, answer a
 * CORS preflight, dispatch, run the gate, read or refuse the body within a limit, build the reply
 * from a handler, mount, redirect or 404, and write it with writeReply. runHttp blocks until its
 * listener stops; startHttps starts one in the background.
 */
#include "web/server.hpp"

#include "pzlib/log.hpp"
#include "pzlib/mime.hpp"
#include "web/cors.hpp"
#include "web/static_files.hpp"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <sys/sendfile.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace web {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// Hands back error codes as a tuple instead of throwing, so every await below checks ec itself.
constexpr auto kTuple = net::as_tuple(net::use_awaitable);

// A body that no route asked for is still read off the wire (to keep the connection usable)
// up to this size, then dropped.
constexpr std::uint64_t kDiscardLimit = 4 * 1024 * 1024;

// httpDate: the Date header, formatted once per second per thread.
std::string httpDate() {
  // Thread-local, so the I/O threads share nothing and need no lock; the text is reformatted only
  // when the second changes.
  thread_local std::time_t cachedAt = 0;
  thread_local std::string cached;
  const std::time_t now = std::time(nullptr);
  if (now == cachedAt) return cached;
  cachedAt = now;
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  cached = buf;
  return cached;
}

// parsePort accepts only a plain decimal port, as ":"+value would be read by a listener.
bool parsePort(const std::string& text, unsigned short& port) {
  unsigned value = 0;
  // from_chars takes no sign for an unsigned type and the end check refuses trailing text: "80"
  // passes, while "+80", "80a", "" and "70000" fail; "0" is accepted.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) {
    return false;
  }
  port = static_cast<unsigned short>(value);
  return true;
}

// The target as routed: absolute-form targets lose their scheme and authority.
std::string_view originForm(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.substr(0, scheme.size()) == scheme) {
      size_t slash = target.find('/', scheme.size());
      return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
  }
  return target;
}

Request makeRequest(const http::request_header<>& h, const std::string& peer, bool secure) {
  Request req;
  req.method = std::string(h.method_string());
  req.target = std::string(h.target());
  std::string_view target = originForm(req.target);
  size_t q = target.find('?');
  // Only the path is decoded, with "+" kept; the query stays encoded for queryParam, and an empty
  // path, as in a bare "?x=1", becomes "/".
  req.path = percentDecode(target.substr(0, q), false);
  if (q != std::string_view::npos) req.rawQuery = std::string(target.substr(q + 1));
  if (req.path.empty()) req.path = "/";
  for (const auto& field : h) {
    req.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  req.peerAddress = peer;
  req.secure = secure;
  return req;
}

// isMalformed: the peer sent something that is not HTTP (as opposed to closing the connection).
bool isMalformed(const error_code& ec) {
  // Any Beast HTTP parse error counts, except the two that mean the peer closed the stream before
  // or inside a message.
  return ec.category() == http::make_error_code(http::error::bad_target).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// peerText: the remote address without its port; IPv4 peers of the dual-stack listener come in
// as IPv4-mapped IPv6 addresses and are shown in their IPv4 form.
std::string peerText(const tcp::socket& socket) {
  error_code ec;
  net::ip::address a = socket.remote_endpoint(ec).address();
  if (ec) return "";
  if (a.is_v6() && a.to_v6().is_v4_mapped()) {
    return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
  }
  return a.to_string();
}

Reply plainStatus(unsigned status, std::string text) {
  Reply r = replyStatus(status, std::move(text));
  // Setting the type here keeps writeReply from sniffing one for these status texts.
  r.set("Content-Type", "text/plain; charset=utf-8");
  return r;
}

}  // namespace

struct Server::Impl {
  // Referenced, not copied: the Router must outlive the Server.
  const Router& router;
  ServerOptions options;
  net::io_context ioc;
  net::executor_work_guard<net::io_context::executor_type> guard{ioc.get_executor()};
  net::thread_pool workers;
  std::vector<std::thread> ioThreads;

  // Zero thread counts are raised to one; the I/O threads begin ioc.run() at once, before any
  // listener exists.
  Impl(const Router& r, ServerOptions o)
      : router(r), options(o), workers(o.workerThreads == 0 ? 1 : o.workerThreads) {
    const std::size_t n = options.ioThreads == 0 ? 1 : options.ioThreads;
    for (std::size_t i = 0; i < n; ++i) ioThreads.emplace_back([this] { ioc.run(); });
  }

  ~Impl() {
    // Dropping the guard and stopping ioc makes every run() return at once, leaving open
    // connections unfinished; the I/O threads are joined first, then the worker pool.
    guard.reset();
    ioc.stop();
    for (std::thread& t : ioThreads) t.join();
    workers.join();
  }

  // Runs an operation on the worker pool; whatever it throws becomes a logged 500.
  net::awaitable<Reply> runOperation(const Handler& handler, const Request& req) {
    // The lambda holds only references; they stay valid because runOperation does not return until
    // the spawned coroutine has finished.
    auto op = [&handler, &req]() -> net::awaitable<Reply> {
      try {
        co_return handler(req);
      } catch (const std::exception& e) {
        pzlib::Log("operation failed on " + req.path + ": " + e.what());
      } catch (...) {
        pzlib::Log("operation failed on " + req.path + ": unknown error");
      }
      co_return plainStatus(500, "500 Internal Server Error");
    };
    co_return co_await net::co_spawn(workers, op, net::use_awaitable);
  }

  static Reply serveMountHere(const MountHit& hit, const Request& req) {
    try {
      return serveFolder(hit.mount->folder, hit.rest, req);
    } catch (const std::exception& e) {
      pzlib::Log("static file failed on " + req.path + ": " + e.what());
      return plainStatus(500, "500 Internal Server Error");
    }
  }

  // sendFile: `length` bytes of an open file from `start`, with sendfile(2); waits for the
  // socket whenever its send buffer is full.
  static net::awaitable<error_code> sendFile(tcp::socket& socket, http::file_body::value_type& file,
                                             std::uint64_t start, std::uint64_t length) {
    error_code ec;
    // Non-blocking mode makes sendfile return EAGAIN on a full send buffer, which is awaited
    // below, so the I/O thread never blocks.
    socket.native_non_blocking(true, ec);
    if (ec) co_return ec;
    auto offset = static_cast<off_t>(start);
    std::uint64_t left = length;
    while (left > 0) {
      // The kernel advances offset itself; each call asks for at most 1 MiB, so a 3 MiB span takes
      // at least three calls.
      ssize_t n = ::sendfile(socket.native_handle(), file.file().native_handle(), &offset,
                             static_cast<size_t>(std::min<std::uint64_t>(left, 1 << 20)));
      if (n > 0) {
        left -= static_cast<std::uint64_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        std::tie(ec) = co_await socket.async_wait(tcp::socket::wait_write, kTuple);
        if (ec) co_return ec;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A return of 0 means the file ended before length bytes were sent and is reported as eof;
        // other errno values come back as system errors.
        co_return n == 0 ? net::error::make_error_code(net::error::eof)
                         : error_code(errno, boost::system::system_category());
      }
    }
    co_return ec;
  }

  template <class Stream>
  net::awaitable<bool> writeReply(Stream& stream, const Request& req, Reply& reply,
                                  bool keepAlive) {
    const bool head = req.method == "HEAD";
    const bool bodyless =
        reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
    // A content type is guessed only for a non-empty in-memory body that has none, from its first
    // 512 bytes.
    if (!reply.file && !bodyless && !reply.body.empty() && !reply.find("Content-Type")) {
      reply.set("Content-Type",
                pzlib::sniffContentType(std::string_view(reply.body).substr(0, 512)));
    }

    // Over plain TCP any span of a file goes out with sendfile(2). Over TLS a span that is not
    // the whole file is read into memory first (file_body sends whole files).
    constexpr bool kPlain = std::is_same_v<Stream, tcp::socket>;
    http::file_body::value_type file;
    if (reply.file && !bodyless && !head) {
      error_code ec;
      file.open(reply.file->path.c_str(), beast::file_mode::scan, ec);
      // Over TLS only a partial span is copied into memory, e.g. offset 100, length 50 of a
      // 1000-byte file; offset 0 with the full size stays a file_body. A short read shrinks the
      // body to the bytes read.
      if (!ec && !kPlain && (reply.file->offset != 0 || reply.file->length != file.size())) {
        file.file().seek(reply.file->offset, ec);
        std::string part(reply.file->length, '\0');
        std::size_t got = ec ? 0 : file.file().read(part.data(), part.size(), ec);
        part.resize(got);
        reply.body = std::move(part);
        file = {};
        reply.file.reset();
      }
      // A failed open, seek or read replaces the whole reply, headers included, with a 500 that
      // has no file, so it is written as a string body.
      if (ec) {
        reply = plainStatus(500, "500 Internal Server Error");
      }
    }

    // Reply headers are copied as they are, repeats included; Date is added only when absent, and
    // closeAfter turns keep-alive off.
    auto fill = [&](auto& res) {
      res.result(reply.status);
      res.version(11);
      for (const Header& h : reply.headers) res.insert(h.name, h.value);
      if (res.find(http::field::date) == res.end()) res.set(http::field::date, httpDate());
      res.keep_alive(keepAlive && !reply.closeAfter);
    };

    error_code ec;
    if (reply.file && !bodyless && !head) {
      if constexpr (kPlain) {
        // Plain TCP: the header first, then the kernel copies the file to the socket.
        http::response<http::empty_body> res;
        fill(res);
        // The length comes from the span, not the file, and goes out in the header before sendFile
        // delivers the bytes.
        res.content_length(reply.file->length);
        std::tie(ec, std::ignore) = co_await http::async_write(stream, res, kTuple);
        if (!ec) ec = co_await sendFile(stream, file, reply.file->offset, reply.file->length);
      } else {
        http::response<http::file_body> res;
        fill(res);
        res.body() = std::move(file);
        res.prepare_payload();
        std::tie(ec, std::ignore) = co_await http::async_write(stream, res, kTuple);
      }
    } else if (head || bodyless) {
      http::response<http::empty_body> res;
      fill(res);
      if (!bodyless) {
        // A HEAD reply states the length a GET would have sent; bodyless statuses get no
        // Content-Length.
        res.content_length(reply.file ? reply.file->length : reply.body.size());
      }
      std::tie(ec, std::ignore) = co_await http::async_write(stream, res, kTuple);
    } else {
      http::response<http::string_body> res;
      fill(res);
      res.body() = std::move(reply.body);
      res.prepare_payload();
      std::tie(ec, std::ignore) = co_await http::async_write(stream, res, kTuple);
    }
    // Tells serveConnection whether to read another request on this connection.
    co_return !ec && keepAlive && !reply.closeAfter;
  }

  // Serves every request of one connection, in order, until it closes.
  template <class Stream>
  net::awaitable<void> serveConnection(Stream& stream, std::string peer, bool secure, bool cors) {
    // Lives across requests, so bytes of a pipelined next request read along with this one are
    // kept.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::empty_body> headParser;
      headParser.header_limit(static_cast<std::uint32_t>(options.headerLimit));
      // The header goes into an empty_body parser; this request's body limit is set only once the
      // route is known.
      headParser.body_limit(boost::none);  // the route decides how much body it takes
      auto [ec, n] = co_await http::async_read_header(stream, buffer, headParser, kTuple);
      if (ec) {
        // Oversized headers get 431 and non-HTTP input 400, both closing the connection; other
        // errors, such as the peer closing, end it with no reply.
        if (ec == http::error::header_limit) {
          Request none;
          Reply r = plainStatus(431, "431 Request Header Fields Too Large");
          r.closeAfter = true;
          co_await writeReply(stream, none, r, false);
        } else if (isMalformed(ec)) {
          Request none;
          Reply r = plainStatus(400, "400 Bad Request");
          r.closeAfter = true;
          co_await writeReply(stream, none, r, false);
        }
        co_return;
      }

      Request req = makeRequest(headParser.get().base(), peer, secure);
      const bool keepAlive = headParser.get().keep_alive();

      std::optional<Reply> early;
      // CORS is handled only on plain connections; a preflight reply skips routing, gate and
      // handler and is sent as corsPreflight built it.
      if (cors) early = corsPreflight(req);
      Dispatch where =
          early ? Dispatch{NoMatch{}} : router.dispatch(req.method, req.path, req.rawQuery);

      // Read the body, or refuse the request before reading it.
      const RouteHit* hit = std::get_if<RouteHit>(&where);
      // The gate sees path variables but no body; after a refusal the body is never read and the
      // connection is closed.
      if (hit && hit->route->gate) {
        req.pathVars = hit->vars;
        if (auto refused = hit->route->gate(req)) {
          refused->closeAfter = true;
          if (cors) corsDecorate(req, *refused);
          co_await writeReply(stream, req, *refused, false);
          co_return;
        }
      }
      // Routes with a bodyLimit take up to it; everything else, mounts, redirects, 404s and
      // preflights included, is read up to 4 MiB and dropped.
      const std::uint64_t limit =
          (hit && hit->route->bodyLimit) ? hit->route->bodyLimit : kDiscardLimit;
      // A declared length is checked here: the parser only compares it with its limit while
      // reading the header, and the header was read without one.
      const bool declaredTooLong =
          headParser.content_length() && *headParser.content_length() > limit;
      // Continues from the header parser's state, reading the body that follows the header in
      // buffer.
      http::request_parser<http::string_body> bodyParser(std::move(headParser));
      bodyParser.body_limit(limit);
      // When the declared length exceeds the limit, no body byte is read; the 413 below closes the
      // connection.
      if (!declaredTooLong)
        std::tie(ec, n) = co_await http::async_read(stream, buffer, bodyParser, kTuple);
      if (declaredTooLong || ec == http::error::body_limit) {
        pzlib::Log("request body over " + std::to_string(limit) + " bytes refused: " + req.path +
                   " from " + req.sourceAddress());
        Reply r = plainStatus(413, "413 Request Entity Too Large");
        r.closeAfter = true;
        if (cors) corsDecorate(req, r);
        co_await writeReply(stream, req, r, false);
        co_return;
      }
      if (ec) co_return;
      // Otherwise the body was read only to reach the next request.
      if (hit && hit->route->bodyLimit) req.body = std::move(bodyParser.get().body());

      Reply reply;
      if (early) {
        reply = std::move(*early);
      } else if (auto* redirect = std::get_if<Redirect>(&where)) {
        reply.status = 301;
        reply.set("Location", redirect->location);
      } else if (hit) {
        // Set again because only gated routes received the variables above.
        req.pathVars = hit->vars;
        reply = co_await runOperation(hit->route->handler, req);
      } else if (auto* mount = std::get_if<MountHit>(&where)) {
        // Mounts are served on the I/O thread, as event-driven file servers do: stat, open and
        // small reads from the page cache cost less than a hop to the worker pool and back
        // (which halved the small-file request rate when measured).
        reply = serveMountHere(*mount, req);
      } else {
        reply = plainStatus(404, "404 page not found");
      }
      if (cors && !early) corsDecorate(req, reply);
      if (!co_await writeReply(stream, req, reply, keepAlive)) co_return;
    }
  }

  net::awaitable<void> plainSession(tcp::socket socket) {
    error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    std::string peer = peerText(socket);
    co_await serveConnection(socket, std::move(peer), false, true);
    // Closing only the sending half tells the peer that no more replies follow.
    socket.shutdown(tcp::socket::shutdown_send, ec);
  }

  net::awaitable<void> tlsSession(tcp::socket socket, ssl::context& tls) {
    error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    std::string peer = peerText(socket);
    ssl::stream<tcp::socket> stream(std::move(socket), tls);
    std::tie(ec) = co_await stream.async_handshake(ssl::stream_base::server, kTuple);
    if (ec) co_return;
    co_await serveConnection(stream, std::move(peer), true, false);
    std::tie(ec) = co_await stream.async_shutdown(kTuple);
  }

  // Accepts until a non-transient failure; returns its text.
  template <class OnSocket>
  net::awaitable<std::string> acceptLoop(tcp::acceptor& acceptor, OnSocket onSocket) {
    for (;;) {
      // Each socket gets its own strand, so one connection's coroutine never runs on two I/O
      // threads at once.
      auto [ec, socket] = co_await acceptor.async_accept(net::make_strand(ioc), kTuple);
      if (ec) {
        // Aborted connections and exhausted descriptors, buffers or memory count as passing: wait
        // 50 ms and accept again. Any other error ends the loop with its message.
        if (ec == net::error::connection_aborted || ec == net::error::no_descriptors ||
            ec == net::error::no_buffer_space || ec == net::error::no_memory ||
            ec.value() == ENFILE) {
          net::steady_timer pause(ioc, std::chrono::milliseconds(50));
          co_await pause.async_wait(kTuple);
          continue;
        }
        co_return ec.message();
      }
      onSocket(std::move(socket));
    }
  }

  // Binds ":"+port on every interface (IPv6 and IPv4 where the system has both).
  std::string bindAll(tcp::acceptor& acceptor, const std::string& portText) {
    unsigned short port = 0;
    if (!parsePort(portText, port)) return "listen tcp: address :" + portText + ": invalid port";
    error_code ec;
    // An IPv6 wildcard with v6_only off takes IPv4 too; if that open or option fails, a fresh
    // acceptor is opened on the IPv4 wildcard instead.
    tcp::endpoint endpoint(net::ip::address_v6::any(), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(net::ip::v6_only(false), ec);
    if (ec) {
      acceptor = tcp::acceptor(ioc);
      endpoint = tcp::endpoint(net::ip::address_v4::any(), port);
      acceptor.open(endpoint.protocol(), ec);
    }
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) return "listen tcp :" + portText + ": " + ec.message();
    return "";
  }
};

Server::Server(const Router& router, ServerOptions options)
    : impl_(std::make_unique<Impl>(router, options)) {}

Server::~Server() = default;

void Server::startHttps(const std::string& port, const std::string& certFile,
                        const std::string& keyFile) {
  auto tls = std::make_shared<ssl::context>(ssl::context::tls_server);
  error_code ec;
  tls->set_options(
      ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3, ec);
  tls->use_certificate_chain_file(certFile, ec);
  // A bad certificate or key, or a failed bind below, returns with no HTTPS listener started and
  // nothing reported.
  if (ec) return;
  tls->use_private_key_file(keyFile, ssl::context::pem, ec);
  if (ec) return;

  auto acceptor = std::make_shared<tcp::acceptor>(impl_->ioc);
  if (!impl_->bindAll(*acceptor, port).empty()) return;
  Impl* impl = impl_.get();
  // The captured shared_ptrs keep the acceptor and TLS context alive after this call returns.
  net::co_spawn(
      impl->ioc,
      [impl, acceptor, tls]() -> net::awaitable<void> {
        co_await impl->acceptLoop(*acceptor, [impl, tls](tcp::socket s) {
          auto ex = s.get_executor();
          net::co_spawn(ex, impl->tlsSession(std::move(s), *tls), net::detached);
        });
      },
      net::detached);
}

std::string Server::runHttp(const std::string& port) {
  tcp::acceptor acceptor(impl_->ioc);
  if (std::string err = impl_->bindAll(acceptor, port); !err.empty()) return err;
  // result.get() below blocks this thread until the accept loop ends, which also keeps the local
  // acceptor alive for the coroutine that refers to it.
  std::promise<std::string> failed;
  std::future<std::string> result = failed.get_future();
  Impl* impl = impl_.get();
  net::co_spawn(
      impl->ioc,
      [impl, &acceptor]() -> net::awaitable<std::string> {
        co_return co_await impl->acceptLoop(acceptor, [impl](tcp::socket s) {
          auto ex = s.get_executor();
          net::co_spawn(ex, impl->plainSession(std::move(s)), net::detached);
        });
      },
      [&failed](const std::exception_ptr& e, std::string err) {
        // An exception out of the loop reports "http listener stopped"; otherwise the accept
        // error's message is returned.
        failed.set_value(e ? std::string("http listener stopped") : std::move(err));
      });
  return result.get();
}

}  // namespace web
