/*
 * Catalog statements run over pool connections, and result columns are turned into text cells. run
 * expands the {list} markers, leases a connection and calls attempt, which makes a statement
 * handle, binds every value through bindArgs, executes and decides how each column will be read.
 * The outcome is a Cursor::State that owns the lease and the statement handle. Cursor::next
 * fetches a row and reads each cell through readCell; when rows run out or a step fails, finish
 * frees the statement and hands the connection back. A failure whose diagnostics report a lost
 * link marks the lease broken, so that connection is dropped rather than reused.
 */
#include "pzdb/query.hpp"

#include "pzdb/column_text.hpp"
#include "pzdb/odbc.hpp"

#include <array>
#include <utility>

namespace pzdb {

using detail::Diagnostics;
using detail::failed;
using detail::Handle;

// How a column is read: the declared kind, or one derived from the driver's type.
enum class ReadAs { kText, kInteger, kReal, kDecimal, kBit, kDateTime };

// Field order matters: the statement handle is freed before the lease hands its connection
// back to the pool.
struct Cursor::State {
  Lease lease;
  Handle stmt;
  Engine engine;
  // One entry per result column, fixed after execution; next() builds rows of exactly this size.
  std::vector<ReadAs> columns;
  // Filled by next() when a fetch or a cell read fails; stays empty otherwise.
  std::string error;

  // finish: closes the result set and returns the connection (at most once).
  void finish() {
    stmt.reset();
    // Moving the lease into a local that dies at once gives the connection back now rather than
    // when the cursor is destroyed; the member lease is left empty, so a second call and the later
    // destruction do nothing.
    Lease done(std::move(lease));
  }
};

namespace {

// Maps the driver's reported SQL type to a reading rule; any type not listed here, such as
// character, binary or time-only types, is read as text.
ReadAs fromSqlType(SQLSMALLINT type) {
  switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return ReadAs::kInteger;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ReadAs::kReal;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ReadAs::kDecimal;
    case SQL_BIT:
      return ReadAs::kBit;
    case SQL_DATETIME:  // also SQL_DATE in ODBC 2 terms
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
      return ReadAs::kDateTime;
    default:
      return ReadAs::kText;
  }
}

// A declared kind overrules the driver's type; only kAuto consults it.
ReadAs fromKind(ColumnKind kind, SQLSMALLINT sqlType) {
  switch (kind) {
    case ColumnKind::kAuto:
      return fromSqlType(sqlType);
    case ColumnKind::kText:
      return ReadAs::kText;
    case ColumnKind::kInteger:
      return ReadAs::kInteger;
    case ColumnKind::kReal:
      return ReadAs::kReal;
    case ColumnKind::kBit:
      return ReadAs::kBit;
    case ColumnKind::kDateTime:
      return ReadAs::kDateTime;
  }
  // Reached only for a value outside the ColumnKind enumerators.
  return ReadAs::kText;
}

// UTF-8 to UTF-16 for the wide parameters of SQL Server; invalid bytes become U+FFFD.
std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  // UTF-16 never needs more code units than the UTF-8 text has bytes, so this reservation is
  // enough.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    }
    // A lone continuation byte (0x80 to 0xBF) or a lead byte such as 0xF8 matches no branch, keeps
    // len 1 and is rejected here.
    bool ok = c < 0x80 || len > 1;
    // A sequence cut off by the end of the text is rejected instead of being read past the end.
    if (ok && i + len > s.size()) ok = false;
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // On any fault only the first byte is consumed, so the bytes after it are examined afresh and
    // each bad byte yields its own U+FFFD.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      cp = 0xFFFD;
      len = 1;
    }
    // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return out;
}

// The buffers a statement's parameters point into; they live until the statement ran.
struct Bound {
  // SQLBindParameter keeps pointers into these vectors until execution, so bindArgs reserves or
  // sizes each one for every value up front; a later push_back then never moves an element already
  // bound.
  std::vector<std::u16string> wide;
  std::vector<SQLBIGINT> ints;
  std::vector<SQLLEN> lengths;
};

