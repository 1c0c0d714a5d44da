/*
 * Exercises web::serveFolder and web::serveOneFile against a temporary tree. The fixture writes a
 * served folder and a sibling file outside it, then stamps every entry with one fixed modification
 * time. Each test inspects the Reply's status, its headers, and either its in-memory body or its
 * file span. sentBytes reads a span back from disk, so both body forms compare the same way. The
 * cases cover content types, byte ranges, conditional headers, index pages, listings,
 * canonical-name redirects, not-found and forbidden replies, and paths that try to leave the
 * folder.
 */
#include "web/static_files.hpp"

#include "web/http_date.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Every file and folder gets this modification time, so Last-Modified and the conditional-header
// cases have one known value; kModifiedText is its HTTP form.
constexpr std::time_t kModified = 1600000000;  // Sun, 13 Sep 2020 12:26:40 GMT
const std::string kModifiedText = "Sun, 13 Sep 2020 12:26:40 GMT";

// Only method, headers and raw query are set, because serveFolder receives the path below the
// folder as a separate argument.
web::Request makeRequest(std::string method, std::vector<web::Header> headers = {},
                         std::string query = "") {
  web::Request req;
  req.method = std::move(method);
  req.headers = std::move(headers);
  req.rawQuery = std::move(query);
  return req;
}

std::string header(const web::Reply& r, std::string_view name) {
  const web::Header* h = r.find(name);
  return h ? h->value : "<none>";
}

