// File: body_copy.hpp
// The verbatim copies of inline order bodies: one file per second of receipt in "./log",
// appended to, never deleted. Blocking file work.
//
//   kavell::intake::copyBody(req.body, now);  // logs "write to inlinetext.txt" or the failure
#pragma once

#include "pzlib/clock.hpp"

#include <string>
#include <string_view>

namespace kavell::intake {

// bodyCopyPath: "./log/inline_YYMMDD_hhmmss.txt" for the local time of receipt.
std::string bodyCopyPath(pzlib::SystemTime receipt);

// copyBody appends `body` unchanged to the copy file of `receipt` (created when missing; the
// folder is not) and logs the outcome. Bodies written in the same second follow each other
// whole. Never fails towards the caller.
void copyBody(std::string_view body, pzlib::SystemTime receipt);

}  // namespace kavell::intake
