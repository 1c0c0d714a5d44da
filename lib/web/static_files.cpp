#include "web/static_files.hpp"

#include "pzlib/log.hpp"
#include "pzlib/mime.hpp"
#include "web/http_date.hpp"
#include "web/http_range.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace web {
namespace {

constexpr std::string_view kIndexPage = "/index.html";

// An open file descriptor, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

struct Opened {
  FileHandle file;
  struct stat info {};
  int error = 0;  // errno of the failed call, 0 when open
};

// openPath opens for reading without blocking on a FIFO and without following the file into
// a controlling terminal.
Opened openPath(const std::string& path) {
  Opened out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  out.file = FileHandle(fd);
  if (::fstat(fd, &out.info) != 0) out.error = errno;
  return out;
}

Reply errorReply(unsigned status, std::string text) {
  Reply r = replyStatus(status, std::move(text));
  r.set("Content-Type", "text/plain; charset=utf-8");
  r.set("X-Content-Type-Options", "nosniff");
  return r;
}

Reply notFound() {
  return errorReply(404, "404 page not found");
}

Reply errnoReply(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return notFound();
    case EACCES:
    case EPERM:
      return errorReply(403, "403 Forbidden");
    default:
      pzlib::Log("static file " + path + ": " + std::strerror(error));
      return errorReply(500, "500 Internal Server Error");
  }
}

// cleanPath resolves "." and ".." and drops empty segments of a rooted path; ".." at the root
// stays at the root. The result starts with "/" and has no trailing "/" (except "/" itself).
std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// lastElement: the final name of a path, trailing slashes ignored ("/a/b/" -> "b").
std::string_view lastElement(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// escapePath percent-escapes what may not stand in a URL path; a first segment holding ":"
// gets "./" in front so it cannot read as a scheme.
std::string escapePath(std::string_view name) {
  constexpr std::string_view kKept = "-_.~$&+,/:;=@";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  if (name.substr(0, name.find('/')).find(':') != std::string_view::npos) out.insert(0, "./");
  return out;
}

std::string htmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// localRedirect: 301 to a location relative to the request, its query kept.
Reply localRedirect(std::string location, const Request& req) {
  if (!req.rawQuery.empty()) location += "?" + req.rawQuery;
  Reply r;
  r.status = 301;
  r.set("Location", std::move(location));
  return r;
}

// extensionOf: ".png" for "a.b.png", "" without a dot in the last element.
std::string_view extensionOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return {};
  return name.substr(dot);
}

// ---- Conditional requests ----

enum class Cond { kNone, kTrue, kFalse };

bool isGetOrHead(const Request& req) {
  return req.method == "GET" || req.method == "HEAD";
}

// listsStar: the entity-tag list holds "*". No reply carries an entity tag, so "*" is the only
// value that can match.
bool listsStar(std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item == "*") return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

Cond ifMatch(const Request& req) {
  const std::string_view v = req.header("If-Match");
  if (v.empty()) return Cond::kNone;
  return listsStar(v) ? Cond::kTrue : Cond::kFalse;
}

Cond ifNoneMatch(const Request& req) {
  const std::string_view v = req.header("If-None-Match");
  if (v.empty()) return Cond::kNone;
  return listsStar(v) ? Cond::kFalse : Cond::kTrue;
}

Cond ifUnmodifiedSince(const Request& req, std::time_t modified) {
  const std::string_view v = req.header("If-Unmodified-Since");
  if (v.empty() || modified == 0) return Cond::kNone;
  const std::optional<std::time_t> t = parseHttpDate(v);
  if (!t) return Cond::kNone;
  return modified <= *t ? Cond::kTrue : Cond::kFalse;
}

Cond ifModifiedSince(const Request& req, std::time_t modified) {
  if (!isGetOrHead(req)) return Cond::kNone;
  const std::string_view v = req.header("If-Modified-Since");
  if (v.empty() || modified == 0) return Cond::kNone;
  const std::optional<std::time_t> t = parseHttpDate(v);
  if (!t) return Cond::kNone;
  return modified <= *t ? Cond::kFalse : Cond::kTrue;
}

