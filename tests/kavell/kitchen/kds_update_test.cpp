/*
 * Tests the four kitchen-mark updates. updKDS_I marks one line by rno and updKDS_IU unmarks it;
 * updKDS_A handles an order's lines for a station list and updKDS_AU undoes that. The transition
 * table gives each row its own line, built in a starting state by lineIn. The loop applies one
 * operation through apply and checks ksmark and upddate with store.marks, then reads the queue
 * once to check every row's membership. Further tests cover two screens sharing one order, quoted
 * order values, replies with their log lines, and a database that cannot run the statements.
 */
#include "kavell/kitchen/kds_update.hpp"

#include "kavell/kitchen/kds_query.hpp"
#include "kavell/kitchen/kds_text.hpp"
#include "kitchen_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace kavell::kitchen;
using kitchentest::field;
using kitchentest::get;
using kitchentest::KitchenStore;
using kitchentest::Line;
using kitchentest::localText;

using Strings = std::vector<std::string>;

// Starting lines carry this mark so the checks can tell a kept mark from a newly written one.
constexpr const char* kOldMark = "09:00:00";

enum class Before { kNew, kMarked, kHandled, kUndone, kClosedNew, kClosedHandled };
enum class Op { kI, kIU, kA, kAU };
// The expected ksmark after the operation: cleared, unchanged, or a fresh HH:MM:SS taken during
// the call.
enum class Mark { kEmpty, kKept, kNew };
// The expected upddate: NULL, the fixed 2001 marking date, the current time, or unchanged.
enum class Upd { kNull, kFixed, kNow, kKept };

struct Transition {
  const char* what;
  Before before;
  Op op;
  Mark mark;
  Upd upd;
  bool inQueue;  // after the operation, in the queue of every station
};

// In short: marking writes a fresh mark and the 2001 date, unmarking clears both, handling stamps
// the current time and writes a mark only where none exists, and undo clears the date but keeps
// the mark. A line with OPDate set is left as it was by every operation.
const Transition kTransitions[] = {
    {"mark a new line", Before::kNew, Op::kI, Mark::kNew, Upd::kFixed, true},
    {"mark again replaces the mark", Before::kMarked, Op::kI, Mark::kNew, Upd::kFixed, true},
    {"mark a handled line: back in the queue", Before::kHandled, Op::kI, Mark::kNew, Upd::kFixed,
     true},
    {"mark a closed line", Before::kClosedNew, Op::kI, Mark::kEmpty, Upd::kNull, false},
    {"unmark a marked line", Before::kMarked, Op::kIU, Mark::kEmpty, Upd::kNull, true},
    {"unmark a handled line", Before::kHandled, Op::kIU, Mark::kEmpty, Upd::kNull, true},
    {"unmark a closed line", Before::kClosedHandled, Op::kIU, Mark::kKept, Upd::kKept, false},
    {"handle a new line", Before::kNew, Op::kA, Mark::kNew, Upd::kNow, false},
    {"handle a marked line keeps its mark", Before::kMarked, Op::kA, Mark::kKept, Upd::kNow, false},
    {"handle after an undo", Before::kUndone, Op::kA, Mark::kKept, Upd::kNow, false},
    {"handle again", Before::kHandled, Op::kA, Mark::kKept, Upd::kNow, false},
    {"handle a closed line", Before::kClosedNew, Op::kA, Mark::kEmpty, Upd::kNull, false},
    {"undo a handled line", Before::kHandled, Op::kAU, Mark::kKept, Upd::kNull, true},
    {"undo a marked line", Before::kMarked, Op::kAU, Mark::kKept, Upd::kNull, true},
    {"undo a closed line", Before::kClosedHandled, Op::kAU, Mark::kKept, Upd::kKept, false},
};

// Marked lines get the old mark and the 2001 date; handled ones get the old mark and handledAt.
// kUndone has a mark but no date. filedate lies 30 minutes back, so a line handled 10 minutes ago
// counts as handled after its last write. Closed lines get OPDate one minute back.
Line lineIn(Before b, int rno, const std::string& handledAt) {
  Line l{.rno = rno, .orderpid = "P" + std::to_string(rno), .ordertime = "1"};
  const bool closed = b == Before::kClosedNew || b == Before::kClosedHandled;
  if (b != Before::kNew && b != Before::kClosedNew) l.ksmark = kOldMark;
  if (b == Before::kMarked) l.upddate = "2001-01-01 00:00:00";
  if (b == Before::kHandled || b == Before::kClosedHandled) l.upddate = handledAt;
  if (closed) l.opdate = localText(1);
  l.filedate = localText(30);
  return l;
}

