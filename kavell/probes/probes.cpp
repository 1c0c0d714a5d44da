/*
 * Answers the probe and maintenance requests. Two database checks each run a fixed statement
 * through runProbe, a restart starts a batch file, and a fixed test page is served. Only the
 * database checks read the pool in the Shared passed in.
 */
#include "kavell/probes/probes.hpp"

#include "pzdb/pool.hpp"
#include "pzdb/query.hpp"
#include "pzlib/log.hpp"
#include "pzlib/paths.hpp"
#include "pzlib/process.hpp"
#include "web/static_files.hpp"

namespace kavell::probes {
namespace {

// runProbe: runs a statement on mCnt and closes its result without reading a row.
pzlib::Result<void> runProbe(const Shared& sh, const pzdb::Statement& stmt) {
  // Without a pool the check fails with this text, which doHello then appends to its reply.
  if (!sh.mCnt) return pzlib::Failure{"no database pool"};
  pzlib::Result<pzdb::Cursor> rows = pzdb::open(*sh.mCnt, stmt);
  if (!rows) return rows.error();
  return {};  // the cursor ends here: result set closed, connection back in the pool
}

}  // namespace

web::Reply doHello(const web::Request& /*req*/, const Shared& sh) {
  std::string text = "Kavell " + std::string(versionID) + " ==> ";
  pzlib::Log(text);
  pzlib::Result<void> ran = runProbe(sh, kHelloQuery);
  if (ran) {
    pzlib::Log("資料庫檢查OK.");
    text += "資料庫檢查OK.";
  } else {
    // On failure the driver's text goes both to the log and into the reply.
    const std::string failure = "資料庫檢查錯誤: " + ran.error().text;
    pzlib::Log(failure);
    text += failure;
  }
  return web::replyText(std::move(text));
}

web::Reply checkDB(const web::Request& /*req*/, const Shared& sh) {
  pzlib::Result<void> ran = runProbe(sh, kCheckDbQuery);
  if (!ran) {
    pzlib::Log("checkDB 查詢錯誤: " + ran.error().text);
    // The reply carries no driver text; the details reach only the log.
    return web::replyText("checkDB查詢錯誤");
  }
  pzlib::Log("checkDB OK.");
  return web::replyText("checkDB OK.");
}

web::Reply doRerun(const web::Request& /*req*/, const Shared& /*sh*/) {
  pzlib::Log("rerun");
  if (!pzlib::FileExist("rerun.bat")) return web::replyText("沒有找到rerun.bat !!!");
  pzlib::Result<void> started = pzlib::startBatch("rerun.bat");
  if (!started) {
    pzlib::Log(started.error().text);
    // A failed start is answered with an empty text, and the reason is written only to the log.
    return web::replyText("");
  }
  return web::replyText("即將重啟服務...");
}

web::Reply testHTML(const web::Request& req, const Shared& /*sh*/) {
  return web::serveOneFile("./custdata/DC.html", req);
}

}  // namespace kavell::probes
