/*
 * Reads the "bytes=" Range header against a known content size and formats the matching
 * Content-Range values. parseRange splits the list at commas and reads each part as a suffix
 * ("-N"), an open range ("S-") or a closed range ("S-E"), then clips it into [0, size). Any part
 * it cannot read makes the whole header invalid. A part that lies outside the content only marks
 * that no range overlapped. readNumber caps every number at the signed 64-bit maximum.
 */
#include "web/http_range.hpp"

#include <charconv>
#include <limits>
#include <optional>

namespace web {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A non-negative decimal that fits 63 bits, nothing else (no sign, no blanks).
std::optional<std::uint64_t> readNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  // Numbers above the int64_t maximum are refused even though they fit in uint64_t.
  if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return v;
}

}  // namespace

RangeRequest parseRange(std::string_view header, std::uint64_t size) {
  RangeRequest out;
  if (header.empty()) return out;
  constexpr std::string_view kUnit = "bytes=";
  // The unit check is case-sensitive, so "Bytes=0-1" is invalid.
  if (header.substr(0, kUnit.size()) != kUnit) {
    out.kind = RangeRequest::Kind::kInvalid;
    return out;
  }
  std::string_view list = header.substr(kUnit.size());
  bool noOverlap = false;
  while (true) {
    const std::size_t comma = list.find(',');
    // With no comma left, the rest of the list is the last part. Empty parts, as in
    // "bytes=0-1,,5-", are skipped.
    const std::string_view part = trim(list.substr(0, comma));
    if (!part.empty()) {
      const std::size_t dash = part.find('-');
      if (dash == std::string_view::npos) return {RangeRequest::Kind::kInvalid, {}};
      const std::string_view first = trim(part.substr(0, dash));
      const std::string_view last = trim(part.substr(dash + 1));
      ByteRange r;
      if (first.empty()) {
        // "-N": the last N bytes.
        std::optional<std::uint64_t> n = readNumber(last);
        if (!n) return {RangeRequest::Kind::kInvalid, {}};
        // A suffix longer than the content takes all of it. With size 1000, "-5000" gives {0,
        // 1000}.
        const std::uint64_t take = *n < size ? *n : size;
        if (take == 0) {
          noOverlap = true;  // an empty suffix selects nothing
        } else {
          out.ranges.push_back({size - take, take});
        }
      } else {
        std::optional<std::uint64_t> start = readNumber(first);
        if (!start) return {RangeRequest::Kind::kInvalid, {}};
        // With size 0, every start lands here, so any non-suffix range is a no-overlap.
        if (*start >= size) {
          noOverlap = true;
        } else if (last.empty()) {
          out.ranges.push_back({*start, size - *start});
        } else {
          std::optional<std::uint64_t> end = readNumber(last);
          if (!end || *end < *start) return {RangeRequest::Kind::kInvalid, {}};
          // The end is clipped to the last byte. With size 1000, "900-2000" gives {900, 100}.
          const std::uint64_t clipped = *end < size ? *end : size - 1;
          out.ranges.push_back({*start, clipped - *start + 1});
        }
      }
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // A list with no usable parts, such as "bytes=" alone, leaves the kind at kNone.
  if (!out.ranges.empty()) {
    out.kind = RangeRequest::Kind::kRanges;
  } else if (noOverlap) {
    out.kind = RangeRequest::Kind::kNoOverlap;
  }
  return out;
}

std::string contentRange(const ByteRange& r, std::uint64_t size) {
  // Relies on length being at least 1, which parseRange ensures for each range it keeps; a length
  // of 0 would wrap the end value.
  return "bytes " + std::to_string(r.start) + "-" + std::to_string(r.start + r.length - 1) + "/" +
         std::to_string(size);
}

std::uint64_t rangesLength(const std::vector<ByteRange>& ranges) {
  std::uint64_t sum = 0;
  for (const ByteRange& r : ranges) {
    // Checking before adding keeps the sum from wrapping; it sticks at the maximum instead.
    if (r.length > std::numeric_limits<std::uint64_t>::max() - sum) {
      return std::numeric_limits<std::uint64_t>::max();
    }
    sum += r.length;
  }
  return sum;
}

}  // namespace web
