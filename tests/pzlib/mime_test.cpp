/*
 * Tests pzlib's content-type sniffing from leading bytes and its extension lookup table. Sniffing
 * is checked against a table of inputs: text versus binary, markup found after leading blanks, and
 * signatures that only count at offset 0. The lookup tests share one process-wide table.
 * setContentType changes it for every later test, so the FixMimeTypeError test both corrupts ".js"
 * and ".css" and checks that they are restored. The system-list test parses /etc/mime.types with
 * detail::parseMimeTypes and expects contentTypeForExtension to return the first listed type for
 * each extension that is not built in.
 */
#include "pzlib/mime.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace std::literals;

// One sniffing case: a label for the failure trace, the input bytes and the expected type string.
struct SniffCase {
  std::string_view name;
  std::string_view data;
  std::string_view want;
};

// The sv suffix keeps embedded zero bytes inside the view's length. Some literals are split into
// adjacent parts because a hex escape would otherwise swallow the letters that follow it. The
// cases mix plain and marked-up text, signatures that are only valid at the start, and containers
// that also need an inner field to match.
const SniffCase kSniffCases[] = {
    {"empty", ""sv, "text/plain; charset=utf-8"},
    {"plain text", "Hello, world\r\n"sv, "text/plain; charset=utf-8"},
    {"escape byte is text", "colour \x1B[1m"sv, "text/plain; charset=utf-8"},
    {"control byte is binary",
     "ab\x01"
     "cd"sv,
     "application/octet-stream"},
    {"doctype after blanks", " \t\r\n<!DOCTYPE html><html>"sv, "text/html; charset=utf-8"},
    {"mixed case tag", "<HtMl><body>"sv, "text/html; charset=utf-8"},
    {"short tag then blank", "<b bold</b>"sv, "text/html; charset=utf-8"},
    {"paragraph", "<p>x"sv, "text/html; charset=utf-8"},
    {"comment", "<!-- note -->"sv, "text/html; charset=utf-8"},
    {"tag without terminator", "<pre>text"sv, "text/plain; charset=utf-8"},
    {"tag at the very end", "<html"sv, "text/plain; charset=utf-8"},
    {"xml after blank", "\n<?xml version=\"1.0\"?>"sv, "text/xml; charset=utf-8"},
    {"pdf", "%PDF-1.7\n"sv, "application/pdf"},
    {"pdf only at start", " %PDF-1.7"sv, "text/plain; charset=utf-8"},
    {"postscript", "%!PS-Adobe-3.0"sv, "application/postscript"},
    {"utf-16be bom", "\xFE\xFF\x00h"sv, "text/plain; charset=utf-16be"},
    {"utf-16le bom", "\xFF\xFEh\x00"sv, "text/plain; charset=utf-16le"},
    {"utf-8 bom", "\xEF\xBB\xBFhi"sv, "text/plain; charset=utf-8"},
    {"gif87", "GIF87a\x01\x00"sv, "image/gif"},
    {"gif89", "GIF89a\x01\x00"sv, "image/gif"},
    {"png", "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"sv, "image/png"},
    {"jpeg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"sv, "image/jpeg"},
    {"bmp", "BM\x36\x00\x00\x00"sv, "image/bmp"},
    {"webp", "RIFF\x24\x00\x00\x00WEBPVP8 "sv, "image/webp"},
    {"ico", "\x00\x00\x01\x00\x01\x00"sv, "image/x-icon"},
    {"cursor", "\x00\x00\x02\x00\x01\x00"sv, "image/x-icon"},
    {"wave", "RIFF\x24\x00\x00\x00WAVEfmt "sv, "audio/wave"},
    {"avi",
     "RIFF\x24\x00\x00\x00"
     "AVI LIST"sv,
     "video/avi"},
    {"aiff",
     "FORM\x24\x00\x00\x00"
     "AIFFCOMM"sv,
     "audio/aiff"},
    {"mp3 with id3", "ID3\x03\x00\x00"sv, "audio/mpeg"},
    {"ogg", "OggS\x00\x02"sv, "application/ogg"},
    {"midi", "MThd\x00\x00\x00\x06\x00\x01"sv, "audio/midi"},
    {"mp4 by compatible brand",
     "\x00\x00\x00\x1C"
     "ftypisom\x00\x00\x02\x00isomiso2mp41"sv,
     "video/mp4"},
    {"mp4 by major brand",
     "\x00\x00\x00\x10"
     "ftypmp42\x00\x00\x00\x00"sv,
     "video/mp4"},
    {"ftyp without mp4 brand",
     "\x00\x00\x00\x10"
     "ftypqt  \x00\x00\x00\x00"sv,
     "application/octet-stream"},
    {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"sv, "video/webm"},
    {"matroska is not webm", "\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"sv,
     "application/octet-stream"},
    {"ttf", "\x00\x01\x00\x00\x00\x0F"sv, "font/ttf"},
    {"otf", "OTTO\x00\x0B"sv, "font/otf"},
    {"woff", "wOFF\x00\x01\x00\x00"sv, "font/woff"},
    {"woff2", "wOF2\x00\x01\x00\x00"sv, "font/woff2"},
    {"gzip", "\x1F\x8B\x08\x00"sv, "application/x-gzip"},
    {"zip", "PK\x03\x04\x14\x00"sv, "application/zip"},
    {"rar 4", "Rar!\x1A\x07\x00\xCF"sv, "application/x-rar-compressed"},
    {"rar 5", "Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    {"wasm",
     "\x00"
     "asm\x01\x00\x00\x00"sv,
     "application/wasm"},
};

// SCOPED_TRACE adds the case name to any failure, and EXPECT lets the loop go on past a failing
// case.
TEST(SniffContentType, FollowsTheSniffingTables) {
  for (const SniffCase& c : kSniffCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pzlib::sniffContentType(c.data), c.want);
  }
}

