/*
 * Serves the three kitchen lists. Each handler builds its bind arguments from path variables,
 * picks the all-stations or per-station statement and runs it on shared.mCnt through runQuery. It
 * reads each row into its Rst record and hands the records to listReply. A failed query, or one
 * with no pool, goes through failed, which logs the failure text and answers the fixed error text.
 * The station filter comes from makeStationList and the date-time cuts from kds_text.
 */
#include "kavell/kitchen/kds_query.hpp"

#include "kavell/kitchen/kds_text.hpp"
#include "kavell/kitchen/statements.hpp"
#include "kavell/kitchen/station_list.hpp"
#include "pzdb/query.hpp"
#include "pzlib/log.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

namespace kavell::kitchen {
namespace {

// Used both in the log line and as the reply body of every failed query.
constexpr std::string_view kQueryFailed = "qrykds查詢錯誤";

// runQuery: the statement's rows on the main pool; a missing pool is a failed query.
pzlib::Result<std::vector<pzdb::Row>> runQuery(const Shared& shared, const pzdb::Statement& stmt,
                                               const pzdb::Args& args) {
  if (!shared.mCnt) return pzlib::Failure{"no database pool"};
  return pzdb::query(*shared.mCnt, stmt, args);
}

web::Reply failed(const pzlib::Failure& f) {
  pzlib::Log(std::string(kQueryFailed) + ": " + f.text);
  return web::replyText(std::string(kQueryFailed));
}

// listReply: the records as JSON for any origin, or "NoData" when there are none.
template <class R>
web::Reply listReply(const std::vector<R>& records) {
  if (records.empty()) return web::replyText("NoData");
  web::Reply reply = web::replyJson(web::toJson(records));
  reply.set("Access-Control-Allow-Origin", "*");
  return reply;
}

// stderrText: writes `text` to standard error as it stands, without a line end.
void stderrText(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

web::Reply qrykds(const web::Request& req, const Shared& shared) {
  const StationList stations = makeStationList(req.pathVar("klist"));
  pzdb::Args args;
  // The record number is bound first because it fills the RNo > ? placeholder, which comes before
  // the station list in both queue statements.
  args.addInt(req.pathVar("rno"));
  if (!stations.all) args.addList(stations.codes);
  // With "*" no list is bound and the chosen statement has no {list}; otherwise each code fills
  // one ? of the expanded list.
  const pzdb::Statement& stmt = stations.all ? sql::kQueueAll : sql::kQueueStations;

  pzlib::Result<std::vector<pzdb::Row>> rows = runQuery(shared, stmt, args);
  if (!rows) return failed(rows.error());

  std::vector<queue::Rst> records;
  records.reserve(rows->size());
  for (const pzdb::Row& row : *rows) {
    queue::Rst rec;
    pzdb::readRow(row, rec);
    // A missing upddate arrives as the date 1900-01-01, which cutToDate turns into the empty text;
    // any other value keeps only its first 10 characters.
    rec.Upddate = cutToDate(rec.Upddate);
    rec.Filedate = cutToSecond(rec.Filedate);
    records.push_back(std::move(rec));
  }
  return listReply(records);
}

web::Reply qrykds_done(const web::Request& req, const Shared& shared) {
  const std::string& qryhours = req.pathVar("qryhours");
  const StationList stations = makeStationList(req.pathVar("klist"));
  pzlib::Log("qrykds_done/qryhours:" + qryhours + "/klist:" + stations.logText);

  // parseHours makes a malformed qryhours 0, so the window then starts now; for example, "2" at
  // 12:34:56 local gives a start of 10:34:56 that day.
  const std::string start = windowStart(std::chrono::system_clock::now(), parseHours(qryhours));
  stderrText("upddate:" + start);

  pzdb::Args args{start};
  if (!stations.all) args.addList(stations.codes);
  const pzdb::Statement& stmt = stations.all ? sql::kDoneAll : sql::kDoneStations;
  // Only chooses the text written to standard error; with no pool the SQL Server form is shown,
  // and runQuery then fails.
  const pzdb::Engine engine = shared.mCnt ? shared.mCnt->engine() : pzdb::Engine::kSqlServer;
  stderrText("sql:" + pzdb::expandLists(stmt.text(engine), args.listSizes()));

  pzlib::Result<std::vector<pzdb::Row>> rows = runQuery(shared, stmt, args);
  if (!rows) return failed(rows.error());

  // The done records are not cut, so upddate and filedate stay as read.
  std::vector<done::Rst> records(rows->size());
  for (std::size_t i = 0; i < rows->size(); ++i) pzdb::readRow((*rows)[i], records[i]);
  return listReply(records);
}

web::Reply qrykdscust(const web::Request&, const Shared& shared) {
  pzlib::Result<std::vector<pzdb::Row>> rows = runQuery(shared, sql::kCust, {});
  if (!rows) return failed(rows.error());

  std::vector<cust::Rst> records;
  std::string lastOrder;  // order id of the last retained row
  for (const pzdb::Row& row : *rows) {
    cust::Rst rec;
    pzdb::readRow(row, rec);
    // Rows come ordered by table, then rno descending, so only a run of consecutive rows with the
    // same order id collapses, keeping its first (highest rno) row.
    if (rec.Orderpid == lastOrder) continue;
    lastOrder = rec.Orderpid;
    rec.Filedate = cutToSecond(rec.Filedate);
    records.push_back(std::move(rec));
  }
  return listReply(records);
}

}  // namespace kavell::kitchen
