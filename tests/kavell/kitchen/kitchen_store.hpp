// File: kitchen_store.hpp
// A main catalog for the kitchen tests: a fresh TRSQL.db in a temporary folder with the order
// tables, reached through the SQLite ODBC driver and the service's own pool, and the daily log
// pointed at a file of the same folder.
//
//   KitchenStore store;
//   store.addLine({.rno = 1, .refkptype = "2"});
//   web::Reply r = kavell::kitchen::qrykds(get({{"rno", "0"}, {"klist", "*"}}), store.shared());
#pragma once

#include "kavell/shared.hpp"
#include "pzdb/query.hpp"
#include "web/message.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kitchentest {

// Line: one orderi row. Date-time fields are local texts "YYYY-MM-DD hh:mm:ss"; an empty one
// is stored as NULL.
struct Line {
  int rno = 0;
  std::string orderpid = "A1";
  std::string ordertime = "1";
  std::string tblname = "T01";
  std::string itemname = "Beef noodles";
  std::string pricecap = "Large";
  std::string qty = "1";
  std::string itemtype = "1";
  std::string price = "180";
  std::string refkptype = "1";
  std::string remark = "";
  std::string delmark = "";
  std::string kport = "K1";
  std::string ksmark = "";
  std::string upddate = "";
  std::string filedate = "2022-11-10 12:00:00";
  std::string opdate = "";
  int listno = 1;
};

// Header: one orderh row.
struct Header {
  int rno = 0;
  std::string orderpid = "";
  std::string tblname = "";
  std::string custtotal = "2";
  std::string filedate = "2022-11-10 12:00:00";
  std::string opdate = "";
};

class KitchenStore {
 public:
  KitchenStore();
  ~KitchenStore();
  KitchenStore(const KitchenStore&) = delete;
  KitchenStore& operator=(const KitchenStore&) = delete;

  const kavell::Shared& shared() const { return shared_; }
  const std::filesystem::path& folder() const { return folder_; }

  void addLine(const Line& line);
  void addHeader(const Header& header);

  // exec / rows: a statement written by the test itself (no outside values).
  void exec(const std::string& sql);
  std::vector<pzdb::Row> rows(const std::string& sql);

  // line: KSMark, UpdDate (local text, "" for NULL) of line `rno`, as the store holds them.
  std::pair<std::string, std::string> marks(int rno);

  // log: the daily log written so far.
  std::string log() const;

 private:
  std::filesystem::path folder_;
  kavell::Shared shared_;
};

// A shared value whose pool reaches no database: every statement fails.
kavell::Shared brokenShared();

// localText: the local time `minutes` before now as "YYYY-MM-DD hh:mm:ss".
std::string localText(int minutesAgo);

// get: a request carrying the given path variables, as the router hands it over.
web::Request get(std::vector<std::pair<std::string, std::string>> vars);

// field: the value of `key` in each JSON record of a list reply, in order ("" for "NoData").
std::vector<std::string> field(const web::Reply& reply, const std::string& key);

}  // namespace kitchentest