// ifRange: an entity tag never matches (none is sent); a date matches the exact second.
Cond ifRange(const Request& req, std::time_t modified) {
  if (!isGetOrHead(req)) return Cond::kNone;
  const std::string_view v = req.header("If-Range");
  if (v.empty()) return Cond::kNone;
  if (v.starts_with("\"") || v.starts_with("W/\"")) return Cond::kFalse;
  const std::optional<std::time_t> t = parseHttpDate(v);
  return t && *t == modified ? Cond::kTrue : Cond::kFalse;
}

Reply notModified(Reply r) {
  r.status = 304;
  std::erase_if(r.headers, [](const Header& h) { return h.name == "Content-Type"; });
  r.body.clear();
  r.file.reset();
  return r;
}

// ---- File bodies ----

// readAt reads up to n bytes at offset, fewer only at the end of the file.
bool readAt(int fd, std::uint64_t offset, std::size_t n, std::string& out) {
  const std::size_t base = out.size();
  out.resize(base + n);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got =
        ::pread(fd, out.data() + base + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  out.resize(base + done);
  return true;
}

// Parts up to this size are read now, from the file already open, and sent with the header in
// one write; larger ones go out as a FileSpan that the server streams.
constexpr std::uint64_t kInlineLimit = 64 * 1024;

// attachBody: bytes [start, start+length) of the open file as the reply's body.
bool attachBody(Reply& reply, int fd, const std::string& path, std::uint64_t start,
                std::uint64_t length) {
  if (length > kInlineLimit) {
    reply.file = FileSpan{path, start, length};
    return true;
  }
  return readAt(fd, start, static_cast<std::size_t>(length), reply.body) &&
         reply.body.size() == length;
}

std::string makeBoundary() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string b;
  for (int i = 0; i < 60; ++i) b += kHex[rd() & 0x0F];
  return b;
}

Reply serveContent(const FileHandle& file, const struct stat& info, const std::string& path,
                   std::string_view name, const Request& req) {
  Reply reply;
  const std::time_t modified = info.st_mtime;
  if (modified != 0) reply.set("Last-Modified", formatHttpDate(modified));

  Cond match = ifMatch(req);
  if (match == Cond::kNone) match = ifUnmodifiedSince(req, modified);
  if (match == Cond::kFalse) {
    reply.status = 412;
    return reply;
  }
  const Cond noneMatch = ifNoneMatch(req);
  if (noneMatch == Cond::kFalse) {
    if (isGetOrHead(req)) return notModified(std::move(reply));
    reply.status = 412;
    return reply;
  }
  if (noneMatch == Cond::kNone && ifModifiedSince(req, modified) == Cond::kFalse) {
    return notModified(std::move(reply));
  }
  std::string_view rangeHeader = req.header("Range");
  if (!rangeHeader.empty() && ifRange(req, modified) == Cond::kFalse) rangeHeader = {};

  std::string type = pzlib::contentTypeForExtension(extensionOf(name));
  if (type.empty()) {
    std::string head;
    if (!readAt(file.get(), 0, pzlib::kSniffLength, head)) return errnoReply(errno, path);
    type = pzlib::sniffContentType(head);
  }

  const auto size = static_cast<std::uint64_t>(info.st_size);
  RangeRequest ranges = parseRange(rangeHeader, size);
  switch (ranges.kind) {
    case RangeRequest::Kind::kInvalid:
      return errorReply(416, "invalid range");
    case RangeRequest::Kind::kNoOverlap:
      if (size == 0) break;  // an empty file is sent whole rather than refused
      reply = errorReply(416, "invalid range: failed to overlap");
      reply.set("Content-Range", "bytes */" + std::to_string(size));
      return reply;
    case RangeRequest::Kind::kNone:
    case RangeRequest::Kind::kRanges:
      break;
  }
  // More bytes asked for than the whole file holds: a confused or hostile client; send it all.
  if (rangesLength(ranges.ranges) > size) ranges.ranges.clear();

  reply.set("Accept-Ranges", "bytes");
  if (ranges.ranges.size() == 1) {
    const ByteRange& r = ranges.ranges.front();
    reply.status = 206;
    reply.set("Content-Type", std::move(type));
    reply.set("Content-Range", contentRange(r, size));
    if (!attachBody(reply, file.get(), path, r.start, r.length)) return errnoReply(EIO, path);
    return reply;
  }
  if (ranges.ranges.size() > 1) {
    const std::string boundary = makeBoundary();
    std::string body;
    for (std::size_t i = 0; i < ranges.ranges.size(); ++i) {
      const ByteRange& r = ranges.ranges[i];
      body += (i == 0 ? "--" : "\r\n--") + boundary + "\r\n";
      body += "Content-Range: " + contentRange(r, size) + "\r\n";
      body += "Content-Type: " + type + "\r\n\r\n";
      const std::size_t before = body.size();
      if (!readAt(file.get(), r.start, static_cast<std::size_t>(r.length), body)) {
        return errnoReply(errno, path);
      }
      if (body.size() - before != r.length) return errnoReply(EIO, path);  // file shrank
    }
    body += "\r\n--" + boundary + "--\r\n";
    reply.status = 206;
    reply.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
    reply.body = std::move(body);
    return reply;
  }
  reply.set("Content-Type", std::move(type));
  if (size > 0 && !attachBody(reply, file.get(), path, 0, size)) return errnoReply(EIO, path);
  return reply;
}

