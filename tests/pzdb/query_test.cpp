/*
 * Runs the query layer against SQLite through the real ODBC driver. It covers column text per
 * type, declared kinds for expressions, mapping a row onto a struct, bound arguments, int
 * conversion, error text and closing result sets. A Statement carries T-SQL text, optional SQLite
 * text and optional per-column kinds, and Args supplies the bound values. query, queryOne, open
 * and execute lease a connection from a Pool and return pzlib::Result values. Each QueryTest gets
 * a fresh TempDb.
 */
#include "pzdb/query.hpp"

#include "temp_db.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace pzdb {
namespace {

using testing::TempDb;

// The test runs in UTC so that date-times end in "Z" whatever the machine's zone.
class QueryTest : public ::testing::Test {
 protected:
  // TZ is set once for the suite and never restored, so it stays UTC for the rest of the process.
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  TempDb db;
};

// NULL cells become "<null>" so they can be told apart from empty strings.
std::vector<std::string> texts(const Row& row) {
  std::vector<std::string> out;
  for (const Cell& c : row) out.push_back(c.null ? "<null>" : c.text);
  return out;
}

TEST_F(QueryTest, ColumnTypesAsText) {
  db.run(
      "create table kinds (c_char CHAR(6), c_varchar VARCHAR(20), c_nvarchar NVARCHAR(20), "
      "c_int INTEGER, c_bigint BIGINT, c_small SMALLINT, c_float FLOAT, c_real REAL, "
      "c_double DOUBLE, c_numeric NUMERIC(18,4), c_decimal DECIMAL(10,2), c_bit BIT, "
      "c_datetime DATETIME)");
  struct Case {
    const char* values;  // the VALUES list of one row
    std::vector<std::string> want;
  };
  // CHAR keeps its trailing blanks, and 9007199254740993 (2^53+1) survives exactly, so BIGINT does
  // not pass through double. BIT prints true or false. Floating and NUMERIC values use the
  // shortest-double form such as "1e+06", and a .000 fraction vanishes from date-times.
  const Case kCases[] = {
      {"'ab    ', 'x y ', '快結', 42, 9007199254740993, -3, 1.5, 0.25, 0.1, 12.34, 3.5, 1, "
       "'2022-11-10 12:34:56'",
       {"ab    ", "x y ", "快結", "42", "9007199254740993", "-3", "1.5", "0.25", "0.1", "12.34",
        "3.5", "true", "2022-11-10T12:34:56Z"}},
      {"'', '', '', 0, 0, 0, 1000000, 0.00005, 123456.5, 1000000, 0.0001, 0, "
       "'2022-11-10 12:34:56.120'",
       {"", "", "", "0", "0", "0", "1e+06", "5e-05", "123456.5", "1e+06", "0.0001", "false",
        "2022-11-10T12:34:56.12Z"}},
      {"'a', 'b', 'c', 2, 3, 4, 2.0, 3.0, 4.0, 5, 6, 1, '2001-01-01 00:00:00.000'",
       {"a", "b", "c", "2", "3", "4", "2", "3", "4", "5", "6", "true", "2001-01-01T00:00:00Z"}},
  };
  const Statement kSelect{.tsql = "select * from kinds"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.values);
    // Each case replaces the single row, so queryOne sees only that case's values.
    db.run("delete from kinds");
    db.run(std::string("insert into kinds values (") + c.values + ")");
    auto pool = db.pool();
    pzlib::Result<std::optional<Row>> row = queryOne(*pool, kSelect);
    ASSERT_TRUE(row.has_value()) << row.error().text;
    ASSERT_TRUE(row->has_value());
    EXPECT_EQ(texts(**row), c.want);
  }
}

