/*
 * Builds the station filter from klist: "*" alone sets all, otherwise each split part, quotes
 * removed, becomes one code and is appended, quoted, to logText.
 */
#include "kavell/kitchen/station_list.hpp"

#include "pzdb/statement.hpp"

namespace kavell::kitchen {

std::string withoutQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\'') out += c;
  }
  return out;
}

StationList makeStationList(std::string_view klist) {
  StationList list;
  if (klist == "*") {
    list.all = true;
    return list;
  }
  for (const std::string& part : pzdb::splitList(klist)) {
    std::string code = withoutQuotes(part);
    // A comma goes only before the second and later entries.
    if (!list.logText.empty()) list.logText += ',';
    list.logText += '\'';
    list.logText += code;
    list.logText += '\'';
    list.codes.push_back(std::move(code));
  }
  return list;
}

}  // namespace kavell::kitchen
