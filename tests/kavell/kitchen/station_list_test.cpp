/*
 * Checks makeStationList against a table of klist texts and the whole StationList each should
 * produce, compared with ==. The cases pin down splitting at every comma, removal of single quotes
 * wherever they stand, and the keeping of empty codes, blank-padded codes and non-ASCII codes.
 */
#include "kavell/kitchen/station_list.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using kavell::kitchen::makeStationList;
using kavell::kitchen::StationList;

struct Case {
  std::string_view klist;
  StationList want;
};

const Case kCases[] = {
    {"*", {true, {}, ""}},
    {"2,5", {false, {"2", "5"}, "'2','5'"}},
    {"3", {false, {"3"}, "'3'"}},
    {"'3'", {false, {"3"}, "'3'"}},           // quotes removed
    {"*,3", {false, {"*", "3"}, "'*','3'"}},  // "*" only alone means every station
    {"**", {false, {"**"}, "'**'"}},
    {"3,,5", {false, {"3", "", "5"}, "'3','','5'"}},  // empty code kept
    {"a'b,", {false, {"ab", ""}, "'ab',''"}},
    {",", {false, {"", ""}, "'',''"}},
    {"''", {false, {""}, "''"}},
    {" 1 ", {false, {" 1 "}, "' 1 '"}},  // blanks are part of the code
    {"廚房,吧台", {false, {"廚房", "吧台"}, "'廚房','吧台'"}},
};

TEST(MakeStationList, SplitsAtCommasAndDropsQuotes) {
  for (const Case& c : kCases) {
    // All inputs share one test, so the trace names the klist whose expectation failed.
    SCOPED_TRACE(c.klist);
    EXPECT_EQ(makeStationList(c.klist), c.want);
  }
}

}  // namespace
