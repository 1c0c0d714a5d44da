// File: station_list.hpp
// The kitchen station filter of the kitchen routes, built from the path variable `klist`.
//
//   StationList s = makeStationList("2,5");   // codes {"2", "5"}, logText "'2','5'"
//   StationList a = makeStationList("*");     // all: no station condition, logText ""
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavell::kitchen {

// StationList: either every station, or the listed station codes, each bound as its own
// parameter. logText is the form the log lines show.
struct StationList {
  bool all = false;
  std::vector<std::string> codes;
  std::string logText;

  friend bool operator==(const StationList&, const StationList&) = default;
};

// makeStationList: "*" alone means every station. Anything else is split at every ","; single
// quotes are removed from each part, and every part, also an empty one, is one station code.
StationList makeStationList(std::string_view klist);

// withoutQuotes: `text` with every single quote character removed.
std::string withoutQuotes(std::string_view text);

}  // namespace kavell::kitchen
