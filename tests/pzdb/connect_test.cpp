/*
 * Covers four things: ODBC connection strings per engine, reading the engine name, ConnectADO when
 * the database cannot be reached, and Param's lookup in the xxparam table. connectionText yields a
 * clear string for the driver and a masked one for display. ConnectADO returns a pool even when
 * its first ping fails, so later calls can succeed once the database appears. TempDb supplies a
 * SQLite folder whose database file only its run creates.
 */
#include "pzdb/connect.hpp"

#include "temp_db.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pzdb {
namespace {

using testing::TempDb;

TEST(ConnectionText, EachEngineInItsDriversForm) {
  struct Case {
    DbLogin login;
    const char* catalog;
    const char* clear;
    const char* masked;
  };
  const Case kCases[] = {
      {{Engine::kSqlite, "SQLite3", "./db", "", ""},
       "TRSQL",
       "DRIVER={SQLite3};Database=./db/TRSQL.db;NoCreat=1;Timeout=10000;",
       "DRIVER={SQLite3};Database=./db/TRSQL.db;NoCreat=1;Timeout=10000;"},
      {{Engine::kSqlServer, "FreeTDS", "(local)", "sa", "pw12"},
       "TRSQL",
       "DRIVER={FreeTDS};Server=127.0.0.1;Port=1433;Database=TRSQL;UID=sa;PWD=pw12;"
       "ClientCharset=UTF-8;",
       "DRIVER={FreeTDS};Server=127.0.0.1;Port=1433;Database=TRSQL;UID=sa;PWD=****;"
       "ClientCharset=UTF-8;"},
      {{Engine::kSqlServer, "FreeTDS", "pos1,1533", "sa", "a"},
       "TR62MENU",
       "DRIVER={FreeTDS};Server=pos1;Port=1533;Database=TR62MENU;UID=sa;PWD=a;"
       "ClientCharset=UTF-8;",
       "DRIVER={FreeTDS};Server=pos1;Port=1533;Database=TR62MENU;UID=sa;PWD=*;"
       "ClientCharset=UTF-8;"},
      {{Engine::kSqlServer, "FreeTDS", "10.0.0.5:1444", "sa", ""},
       "TRSQL",
       "DRIVER={FreeTDS};Server=10.0.0.5;Port=1444;Database=TRSQL;UID=sa;PWD=;"
       "ClientCharset=UTF-8;",
       "DRIVER={FreeTDS};Server=10.0.0.5;Port=1444;Database=TRSQL;UID=sa;PWD=;"
       "ClientCharset=UTF-8;"},
      {{Engine::kSqlServer, "FreeTDS", "pos1\\SQLEXPRESS", "sa", "x;y}"},
       "TRSQL",
       "DRIVER={FreeTDS};Server=pos1\\SQLEXPRESS;Database=TRSQL;UID=sa;PWD={x;y}}};"
       "ClientCharset=UTF-8;",
       "DRIVER={FreeTDS};Server=pos1\\SQLEXPRESS;Database=TRSQL;UID=sa;PWD=****;"
       "ClientCharset=UTF-8;"},
      {{Engine::kSqlServer, "SQL Server", "(local)", "sa", "密碼"},
       "TRSQL",
       "DRIVER={SQL Server};Server=(local);Database=TRSQL;UID=sa;PWD=密碼;",
       "DRIVER={SQL Server};Server=(local);Database=TRSQL;UID=sa;PWD=**;"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.clear);
    ConnectionText t = connectionText(c.login, c.catalog);
    EXPECT_EQ(t.clear, c.clear);
    EXPECT_EQ(t.masked, c.masked);
  }
}

TEST(ParseEngine, OnlySqliteIsSqlite) {
  // Matching ignores case and surrounding blanks; any other name, even an empty one, means SQL
  // Server.
  EXPECT_EQ(parseEngine("sqlite"), Engine::kSqlite);
  EXPECT_EQ(parseEngine(" SQLite "), Engine::kSqlite);
  EXPECT_EQ(parseEngine("sqlserver"), Engine::kSqlServer);
  EXPECT_EQ(parseEngine(""), Engine::kSqlServer);
}

TEST(ConnectADO, DatabaseDownGivesAPoolAndConsoleLines) {
  TempDb db;
  ConnectionText text = connectionText(db.login(), "TRSQL");
  ::testing::internal::CaptureStderr();
  // No table exists yet and the connection text forbids creating the file, so the ping fails.
  ConnectResult r = ConnectADO(Engine::kSqlite, text);
  const std::string console = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(r.pool, nullptr);
  EXPECT_FALSE(r.pinged);
  EXPECT_NE(console.find("ConnectADO無法連線!!\n"), std::string::npos) << console;
  EXPECT_NE(console.find("CntStr: " + text.masked + "\n"), std::string::npos) << console;

  // Creating a table makes the file, and the pool that failed before now opens a working
  // connection on demand.
  db.run("create table xxparam (paramid TEXT, paramvalue TEXT)");
  EXPECT_TRUE(r.pool->ping().has_value());  // the same pool reaches the database now
}

TEST(ConnectADO, SqlServerDownMasksThePassword) {
  // Nothing listens on this loopback port; FreeTDS fails at once.
  DbLogin login{Engine::kSqlServer, "FreeTDS", "127.0.0.1,1", "sa", "Secr3t!pw"};
  ConnectionText text = connectionText(login, "TRSQL");
  ::testing::internal::CaptureStderr();
  ConnectResult r = ConnectADO(Engine::kSqlServer, text);
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.pinged);
  // Nine asterisks stand for the nine characters of the password, which must appear neither on the
  // console nor in the ping error.
  EXPECT_NE(console.find("PWD=*********;"), std::string::npos) << console;
  EXPECT_EQ(console.find("Secr3t!pw"), std::string::npos) << console;
  pzlib::Result<void> ping = r.pool->ping();
  ASSERT_FALSE(ping.has_value());
  EXPECT_EQ(ping.error().text.find("Secr3t!pw"), std::string::npos);
}

TEST(Param, UpperCaseValueOrEmpty) {
  TempDb db;
  db.run("create table xxparam (rno INTEGER, paramid TEXT, paramvalue TEXT)");
  db.run(
      "insert into xxparam values (1, 'UseItemReturn', 'y'), (2, 'Name', 'ärger'), "
      "(3, 'Nothing', NULL)");
  auto pool = db.pool();
  struct Case {
    const char* id;
    const char* want;
  };
  // The injection-like id matches nothing, so the id is bound as a value. A NULL value and an
  // unknown id both give empty text, and non-ASCII letters are uppercased as well.
  const Case kCases[] = {
      {"UseItemReturn", "Y"}, {"Name", "ÄRGER"},    {"Nothing", ""},
      {"Missing", ""},        {"x' or 1=1 --", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Param(c.id, *pool), c.want);
  }
  // A database with no xxparam table makes the query fail, which Param turns into empty text.
  TempDb empty;
  EXPECT_EQ(Param("UseItemReturn", *empty.pool()), "");  // a failing query gives ""
}

}  // namespace
}  // namespace pzdb
