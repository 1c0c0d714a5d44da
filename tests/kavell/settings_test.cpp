/*
 * Checks readSettings against an INI file in a per-process temporary folder: a missing file and a
 * file whose only value is empty both give the built-in defaults, and keys set in the file
 * override them. SetUp points the library log at a file in the same folder so each test can read
 * back what readSettings logged, and TearDown deletes the folder together with that log.
 */
#include "kavell/settings.hpp"

#include "pzlib/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes apart, but tests in one process share the
    // folder, so TearDown must remove it each time.
    dir_ = fs::temp_directory_path() / ("settings-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    pzlib::setLogFile((dir_ / "t.log").string());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path() const { return (dir_ / "kavell.ini").string(); }
  std::string log() const {
    std::ifstream in(dir_ / "t.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_;
};

TEST_F(SettingsFile, MissingFileAndEmptyFileGiveTheSameDefaults) {
  const kavell::Settings missing = kavell::readSettings(path());
  EXPECT_EQ(log(), "");  // nothing is logged without a file
  // An explicitly empty storeid still gives "Kavell", so an empty value counts as unset.
  std::ofstream(path()) << "# nothing set\nstoreid=\"\"\n";
  const kavell::Settings empty = kavell::readSettings(path());
  for (const kavell::Settings& s : {missing, empty}) {
    EXPECT_EQ(s.ServicePort, "3311");
    EXPECT_EQ(s.httpsPort, "3399");
    EXPECT_EQ(s.ZRSrvIP, "127.0.0.1");
    EXPECT_EQ(s.dbhost, "(local)");
    EXPECT_EQ(s.posterpath, "C:/VDItemImg/poster");
    EXPECT_EQ(s.menupath, "C:/VDItemImg/ItemJPG");
    EXPECT_EQ(s.phppath, "C:/VDItemImg/Upload");
    EXPECT_EQ(s.storeid, "Kavell");
    EXPECT_EQ(s.hidemenutype, "");
    EXPECT_EQ(s.dbpwd, "");
    EXPECT_EQ(s.dbengine, "sqlserver");
    EXPECT_EQ(s.dbdriver, "FreeTDS");
    EXPECT_EQ(s.zrsrvtimeout, "30");
  }
  // Only reading an existing file logs its path, ending with CRLF.
  EXPECT_NE(log().find(" :Read INI: " + path() + "\r\n"), std::string::npos);
}

TEST_F(SettingsFile, ReadsEveryKeyAndEngineDefaults) {
  // The BOM is stripped so the first key still matches, the first storeid wins across sections,
  // and dbengine=sqlite makes the unset dbdriver default to SQLite3 instead of FreeTDS.
  std::ofstream(path())
      << "\xEF\xBB\xBFserviceport=4000\n[x]\nstoreid=\"Shop\"\n[y]\nstoreid=Other\n"
         "dbengine=sqlite\ndbhost=./db\n";
  const kavell::Settings s = kavell::readSettings(path());
  EXPECT_EQ(s.ServicePort, "4000");
  EXPECT_EQ(s.storeid, "Shop");
  EXPECT_EQ(s.dbhost, "./db");
  EXPECT_EQ(s.dbdriver, "SQLite3");
}

}  // namespace
