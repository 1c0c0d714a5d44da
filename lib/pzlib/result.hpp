// File: result.hpp
// Value-or-failure for every call that can fail inside the service.
//
//   pzlib::Result<std::string> r = readThing();
//   if (!r) { Log("readThing: " + r.error().text); return; }
//   use(*r);
#pragma once

#include <boost/system/result.hpp>

#include <string>

namespace pzlib {

// Failure carries the text that the caller logs; the service never needs more than that.
struct Failure {
  std::string text;
};

template <class T>
using Result = boost::system::result<T, Failure>;

// Lets Result::value() throw when a caller chooses to; the service code reads with *r.
[[noreturn]] void throw_exception_from_error(const Failure& f, const boost::source_location& loc);

}  // namespace pzlib
