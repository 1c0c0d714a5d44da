/*
 * Tests the OCard order intake: turning a JSON order into the tab-separated command, sending it to
 * a bridge peer, and the operation's plain-text answer. commandFor builds the command offline
 * through the same parse, lines and command steps. The sending tests start a BridgePeer on the
 * fixed port and skip rather than fail when it is taken. SetUp fixes the zone to UTC+8 so
 * kProcessed always formats as 2022/11/10, and LogCapture records log lines so their order can be
 * checked.
 */
#include "kavell/OCard/ocard_order.hpp"

#include "bridge_peer.hpp"
#include "log_capture.hpp"
#include "scoped_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kavell::intake::ocardLines;
using kavell::intake::OCardOrderBody;
using kavell::intake::ocardOrderCommand;
using kavell::intake::parseOCardOrder;
using testpeer::BridgePeer;
using testpeer::LogCapture;

// The peer listens here; the sending tests show the intake's commands arrive at this port for
// ZRSrvIP 127.0.0.1.
constexpr std::uint16_t kZRServPort = 3300;
constexpr const char* kPortBusy = "127.0.0.1:3300 is in use already";

// 2022-11-10 16:05:00 at UTC+8.
const pzlib::SystemTime kProcessed{std::chrono::seconds(1668067500)};

// A timeout of 1 keeps the refused-connection test short.
kavell::Shared quickShared() {
  kavell::Shared sh;
  sh.ZRSrvIP = "127.0.0.1";
  sh.zrsrvtimeout = 1;
  return sh;
}

// Reads a fixture whole, as bytes; a missing file yields an empty string, so the failure shows at
// the comparison.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KAVELL_INTAKE_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// A body that fails to decode is reported with its JSON, and a default body is returned so the
// case still runs to its comparison.
OCardOrderBody bodyFrom(std::string_view json) {
  pzlib::Result<OCardOrderBody> r = web::fromJson<OCardOrderBody>(json);
  EXPECT_TRUE(r.has_value()) << json;
  return r ? *r : OCardOrderBody{};
}

std::string commandFor(std::string_view json) {
  const OCardOrderBody body = bodyFrom(json);
  return ocardOrderCommand(body, ocardLines(body.Order), kProcessed);
}

class OCard : public ::testing::Test {
 protected:
  void SetUp() override { testpeer::useUtcPlus8(); }
};

TEST_F(OCard, WorkedExampleGivesTheCommand) {
  EXPECT_EQ(commandFor(fixture("ocard_order.json")),
            "TR62ORDERT00OO\tOC-9\t2022/11/10\t\t\t林小姐\t330\t0\t外帶\t\t;"
            "1001\t牛肉麵\t2\t150\t300\t\t;;1002\t紅茶\t1\t30\t30\t\t;");
}

// Each case pins one layout rule. `header` holds the fields shared by every case; the field after
// it is the sum of sub-totals, and items are joined by ";;" with the last ending in ";".
TEST_F(OCard, CommandRules) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  const std::string header = "TR62ORDERT00OO\tX\t2022/11/10\t\t\t\t";
  // Worked example: sub_total 100 over quantity 3 gives unit price 33 but amount 100; -100 over 3
  // gives -33, not -34.
  const Case kCases[] = {
      {"no items: ends with the header's ;", R"({"order":{"order_id":"X"}})",
       header + "0\t0\t\t\t;"},
      {"single item: one ; after it",
       R"({"order":{"order_id":"X","items":[{"item_id":"1","name":"a","quantity":1,"sub_total":5}]}})",
       header + "5\t0\t\t\t;1\ta\t1\t5\t5\t\t;"},
      {"three items: ;; between lines",
       R"({"order":{"order_id":"X","items":[{"item_id":"1","quantity":1,"sub_total":1},
           {"item_id":"2","quantity":1,"sub_total":2},{"item_id":"3","quantity":1,"sub_total":3}]}})",
       header + "6\t0\t\t\t;1\t\t1\t1\t1\t\t;;2\t\t1\t2\t2\t\t;;3\t\t1\t3\t3\t\t;"},
      {"unit price truncated toward zero, amounts keep the sub-total",
       R"({"order":{"order_id":"X","items":[{"item_id":"1","quantity":3,"sub_total":100},
           {"item_id":"2","quantity":3,"sub_total":-100}]}})",
       header + "0\t0\t\t\t;1\t\t3\t33\t100\t\t;;2\t\t3\t-33\t-100\t\t;"},
      {"quantity 0 gives unit price 0",
       R"({"order":{"order_id":"X","items":[{"item_id":"1","quantity":0,"sub_total":50}]}})",
       header + "50\t0\t\t\t;1\t\t0\t0\t50\t\t;"},
      {"the one overflowing quotient wraps",
       R"({"order":{"order_id":"X","items":[{"item_id":"1","quantity":-1,"sub_total":-2147483648}]}})",
       header + "-2147483648\t0\t\t\t;1\t\t-1\t-2147483648\t-2147483648\t\t;"},
      {"attributes, options and the member's cell change nothing",
       R"({"user":{"cell":"0912345678","vip_name":"VIP","visit_count":3},
           "order":{"order_id":"X","item_amount":9,"checkout_amount":999,"order_time":"t",
           "items":[{"item_id":"1","quantity":1,"sub_total":5,
           "attrs":[{"attr_name":"n","attr_id":"i","options":[{"option_name":"o","option_id":"p"}]}]}]}})",
       header + "5\t0\t\t\t;1\t\t1\t5\t5\t\t;"},
      {"tab and ; inside texts unchanged",
       R"({"user":{"name":"a\tb"},"order":{"order_id":"X","comment":"c;d"}})",
       "TR62ORDERT00OO\tX\t2022/11/10\t\t\ta\tb\t0\t0\tc;d\t\t;"},
  };
  // SCOPED_TRACE names the failing case in the output.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commandFor(c.body), c.want);
  }
}