// Binds value i to placeholder i + 1. On SQLite a value added with addInt is converted here and
// bound as a 64-bit integer, and other values as UTF-8 text pointing straight into args; on SQL
// Server every value, addInt ones included, goes as UTF-16 text. args and b must therefore outlive
// the execution.
pzlib::Result<void> bindArgs(SQLHSTMT h, Engine engine, const Args& args, Bound& b,
                             Diagnostics& diag) {
  const std::vector<std::string>& values = args.values();
  const std::vector<ParamKind>& kinds = args.kinds();
  b.wide.reserve(values.size());
  b.ints.reserve(values.size());
  b.lengths.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& v = values[i];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    if (engine == Engine::kSqlite && i < kinds.size() && kinds[i] == ParamKind::kInt) {
      std::optional<std::int32_t> n = sqlServerInt(v);
      // A refused value fails the statement before it runs; diag is left untouched, so its
      // linkLost stays false and run makes no retry.
      if (!n) {
        return pzlib::Failure{"Conversion failed when converting the value '" + v +
                              "' to data type int."};
      }
      b.ints.push_back(*n);
      b.lengths[i] = 0;
      rc = SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                            &b.ints.back(), 0, &b.lengths[i]);
    } else if (engine == Engine::kSqlite) {
      // SQLite keeps UTF-8 as it is: the text goes over unchanged.
      b.lengths[i] = static_cast<SQLLEN>(v.size());
      // An empty value declares a column size of 1 while its length stays 0.
      rc = SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                            v.empty() ? 1 : v.size(), 0, const_cast<char*>(v.data()),
                            static_cast<SQLLEN>(v.size()), &b.lengths[i]);
    } else {
      // SQL Server: sent as nvarchar, so every character arrives whatever the column's code
      // page; the server converts it to the column's type when it compares.
      b.wide.push_back(toUtf16(v));
      std::u16string& w = b.wide.back();
      // The length is in bytes: three UTF-16 units give 6.
      b.lengths[i] = static_cast<SQLLEN>(w.size() * sizeof(char16_t));
      // Beyond 4000 UTF-16 units, the longest nvarchar short of nvarchar(max), the parameter is
      // declared as long wide text.
      const bool longText = w.size() > 4000;
      rc = SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                            longText ? SQL_WLONGVARCHAR : SQL_WVARCHAR, w.empty() ? 1 : w.size(), 0,
                            w.data(), b.lengths[i], &b.lengths[i]);
    }
    if (failed(rc)) {
      diag = detail::diagnose(SQL_HANDLE_STMT, h);
      return pzlib::Failure{diag.text};
    }
  }
  return {};
}

// One attempt on one connection: prepare, bind, execute, describe.
pzlib::Result<std::unique_ptr<Cursor::State>> attempt(Lease lease, Engine engine,
                                                      const Statement& stmt, const Args& args,
                                                      const std::string& sql, Diagnostics& diag) {
  pzlib::Result<Handle> handle = detail::newStatement(lease.connection(), &diag);
  if (!handle) {
    diag.linkLost = true;  // a connection that cannot make a statement is of no further use
    lease.markBroken();
    return handle.error();
  }
  SQLHSTMT h = handle->get();
  Bound bound;
  // A bind failure does not mark the lease broken, so the connection goes back to the idle list.
  if (pzlib::Result<void> b = bindArgs(h, engine, args, bound, diag); !b) return b.error();

  // SQLExecDirect takes a non-const pointer, hence the copy of the shared text.
  std::string text = sql;
  SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLINTEGER>(text.size()));
  if (failed(rc)) {
    diag = detail::diagnose(SQL_HANDLE_STMT, h);
    // Only a lost link marks the lease broken; an ordinary statement error leaves the connection
    // to be reused once the lease is destroyed.
    if (diag.linkLost) lease.markBroken();
    return pzlib::Failure{diag.text};
  }
  SQLSMALLINT count = 0;
  // A failed count is taken as no result columns, as for a statement that changes data.
  if (failed(SQLNumResultCols(h, &count))) count = 0;
  std::vector<ReadAs> columns;
  for (SQLSMALLINT c = 1; c <= count; ++c) {
    SQLCHAR name[256];
    SQLSMALLINT nameLen = 0, type = 0, scale = 0, nullable = 0;
    SQLULEN size = 0;
    if (failed(SQLDescribeCol(h, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type,
                              &size, &scale, &nullable))) {
      // A column the driver cannot describe is read as text unless the statement declares its
      // kind.
      type = SQL_VARCHAR;
    }
    columns.push_back(fromKind(stmt.kind(static_cast<std::size_t>(c - 1)), type));
  }
  // The statement handle and the lease move into the state, so nothing is freed or given back when
  // attempt returns.
  return std::make_unique<Cursor::State>(
      Cursor::State{std::move(lease), std::move(*handle), engine, std::move(columns), {}});
}

