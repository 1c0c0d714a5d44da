/*
 * Tests web's Range header parsing against a content size, plus the Content-Range text and the
 * total-length helper. parseRange returns a kind and a list of ranges. kNone means no usable
 * ranges were given, kRanges holds ranges clipped to the content, and kNoOverlap means the syntax
 * was valid but no range touches the content. kInvalid means some piece is malformed, which
 * refuses the whole header.
 */
#include "web/http_range.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Kind = web::RangeRequest::Kind;

// Each expected ByteRange is {first byte, length}. With 10 bytes, "bytes=-3" covers bytes 7 to 9,
// giving {7, 3}, and "bytes=8-100" is clipped to {8, 2}.
struct Case {
  const char* header;
  Kind kind;
  std::vector<web::ByteRange> ranges;
};

// Content of 10 bytes throughout.
const Case kCases[] = {
    {"", Kind::kNone, {}},
    {"bytes=0-4", Kind::kRanges, {{0, 5}}},
    {"bytes=5-", Kind::kRanges, {{5, 5}}},
    {"bytes=-3", Kind::kRanges, {{7, 3}}},
    {"bytes=-20", Kind::kRanges, {{0, 10}}},   // suffix longer than the content
    {"bytes=8-100", Kind::kRanges, {{8, 2}}},  // end clipped
    {"bytes=9-9", Kind::kRanges, {{9, 1}}},
    {"bytes= 0-0 , 2-3", Kind::kRanges, {{0, 1}, {2, 2}}},
    {"bytes=10-20, 3-4", Kind::kRanges, {{3, 2}}},  // the range past the end is dropped
    {"bytes=,", Kind::kNone, {}},
    {"bytes=10-", Kind::kNoOverlap, {}},
    {"bytes=-0", Kind::kNoOverlap, {}},  // an empty suffix selects nothing
    {"bytes=5-4", Kind::kInvalid, {}},
    {"items=0-1", Kind::kInvalid, {}},
    {"bytes=1", Kind::kInvalid, {}},
    {"bytes=a-b", Kind::kInvalid, {}},
    {"bytes=+1-2", Kind::kInvalid, {}},
    {"bytes=--1", Kind::kInvalid, {}},
    {"bytes=0-1, x", Kind::kInvalid, {}},
    {"bytes=0-99999999999999999999", Kind::kInvalid, {}},
};

TEST(ParseRange, ReadsRangesAgainstTheSize) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    const web::RangeRequest got = web::parseRange(c.header, 10);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.ranges, c.ranges);
  }
}

// With zero bytes no range can overlap, not even a suffix, so both give kNoOverlap rather than an
// empty range.
TEST(ParseRange, NothingOverlapsEmptyContent) {
  EXPECT_EQ(web::parseRange("bytes=0-5", 0).kind, Kind::kNoOverlap);
  EXPECT_EQ(web::parseRange("bytes=-5", 0).kind, Kind::kNoOverlap);
}

// The last byte is start + length - 1, so {0, 5} becomes "0-4".
TEST(ContentRange, NamesFirstAndLastByte) {
  EXPECT_EQ(web::contentRange({0, 5}, 10), "bytes 0-4/10");
  EXPECT_EQ(web::contentRange({9, 1}, 10), "bytes 9-9/10");
}

// Lengths are added up: {0, 5} and {7, 3} give 8. (kMax - 1) + 5 would wrap around to 3, so the
// sum stops at kMax instead.
TEST(RangesLength, SaturatesInsteadOfWrapping) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(web::rangesLength({{0, 5}, {7, 3}}), 8u);
  EXPECT_EQ(web::rangesLength({{0, kMax - 1}, {0, 5}}), kMax);
}

}  // namespace
