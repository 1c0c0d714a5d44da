// The probes and the database start-up step through the built service: a database that comes
// up after start, the demo store, and SQL Server (FreeTDS) against a closed port. Every run's
// log and console are searched for the clear database password.
#include "support/service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::http;
using testsupport::HttpOptions;
using testsupport::HttpReply;

// Written into each ini as the clear password. Every test then checks that it never appears in the
// log or on the console, where the connection text shows it only as asterisks.
constexpr const char* kPassword = "Pw-4711-secret";

// A non-empty KAVELL_SOURCE_DIR takes precedence over the built-in KAVELL_SOURCE_TREE when
// locating the seed files and scripts.
std::string sourceDir() {
  const char* dir = std::getenv("KAVELL_SOURCE_DIR");
  return dir && *dir ? dir : KAVELL_SOURCE_TREE;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// seed: builds <dir>/db/<catalog>.db from the demo seed file with the sqlite3 tool.
void seed(const testsupport::WorkDir& dir, const std::string& catalog, const std::string& file) {
  // The db folder is made first because sqlite3 does not create directories. -bail makes any SQL
  // error give a non-zero exit. A failing ASSERT returns only from seed, not from the calling
  // test.
  fs::create_directories(dir.path() / "db");
  const std::string cmd = "sqlite3 -bail '" + (dir.path() / "db" / (catalog + ".db")).string() +
                          "' < '" + sourceDir() + "/demo/seed/" + file + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The status check is non-fatal, and the body is returned anyway so the caller's comparison also
// reports a failure.
std::string body(int port, const std::string& target, const HttpOptions& options = {}) {
  HttpReply r = http(port, "GET", target, options);
  EXPECT_EQ(r.status, 200u) << target << " " << r.error;
  return r.body;
}

TEST(ProbesService, DatabaseThatComesUpAfterStart) {
  testsupport::WorkDir dir;
  // dbhost points at a db folder that holds no TRSQL.db yet, so the service starts with its
  // database down.
  dir.write(
      "kavell.ini",
      dir.iniWithPorts("dbengine=sqlite\ndbhost=./db\ndbpwd=" + std::string(kPassword) + "\n"));
  dir.write("web/index.html", "<p>home</p>");
  testsupport::Service svc(dir);
  ASSERT_TRUE(svc.running()) << svc.console();

  // NoCreat=1 is part of the expected connection text; the check further down confirms the failed
  // attempts leave no empty TRSQL.db.
  const std::string text = "DRIVER={SQLite3};Database=./db/TRSQL.db;NoCreat=1;Timeout=10000;";
  // Log records end in CR LF, while console lines end in LF, so each is matched with its own line
  // end.
  EXPECT_TRUE(has(svc.log(), " :cntstr: " + text + "\r\n")) << svc.log();
  EXPECT_TRUE(has(svc.log(), " :cntIDMenu: DRIVER={SQLite3};Database=./db/TR62MENU.db;"));
  const std::string console = svc.console();
  EXPECT_TRUE(has(console, " ConnectADO無法連線!!\n")) << console;
  EXPECT_TRUE(has(console, " CntStr: " + text + "\n")) << console;
  EXPECT_TRUE(has(console, " DB 無法連線!!\n")) << console;
  EXPECT_TRUE(has(console, " TR62MENU 無法連線!!\n")) << console;
  EXPECT_FALSE(has(svc.log(), "Connect DB OK. "));

  // Down: both probes fail, pages are still served, and no empty database file appears.
  EXPECT_EQ(body(svc.httpPort(), "/checkdb"), "checkDB查詢錯誤");
  // Only the prefix is compared; the driver's error text that follows it is not fixed.
  const std::string down = body(svc.httpPort(), "/hello");
  EXPECT_EQ(down.rfind("Kavell R.221110 ==> 資料庫檢查錯誤: ", 0), 0u) << down;
  EXPECT_EQ(body(svc.httpPort(), "/"), "<p>home</p>");
  EXPECT_FALSE(fs::exists(dir.path() / "db" / "TRSQL.db"));

  // Up, without a restart.
  seed(dir, "TRSQL", "trsql.sql");
  EXPECT_EQ(body(svc.httpPort(), "/checkdb"), "checkDB OK.");
  EXPECT_EQ(body(svc.httpPort(), "/hello"), "Kavell R.221110 ==> 資料庫檢查OK.");
  const std::string log = svc.log();
  EXPECT_TRUE(has(log, " :checkDB 查詢錯誤: ")) << log;
  EXPECT_TRUE(has(log, " :checkDB OK.\r\n")) << log;
  EXPECT_TRUE(has(log, " :Kavell R.221110 ==> \r\n")) << log;
  EXPECT_TRUE(has(log, " :資料庫檢查OK.\r\n")) << log;
  // Log and console are joined so one search covers both.
  EXPECT_FALSE(has(log + svc.console(), kPassword));
}

// Each test gets a fresh demo working folder built by make-demo.sh, with its ini rewritten for
// free ports.
class DemoStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string cmd =
        sourceDir() + "/scripts/make-demo.sh '" + dir_.path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // The template's settings, with free ports.
    std::ifstream in(dir_.path() / "kavell.ini");
    std::stringstream ini;
    ini << in.rdbuf();
    std::string kept;
    for (std::string line; std::getline(ini, line);) {
      // rfind(x, 0) == 0 tests for a prefix. ServicePort and httpsPort lines are dropped so the
      // ports that iniWithPorts writes are the only ones.
      if (line.rfind("ServicePort=", 0) != 0 && line.rfind("httpsPort=", 0) != 0) {
        kept += line + "\n";
      }
    }
    dir_.write("kavell.ini", dir_.iniWithPorts(kept));
  }
  testsupport::WorkDir dir_;
};

