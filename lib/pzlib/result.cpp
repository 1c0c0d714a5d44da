/*
 * Throws the failure's text as std::runtime_error and ignores the source location.
 */
#include "pzlib/result.hpp"

#include <stdexcept>

namespace pzlib {

void throw_exception_from_error(const Failure& f, const boost::source_location& /*loc*/) {
  throw std::runtime_error(f.text);
}

}  // namespace pzlib
