/*
 * Runs one blocking request-reply exchange with ZRServ on a private Connection. exchange connects,
 * writes the command and 0x03, reads until the reply's 0x03, then closes, and maps each stage's
 * failure onto one Outcome alternative. Each stage starts an asynchronous operation whose handler
 * stores into a local result, and runOne then drives the Connection's own io_context for at most
 * the time-out. This is how a blocking call gets a deadline on every wait. It depends on runOne
 * not returning while any handler can still run.
 */
#include "kavell/bridge/exchange.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <optional>

namespace kavell::bridge {
namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::size_t kReadStep = 4096;

// Whole seconds are shown as seconds and anything else as milliseconds: 30000 ms gives "timed out
// after 30 s", and 1500 ms gives "timed out after 1500 ms".
std::string timedOutText(std::chrono::milliseconds timeout) {
  if (timeout.count() % 1000 == 0) {
    return "timed out after " + std::to_string(timeout.count() / 1000) + " s";
  }
  return "timed out after " + std::to_string(timeout.count()) + " ms";
}

// One connection with its own io_context, so every wait can carry its own deadline.
class Connection {
 public:
  explicit Connection(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // connect: nothing on success, the error text otherwise.
  std::optional<std::string> connect(const std::string& host, std::uint16_t port) {
    const std::string where = host + ":" + std::to_string(port);
    std::optional<error_code> result;
    error_code parseError;
    net::ip::address address = net::ip::make_address(host, parseError);
    // A literal address is connected directly. Anything else is resolved first, and each resolved
    // endpoint is tried in turn inside the same runOne, so resolving and connecting share one
    // time-out.
    if (!parseError) {
      // The handlers capture locals by reference. This only works because runOne does not return
      // until each handler has run or has been cancelled and drained.
      socket_.async_connect(tcp::endpoint(address, port), [&](error_code ec) { result = ec; });
    } else {
      resolver_.async_resolve(host, std::to_string(port),
                              [&](error_code ec, const tcp::resolver::results_type& endpoints) {
                                if (ec) {
                                  result = ec;
                                  return;
                                }
                                net::async_connect(
                                    socket_, endpoints,
                                    [&](error_code cec, const tcp::endpoint&) { result = cec; });
                              });
    }
    if (!runOne(result)) return "connect " + where + ": " + timedOutText(timeout_);
    if (*result) return "connect " + where + ": " + result->message();
    return std::nullopt;
  }

  // write: the whole request; the outcome does not matter, a failure shows in the read.
  void write(std::string_view command) {
    const char etx = kEtx;
    // Two buffers send the command and the 0x03 in one gathered write without copying the command.
    // The local etx stays alive because runOne drains the handler before returning.
    const std::array<net::const_buffer, 2> request{net::buffer(command.data(), command.size()),
                                                   net::buffer(&etx, 1)};
    std::optional<error_code> result;
    net::async_write(socket_, request, [&](error_code ec, std::size_t) { result = ec; });
    // The outcome is deliberately unread: a failed write surfaces in readReply.
    runOne(result);
  }

  // readReply: the bytes before the first 0x03, read in steps of kReadStep bytes.
  Outcome readReply() {
    std::string received;
    std::array<char, kReadStep> step;
    for (;;) {
      std::optional<error_code> result;
      std::size_t got = 0;
      socket_.async_read_some(net::buffer(step), [&](error_code ec, std::size_t n) {
        result = ec;
        got = n;
      });
      // A time-out keeps the bytes read so far. The limit applies to each read step, so a reply
      // that keeps trickling in restarts the wait each time.
      if (!runOne(result)) return ReadFailure{"read: " + timedOutText(timeout_), received};
      const std::size_t before = received.size();
      received.append(step.data(), got);
      // Searching from `before` scans only the new bytes. The 0x03 itself and anything after it
      // are dropped.
      const std::size_t etx = received.find(kEtx, before);
      if (etx != std::string::npos) {
        received.resize(etx);
        return ReplyText{std::move(received)};
      }
      // Bytes are appended and searched before the error is checked, so a final chunk that arrives
      // with end of stream still yields a reply if it holds the 0x03. End of stream without a 0x03
      // is a read failure carrying the received bytes.
      if (*result) return ReadFailure{"read: " + result->message(), std::move(received)};
    }
  }

  void close() {
    error_code ignored;
    resolver_.cancel();
    if (socket_.is_open()) socket_.close(ignored);
  }

 private:
  // runOne: runs the pending operation until `result` is set or the time-out passes. On
  // time-out the operation is cancelled and its handler drained; returns false then.
  bool runOne(const std::optional<error_code>& result) {
    // restart is required because run_for leaves the io_context stopped once it runs out of work
    // or time.
    ioc_.restart();
    ioc_.run_for(timeout_);
    if (result) return true;
    error_code ignored;
    resolver_.cancel();
    // Cancelling and then running until no work is left lets the handler finish with
    // operation_aborted. No handler is then left holding references into the caller's stack frame.
    socket_.cancel(ignored);
    ioc_.restart();
    ioc_.run();
    // An operation that completed just as the deadline passed still counts as done.
    return result.has_value() && *result != net::error::operation_aborted;
  }

  std::chrono::milliseconds timeout_;
  net::io_context ioc_{1};
  tcp::resolver resolver_{ioc_};
  tcp::socket socket_{ioc_};
};

}  // namespace

Outcome exchange(std::string_view host, std::uint16_t port, std::string_view command,
                 std::chrono::milliseconds timeout) {
  try {
    Connection conn(timeout);
    // An empty host is replaced by kLocalBridge.
    const std::string target = host.empty() ? std::string(kLocalBridge) : std::string(host);
    if (std::optional<std::string> failed = conn.connect(target, port)) {
      return ConnectFailure{std::move(*failed)};
    }
    conn.write(command);
    Outcome out = conn.readReply();
    // Closes the connection before the reply is returned; the destructor's later close finds the
    // socket already closed.
    conn.close();
    return out;
  } catch (const std::exception& e) {  // allocation failure or a broken io_context
    return ConnectFailure{std::string("bridge exchange: ") + e.what()};
  }
}

}  // namespace kavell::bridge
