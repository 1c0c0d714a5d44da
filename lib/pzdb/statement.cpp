/*
 * Bound values for catalog statements are collected and statement text is prepared for them. Args
 * keeps values_ and kinds_ the same length and records one size per list; expandLists later turns
 * those sizes into placeholders.
 */
#include "pzdb/statement.hpp"

#include <limits>

namespace pzdb {

Args& Args::add(std::string value) {
  values_.push_back(std::move(value));
  kinds_.push_back(ParamKind::kText);
  return *this;
}

Args& Args::addInt(std::string value) {
  values_.push_back(std::move(value));
  kinds_.push_back(ParamKind::kInt);
  return *this;
}

// List elements are bound as text, one value each, in the same sequence as single values, so a
// list must be added where its {list} stands among the placeholders.
Args& Args::addList(std::span<const std::string> elements) {
  for (const std::string& e : elements) add(e);
  listSizes_.push_back(elements.size());
  return *this;
}

Args& Args::addList(std::initializer_list<std::string> elements) {
  return addList(std::span<const std::string>(elements.begin(), elements.size()));
}

// Markers are consumed in order: "a in ({list}) and b in ({list})" with sizes {2, 1} becomes "a in
// (?,?) and b in (?)"; a size of 0 inserts nothing.
std::string expandLists(std::string_view text, std::span<const std::size_t> listSizes) {
  constexpr std::string_view kMarker = "{list}";
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t next = 0;
  std::size_t pos = 0;
  for (std::size_t hit; (hit = text.find(kMarker, pos)) != std::string_view::npos;
       pos = hit + kMarker.size()) {
    out.append(text.substr(pos, hit - pos));
    if (next < listSizes.size()) {
      for (std::size_t i = 0; i < listSizes[next]; ++i) out += i == 0 ? "?" : ",?";
      ++next;
    } else {
      out.append(kMarker);
    }
  }
  out.append(text.substr(pos));
  return out;
}

// Only the space character counts as a blank.
std::optional<std::int32_t> sqlServerInt(std::string_view text) {
  // SQL Server ignores blanks around the digits and reads a text of blanks as 0.
  auto blank = [](char c) { return c == ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return 0;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;  // a lone sign converts to 0 as well
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Stops once the value passes 2147483648, which keeps v in range and still admits that
    // magnitude for "-2147483648".
    if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  // E.g. "2147483648" fails here, while "-2147483648" gives the int32 minimum.
  if (v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t comma = text.find(',', pos);
    // With no comma left, npos as the count takes the rest of the text.
    out.emplace_back(text.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

}  // namespace pzdb