// Order-wide operations find the line through orderpid "P"+rno and ordertime "1", as set by
// lineIn, with every station selected.
web::Reply apply(Op op, int rno, const kavell::Shared& shared) {
  const std::string id = std::to_string(rno);
  switch (op) {
    case Op::kI:
      return updKDS_I(get({{"rno", id}}), shared);
    case Op::kIU:
      return updKDS_IU(get({{"rno", id}}), shared);
    case Op::kA:
      return updKDS_A(get({{"orderpid", "P" + id}, {"ordertime", "1"}, {"klist", "*"}}), shared);
    case Op::kAU:
      return updKDS_AU(get({{"orderpid", "P" + id}, {"ordertime", "1"}, {"klist", "*"}}), shared);
  }
  return {};
}

TEST(KitchenMarks, TransitionsOfAnOpenLine) {
  KitchenStore store;
  const std::string handledAt = localText(10);
  int rno = 0;
  for (const Transition& t : kTransitions) store.addLine(lineIn(t.before, ++rno, handledAt));

  rno = 0;
  for (const Transition& t : kTransitions) {
    SCOPED_TRACE(t.what);
    ++rno;
    // The state before the call and time stamps on both sides of it. A value written by the call
    // must fall between them, and the "kept" cases compare against the state before.
    const auto [markBefore, updBefore] = store.marks(rno);
    const std::string t0 = localText(0);
    const std::string m0 = markTime(std::chrono::system_clock::now());
    const web::Reply r = apply(t.op, rno, store.shared());
    const std::string m1 = markTime(std::chrono::system_clock::now());
    const std::string t1 = localText(0);
    EXPECT_EQ(r.body, "OK");

    const auto [mark, upd] = store.marks(rno);
    switch (t.mark) {
      case Mark::kEmpty:
        EXPECT_EQ(mark, "");
        break;
      case Mark::kKept:
        EXPECT_EQ(mark, markBefore);
        break;
      case Mark::kNew:
        EXPECT_TRUE(m0 <= mark && mark <= m1) << mark;
        EXPECT_NE(mark, kOldMark);
        break;
    }
    switch (t.upd) {
      case Upd::kNull:
        EXPECT_EQ(upd, "");
        break;
      case Upd::kFixed:
        EXPECT_EQ(upd, "2001-01-01 00:00:00");
        break;
      case Upd::kKept:
        EXPECT_EQ(upd, updBefore);
        break;
      case Upd::kNow:
        // Only the first 19 characters, down to the second, are compared, matching localText's
        // form.
        EXPECT_TRUE(t0 <= upd.substr(0, 19) && upd.substr(0, 19) <= t1) << upd;
        break;
    }
  }

  // The queue is read once after all operations, so each row's membership reflects only its own
  // line.
  const Strings queue = field(qrykds(get({{"rno", "0"}, {"klist", "*"}}), store.shared()), "rno");
  rno = 0;
  for (const Transition& t : kTransitions) {
    SCOPED_TRACE(t.what);
    const std::string id = std::to_string(++rno);
    EXPECT_EQ(std::find(queue.begin(), queue.end(), id) != queue.end(), t.inQueue);
  }
}

