/*
 * Checks how order webhooks become bridge commands. inlineOrderLines turns an order's items into
 * the line text, a total and a count. inlineOrderCommand wraps those with header fields into one
 * command. parseInlineOrder copies the raw body to a log file, decodes it, and sends one command
 * per acted-on event to a BridgePeer listening on the loopback bridge port. inlineOrder adds the
 * HTTP side on top. Every test runs in UTC+8 with the fixed processing time kProcessed, so each
 * formatted time and copy-file name in the expected strings follows from kProcessed and the event
 * data.
 */
#include "kavell/inline/inline_order.hpp"

#include "bridge_peer.hpp"
#include "fixture_file.hpp"
#include "kavell/bridge/zrserv.hpp"
#include "log_capture.hpp"
#include "scoped_folder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kavell::intake::inlineOrderCommand;
using kavell::intake::inlineOrderLines;
using kavell::intake::OrderData;
using kavell::intake::parseInlineOrder;
using testpeer::BridgePeer;
using testpeer::LogCapture;
using testpeer::Script;

// The port the code under test connects to for the bridge. A BridgePeer must bind it, and tests
// skip with kPortBusy when another process already holds it.
constexpr std::uint16_t kZRServPort = 3300;
constexpr const char* kPortBusy = "127.0.0.1:3300 is in use already";

// 2022-11-10 16:05:00 at UTC+8.
const pzlib::SystemTime kProcessed{std::chrono::seconds(1668067500)};

// Settings that aim the bridge at loopback with a timeout of 1, so a refusing or silent peer ends
// the send quickly.
kavell::Shared quickShared() {
  kavell::Shared sh;
  sh.ZRSrvIP = "127.0.0.1";
  sh.zrsrvtimeout = 1;
  return sh;
}

// Decodes a test body into OrderData. A failure is recorded without stopping the test and yields a
// default OrderData, so the remaining expectations still run and show the difference.
OrderData orderFrom(std::string_view json) {
  pzlib::Result<OrderData> r = web::fromJson<OrderData>(json);
  EXPECT_TRUE(r.has_value()) << json;
  return r ? *r : OrderData{};
}

// Each test runs with UTC+8 as local time, inside a scoped folder where ./log is made on demand,
// and with one log capture spanning the whole test.
class InlineOrder : public ::testing::Test {
 protected:
  void SetUp() override { testpeer::useUtcPlus8(); }
  testpeer::ScopedFolder here_;
  LogCapture log_;
};

