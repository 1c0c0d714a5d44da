// The kitchen queue statement alone, through the service's pool, from many threads at once:
// the baseline that bench/kds.sh sets /qrykds/0/* against.
//
//   kds_bench <folder holding TRSQL.db> [threads=64] [seconds=10]
//   -> "statements/s 1234.5" and "p99_ms 12.3"
#include "kavell/kitchen/statements.hpp"
#include "pzdb/pool.hpp"
#include "pzdb/query.hpp"
#include "pzlib/clock.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Per-thread results, so workers never share a container during the run.
struct Tally {
  std::vector<double> millis;
  std::size_t failures = 0;
};

// Repeats the kitchen queue statement with argument 0 until `until`, timing only the query call. A
// result whose row count differs from wantRows counts as a failure, so a table that changes during
// the run shows up as failures rather than as skewed timings.
void work(pzdb::Pool& pool, Clock::time_point until, std::size_t wantRows, Tally& tally) {
  while (Clock::now() < until) {
    // Args are rebuilt on every pass, and that cost stays outside the span timed between t0 and
    // t1.
    pzdb::Args args;
    args.addInt("0");
    const auto t0 = Clock::now();
    pzlib::Result<std::vector<pzdb::Row>> rows =
        pzdb::query(pool, kavell::kitchen::sql::kQueueAll, args);
    const auto t1 = Clock::now();
    if (!rows || rows->size() != wantRows) {
      ++tally.failures;
      continue;
    }
    tally.millis.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  pzlib::settleLocalTime();  // as the service does at start
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder holding TRSQL.db> [threads] [seconds]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int threads = argc > 2 ? std::atoi(argv[2]) : 64;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
  // The connection text is spelled out here and points the pool at TRSQL.db inside the given
  // folder.
  pzdb::Pool pool(pzdb::Engine::kSqlite,
                  "DRIVER={SQLite3};Database=" + folder + "/TRSQL.db;NoCreat=1;");

  pzdb::Args args;
  args.addInt("0");
  pzlib::Result<std::vector<pzdb::Row>> first =
      pzdb::query(pool, kavell::kitchen::sql::kQueueAll, args);
  if (!first) {
    std::fprintf(stderr, "query failed: %s\n", first.error().text.c_str());
    return 1;
  }
  // The row count of this first, untimed query becomes the expected count for every later query.
  const std::size_t wantRows = first->size();

  // Warm-up: every thread opens its connection before the measured run.
  std::vector<Tally> tallies(static_cast<std::size_t>(threads));
  {
    std::vector<std::thread> warmers;
    const auto until = Clock::now() + std::chrono::seconds(1);
    for (Tally& t : tallies)
      warmers.emplace_back(work, std::ref(pool), until, wantRows, std::ref(t));
    for (std::thread& t : warmers) t.join();
  }
  // Resetting every Tally discards the warm-up samples and failures, so only the measured run is
  // reported.
  tallies.assign(static_cast<std::size_t>(threads), Tally{});

  // Elapsed time runs from here to after the last join. Statements/s therefore divides by the real
  // span, which can pass `seconds` by up to the slowest thread's last statement.
  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> workers;
  for (Tally& t : tallies) workers.emplace_back(work, std::ref(pool), until, wantRows, std::ref(t));
  for (std::thread& t : workers) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> all;
  std::size_t failures = 0;
  for (const Tally& t : tallies) {
    all.insert(all.end(), t.millis.begin(), t.millis.end());
    failures += t.failures;
  }
  if (all.empty()) {
    std::fprintf(stderr, "no statement completed\n");
    return 1;
  }
  std::sort(all.begin(), all.end());
  // The list is sorted ascending, so index size*99/100 is the 99th percentile: 150 samples give
  // index 148. The min keeps the index inside the list.
  const double p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  std::printf("rows %zu\nstatements %zu\nfailures %zu\nstatements/s %.1f\np99_ms %.2f\n", wantRows,
              all.size(), failures, static_cast<double>(all.size()) / elapsed, p99);
  // Any failure, including a changed row count, makes the exit code 1 even though the figures are
  // still printed.
  return failures == 0 ? 0 : 1;
}