// One order with two lines at station 1 and two at station 2, handled by one screen each.
TEST(KitchenMarks, TwoScreensHandleOneOrderForTheirOwnStations) {
  KitchenStore store;
  const std::string filed = localText(20);
  store.addLine({.rno = 1, .orderpid = "P9", .refkptype = "1", .filedate = filed, .listno = 1});
  store.addLine({.rno = 2, .orderpid = "P9", .refkptype = "1", .filedate = filed, .listno = 2});
  store.addLine({.rno = 3, .orderpid = "P9", .refkptype = "2", .filedate = filed, .listno = 3});
  store.addLine({.rno = 4, .orderpid = "P9", .refkptype = "2", .filedate = filed, .listno = 4});
  const kavell::Shared& sh = store.shared();
  auto queue = [&](const char* klist) { return qrykds(get({{"rno", "0"}, {"klist", klist}}), sh); };
  // qrykds_done echoes to stderr; the capture keeps that out of the test output.
  auto done = [&](const char* klist) {
    testing::internal::CaptureStderr();
    web::Reply r = qrykds_done(get({{"qryhours", "1"}, {"klist", klist}}), sh);
    testing::internal::GetCapturedStderr();
    return r;
  };
  auto order = [](const char* klist) {
    return get({{"orderpid", "P9"}, {"ordertime", "1"}, {"klist", klist}});
  };

  EXPECT_EQ(field(queue("1"), "rno"), (Strings{"1", "2"}));
  EXPECT_EQ(field(queue("2"), "rno"), (Strings{"3", "4"}));

  // Screen 2 marks one of its lines; screen 1 bumps the order for station 1.
  ASSERT_EQ(updKDS_I(get({{"rno", "3"}}), sh).body, "OK");
  const std::string line3Mark = store.marks(3).first;
  ASSERT_EQ(updKDS_A(order("1"), sh).body, "OK");
  EXPECT_EQ(queue("1").body, "NoData");
  EXPECT_EQ(field(done("1"), "rno"), (Strings{"1", "2"}));
  const web::Reply station2 = queue("2");
  EXPECT_EQ(field(station2, "rno"), (Strings{"3", "4"}));
  EXPECT_EQ(field(station2, "ksmark"), (Strings{line3Mark, ""}));
  EXPECT_EQ(field(station2, "upddate"), (Strings{"2001-01-01", ""}));
  EXPECT_EQ(done("2").body, "NoData");

  // Screen 2 bumps: its marked line keeps its mark, the other one gets one.
  ASSERT_EQ(updKDS_A(order("'2'"), sh).body, "OK");
  EXPECT_EQ(queue("2").body, "NoData");
  EXPECT_EQ(store.marks(3).first, line3Mark);
  EXPECT_FALSE(store.marks(4).first.empty());
  EXPECT_EQ(field(done("*"), "rno"), (Strings{"1", "2", "3", "4"}));

  // Screen 1 recalls: only its lines come back, with their marks and no date.
  ASSERT_EQ(updKDS_AU(order("1"), sh).body, "OK");
  const web::Reply back = queue("*");
  EXPECT_EQ(field(back, "rno"), (Strings{"1", "2"}));
  EXPECT_EQ(field(back, "upddate"), (Strings{"", ""}));
  EXPECT_EQ(field(back, "ksmark"), (Strings{store.marks(1).first, store.marks(2).first}));
  EXPECT_FALSE(store.marks(1).first.empty());
}

TEST(KitchenMarks, OrderWideUpdatesMatchOrderTimeAndDropQuotes) {
  KitchenStore store;
  store.addLine({.rno = 1, .orderpid = "P1", .ordertime = "1"});
  store.addLine({.rno = 2, .orderpid = "P1", .ordertime = "2"});  // a later round of the order
  store.addLine({.rno = 3, .orderpid = "P2", .ordertime = "1"});
  EXPECT_EQ(
      updKDS_A(get({{"orderpid", "'P1'"}, {"ordertime", "'1'"}, {"klist", "*"}}), store.shared())
          .body,
      "OK");
  EXPECT_FALSE(store.marks(1).second.empty());
  EXPECT_TRUE(store.marks(2).second.empty());
  EXPECT_TRUE(store.marks(3).second.empty());
  EXPECT_NE(store.log().find("updKDS_A/orderpid:'P1'/ordertime:'1'/klist:\r\n"), std::string::npos)
      << "path values logged as received";
}

struct ReplyCase {
  const char* what;
  web::Reply (*op)(const web::Request&, const kavell::Shared&);
  std::vector<std::pair<std::string, std::string>> vars;
  const char* reply;
  const char* logLine;  // "" when the request logs nothing
};

