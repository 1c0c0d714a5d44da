/*
 * Tests the kitchen display queries against a KitchenStore test database. qrykds lists the open
 * queue after a record number for chosen stations, qrykds_done lists lines handled within a number
 * of hours, and qrykdscust lists the headers of open orders. field() splits a reply into one
 * column of strings per field name, kept in reply order, so column k of every field describes the
 * same record. Covered here: which kitchen state puts a line in the queue or the done list, the
 * table-name, port, item, price and quantity filters, the station-list syntax, the JSON record
 * layout, the NoData reply and the single failure text.
 */
#include "kavell/kitchen/kds_query.hpp"

#include "kitchen_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

using kavell::kitchen::qrykds;
using kavell::kitchen::qrykds_done;
using kavell::kitchen::qrykdscust;
using kitchentest::field;
using kitchentest::get;
using kitchentest::KitchenStore;
using kitchentest::Line;
using kitchentest::localText;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The kitchen state of an open line, and where it shows. Times are minutes before now; the
// done list looks back two hours.
struct StateCase {
  const char* what;
  const char* upddate;  // "" NULL, "2001" the fixed marking date, else minutes ago
  int fileMinutes;
  const char* ksmark;
  bool closed;  // OPDate set
  bool inQueue;
  const char* queueUpddate;  // the reply's upddate when in the queue ("date": its own date)
  bool inDone;
};

// Read across the rows: an open line is in the queue while its upddate is NULL, the fixed 2001
// marking date, or older than its filedate. Row 5 was handled 30 minutes ago and written 5 minutes
// ago, so it is back. An upddate at or after filedate counts as handled, even in the same second
// (row 4). The done list takes handled lines whose upddate lies inside the two hours, so the
// 180-minute rows drop out. A set OPDate keeps a line off both lists.
const StateCase kStates[] = {
    {"new line", "", 20, "", false, true, "", false},
    {"marked alone", "2001", 20, "12:01:02", false, true, "2001-01-01", false},
    {"handled after the last write", "10", 20, "12:01:02", false, false, "", true},
    {"handled in the same second as written", "20", 20, "12:01:02", false, false, "", true},
    {"written again after handling", "30", 5, "12:01:02", false, true, "date", true},
    {"handled before the window", "180", 200, "12:01:02", false, false, "", false},
    {"written again, handled before the window", "180", 5, "12:01:02", false, true, "date", false},
    {"handling taken back", "", 20, "12:01:02", false, true, "", false},
    {"closed new line", "", 20, "", true, false, "", false},
    {"closed marked line", "2001", 20, "12:01:02", true, false, "", false},
    {"closed handled line", "10", 20, "12:01:02", true, false, "", false},
    {"closed, written again", "30", 5, "12:01:02", true, false, "", false},
};

TEST(KitchenLists, StateDecidesQueueAndDoneList) {
  KitchenStore store;
  std::vector<Line> lines;
  int rno = 0;
  for (const StateCase& c : kStates) {
    Line l;
    l.rno = ++rno;
    l.orderpid = "P" + std::to_string(rno);
    l.ksmark = c.ksmark;
    // Decodes the upddate column of the table: "2001" becomes the fixed marking date-time, ""
    // stays empty for NULL, and anything else is a count of minutes before now.
    l.upddate = std::string(c.upddate) == "2001" ? "2001-01-01 00:00:00"
                : *c.upddate == '\0'             ? ""
                                                 : localText(std::stoi(c.upddate));
    l.filedate = localText(c.fileMinutes);
    l.opdate = c.closed ? localText(1) : "";
    store.addLine(l);
    lines.push_back(l);
  }

  // rno "0" starts after record 0 and klist "*" selects every station, so every line that passes
  // the state rules is returned.
  const web::Reply queue = qrykds(get({{"rno", "0"}, {"klist", "*"}}), store.shared());
  const web::Reply done = qrykds_done(get({{"qryhours", "2"}, {"klist", "*"}}), store.shared());
  const std::vector<std::string> queueRnos = field(queue, "rno");
  const std::vector<std::string> queueUpd = field(queue, "upddate");
  const std::vector<std::string> queueMarks = field(queue, "ksmark");
  const std::vector<std::string> queueFiled = field(queue, "filedate");
  const std::vector<std::string> doneRnos = field(done, "rno");

  for (std::size_t k = 0; k < std::size(kStates); ++k) {
    const StateCase& c = kStates[k];
    SCOPED_TRACE(c.what);
    const std::string id = std::to_string(lines[k].rno);
    EXPECT_EQ(contains(queueRnos, id), c.inQueue);
    EXPECT_EQ(contains(doneRnos, id), c.inDone);
    auto at = std::find(queueRnos.begin(), queueRnos.end(), id);
    if (at == queueRnos.end()) continue;
    const std::size_t i = static_cast<std::size_t>(at - queueRnos.begin());
    // "date" means the queue shows the first 10 characters of the line's own upddate, for example
    // "2022-11-10" from "2022-11-10 12:34:56".
    const std::string wantUpd =
        std::string(c.queueUpddate) == "date" ? lines[k].upddate.substr(0, 10) : c.queueUpddate;
    EXPECT_EQ(queueUpd[i], wantUpd);
    EXPECT_EQ(queueMarks[i], c.ksmark);
    EXPECT_EQ(queueFiled[i], lines[k].filedate);
  }
}

