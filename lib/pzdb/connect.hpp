// File: connect.hpp
// Connection texts of the two catalogs, opening a pool (ConnectADO) and reading one store
// parameter (Param). ConnectADO and Param block.
//
//   pzdb::DbLogin login{pzdb::Engine::kSqlite, "SQLite3", "./db", "", ""};
//   pzdb::ConnectionText t = pzdb::connectionText(login, "TRSQL");
//   Log("cntstr: " + t.masked);
//   auto [pool, ok] = pzdb::ConnectADO(login.engine, t);
#pragma once

#include "pzdb/pool.hpp"
#include "pzdb/statement.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pzdb {

// DbLogin: the settings a connection text is built from.
struct DbLogin {
  Engine engine = Engine::kSqlServer;
  std::string driver;  // ODBC driver name ("FreeTDS", "SQLite3", "SQL Server")
  std::string host;    // sqlserver: "host", "host,port", "host:port", "host\instance",
                       // "(local)"; sqlite: the folder holding <catalog>.db
  std::string user;
  std::string password;
};

// ConnectionText: the text handed to the driver and the same text with every character of
// the password replaced by "*", the only form that may be logged.
struct ConnectionText {
  std::string clear;
  std::string masked;
  std::string secret;  // the password inside `clear`, masked in the pool's failure texts
};

// parseEngine: "sqlite" (any letter case) is kSqlite, everything else kSqlServer.
Engine parseEngine(std::string_view dbengine);

// connectionText of a catalog ("TRSQL", "TR62MENU"):
//   sqlite:    DRIVER={SQLite3};Database=<host>/<catalog>.db;NoCreat=1;...
//   FreeTDS:   DRIVER={FreeTDS};Server=<host>;Port=<port>;Database=<catalog>;UID=..;PWD=..;
//              ClientCharset=UTF-8;
//   otherwise: DRIVER={<driver>};Server=<host>;Database=<catalog>;UID=..;PWD=..;
// A missing database file is never created: a file made later is found by later queries.
ConnectionText connectionText(const DbLogin& login, std::string_view catalog);

// ConnectResult: what ConnectADO gives back: always a usable pool, and whether it answered.
struct ConnectResult {
  std::shared_ptr<Pool> pool;
  bool pinged = false;
};

// ConnectADO creates the pool and pings it once. When the ping fails it writes the console
// lines "ConnectADO無法連線!!" and "CntStr: " followed by the masked text.
ConnectResult ConnectADO(Engine engine, const ConnectionText& text);

// Param: the value of store parameter `paramid` from xxparam on `pool`, in upper case; the
// empty text when the query fails, finds no row or the value is NULL. Logs nothing.
std::string Param(std::string_view paramid, Pool& pool);

}  // namespace pzdb
