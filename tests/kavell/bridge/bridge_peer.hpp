// File: bridge_peer.hpp
// A stand-in for ZRServ in tests: listens on 127.0.0.1, reads each connection's command up to
// its 0x03 and answers from a script (a reply, an early close, silence, bytes after 0x03).
//
//   testpeer::BridgePeer peer(3300);
//   if (!peer.listening()) GTEST_SKIP() << "port 3300 is taken";
//   peer.reply("OK");                                  // every connection gets "OK\x03"
//   ... run the code under test ...
//   EXPECT_EQ(peer.received(), std::vector<std::string>{"TR62QRYORD00A1\x03"});
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testpeer {

// Script: what the peer does with one connection once the command's 0x03 has arrived (or
// the client stopped sending).
struct Script {
  std::string send;   // raw bytes written back, 0x03 included only when given
  bool hold = false;  // keep the connection open afterwards until the client closes it
  int etxCount = 1;   // how many 0x03 bytes end the command (more when one is inside it)
};

// Mode: kServe answers connections; kRefuse holds the port bound without listening, so every
// connect is refused; kStall listens with a full accept queue, so a connect never completes.
enum class Mode { kServe, kRefuse, kStall };

class BridgePeer {
 public:
  // Takes 127.0.0.1:port (0 picks a free port) in the given mode; a fixed port that is in use
  // is tried again for up to 10 s. listening() tells whether the port could be taken.
  explicit BridgePeer(std::uint16_t port = 0, Mode mode = Mode::kServe);
  ~BridgePeer();
  BridgePeer(const BridgePeer&) = delete;
  BridgePeer& operator=(const BridgePeer&) = delete;

  bool listening() const;
  std::uint16_t port() const;

  // script: the n-th connection follows the n-th entry; the last entry repeats.
  void script(std::vector<Script> scripts);
  // reply: every connection is answered with text + 0x03 and closed.
  void reply(const std::string& text) { script({Script{text + '\x03', false}}); }

  // received: what each connection sent, in order of arrival, up to and including its
  // etxCount-th 0x03 (everything it sent when fewer came).
  std::vector<std::string> received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace testpeer
