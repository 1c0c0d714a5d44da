// File: static_files.hpp
// Files and folders served as they lie on disk: content types, folder index pages and
// listings, redirects to the canonical name, conditional requests and byte ranges. Every
// method is answered alike. Blocks on file system calls (run it on the worker pool).
//
//   web::Reply r = web::serveFolder("./kds", "/app.js", req);  // the mount "/kds" took
//   "/kds/app.js"
#pragma once

#include "web/message.hpp"

#include <string>
#include <string_view>

namespace web {

// serveFolder answers `rest`, the decoded request path after the mount prefix (starting with
// "/"), from under `folder`. The path is cleaned before use, so no request reaches anything
// outside the folder. The reply carries no Content-Length; a file body is a FileSpan.
Reply serveFolder(const std::string& folder, std::string_view rest, const Request& req);

// serveOneFile answers with the one file at `path` under the same rules (a folder there is
// answered by its index page or a listing).
Reply serveOneFile(const std::string& path, const Request& req);

}  // namespace web
