/*
 * Builds a throwaway SQLite catalog for the kitchen tests, along with small helpers around it. The
 * constructor makes a unique temporary folder, points the daily log at a file inside it, opens a
 * pool on a TRSQL.db there and creates the orderi and orderh tables. The destructor drops the pool
 * before deleting the folder. Inserts and queries all go through that one pool and report errors
 * as non-fatal gtest failures, so a test keeps running and shows every bad statement. The free
 * helpers build a pool that cannot connect, local time texts, GET requests, and the per-record
 * field list of a JSON list reply.
 */
#include "kitchen_store.hpp"

#include "pzlib/log.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

namespace kitchentest {
namespace fs = std::filesystem;

namespace {

// Only tsql is set; the statement has no parameters and its other members keep their defaults.
pzdb::Statement plain(const std::string& sql) {
  return pzdb::Statement{.tsql = sql};
}

// The constructor runs these in order through exec, so a failing CREATE is reported as a test
// failure rather than thrown.
constexpr const char* kSchema[] = {
    "CREATE TABLE orderi (RNo INTEGER PRIMARY KEY, OrderPID VARCHAR(20), OrderTime VARCHAR(10), "
    "TblName NVARCHAR(20), ItemName NVARCHAR(40), pricecap NVARCHAR(20), Qty NUMERIC, "
    "itemtype VARCHAR(4), Price NUMERIC, refkptype VARCHAR(4), Remark NVARCHAR(60), "
    "delmark VARCHAR(2), KPort NVARCHAR(10), KSMark VARCHAR(8), UpdDate DATETIME, "
    "FileDate DATETIME, OPDate DATETIME, listno INTEGER)",
    "CREATE TABLE orderh (rno INTEGER PRIMARY KEY, orderpid VARCHAR(20), tblname NVARCHAR(20), "
    "custtotal INTEGER, filedate DATETIME, opdate DATETIME)",
};

}  // namespace

KitchenStore::KitchenStore() {
  // mkdtemp overwrites the trailing XXXXXX in place, which is why a mutable std::string is passed
  // through data(). Failure throws because no test can run without the folder.
  std::string tmpl = (fs::temp_directory_path() / "kavell-kitchen-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = tmpl;
  // This is set before any statement runs, so log() can read back everything written from here on.
  pzlib::setLogFile((folder_ / "test.log").string());
  shared_.mCnt = std::make_shared<pzdb::Pool>(
      pzdb::Engine::kSqlite, "DRIVER={SQLite3};Database=" + (folder_ / "TRSQL.db").string() + ";");
  for (const char* sql : kSchema) exec(sql);
}

KitchenStore::~KitchenStore() {
  // This object's reference to the pool is dropped before the database file is removed with its
  // folder. remove_all reports into ec, which is ignored, so the destructor does not throw.
  shared_.mCnt.reset();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

// ADD_FAILURE is non-fatal: the failing SQL and the driver's text are printed, and the test goes
// on.
void KitchenStore::exec(const std::string& sql) {
  pzlib::Result<std::int64_t> r = pzdb::execute(*shared_.mCnt, plain(sql));
  if (!r) ADD_FAILURE() << sql << ": " << r.error().text;
}

// On failure an empty vector is returned, so callers checking the row count see no rows.
std::vector<pzdb::Row> KitchenStore::rows(const std::string& sql) {
  pzlib::Result<std::vector<pzdb::Row>> r = pzdb::query(*shared_.mCnt, plain(sql));
  if (!r) {
    ADD_FAILURE() << sql << ": " << r.error().text;
    return {};
  }
  return *r;
}

void KitchenStore::addLine(const Line& l) {
  // Static, so it is built once and shared by every KitchenStore. NULLIF turns "" into NULL for
  // UpdDate, FileDate and OPDate, which is how Line's empty date defaults end up stored as NULL.
  static const pzdb::Statement kInsert{
      .tsql =
          "INSERT INTO orderi (RNo, OrderPID, OrderTime, TblName, ItemName, pricecap, Qty, "
          "itemtype, Price, refkptype, Remark, delmark, KPort, KSMark, UpdDate, FileDate, "
          "OPDate, listno) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULLIF(?, ''), "
          "NULLIF(?, ''), NULLIF(?, ''), ?)"};
  // Every argument is text, the ints converted with to_string. SQLite's NUMERIC affinity turns Qty
  // and Price texts such as "1" and "180" into numbers.
  pzdb::Args args{std::to_string(l.rno),
                  l.orderpid,
                  l.ordertime,
                  l.tblname,
                  l.itemname,
                  l.pricecap,
                  l.qty,
                  l.itemtype,
                  l.price,
                  l.refkptype,
                  l.remark,
                  l.delmark,
                  l.kport,
                  l.ksmark,
                  l.upddate,
                  l.filedate,
                  l.opdate,
                  std::to_string(l.listno)};
  pzlib::Result<std::int64_t> r = pzdb::execute(*shared_.mCnt, kInsert, args);
  if (!r) ADD_FAILURE() << "insert line " << l.rno << ": " << r.error().text;
}

void KitchenStore::addHeader(const Header& h) {
  static const pzdb::Statement kInsert{
      .tsql =
          "INSERT INTO orderh (rno, orderpid, tblname, custtotal, filedate, opdate) "
          "VALUES (?, ?, ?, ?, NULLIF(?, ''), NULLIF(?, ''))"};
  // As in addLine, rno is sent as text, and an empty filedate or opdate becomes NULL.
  pzdb::Args args{std::to_string(h.rno), h.orderpid, h.tblname, h.custtotal, h.filedate, h.opdate};
  pzlib::Result<std::int64_t> r = pzdb::execute(*shared_.mCnt, kInsert, args);
  if (!r) ADD_FAILURE() << "insert header " << h.rno << ": " << r.error().text;
}

std::pair<std::string, std::string> KitchenStore::marks(int rno) {
  // rno is an int, so appending it cannot alter the SQL. COALESCE over the cast gives "" for a
  // NULL UpdDate, so a line added with the defaults yields {"", ""}.
  std::vector<pzdb::Row> r = rows(
      "SELECT KSMark, COALESCE(CAST(UpdDate AS TEXT), '') FROM orderi "
      "WHERE RNo = " +
      std::to_string(rno));
  // Exactly one row of two columns is expected. An unknown rno, or a failed query (which rows
  // already reported), gives a failure and an empty pair.
  if (r.size() != 1 || r[0].size() != 2) {
    ADD_FAILURE() << "no line " << rno;
    return {};
  }
  return {r[0][0].text, r[0][1].text};
}

std::string KitchenStore::log() const {
  // Reads the file pzlib currently logs to, in binary so CR LF line ends stay as written. If the
  // file cannot be opened, the result is empty.
  std::ifstream in(pzlib::LogFile(), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

kavell::Shared brokenShared() {
  kavell::Shared s;
  // The folder in the path does not exist, and NoCreat=1 keeps the SQLite driver from creating a
  // file.
  s.mCnt = std::make_shared<pzdb::Pool>(
      pzdb::Engine::kSqlite,
      "DRIVER={SQLite3};Database=/nonexistent-kavell-folder/TRSQL.db;NoCreat=1;");
  return s;
}

std::string localText(int minutesAgo) {
  // Subtracts minutesAgo × 60 seconds from now, widened to time_t before multiplying. For example,
  // 5 at 12:00:00 gives a text ending "11:55:00"; a negative value gives a future time.
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) -
                        static_cast<std::time_t>(minutesAgo) * 60;
  std::tm tm{};
  // localtime_r uses the process time zone and writes into the caller's tm instead of a shared
  // buffer.
  localtime_r(&t, &tm);
  char buf[32];
  // The format yields 19 characters plus the terminator, well inside 32.
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Only method and pathVars are filled; path, query and headers keep their defaults.
web::Request get(std::vector<std::pair<std::string, std::string>> vars) {
  web::Request req;
  req.method = "GET";
  req.pathVars = std::move(vars);
  return req;
}

std::vector<std::string> field(const web::Reply& reply, const std::string& key) {
  std::vector<std::string> out;
  // "NoData" is checked before parsing because that body is not JSON.
  if (reply.body == "NoData") return out;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(reply.body, ec);
  // A parse error or a non-array body is recorded as a failure and gives an empty list.
  if (ec || !v.is_array()) {
    ADD_FAILURE() << "not a JSON list: " << reply.body;
    return out;
  }
  for (const boost::json::value& rec : v.as_array()) {
    // as_object throws if an element is not an object. A missing or non-string value becomes
    // "<missing>", keeping one entry per record; for example, [{"a":"x"},{"a":1}] with key "a"
    // gives {"x", "<missing>"}.
    const boost::json::value* f = rec.as_object().if_contains(key);
    out.push_back(f && f->is_string() ? std::string(f->as_string()) : "<missing>");
  }
  return out;
}

}  // namespace kitchentest