// The peer's reply comes back unchanged as the answer, and the log order is items, then the
// command, then the reply.
TEST_F(OCard, SendsTheCommandAndAnswersTheBridgeReply) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  peer.reply("OK:OC-9");
  LogCapture log;
  EXPECT_EQ(parseOCardOrder(fixture("ocard_order.json"), quickShared(), kProcessed), "OK:OC-9");
  const std::string lines = "1001\t牛肉麵\t2\t150\t300\t\t;;1002\t紅茶\t1\t30\t30\t\t;";
  const std::string cmd = "TR62ORDERT00OO\tOC-9\t2022/11/10\t\t\t林小姐\t330\t0\t外帶\t\t;" + lines;
  // The command goes out with a trailing 0x03 byte, which the logged command does not carry.
  EXPECT_EQ(peer.received(), std::vector<std::string>{cmd + "\x03"});
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"Items:" + lines, "scmd:" + cmd, "OK:OC-9"}));
}

// Both orders go out over one peer, so received() holds two commands in send order.
TEST_F(OCard, OrderWithoutItemsOrQuantityIsStillSent) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  peer.reply("OK");
  LogCapture log;
  EXPECT_EQ(parseOCardOrder(R"({"order":{"order_id":"E1"}})", quickShared(), kProcessed), "OK");
  EXPECT_EQ(
      parseOCardOrder(
          R"({"order":{"order_id":"E2","items":[{"item_id":"1","quantity":0,"sub_total":7}]}})",
          quickShared(), kProcessed),
      "OK");
  EXPECT_EQ(peer.received(),
            (std::vector<std::string>{
                "TR62ORDERT00OO\tE1\t2022/11/10\t\t\t\t0\t0\t\t\t;\x03",
                "TR62ORDERT00OO\tE2\t2022/11/10\t\t\t\t7\t0\t\t\t;1\t\t0\t0\t7\t\t;\x03"}));
  ASSERT_FALSE(log.messages().empty());
  // With no items the first log line is "Items:" with nothing after it.
  EXPECT_EQ(log.messages()[0], "Items:") << "an order without items logs nothing after Items:";
}

// With connections refused, the fixed failure text is both the answer and the last log line.
TEST_F(OCard, BridgeDownAnswersTheConnectFailureText) {
  BridgePeer refusing(kZRServPort, testpeer::Mode::kRefuse);
  if (!refusing.listening()) GTEST_SKIP() << kPortBusy;
  LogCapture log;
  EXPECT_EQ(parseOCardOrder(R"({"order":{"order_id":"E1"}})", quickShared(), kProcessed),
            "ERR:連線失敗，請重新傳送");
  ASSERT_FALSE(log.messages().empty());
  EXPECT_EQ(log.messages().back(), "ERR:連線失敗，請重新傳送");
}

// Needs no peer: the body "{" fails to decode, yet the answer is still status 200 with no headers,
// and two lines are logged, the source address first.
TEST_F(OCard, OperationLogsSourceAndAnswersPlainText) {
  LogCapture log;
  web::Request req;
  req.method = "POST";
  req.path = "/oCardorder";
  req.peerAddress = "192.0.2.9";
  req.body = "{";
  web::Reply reply = kavell::intake::OCardOrder(req, quickShared());
  EXPECT_EQ(reply.status, 200u);
  EXPECT_TRUE(reply.headers.empty());
  EXPECT_EQ(reply.body, "JSON decode error.");
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0], "from IP:192.0.2.9");
}

}  // namespace
