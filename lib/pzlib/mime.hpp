// File: mime.hpp
// Content types for the static folders: one process-wide table by file extension, and the
// detection of a type from a file's first bytes.
//
//   pzlib::contentTypeForExtension(".html") -> "text/html; charset=utf-8"
//   pzlib::FixMimeTypeError();              // ".js" -> "text/javascript", ".css" -> "text/css"
//   pzlib::sniffContentType("\x89PNG\r\n\x1a\n...") -> "image/png"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pzlib {

// How many leading bytes sniffContentType looks at.
inline constexpr std::size_t kSniffLength = 512;

// contentTypeForExtension: the type registered for ext (with its dot, ".png"); the exact
// spelling first, then its ASCII lower case; "" when the table does not know it. The table is
// built on first use: the built-in list, then /etc/mime.types (which adds extensions but never
// replaces a built-in one). Safe to call from any thread.
std::string contentTypeForExtension(std::string_view ext);

// setContentType registers type for ext and its lower-case form, replacing what was there.
void setContentType(std::string_view ext, std::string type);

// FixMimeTypeError sets ".js" to "text/javascript" and ".css" to "text/css", whatever the
// system's type list said.
void FixMimeTypeError();

// sniffContentType: the content type that the standard MIME sniffing rules give for the first
// bytes of a resource (only the first kSniffLength bytes are read). Text without binary bytes,
// and empty data, give "text/plain; charset=utf-8"; unknown binary gives
// "application/octet-stream".
std::string sniffContentType(std::string_view data);

namespace detail {

// parseMimeTypes reads a mime.types text ("type ext ext ...", "#" comments) into (".ext",
// type) pairs in file order. A text type without a charset gets "; charset=utf-8".
std::vector<std::pair<std::string, std::string>> parseMimeTypes(std::string_view text);

}  // namespace detail
}  // namespace pzlib
