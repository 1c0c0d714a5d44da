/*
 * Checks the reservation webhook. inlineReservCommand turns one ReservData into an open-table
 * command made of the id, the table names joined by '#', the group size, the kid chairs and the
 * customer name. parseInlineReserv decodes a body and sends that command to the bridge for each
 * reservation-seated event, in order, answering with the last reply. The bridge is a BridgePeer on
 * the loopback port, and inlineReserv wraps parseInlineReserv for HTTP.
 */
#include "kavell/inline/inline_reserv.hpp"

#include "bridge_peer.hpp"
#include "fixture_file.hpp"
#include "log_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kavell::intake::inlineReservCommand;
using kavell::intake::parseInlineReserv;
using kavell::intake::ReservData;
using testpeer::BridgePeer;
using testpeer::LogCapture;
using testpeer::Script;

// Tests that need the bridge port skip with kPortBusy when it cannot be bound.
constexpr std::uint16_t kZRServPort = 3300;
constexpr const char* kPortBusy = "127.0.0.1:3300 is in use already";

// Points the bridge at loopback with a timeout of 1.
kavell::Shared quickShared() {
  kavell::Shared sh;
  sh.ZRSrvIP = "127.0.0.1";
  sh.zrsrvtimeout = 1;
  return sh;
}

// Fields are joined by ',' with no escaping. Missing tables leave an empty field, and a single
// table has no '#'. An empty table name keeps its slot, so A#1, '' and C give A#1##C. Missing
// numbers are 0, and a comma inside the id or name stays as it is, so the field count can change.
TEST(InlineReservCommand, WorkedExampleAndFieldRules) {
  auto example = web::fromJson<kavell::intake::ReservBody>(testpeer::fixture("reserv_seated.json"));
  ASSERT_TRUE(example.has_value()) << example.error().text;
  ASSERT_EQ(example->Events.size(), 1u);
  EXPECT_EQ(inlineReservCommand(example->Events[0].Data), "TR62OPENTB00R-001,A1#A2,4,1,陳大文");

  struct Case {
    const char* name;
    std::string data;
    std::string want;
  };
  const Case kCases[] = {
      {"no tables: two commas after the id", R"({"id":"R2","groupSize":2})",
       "TR62OPENTB00R2,,2,0,"},
      {"single table without #", R"({"id":"R3","tables":[{"name":"B5"}]})",
       "TR62OPENTB00R3,B5,0,0,"},
      {"missing numbers give 0", R"({"id":"R4","customer":{"name":"Ann"}})",
       "TR62OPENTB00R4,,0,0,Ann"},
      {"separators inside texts unchanged",
       R"({"id":"R,5","tables":[{"name":"A#1"},{"name":""},{"name":"C"}],"customer":{"name":"a,b"}})",
       "TR62OPENTB00R,5,A#1##C,0,0,a,b"},
      {"negative numbers keep their sign", R"({"groupSize":-1,"numberOfKidChairs":-2})",
       "TR62OPENTB00,,-1,-2,"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto data = web::fromJson<ReservData>(c.data);
    ASSERT_TRUE(data.has_value()) << data.error().text;
    EXPECT_EQ(inlineReservCommand(*data), c.want);
  }
}

// Only the first JSON value of the body is read, so the second object's R3 is never sent, and
// reservation-created is logged but sends nothing. For each seated event the log shows the type,
// the id, the tables, the command and the reply with its trailing 0x03 removed.
TEST(ParseInlineReserv, SendsEverySeatedEventInOrderAndAnswersTheLast) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  peer.script({Script{"open 1\x03"}, Script{"open 2\x03"}});
  LogCapture log;
  const std::string body = R"({"events":[
      {"type":"reservation-seated","data":{"id":"R1","tables":[{"name":"A1"},{"name":"A2"}],
       "groupSize":4,"numberOfKidChairs":1,"customer":{"name":"陳大文"}}},
      {"type":"reservation-created","data":{"id":"R9"}},
      {"type":"reservation-seated","data":{"id":"R2","tables":[{"name":"B1"}],"groupSize":2}}
    ]}{"events":[{"type":"reservation-seated","data":{"id":"R3"}}]})";
  EXPECT_EQ(parseInlineReserv(body, quickShared()), "open 2");
  EXPECT_EQ(peer.received(), (std::vector<std::string>{"TR62OPENTB00R1,A1#A2,4,1,陳大文\x03",
                                                       "TR62OPENTB00R2,B1,2,0,\x03"}));
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "events.:reservation-seated",
                                "orderid:R1",
                                "tables:A1#A2",
                                "scmd:TR62OPENTB00R1,A1#A2,4,1,陳大文",
                                "open 1",
                                "events.:reservation-created",
                                "events.:reservation-seated",
                                "orderid:R2",
                                "tables:B1",
                                "scmd:TR62OPENTB00R2,B1,2,0,",
                                "open 2",
                            }));
}

// Types are matched case-sensitively. Unlike the order webhook, no copy line is logged here, so an
// empty or missing events list logs nothing at all.
TEST(ParseInlineReserv, NoSeatedEventSendsNothingAndAnswersEmpty) {
  BridgePeer peer(kZRServPort);
  if (!peer.listening()) GTEST_SKIP() << kPortBusy;
  struct Case {
    const char* body;
    std::vector<std::string> wantLog;
  };
  const Case kCases[] = {
      {"{}", {}},
      {R"({"events":null})", {}},
      {R"({"events":[{"type":"Reservation-Seated"},{"type":"reservation-cancelled"}]})",
       {"events.:Reservation-Seated", "events.:reservation-cancelled"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    LogCapture log;
    EXPECT_EQ(parseInlineReserv(c.body, quickShared()), "");
    EXPECT_EQ(log.messages(), c.wantLog);
  }
  EXPECT_TRUE(peer.received().empty());
}

// A refused connection makes the answer the connect-failure text, and that text is also the last
// line logged.
TEST(ParseInlineReserv, BridgeDownAnswersTheConnectFailureText) {
  BridgePeer refusing(kZRServPort, testpeer::Mode::kRefuse);
  if (!refusing.listening()) GTEST_SKIP() << kPortBusy;
  LogCapture log;
  EXPECT_EQ(parseInlineReserv(R"({"events":[{"type":"reservation-seated","data":{"id":"R1"}}]})",
                              quickShared()),
            "ERR:連線失敗，請重新傳送");
  ASSERT_FALSE(log.messages().empty());
  EXPECT_EQ(log.messages().back(), "ERR:連線失敗，請重新傳送");
}

// Without X-Forwarded-For, the source is peerAddress. An empty body still gets a 200 reply
// carrying the decode error, and the log holds the source line followed by the decode error.
TEST(InlineReserv, OperationLogsSourceAndAnswersPlainText) {
  LogCapture log;
  web::Request req;
  req.method = "POST";
  req.path = "/inlinereserv";
  req.peerAddress = "192.0.2.9";
  req.body = "";
  web::Reply reply = kavell::intake::inlineReserv(req, quickShared());
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, "JSON decode error.");
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0], "from IP:192.0.2.9");
}

}  // namespace
