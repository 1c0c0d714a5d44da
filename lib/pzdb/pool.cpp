/*
 * Connections are handed out through Lease objects and taken back when a lease ends. acquire pops
 * the idle connection returned last while holding the mutex; when none is idle, it opens a new one
 * with the lock released. The Lease destructor puts a live, unbroken connection back through
 * giveBack. The mutex guards only the idle list; the environment, connection text and secret are
 * set at construction and only read afterwards.
 */
#include "pzdb/pool.hpp"

#include "pzdb/odbc.hpp"
#include "pzdb/query.hpp"

#include <utility>

namespace pzdb {

Lease::Lease(Pool& pool, std::unique_ptr<detail::Connection> conn, bool reused)
    : pool_(&pool), conn_(std::move(conn)), reused_(reused) {}

// The moved-from lease keeps a null connection, so its destructor returns at once and the
// connection goes back only once.
Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_),
      conn_(std::move(other.conn_)),
      reused_(other.reused_),
      broken_(other.broken_) {}

Lease::~Lease() {
  if (!conn_) return;
  if (broken_ || !conn_->alive()) return;  // conn_ frees (and disconnects) it
  pool_->giveBack(std::move(conn_));
}

Pool::Pool(Engine engine, std::string connectionText, std::string secret)
    : engine_(engine),
      connectionText_(std::move(connectionText)),
      secret_(std::move(secret)),
      env_(detail::makeEnv()) {}

Pool::~Pool() = default;

pzlib::Result<Lease> Pool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<detail::Connection> conn = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(conn), true);
    }
  }
  if (!env_) return pzlib::Failure{"ODBC environment could not be created"};
  // Opened outside the lock: a slow or hanging connect holds up no other query.
  pzlib::Result<std::unique_ptr<detail::Connection>> conn =
      detail::connect(*env_, connectionText_, secret_);
  if (!conn) return conn.error();
  return Lease(*this, std::move(*conn), false);
}

pzlib::Result<void> Pool::ping() {
  static constexpr Statement kPing{.tsql = "SELECT 1"};
  pzlib::Result<std::optional<Row>> row = queryOne(*this, kPing);
  if (!row) return row.error();
  return {};
}

std::size_t Pool::idleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

void Pool::giveBack(std::unique_ptr<detail::Connection> conn) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(conn));
}

}  // namespace pzdb
