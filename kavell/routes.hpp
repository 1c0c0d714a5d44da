// File: routes.hpp
// The route table of the service, as data, and the router built from it.
#pragma once

#include "kavell/shared.hpp"
#include "web/router.hpp"

#include <string>

namespace kavell {

// The folders the static mounts serve, settled during start-up.
struct MountFolders {
  std::string menu = "./menu";
  std::string php = "./php";
  std::string poster = "./poster";
};

// buildRouter: every route in table order, then the eleven mounts. `shared` must outlive the
// router: the handlers read it on every request.
web::Router buildRouter(const Shared& shared, const MountFolders& folders);

}  // namespace kavell