TEST(Qrykds, ReplyRecordHasEveryFieldInOrder) {
  KitchenStore store;
  store.addLine({.rno = 7,
                 .orderpid = "A001",
                 .ordertime = "2",
                 .tblname = "B12",
                 .itemname = "Dan dan <noodles> & egg",
                 .pricecap = "Small",
                 .qty = "2.5",
                 .itemtype = "S",
                 .refkptype = "3",
                 .remark = "no chili",
                 .delmark = "",
                 .ksmark = "12:34:56",
                 .upddate = "2001-01-01 00:00:00",
                 .filedate = "2022-11-10 12:34:56.250"});
  // rno "6" selects record 7 because the queue starts after the given number; klist "3" matches
  // refkptype "3".
  const web::Reply r = qrykds(get({{"rno", "6"}, {"klist", "3"}}), store.shared());
  EXPECT_EQ(r.body,
            "[{\"rno\":\"7\",\"orderpid\":\"A001\",\"ordertime\":\"2\",\"tblname\":\"B12\","
            "\"itemname\":\"Dan dan \\u003cnoodles\\u003e \\u0026 egg\",\"pricecap\":\"Small\","
            "\"qty\":\"2.5\",\"itemtype\":\"S\",\"refkptype\":\"3\",\"remark\":\"no chili\","
            "\"delmark\":\"\",\"ksmark\":\"12:34:56\",\"upddate\":\"2001-01-01\","
            "\"filedate\":\"2022-11-10 12:34:56\"}]");
  ASSERT_NE(r.find("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(r.find("Access-Control-Allow-Origin")->value, "*");
  ASSERT_NE(r.find("Content-Type"), nullptr);
  EXPECT_EQ(r.find("Content-Type")->value, "application/json");
}

// Lines the queue leaves out whatever their kitchen state; the done list keeps all but 補單.
struct FilterCase {
  const char* what;
  Line line;
  bool inQueue;
  bool inDone;
};

TEST(KitchenLists, QueueFiltersAndDoneListFilters) {
  const std::string handled = localText(10);
  // The queue drops the excluded table names, the 補單 port, the "------" item, negative prices and
  // zero quantity, but keeps a zero price. Once handled 10 minutes ago, those lines reach the
  // one-hour done list, except the 補單 one. The plain unhandled line is in the queue only.
  const FilterCase kCases[] = {
      {"plain line", {.rno = 1}, true, false},
      {"returned order", {.rno = 2, .tblname = "KD退單"}, false, false},
      {"quick checkout", {.rno = 3, .tblname = "快結"}, false, false},
      {"supplement port", {.rno = 4, .kport = "補單"}, false, false},
      {"separator item", {.rno = 5, .itemname = "------"}, false, false},
      {"negative price", {.rno = 6, .price = "-10"}, false, false},
      {"zero price", {.rno = 7, .price = "0"}, true, false},
      {"zero quantity", {.rno = 8, .qty = "0"}, false, false},
      {"handled returned order", {.rno = 9, .tblname = "KD退單", .upddate = handled}, false, true},
      {"handled separator", {.rno = 10, .itemname = "------", .upddate = handled}, false, true},
      {"handled zero quantity", {.rno = 11, .qty = "0", .upddate = handled}, false, true},
      {"handled supplement port", {.rno = 12, .kport = "補單", .upddate = handled}, false, false},
  };
  KitchenStore store;
  for (const FilterCase& c : kCases) store.addLine(c.line);
  const auto queue = field(qrykds(get({{"rno", "0"}, {"klist", "*"}}), store.shared()), "rno");
  const auto done =
      field(qrykds_done(get({{"qryhours", "1"}, {"klist", "*"}}), store.shared()), "rno");
  for (const FilterCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(contains(queue, std::to_string(c.line.rno)), c.inQueue);
    EXPECT_EQ(contains(done, std::to_string(c.line.rno)), c.inDone);
  }
}

// A missing table name, port or item name is none of the excluded values: the line shows.
TEST(KitchenLists, MissingNamesAreNotExcludedValues) {
  KitchenStore store;
  store.addLine({.rno = 1});
  store.addLine({.rno = 2});
  store.addLine({.rno = 3});
  store.addLine({.rno = 4, .upddate = localText(10)});
  // The NULLs are written with raw SQL because addLine fills these columns with values. Row 4 is
  // handled, so it is checked against the done list rather than the queue.
  store.exec("UPDATE orderi SET TblName = NULL WHERE RNo = 1");
  store.exec("UPDATE orderi SET KPort = NULL WHERE RNo IN (2, 4)");
  store.exec("UPDATE orderi SET ItemName = NULL WHERE RNo = 3");
  const web::Reply queue = qrykds(get({{"rno", "0"}, {"klist", "*"}}), store.shared());
  EXPECT_EQ(field(queue, "rno"), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(field(queue, "tblname")[0], "");
  EXPECT_EQ(field(queue, "itemname")[2], "");
  EXPECT_EQ(field(queue, "pricecap")[2], "Large") << "fields after a NULL keep their values";
  // qrykds_done echoes to stderr, as the later test shows; capturing it keeps that output out of
  // the test log.
  testing::internal::CaptureStderr();
  const web::Reply done = qrykds_done(get({{"qryhours", "1"}, {"klist", "*"}}), store.shared());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(field(done, "rno"), (std::vector<std::string>{"4"}));
}

// klist and rno as the path gives them -> the record numbers of the queue, in order.
struct SelectCase {
  const char* rno;
  const char* klist;
  std::vector<std::string> want;
};

TEST(Qrykds, StationListAndRecordNumberSelectLines) {
  const SelectCase kCases[] = {
      {"0", "*", {"1", "2", "3", "4", "5"}},
      {"0", "1", {"1", "4"}},
      {"0", "1,'2'", {"1", "2", "4"}},
      {"0", "'3'", {"3"}},
      {"0", "3,,5", {"3", "5"}},  // the empty code selects the line without a station
      {"0", "*,3", {"3"}},        // an asterisk among others is a station code
      {"0", "9", {}},
      {"2", "*", {"3", "4", "5"}},
      {" 2 ", "*", {"3", "4", "5"}},
      {"+3", "1,2,3", {"4"}},
      {"-1", "1", {"1", "4"}},
      {"5", "*", {}},
  };
  KitchenStore store;
  store.addLine({.rno = 1, .refkptype = "1"});
  store.addLine({.rno = 2, .refkptype = "2"});
  store.addLine({.rno = 3, .refkptype = "3"});
  store.addLine({.rno = 4, .refkptype = "1"});
  store.addLine({.rno = 5, .refkptype = ""});
  for (const SelectCase& c : kCases) {
    SCOPED_TRACE(std::string(c.rno) + " / " + c.klist);
    const web::Reply r = qrykds(get({{"rno", c.rno}, {"klist", c.klist}}), store.shared());
    EXPECT_EQ(field(r, "rno"), c.want);
    if (c.want.empty()) {
      EXPECT_EQ(r.body, "NoData");
      EXPECT_TRUE(r.headers.empty());
    }
  }
}

TEST(QrykdsDone, LogsRequestWritesWindowAndStatementAndOrdersLines) {
  KitchenStore store;
  // Two orders: later ordertime first, then orderpid, then listno.
  store.addLine({.rno = 1,
                 .orderpid = "B",
                 .ordertime = "1",
                 .refkptype = "1",
                 .ksmark = "10:00:00",
                 .upddate = localText(5),
                 .listno = 2});
  store.addLine({.rno = 2,
                 .orderpid = "B",
                 .ordertime = "1",
                 .refkptype = "2",
                 .ksmark = "10:00:00",
                 .upddate = localText(5),
                 .listno = 1});
  store.addLine({.rno = 3,
                 .orderpid = "A",
                 .ordertime = "1",
                 .refkptype = "1",
                 .upddate = localText(5),
                 .listno = 1});
  store.addLine({.rno = 4,
                 .orderpid = "C",
                 .ordertime = "2",
                 .refkptype = "1",
                 .upddate = localText(5),
                 .listno = 1});
  store.addLine({.rno = 5,
                 .orderpid = "C",
                 .ordertime = "2",
                 .refkptype = "3",
                 .upddate = localText(5),
                 .listno = 2});

  // Turns localText's "YYYY-MM-DD HH:MM:SS" into "YYYY/MM/DD HH:MM:SS" by replacing characters 4
  // and 7, so it compares as text with the window start echoed to stderr.
  const auto slashed = [](std::string t) { return t.replace(4, 1, "/").replace(7, 1, "/"); };
  const std::string before = slashed(localText(60));
  testing::internal::CaptureStderr();
  const web::Reply r = qrykds_done(get({{"qryhours", "1"}, {"klist", "1,'2'"}}), store.shared());
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string after = slashed(localText(60));

  // klist 1,'2' leaves out rno 5. Sorting by later ordertime first puts order C (ordertime 2)
  // ahead of A and B. A comes before B by orderpid, and in B listno 1 (rno 2) comes before listno
  // 2 (rno 1), giving 4,3,2,1.
  EXPECT_EQ(field(r, "rno"), (std::vector<std::string>{"4", "3", "2", "1"}));
  EXPECT_TRUE(
      std::regex_match(field(r, "upddate")[0],
                       std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2}))")))
      << "full date-time text: " << field(r, "upddate")[0];
  // The logged klist has every code quoted. The stderr echo holds the window start right after
  // "upddate:" and the statement with one placeholder per station code. The two one-hour-back
  // stamps taken before and after the call bracket that start.
  EXPECT_NE(store.log().find("qrykds_done/qryhours:1/klist:'1','2'"), std::string::npos);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      err, m, std::regex("upddate:(\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2})sql:SELECT ")));
  // The window starts one hour back.
  EXPECT_LE(before, m[1].str());
  EXPECT_LE(m[1].str(), after);
  EXPECT_NE(err.find("refkptype IN (?,?)"), std::string::npos) << err;
  // After the console echo of the log line come the two writes, without line ends.
  EXPECT_EQ(err.find('\n', err.find("upddate:")), std::string::npos) << err;
}

