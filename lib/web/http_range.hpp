// File: http_range.hpp
// The "Range: bytes=..." request header, read against the size of what is sent.
//
//   web::RangeRequest r = web::parseRange("bytes=0-99,-50", 1000);
//   // r.kind == kRanges, r.ranges == {{0, 100}, {950, 50}}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web {

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};

struct RangeRequest {
  enum class Kind {
    kNone,       // no header: send everything
    kRanges,     // at least one range overlaps the content
    kInvalid,    // the header cannot be read
    kNoOverlap,  // well formed, but no range overlaps the content
  };
  Kind kind = Kind::kNone;
  std::vector<ByteRange> ranges;
};

// parseRange reads the header value for content of `size` bytes: ranges are clipped to the
// content, ranges that start beyond it and empty suffix ranges are dropped, and the rest are
// kept in the order given.
RangeRequest parseRange(std::string_view header, std::uint64_t size);

// contentRange: "bytes 0-99/1000".
std::string contentRange(const ByteRange& r, std::uint64_t size);

// rangesLength: the sum of the lengths (saturating, so a huge list cannot wrap around).
std::uint64_t rangesLength(const std::vector<ByteRange>& ranges);

}  // namespace web