// A served folder "root" with a sibling "secret.txt" that no request may reach.
class StaticFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so after the call pattern holds the created
    // directory's name.
    char pattern[] = "/tmp/static-files-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ / "root";
    write(base_ / "secret.txt", "secret");
    write(root_ / "digits.txt", "0123456789");
    write(root_ / "page.html", "<p>page</p>");
    // This file has no extension, so its type can only come from its leading bytes.
    write(root_ / "noext", "<html><body>sniffed");
    // The explicit length 16 keeps the embedded NUL bytes, which would otherwise end the literal
    // early; the extension is one no lookup knows.
    write(root_ / "picture.kvbin", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    // The upper-case extension still maps to application/json in the type tests.
    write(root_ / "DATA.JSON", "{}");
    write(root_ / "empty.txt", "");
    write(root_ / "sub" / "index.html", "<p>sub index</p>");
    // A folder name with a space, used to check percent-escaping in redirects.
    write(root_ / "a b" / "x.txt", "x");
    write(root_ / "list" / "b.txt", "b");
    // The names holding &, ?, #, : and < > check how the listing escapes hrefs and link text.
    write(root_ / "list" / "a&b.txt", "ab");
    write(root_ / "list" / "q?#.txt", "q");
    write(root_ / "list" / "x:y", "xy");
    write(root_ / "list" / "<i>.txt", "i");
    // An empty subfolder, which is listed with a trailing slash and has no children to find.
    fs::create_directories(root_ / "list" / "dir");
    // Every entry under base_ is stamped after all writes are done, so later writes cannot move a
    // folder's time. This makes the Last-Modified of files and listings equal kModifiedText.
    for (const auto& entry : fs::recursive_directory_iterator(base_)) touch(entry.path());
    touch(root_);
  }
  void TearDown() override {
    std::error_code ec;
    // Restores the permissions that NoAccessIsForbidden removes so remove_all can delete the tree.
    // The error_code overloads keep TearDown from throwing when that file was never created.
    fs::permissions(root_ / "locked.txt", fs::perms::owner_all, ec);
    fs::remove_all(base_, ec);
  }

  static void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  static void touch(const fs::path& p) {
    // Access and modification times are both set to kModified with zero nanoseconds, and flag 0
    // follows symlinks.
    const timespec times[2] = {{kModified, 0}, {kModified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
  }

  // rest is the path below root_, in the form a mount hands over its remainder.
  web::Reply serve(std::string_view rest, const web::Request& req) const {
    return web::serveFolder(root_.string(), rest, req);
  }
  web::Reply get(std::string_view rest, std::vector<web::Header> headers = {}) const {
    return serve(rest, makeRequest("GET", std::move(headers)));
  }
  std::string path(const char* name) const { return (root_ / name).string(); }

  fs::path base_;
  fs::path root_;
};

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// sentBytes: what the reply puts on the wire as its body, whether held in memory or as a span.
std::string sentBytes(const web::Reply& r) {
  // With no file span the body is the content. With a span the body must be empty, and the bytes
  // are read from the file at offset for length.
  if (!r.file) return r.body;
  EXPECT_TRUE(r.body.empty());
  return fileBytes(r.file->path).substr(r.file->offset, r.file->length);
}

void expectWholeFile(const web::Reply& r, const std::string& path, std::uint64_t size) {
  EXPECT_EQ(r.status, 200u);
  const std::string sent = sentBytes(r);
  EXPECT_EQ(sent.size(), size);
  EXPECT_EQ(sent, fileBytes(path));
}

TEST_F(StaticFiles, SendsAFileWithTypeDateAndRanges) {
  const web::Reply r = get("/digits.txt");
  expectWholeFile(r, path("digits.txt"), 10);
  EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(header(r, "Last-Modified"), kModifiedText);
  EXPECT_EQ(header(r, "Accept-Ranges"), "bytes");
  // The Reply itself carries no Content-Length header, even for a whole-file 200.
  EXPECT_EQ(r.find("Content-Length"), nullptr);
}

// The method does not restrict serving: HEAD, POST, DELETE and OPTIONS all get the full file as a
// 200.
TEST_F(StaticFiles, EveryMethodIsServedAlike) {
  for (const char* method : {"HEAD", "POST", "DELETE", "OPTIONS"}) {
    SCOPED_TRACE(method);
    const web::Reply r = serve("/digits.txt", makeRequest(method));
    expectWholeFile(r, path("digits.txt"), 10);
  }
}

TEST_F(StaticFiles, TypeComesFromTheExtensionElseFromTheBytes) {
  struct Case {
    const char* rest;
    const char* type;
  };
  // Extensions win when known, with case ignored. With no usable extension the bytes decide, and
  // even an empty .txt file keeps its extension's type.
  const Case cases[] = {
      {"/page.html", "text/html; charset=utf-8"},  {"/DATA.JSON", "application/json"},
      {"/noext", "text/html; charset=utf-8"},      {"/picture.kvbin", "image/png"},
      {"/empty.txt", "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    const web::Reply r = get(c.rest);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(header(r, "Content-Type"), c.type);
  }
}

TEST_F(StaticFiles, AnswersRanges) {
  struct Case {
    const char* range;
    unsigned status;
    const char* contentRange;
    std::uint64_t offset, length;  // of the bytes sent; length 0: the file is not sent
  };
  const Case cases[] = {
      {"bytes=2-4", 206, "bytes 2-4/10", 2, 3},
      {"bytes=-3", 206, "bytes 7-9/10", 7, 3},
      {"bytes=6-", 206, "bytes 6-9/10", 6, 4},
      {"bytes=20-", 416, "bytes */10", 0, 0},
      {"bytes=x", 416, "<none>", 0, 0},
      {"bytes=0-9,0-9", 200, "<none>", 0, 10},  // more than the file: sent whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const web::Reply r = get("/digits.txt", {{"Range", c.range}});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(header(r, "Content-Range"), c.contentRange);
    // A 416 reply sends no file span, yet it still carries the file's Content-Type.
    if (c.length == 0) {
      EXPECT_FALSE(r.file.has_value());
      EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
    } else {
      EXPECT_EQ(sentBytes(r), fileBytes(path("digits.txt")).substr(c.offset, c.length));
    }
  }
}

// The whole 200 KiB file comes back as a file span rather than an in-memory body, and so does a
// single range over it. Bytes 1000 through 99999 inclusive make a span of 99000 bytes at offset
// 1000.
TEST_F(StaticFiles, LargeFilesAndRangesAreStreamedFromDisk) {
  std::string big(200 * 1024, 'x');
  // Every 997th byte differs from its neighbours, so a span read from the wrong offset gives
  // different content.
  for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
  write(root_ / "big.bin", big);
  const web::Reply whole = get("/big.bin");
  ASSERT_TRUE(whole.file.has_value());
  EXPECT_EQ(whole.file->length, big.size());
  EXPECT_EQ(sentBytes(whole), big);
  const web::Reply part = get("/big.bin", {{"Range", "bytes=1000-99999"}});
  EXPECT_EQ(part.status, 206u);
  ASSERT_TRUE(part.file.has_value());
  EXPECT_EQ(part.file->offset, 1000u);
  EXPECT_EQ(sentBytes(part), big.substr(1000, 99000));
}

// Two ranges produce an in-memory multipart body. Each part starts with "--boundary", then its
// Content-Range and the file's type, a blank line and its bytes. The body closes with
// "--boundary--". The boundary is read back from Content-Type because the test does not fix its
// value.
TEST_F(StaticFiles, SeveralRangesMakeAMultipartBody) {
  const web::Reply r = get("/digits.txt", {{"Range", "bytes=0-1,5-6"}});
  EXPECT_EQ(r.status, 206u);
  EXPECT_FALSE(r.file.has_value());
  const std::string type = header(r, "Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string b = type.substr(prefix.size());
  EXPECT_FALSE(b.empty());
  const std::string part = "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  EXPECT_EQ(r.body, "--" + b + "\r\nContent-Range: bytes 0-1/10\r\n" + part + "01\r\n--" + b +
                        "\r\nContent-Range: bytes 5-6/10\r\n" + part + "56\r\n--" + b + "--\r\n");
}

// A zero-byte file answers 200 with an empty body, even under a range that starts at 0.
TEST_F(StaticFiles, EmptyFileIgnoresARange) {
  const web::Reply r = get("/empty.txt", {{"Range", "bytes=0-5"}});
  EXPECT_EQ(r.status, 200u);
  EXPECT_TRUE(r.body.empty());
}

// An If-Range equal to Last-Modified keeps the range and gives 206. An older date or an entity tag
// drops the range, and the whole file is sent with 200.
TEST_F(StaticFiles, IfRangeKeepsTheRangeOnlyForTheSameDate) {
  const std::string older = web::formatHttpDate(kModified - 60);
  EXPECT_EQ(get("/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", kModifiedText}}).status, 206u);
  EXPECT_EQ(get("/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", older}}).status, 200u);
  EXPECT_EQ(get("/digits.txt", {{"Range", "bytes=0-1"}, {"If-Range", "\"tag\""}}).status, 200u);
}

