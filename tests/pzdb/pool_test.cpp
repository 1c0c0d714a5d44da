/*
 * Exercises Pool's connection leases on a temporary SQLite database: concurrent use by several
 * threads, failure before the database file exists, and reuse of idle connections. A lease gives
 * its connection back to the idle list on release unless it was marked broken. idleCount exposes
 * that list so the tests can check reuse.
 */
#include "pzdb/pool.hpp"

#include "pzdb/query.hpp"
#include "temp_db.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pzdb {
namespace {

using testing::TempDb;

TEST(Pool, ConcurrentQueriesEachGetAConnection) {
  TempDb db;
  db.run("create table t (n INTEGER, who TEXT)");
  auto pool = db.pool();
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  const Statement insert{.tsql = "insert into t (n, who) values (?, ?)"};
  const Statement count{.tsql = "select count(*) from t where who = ?"};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread counts only its own rows, so after its i-th insert the count must be i+1
    // whatever the other threads have written.
    threads.emplace_back([&, t] {
      const std::string who = "thread" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        if (!execute(*pool, insert, Args{std::to_string(i), who})) ++failures;
        // Keep a cursor open while other threads run their statements.
        pzlib::Result<Cursor> c = open(*pool, count, Args{who});
        if (!c) {
          ++failures;
          continue;
        }
        std::optional<Row> row = c->next();
        if (!row || (*row)[0].text != std::to_string(i + 1)) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  pzlib::Result<std::optional<Row>> total =
      queryOne(*pool, Statement{.tsql = "select count(*) from t"});
  ASSERT_TRUE(total.has_value() && total->has_value());
  // 8 threads times 20 rounds gives 160 rows in all.
  EXPECT_EQ((**total)[0].text, std::to_string(kThreads * kRounds));
  // Connections were reused: never more idle ones than threads that ran at once.
  EXPECT_GE(pool->idleCount(), 1u);
  EXPECT_LE(pool->idleCount(), static_cast<std::size_t>(kThreads));
}

TEST(Pool, ReachesADatabaseCreatedLater) {
  TempDb db;
  auto pool = db.pool();
  pzlib::Result<void> first = pool->ping();
  // The pool's connection text forbids creating the file, so the first ping fails and leaves
  // nothing idle.
  ASSERT_FALSE(first.has_value());
  EXPECT_FALSE(std::filesystem::exists(db.dir() / "TRSQL.db"));  // the failed open made no file
  EXPECT_EQ(pool->idleCount(), 0u);

  db.run("create table xxCODE (Code TEXT)");
  pzlib::Result<void> second = pool->ping();
  EXPECT_TRUE(second.has_value()) << second.error().text;
  EXPECT_EQ(pool->idleCount(), 1u);
}

TEST(Pool, IdleConnectionsAreReused) {
  TempDb db;
  db.run("create table t (a INTEGER)");
  auto pool = db.pool();
  // Sequential queries each take and return the same connection, so only one ends up idle.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(query(*pool, Statement{.tsql = "select a from t"}).has_value());
  }
  EXPECT_EQ(pool->idleCount(), 1u);
  {
    pzlib::Result<Lease> a = pool->acquire();
    pzlib::Result<Lease> b = pool->acquire();
    ASSERT_TRUE(a.has_value() && b.has_value());
    // a takes the single idle connection.
    EXPECT_TRUE(a->reused());
    EXPECT_FALSE(b->reused());  // none idle: a new one is opened
    b->markBroken();            // dropped instead of kept
  }
  // Only a went back to the idle list when the scope ended; the broken b was not kept.
  EXPECT_EQ(pool->idleCount(), 1u);
}

}  // namespace
}  // namespace pzdb
