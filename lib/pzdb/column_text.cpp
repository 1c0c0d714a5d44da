/*
 * Turns column values into text and reads date-time text back. doubleText gets the shortest
 * round-trip digits from to_chars and chooses exponent or fixed form by the decimal exponent.
 * decimalText parses the driver's text and hands the number to doubleText. dateTimeText asks
 * mktime for the local offset and passes it to dateTimeTextAt, and parseDateTime checks characters
 * at fixed positions.
 */
#include "pzdb/column_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace pzdb {

std::string doubleText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The shortest digits that read back to v, first in exponent form to learn the exponent.
  char sci[64];
  auto [end, ec] = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  if (ec != std::errc()) return {};
  std::string_view text(sci, static_cast<std::size_t>(end - sci));
  int exponent = 0;
  // The exponent follows the 'e', after its sign when that sign is '+': "1.234565e+05" gives 5.
  std::size_t e = text.find('e');
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  // Exponent form (two or more exponent digits, as to_chars writes it) below 1e-4 and from
  // 1e+06 on; plain decimals in between, with the same shortest digits.
  if (exponent < -4 || exponent >= 6) return std::string(text);
  char fixed[64];
  auto [fend, fec] = std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed);
  if (fec != std::errc()) return std::string(text);
  return std::string(fixed, fend);
}

std::string decimalText(std::string_view text) {
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Blanks and a leading '+' are dropped before parsing, so " +12.3400 " gives "12.34". Any text
  // that is not wholly a number comes back unchanged, blanks included.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::string(text);
  return doubleText(v);
}

std::string dateTimeTextAt(const LocalDateTime& t, long offsetSeconds) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day,
                        t.hour, t.minute, t.second);
  std::string out(buf, static_cast<std::size_t>(n));
  if (t.nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", static_cast<unsigned>(t.nanos % 1000000000u));
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (offsetSeconds == 0) return out + "Z";
  const char sign = offsetSeconds < 0 ? '-' : '+';
  const long abs = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  // An offset of -12600 seconds gives "-03:30", and 28800 gives "+08:00".
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, abs / 3600, (abs / 60) % 60);
  return out + buf;
}

std::string dateTimeText(const LocalDateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;  // let the zone rules say whether summer time applies
  // mktime normalises tm and fills in the zone's offset at that time.
  std::mktime(&tm);
  return dateTimeTextAt(t, tm.tm_gmtoff);
}

namespace {

// Reads exactly `width` digits at text[pos].
bool digits(std::string_view text, std::size_t pos, std::size_t width, int& out) {
  // Returns false without touching out when the digits would run past the end or one of them is
  // not 0-9.
  if (pos + width > text.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<LocalDateTime> parseDateTime(std::string_view text) {
  LocalDateTime t;
  if (text.size() < 10 || !digits(text, 0, 4, t.year) || !digits(text, 5, 2, t.month) ||
      !digits(text, 8, 2, t.day)) {
    return std::nullopt;
  }
  const char sep = text[4];
  if ((sep != '-' && sep != '/') || text[7] != sep) return std::nullopt;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return std::nullopt;
  if (text.size() == 10) return t;
  if ((text[10] != ' ' && text[10] != 'T') || text.size() < 16 || !digits(text, 11, 2, t.hour) ||
      text[13] != ':' || !digits(text, 14, 2, t.minute)) {
    return std::nullopt;
  }
  std::size_t pos = 16;
  if (pos < text.size() && text[pos] == ':') {
    if (!digits(text, pos + 1, 2, t.second)) return std::nullopt;
    pos += 3;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      std::uint32_t nanos = 0;
      std::size_t count = 0;
      for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++count) {
        // Digits past the ninth are read but dropped, and fewer digits are scaled up, so ".5"
        // becomes 500000000 ns.
        if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      }
      if (count == 0) return std::nullopt;
      for (; count < 9; ++count) nanos *= 10;
      t.nanos = nanos;
    }
  }
  // Anything left over, such as a zone suffix, is refused; a second of 60 passes.
  if (pos != text.size() || t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;
  return t;
}

}  // namespace pzdb
