/*
 * Finds one value in an INI-style file by reading it line by line until the first key match. The
 * first line has every occurrence of a three-byte marker removed. GetINI tracks the current
 * [section] header and skips blank lines, "#" comments and lines without "=". End of file, an
 * over-long line or a read error ends the search with an empty result, and only open and read
 * errors are logged.
 */
#include "pzlib/ini.hpp"

#include "pzlib/log.hpp"
#include "pzlib/utf8.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace pzlib {
namespace {

constexpr size_t kMaxLine = 65535;  // bytes before LF, a CR before the LF included

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class LineRead { kLine, kEnd, kTooLong, kError };

// readLine reads up to LF into line (LF removed). A last line without LF is a line too.
LineRead readLine(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::getc(f)) != EOF) {
    any = true;
    if (c == '\n') return line.size() > kMaxLine ? LineRead::kTooLong : LineRead::kLine;
    line += static_cast<char>(c);
    // Stops at the 65,536th byte without reading on to the LF, and GetINI then abandons the whole
    // file.
    if (line.size() > kMaxLine) return LineRead::kTooLong;
  }
  if (std::ferror(f)) return LineRead::kError;
  // any separates a last line without LF (kLine) from an end of file with nothing read (kEnd).
  return any ? LineRead::kLine : LineRead::kEnd;
}

void removeAll(std::string& s, std::string_view what) {
  for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
}

}  // namespace

std::string GetINI(const std::string& path, const std::string& section, const std::string& key) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    Log(std::string("readINI:") + std::strerror(errno));
    return "";
  }
  std::string raw;
  std::string current;  // section before the first header is the empty text
  bool first = true;
  for (;;) {
    LineRead r = readLine(f.get(), raw);
    // A too-long line ends the search even when a matching line would follow it.
    if (r == LineRead::kEnd || r == LineRead::kTooLong) return "";
    if (r == LineRead::kError) {
      Log(std::string("readINI:") + std::strerror(errno));
      return "";
    }
    if (first) {
      removeAll(raw, "\xEF\xBB\xBF");
      first = false;
    }
    std::string_view line = trimSpace(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = std::string(line.substr(1, line.size() - 2));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // An empty section argument accepts keys in every section, including lines before any header.
    if (!section.empty() && current != section) continue;
    if (!equalFold(trimSpace(line.substr(0, eq)), key)) continue;
    std::string_view value = line.substr(eq + 1);
    // Quotes are removed only when the value both starts and ends with one; otherwise the text
    // after "=" is returned as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
}

}  // namespace pzlib
