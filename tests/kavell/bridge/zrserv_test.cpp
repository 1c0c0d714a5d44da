/*
 * Tests callZRServ and the zrservCmd and sendOrder handlers against a BridgePeer on port 3300, the
 * fixed port these calls dial, skipping when that port cannot be taken. Each test builds the peer
 * first, then a LogCapture, then makes the call and checks the bytes the peer received, the
 * returned text or reply body, and the log messages. Handlers get requests from request() and
 * settings from quickShared(); the tables run a fresh peer and log per case.
 */
#include "kavell/bridge/zrserv.hpp"

#include "bridge_peer.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kavell::bridge::callZRServ;
using kavell::bridge::kConnectFailed;
using testpeer::BridgePeer;
using testpeer::LogCapture;
using testpeer::Mode;
using testpeer::Script;
using namespace std::chrono_literals;

constexpr std::uint16_t kZRServPort = 3300;

kavell::Shared quickShared() {
  kavell::Shared sh;
  // A zrsrvtimeout of 1; every other Shared field keeps its default.
  sh.zrsrvtimeout = 1;
  return sh;
}

web::Request request(std::string rawQuery, std::string forwardedFor = "") {
  web::Request req;
  req.method = "GET";
  req.path = "/zrserv";
  req.rawQuery = std::move(rawQuery);
  // A fixed peer address from the documentation range, which the handlers log when no
  // X-Forwarded-For is given.
  req.peerAddress = "192.0.2.7";
  if (!forwardedFor.empty()) req.headers.push_back({"X-Forwarded-For", std::move(forwardedFor)});
  return req;
}

// The bridge port is fixed, so these tests need it free; another test may hold it.
constexpr const char* kPortBusy = "127.0.0.1:3300 is in use already";

TEST(CallZRServ, ReplyTextIsReturnedWithoutLogLine) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  peer.reply("OK 已收到");
  LogCapture log;
  EXPECT_EQ(callZRServ("127.0.0.1", "TR62OPENTB00R-1,A1,2,0,Ann", 1s), "OK 已收到");
  EXPECT_EQ(peer.received(), std::vector<std::string>{"TR62OPENTB00R-1,A1,2,0,Ann\x03"});
  // A successful call writes nothing to the log.
  EXPECT_TRUE(log.messages().empty());
}

TEST(CallZRServ, ReadFailureReturnsBytesSoFarAndLogsTwoLines) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  // No 0x03 and no hold: the peer sends these bytes and closes, so the read ends early.
  peer.script({Script{"half a rep"}});
  LogCapture log;
  EXPECT_EQ(callZRServ("127.0.0.1", "X", 1s), "half a rep");
  const std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("callZRServ Read error:", 0), 0u) << lines[0];
  // The second line carries the partial bytes after "Read:".
  EXPECT_EQ(lines[1], "Read:half a rep");
}

TEST(CallZRServ, ConnectFailureGivesFixedTextAndLogsTheError) {
  BridgePeer refusing(kZRServPort, Mode::kRefuse);
  if (!refusing.listening()) GTEST_SKIP() << kPortBusy;
  LogCapture log;
  EXPECT_EQ(callZRServ("127.0.0.1", "X", 1s), kConnectFailed);
  const std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = "ERR:連線失敗，請重新傳送:";
  EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  EXPECT_GT(lines[0].size(), prefix.size()) << "the error text follows the prefix";
}

struct RelayCase {
  const char* name;
  std::string rawQuery;
  std::string forwardedFor;
  std::string bridgeSends;  // raw bytes, 0x03 included
  int etxCount;             // 0x03 bytes that end the command at the peer
  std::string wantSent;
  std::string wantReply;
  std::vector<std::string> wantLog;
};

TEST(ZrservCmd, RelaysCommandUnchangedAndAnswersReplyText) {
  // cmd is percent-decoded with plus as a blank and sent with one 0x03; the log gets the decoded
  // command, then the forwarded list or the peer address in brackets followed by the reply.
  const RelayCase kRelayCases[] = {
      {"reply relayed",
       "cmd=TR62QRYORD00A1",
       "",
       "A1|x;\x03",
       1,
       "TR62QRYORD00A1\x03",
       "A1|x;",
       {"zrservCmd:TR62QRYORD00A1", "[192.0.2.7]A1|x;"}},
      {"no cmd sends one byte", "", "", "\x03", 1, "\x03", "", {"zrservCmd:", "[192.0.2.7]"}},
      {"escapes decoded, plus is a blank",
       "cmd=a+b%7Cc",
       "",
       "ok\x03",
       1,
       "a b|c\x03",
       "ok",
       {"zrservCmd:a b|c", "[192.0.2.7]ok"}},
      {"encoded 0x03 sent unchanged",
       "cmd=a%03b",
       "",
       "ok\x03",
       2,
       "a\x03"
       "b\x03",
       "ok",
       {"zrservCmd:a\x03"
        "b",
        "[192.0.2.7]ok"}},
      {"forwarded list logged whole",
       "cmd=Q",
       "10.0.0.1, 10.0.0.2",
       "ok\x03",
       1,
       "Q\x03",
       "ok",
       {"zrservCmd:Q", "[10.0.0.1, 10.0.0.2]ok"}},
      {"bytes after 0x03 never reach the client",
       "cmd=Q",
       "",
       "ok\x03junk",
       1,
       "Q\x03",
       "ok",
       {"zrservCmd:Q", "[192.0.2.7]ok"}},
  };
  // A GTEST_SKIP here also skips the remaining cases.
  for (const RelayCase& c : kRelayCases) {
    SCOPED_TRACE(c.name);
    BridgePeer peer(kZRServPort);
    if (!peer.listening()) GTEST_SKIP() << kPortBusy;
    // etxCount 2 in the %03 case makes the peer wait past the decoded 0x03 inside the command.
    peer.script({Script{c.bridgeSends, false, c.etxCount}});
    LogCapture log;
    web::Reply reply =
        kavell::bridge::zrservCmd(request(c.rawQuery, c.forwardedFor), quickShared());
    EXPECT_EQ(reply.status, 200u);
    // The relay adds no headers of its own.
    EXPECT_TRUE(reply.headers.empty());
    EXPECT_EQ(reply.body, c.wantReply);
    EXPECT_EQ(peer.received(), std::vector<std::string>{c.wantSent});
    EXPECT_EQ(log.messages(), c.wantLog);
  }
}