// Fixture bodies go through the full decode. The expected lines are 1001 at 150×2 = 300 and 2001
// at 20×1 = 20, giving the total 320 and the trailing count 2. Only the type changes between
// cases: IL appends the processing time's yyMMddHH digits after displayId and the underscore,
// while DEL keeps displayId and the underscore alone.
TEST_F(InlineOrder, WorkedExampleGivesTheCommand) {
  struct Case {
    const char* file;
    std::string_view orderType;
    std::string want;
  };
  const Case kCases[] = {
      {"order_accepted.json", "IL",
       "TR62ORDERT00IL|A123_22111016|2022/11/10|2022-11-10|17:00:00|王小明|320|0|少冰|A123||"
       "0900123456;1001|牛肉麵|2|150|300||S1;2001|加麵|1|20|20||S2;2"},
      {"order_cancelled.json", "DEL",
       "TR62ORDERT00DEL|A123_|2022/11/10|2022-11-10|17:00:00|王小明|320|0|少冰|A123||"
       "0900123456;1001|牛肉麵|2|150|300||S1;2001|加麵|1|20|20||S2;2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    auto body = web::fromJson<kavell::intake::OrderBody>(testpeer::fixture(c.file));
    ASSERT_TRUE(body.has_value()) << body.error().text;
    // The command is built from the event's data only, so exactly one event is expected per
    // fixture.
    ASSERT_EQ(body->Events.size(), 1u);
    const OrderData& order = body->Events[0].Data;
    EXPECT_EQ(inlineOrderCommand(order, c.orderType, inlineOrderLines(order), kProcessed), c.want);
  }
}

TEST_F(InlineOrder, LinesPriceItemsAndModifiers) {
  struct Case {
    const char* name;
    std::string items;  // the "items" value
    std::string wantText;
    std::int32_t wantTotal;
    std::int32_t wantCount;
    std::vector<std::string> wantLog;
  };
  // Each line is externalItemId|name|quantity|price|quantity×price|note|mark followed by ';'. The
  // mark is S1 on an item with modifiers, S2 on each modifier, and empty otherwise. itemCount
  // counts items and modifiers alike, and totalAmt sums every line amount, so x, m1, m2 and y give
  // 1+2+3+4 = 10 over 4 lines. A positive specialPrice replaces the price and logs the name with
  // the replaced price. 2×2147483647 = 4294967294 does not fit in 32 bits and comes out as -2.
  const Case kCases[] = {
      {"item without modifiers ends with |;",
       R"([{"externalItemId":"1","name":{"zh-tw":"茶"},"quantity":3,"price":25}])",
       "1|茶|3|25|75||;",
       75,
       1,
       {}},
      {"special price above zero replaces the price",
       R"([{"externalItemId":"1","name":{"zh-tw":"茶"},"quantity":2,"price":150,"specialPrice":120}])",
       "1|茶|2|120|240||;",
       240,
       1,
       {"Item price change:茶/150"}},
      {"special price of zero or below leaves the price",
       R"([{"externalItemId":"1","name":{"zh-tw":"a"},"quantity":1,"price":10,"specialPrice":0},
           {"externalItemId":"2","name":{"zh-tw":"b"},"quantity":1,"price":10,"specialPrice":-5}])",
       "1|a|1|10|10||;2|b|1|10|10||;",
       20,
       2,
       {}},
      {"modifier is charged its price, never its special price",
       R"([{"externalItemId":"1","name":{"zh-tw":"麵"},"quantity":1,"price":100,
            "modifiers":[{"externalItemId":"9","name":{"zh-tw":"蛋"},"quantity":2,"price":15,
                          "specialPrice":5,"note":"全熟"}]}])",
       "1|麵|1|100|100||S1;9|蛋|2|15|30|全熟|S2;",
       130,
       2,
       {}},
      {"modifiers follow their item in list order",
       R"([{"externalItemId":"1","name":{"zh-tw":"x"},"quantity":1,"price":1,
            "modifiers":[{"externalItemId":"m1","quantity":1,"price":2},
                         {"externalItemId":"m2","quantity":1,"price":3}]},
           {"externalItemId":"2","name":{"zh-tw":"y"},"quantity":1,"price":4}])",
       "1|x|1|1|1||S1;m1||1|2|2||S2;m2||1|3|3||S2;2|y|1|4|4||;",
       10,
       4,
       {}},
      {"separators inside texts are sent unchanged",
       R"([{"externalItemId":"1|2","name":{"zh-tw":"a;b"},"quantity":1,"price":5,"note":"c|d;"}])",
       "1|2|a;b|1|5|5|c|d;|;",
       5,
       1,
       {}},
      {"negative numbers keep their sign",
       R"([{"externalItemId":"1","quantity":-2,"price":30}])",
       "1||-2|30|-60||;",
       -60,
       1,
       {}},
      {"amounts are 32-bit and wrap",
       R"([{"externalItemId":"1","quantity":2,"price":2147483647}])",
       "1||2|2147483647|-2||;",
       -2,
       1,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The capture is made per case, so each case's messages are compared without those of earlier
    // cases.
    LogCapture log;
    const kavell::intake::OrderLines lines =
        inlineOrderLines(orderFrom(R"({"items":)" + c.items + "}"));
    EXPECT_EQ(lines.text, c.wantText);
    EXPECT_EQ(lines.totalAmt, c.wantTotal);
    EXPECT_EQ(lines.itemCount, c.wantCount);
    EXPECT_EQ(log.messages(), c.wantLog);
  }
}