struct HoursCase {
  const char* qryhours;
  bool listed;  // the line handled 90 minutes ago
};

TEST(QrykdsDone, HoursOutsideTheNumberFormReadAsZero) {
  // The line was handled 90 minutes ago, so it is listed only when the window reaches back at
  // least two hours. Text that is not a sign plus digits reads as zero hours, which lists nothing.
  // "-5" moves the start into the future. Values beyond int are held at its limits, so
  // "99999999999" lists the line.
  const HoursCase kCases[] = {
      {"2", true},          {"+2", true},          {"1", false},
      {"abc", false},       {"2h", false},         {" 2", false},
      {"-5", false},        {"99999999999", true}, {"-99999999999", false},
      {"2147483647", true},
  };
  KitchenStore store;
  store.addLine({.rno = 1, .upddate = localText(90)});
  for (const HoursCase& c : kCases) {
    SCOPED_TRACE(c.qryhours);
    testing::internal::CaptureStderr();
    const web::Reply r =
        qrykds_done(get({{"qryhours", c.qryhours}, {"klist", "*"}}), store.shared());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.body == "NoData", !c.listed) << r.body;
  }
}

TEST(Qrykdscust, KeepsOneHeaderPerRunOfEqualOrderIds) {
  KitchenStore store;
  using kitchentest::Header;
  store.addHeader({.rno = 1, .orderpid = "", .tblname = "A01"});  // empty id at the head
  store.addHeader({.rno = 2, .orderpid = "P1", .tblname = "A02"});
  store.addHeader({.rno = 3,
                   .orderpid = "P1",
                   .tblname = "A02",
                   .custtotal = "4",
                   .filedate = "2022-11-10 18:30:05.5"});
  store.addHeader({.rno = 4, .orderpid = "P2", .tblname = "A03"});
  store.addHeader({.rno = 5, .orderpid = "P1", .tblname = "A04"});  // same id, other table
  store.addHeader({.rno = 6, .orderpid = "P3", .tblname = "A05", .opdate = "2022-11-10 20:00:00"});
  const web::Reply r = qrykdscust(get({}), store.shared());
  // Of rno 2 and 3, a run sharing P1, only rno 3 appears. rno 5 repeats P1 after P2 and is kept
  // again. The empty id and the closed rno 6 are left out. custtotal "2" and the 12:00:00 filedate
  // are the store's defaults, and ".5" is cut off.
  EXPECT_EQ(r.body,
            "[{\"rno\":\"3\",\"orderpid\":\"P1\",\"tblname\":\"A02\",\"custtotal\":\"4\","
            "\"filedate\":\"2022-11-10 18:30:05\"},"
            "{\"rno\":\"4\",\"orderpid\":\"P2\",\"tblname\":\"A03\",\"custtotal\":\"2\","
            "\"filedate\":\"2022-11-10 12:00:00\"},"
            "{\"rno\":\"5\",\"orderpid\":\"P1\",\"tblname\":\"A04\",\"custtotal\":\"2\","
            "\"filedate\":\"2022-11-10 12:00:00\"}]");
  ASSERT_NE(r.find("Access-Control-Allow-Origin"), nullptr);
}