TEST(ZrservCmd, ReadFailureAnswersCommunicationError) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  // Closed before any 0x03, so the handler sees a read failure and answers its fixed text.
  peer.script({Script{"cut"}});
  LogCapture log;
  EXPECT_EQ(kavell::bridge::zrservCmd(request("cmd=Q"), quickShared()).body, "通訊錯誤!!");
  const std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("zrservCmd Read error:", 0), 0u) << lines[1];
}

TEST(ZrservCmd, ConnectFailureAnswersRetryText) {
  BridgePeer refusing(kZRServPort, Mode::kRefuse);
  if (!refusing.listening()) GTEST_SKIP() << kPortBusy;
  LogCapture log;
  EXPECT_EQ(kavell::bridge::zrservCmd(request("cmd=Q"), quickShared()).body,
            "ZRServ連線失敗，請重試");
  const std::vector<std::string> lines = log.messages();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].rfind("zrservCmd Dial error:", 0), 0u) << lines[1];
}

struct OrderCase {
  const char* name;
  std::string rawQuery;
  std::string bridgeReply;
  std::string wantSent;
  std::string wantReply;
  std::string wantFirstLog;
  std::string wantLastLog;
};

TEST(SendOrder, SendsOrderCodeAndAnswersOrderNumber) {
  // sendOrder prepends TR62ORDERB00 to cmd. When the reply holds NO:, the body is that code plus
  // the reply from the first NO: on, and that tail is logged; for "filed NO:000123" the marker
  // sits at 6, so the body is TR62ORDERB00NO:000123. Without the marker the reply is passed on and
  // logged behind the bracketed address.
  const OrderCase kOrderCases[] = {
      {"order number after marker", "cmd=A1|x;", "filed NO:000123", "TR62ORDERB00A1|x;\x03",
       "TR62ORDERB00NO:000123", "sendOrder:A1|x;", "NO:000123"},
      {"marker at the end", "cmd=A1", "NO:", "TR62ORDERB00A1\x03",
       "TR62ORDERB00NO:", "sendOrder:A1", "NO:"},
      {"only the first marker counts", "cmd=A1", "xNO:1NO:2", "TR62ORDERB00A1\x03",
       "TR62ORDERB00NO:1NO:2", "sendOrder:A1", "NO:1NO:2"},
      {"reply without marker passed on", "cmd=A1", "busy", "TR62ORDERB00A1\x03", "busy",
       "sendOrder:A1", "[192.0.2.7]busy"},
      {"empty reply", "cmd=A1", "", "TR62ORDERB00A1\x03", "", "sendOrder:A1", "[192.0.2.7]"},
      {"no cmd sends the code alone", "", "NO:7", "TR62ORDERB00\x03", "TR62ORDERB00NO:7",
       "sendOrder:", "NO:7"},
  };
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.name);
    BridgePeer peer(kZRServPort);
    if (!peer.listening()) GTEST_SKIP() << kPortBusy;
    // reply() appends the 0x03, so every bridgeReply arrives complete.
    peer.reply(c.bridgeReply);
    LogCapture log;
    web::Reply reply = kavell::bridge::sendOrder(request(c.rawQuery), quickShared());
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, c.wantReply);
    EXPECT_EQ(peer.received(), std::vector<std::string>{c.wantSent});
    const std::vector<std::string> lines = log.messages();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.wantFirstLog);
    EXPECT_EQ(lines[1], c.wantLastLog);
  }
}

TEST(SendOrder, FailuresAnswerTheirFixedTexts) {
  {
    BridgePeer peer(kZRServPort);
    if (!peer.listening()) GTEST_SKIP() << kPortBusy;
    peer.script({Script{"NO:12"}});  // closed before 0x03: the number is not trusted
    LogCapture log;
    EXPECT_EQ(kavell::bridge::sendOrder(request("cmd=A1"), quickShared()).body,
              "通訊有問題, 請與服務人員確認點單是否傳送完成!");
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[1].rfind("sendOrder Read error:", 0), 0u);
  }
  {
    // The first block's peer has been destroyed by now, so this one can bind 3300 again.
    BridgePeer refusing(kZRServPort, Mode::kRefuse);
    if (!refusing.listening()) GTEST_SKIP() << kPortBusy;
    LogCapture log;
    EXPECT_EQ(kavell::bridge::sendOrder(request("cmd=A1"), quickShared()).body,
              "連線失敗，請重新傳送");
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[1].rfind("sendOrder Dial error:", 0), 0u);
  }
}

}  // namespace
