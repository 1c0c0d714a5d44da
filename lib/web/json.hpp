// File: json.hpp
// The JSON codec of reply records and webhook bodies. A record lists its fields once, each with
// its JSON key, and that one list drives both encoding and decoding.
//
//   struct Seat { std::string Name; int Size = 0;
//     static constexpr auto fields() {
//       return std::tuple{web::Field{"name", &Seat::Name}, web::Field{"size", &Seat::Size}}; } };
//   std::string body = web::toJson(seats);  // [{"name":"A1","size":4}], or null when empty
//   pzlib::Result<Seat> seat = web::fromJson<Seat>(req.body);
//
// Member types: std::string, bool, whole numbers (int32_t, int64_t, uint64_t, uint32_t, ...),
// double, std::vector of any of these, and records (anything with a static fields()).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "pzlib/result.hpp"
#include "web/json_detail.hpp"

namespace web {

// Field: one member of record R and its JSON key. Listed in a record's fields(), in JSON order:
//   Field{"AreaNo", &TblInfo::Areano}
template <class R, class T>
struct Field {
  std::string_view key;
  T R::*member;
};
template <class R, class T>
Field(const char*, T R::*) -> Field<R, T>;

// toJson: the JSON text of a record or list: every field under its key in field order, a list
// with no elements as null (also inside records), "<", ">" and "&" written as \u003c, \u003e and
// \u0026, U+2028 and U+2029 escaped, each invalid UTF-8 byte as \ufffd, whole numbers as digits.
// Doubles take the shortest digits that read back the same value, laid out as JavaScript writes
// numbers: plain decimals from 1e-6 up to below 1e21 (0.1, 123456789.125, 100), exponent form
// outside that range (1e-7, 1e+21, 5e-324); negative zero keeps its sign ("-0"); NaN and the
// infinities, which no record holds, are written as null. No line end follows the text.
template <class T>
std::string toJson(const T& value) {
  std::string out;
  json_detail::encode(out, value);
  return out;
}

// fromJson: reads the first JSON value of body into a T (a record or a list); anything after that
// value is not read. Keys match their field exactly, or else regardless of case (Unicode simple
// folding); unknown keys are ignored; when a key comes twice the later value wins. A missing key
// or null leaves the zero value (null empties a list). The whole body is refused when any value
// that reaches a field has the wrong JSON kind (also inside lists and nested records), when a
// whole-number field gets a fraction, an exponent or a value outside its type, when a double field
// gets a number beyond the double range, when the JSON is malformed or incomplete (an empty body
// too), or when it nests deeper than 10,000 arrays and objects. Invalid UTF-8 in a text is not
// refused: each byte that does not begin a valid sequence becomes U+FFFD. A body nested more than
// 256 levels deep is parsed on a short-lived thread with a large stack, so the caller's stack size
// never matters.
template <class T>
[[nodiscard]] pzlib::Result<T> fromJson(std::string_view body) {
  T value{};
  pzlib::Result<void> done = json_detail::decode(body, json_detail::slotOf(value, {}));
  if (!done) return done.error();
  return value;
}

}  // namespace web
