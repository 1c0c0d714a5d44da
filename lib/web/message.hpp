// File: message.hpp
// Request and Reply: what an operation reads and what it answers. Free of the HTTP library,
// so operations and their tests compile without it.
//
//   web::Reply hello(const web::Request& req) {
//     return web::replyText("hi " + req.queryValue("name"));
//   }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

struct Header {
  std::string name;
  std::string value;
};

// findHeader: the first header named `name` (ASCII case ignored), or nullptr.
const Header* findHeader(const std::vector<Header>& headers, std::string_view name);

class Request {
 public:
  std::string method;    // as sent: "GET", "POST", ...
  std::string target;    // the raw request target, "/a%20b?x=1"
  std::string path;      // the percent-decoded path, as routed
  std::string rawQuery;  // the text after "?", still encoded
  std::vector<Header> headers;
  std::string body;         // read only for routes that take a body
  std::string peerAddress;  // the connection's remote IP address, without the port
  bool secure = false;      // arrived over HTTPS
  std::vector<std::pair<std::string, std::string>> pathVars;  // set by the router, decoded

  // header: the first value of the named header, or the empty text.
  std::string_view header(std::string_view name) const;

  // pathVar: the decoded path variable of that name, or the empty text.
  const std::string& pathVar(std::string_view name) const;

  // queryParam: the first value of the query parameter, percent escapes decoded and "+" read
  // as a blank; nothing when the parameter is absent.
  std::optional<std::string> queryParam(std::string_view name) const;

  // queryValue: queryParam, with a missing parameter read as the empty text.
  std::string queryValue(std::string_view name) const { return queryParam(name).value_or(""); }

  // sourceAddress: X-Forwarded-For when present and not empty (taken whole), otherwise the
  // peer's address.
  std::string sourceAddress() const;
};

// A byte range of a file on disk, sent without being read into memory.
struct FileSpan {
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Reply {
  unsigned status = 200;
  std::vector<Header> headers;
  std::string body;
  std::optional<FileSpan> file;  // when set, the body is these file bytes instead of `body`
  bool closeAfter = false;       // close the connection once the reply is written

  // set replaces every header of that name with one value; add appends another.
  void set(std::string_view name, std::string value);
  void add(std::string_view name, std::string value);
  const Header* find(std::string_view name) const { return findHeader(headers, name); }
};

// replyText: status 200, no content type of its own (the server detects "text/plain;
// charset=utf-8" from the bytes).
Reply replyText(std::string text);

// replyJson: status 200 with the given content type.
Reply replyJson(std::string json, std::string contentType = "application/json");

// replyStatus: a status with a plain text body, e.g. 403 "forbidden".
Reply replyStatus(unsigned status, std::string text);

// percentDecode: %XX escapes decoded; with plusAsSpace also "+" as a blank. Malformed
// escapes are kept as they stand.
std::string percentDecode(std::string_view s, bool plusAsSpace);

}  // namespace web
