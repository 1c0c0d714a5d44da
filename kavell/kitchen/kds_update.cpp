/*
 * Applies the kitchen marks. Each handler reads path variables, logs the request, builds Args and
 * runs one or two update statements on shared.mCnt through run, then answers through answer.
 * outcome maps run's boolean to the reply text, so a missing pool and a failed statement read the
 * same. The order routes share OrderTarget, orderLogLine and orderArgs, which keep the statements'
 * bind order: the mark first when given, then orderpid, ordertime and the station codes.
 */
#include "kavell/kitchen/kds_update.hpp"

#include "kavell/kitchen/kds_text.hpp"
#include "kavell/kitchen/statements.hpp"
#include "kavell/kitchen/station_list.hpp"
#include "pzdb/query.hpp"
#include "pzlib/log.hpp"

#include <chrono>
#include <string>

namespace kavell::kitchen {
namespace {

// Every reply of these routes is plain text for any origin; the header comes first.
web::Reply answer(std::string text) {
  web::Reply reply;
  reply.set("Access-Control-Allow-Origin", "*");
  reply.body = std::move(text);
  return reply;
}

web::Reply noRno() {
  return answer("ERROR: no rno ");
}

// run: the statement on the main pool; a missing pool fails like the statement.
bool run(const Shared& shared, const pzdb::Statement& stmt, const pzdb::Args& args) {
  if (!shared.mCnt) return false;
  return pzdb::execute(*shared.mCnt, stmt, args).has_value();
}

web::Reply outcome(bool ok) {
  return answer(ok ? "OK" : "ERROR:can not update");
}

// The mark text is the local hh:mm:ss of this process's clock, while the handling time set by
// updKDS_A comes from the database server's clock.
std::string now() {
  return markTime(std::chrono::system_clock::now());
}

// OrderTarget: the order-wide routes' path values, quotes removed, and their station list.
struct OrderTarget {
  std::string orderpid;
  std::string ordertime;
  StationList stations;
};

OrderTarget orderTarget(const web::Request& req) {
  // Quotes are stripped from the bound values, while orderLogLine logs the raw path values.
  return {withoutQuotes(req.pathVar("orderpid")), withoutQuotes(req.pathVar("ordertime")),
          makeStationList(req.pathVar("klist"))};
}

std::string orderLogLine(std::string_view op, const web::Request& req, const StationList& s) {
  return std::string(op) + "/orderpid:" + req.pathVar("orderpid") +
         "/ordertime:" + req.pathVar("ordertime") + "/klist:" + s.logText;
}

// orderArgs: [mark,] orderpid, ordertime and the station codes unless every station counts.
pzdb::Args orderArgs(const OrderTarget& t, const std::string* mark) {
  pzdb::Args args;
  if (mark) args.add(*mark);
  args.add(t.orderpid).add(t.ordertime);
  if (!t.stations.all) args.addList(t.stations.codes);
  return args;
}

}  // namespace

web::Reply updKDS_I(const web::Request& req, const Shared& shared) {
  const std::string& rno = req.pathVar("rno");
  if (rno.empty()) {
    pzlib::Log("updKDS_I參數錯誤: no rno");
    return noRno();
  }
  pzlib::Log("updKDS_I/rno:" + rno);
  pzdb::Args args;
  // The order matters: the mark fills KSMark = ? before RNo = ?. addInt makes a non-numeric rno
  // fail as a statement error.
  args.add(now()).addInt(rno);
  return outcome(run(shared, sql::kMarkLine, args));
}

web::Reply updKDS_IU(const web::Request& req, const Shared& shared) {
  const std::string& rno = req.pathVar("rno");
  // Unlike updKDS_I, an empty rno is answered without a log line.
  if (rno.empty()) return noRno();
  pzlib::Log("updKDS_IU/rno:" + rno);
  pzdb::Args args;
  args.addInt(rno);
  return outcome(run(shared, sql::kUnmarkLine, args));
}

web::Reply updKDS_A(const web::Request& req, const Shared& shared) {
  const OrderTarget target = orderTarget(req);
  pzlib::Log(orderLogLine("updKDS_A", req, target.stations));
  const std::string mark = now();
  const bool all = target.stations.all;
  // Marking comes first, and the handling time is set only after it succeeds; if the second
  // statement fails, the marks already set stay.
  if (!run(shared, all ? sql::kMarkOrderAll : sql::kMarkOrderStations, orderArgs(target, &mark))) {
    return outcome(false);
  }
  return outcome(run(shared, all ? sql::kHandleOrderAll : sql::kHandleOrderStations,
                     orderArgs(target, nullptr)));
}

web::Reply updKDS_AU(const web::Request& req, const Shared& shared) {
  const OrderTarget target = orderTarget(req);
  pzlib::Log(orderLogLine("updKDS_AU", req, target.stations));
  const bool all = target.stations.all;
  return outcome(run(shared, all ? sql::kReopenOrderAll : sql::kReopenOrderStations,
                     orderArgs(target, nullptr)));
}

}  // namespace kavell::kitchen
