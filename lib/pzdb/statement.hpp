// File: statement.hpp
// Catalog entries: one SQL statement in both dialects the service speaks, and the bound values
// that go with it. No value from a request is ever pasted into SQL text: it travels in Args.
//
//   inline constexpr pzdb::ColumnKind kUpdKinds[] = {pzdb::ColumnKind::kDateTime};
//   inline constexpr pzdb::Statement kCodeUpd{
//       .tsql = "select COALESCE(upddate, '') FROM xxCODE where Code = ? ",
//       .sqlite = "select COALESCE(upddate, '1900-01-01 00:00:00') FROM xxCODE where Code = ? ",
//       .kinds = kUpdKinds};
//   pzdb::Args args{"A1"};
//   args.addList({"2", "5"});   // one "?" per element, put where the text says {list}
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pzdb {

// Engine: which database the pools talk to (setting dbengine).
enum class Engine { kSqlServer, kSqlite };

// ColumnKind: how a result column is turned into text. kAuto takes the type the driver
// reports; the others overrule it, for expressions whose type the SQLite driver cannot know
// (COALESCE of a date-time column, CAST(... AS REAL) standing in for money).
enum class ColumnKind { kAuto, kText, kInteger, kReal, kBit, kDateTime };

// Statement: one catalog entry. `tsql` is the text for SQL Server; `sqlite` is the SQLite form
// where the dialects differ (empty: the same text). Each "?" takes one value of Args in
// order; each "{list}" takes one list of Args and becomes "?,?,..." with one "?" per element.
// `kinds` gives column kinds by position; columns past its end, and kAuto entries, use the
// driver's type.
struct Statement {
  std::string_view tsql;
  std::string_view sqlite = {};
  std::span<const ColumnKind> kinds = {};

  // text: the statement's own text for the engine, before any {list} is expanded.
  std::string_view text(Engine engine) const {
    return engine == Engine::kSqlite && !sqlite.empty() ? sqlite : tsql;
  }
  // kind: the declared kind of column `index` (0-based), kAuto when none is declared.
  ColumnKind kind(std::size_t index) const {
    return index < kinds.size() ? kinds[index] : ColumnKind::kAuto;
  }
};

// ParamKind: how one bound value is meant (see Args::addInt).
enum class ParamKind { kText, kInt };

// Args: the values bound to a statement, in the order their placeholders appear in its text.
// Every value is bound as text; the database converts it where the column needs another type
// (and fails when it cannot).
class Args {
 public:
  Args() = default;
  Args(std::initializer_list<std::string> values)
      : values_(values), kinds_(values_.size(), ParamKind::kText) {}

  // add: one value for the next "?".
  Args& add(std::string value);
  // addInt: one value for the next "?" that the statement compares with a whole-number
  // column. SQL Server converts the text and fails the statement when it cannot; on SQLite,
  // which would quietly compare text with numbers, the same conversion is made before the
  // statement runs (blanks around, optional sign, digits, 32-bit range; a blank text reads
  // 0) and a text it refuses fails the statement too.
  Args& addInt(std::string value);
  // addList: the values for the next "{list}", one "?" each; a list needs at least one
  // element (an empty list gives a statement that fails).
  Args& addList(std::span<const std::string> elements);
  Args& addList(std::initializer_list<std::string> elements);

  const std::vector<std::string>& values() const { return values_; }
  const std::vector<std::size_t>& listSizes() const { return listSizes_; }
  const std::vector<ParamKind>& kinds() const { return kinds_; }

 private:
  std::vector<std::string> values_;
  std::vector<ParamKind> kinds_;
  std::vector<std::size_t> listSizes_;
};

// expandLists: `text` with its i-th "{list}" replaced by listSizes[i] placeholders joined by
// ",". A "{list}" without a size is left as it stands (the database then refuses the text).
std::string expandLists(std::string_view text, std::span<const std::size_t> listSizes);

// sqlServerInt: the value SQL Server gives a text converted to int, nothing when the
// conversion fails.
std::optional<std::int32_t> sqlServerInt(std::string_view text);

// splitList: a comma-separated text as one element per comma-separated part, empty parts
// kept ("3,,5" -> "3", "", "5"; "" -> one empty element).
std::vector<std::string> splitList(std::string_view text);

}  // namespace pzdb