TEST_F(QueryTest, DeclaredKindsForExpressions) {
  db.run("create table lines (rno INTEGER, qty FLOAT, upddate DATETIME)");
  db.run("insert into lines values (1, 2, NULL), (2, 1000000, '2022-11-10 08:00:00.5')");
  // COALESCE of a date-time and CAST(... AS REAL) have no declared type in SQLite.
  static constexpr ColumnKind kKinds[] = {ColumnKind::kAuto, ColumnKind::kReal,
                                          ColumnKind::kDateTime, ColumnKind::kDateTime};
  // On this engine the sqlite text is run instead of the tsql text. The kinds array formats column
  // 2 as real and columns 3 and 4 as date-times.
  const Statement stmt{
      .tsql =
          "select rno, CAST(qty AS money), COALESCE(upddate, ''), COALESCE(upddate, '') "
          "from lines order by rno",
      .sqlite =
          "select rno, CAST(qty AS REAL), COALESCE(upddate, '1900-01-01 00:00:00'), "
          "COALESCE(upddate, '') from lines order by rno",
      .kinds = kKinds};
  auto pool = db.pool();
  pzlib::Result<std::vector<Row>> rows = query(*pool, stmt);
  ASSERT_TRUE(rows.has_value()) << rows.error().text;
  ASSERT_EQ(rows->size(), 2u);
  // In row 1 column 4 holds an empty string, yet as a date-time column it prints 1900-01-01, the
  // same as column 3's explicit default.
  EXPECT_EQ(texts((*rows)[0]),
            (std::vector<std::string>{"1", "2", "1900-01-01T00:00:00Z", "1900-01-01T00:00:00Z"}));
  EXPECT_EQ(texts((*rows)[1]), (std::vector<std::string>{"2", "1e+06", "2022-11-10T08:00:00.5Z",
                                                         "2022-11-10T08:00:00.5Z"}));
}

struct Rec {
  std::string Name;
  int Qty = -1;
  std::string Note;
  double Price = -1;
  std::string Last;
};

template <class C, class T>
struct FieldDesc {
  const char* key;
  T C::*member;
};

struct RecFields : Rec {
  // Lists the fields readRow fills, in the same order as the select's columns. RecFields derives
  // from Rec, so the member pointers apply to it.
  static constexpr auto fields() {
    return std::tuple{FieldDesc<Rec, std::string>{"name", &Rec::Name},
                      FieldDesc<Rec, int>{"qty", &Rec::Qty},
                      FieldDesc<Rec, std::string>{"note", &Rec::Note},
                      FieldDesc<Rec, double>{"price", &Rec::Price},
                      FieldDesc<Rec, std::string>{"last", &Rec::Last}};
  }
};

TEST_F(QueryTest, NullEmptiesOnlyItsOwnField) {
  db.run("create table r (name TEXT, qty INTEGER, note TEXT, price FLOAT, last TEXT)");
  db.run("insert into r values ('tea', NULL, NULL, 1.5, 'kept')");
  auto pool = db.pool();
  const Statement stmt{.tsql = "select name, qty, note, price, last from r"};
  pzlib::Result<std::optional<Row>> row = queryOne(*pool, stmt);
  ASSERT_TRUE(row.has_value() && row->has_value());
  EXPECT_TRUE((**row)[1].null);
  EXPECT_TRUE((**row)[2].null);
  // Qty and Price start at -1, so any field readRow leaves untouched would show.
  RecFields rec;
  readRow(**row, rec);
  EXPECT_EQ(rec.Name, "tea");
  EXPECT_EQ(rec.Qty, 0);
  EXPECT_EQ(rec.Note, "");
  EXPECT_EQ(rec.Price, 1.5);  // later fields keep their values
  EXPECT_EQ(rec.Last, "kept");
}

TEST(ReadCell, NumberFieldsParseTheColumnText) {
  struct Case {
    Cell cell;
    long long wantInt;
    double wantDouble;
  };
  // Integer reads reject "1e+06" and "2.5" and give 0, while double reads accept both. NULL and
  // "abc" give 0 either way, and the start value 99 shows that every read overwrites its target.
  const Case kCases[] = {
      {{"42", false}, 42, 42},  {{"-7", false}, -7, -7}, {{"1e+06", false}, 0, 1e6},
      {{"2.5", false}, 0, 2.5}, {{"", true}, 0, 0},      {{"abc", false}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cell.text);
    long long i = 99;
    double d = 99;
    readCell(c.cell, i);
    readCell(c.cell, d);
    EXPECT_EQ(i, c.wantInt);
    EXPECT_EQ(d, c.wantDouble);
  }
}

