// File: json_detail.hpp
// The generic half of the JSON codec (web/json.hpp): walking a record's fields() to write JSON,
// and the type-erased slots that the streaming decoder in json.cpp fills. Include json.hpp, not
// this file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "pzlib/result.hpp"

namespace web::json_detail {

template <class T>
concept Record = requires {
  T::fields();
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
concept WholeNumber = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// ---- Encoding ----

void appendString(std::string& out, std::string_view s);
void appendDouble(std::string& out, double d);
void appendSigned(std::string& out, std::int64_t n);
void appendUnsigned(std::string& out, std::uint64_t n);

template <class T>
void encode(std::string& out, const T& v);

template <class T>
void encodeMember(std::string& out, bool& first, std::string_view key, const T& v) {
  if (!first) out += ',';
  first = false;
  appendString(out, key);
  out += ':';
  encode(out, v);
}

template <class T>
void encode(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    appendString(out, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (WholeNumber<T> && std::is_signed_v<T>) {
    appendSigned(out, v);
  } else if constexpr (WholeNumber<T>) {
    appendUnsigned(out, v);
  } else if constexpr (std::is_same_v<T, double>) {
    appendDouble(out, v);
  } else if constexpr (IsVector<T>::value) {
    if (v.empty()) {
      out += "null";
      return;
    }
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out += ',';
      encode(out, v[i]);
    }
    out += ']';
  } else if constexpr (Record<T>) {
    out += '{';
    bool first = true;
    std::apply([&](const auto&... f) { (encodeMember(out, first, f.key, v.*(f.member)), ...); },
               T::fields());
    out += '}';
  } else {
    static_assert(sizeof(T) == 0, "web::toJson: unsupported member type");
  }
}

// ---- Decoding ----
// The decoder (json.cpp) streams the body through Boost.JSON's parser and hands every value to
// the Slot it belongs to; a Slot is a pointer to one member plus the Ops of its type.

enum class Kind { kNull, kString, kNumber, kBool, kArray, kObject };

// Number: a JSON number as Boost.JSON read it (kInt and kUint only for integer literals that
// fit 64 bits) plus its literal text.
struct Number {
  enum Form { kInt, kUint, kDouble } form = kInt;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  std::string_view text;
};

// Scalar: a string, number or boolean arriving at a slot (null never reaches a slot's store).
struct Scalar {
  Kind kind = Kind::kNull;
  std::string* text = nullptr;  // kString: valid UTF-8; the slot may move from it
  Number number;
  bool flag = false;
};

enum class Verdict { kOk, kWrongKind, kNotWhole, kOutOfRange };

struct Ops;

// Slot: where the next value goes; ops == nullptr means the value is skipped (unknown key).
struct Slot {
  void* target = nullptr;
  const Ops* ops = nullptr;
  std::string_view name;  // the field's JSON key, for failure texts; empty at the top
};

struct Ops {
  std::string_view expects;                           // the JSON kind, for failure texts
  Verdict (*store)(void* target, const Scalar& v);    // strings, numbers, booleans
  Slot (*field)(void* target, std::string_view key);  // records only
  void (*clear)(void* target);                        // lists only
  Slot (*append)(void* target);                       // lists only
};

[[nodiscard]] pzlib::Result<void> decode(std::string_view body, Slot root);
[[nodiscard]] Verdict storeDouble(double& out, const Number& n);
bool isIntegerLiteral(std::string_view text);
bool keyMatches(std::string_view fieldKey, std::string_view key, bool exact);

template <class T>
Verdict storeWhole(T& out, const Number& n) {
  switch (n.form) {
    case Number::kInt:
      if (!std::in_range<T>(n.i)) return Verdict::kOutOfRange;
      out = static_cast<T>(n.i);
      return Verdict::kOk;
    case Number::kUint:
      if (!std::in_range<T>(n.u)) return Verdict::kOutOfRange;
      out = static_cast<T>(n.u);
      return Verdict::kOk;
    case Number::kDouble:
      break;
  }
  // Boost.JSON reads integer literals beyond 64 bits as doubles too.
  return isIntegerLiteral(n.text) ? Verdict::kOutOfRange : Verdict::kNotWhole;
}

template <class T>
Verdict storeScalar(void* target, const Scalar& v) {
  T& out = *static_cast<T*>(target);
  if constexpr (std::is_same_v<T, std::string>) {
    if (v.kind != Kind::kString) return Verdict::kWrongKind;
    out = std::move(*v.text);
    return Verdict::kOk;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (v.kind != Kind::kBool) return Verdict::kWrongKind;
    out = v.flag;
    return Verdict::kOk;
  } else if constexpr (WholeNumber<T>) {
    if (v.kind != Kind::kNumber) return Verdict::kWrongKind;
    return storeWhole(out, v.number);
  } else if constexpr (std::is_same_v<T, double>) {
    if (v.kind != Kind::kNumber) return Verdict::kWrongKind;
    return storeDouble(out, v.number);
  } else {
    return Verdict::kWrongKind;  // lists and records take no scalars
  }
}

template <class T>
Slot slotOf(T& member, std::string_view name);

template <class R>
Slot recordField(void* target, std::string_view key) {
  R& rec = *static_cast<R*>(target);
  Slot found;
  for (bool exact : {true, false}) {
    std::apply(
        [&](const auto&... f) {
          ((found.ops == nullptr && keyMatches(f.key, key, exact)
                ? (found = slotOf(rec.*(f.member), f.key), true)
                : false) ||
           ...);
        },
        R::fields());
    if (found.ops != nullptr) break;
  }
  return found;
}

template <class V>
void clearList(void* target) {
  static_cast<V*>(target)->clear();
}

template <class V>
Slot appendElement(void* target) {
  static_assert(!std::is_same_v<V, std::vector<bool>>, "use std::vector<char> for flags");
  return slotOf(static_cast<V*>(target)->emplace_back(), {});
}

template <class T>
constexpr Ops makeOps() {
  if constexpr (std::is_same_v<T, std::string>) {
    return {"string", &storeScalar<T>, nullptr, nullptr, nullptr};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {"boolean", &storeScalar<T>, nullptr, nullptr, nullptr};
  } else if constexpr (WholeNumber<T>) {
    return {"whole number", &storeScalar<T>, nullptr, nullptr, nullptr};
  } else if constexpr (std::is_same_v<T, double>) {
    return {"number", &storeScalar<T>, nullptr, nullptr, nullptr};
  } else if constexpr (IsVector<T>::value) {
    return {"array", &storeScalar<T>, nullptr, &clearList<T>, &appendElement<T>};
  } else if constexpr (Record<T>) {
    return {"object", &storeScalar<T>, &recordField<T>, nullptr, nullptr};
  } else {
    static_assert(sizeof(T) == 0, "web::fromJson: unsupported member type");
  }
}

template <class T>
inline constexpr Ops kOps = makeOps<T>();

template <class T>
Slot slotOf(T& member, std::string_view name) {
  return Slot{&member, &kOps<T>, name};
}

}  // namespace web::json_detail
