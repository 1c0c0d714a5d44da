// File: pool.hpp
// A pool of ODBC connections to one catalog. Unbounded, safe for concurrent use: each query
// gets a connection of its own, idle ones are reused, a connection that lost its link is
// dropped, and a new one is opened whenever none is idle, so a database that comes up after
// start-up is reached without a restart. Every call here blocks.
//
//   auto pool = std::make_shared<pzdb::Pool>(pzdb::Engine::kSqlite,
//                                            "DRIVER={SQLite3};Database=./db/TRSQL.db;NoCreat=1;");
//   pzlib::Result<void> ok = pool->ping();
#pragma once

#include "pzdb/statement.hpp"
#include "pzlib/result.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pzdb {

namespace detail {
class Connection;  // one open ODBC connection (odbc.hpp)
struct EnvHandle;
}  // namespace detail

class Pool;

// Lease: one connection taken from a pool; it goes back to the pool's idle list when the
// lease ends, unless markBroken() was called (then it is closed and freed).
class Lease {
 public:
  Lease(Pool& pool, std::unique_ptr<detail::Connection> conn, bool reused);
  ~Lease();
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&&) = delete;
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  detail::Connection& connection() { return *conn_; }
  // reused: the connection was idle in the pool (its link may have gone meanwhile).
  bool reused() const { return reused_; }
  void markBroken() { broken_ = true; }

 private:
  Pool* pool_;
  std::unique_ptr<detail::Connection> conn_;
  bool reused_ = false;
  bool broken_ = false;
};

class Pool {
 public:
  // Creating a pool opens no connection and never fails; `connectionText` is kept as given
  // and is never logged by the pool. `secret` (the password inside the text) is masked in
  // every failure text the pool hands out.
  Pool(Engine engine, std::string connectionText, std::string secret = {});
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  Engine engine() const { return engine_; }

  // acquire: an idle connection, or a newly opened one. Blocks while a connection opens.
  [[nodiscard]] pzlib::Result<Lease> acquire();

  // ping: takes a connection and checks that it answers. Blocks.
  [[nodiscard]] pzlib::Result<void> ping();

  // idleCount: connections waiting for reuse (for tests and the benchmark).
  std::size_t idleCount() const;

 private:
  friend class Lease;
  void giveBack(std::unique_ptr<detail::Connection> conn);

  Engine engine_;
  std::string connectionText_;
  std::string secret_;
  std::unique_ptr<detail::EnvHandle> env_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<detail::Connection>> idle_;
};

}  // namespace pzdb