// Header layout: TR62ORDERT00 plus the type, then displayId_suffix, processing date with slashes,
// ready date, ready time, customer name, total, 0, note, displayId, an empty field and the phone,
// then ';', the lines, and the item count. With no estimatedReadyTime, the ready fields show epoch
// zero in UTC+8.
TEST_F(InlineOrder, HeaderFields) {
  struct Case {
    const char* name;
    std::string order;
    std::string_view orderType;
    std::string want;
  };
  // Every '+886' becomes '0', so '+886912+886' turns into '09120'. -1500 lands one second before
  // the epoch's local 08:00:00, at 07:59:59, which rules out rounding down. Missing displayId
  // leaves just the underscore in the id.
  const Case kCases[] = {
      {"order without items ends with the count 0", R"({"displayId":"B7"})", "IL",
       "TR62ORDERT00IL|B7_22111016|2022/11/10|1970-01-01|08:00:00||0|0||B7||;0"},
      {"+886 replaced wherever it occurs",
       R"({"displayId":"B7","customer":{"phoneNumber":"+886912+886"}})", "DEL",
       "TR62ORDERT00DEL|B7_|2022/11/10|1970-01-01|08:00:00||0|0||B7||09120;0"},
      {"phone without +886 passes unchanged",
       R"({"displayId":"B7","customer":{"phoneNumber":"02-2345 6789"}})", "DEL",
       "TR62ORDERT00DEL|B7_|2022/11/10|1970-01-01|08:00:00||0|0||B7||02-2345 6789;0"},
      {"negative ready time divided toward zero", R"({"estimatedReadyTime":-1500})", "DEL",
       "TR62ORDERT00DEL|_|2022/11/10|1970-01-01|07:59:59||0|0||||;0"},
      {"separators in name and note unchanged",
       R"({"displayId":"C1","note":"a|b;c","customer":{"name":"x;y|z"}})", "DEL",
       "TR62ORDERT00DEL|C1_|2022/11/10|1970-01-01|08:00:00|x;y|z|0|0|a|b;c|C1||;0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const OrderData order = orderFrom(c.order);
    EXPECT_EQ(inlineOrderCommand(order, c.orderType, inlineOrderLines(order), kProcessed), c.want);
  }
}

// Only order-accepted (IL) and order-cancelled (DEL) send a command; order-updated is only logged.
// Each sent command ends with the 0x03 byte, each scripted reply has its trailing 0x03 dropped,
// and the answer is the reply to the last send. The first command's total is 8 because
// specialPrice 8 replaced the price 9.
TEST_F(InlineOrder, SendsOneCommandPerActedOnEventAndAnswersTheLast) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  // The scripted replies are handed out in order, one per received command.
  peer.script({Script{"first\x03"}, Script{"second\x03"}});
  here_.make("log");
  const std::string body = R"({"events":[
      {"type":"order-accepted","timestamp":1668067512,"data":{"displayId":"A1",
       "items":[{"externalItemId":"1","name":{"zh-tw":"茶"},"quantity":1,"price":9,"specialPrice":8}]}},
      {"type":"order-updated","data":{"displayId":"A2"}},
      {"type":"order-cancelled","timestamp":0,"data":{"displayId":"A3"}}]} trailing junk)";
  EXPECT_EQ(parseInlineOrder(body, quickShared(), kProcessed), "second");
  EXPECT_EQ(
      peer.received(),
      (std::vector<std::string>{
          "TR62ORDERT00IL|A1_22111016|2022/11/10|1970-01-01|08:00:00||8|0||A1||;1|茶|1|8|8||;1\x03",
          "TR62ORDERT00DEL|A3_|2022/11/10|1970-01-01|08:00:00||0|0||A3||;0\x03"}));
  // Per body, the log opens with the copy-file line. For each acted-on event it then logs the
  // type, any price change, the event timestamp read as seconds and formatted in UTC+8 (0 gives
  // the epoch), and the bridge reply.
  EXPECT_EQ(log_.messages(), (std::vector<std::string>{
                                 "write to inlinetext.txt",
                                 "events.:order-accepted",
                                 "Item price change:茶/9",
                                 "Timestamp:2022-11-10 16:05:12",
                                 "first",
                                 "events.:order-updated",
                                 "events.:order-cancelled",
                                 "Timestamp:1970-01-01 08:00:00",
                                 "second",
                             }));
  // The copy holds the body exactly as received, including the trailing junk that decoding
  // ignored.
  EXPECT_EQ(here_.read("log/inline_221110_160500.txt"), body);
}

