/*
 * Checks the statement helpers that prepare a query before it reaches the driver: choosing the
 * text for an engine, expanding {list}, flattening arguments, splitting lists and converting text
 * to int as SQL Server does.
 */
#include "pzdb/statement.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pzdb {
namespace {

TEST(Statement, SqliteTextFallsBackToTsql) {
  // Without sqlite text the tsql text serves both engines, and without kinds every column is
  // kAuto.
  constexpr Statement kBoth{.tsql = "select getDate()", .sqlite = "select datetime('now')"};
  constexpr Statement kOne{.tsql = "select 1"};
  EXPECT_EQ(kBoth.text(Engine::kSqlServer), "select getDate()");
  EXPECT_EQ(kBoth.text(Engine::kSqlite), "select datetime('now')");
  EXPECT_EQ(kOne.text(Engine::kSqlite), "select 1");
  EXPECT_EQ(kOne.kind(0), ColumnKind::kAuto);
}

TEST(ExpandLists, OnePlaceholderPerElement) {
  struct Case {
    const char* text;
    std::vector<std::size_t> sizes;
    const char* want;
  };
  // Each {list} takes the next size in turn; once the sizes run out, the remaining {list} markers
  // stay as written.
  const Case kCases[] = {
      {"a in ({list})", {3}, "a in (?,?,?)"},
      {"a in ({list}) and b = ? and c in ({list})", {1, 2}, "a in (?) and b = ? and c in (?,?)"},
      {"no lists here", {}, "no lists here"},
      {"a in ({list}) or b in ({list})", {2}, "a in (?,?) or b in ({list})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expandLists(c.text, c.sizes), c.want);
  }
}

TEST(Args, ValuesInPlaceholderOrder) {
  Args args{"x"};
  args.addList({"2", "5"}).addInt("7");
  // List elements are flattened in place among the other values. listSizes records only the lists,
  // and every value is text except the one added by addInt.
  EXPECT_EQ(args.values(), (std::vector<std::string>{"x", "2", "5", "7"}));
  EXPECT_EQ(args.listSizes(), (std::vector<std::size_t>{2}));
  EXPECT_EQ(args.kinds(), (std::vector<ParamKind>{ParamKind::kText, ParamKind::kText,
                                                  ParamKind::kText, ParamKind::kInt}));
}

TEST(SplitList, KeepsEmptyElements) {
  struct Case {
    const char* in;
    std::vector<std::string> want;
  };
  // Splitting at each comma yields one more element than there are commas, so "" gives one empty
  // element and "," gives two.
  const Case kCases[] = {
      {"2,5", {"2", "5"}}, {"3,,5", {"3", "", "5"}}, {"", {""}}, {",", {"", ""}}, {"*", {"*"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(splitList(c.in), c.want);
  }
}

TEST(SqlServerInt, ConvertsLikeTheServer) {
  struct Case {
    const char* in;
    std::optional<int> want;
  };
  // Blank or sign-only text converts to 0, and the range is that of a 32-bit int. A decimal point,
  // an exponent, an inner blank or a hex prefix is rejected.
  const Case kCases[] = {
      {"12", 12},
      {" 12 ", 12},
      {"+7", 7},
      {"-7", -7},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"1.0", std::nullopt},
      {"abc", std::nullopt},
      {"1e3", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(sqlServerInt(c.in), c.want);
  }
}

}  // namespace
}  // namespace pzdb