TEST(Qrykdscust, NoOpenOrderIsNoData) {
  KitchenStore store;
  store.addHeader({.rno = 1, .orderpid = "", .tblname = "A01"});
  const web::Reply r = qrykdscust(get({}), store.shared());
  EXPECT_EQ(r.body, "NoData");
  EXPECT_TRUE(r.headers.empty());
}

// A failing query answers the one failure text and logs the database's reason.
TEST(KitchenLists, FailedQueryAnswersFailureText) {
  KitchenStore store;
  store.addLine({.rno = 1});
  const kavell::Shared broken = kitchentest::brokenShared();
  struct Case {
    const char* what;
    web::Reply reply;
  };
  testing::internal::CaptureStderr();
  // The calls run while the array is built, inside the stderr capture. rno text of letters, with a
  // fraction, or 2147483648 (one past the int maximum) fails just like a missing database.
  const Case kCases[] = {
      {"rno of letters", qrykds(get({{"rno", "abc"}, {"klist", "*"}}), store.shared())},
      {"rno with a fraction", qrykds(get({{"rno", "1.5"}, {"klist", "1"}}), store.shared())},
      {"rno beyond int", qrykds(get({{"rno", "2147483648"}, {"klist", "*"}}), store.shared())},
      {"queue, no database", qrykds(get({{"rno", "0"}, {"klist", "*"}}), broken)},
      {"done, no database", qrykds_done(get({{"qryhours", "2"}, {"klist", "*"}}), broken)},
      {"cust, no database", qrykdscust(get({}), broken)},
  };
  testing::internal::GetCapturedStderr();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.body, "qrykds查詢錯誤");
    EXPECT_TRUE(c.reply.headers.empty());
  }
  const std::string log = store.log();
  std::size_t lines = 0;
  // Counts each log line carrying the failure text; the ++at moves past a match so the same one is
  // not found twice. One line is expected per case.
  for (std::size_t at = 0; (at = log.find(":qrykds查詢錯誤: ", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, std::size(kCases));
}

}  // namespace
