/*
 * Maps file extensions to content types through one lazily built, lock-guarded table, and guesses
 * a type from a resource's first bytes. TypeTable starts from kBuiltins and adds /etc/mime.types
 * entries through detail::parseMimeTypes without replacing built-ins. After that, setContentType
 * is the only thing that changes it. sniffContentType reads up to kSniffLength bytes. It tries
 * HTML tags, XML, PDF, kPatterns, MP4, WebM, Embedded OpenType and kLaterPatterns in that order,
 * and then falls back to a text-or-binary test.
 */
#include "pzlib/mime.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <unordered_map>

namespace pzlib {
namespace {

using namespace std::literals;

constexpr std::string_view kSystemTypesFile = "/etc/mime.types";

// Both views point at literals, which lets kBuiltins be constexpr.
struct Builtin {
  std::string_view ext;
  std::string_view type;
};

// Text types carry their charset, as web servers usually send them.
constexpr Builtin kBuiltins[] = {
    {".avif", "image/avif"},
    {".css", "text/css; charset=utf-8"},
    {".gif", "image/gif"},
    {".htm", "text/html; charset=utf-8"},
    {".html", "text/html; charset=utf-8"},
    {".ico", "image/vnd.microsoft.icon"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "text/javascript; charset=utf-8"},
    {".json", "application/json"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".mp4", "video/mp4"},
    {".pdf", "application/pdf"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webm", "video/webm"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},
};

// Only A to Z change; any other byte passes through as it is.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

class TypeTable {
 public:
  // Runs once, inside typeTable's static initialization, which the language makes thread-safe; a
  // missing or unreadable system file leaves only the built-ins.
  TypeTable() {
    for (const Builtin& b : kBuiltins) types_.emplace(b.ext, b.type);
    std::ifstream in{std::string(kSystemTypesFile)};
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    for (auto& [ext, type] : detail::parseMimeTypes(text.str())) {
      types_.emplace(ext, std::move(type));  // emplace keeps a built-in entry
    }
  }

  std::string find(std::string_view ext) const {
    std::shared_lock lock(mutex_);
    auto it = types_.find(std::string(ext));
    // The lower-case form is tried only on a miss: ".PNG" looks up ".PNG" first, then ".png".
    if (it == types_.end()) it = types_.find(lowerAscii(ext));
    return it == types_.end() ? std::string() : it->second;
  }

  void set(std::string_view ext, std::string type) {
    std::unique_lock lock(mutex_);
    // Both spellings are written so that find's exact-spelling lookup cannot hit an older entry
    // for a mixed-case key; for an extension already in lower case, both lines write the same key.
    types_[lowerAscii(ext)] = type;
    types_[std::string(ext)] = std::move(type);
  }

 private:
  // mutable so the const find can take a shared lock; set takes it exclusively.
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, std::string> types_;
};

TypeTable& typeTable() {
  static TypeTable table;
  return table;
}

// ---- Sniffing, after the MIME sniffing standard's pattern tables ----

// A byte pattern; a mask byte of 0x00 lets any byte through, an empty mask means all 0xFF.
struct Pattern {
  std::string_view bytes;
  std::string_view mask;
  std::string_view type;
};

// Tab, LF, FF, CR and space: the bytes skipped before the HTML and XML checks.
bool isWhitespace(unsigned char b) {
  return b == '\t' || b == '\n' || b == '\x0c' || b == '\r' || b == ' ';
}

// Control bytes other than tab, LF, FF, CR and ESC; one of them anywhere in the sniffed bytes
// makes the data binary.
bool isBinaryByte(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

bool matches(const Pattern& p, std::string_view data) {
  if (data.size() < p.bytes.size()) return false;
  for (std::size_t i = 0; i < p.bytes.size(); ++i) {
    // The mask applies to the data byte only, so each pattern byte must already be zero where its
    // mask byte is zero.
    const auto m = p.mask.empty() ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(p.mask[i]);
    if ((static_cast<std::uint8_t>(data[i]) & m) != static_cast<std::uint8_t>(p.bytes[i])) {
      return false;
    }
  }
  return true;
}

// The HTML patterns: ASCII letters compared without case, then a space or ">".
constexpr std::string_view kHtmlTags[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD",  "<SCRIPT", "<IFRAME", "<H1",   "<DIV", "<FONT",
    "<TABLE",         "<A",    "<STYLE", "<TITLE",  "<B",      "<BODY", "<BR",  "<P",
    "<!--",
};

bool matchesHtmlTag(std::string_view tag, std::string_view data) {
  // One byte past the tag is needed for the space or ">", so "<HTML" at the very end of the data
  // does not match.
  if (data.size() < tag.size() + 1) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char d = data[i];
    // Only data letters facing a tag letter are upper-cased, so "<html>" matches "<HTML" and
    // "<!--" is compared exactly.
    if (tag[i] >= 'A' && tag[i] <= 'Z' && d >= 'a' && d <= 'z') d = static_cast<char>(d - 32);
    if (d != tag[i]) return false;
  }
  const char next = data[tag.size()];
  return next == ' ' || next == '>';
}

constexpr std::string_view kRiffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv;

// Tried in order after the HTML, XML and PDF checks; first match wins.
const Pattern kPatterns[] = {
    {"%!PS-Adobe-"sv, {}, "application/postscript"},
    {"\xFE\xFF"sv, {}, "text/plain; charset=utf-16be"},
    {"\xFF\xFE"sv, {}, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF"sv, {}, "text/plain; charset=utf-8"},
    // Images.
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    {"BM"sv, {}, "image/bmp"},
    {"GIF87a"sv, {}, "image/gif"},
    {"GIF89a"sv, {}, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
     "image/webp"},
    {"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
    // Audio and video (MP4 and WebM have their own checks below).
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     kRiffMask, "audio/aiff"},
    {"ID3"sv, {}, "audio/mpeg"},
    {"OggS\x00"sv, {}, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     kRiffMask, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, kRiffMask, "audio/wave"},
};

// Fonts, archives and wasm are tried only after MP4, WebM and Embedded OpenType have failed.
const Pattern kLaterPatterns[] = {
    // Fonts.
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"},
    {"OTTO"sv, {}, "font/otf"},
    {"ttcf"sv, {}, "font/collection"},
    {"wOFF"sv, {}, "font/woff"},
    {"wOF2"sv, {}, "font/woff2"},
    // Archives. RAR is matched by its real signatures ("Rar!"), versions 1.5 to 4 and 5.
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
    {"PK\x03\x04"sv, {}, "application/zip"},
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"},
    {"\x00"
     "asm"sv,
     {},
     "application/wasm"},
};

// Embedded OpenType: 34 bytes of anything, then "LP".
bool isEmbeddedOpenType(std::string_view d) {
  return d.size() >= 36 && d.substr(34, 2) == "LP";
}

std::uint32_t bigEndian32(std::string_view d) {
  return (std::uint32_t{static_cast<std::uint8_t>(d[0])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(d[1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(d[2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(d[3])};
}

// MP4: an "ftyp" box whose major or compatible brands include one starting with "mp4".
bool isMp4(std::string_view d) {
  if (d.size() < 12) return false;
  // E.g. leading bytes 0, 0, 0, 24 give a box size of 24; the box must lie within the sniffed
  // bytes and be a multiple of 4.
  const std::uint32_t boxSize = bigEndian32(d);
  if (d.size() < boxSize || boxSize % 4 != 0) return false;
  if (d.substr(4, 4) != "ftyp") return false;
  if (d.substr(8, 3) == "mp4") return true;
  // For boxSize 24 this checks offsets 16 and 20; at stays below boxSize, which is no larger than
  // d, so substr is never given a start past the end.
  for (std::uint32_t at = 16; at < boxSize; at += 4) {  // bytes 12..15 are the minor version
    if (d.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// WebM: an EBML header whose DocType element (0x42 0x82) within the first 38 bytes says "webm".
bool isWebm(std::string_view d) {
  if (d.size() < 4 || d.substr(0, 4) != "\x1A\x45\xDF\xA3"sv) return false;
  // Only pairs starting before byte 38 are tried; a pair whose contents are not "webm" lets the
  // search go on, but running out of data ends it.
  for (std::size_t at = 4; at + 1 < d.size() && at < 38; ++at) {
    if (d[at] != '\x42' || d[at + 1] != '\x82') continue;
    std::size_t pos = at + 2;
    if (pos >= d.size()) return false;
    // The element size is a variable-length integer; its length is 1 + the leading zero bits.
    std::size_t sizeLength = 1;
    // E.g. a size byte 0x84 has its top bit set, so sizeLength stays 1; 0x10 has three leading
    // zero bits, which gives 4. A zero byte stops at 8.
    for (unsigned mask = 0x80; sizeLength < 8 && (static_cast<std::uint8_t>(d[pos]) & mask) == 0;
         mask >>= 1) {
      ++sizeLength;
    }
    pos += sizeLength;
    // Four bytes must remain after the size before the zero padding is skipped.
    if (pos + 4 > d.size()) return false;
    while (pos < d.size() && d[pos] == '\0') ++pos;  // the doc type may be padded with zeros
    if (d.substr(pos, 4) == "webm") return true;
  }
  return false;
}

}  // namespace

std::string contentTypeForExtension(std::string_view ext) {
  if (ext.empty()) return {};
  return typeTable().find(ext);
}

void setContentType(std::string_view ext, std::string type) {
  if (ext.empty()) return;
  typeTable().set(ext, std::move(type));
}

void FixMimeTypeError() {
  // Replaces the built-in entries, dropping their charset parameter, for every later lookup in any
  // thread.
  setContentType(".js", "text/javascript");
  setContentType(".css", "text/css");
}

std::string sniffContentType(std::string_view data) {
  data = data.substr(0, kSniffLength);
  std::size_t firstText = 0;
  while (firstText < data.size() && isWhitespace(static_cast<unsigned char>(data[firstText]))) {
    ++firstText;
  }
  const std::string_view trimmed = data.substr(firstText);

  // HTML and XML are matched after leading whitespace, while PDF and all later checks use the
  // untrimmed data, so a space before "%PDF-" makes that check fail.
  for (std::string_view tag : kHtmlTags) {
    if (matchesHtmlTag(tag, trimmed)) return "text/html; charset=utf-8";
  }
  if (trimmed.substr(0, 5) == "<?xml") return "text/xml; charset=utf-8";
  if (data.substr(0, 5) == "%PDF-") return "application/pdf";

  for (const Pattern& p : kPatterns) {
    if (matches(p, data)) return std::string(p.type);
  }
  if (isMp4(data)) return "video/mp4";
  if (isWebm(data)) return "video/webm";
  if (isEmbeddedOpenType(data)) return "application/vnd.ms-fontobject";
  for (const Pattern& p : kLaterPatterns) {
    if (matches(p, data)) return std::string(p.type);
  }

  // Empty data has no binary byte, so it comes out as text/plain.
  for (char c : data) {
    if (isBinaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

namespace detail {

// E.g. "text/plain txt text" gives (".txt", "text/plain; charset=utf-8") and (".text", the same
// type); a "#" starting the line or a later field ends that line's entries.
std::vector<std::pair<std::string, std::string>> parseMimeTypes(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string type;
    // front() is called only after >> has read a word, which is never empty.
    if (!(fields >> type) || type.front() == '#') continue;
    if (type.starts_with("text/") && type.find("charset=") == std::string::npos) {
      type += "; charset=utf-8";
    }
    std::string ext;
    while (fields >> ext) {
      if (ext.front() == '#') break;
      // Duplicate extensions are all kept here, and TypeTable's emplace then keeps the first.
      out.emplace_back("." + ext, type);
    }
  }
  return out;
}

}  // namespace detail
}  // namespace pzlib
