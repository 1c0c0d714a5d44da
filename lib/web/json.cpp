#include "web/json.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <optional>

#include <pthread.h>

#include "pzlib/utf8.hpp"

namespace web::json_detail {
namespace {

// kMaxDepth: the deepest nesting of arrays and objects that a body may have.
constexpr std::size_t kMaxDepth = 10000;

// Boost.JSON's parser recurses once per nesting level (a few hundred bytes of stack each, more
// under sanitizers: some 5 MB for kMaxDepth levels). A body nested deeper than kShallowDepth is
// therefore parsed on a thread of its own with a kDeepStack stack, whatever the caller's is.
constexpr std::size_t kShallowDepth = 256;
constexpr std::size_t kDeepStack = std::size_t{64} << 20;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// runeLength: the length of the well-formed UTF-8 sequence that starts at s[i], or 0 when the
// byte there begins none (stray continuation byte, overlong form, surrogate, beyond U+10FFFF,
// cut short).
std::size_t runeLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  }
  return len;
}

// repairUtf8: each byte of s that begins no valid sequence becomes U+FFFD.
void repairUtf8(std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = runeLength(s, i);
    if (n == 0) break;
    i += n;
  }
  if (i == s.size()) return;
  std::string out(s, 0, i);
  while (i < s.size()) {
    const std::size_t n = runeLength(s, i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  s = std::move(out);
}

void appendEscape(std::string& out, unsigned c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out += kHex[(c >> 12) & 0xF];
  out += kHex[(c >> 8) & 0xF];
  out += kHex[(c >> 4) & 0xF];
  out += kHex[c & 0xF];
}

// The reading side: a Boost.JSON parser handler that hands every value to its Slot. It keeps no
// document, so nothing is built for skipped values and nothing recurses, however deep the body.
class Decoder {
 public:
  static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
  static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

  explicit Decoder(Slot root) : root_(root) {}

  const std::optional<std::string>& failure() const { return failure_; }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }

  bool on_object_begin(boost::json::error_code& ec) {
    const Slot s = next();
    if (s.ops == nullptr) return push(Frame::kSkip, s);
    if (s.ops->field == nullptr) return wrongKind(s, "object", ec);
    return push(Frame::kRecord, s);
  }
  bool on_object_end(std::size_t, boost::json::error_code&) { return pop(); }

  bool on_array_begin(boost::json::error_code& ec) {
    const Slot s = next();
    if (s.ops == nullptr) return push(Frame::kSkip, s);
    if (s.ops->append == nullptr) return wrongKind(s, "array", ec);
    s.ops->clear(s.target);
    return push(Frame::kList, s);
  }
  bool on_array_end(std::size_t, boost::json::error_code&) { return pop(); }

  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text_.append(s.data(), s.size());
    const Frame& top = stack_.back();
    if (top.kind == Frame::kRecord) {
      repairUtf8(text_);
      pending_ = top.slot.ops->field(top.slot.target, text_);
    }
    text_.clear();
    return true;
  }

  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code& ec) {
    text_.append(s.data(), s.size());
    const Slot slot = next();
    bool ok = true;
    if (slot.ops != nullptr) {
      repairUtf8(text_);
      Scalar v;
      v.kind = Kind::kString;
      v.text = &text_;
      ok = store(slot, v, "string", ec);
    }
    text_.clear();
    return ok;
  }

  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, boost::json::string_view s, boost::json::error_code& ec) {
    Number n;
    n.form = Number::kInt;
    n.i = i;
    return number(n, s, ec);
  }
  bool on_uint64(std::uint64_t u, boost::json::string_view s, boost::json::error_code& ec) {
    Number n;
    n.form = Number::kUint;
    n.u = u;
    return number(n, s, ec);
  }
  bool on_double(double d, boost::json::string_view s, boost::json::error_code& ec) {
    Number n;
    n.form = Number::kDouble;
    n.d = d;
    return number(n, s, ec);
  }

  bool on_bool(bool b, boost::json::error_code& ec) {
    const Slot slot = next();
    if (slot.ops == nullptr) return true;
    Scalar v;
    v.kind = Kind::kBool;
    v.flag = b;
    return store(slot, v, "boolean", ec);
  }

  // null leaves a field as it is; a list becomes empty.
  bool on_null(boost::json::error_code&) {
    const Slot slot = next();
    if (slot.ops != nullptr && slot.ops->clear != nullptr) slot.ops->clear(slot.target);
    return true;
  }

  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

 private:
  struct Frame {
    enum Kind { kRecord, kList, kSkip } kind;
    Slot slot;
  };

  // next: the slot of the value that starts now (inside a list this appends the element).
  Slot next() {
    if (stack_.empty()) return root_;
    const Frame& top = stack_.back();
    switch (top.kind) {
      case Frame::kRecord:
        return pending_;
      case Frame::kList:
        return top.slot.ops->append(top.slot.target);
      case Frame::kSkip:
        break;
    }
    return Slot{};
  }

  bool push(Frame::Kind kind, Slot s) {
    stack_.push_back(Frame{kind, s});
    return true;
  }
  bool pop() {
    stack_.pop_back();
    pending_ = Slot{};
    return true;
  }

  bool number(Number& n, boost::json::string_view last, boost::json::error_code& ec) {
    number_.append(last.data(), last.size());
    n.text = number_;
    const Slot slot = next();
    bool ok = true;
    if (slot.ops != nullptr) {
      Scalar v;
      v.kind = Kind::kNumber;
      v.number = n;
      ok = store(slot, v, "number", ec);
    }
    number_.clear();
    return ok;
  }

  bool store(const Slot& s, const Scalar& v, std::string_view got, boost::json::error_code& ec) {
    switch (s.ops->store(s.target, v)) {
      case Verdict::kOk:
        return true;
      case Verdict::kWrongKind:
        return wrongKind(s, got, ec);
      case Verdict::kNotWhole:
        return refuse("json: " + describe(s) + " takes a whole number, got " + number_, ec);
      case Verdict::kOutOfRange:
        return refuse("json: number " + number_ + " is out of range for " + describe(s), ec);
    }
    return refuse("json: " + describe(s) + " was not stored", ec);
  }

  bool wrongKind(const Slot& s, std::string_view got, boost::json::error_code& ec) {
    return refuse("json: wrong kind for " + describe(s) + ": expected " +
                      std::string(s.ops->expects) + ", got " + std::string(got),
                  ec);
  }

  bool refuse(std::string text, boost::json::error_code& ec) {
    failure_ = std::move(text);
    ec = boost::json::error::exception;
    return false;
  }

  static std::string describe(const Slot& s) {
    return s.name.empty() ? std::string("the body") : "\"" + std::string(s.name) + "\"";
  }

  Slot root_;
  Slot pending_;              // the field that the value after the last key belongs to
  std::vector<Frame> stack_;  // one frame per open array or object
  std::string text_;          // the string or key being read
  std::string number_;        // the literal text of the number being read
  std::optional<std::string> failure_;
};

