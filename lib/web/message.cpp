/*
 * Request accessors and Reply builders for operations. Header lookups fold ASCII case, query
 * parameters are split and percent-decoded afresh on every call, and the reply helpers only set
 * status, body and headers; nothing here touches the network.
 */
#include "web/message.hpp"

#include <algorithm>

namespace web {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A-Z are folded, by adding 32; any other byte, UTF-8 included, must match
           // exactly, so "Content-Type" equals "content-type".
           auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lo(x) == lo(y);
         });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const Header* findHeader(const std::vector<Header>& headers, std::string_view name) {
  for (const Header& h : headers) {
    if (iequals(h.name, name)) return &h;
  }
  return nullptr;
}

std::string_view Request::header(std::string_view name) const {
  const Header* h = findHeader(headers, name);
  return h ? std::string_view(h->value) : std::string_view();
}

const std::string& Request::pathVar(std::string_view name) const {
  // A static empty string keeps the returned reference valid when the name is missing.
  static const std::string kEmpty;
  for (const auto& [k, v] : pathVars) {
    if (k == name) return v;
  }
  return kEmpty;
}

std::optional<std::string> Request::queryParam(std::string_view name) const {
  // The raw query is rescanned on each call: split on "&", empty pairs skipped, a pair without "="
  // read as an empty value, and the decoded key compared with name. For "a=1&&b=x+y%21",
  // queryParam("b") gives "x y!".
  std::string_view q = rawQuery;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view k = pair.substr(0, eq);
    std::string_view v = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (percentDecode(k, true) == name) return percentDecode(v, true);
  }
  return std::nullopt;
}

std::string Request::sourceAddress() const {
  std::string_view fwd = header("X-Forwarded-For");
  if (!fwd.empty()) return std::string(fwd);
  return peerAddress;
}

void Reply::set(std::string_view name, std::string value) {
  // Every header of that name, in any case, is erased before the new one is appended, so the
  // header moves to the end of the list.
  std::erase_if(headers, [&](const Header& h) { return iequals(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

void Reply::add(std::string_view name, std::string value) {
  headers.push_back({std::string(name), std::move(value)});
}

Reply replyText(std::string text) {
  Reply r;
  r.body = std::move(text);
  return r;
}

Reply replyJson(std::string json, std::string contentType) {
  Reply r;
  r.body = std::move(json);
  r.set("Content-Type", std::move(contentType));
  return r;
}

Reply replyStatus(unsigned status, std::string text) {
  Reply r;
  r.status = status;
  r.body = std::move(text);
  return r;
}

std::string percentDecode(std::string_view s, bool plusAsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // "%" is copied as it stands unless two hex digits follow it: "%4" at the end and "%zz"
    // survive unchanged.
    if (c == '%' && i + 2 < s.size()) {
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusAsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

}  // namespace web