TEST_F(StaticFiles, HonoursConditionalHeaders) {
  const std::string before = web::formatHttpDate(kModified - 1);
  const std::string after = web::formatHttpDate(kModified + 1);
  struct Case {
    const char* method;
    const char* name;
    std::string value;
    unsigned status;
  };
  // If-Modified-Since counts only for GET and HEAD, as POST still gets 200, and it accepts all
  // three HTTP date forms. A date at or after the file's time gives 304, while an earlier or
  // unparsable date gives 200. If-Unmodified-Since earlier than the file gives 412 whatever the
  // method. If-None-Match "*" gives 304 for GET and 412 for PUT, while a tag there leaves 200.
  // If-Match passes with "*" and fails with 412 for a tag.
  const Case cases[] = {
      {"GET", "If-Modified-Since", kModifiedText, 304},
      {"HEAD", "If-Modified-Since", after, 304},
      {"GET", "If-Modified-Since", "Sunday, 13-Sep-20 12:26:40 GMT", 304},
      {"GET", "If-Modified-Since", "Sun Sep 13 12:26:40 2020", 304},
      {"GET", "If-Modified-Since", before, 200},
      {"GET", "If-Modified-Since", "not a date", 200},
      {"POST", "If-Modified-Since", kModifiedText, 200},
      {"GET", "If-Unmodified-Since", before, 412},
      {"POST", "If-Unmodified-Since", before, 412},
      {"GET", "If-Unmodified-Since", kModifiedText, 200},
      {"GET", "If-None-Match", "*", 304},
      {"PUT", "If-None-Match", "*", 412},
      {"GET", "If-None-Match", "\"abc\"", 200},
      {"GET", "If-Match", "\"abc\"", 412},
      {"GET", "If-Match", "*", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.name + ": " + c.value);
    const web::Reply r = serve("/digits.txt", makeRequest(c.method, {{c.name, c.value}}));
    EXPECT_EQ(r.status, c.status);
    // Every non-200 reply in this table carries no body, no file span and no Content-Type.
    if (c.status != 200) {
      EXPECT_FALSE(r.file.has_value());
      EXPECT_TRUE(r.body.empty());
      EXPECT_EQ(r.find("Content-Type"), nullptr);
    }
  }
}