// ---- Folder listings ----

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

Reply listFolder(FileHandle folder, const struct stat& info, const std::string& path,
                 const Request& req) {
  if (ifModifiedSince(req, info.st_mtime) == Cond::kFalse) return notModified(Reply{});
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folder.get()));
  if (!dir) return errnoReply(errno, path);
  folder.release();  // now owned by dir

  struct Entry {
    std::string name;
    bool isFolder;
  };
  std::vector<Entry> entries;
  while (true) {
    errno = 0;
    const dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) return errnoReply(errno, path);
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder = e->d_type == DT_DIR;
    if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isFolder = ::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), isFolder});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });

  std::string html =
      "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const Entry& e : entries) {
    const std::string shown = e.isFolder ? e.name + "/" : e.name;
    html += "<a href=\"" + htmlEscape(escapePath(shown)) + "\">" + htmlEscape(shown) + "</a>\n";
  }
  html += "</pre>\n";

  Reply reply;
  if (info.st_mtime != 0) reply.set("Last-Modified", formatHttpDate(info.st_mtime));
  reply.set("Content-Type", "text/html; charset=utf-8");
  reply.body = std::move(html);
  return reply;
}

// serveTarget answers for the file or folder at fsPath; urlPath is the request path as the
// client sees it (for the relative redirects). With canonical set, a folder named without "/"
// and a file named with one are both redirected to their proper names.
Reply serveTarget(const std::string& fsPath, std::string_view urlPath, const Request& req,
                  bool canonical) {
  if (urlPath.ends_with(kIndexPage)) return localRedirect("./", req);

  Opened target = openPath(fsPath);
  if (target.error != 0) return errnoReply(target.error, fsPath);
  const bool isFolder = S_ISDIR(target.info.st_mode);
  const bool slashed = urlPath.ends_with('/');
  if (isFolder && !slashed) return localRedirect(escapePath(lastElement(urlPath)) + "/", req);
  if (canonical && !isFolder && slashed) {
    return localRedirect("../" + escapePath(lastElement(urlPath)), req);
  }

  if (isFolder) {
    std::string indexPath = fsPath;
    while (!indexPath.empty() && indexPath.back() == '/') indexPath.pop_back();
    indexPath += kIndexPage;
    Opened index = openPath(indexPath);
    if (index.error == 0 && S_ISREG(index.info.st_mode)) {
      return serveContent(index.file, index.info, indexPath, "index.html", req);
    }
    return listFolder(std::move(target.file), target.info, fsPath, req);
  }
  if (!S_ISREG(target.info.st_mode)) return notFound();  // devices, sockets, pipes
  return serveContent(target.file, target.info, fsPath, lastElement(fsPath), req);
}

}  // namespace

Reply serveFolder(const std::string& folder, std::string_view rest, const Request& req) {
  if (rest.find('\0') != std::string_view::npos) return notFound();
  std::string fsPath = folder.empty() ? "." : folder;
  while (fsPath.size() > 1 && fsPath.back() == '/') fsPath.pop_back();
  if (fsPath == "/") fsPath.clear();
  fsPath += cleanPath(rest);
  const std::string urlPath = rest.starts_with('/') ? std::string(rest) : "/" + std::string(rest);
  return serveTarget(fsPath, urlPath, req, true);
}

Reply serveOneFile(const std::string& path, const Request& req) {
  if (path.find('\0') != std::string::npos) return notFound();
  return serveTarget(path, req.path, req, false);
}

}  // namespace web
