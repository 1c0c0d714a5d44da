/*
 * Checks GetINI's rules for reading one key from an INI file: case folding, BOM and blank
 * handling, quotes, comments, sections, a line length limit and the log entry for an unreadable
 * file. Each case rewrites kavell.ini in a per-process temporary folder and reads it again. SetUp
 * directs the library log into the same folder so logText can read it.
 */
#include "pzlib/ini.hpp"

#include "pzlib/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ini-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    pzlib::setLogFile((dir_ / "test.log").string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& content) {
    const std::string path = (dir_ / "kavell.ini").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }
  std::string logText() {
    std::ifstream in(dir_ / "test.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

struct Case {
  const char* name;
  std::string file;
  std::string section;
  std::string key;
  std::string want;
};

TEST_F(IniFile, ReadsValuesByTheFileRules) {
  // Blanks around the key and after the value are trimmed, but a blank right after "=" is kept.
  // Quotes around the value are removed once, and only when the value starts with one. The value
  // runs from the first "=" on, and only "#" starts a comment. With an empty section the first
  // match in any section wins, while a named section matches case-sensitively.
  const Case kCases[] = {
      {"plain", "ServicePort=3311\n", "", "ServicePort", "3311"},
      {"key case folded", "serviceport=4000\n", "", "ServicePort", "4000"},
      {"unicode case folded", "\xC3\x84pfel=1\n", "", "\xC3\xA4PFEL", "1"},  // Äpfel / äPFEL
      {"bom removed", "\xEF\xBB\xBFstoreid=A\n", "", "storeid", "A"},
      {"bom only in first line", "x=1\n\xEF\xBB\xBFstoreid=A\n", "", "storeid", ""},
      {"crlf and trim", "  storeid = ab  \r\n", "", "storeid", " ab"},
      {"unicode space trimmed", "\xE3\x80\x80storeid=ab\xC2\xA0\n", "", "storeid", "ab"},
      {"blank after equals kept", "ServicePort= 3311\n", "", "ServicePort", " 3311"},
      {"quotes removed once", "storeid=\"My \"Shop\"\"\n", "", "storeid", "My \"Shop\""},
      {"empty quotes", "storeid=\"\"\n", "", "storeid", ""},
      {"quote after blank kept", "storeid= \"x\"\n", "", "storeid", " \"x\""},
      {"single quote char kept", "storeid=\"\n", "", "storeid", "\""},
      {"equals in value", "menupath=C:/a=b\n", "", "menupath", "C:/a=b"},
      {"comment", "#storeid=A\nstoreid=B\n", "", "storeid", "B"},
      {"semicolon is no comment", ";storeid=A\n", "", ";storeid", "A"},
      {"key without equals skipped", "storeid\nstoreid=B\n", "", "storeid", "B"},
      {"first match wins across sections", "[a]\nstoreid=1\n[b]\nstoreid=2\n", "", "storeid", "1"},
      {"section selects", "[a]\nstoreid=1\n[b]\nstoreid=2\n", "b", "storeid", "2"},
      {"section case counts", "[B]\nstoreid=2\n", "b", "storeid", ""},
      {"header with equals", "[a=b]\nk=v\n", "a=b", "k", "v"},
      {"last line without LF", "a=1\nstoreid=Z", "", "storeid", "Z"},
      {"missing key", "a=1\n", "", "storeid", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pzlib::GetINI(write(c.file), c.section, c.key), c.want);
  }
}

TEST_F(IniFile, StopsReadingAtAnOverlongLine) {
  // A line may hold at most 65535 bytes before its LF. The first longer line ends reading, so keys
  // after it are missed too.
  const std::string fits(65535 - 2, 'x');  // "k=" + 65533 bytes = 65535 bytes before LF
  const std::string tooLong(65536 - 2, 'y');
  const std::string path = write("a=1\nk=" + fits + "\nb=2\nl=" + tooLong + "\nc=3\n");
  EXPECT_EQ(pzlib::GetINI(path, "", "a"), "1");
  EXPECT_EQ(pzlib::GetINI(path, "", "k"), fits);
  EXPECT_EQ(pzlib::GetINI(path, "", "b"), "2");
  EXPECT_EQ(pzlib::GetINI(path, "", "l"), "");
  EXPECT_EQ(pzlib::GetINI(path, "", "c"), "");
  // The CR before LF counts towards the limit.
  const std::string withCr = write("k=" + fits + "\r\nz=1\n");
  EXPECT_EQ(pzlib::GetINI(withCr, "", "z"), "");
}

TEST_F(IniFile, UnreadableFileLogsAndGivesEmpty) {
  EXPECT_EQ(pzlib::GetINI((dir_ / "missing.ini").string(), "", "storeid"), "");
  // The text after "readINI:" is the system's error message for the missing file.
  EXPECT_NE(logText().find(" :readINI:No such file or directory\r\n"), std::string::npos);
}

}  // namespace