// A folder requested with its trailing slash is answered by its index.html, served as a normal
// file.
TEST_F(StaticFiles, FolderIsAnsweredByItsIndexPage) {
  const web::Reply r = get("/sub/");
  expectWholeFile(r, (root_ / "sub" / "index.html").string(), 16);
  EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
}

// Entries are ordered so that "<i>.txt" comes before the lower-case names, and subfolders get a
// trailing slash. Names are HTML-escaped in the link text and percent-escaped in the href. A name
// containing ':' gets a "./" prefix so its href cannot be read as a URL scheme.
TEST_F(StaticFiles, FolderWithoutIndexIsListed) {
  const web::Reply r = get("/list/");
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(header(r, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(header(r, "Last-Modified"), kModifiedText);
  EXPECT_EQ(r.body,
            "<!doctype html>\n"
            "<meta name=\"viewport\" content=\"width=device-width\">\n"
            "<pre>\n"
            "<a href=\"%3Ci%3E.txt\">&lt;i&gt;.txt</a>\n"
            "<a href=\"a&amp;b.txt\">a&amp;b.txt</a>\n"
            "<a href=\"b.txt\">b.txt</a>\n"
            "<a href=\"dir/\">dir/</a>\n"
            "<a href=\"q%3F%23.txt\">q?#.txt</a>\n"
            "<a href=\"./x:y\">x:y</a>\n"
            "</pre>\n");
  // The listing honours If-Modified-Since, using the folder's own modification time.
  EXPECT_EQ(get("/list/", {{"If-Modified-Since", kModifiedText}}).status, 304u);
}

TEST_F(StaticFiles, RedirectsToCanonicalNames) {
  struct Case {
    const char* rest;
    const char* query;
    const char* location;
  };
  // Every Location is relative. A folder without a slash points to its last segment plus "/", and
  // an index.html request points to "./". A file with a trailing slash points to "../name". Any
  // query is appended after '?'.
  const Case cases[] = {
      {"/sub", "", "sub/"},
      {"/sub", "a=1&b=2", "sub/?a=1&b=2"},
      {"/list/dir", "", "dir/"},
      {"/a b", "", "a%20b/"},
      {"/sub/index.html", "", "./"},
      {"/index.html", "v=3", "./?v=3"},  // also when there is no such file
      {"/digits.txt/", "", "../digits.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    const web::Reply r = serve(c.rest, makeRequest("GET", {}, c.query));
    EXPECT_EQ(r.status, 301u);
    EXPECT_EQ(header(r, "Location"), c.location);
    EXPECT_FALSE(r.file.has_value());
  }
}

void expectNotFound(const web::Reply& r) {
  EXPECT_EQ(r.status, 404u);
  EXPECT_EQ(r.body, "404 page not found");
  EXPECT_EQ(header(r, "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
  EXPECT_FALSE(r.file.has_value());
}

TEST_F(StaticFiles, MissingPathsAreNotFound) {
  // The cases are a path through a file, a missing subfolder, and a child of the empty folder; all
  // give the plain 404.
  for (const char* rest : {"/missing.txt", "/digits.txt/more", "/sub/missing/", "/list/dir/x"}) {
    SCOPED_TRACE(rest);
    expectNotFound(get(rest));
  }
}

// Each attempt either climbs above root_ or carries a NUL, and every one must get the same 404 as
// a missing file. The explicit lengths 26 and 17 keep the NUL and the text after it inside the
// view.
TEST_F(StaticFiles, NoPathLeavesTheFolder) {
  const std::string_view attempts[] = {
      "/../secret.txt",
      "/a/../../secret.txt",
      "/sub/../../secret.txt",
      "/../../../../../../secret.txt",
      "/..%2fsecret.txt",  // not decoded here: a name of its own
      std::string_view("/secret.txt\0/../digits.txt", 26),
      std::string_view("/digits.txt\0.html", 17),
  };
  for (std::string_view rest : attempts) {
    SCOPED_TRACE(std::string(rest.data(), rest.size()));
    const web::Reply r = get(rest);
    expectNotFound(r);
  }
  // ".." inside the folder still works.
  expectWholeFile(get("/sub/../digits.txt"), path("digits.txt"), 10);
}

// If locked.txt still opens after all permissions are removed, the process bypasses permission
// checks. The test then switches to a sysfs attribute it expects to refuse reading with EACCES,
// and skips when none does.
TEST_F(StaticFiles, NoAccessIsForbidden) {
  std::string folder = root_.string();
  std::string rest = "/locked.txt";
  write(root_ / "locked.txt", "locked");
  fs::permissions(root_ / "locked.txt", fs::perms::none);
  const int fd = ::open((root_ / "locked.txt").c_str(), O_RDONLY);
  if (fd >= 0) {
    // Running with permission checks overridden (root): a write-only kernel attribute still
    // refuses reading.
    ::close(fd);
    folder = "/sys/bus/cpu";
    rest = "/uevent";
    const int probe = ::open("/sys/bus/cpu/uevent", O_RDONLY);
    if (probe >= 0) ::close(probe);
    // errno still holds the failed open's value here, since close only runs when the probe
    // succeeded.
    if (probe >= 0 || errno != EACCES) GTEST_SKIP() << "no unreadable file available";
  }
  const web::Reply r = web::serveFolder(folder, rest, makeRequest("GET"));
  EXPECT_EQ(r.status, 403u);
  EXPECT_EQ(r.body, "403 Forbidden");
  EXPECT_FALSE(r.file.has_value());
}

// serveOneFile serves the given file path whatever req.path says. Its redirects are built from
// req.path's last segment, so "u1" becomes "u1/". A request path ending in index.html redirects to
// "./" even though the file served is page.html.
TEST_F(StaticFiles, OneFileRoute) {
  web::Request req = makeRequest("GET");
  req.path = "/test/u1";
  expectWholeFile(web::serveOneFile(path("page.html"), req), path("page.html"), 11);
  expectNotFound(web::serveOneFile(path("missing.html"), req));

  const web::Reply folder = web::serveOneFile(path("sub"), req);
  EXPECT_EQ(folder.status, 301u);
  EXPECT_EQ(header(folder, "Location"), "u1/");

  req.path = "/test/index.html";
  const web::Reply index = web::serveOneFile(path("page.html"), req);
  EXPECT_EQ(index.status, 301u);
  EXPECT_EQ(header(index, "Location"), "./");
}

}  // namespace
