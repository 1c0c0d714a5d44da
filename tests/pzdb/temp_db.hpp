// File: temp_db.hpp
// A SQLite database in a fresh temporary folder, made through the real ODBC driver.
//
//   TempDb db;                                  // <tmp>/TRSQL.db, empty
//   db.run("create table t (a int)");           // fails the test on error
//   pzdb::Pool pool = db.pool();               // the service's own connection text
#pragma once

#include "pzdb/connect.hpp"
#include "pzdb/pool.hpp"
#include "pzdb/query.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace pzdb::testing {

namespace fs = std::filesystem;

class TempDb {
 public:
  TempDb() {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("pzdb-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  ~TempDb() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  TempDb(const TempDb&) = delete;
  TempDb& operator=(const TempDb&) = delete;

  const fs::path& dir() const { return dir_; }

  // login: the sqlite login of this folder.
  DbLogin login() const { return {Engine::kSqlite, "SQLite3", dir_.string(), "", ""}; }

  // pool: a pool with the service's connection text (never creates the file).
  std::shared_ptr<Pool> pool(const std::string& catalog = "TRSQL") const {
    return std::make_shared<Pool>(Engine::kSqlite, connectionText(login(), catalog).clear);
  }

  // run: one statement on a connection that may create the file.
  void run(const std::string& sql, const std::string& catalog = "TRSQL") const {
    Pool maker(Engine::kSqlite,
               "DRIVER={SQLite3};Database=" + (dir_ / (catalog + ".db")).string() + ";");
    const Statement stmt{.tsql = sql};
    pzlib::Result<std::int64_t> r = execute(maker, stmt);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().text;
  }

 private:
  fs::path dir_;
};

}  // namespace pzdb::testing
