// File: odbc.hpp
// The ODBC handles of the pool, each owned by a unique_ptr whose deleter frees it, and the
// driver's diagnostics as text. Internal to pzdb.
#pragma once

#include "pzlib/result.hpp"

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

namespace pzdb::detail {

// HandleDeleter frees one ODBC handle of the given type; a connection handle is disconnected
// first, a statement handle has its cursor closed by the free.
struct HandleDeleter {
  SQLSMALLINT type;
  void operator()(SQLHANDLE h) const;
};

using Handle = std::unique_ptr<void, HandleDeleter>;

// Diagnostics: the driver's messages for a handle, and whether they say the link is gone.
struct Diagnostics {
  std::string text;       // "message (SQLSTATE)" joined by "; "
  bool linkLost = false;  // SQLSTATE class 08, or the driver says the connection is dead
};

Diagnostics diagnose(SQLSMALLINT type, SQLHANDLE h);

// failed: SQLRETURN is neither SQL_SUCCESS nor SQL_SUCCESS_WITH_INFO (SQL_NO_DATA counts as
// success here; callers that care test it themselves).
inline bool failed(SQLRETURN rc) {
  return rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO && rc != SQL_NO_DATA;
}

struct EnvHandle {
  Handle env;
};

// makeEnv: an ODBC 3 environment; nothing when the driver manager refuses.
std::unique_ptr<EnvHandle> makeEnv();

// Connection: one open connection.
class Connection {
 public:
  explicit Connection(Handle dbc) : dbc_(std::move(dbc)) {}
  SQLHDBC handle() const { return dbc_.get(); }

  // alive: the driver still thinks the link is up (SQL_ATTR_CONNECTION_DEAD where known).
  bool alive() const;

 private:
  Handle dbc_;
};

// connect: opens a connection with the given text. `secret` is masked in the failure text.
pzlib::Result<std::unique_ptr<Connection>> connect(const EnvHandle& env, const std::string& text,
                                                   const std::string& secret);

// newStatement: a statement handle on the connection.
pzlib::Result<Handle> newStatement(Connection& conn, Diagnostics* diag);

}  // namespace pzdb::detail