// Event types are matched case-sensitively, so order-Accepted is only logged. Missing, null and
// empty events lists log nothing beyond the copy line.
TEST_F(InlineOrder, NoActedOnEventSendsNothingAndAnswersEmpty) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  here_.make("log");
  struct Case {
    const char* body;
    std::vector<std::string> wantLog;
  };
  const Case kCases[] = {
      {"{}", {"write to inlinetext.txt"}},
      {R"({"events":null})", {"write to inlinetext.txt"}},
      {R"({"events":[]})", {"write to inlinetext.txt"}},
      {R"({"events":[{"type":"order-Accepted"},{"type":"order-ready"}]})",
       {"write to inlinetext.txt", "events.:order-Accepted", "events.:order-ready"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    LogCapture log;
    EXPECT_EQ(parseInlineOrder(c.body, quickShared(), kProcessed), "");
    EXPECT_EQ(log.messages(), c.wantLog);
  }
  // This is checked once, after all cases: none of the bodies reached the bridge.
  EXPECT_TRUE(peer.received().empty());
}

// With the connection refused, each acted-on event still tries its send and logs kConnectFailed,
// so a failed send does not end the loop. The answer is the failure text of the last send.
TEST_F(InlineOrder, BridgeDownEveryEventStillHandled) {
  BridgePeer refusing(kZRServPort, testpeer::Mode::kRefuse);
  if (!refusing.listening()) GTEST_SKIP() << kPortBusy;
  here_.make("log");
  const std::string body =
      R"({"events":[{"type":"order-accepted","data":{}},{"type":"order-cancelled","data":{}}]})";
  EXPECT_EQ(parseInlineOrder(body, quickShared(), kProcessed), kavell::bridge::kConnectFailed);
  int failures = 0;
  for (const std::string& line : log_.messages()) {
    if (line == kavell::bridge::kConnectFailed) ++failures;
  }
  EXPECT_EQ(failures, 2);
}

// Two bodies handled with the same processing time share one copy file, appended in call order.
// The copy is written before decoding, so an undecodable body is kept as well.
TEST_F(InlineOrder, BodiesOfOneSecondAppendToOneCopyFile) {
  here_.make("log");
  const std::string first = R"({"events":[]})";
  const std::string second = "not json at all\r\n\x01";
  EXPECT_EQ(parseInlineOrder(first, quickShared(), kProcessed), "");
  EXPECT_EQ(parseInlineOrder(second, quickShared(), kProcessed), "JSON decode error.");
  EXPECT_EQ(here_.read("log/inline_221110_160500.txt"), first + second);
  // A file for the next second must not have received either body.
  EXPECT_EQ(here_.read("log/inline_221110_160501.txt"), "");
  const std::vector<std::string> lines = log_.messages();
  // There are three lines: the first body's copy line, the second body's copy line, then the
  // decode error with the decoder's text appended.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "write to inlinetext.txt") << "the copy is written before decoding";
  EXPECT_EQ(lines[2].rfind("JSON decode error.json", 0), 0u) << lines[2];
}

// When the copy file cannot be opened, the open and write errors are logged in place of the copy
// line, and decoding and event handling still go on. The type x is only logged.
TEST_F(InlineOrder, CopyFileFailureIsLoggedAndTheBodyStillHandled) {
  // No ./log folder: the copy file cannot be created.
  EXPECT_EQ(parseInlineOrder(R"({"events":[{"type":"x"}]})", quickShared(), kProcessed), "");
  const std::vector<std::string> lines = log_.messages();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "openfile error.open ./log/inline_221110_160500.txt: No such file or directory");
  EXPECT_EQ(lines[1].rfind("writefile error.", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "events.:x");
}

// The logged source is the whole X-Forwarded-For value, taken in preference to peerAddress. The
// reply is 200 with no headers and the parse answer as its body.
TEST_F(InlineOrder, OperationLogsSourceAndAnswersPlainText) {
  here_.make("log");
  web::Request req;
  req.method = "POST";
  req.path = "/inlineorder";
  req.peerAddress = "192.0.2.9";
  req.headers.push_back({"X-Forwarded-For", "203.0.113.5, 10.0.0.1"});
  req.body = R"({"events":[]})";
  web::Reply reply = kavell::intake::inlineOrder(req, quickShared());
  EXPECT_EQ(reply.status, 200u);
  EXPECT_TRUE(reply.headers.empty());
  EXPECT_EQ(reply.body, "");
  ASSERT_FALSE(log_.messages().empty());
  EXPECT_EQ(log_.messages()[0], "from IP:203.0.113.5, 10.0.0.1");
}

}  // namespace
