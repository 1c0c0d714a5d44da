// File: exchange.hpp
// One command to the POS bridge ZRServ over its own TCP connection: connect, write the command
// and the byte 0x03, read up to the first 0x03, close. Blocking; call it from a worker thread.
//
//   kavell::bridge::Outcome out =
//       kavell::bridge::exchange("127.0.0.1", kavell::bridge::kBridgePort, "TR62QRYORD00A1",
//                                std::chrono::seconds(30));
//   if (const auto* r = std::get_if<kavell::bridge::ReplyText>(&out)) use(r->text);
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace kavell::bridge {

// kBridgePort: the TCP port ZRServ listens on.
inline constexpr std::uint16_t kBridgePort = 3300;

// kLocalBridge: the host the HTTP endpoints reach, whatever ZRSrvIP says.
inline constexpr std::string_view kLocalBridge = "127.0.0.1";

// kEtx: the byte that ends a command and a reply.
inline constexpr char kEtx = '\x03';

// The three ways an exchange ends.
struct ConnectFailure {
  std::string error;
};
struct ReadFailure {
  std::string error;
  std::string received;  // every byte that arrived before the connection ended
};
struct ReplyText {
  std::string text;  // the bytes before the first 0x03
};
using Outcome = std::variant<ConnectFailure, ReadFailure, ReplyText>;

// exchange: runs one command against host:port. `timeout` bounds the connect (a time-out is a
// connect failure) and each wait for bytes (a time-out is a read failure with the bytes so
// far). An empty host means the local machine. Never throws.
Outcome exchange(std::string_view host, std::uint16_t port, std::string_view command,
                 std::chrono::milliseconds timeout);

}  // namespace kavell::bridge
