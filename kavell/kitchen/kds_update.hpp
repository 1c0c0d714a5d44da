// File: kds_update.hpp
// The kitchen marks of order lines: mark or unmark one line (updKDS_I, updKDS_IU), handle or
// reopen the lines of one order at chosen stations (updKDS_A, updKDS_AU). Only open lines
// (OPDate NULL) change. Each answers "OK" (also when no line matched), "ERROR:can not update"
// when a statement fails, or "ERROR: no rno " for an empty record number, always with
// Access-Control-Allow-Origin "*". They block on the database.
//
//   GET /updkds_i/42                 -> line 42 marked now, stays in the queue
//   GET /updkds_a/A001/1/2,5         -> order A001 at time 1 handled at stations 2 and 5
#pragma once

#include "kavell/shared.hpp"
#include "web/message.hpp"

namespace kavell::kitchen {

web::Reply updKDS_I(const web::Request& req, const Shared& shared);
web::Reply updKDS_IU(const web::Request& req, const Shared& shared);
web::Reply updKDS_A(const web::Request& req, const Shared& shared);
web::Reply updKDS_AU(const web::Request& req, const Shared& shared);

}  // namespace kavell::kitchen
