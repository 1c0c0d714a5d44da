/*
 * Tests pzlib's log record and console formats, and how it picks and writes the daily log file.
 * The format tests build timestamps from local calendar fields, so the expected strings hold in
 * any time zone. The folder tests run inside a temporary working folder for each process, because
 * the chosen path is relative ("./log/..."). Each folder test sets the target with chooseLogFile
 * or setLogFile before calling Log.
 */
#include "pzlib/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds a time point from local calendar fields through mktime. A tm_isdst of -1 lets mktime
// decide whether daylight saving applies, so 2022-11-10 08:15:02 formats back to those same local
// fields.
pzlib::SystemTime localTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Reads the whole file as raw bytes. A missing file gives an empty string, because the failed
// stream yields an empty iterator range.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LogForms, RecordAndConsoleLine) {
  const auto t = localTime(2022, 11, 10, 8, 15, 2);
  // A record is the date, the time, " :", the message unchanged and CRLF. An empty message still
  // gets the frame, and an embedded newline is not escaped.
  EXPECT_EQ(pzlib::logRecord(t, "Connect DB OK. "), "2022/11/10 08:15:02 :Connect DB OK. \r\n");
  EXPECT_EQ(pzlib::logRecord(t, ""), "2022/11/10 08:15:02 :\r\n");
  EXPECT_EQ(pzlib::logRecord(t, "a\nb"), "2022/11/10 08:15:02 :a\nb\r\n");
  // The console form has no colon and ends with a bare LF instead of CRLF.
  EXPECT_EQ(pzlib::consoleForm(t, "pzdb init."), "2022/11/10 08:15:02 pzdb init.\n");
  EXPECT_EQ(pzlib::dateDigits(localTime(2023, 1, 2, 23, 59, 0)), "20230102");
}

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes apart. TearDown must restore the
    // old working directory before remove_all, so the process is not left inside a deleted folder.
    dir_ = fs::temp_directory_path() / ("log-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

// The file name comes from the time passed to chooseLogFile, and chooseLogFile itself creates the
// log folder.
TEST_F(LogFolder, ChoosesLogFolderNamedByStartDay) {
  pzlib::chooseLogFile(localTime(2022, 11, 10, 23, 59, 0));
  EXPECT_EQ(pzlib::LogFile(), "./log/20221110.log");
  EXPECT_TRUE(fs::is_directory(dir_ / "log"));
  pzlib::Log("after midnight");  // the file stays the start day's
  EXPECT_TRUE(fs::exists(dir_ / "log" / "20221110.log"));
}

TEST_F(LogFolder, FallsBackToWorkingFolderWhenLogFolderCannotBeMade) {
  // A dangling symlink: nothing exists at ./log and mkdir cannot create it, even as root.
  fs::create_symlink(dir_ / "missing" / "deeper", dir_ / "log");
  pzlib::chooseLogFile(localTime(2022, 11, 10, 8, 0, 0));
  EXPECT_EQ(pzlib::LogFile(), "./20221110.log");
}

TEST_F(LogFolder, AFileNamedLogMakesWritesFailWithoutStopping) {
  // A plain file named "log" blocks the folder. The chosen path still points under ./log, and the
  // unchanged file content shows that Log neither wrote into the file nor replaced it.
  std::ofstream("log") << "not a folder";
  pzlib::chooseLogFile(localTime(2022, 11, 10, 8, 0, 0));
  EXPECT_EQ(pzlib::LogFile(), "./log/20221110.log");
  pzlib::Log("lost");  // only a console line; must not throw or crash
  EXPECT_EQ(slurp(dir_ / "log"), "not a folder");
}

TEST_F(LogFolder, ConcurrentRecordsStayWhole) {
  // Eight threads write 200 records each, 1600 in all. The regex counts records that are whole.
  // The size check needs every record to be exactly 32 bytes of frame plus 300 x's, which is 332
  // bytes, for 531200 bytes in total. Any torn or interleaved write would break one check or the
  // other.
  pzlib::setLogFile((dir_ / "c.log").string());
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        pzlib::Log("thread " + std::to_string(t) + " " + std::string(300, 'x'));
    });
  }
  for (auto& th : threads) th.join();
  const std::string text = slurp(dir_ / "c.log");
  const std::regex record(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d :thread \d x{300}\r\n)");
  size_t count = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), record);
       it != std::sregex_iterator(); ++it) {
    ++count;
  }
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(text.size(),
            count * std::string("2022/11/10 08:15:02 :thread 0 \r\n").size() + count * 300);
}

}  // namespace
