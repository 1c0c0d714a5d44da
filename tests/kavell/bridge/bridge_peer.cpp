/*
 * Serves scripted replies on a loopback TCP port so client code can be tested against a peer whose
 * behaviour each test chooses. The constructor binds the acceptor, then by mode leaves it bound
 * without listening, fills a zero backlog, or starts an accept loop on its own thread. Each
 * accepted connection gets a Session that reads until its command ends, records it in received,
 * writes its Script's bytes, then closes or waits for the client to close. script() and received()
 * run on the test thread while sessions run on the runner thread, so both go through the one
 * mutex.
 */
#include "bridge_peer.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace testpeer {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

}  // namespace

struct BridgePeer::Impl {
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::optional<tcp::socket> filler;  // kStall: the connection that fills the accept queue
  bool ok = false;
  std::thread runner;

  mutable std::mutex mutex;
  // Never empty, because script() ignores an empty list, so the index clamp in accept() always has
  // a last entry; the default answers each connection with a lone 0x03.
  std::vector<Script> scripts{Script{"\x03"}};
  // One slot per accepted connection, reserved on accept and filled when its command ends, so the
  // order follows arrival even when sessions finish out of order.
  std::vector<std::string> received;

  // Every handler captures shared_from_this, which keeps the session alive while one of its
  // operations is pending.
  struct Session : std::enable_shared_from_this<Session> {
    Session(Impl& owner, tcp::socket s, std::size_t n, Script plan)
        : impl(owner), socket(std::move(s)), index(n), todo(std::move(plan)) {}
    Impl& impl;
    tcp::socket socket;
    std::size_t index;
    Script todo;
    std::array<char, 1024> buf{};
    std::string got;

    void readCommand() {
      socket.async_read_some(
          net::buffer(buf),
          [self = shared_from_this()](error_code ec, std::size_t n) { self->onCommand(ec, n); });
    }
    // endOfCommand: the length up to and including the etxCount-th 0x03, or npos.
    std::size_t endOfCommand() const {
      // With etxCount 2 and got "a\x03b\x03", the first find stops at 1 so at becomes 2, the
      // second stops at 3 so the result is 4, the whole text; an etxCount of 0 or less returns 0.
      std::size_t at = 0;
      for (int seen = 0; seen < todo.etxCount; ++seen) {
        at = got.find('\x03', at);
        if (at == std::string::npos) return at;
        ++at;
      }
      return at;
    }
    void onCommand(error_code ec, std::size_t n) {
      got.append(buf.data(), n);
      const std::size_t end = endOfCommand();
      // Keep reading only while the stream is healthy and the end is still missing; end of stream
      // or an error before the end records everything received so far, untrimmed.
      if (!ec && end == std::string::npos) return readCommand();
      // Drops anything the client sent past the final terminator.
      if (end != std::string::npos) got.resize(end);
      {
        std::lock_guard lock(impl.mutex);
        impl.received[index] = got;
      }
      // The reply is written whichever way the read ended, and the write's own result is ignored.
      net::async_write(socket, net::buffer(todo.send),
                       [self = shared_from_this()](error_code, std::size_t) { self->afterSend(); });
    }
    void afterSend() {
      if (todo.hold) return waitForClose();
      error_code ignored;
      // Shutting down the send side before closing gives the client an orderly end of stream after
      // the reply.
      socket.shutdown(tcp::socket::shutdown_send, ignored);
      socket.close(ignored);
    }
    void waitForClose() {
      // Reads and discards until the client closes or the read fails, keeping the socket open
      // meanwhile.
      socket.async_read_some(net::buffer(buf),
                             [self = shared_from_this()](error_code ec, std::size_t) {
                               if (!ec) self->waitForClose();
                             });
    }
  };

  void accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
      // An accept error ends the loop without arming another accept.
      if (ec) return;
      std::size_t index;
      Script plan;
      {
        std::lock_guard lock(mutex);
        // The slot index also picks the plan: the entry with the same index, or the last one once
        // connections outnumber entries, so index 5 with 2 entries uses entry 1.
        index = received.size();
        received.emplace_back();
        plan = scripts[std::min(index, scripts.size() - 1)];
      }
      std::make_shared<Session>(*this, std::move(socket), index, std::move(plan))->readCommand();
      // Re-armed so that later connections are accepted too.
      accept();
    });
  }
};

BridgePeer::BridgePeer(std::uint16_t port, Mode mode) : impl_(std::make_unique<Impl>()) {
  error_code ec;
  const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), port);
  tcp::acceptor& acc = impl_->acceptor;
  // A fixed port may be held for a moment by another test's peer: wait a little for it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(port ? 10 : 0);
  for (;;) {
    acc.open(at.protocol(), ec);
    if (!ec) acc.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acc.bind(at, ec);
    // Only address_in_use is retried, every 50 ms until the deadline; success or any other error
    // leaves the loop.
    if (ec != net::error::address_in_use || std::chrono::steady_clock::now() >= giveUp) break;
    error_code ignored;
    // Closed before retrying so the next open starts from a fresh socket.
    acc.close(ignored);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // On failure ok stays false, which listening() reports.
  if (ec) return;
  switch (mode) {
    case Mode::kRefuse:
      break;  // bound, not listening: the kernel refuses every connect
    case Mode::kStall:
      // Backlog 0 plus one connected filler leaves the queue full; nothing accepts, because the
      // io_context is never run outside kServe.
      acc.listen(0, ec);
      if (!ec) {
        impl_->filler.emplace(impl_->ioc);
        impl_->filler->connect(acc.local_endpoint(), ec);
      }
      break;
    case Mode::kServe:
      acc.listen(net::socket_base::max_listen_connections, ec);
      if (!ec) impl_->accept();
      break;
  }
  if (ec) return;
  impl_->ok = true;
  // Only kServe has handlers to run, so only it gets a thread, started after ok is set.
  if (mode == Mode::kServe) impl_->runner = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

BridgePeer::~BridgePeer() {
  // Stopping makes run() return, so the join does not wait on sessions that are still pending.
  impl_->ioc.stop();
  if (impl_->runner.joinable()) impl_->runner.join();
}

bool BridgePeer::listening() const {
  return impl_->ok;
}

std::uint16_t BridgePeer::port() const {
  error_code ec;
  // Gives the bound port, which is the one the system picked when 0 was asked; with no local
  // endpoint the error is swallowed and the default endpoint's port, 0, comes back.
  return impl_->acceptor.local_endpoint(ec).port();
}

void BridgePeer::script(std::vector<Script> scripts) {
  std::lock_guard lock(impl_->mutex);
  // An empty list is ignored and the previous scripts stay.
  if (!scripts.empty()) impl_->scripts = std::move(scripts);
}

std::vector<std::string> BridgePeer::received() const {
  std::lock_guard lock(impl_->mutex);
  // A copy taken under the lock, since sessions write to it from the runner thread.
  return impl_->received;
}

}  // namespace testpeer
