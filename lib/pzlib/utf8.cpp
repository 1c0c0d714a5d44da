/*
 * Walks UTF-8 text one code point at a time and applies the service's Unicode rules to it:
 * trimming white space, comparing without regard to case, and upper-casing. Every public function
 * steps through its input with decode. When a byte starts no well-formed sequence, decode returns
 * kInvalid and moves on by that one byte, so malformed text never stops a walk and is kept byte
 * for byte. Case mapping goes through lower and upper. They handle ASCII themselves and ask the C
 * library for everything else, under a locale that is created once and then shared.
 */
#include "pzlib/utf8.hpp"

#include <locale.h>
#include <wctype.h>
#include <clocale>
#include <cwctype>

namespace pzlib {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// decode reads one code point at s[i], advancing i; invalid bytes come back as kInvalid and
// advance by one.
char32_t decode(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte sets the length; C0, C1 and F5 to FF begin no sequence, so they get 0. For
  // example, 0xC3 gives 2 and 0xE2 gives 3.
  int len = (c >= 0xF0 && c <= 0xF4)  ? 4
            : (c >= 0xE0) && c < 0xF0 ? 3
            : (c >= 0xC2 && c < 0xE0) ? 2
                                      : 0;
  // A sequence cut off by the end of the text counts as invalid too.
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kInvalid;
  }
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  const unsigned char second = b(i + 1);
  const bool secondOk = c == 0xE0   ? second >= 0xA0
                        : c == 0xED ? second <= 0x9F
                        : c == 0xF0 ? second >= 0x90
                        : c == 0xF4 ? second <= 0x8F
                                    : true;
  if (!secondOk) {
    ++i;
    return kInvalid;
  }
  // The mask keeps the payload bits of the lead byte. For "é" (C3 A9), len 2 gives mask 0x1F, so
  // cp starts at 0x03, and the loop then makes it (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    // A bad continuation byte rejects the whole sequence, but only the lead byte is consumed, so
    // the next call starts at the offending byte.
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return kInvalid;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += len;
  return cp;
}

// Expects a code point no larger than U+10FFFF; the last branch writes four bytes for anything
// larger.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // Also covers the run of spaces from U+2000 to U+200A.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The C library's wide-character tables hold Unicode case mappings in a UTF-8 locale.
locale_t unicodeLocale() {
  // The static is built on the first call only. If "C.UTF-8" cannot be opened, the plain "C"
  // locale is used instead.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return l ? l : newlocale(LC_CTYPE_MASK, "C", nullptr);
  }();
  return loc;
}

char32_t lower(char32_t c) {
  // ASCII is mapped directly, without a call into the C library.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), unicodeLocale()));
}

char32_t upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicodeLocale()));
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    size_t next = start;
    char32_t c = decode(s, next);
    if (c == kInvalid || !isSpace(c)) break;
    start = next;
  }
  size_t end = s.size();
  // Scans backwards, but never past the point where leading space stopped.
  while (end > start) {
    // step back to the lead byte of the last character
    size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(s[lead]) & 0xC0) == 0x80) --lead;
    size_t next = lead;
    char32_t c = decode(s, next);
    // Stops unless the character decoded from the lead byte ends exactly at end. A run of stray
    // continuation bytes therefore ends the trim.
    if (c == kInvalid || next != end || !isSpace(c)) break;
    end = lead;
  }
  return s.substr(start, end - start);
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t ai = i, bj = j;
    char32_t ca = decode(a, i);
    char32_t cb = decode(b, j);
    // Invalid bytes match only the identical bytes on the other side, and each side has advanced
    // by its own amount.
    if (ca == kInvalid || cb == kInvalid) {
      if (a.substr(ai, i - ai) != b.substr(bj, j - bj)) return false;
      continue;
    }
    if (ca == cb) continue;
    // Either mapping agreeing is enough.
    if (lower(ca) == lower(cb) || upper(ca) == upper(cb)) continue;
    return false;
  }
  // Both inputs must be used up, so "ab" against "abc" is false.
  return i == a.size() && j == b.size();
}

std::string toUpper(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t c = decode(s, i);
    if (c == kInvalid) {
      out.append(s.substr(start, i - start));
    } else {
      encode(upper(c), out);
    }
  }
  return out;
}

}  // namespace pzlib