// A control byte at index 550 lies beyond the first 512 bytes and is ignored, so the text stays
// plain. Moving it to index 500 puts it inside the window, and the content becomes binary.
TEST(SniffContentType, LooksOnlyAtTheFirst512Bytes) {
  std::string text(600, 'a');
  text[550] = '\x01';
  EXPECT_EQ(pzlib::sniffContentType(text), "text/plain; charset=utf-8");
  text[500] = '\x01';
  EXPECT_EQ(pzlib::sniffContentType(text), "application/octet-stream");
}

struct LookupCase {
  std::string_view ext;
  std::string_view want;
};

// An expected "" means no type is known. This holds for an empty extension and for an unknown one
// alike.
const LookupCase kLookupCases[] = {
    {".html", "text/html; charset=utf-8"},
    {".HTML", "text/html; charset=utf-8"},  // falls back to the lower case
    {".Png", "image/png"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".txt", "text/plain; charset=utf-8"},
    {".woff2", "font/woff2"},
    {".xml", "text/xml; charset=utf-8"},  // a built-in type wins over the system list
    {"", ""},
    {".no-such-extension-here", ""},
};

TEST(ContentTypeForExtension, FindsBuiltInTypes) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(pzlib::contentTypeForExtension(c.ext), c.want);
  }
}

// Extensions with a built-in type, which the system list never replaces.
const std::set<std::string> kBuiltinExts = {
    ".avif", ".css", ".gif", ".htm", ".html", ".ico",  ".jpeg", ".jpg",  ".js",   ".json",  ".mjs",
    ".mp4",  ".pdf", ".png", ".svg", ".txt",  ".wasm", ".webm", ".webp", ".woff", ".woff2", ".xml"};

// Skipped when the system has no list file. `seen` starts with the built-in extensions, so the
// insert fails for a built-in and for any extension already met earlier in the file. Only the
// first system entry for each extension is expected to win. Requiring at least one check keeps a
// file with no usable entries from passing without testing anything.
TEST(ContentTypeForExtension, AddsTheSystemListWithoutReplacingBuiltIns) {
  std::ifstream in("/etc/mime.types");
  if (!in) GTEST_SKIP() << "no /etc/mime.types here";
  std::ostringstream text;
  text << in.rdbuf();
  std::set<std::string> seen = kBuiltinExts;
  int checked = 0;
  for (const auto& [ext, type] : pzlib::detail::parseMimeTypes(text.str())) {
    if (!seen.insert(ext).second) continue;  // built in, or not the first entry for it
    EXPECT_EQ(pzlib::contentTypeForExtension(ext), type) << ext;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Comment lines, blank lines, trailing "#" notes and a type with no extensions produce nothing.
// Each extension gets a leading dot, with one pair per extension in file order. The text type
// gains "; charset=utf-8", while the application type stays as written.
TEST(ParseMimeTypes, ReadsTypesAndExtensions) {
  const auto got = pzlib::detail::parseMimeTypes(
      "# comment line\n"
      "text/csv\t\tcsv\n"
      "application/x-kv kv1 kv2 # trailing note\n"
      "\n"
      "image/x-none\n");
  const std::vector<std::pair<std::string, std::string>> want = {
      {".csv", "text/csv; charset=utf-8"},
      {".kv1", "application/x-kv"},
      {".kv2", "application/x-kv"},
  };
  EXPECT_EQ(got, want);
}

// Registering ".KvX" stores both that spelling and its lower case. ".KVX" then resolves through
// the lower-case entry.
TEST(SetContentType, RegistersTheSpellingAndItsLowerCase) {
  pzlib::setContentType(".KvX", "application/x-kavell");
  EXPECT_EQ(pzlib::contentTypeForExtension(".KvX"), "application/x-kavell");
  EXPECT_EQ(pzlib::contentTypeForExtension(".kvx"), "application/x-kavell");
  EXPECT_EQ(pzlib::contentTypeForExtension(".KVX"), "application/x-kavell");
}

// Both entries are set wrong first, so FixMimeTypeError must overwrite existing values rather than
// only fill gaps. ".JS" shows the lower-case entry was replaced.
TEST(FixMimeTypeError, SetsScriptAndStyleTypesExactly) {
  pzlib::setContentType(".js", "text/plain");  // what a broken system list might say
  pzlib::setContentType(".css", "application/x-unknown");
  pzlib::FixMimeTypeError();
  EXPECT_EQ(pzlib::contentTypeForExtension(".js"), "text/javascript");
  EXPECT_EQ(pzlib::contentTypeForExtension(".JS"), "text/javascript");
  EXPECT_EQ(pzlib::contentTypeForExtension(".css"), "text/css");
}

}  // namespace