TEST_F(DemoStore, StartsOnTheStoreAndAnswersEveryProbe) {
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  EXPECT_TRUE(has(svc.log(), " :Connect DB OK. \r\n")) << svc.log();
  EXPECT_TRUE(has(svc.log(), " :Connect TR62MENU OK. \r\n")) << svc.log();
  EXPECT_FALSE(has(svc.console(), "無法連線"));

  const int port = svc.httpPort();
  EXPECT_EQ(body(port, "/hello"), "Kavell R.221110 ==> 資料庫檢查OK.");
  EXPECT_EQ(body(port, "/checkdb"), "checkDB OK.");

  // Client log: the header's address, the decoded text, and an empty text without "cmd".
  HttpOptions forwarded;
  // With X-Forwarded-For, the record carries the header's address; the request without it is
  // recorded under the loopback peer 127.0.0.1.
  forwarded.headers = {{"X-Forwarded-For", "192.168.1.20"}};
  EXPECT_EQ(body(port, "/writelog?cmd=ready", forwarded), "OK");
  EXPECT_EQ(body(port, "/writelog"), "OK");
  std::string clientLog;
  // Every file in use/ is concatenated, so the checks do not depend on which dated file name the
  // records went to.
  for (const auto& e : fs::directory_iterator(dir_.path() / "use")) {
    clientLog += dir_.read(fs::path("use") / e.path().filename());
  }
  EXPECT_TRUE(has(clientLog, " :[192.168.1.20][CLIENT]ready\r\n")) << clientLog;
  EXPECT_TRUE(has(clientLog, " :[127.0.0.1][CLIENT]\r\n")) << clientLog;

  // The test page: the same file for every user, as a static file.
  HttpReply amy = http(port, "GET", "/test/amy");
  HttpReply bob = http(port, "GET", "/test/bob");
  EXPECT_EQ(amy.status, 200u);
  EXPECT_EQ(amy.body, dir_.read("custdata/DC.html"));
  EXPECT_EQ(bob.body, amy.body);
  EXPECT_EQ(amy.header("Content-Type").rfind("text/html", 0), 0u);

  // Restart batch: started with /bin/sh in the working folder, answered at once.
  dir_.write("rerun.bat", "echo ran > rerun.out\n");
  EXPECT_EQ(body(port, "/rerun"), "即將重啟服務...");
  // The reply comes before the batch has run, so this polls every 50 ms for up to 5 s, stopping
  // once rerun.out has content.
  for (int i = 0; i < 100 && dir_.read("rerun.out").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(dir_.read("rerun.out"), "ran\n");
  EXPECT_TRUE(has(svc.log(), " :rerun\r\n"));
  // Once the batch is gone, /rerun answers with its not-found text and the service must still be
  // running.
  fs::remove(dir_.path() / "rerun.bat");
  EXPECT_EQ(body(port, "/rerun"), "沒有找到rerun.bat !!!");
  EXPECT_TRUE(svc.running());
}

TEST_F(DemoStore, ProbesAnswerUnderConcurrentRequests) {
  testsupport::Service svc(dir_);
  ASSERT_TRUE(svc.running()) << svc.console();
  std::vector<std::thread> clients;
  std::atomic<int> wrong{0};
  // 8 threads each send 10 requests, 80 in all, alternating /hello and /checkdb by the parity of t
  // + i, so both probes run at once. wrong is atomic because every thread increments it.
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const bool hello = (t + i) % 2 == 0;
        HttpReply r = http(svc.httpPort(), "GET", hello ? "/hello" : "/checkdb");
        if (r.body != (hello ? "Kavell R.221110 ==> 資料庫檢查OK." : "checkDB OK.")) ++wrong;
      }
    });
  }
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ProbesService, SqlServerAgainstAClosedPort) {
  testsupport::WorkDir dir;
  // A port from freePort is used with nothing listening on it, so the FreeTDS connection fails.
  const int closed = testsupport::freePort();
  dir.write("kavell.ini",
            dir.iniWithPorts("dbengine=sqlserver\ndbhost=127.0.0.1," + std::to_string(closed) +
                             "\ndbuser=posu\ndbpwd=" + kPassword + "\n"));
  testsupport::Service svc(dir);
  ASSERT_TRUE(svc.running()) << svc.console();

  // The port moves from dbhost's "host,port" form into its own Port= key, and PWD shows only
  // asterisks.
  const std::string masked = "DRIVER={FreeTDS};Server=127.0.0.1;Port=" + std::to_string(closed) +
                             ";Database=TRSQL;UID=posu;PWD=**************;ClientCharset=UTF-8;";
  const std::string log = svc.log();
  EXPECT_TRUE(has(log, " :cntstr: " + masked + "\r\n")) << log;
  EXPECT_TRUE(
      has(log, " :cntIDMenu: DRIVER={FreeTDS};Server=127.0.0.1;Port=" + std::to_string(closed) +
                   ";Database=TR62MENU;UID=posu;PWD=**************;"))
      << log;
  const std::string console = svc.console();
  EXPECT_TRUE(has(console, " ConnectADO無法連線!!\n")) << console;
  EXPECT_TRUE(has(console, " CntStr: " + masked + "\n")) << console;
  EXPECT_TRUE(has(console, " DB 無法連線!!\n")) << console;
  EXPECT_TRUE(has(console, " TR62MENU 無法連線!!\n")) << console;

  EXPECT_EQ(body(svc.httpPort(), "/checkdb"), "checkDB查詢錯誤");
  const std::string hello = body(svc.httpPort(), "/hello");
  EXPECT_EQ(hello.rfind("Kavell R.221110 ==> 資料庫檢查錯誤: ", 0), 0u) << hello;
  // Beyond the prefix, the reply must carry some error text, and that text must not include the
  // password.
  EXPECT_GT(hello.size(), std::string("Kavell R.221110 ==> 資料庫檢查錯誤: ").size());
  EXPECT_FALSE(has(hello, kPassword));
  EXPECT_FALSE(has(svc.log() + svc.console(), kPassword));
}

}  // namespace
