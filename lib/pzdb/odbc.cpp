/*
 * Wraps raw ODBC handles. HandleDeleter frees them, disconnecting a connection first. makeEnv
 * allocates an environment, connect allocates and connects a connection, and newStatement
 * allocates a statement on one. On failure each turns the driver's diagnostic records into one
 * text via diagnose, which also flags a lost link, and connect masks the password in that text.
 */
#include "pzdb/odbc.hpp"

#include "pzlib/mask.hpp"

#include <string_view>

namespace pzdb::detail {

void HandleDeleter::operator()(SQLHANDLE h) const {
  // A null handle is skipped, so an empty Handle can be destroyed.
  if (!h) return;
  if (type == SQL_HANDLE_DBC) SQLDisconnect(h);
  SQLFreeHandle(type, h);
}

namespace {

bool containsFold(std::string_view text, std::string_view word) {
  // Compares ASCII letters without regard to case, byte by byte; all other bytes must match
  // exactly.
  auto lower = [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

Diagnostics diagnose(SQLSMALLINT type, SQLHANDLE h) {
  Diagnostics d;
  for (SQLSMALLINT rec = 1; rec <= 20; ++rec) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR msg[1024] = {};
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRec(type, h, rec, state, &native, msg, sizeof msg, &len);
    // SQL_NO_DATA after the last record ends the loop, and at most 20 records are read.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    const std::string_view sqlState(reinterpret_cast<const char*>(state));
    const std::string_view message(reinterpret_cast<const char*>(msg));
    if (!d.text.empty()) d.text += "; ";
    d.text += message;
    d.text += " (";
    d.text += sqlState;
    d.text += ")";
    // SQLSTATE class 08 is a connection exception; the message checks catch drivers that report a
    // broken link under another state.
    if (sqlState.starts_with("08") || containsFold(message, "communication link") ||
        containsFold(message, "connection is dead") || containsFold(message, "broken pipe")) {
      d.linkLost = true;
    }
  }
  if (d.text.empty()) d.text = "unknown ODBC error";
  return d;
}

std::unique_ptr<EnvHandle> makeEnv() {
  SQLHANDLE env = SQL_NULL_HANDLE;
  if (failed(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return nullptr;
  auto owner = std::make_unique<EnvHandle>(EnvHandle{Handle(env, HandleDeleter{SQL_HANDLE_ENV})});
  // ODBC 3 behaviour is requested before any connection is allocated on this environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return owner;
}

bool Connection::alive() const {
  SQLUINTEGER dead = SQL_CD_FALSE;
  SQLRETURN rc = SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
  return failed(rc) || dead != SQL_CD_TRUE;  // a driver that cannot tell is trusted
}

pzlib::Result<std::unique_ptr<Connection>> connect(const EnvHandle& env, const std::string& text,
                                                   const std::string& secret) {
  SQLHANDLE dbc = SQL_NULL_HANDLE;
  if (failed(SQLAllocHandle(SQL_HANDLE_DBC, env.env.get(), &dbc))) {
    // The password is masked in the diagnostic text before it is returned.
    return pzlib::Failure{pzlib::maskIn(diagnose(SQL_HANDLE_ENV, env.env.get()).text, secret)};
  }
  // Owned from here on; the disconnect of a handle that never connected is a harmless no-op.
  Handle owned(dbc, HandleDeleter{SQL_HANDLE_DBC});
  // A copy is needed because SQLDriverConnect takes a writable buffer.
  std::string conn = text;
  SQLSMALLINT outLen = 0;
  SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(conn.data()),
                                  static_cast<SQLSMALLINT>(conn.size()), nullptr, 0, &outLen,
                                  SQL_DRIVER_NOPROMPT);
  if (failed(rc)) {
    return pzlib::Failure{pzlib::maskIn(diagnose(SQL_HANDLE_DBC, dbc).text, secret)};
  }
  return std::make_unique<Connection>(std::move(owned));
}

pzlib::Result<Handle> newStatement(Connection& conn, Diagnostics* diag) {
  SQLHANDLE stmt = SQL_NULL_HANDLE;
  if (failed(SQLAllocHandle(SQL_HANDLE_STMT, conn.handle(), &stmt))) {
    Diagnostics d = diagnose(SQL_HANDLE_DBC, conn.handle());
    // diag is optional; a caller that passes it also sees linkLost, not just the text.
    if (diag) *diag = d;
    return pzlib::Failure{d.text};
  }
  return Handle(stmt, HandleDeleter{SQL_HANDLE_STMT});
}

}  // namespace pzdb::detail
