/*
 * Replaces a secret with stars, one per UTF-8 code point, either alone or wherever it occurs in a
 * text.
 */
#include "pzlib/mask.hpp"

namespace pzlib {

std::string maskSecret(std::string_view secret) {
  std::string out;
  for (unsigned char c : secret) {
    // Continuation bytes are skipped, so the two-byte "é" gives one star.
    if ((c & 0xC0) != 0x80) out += '*';  // count lead bytes only: one star per character
  }
  return out;
}

std::string maskIn(std::string_view text, std::string_view secret) {
  if (secret.empty()) return std::string(text);
  const std::string stars = maskSecret(secret);
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(secret, pos)) != std::string_view::npos;
       pos = hit + secret.size()) {
    out.append(text.substr(pos, hit - pos));
    out += stars;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace pzlib