// run: the statement on a pool connection. A connection that was idle and turns out to have
// lost its link is dropped and the statement tried again on another, so a database restart
// costs no failed request.
pzlib::Result<std::unique_ptr<Cursor::State>> run(Pool& pool, const Statement& stmt,
                                                  const Args& args) {
  // The {list} expansion is done once and reused on every try.
  const std::string sql = expandLists(stmt.text(pool.engine()), args.listSizes());
  for (int tries = 0;; ++tries) {
    pzlib::Result<Lease> lease = pool.acquire();
    if (!lease) return lease.error();
    const bool reused = lease->reused();
    Diagnostics diag;
    auto state = attempt(std::move(*lease), pool.engine(), stmt, args, sql, diag);
    // Retries only when a connection taken from the idle list failed with a lost link; a newly
    // opened connection, a success or any other error returns at once. tries runs from 0 to 16, so
    // at most 17 attempts are made, and each stale connection is dropped by its broken lease
    // before the next acquire.
    if (state || !reused || !diag.linkLost || tries >= 16) return state;
  }
}

// readChars: one column as text, however long.
bool readChars(SQLHSTMT h, SQLUSMALLINT col, Cell& cell) {
  // SQLGetData writes a terminating NUL, so each call delivers at most 4095 bytes of text.
  std::array<char, 4096> buf;
  for (;;) {
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(h, col, SQL_C_CHAR, buf.data(), buf.size(), &ind);
    // Once every part has been read, a further call returns SQL_NO_DATA.
    if (rc == SQL_NO_DATA) return true;
    if (failed(rc)) return false;
    if (ind == SQL_NULL_DATA) {
      cell.null = true;
      return true;
    }
    const std::size_t room = buf.size() - 1;
    // ind is the length still to come; when it fits, this call delivered the rest. E.g. for a
    // 5000-byte value the first call reports 5000 and 4095 bytes are appended, then the second
    // reports 905, which is appended and ends the loop. An empty text reports 0 and leaves
    // cell.text empty.
    if (ind != SQL_NO_TOTAL && static_cast<std::size_t>(ind) <= room) {
      cell.text.append(buf.data(), static_cast<std::size_t>(ind));
      return true;
    }
    cell.text.append(buf.data(), room);  // truncated: the rest follows in the next call
  }
}

// Reads one fixed-size value into out; SQL_NO_DATA counts as a failure here, since failed() lets
// it pass.
template <class T>
bool readFixed(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT cType, T& out, bool& null) {
  SQLLEN ind = 0;
  SQLRETURN rc = SQLGetData(h, col, cType, &out, sizeof out, &ind);
  if (failed(rc) || rc == SQL_NO_DATA) return false;
  null = ind == SQL_NULL_DATA;
  return true;
}

bool readCell(SQLHSTMT h, Engine engine, SQLUSMALLINT col, ReadAs as, Cell& cell) {
  switch (as) {
    case ReadAs::kText:
      return readChars(h, col, cell);
    case ReadAs::kInteger: {
      SQLBIGINT v = 0;
      if (!readFixed(h, col, SQL_C_SBIGINT, v, cell.null)) return false;
      if (!cell.null) cell.text = std::to_string(v);
      return true;
    }
    case ReadAs::kReal: {
      double v = 0;
      if (!readFixed(h, col, SQL_C_DOUBLE, v, cell.null)) return false;
      if (!cell.null) cell.text = doubleText(v);
      return true;
    }
    case ReadAs::kDecimal:
      // Read as the driver's decimal text, so the double is the nearest to the exact value.
      if (!readChars(h, col, cell)) return false;
      if (!cell.null) cell.text = decimalText(cell.text);
      return true;
    case ReadAs::kBit:
      if (!readChars(h, col, cell)) return false;
      // The driver's bit text decides: "0" and "false" become false, and any other value, such as
      // "1", becomes true.
      if (!cell.null) cell.text = (cell.text == "0" || cell.text == "false") ? "false" : "true";
      return true;
    case ReadAs::kDateTime:
      if (engine == Engine::kSqlite) {
        // SQLite keeps date-times as text 'YYYY-MM-DD HH:MM:SS[.fff]' in local time. An empty
        // text reads as 1900-01-01 00:00:00, as SQL Server converts '' to a date-time.
        if (!readChars(h, col, cell)) return false;
        if (cell.null) return true;
        std::optional<LocalDateTime> t = cell.text.empty()
                                             ? std::optional<LocalDateTime>(LocalDateTime{})
                                             : parseDateTime(cell.text);
        // A text that parseDateTime refuses is kept exactly as read.
        if (t) cell.text = dateTimeText(*t);
        return true;
      } else {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!readFixed(h, col, SQL_C_TYPE_TIMESTAMP, ts, cell.null)) return false;
        if (!cell.null) {
          // ODBC gives the fraction in billionths of a second; it is passed on unchanged.
          cell.text =
              dateTimeText(LocalDateTime{ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                         static_cast<std::uint32_t>(ts.fraction)});
        }
        return true;
      }
  }
  // Reached only for a value outside the ReadAs enumerators.
  return false;
}

}  // namespace