TEST(KitchenMarks, RepliesAndLogLines) {
  // An rno with no matching line still answers OK. An empty rno answers "ERROR: no rno " with a
  // trailing blank; updKDS_I logs a parameter-error line for it, but updKDS_IU logs nothing. An
  // rno that is not an integer is logged first, then answers "ERROR:can not update". Station lists
  // are logged quoted, "*" as empty and "3,,5" as '3','','5'.
  const ReplyCase kCases[] = {
      {"mark", &updKDS_I, {{"rno", "5"}}, "OK", "updKDS_I/rno:5"},
      {"mark, no such line", &updKDS_I, {{"rno", "999"}}, "OK", "updKDS_I/rno:999"},
      {"mark, empty rno", &updKDS_I, {{"rno", ""}}, "ERROR: no rno ", "updKDS_I參數錯誤: no rno"},
      {"mark, rno of letters",
       &updKDS_I,
       {{"rno", "5a"}},
       "ERROR:can not update",
       "updKDS_I/rno:5a"},
      {"mark, rno with fraction",
       &updKDS_I,
       {{"rno", "5.0"}},
       "ERROR:can not update",
       "updKDS_I/rno:5.0"},
      {"unmark", &updKDS_IU, {{"rno", "5"}}, "OK", "updKDS_IU/rno:5"},
      {"unmark, empty rno", &updKDS_IU, {{"rno", ""}}, "ERROR: no rno ", ""},
      {"unmark, rno of letters",
       &updKDS_IU,
       {{"rno", "x"}},
       "ERROR:can not update",
       "updKDS_IU/rno:x"},
      {"handle",
       &updKDS_A,
       {{"orderpid", "P5"}, {"ordertime", "1"}, {"klist", "1,'2'"}},
       "OK",
       "updKDS_A/orderpid:P5/ordertime:1/klist:'1','2'"},
      {"handle, no such order",
       &updKDS_A,
       {{"orderpid", "nobody"}, {"ordertime", "9"}, {"klist", "*"}},
       "OK",
       "updKDS_A/orderpid:nobody/ordertime:9/klist:"},
      {"undo",
       &updKDS_AU,
       {{"orderpid", "P5"}, {"ordertime", "1"}, {"klist", "3,,5"}},
       "OK",
       "updKDS_AU/orderpid:P5/ordertime:1/klist:'3','','5'"},
  };
  for (const ReplyCase& c : kCases) {
    SCOPED_TRACE(c.what);
    KitchenStore store;
    store.addLine({.rno = 5, .orderpid = "P5"});
    testing::internal::CaptureStderr();
    const web::Reply r = c.op(get(c.vars), store.shared());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.body, c.reply);
    ASSERT_NE(r.find("Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(r.find("Access-Control-Allow-Origin")->value, "*");
    // Update replies carry the cross-origin header but, unlike the query replies, no Content-Type.
    EXPECT_EQ(r.find("Content-Type"), nullptr);
    const std::string log = store.log();
    if (*c.logLine == '\0') {
      EXPECT_EQ(log, "");
    } else {
      // Each case has a fresh store, so the log holds exactly one line: a "YYYY/MM/DD HH:MM:SS :"
      // stamp, the text, then "\r\n". The regex_replace escapes . * + ? ( ) [ ] in the expected
      // text, so "5.0" matches literally.
      EXPECT_TRUE(std::regex_match(
          log, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} :)" +
                          std::regex_replace(std::string(c.logLine), std::regex(R"([.*+?()\[\]])"),
                                             R"(\$&)") +
                          "\r\n")))
          << log;
    }
  }
}

TEST(KitchenMarks, StatementsThatCannotRunAnswerCanNotUpdate) {
  const kavell::Shared broken = kitchentest::brokenShared();
  KitchenStore store;  // only for the log file
  testing::internal::CaptureStderr();
  // All four calls run during array initialisation, inside the stderr capture.
  const web::Reply kReplies[] = {
      updKDS_I(get({{"rno", "1"}}), broken),
      updKDS_IU(get({{"rno", "1"}}), broken),
      updKDS_A(get({{"orderpid", "P1"}, {"ordertime", "1"}, {"klist", "*"}}), broken),
      updKDS_AU(get({{"orderpid", "P1"}, {"ordertime", "1"}, {"klist", "1"}}), broken),
  };
  testing::internal::GetCapturedStderr();
  for (const web::Reply& r : kReplies) {
    EXPECT_EQ(r.body, "ERROR:can not update");
    ASSERT_NE(r.find("Access-Control-Allow-Origin"), nullptr);
  }
  // The store is built only so its log can be read; no error text may reach it.
  EXPECT_EQ(store.log().find("ERROR"), std::string::npos) << "a failed statement is not logged";
}

}  // namespace
