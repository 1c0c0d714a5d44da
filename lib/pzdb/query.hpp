// File: query.hpp
// Running catalog statements on a pool: rows stepped one by one (Cursor) or collected
// (query), statements that change data (execute), and reading a row into a record. Every
// column arrives as text by one rule (column_text.hpp) with a NULL flag. Every call blocks.
//
//   pzlib::Result<std::vector<pzdb::Row>> rows = pzdb::query(*sh.mCnt, kTblInfo);
//   if (!rows) { Log("getTblInfo查詢錯誤: " + rows.error().text); return ...; }
//   for (const pzdb::Row& row : *rows) { TblInfo t; pzdb::readRow(row, t); ... }
#pragma once

#include "pzdb/pool.hpp"
#include "pzdb/statement.hpp"
#include "pzlib/result.hpp"

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace pzdb {

// Cell: one column value of a row. A NULL column has null set and an empty text.
struct Cell {
  std::string text;
  bool null = false;

  friend bool operator==(const Cell&, const Cell&) = default;
};

using Row = std::vector<Cell>;

// Cursor: an open result set with its connection. Rows are fetched on demand; the result set
// is closed and the connection goes back to its pool when the cursor ends (or a fetch fails).
class Cursor {
 public:
  struct State;
  explicit Cursor(std::unique_ptr<State> state);
  ~Cursor();
  Cursor(Cursor&&) noexcept;
  Cursor& operator=(Cursor&&) noexcept;

  // next: the next row; nothing when the rows ran out or fetching failed (then error() says
  // why). Either way the result set is closed at that point.
  std::optional<Row> next();

  // columns: number of columns of the result.
  std::size_t columns() const;

  // error: the text of a failure met while stepping; empty when none.
  const std::string& error() const;

 private:
  std::unique_ptr<State> state_;
};

// open: runs a statement that returns rows and leaves them to be stepped.
[[nodiscard]] pzlib::Result<Cursor> open(Pool& pool, const Statement& stmt, const Args& args = {});

// query: runs a statement and collects its rows. A failure while stepping ends the list at
// that point (the rows read so far are the result), as every listing operation wants.
[[nodiscard]] pzlib::Result<std::vector<Row>> query(Pool& pool, const Statement& stmt,
                                                    const Args& args = {});

// queryOne: the first row, or nothing when there is none; further rows are not read.
[[nodiscard]] pzlib::Result<std::optional<Row>> queryOne(Pool& pool, const Statement& stmt,
                                                         const Args& args = {});

// execute: runs a statement that changes data; the number of rows it changed (-1 when the
// driver does not say).
[[nodiscard]] pzlib::Result<std::int64_t> execute(Pool& pool, const Statement& stmt,
                                                  const Args& args = {});

// ---- Reading a row into a record ------------------------------------------------------------

namespace detail {

// The member pointer of a field descriptor (web::Field and alike: {key, member}).
template <class F>
constexpr auto memberOf(const F& f) {
  return f.member;
}

template <class T>
void assignCell(T& out, const Cell& cell) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, std::string>) {
    out = cell.text;
  } else if constexpr (std::is_same_v<V, bool>) {
    out = cell.text == "true" || cell.text == "1";
  } else if constexpr (std::is_integral_v<V>) {
    V v{};
    const char* first = cell.text.data();
    if (!cell.text.empty() && cell.text.front() == '+') ++first;
    auto [p, ec] = std::from_chars(first, cell.text.data() + cell.text.size(), v);
    out = (ec == std::errc() && p == cell.text.data() + cell.text.size()) ? v : V{};
  } else if constexpr (std::is_floating_point_v<V>) {
    V v{};
    auto [p, ec] = std::from_chars(cell.text.data(), cell.text.data() + cell.text.size(), v);
    out = (ec == std::errc() && p == cell.text.data() + cell.text.size()) ? v : V{};
  } else {
    static_assert(sizeof(V) == 0, "readRow: unsupported field type");
  }
}

}  // namespace detail

// readCell: one column into one field: text as it is, whole numbers and floating numbers
// parsed from the column text. A NULL column leaves the field at its empty value (empty
// text, 0, false); a text that is no number also gives 0.
template <class T>
void readCell(const Cell& cell, T& out) {
  if (cell.null) {
    out = T{};
    return;
  }
  detail::assignCell(out, cell);
}

// readRow: the row's columns, in order, into the fields R::fields() lists, in order (the
// same list the JSON codec walks, so a record is described once). A NULL
// column empties only its own field; the later fields still take their columns. Columns past
// the end of the row leave their fields empty.
template <class R>
void readRow(const Row& row, R& rec) {
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        (([&] {
           auto& out = rec.*(detail::memberOf(f));
           if (i < row.size()) {
             readCell(row[i], out);
           } else {
             out = std::remove_cvref_t<decltype(out)>{};
           }
           ++i;
         }()),
         ...);
      },
      R::fields());
}

}  // namespace pzdb