Cursor::Cursor(std::unique_ptr<State> state) : state_(std::move(state)) {}
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

std::size_t Cursor::columns() const {
  // A moved-from cursor has no state and reports no columns.
  return state_ ? state_->columns.size() : 0;
}

const std::string& Cursor::error() const {
  // A static empty string, so the returned reference stays valid for a cursor without state.
  static const std::string kNone;
  return state_ ? state_->error : kNone;
}

std::optional<Row> Cursor::next() {
  // After finish the statement handle is null, so calling next again at the end returns nothing at
  // once.
  if (!state_ || !state_->stmt) return std::nullopt;
  SQLHSTMT h = state_->stmt.get();
  SQLRETURN rc = SQLFetch(h);
  if (rc == SQL_NO_DATA) {
    state_->finish();
    return std::nullopt;
  }
  if (failed(rc)) {
    Diagnostics d = detail::diagnose(SQL_HANDLE_STMT, h);
    state_->error = d.text;
    if (d.linkLost) state_->lease.markBroken();
    state_->finish();
    return std::nullopt;
  }
  // Cells start empty and not null; readCell fills each one in column order.
  Row row(state_->columns.size());
  for (std::size_t c = 0; c < row.size(); ++c) {
    if (!readCell(h, state_->engine, static_cast<SQLUSMALLINT>(c + 1), state_->columns[c],
                  row[c])) {
      // One unreadable cell abandons the whole row; rows returned before it stand.
      Diagnostics d = detail::diagnose(SQL_HANDLE_STMT, h);
      state_->error = d.text;
      if (d.linkLost) state_->lease.markBroken();
      state_->finish();
      return std::nullopt;
    }
  }
  return row;
}

pzlib::Result<Cursor> open(Pool& pool, const Statement& stmt, const Args& args) {
  auto state = run(pool, stmt, args);
  if (!state) return state.error();
  return Cursor(std::move(*state));
}

pzlib::Result<std::vector<Row>> query(Pool& pool, const Statement& stmt, const Args& args) {
  pzlib::Result<Cursor> cursor = open(pool, stmt, args);
  if (!cursor) return cursor.error();
  std::vector<Row> rows;
  while (std::optional<Row> row = cursor->next()) rows.push_back(std::move(*row));
  return rows;
}

pzlib::Result<std::optional<Row>> queryOne(Pool& pool, const Statement& stmt, const Args& args) {
  pzlib::Result<Cursor> cursor = open(pool, stmt, args);
  if (!cursor) return cursor.error();
  // Only the first row is fetched. The cursor ends on return, which frees the statement before its
  // lease gives the connection back.
  return cursor->next();
}

pzlib::Result<std::int64_t> execute(Pool& pool, const Statement& stmt, const Args& args) {
  auto state = run(pool, stmt, args);
  if (!state) return state.error();
  SQLLEN count = -1;
  // A failing SQLRowCount is reported as -1, the same as a driver that gives no count.
  if (failed(SQLRowCount((*state)->stmt.get(), &count))) count = -1;
  (*state)->finish();
  return static_cast<std::int64_t>(count);
}

}  // namespace pzdb
