// File: platform.hpp
// The one place that knows which operating system the service was built for.
#pragma once

namespace pzlib {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace pzlib
