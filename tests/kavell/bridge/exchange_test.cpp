/*
 * Drives exchange() against a BridgePeer on a free port and checks which Outcome alternative each
 * peer behaviour produces. Table cases flatten the outcome with seen() and compare a kind and a
 * byte string; the other tests inspect the failure alternatives directly for their error text.
 * Every exchange uses the 300 ms kShort limit, so silent peers end in a time-out quickly.
 */
#include "kavell/bridge/exchange.hpp"

#include "bridge_peer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using kavell::bridge::ConnectFailure;
using kavell::bridge::exchange;
using kavell::bridge::Outcome;
using kavell::bridge::ReadFailure;
using kavell::bridge::ReplyText;
using testpeer::BridgePeer;
using testpeer::Script;
using namespace std::chrono_literals;

constexpr auto kShort = 300ms;

// What an outcome looks like, flattened for comparison in tables.
struct Seen {
  std::string kind;  // "reply", "read", "connect"
  std::string bytes;
  bool operator==(const Seen&) const = default;
};

Seen seen(const Outcome& out) {
  if (const auto* r = std::get_if<ReplyText>(&out)) return {"reply", r->text};
  if (const auto* f = std::get_if<ReadFailure>(&out)) return {"read", f->received};
  // Anything that is neither a reply nor a read failure counts as a connect failure, with no
  // bytes.
  return {"connect", ""};
}

struct Case {
  const char* name;
  Script script;
  Seen want;
};

// 9000 bytes cycling a to z, so a reply that loses or reorders a block no longer matches.
const std::string kLong = [] {
  std::string s;
  for (int i = 0; i < 9000; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}();

// Scripts without 0x03 and without hold close early and give a read failure with the bytes so far;
// hold keeps the peer silent until exchange times out.
const Case kCases[] = {
    {"plain reply", {"OK:1234\x03"}, {"reply", "OK:1234"}},
    {"only the terminator", {"\x03"}, {"reply", ""}},
    {"bytes after 0x03 dropped", {"abc\x03tail\x03more"}, {"reply", "abc"}},
    {"reply over several read steps", {kLong + "\x03"}, {"reply", kLong}},
    {"terminator right after one step",
     {std::string(4096, 'x') + "\x03"},
     {"reply", std::string(4096, 'x')}},
    {"utf-8 passed unchanged", {"王小明\x03"}, {"reply", "王小明"}},
    {"early close with bytes", {"partial"}, {"read", "partial"}},
    {"early close without bytes", {""}, {"read", ""}},
    {"silence after some bytes", {"part", true}, {"read", "part"}},
    {"silence from the start", {"", true}, {"read", ""}},
};

TEST(Exchange, EndsInReplyOrReadFailureAsThePeerBehaves) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh peer per case, so each exchange is the peer's first connection and follows that
    // case's script.
    BridgePeer peer;
    ASSERT_TRUE(peer.listening());
    peer.script({c.script});
    EXPECT_EQ(seen(exchange("127.0.0.1", peer.port(), "TR62QRYORD00A1", kShort)), c.want);
  }
}

TEST(Exchange, SendsCommandBytesThenOneTerminator) {
  struct Sent {
    std::string command;
    int etxCount;
    std::string want;
  };
  // The peer's etxCount must match the 0x03 bytes exchange sends: for "a\x03b" it is 2, so
  // received() shows that exchange appended exactly one terminator after the raw command.
  const Sent kSent[] = {
      {"TR62ORDERB00x|y;", 1, "TR62ORDERB00x|y;\x03"},
      {"", 1, "\x03"},
      {"a\x03"
       "b",
       2,
       "a\x03"
       "b\x03"},  // a 0x03 inside the command is not looked at
  };
  for (const Sent& s : kSent) {
    SCOPED_TRACE(s.want);
    BridgePeer peer;
    ASSERT_TRUE(peer.listening());
    peer.script({Script{"OK\x03", false, s.etxCount}});
    EXPECT_EQ(seen(exchange("127.0.0.1", peer.port(), s.command, kShort)), (Seen{"reply", "OK"}));
    EXPECT_EQ(peer.received(), std::vector<std::string>{s.want});
  }
}

TEST(Exchange, ReadTimeOutNamesTheWait) {
  BridgePeer peer;
  ASSERT_TRUE(peer.listening());
  // hold keeps the connection open after "so far", so only the time-out can end the read.
  peer.script({Script{"so far", true}});
  const auto start = std::chrono::steady_clock::now();
  Outcome out = exchange("127.0.0.1", peer.port(), "X", kShort);
  const auto took = std::chrono::steady_clock::now() - start;
  const auto* f = std::get_if<ReadFailure>(&out);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->received, "so far");
  EXPECT_NE(f->error.find("timed out"), std::string::npos) << f->error;
  // A loose bound over the 300 ms limit that catches a wait which ignores it.
  EXPECT_LT(took, 5s);
}

TEST(Exchange, RefusedConnectIsAConnectFailure) {
  BridgePeer refusing(0, testpeer::Mode::kRefuse);
  ASSERT_TRUE(refusing.listening());
  Outcome out = exchange("127.0.0.1", refusing.port(), "X", kShort);
  const auto* f = std::get_if<ConnectFailure>(&out);
  ASSERT_NE(f, nullptr);
  // The failure text must name the address and port that were dialed.
  EXPECT_NE(f->error.find("127.0.0.1:" + std::to_string(refusing.port())), std::string::npos)
      << f->error;
}

TEST(Exchange, ConnectThatNeverCompletesTimesOutAsConnectFailure) {
  BridgePeer stalled(0, testpeer::Mode::kStall);
  ASSERT_TRUE(stalled.listening());
  Outcome out = exchange("127.0.0.1", stalled.port(), "X", kShort);
  const auto* f = std::get_if<ConnectFailure>(&out);
  // Some kernels complete a connect into a full backlog, and then there is nothing to check.
  if (f == nullptr) GTEST_SKIP() << "this kernel completed the connect despite the full queue";
  EXPECT_NE(f->error.find("timed out"), std::string::npos) << f->error;
}

TEST(Exchange, HostNameIsResolved) {
  BridgePeer peer;
  ASSERT_TRUE(peer.listening());
  peer.reply("hi");
  // Goes through name resolution rather than a literal address.
  EXPECT_EQ(seen(exchange("localhost", peer.port(), "X", kShort)), (Seen{"reply", "hi"}));
}

}  // namespace
