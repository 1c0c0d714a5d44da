// A stand-in for ZRServ for the intake benchmark, and a direct client to compare against.
//
//   intake_peer serve <port> <reply>                    answers every command with reply + 0x03
//   intake_peer client <port> <conns> <seconds> <cmd>   runs the exchange in <conns> loops and
//                                                       prints "exchanges/s N" and "p99_ms N"
// Both sides follow the bridge framing: one command per connection, ended by 0x03.
#include <boost/asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

namespace {

// One accepted connection: it reads until a 0x03 has arrived, then writes the shared reply and
// closes. Each handler captures shared_from_this, so the Session lives while an operation is
// pending and is freed after the last handler returns. It must therefore be created through
// make_shared, as accept does.
struct Session : std::enable_shared_from_this<Session> {
  Session(tcp::socket s, const std::string& r) : socket(std::move(s)), reply(r) {}
  tcp::socket socket;
  // Refers to the reply string owned by serve, which stays alive while the io_context runs there,
  // so sessions share it without copying.
  const std::string& reply;
  std::string got;
  std::array<char, 4096> buf{};

  void read() {
    socket.async_read_some(net::buffer(buf),
                           [self = shared_from_this()](error_code ec, std::size_t n) {
                             self->got.append(self->buf.data(), n);
                             // A 0x03 anywhere in the received bytes ends the read, and bytes
                             // after it are ignored. The check comes before the error test, so a
                             // final chunk that carries the 0x03 together with an error is still
                             // answered.
                             if (self->got.find('\x03') != std::string::npos) return self->answer();
                             // On an error without a 0x03, reading stops and, with no pending
                             // handler left, the session is released without a reply.
                             if (!ec) self->read();
                           });
  }
  void answer() {
    net::async_write(socket, net::buffer(reply),
                     [self = shared_from_this()](error_code, std::size_t) {
                       error_code ignored;
                       // Shutting the send side before closing lets the client's read see end of
                       // stream after the reply. Errors are ignored because the connection is
                       // dropped either way.
                       self->socket.shutdown(tcp::socket::shutdown_send, ignored);
                       self->socket.close(ignored);
                     });
  }
};

// Each accepted socket starts a Session. Every completion, failed or not, posts the next accept,
// so the acceptor keeps listening for as long as the io_context runs.
void accept(tcp::acceptor& acc, const std::string& reply) {
  acc.async_accept([&acc, &reply](error_code ec, tcp::socket s) {
    if (!ec) std::make_shared<Session>(std::move(s), reply)->read();
    accept(acc, reply);
  });
}

int serve(unsigned short port, const std::string& text) {
  const std::string reply = text + '\x03';
  net::io_context ioc;
  tcp::acceptor acc(ioc);
  error_code ec;
  const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), port);
  acc.open(at.protocol(), ec);
  // reuse_address lets the port be bound again right after an earlier run has closed it.
  if (!ec) acc.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acc.bind(at, ec);
  if (!ec) acc.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "intake_peer: 127.0.0.1:" << port << ": " << ec.message() << "\n";
    return 1;
  }
  accept(acc, reply);
  std::vector<std::thread> threads;
  // Two threads run the same io_context, so two sessions' handlers can run at once. A single
  // Session's handlers still run one after another, because each posts the next.
  for (int i = 0; i < 2; ++i) threads.emplace_back([&ioc] { ioc.run(); });
  for (std::thread& t : threads) t.join();
  return 0;
}

// One blocking exchange, as the service does it.
bool exchangeOnce(net::io_context& ioc, const tcp::endpoint& at, const std::string& request) {
  // Opens a fresh connection for every exchange, matching the one-command-per-connection framing.
  tcp::socket s(ioc);
  error_code ec;
  s.connect(at, ec);
  if (ec) return false;
  // A write failure is not checked here; it shows up as a failed read.
  net::write(s, net::buffer(request), ec);
  std::string got;
  std::array<char, 4096> buf;
  while (got.find('\x03') == std::string::npos) {
    const std::size_t n = s.read_some(net::buffer(buf), ec);
    got.append(buf.data(), n);
    // On an error, including end of stream, the exchange counts as done only if a 0x03 had
    // arrived. Bytes after the 0x03 are not examined.
    if (ec) return got.find('\x03') != std::string::npos;
  }
  return true;
}

int client(unsigned short port, int conns, int seconds, const std::string& cmd) {
  const std::string request = cmd + '\x03';
  const tcp::endpoint at(net::ip::make_address_v4("127.0.0.1"), port);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::atomic<long> failures{0};
  std::mutex m;
  std::vector<double> latencies;
  std::vector<std::thread> threads;
  for (int i = 0; i < conns; ++i) {
    // Each thread runs its own io_context and keeps its latencies locally. It takes the mutex only
    // once, after its loop ends, so the timed loop shares no lock.
    threads.emplace_back([&] {
      net::io_context ioc;
      std::vector<double> mine;
      while (std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        // A failed exchange still records its time just below, so exchanges/s and p99_ms include
        // failures.
        if (!exchangeOnce(ioc, at, request)) ++failures;
        mine.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
      }
      std::lock_guard lock(m);
      latencies.insert(latencies.end(), mine.begin(), mine.end());
    });
  }
  for (std::thread& t : threads) t.join();
  std::sort(latencies.begin(), latencies.end());
  // This is index size*99/100 of the sorted list: with 250 latencies it is 247, the 248th
  // smallest.
  const double p99 = latencies.empty() ? 0 : latencies[latencies.size() * 99 / 100];
  std::printf("exchanges/s %.0f\np99_ms %.2f\nfailures %ld\n",
              static_cast<double>(latencies.size()) / seconds, p99, failures.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Any mode other than serve with exactly three arguments or client with exactly five falls
  // through to the usage text and exit code 2.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve" && argc == 4)
    return serve(static_cast<unsigned short>(std::atoi(argv[2])), argv[3]);
  if (mode == "client" && argc == 6) {
    return client(static_cast<unsigned short>(std::atoi(argv[2])), std::atoi(argv[3]),
                  std::atoi(argv[4]), argv[5]);
  }
  std::cerr << "usage: intake_peer serve <port> <reply> | client <port> <conns> <seconds> <cmd>\n";
  return 2;
}
