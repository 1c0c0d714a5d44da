// The probe operations called directly, with a SQLite pool and a temporary working folder.
#include "kavell/probes/probes.hpp"

#include "pzdb/connect.hpp"
#include "pzdb/pool.hpp"
#include "pzlib/log.hpp"
#include "tests/pzdb/temp_db.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace kavell::probes {
namespace {

namespace fs = std::filesystem;
using pzdb::testing::TempDb;

// Binary mode keeps the CR LF line ends. A missing file gives "".
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs each test in its own working folder (the operations use relative paths) with its own
// daily log, in UTC.
class Probes : public ::testing::Test {
 protected:
  // TZ=UTC fixes local time, so dated file names and record stamps are predictable. The previous
  // folder is saved so TearDown can return to it, and use/ is created because clientlog writes
  // there.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    old_ = fs::current_path();
    fs::current_path(db_.dir());
    fs::create_directories("use");
    pzlib::setLogFile((db_.dir() / "daily.log").string());
    // The probes reach the temporary database only through this pool.
    sh_.mCnt = db_.pool();
  }
  // TearDown runs before the members are destroyed, so the process leaves db_'s folder before that
  // folder is removed.
  void TearDown() override { fs::current_path(old_); }

  std::string log() const { return slurp(db_.dir() / "daily.log"); }

  TempDb db_;
  Shared sh_;
  fs::path old_;
};

// The target is split at the first '?', so "/writelog?cmd=x" gives path "/writelog" and rawQuery
// "cmd=x"; without a '?', rawQuery keeps its default. The fixed peerAddress is what records show
// when no X-Forwarded-For is sent.
web::Request get(std::string target) {
  web::Request req;
  req.method = "GET";
  const std::size_t q = target.find('?');
  req.path = target.substr(0, q);
  if (q != std::string::npos) req.rawQuery = target.substr(q + 1);
  req.target = std::move(target);
  req.peerAddress = "192.168.1.20";
  return req;
}

TEST_F(Probes, HelloAndCheckDbWithTheDatabaseDown) {
  web::Reply hello = doHello(get("/hello"), sh_);
  const std::string prefix = "Kavell R.221110 ==> 資料庫檢查錯誤: ";
  ASSERT_EQ(hello.body.rfind(prefix, 0), 0u) << hello.body;
  // The error text after the prefix is looked up in the log below, showing that the reply and the
  // log carry the same text.
  const std::string error = hello.body.substr(prefix.size());
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(checkDB(get("/checkdb"), sh_).body, "checkDB查詢錯誤");
  const std::string l = log();
  EXPECT_NE(l.find(" :Kavell R.221110 ==> \r\n"), std::string::npos) << l;
  EXPECT_NE(l.find(" :資料庫檢查錯誤: " + error + "\r\n"), std::string::npos) << l;
  EXPECT_NE(l.find(" :checkDB 查詢錯誤: "), std::string::npos) << l;
  EXPECT_TRUE(hello.headers.empty());
}

TEST_F(Probes, HelloAndCheckDbOnTheirTables) {
  // Only xxparam exists at first, so /hello succeeds while /checkdb fails on xxCODE.
  db_.run("create table xxparam (rno INTEGER, paramid TEXT, paramvalue TEXT)");
  EXPECT_EQ(doHello(get("/hello"), sh_).body, "Kavell R.221110 ==> 資料庫檢查OK.");
  // /checkdb needs xxCODE, which is still missing.
  EXPECT_EQ(checkDB(get("/checkdb"), sh_).body, "checkDB查詢錯誤");
  EXPECT_NE(log().find("checkDB 查詢錯誤: [SQLite]no such table: xxCODE"), std::string::npos)
      << log();

  db_.run("create table xxCODE (CodeType TEXT, Code TEXT, Dscp TEXT)");
  db_.run("insert into xxCODE values ('UserID', '1', 'amy'), ('UserID', '2', 'bob')");
  EXPECT_EQ(checkDB(get("/checkdb"), sh_).body, "checkDB OK.");
  EXPECT_NE(log().find(" :資料庫檢查OK.\r\n"), std::string::npos);
  EXPECT_NE(log().find(" :checkDB OK.\r\n"), std::string::npos);
  // After several probes, one idle connection shows each query returned the same connection to the
  // pool.
  EXPECT_EQ(sh_.mCnt->idleCount(), 1u);  // results closed, the one connection reused
}

TEST_F(Probes, NoPoolIsAFailureNotACrash) {
  // A default Shared has no pool; both probes must still answer with their error texts.
  Shared none;
  EXPECT_EQ(checkDB(get("/checkdb"), none).body, "checkDB查詢錯誤");
  EXPECT_EQ(doHello(get("/hello"), none).body.rfind("Kavell R.221110 ==> 資料庫檢查錯誤: ", 0), 0u);
}

TEST(ClientLogRecord, DatedFileAndRecordForm) {
  setenv("TZ", "UTC", 1);
  tzset();
  using namespace std::chrono;
  // lateNight is 23:59:59 UTC; two seconds later the date rolls over, so the file name changes.
  // File names use compact digits, while records use slashes.
  const sys_seconds lateNight = sys_days{2022y / 11 / 10} + 23h + 59min + 59s;
  const sys_seconds afterMidnight = lateNight + 2s;
  EXPECT_EQ(clientLogPath(lateNight), "./use/20221110.log");
  EXPECT_EQ(clientLogPath(afterMidnight), "./use/20221111.log");
  EXPECT_EQ(clientLogRecord(lateNight, "192.168.1.20", "ready"),
            "2022/11/10 23:59:59 :[192.168.1.20][CLIENT]ready\r\n");
  // A comma-separated forwarded list is written as given, and an empty text leaves nothing after
  // [CLIENT].
  EXPECT_EQ(clientLogRecord(afterMidnight, "10.0.0.1, 10.0.0.2", ""),
            "2022/11/11 00:00:01 :[10.0.0.1, 10.0.0.2][CLIENT]\r\n");
}

