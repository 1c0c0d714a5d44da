// File: probes.hpp
// The probe and maintenance endpoints: version and database checks, the restart batch file,
// the client log and the test page. Each blocks (database, file or process calls).
//
//   {"/hello", Methods::kAny, &probes::doHello}
#pragma once

#include "kavell/shared.hpp"
#include "pzdb/statement.hpp"
#include "pzlib/clock.hpp"
#include "web/message.hpp"

#include <string>
#include <string_view>

namespace kavell::probes {

// The two probe queries; neither takes an outside value.
inline constexpr pzdb::Statement kHelloQuery{.tsql =
                                                 "select rno, paramid, paramvalue FROM xxparam "};
inline constexpr pzdb::Statement kCheckDbQuery{
    .tsql = "select dscp as username FROM xxCODE   Where CodeType = 'UserID'   Order By Code "};

// doHello: "Kavell <version> ==> " and the result of a query on xxparam.
web::Reply doHello(const web::Request& req, const Shared& sh);

// checkDB: "checkDB OK." when the user code query on xxCODE runs, else "checkDB查詢錯誤".
web::Reply checkDB(const web::Request& req, const Shared& sh);

// doRerun: starts "rerun.bat" of the working folder detached and answers at once.
web::Reply doRerun(const web::Request& req, const Shared& sh);

// clientlog: appends the query parameter "cmd" to the client log of the day in ./use.
web::Reply clientlog(const web::Request& req, const Shared& sh);

// testHTML: the page "./custdata/DC.html", whatever the path says.
web::Reply testHTML(const web::Request& req, const Shared& sh);

// clientLogPath: "./use/YYYYMMDD.log" for the local date of t.
std::string clientLogPath(pzlib::SystemTime t);

// clientLogRecord: "YYYY/MM/DD hh:mm:ss :[address][CLIENT]text\r\n".
std::string clientLogRecord(pzlib::SystemTime t, std::string_view address, std::string_view text);

}  // namespace kavell::probes
