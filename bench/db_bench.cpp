// The probe statements alone, through the service's pool, from many threads at once: the
// baseline that bench/db.sh sets /hello and /checkdb against. Like the probes, each run opens
// the result and closes it without reading a row.
//
//   db_bench <folder holding TRSQL.db> <hello|checkdb> [threads=64] [seconds=10]
//   -> "statements/s 1234.5", "p99_ms 12.3" and "cpu_us 19.8" (processor time, user plus
//      system, spent per statement over the measured run)
#include "kavell/probes/probes.hpp"
#include "pzdb/connect.hpp"
#include "pzdb/pool.hpp"
#include "pzdb/query.hpp"
#include "pzlib/clock.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// cpuSeconds: the processor time of the whole process so far, user plus system.
double cpuSeconds() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

struct Tally {
  std::vector<double> millis;
  std::size_t failures = 0;
};

void work(pzdb::Pool& pool, const pzdb::Statement& stmt, Clock::time_point until, Tally& tally) {
  while (Clock::now() < until) {
    const auto t0 = Clock::now();
    bool ok = pzdb::open(pool, stmt).has_value();  // the cursor closes at once
    const auto t1 = Clock::now();
    if (!ok) {
      ++tally.failures;
      continue;
    }
    tally.millis.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  pzlib::settleLocalTime();  // as the service does at start
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <folder holding TRSQL.db> <hello|checkdb> [threads] [seconds]\n",
                 argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const std::string which = argv[2];
  const int threads = argc > 3 ? std::atoi(argv[3]) : 64;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 10;
  const pzdb::Statement& stmt =
      which == "hello" ? kavell::probes::kHelloQuery : kavell::probes::kCheckDbQuery;
  const pzdb::DbLogin login{pzdb::Engine::kSqlite, "SQLite3", folder, "", ""};
  pzdb::Pool pool(pzdb::Engine::kSqlite, pzdb::connectionText(login, "TRSQL").clear);
  if (pzlib::Result<pzdb::Cursor> first = pzdb::open(pool, stmt); !first) {
    std::fprintf(stderr, "query failed: %s\n", first.error().text.c_str());
    return 1;
  }

  // Warm-up: every thread opens its connection before the measured run.
  std::vector<Tally> tallies(static_cast<std::size_t>(threads));
  {
    std::vector<std::thread> warmers;
    const auto until = Clock::now() + std::chrono::seconds(1);
    for (Tally& t : tallies) {
      warmers.emplace_back(work, std::ref(pool), std::cref(stmt), until, std::ref(t));
    }
    for (std::thread& t : warmers) t.join();
  }
  tallies.assign(static_cast<std::size_t>(threads), Tally{});

  const double cpuStart = cpuSeconds();
  const auto start = Clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> workers;
  for (Tally& t : tallies) {
    workers.emplace_back(work, std::ref(pool), std::cref(stmt), until, std::ref(t));
  }
  for (std::thread& t : workers) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuStart;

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
  const double p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  const auto count = static_cast<double>(all.size());
  std::printf("statements %zu\nfailures %zu\nstatements/s %.1f\np99_ms %.2f\ncpu_us %.1f\n",
              all.size(), failures, count / elapsed, p99, cpu * 1e6 / count);
  return failures == 0 ? 0 : 1;
}