TEST_F(QueryTest, BoundValuesAreNeverSql) {
  db.run("create table t (rno INTEGER, name TEXT, station TEXT)");
  db.run("insert into t values (1, 'A''1', '2'), (2, '快結', '5'), (3, 'x', ''), (4, 'y', '7')");
  auto pool = db.pool();
  const Statement byName{.tsql = "select rno from t where name = ? order by rno"};
  struct Case {
    const char* name;
    std::vector<std::string> want;
  };
  // The doubled quote in the insert stores A'1, which the bound value matches literally. The
  // injection-like text and the empty string match no name.
  const Case kCases[] = {
      {"A'1", {"1"}},
      {"快結", {"2"}},
      {"x' or '1'='1", {}},
      {"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pzlib::Result<std::vector<Row>> rows = query(*pool, byName, Args{c.name});
    ASSERT_TRUE(rows.has_value()) << rows.error().text;
    std::vector<std::string> got;
    for (const Row& r : *rows) got.push_back(r[0].text);
    EXPECT_EQ(got, c.want);
  }

  const Statement byStations{
      .tsql = "select rno from t where rno > ? and station in ({list}) order by rno"};
  Args args;
  // splitList keeps the empty middle element, so {list} expands to three placeholders matching
  // stations "2", "" and "7". That selects rows 1, 3 and 4 but not row 2 with "5".
  args.addInt("0").addList(splitList("2,,7"));
  pzlib::Result<std::vector<Row>> rows = query(*pool, byStations, args);
  ASSERT_TRUE(rows.has_value()) << rows.error().text;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0][0].text, "1");
  EXPECT_EQ((*rows)[1][0].text, "3");
  EXPECT_EQ((*rows)[2][0].text, "4");
}

TEST_F(QueryTest, WholeNumberValuesFailLikeSqlServer) {
  db.run("create table t (rno INTEGER, ksmark TEXT)");
  db.run("insert into t values (1, ''), (2, '')");
  auto pool = db.pool();
  const Statement mark{.tsql = "update t set ksmark = 'x' where rno = ?"};
  struct Case {
    const char* rno;
    bool ok;
    std::int64_t changed;
  };
  // addInt converts by the int rules of SQL Server. Blanks around the digits are trimmed, but
  // text, fractions and values beyond 32 bits fail the call with an error that mentions int.
  const Case kCases[] = {{"1", true, 1},    {" 2 ", true, 1},  {"9", true, 0},
                         {"abc", false, 0}, {"1.5", false, 0}, {"99999999999", false, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rno);
    pzlib::Result<std::int64_t> n = execute(*pool, mark, Args{}.addInt(c.rno));
    ASSERT_EQ(n.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*n, c.changed);
    } else {
      EXPECT_NE(n.error().text.find("int"), std::string::npos) << n.error().text;
    }
  }
}

TEST_F(QueryTest, FailuresCarryTheDatabaseText) {
  // This pool cannot create the file, so the first query fails and carries the driver's message.
  auto missing = db.pool();  // no file yet
  pzlib::Result<std::vector<Row>> r = query(*missing, Statement{.tsql = "select 1"});
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().text.empty());

  db.run("create table t (a INTEGER)");
  auto pool = db.pool();
  r = query(*pool, Statement{.tsql = "select nope from t"});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().text.find("nope"), std::string::npos) << r.error().text;
  EXPECT_EQ(pool->idleCount(), 1u);  // a statement failure keeps the connection
}

TEST_F(QueryTest, ResultSetClosedOnEveryWayOut) {
  db.run("create table t (a INTEGER)");
  db.run("insert into t values (1), (2), (3)");
  auto pool = db.pool();
  const Statement all{.tsql = "select a from t"};
  {
    pzlib::Result<Cursor> c = open(*pool, all);
    ASSERT_TRUE(c.has_value());
    ASSERT_TRUE(c->next().has_value());  // left after one of three rows
  }
  // The abandoned cursor must have released its connection on leaving scope, and queryOne stops
  // after the first of three rows; otherwise the idle count or the drop would fail.
  ASSERT_TRUE(queryOne(*pool, all).has_value());  // reads only the first row
  EXPECT_EQ(pool->idleCount(), 1u);
  // An open read would keep the table locked and make the drop fail.
  pzlib::Result<std::int64_t> drop = execute(*pool, Statement{.tsql = "drop table t"});
  EXPECT_TRUE(drop.has_value()) << drop.error().text;
}

TEST_F(QueryTest, ExecuteReportsChangedRows) {
  db.run("create table t (a INTEGER, b TEXT)");
  db.run("insert into t values (1, ''), (1, ''), (2, '')");
  auto pool = db.pool();
  const Statement upd{.tsql = "update t set b = ? where a = ?"};
  // Values bind in placeholder order: b gets "m" and a gets "1", which changes two rows. With "5"
  // no row matches and the count is 0.
  pzlib::Result<std::int64_t> n = execute(*pool, upd, Args{"m", "1"});
  ASSERT_TRUE(n.has_value()) << n.error().text;
  EXPECT_EQ(*n, 2);
  n = execute(*pool, upd, Args{"m", "5"});
  ASSERT_TRUE(n.has_value()) << n.error().text;
  EXPECT_EQ(*n, 0);
}

}  // namespace
}  // namespace pzdb