// nestsDeeperThan: whether the first value of body nests arrays and objects more than limit
// levels deep. A quick count that skips strings and judges no syntax.
bool nestsDeeperThan(std::string_view body, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      if (depth <= 1) return false;  // the first value has ended
      --depth;
    }
  }
  return false;
}

// runOnStack runs fn on a new thread with a stack of the given size and waits for it; fn is not
// run when no such thread can be started.
template <class F>
void runOnStack(std::size_t stackBytes, F fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_t thread;
  const bool started =
      pthread_attr_setstacksize(&attr, stackBytes) == 0 && pthread_create(
                                                               &thread, &attr,
                                                               [](void* arg) -> void* {
                                                                 (*static_cast<F*>(arg))();
                                                                 return nullptr;
                                                               },
                                                               &fn) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
}

pzlib::Result<void> parse(std::string_view body, Slot root) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  try {
    boost::json::basic_parser<Decoder> parser(options, root);
    boost::json::error_code ec;
    const std::size_t used = parser.write_some(false, body.data(), body.size(), ec);
    if (parser.handler().failure()) return pzlib::Failure{*parser.handler().failure()};
    if (ec == boost::json::error::incomplete || (!ec && !parser.done())) {
      return pzlib::Failure{"json: unexpected end of input"};
    }
    if (ec) {
      return pzlib::Failure{"json: " + ec.message() + " at byte " + std::to_string(used)};
    }
    return {};
  } catch (const std::exception& e) {
    return pzlib::Failure{std::string("json: ") + e.what()};
  }
}

}  // namespace

void appendString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          appendEscape(out, c);
          break;
        default:
          if (c < 0x20) {
            appendEscape(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    const std::size_t n = runeLength(s, i);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
    } else if (s.substr(i, n) == "\xE2\x80\xA8" || s.substr(i, n) == "\xE2\x80\xA9") {
      appendEscape(out, s[i + 2] == '\xA8' ? 0x2028 : 0x2029);
      i += n;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  out += '"';
}

// appendDouble lays out the shortest round-trip digits the way JavaScript writes numbers: with
// digits d1..dk and value 0.d1..dk x 10^n, plain notation while -6 < n <= 21, otherwise
// d1[.d2..dk]e±(n-1).
void appendDouble(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) {
    out += "null";
    return;
  }
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // -d.ddde+XX
  const std::size_t e = sci.find('e');
  std::string digits;
  std::size_t i = 0;
  if (sci[0] == '-') {
    out += '-';
    i = 1;
  }
  for (; i < e; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exp10 = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 > 0 ? "e+" : "e-";
    out += std::to_string(std::abs(n - 1));
  }
}

void appendSigned(std::string& out, std::int64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

void appendUnsigned(std::string& out, std::uint64_t n) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

bool keyMatches(std::string_view fieldKey, std::string_view key, bool exact) {
  return exact ? fieldKey == key : pzlib::equalFold(fieldKey, key);
}

bool isIntegerLiteral(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// storeDouble reads the literal again, correctly rounded (Boost 1.81's own reading may be off by
// one unit in the last place). Values that round to zero are zero; values beyond the range of a
// double are refused.
Verdict storeDouble(double& out, const Number& n) {
  const char* first = n.text.data();
  const char* last = first + n.text.size();
  double d = 0;
  const auto [ptr, ec] = std::from_chars(first, last, d);
  if (ec == std::errc() && ptr == last) {
    out = d;
    return Verdict::kOk;
  }
  if (ec == std::errc::result_out_of_range && std::isfinite(n.d) && std::fabs(n.d) < 1) {
    out = n.text[0] == '-' ? -0.0 : 0.0;
    return Verdict::kOk;
  }
  return Verdict::kOutOfRange;
}

pzlib::Result<void> decode(std::string_view body, Slot root) {
  if (!nestsDeeperThan(body, kShallowDepth)) return parse(body, root);
  pzlib::Result<void> result = pzlib::Failure{"json: no thread for a deeply nested body"};
  runOnStack(kDeepStack, [&] { result = parse(body, root); });
  return result;
}

}  // namespace web::json_detail