TEST_F(Probes, ClientLogAppendsOneRecordPerRequest) {
  struct Case {
    const char* target;
    const char* forwarded;  // nullptr: no header
    const char* wantTail;
  };
  const Case kCases[] = {
      {"/writelog?cmd=ready", nullptr, ":[192.168.1.20][CLIENT]ready\r\n"},
      {"/writelog", nullptr, ":[192.168.1.20][CLIENT]\r\n"},
      {"/writelog?cmd=%E5%87%BA%E9%A4%90+ok&cmd=second", "203.0.113.9",
       ":[203.0.113.9][CLIENT]出餐 ok\r\n"},
  };
  std::string want;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.target);
    web::Request req = get(c.target);
    if (c.forwarded) req.headers.push_back({"X-Forwarded-For", c.forwarded});
    web::Reply r = clientlog(req, sh_);
    EXPECT_EQ(r.body, "OK");
    want += c.wantTail;
  }
  const std::string path = clientLogPath(std::chrono::system_clock::now());
  const std::string text = slurp(path);
  // Strip the time stamps ("YYYY/MM/DD hh:mm:ss ") of the three records.
  std::string tails;
  std::istringstream lines(text);
  // substr(20) drops the 19-character stamp and its trailing space. getline removes only the \n,
  // so each kept \r plus the added "\n" matches the \r\n in wantTail.
  for (std::string line; std::getline(lines, line);) tails += line.substr(20) + "\n";
  EXPECT_EQ(tails, want);
  EXPECT_EQ(log().find("CLIENT"), std::string::npos);  // nothing in the daily log
}

TEST_F(Probes, ClientLogWithoutItsFolderAnswersError) {
  // Without use/, opening the dated file fails. stderr is captured to check that both the open and
  // the write failures are reported.
  fs::remove_all("use");
  ::testing::internal::CaptureStderr();
  web::Reply r = clientlog(get("/writelog?cmd=x"), sh_);
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r.body, "Error");
  EXPECT_NE(console.find("open ./use/"), std::string::npos) << console;
  EXPECT_NE(console.find("write ./use/"), std::string::npos) << console;
}

TEST_F(Probes, RerunWithoutBatchFileStartsNothing) {
  // "rerun" is logged even when no batch file exists.
  EXPECT_EQ(doRerun(get("/rerun"), sh_).body, "沒有找到rerun.bat !!!");
  EXPECT_NE(log().find(" :rerun\r\n"), std::string::npos);
}

TEST_F(Probes, RerunStartsTheBatchDetached) {
  // The batch waits until the test has its reply (at most 5 s), then records its session.
  std::ofstream("rerun.bat") << "i=0; while [ ! -f go ] && [ $i -lt 100 ]; do sleep 0.05; "
                                "i=$((i+1)); done\n"
                                "cut -d' ' -f6 /proc/$$/stat > session.txt\n"
                                "echo done > started.txt\n";
  const auto begin = std::chrono::steady_clock::now();
  web::Reply r = doRerun(get("/rerun"), sh_);
  EXPECT_EQ(r.body, "即將重啟服務...");
  // Under 2.5 s shows that doRerun returned without waiting for the batch, which would otherwise
  // hold for up to 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(2500));  // no wait
  // started.txt is still absent, which proves the reply came while the batch was waiting for "go".
  EXPECT_FALSE(fs::exists("started.txt"));
  std::ofstream("go") << "";
  // Waits up to 200 × 50 ms, 10 s, for the batch to finish after "go" appears.
  for (int i = 0; i < 200 && !fs::exists("started.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists("started.txt"));
  // A session ID different from the test's own shows the batch was started in a new session.
  EXPECT_NE(std::stol(slurp("session.txt")), static_cast<long>(getsid(0)));  // own session
  // The middle process was reaped and the batch is not our child: nothing left to wait for.
  errno = 0;
  // waitpid(-1, ..., WNOHANG) failing with ECHILD means this process has no children at all,
  // neither running nor unreaped.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(Probes, TestPageIsTheSameFileForEveryUser) {
  // Without custdata/DC.html, any user gets a 404 with a plain-text body.
  web::Reply missing = testHTML(get("/test/amy"), sh_);
  EXPECT_EQ(missing.status, 404u);
  EXPECT_EQ(missing.body, "404 page not found");

  fs::create_directories("custdata");
  std::ofstream("custdata/DC.html") << "<html>DC</html>";
  // Two different users must both receive the same file as text/html.
  for (const char* user : {"/test/amy", "/test/bob"}) {
    SCOPED_TRACE(user);
    web::Reply r = testHTML(get(user), sh_);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body, "<html>DC</html>");  // a small page goes out from memory
    const web::Header* type = r.find("Content-Type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->value.rfind("text/html", 0), 0u);
  }
}

}  // namespace
}  // namespace kavell::probes
