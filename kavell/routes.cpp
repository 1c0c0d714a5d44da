#include "kavell/routes.hpp"

#include "kavell/OCard/ocard_order.hpp"
#include "kavell/bridge/zrserv.hpp"
#include "kavell/inline/inline_order.hpp"
#include "kavell/inline/inline_reserv.hpp"
#include "kavell/inline/webhook_gate.hpp"
#include "kavell/kitchen/kds_query.hpp"
#include "kavell/kitchen/kds_update.hpp"
#include "kavell/probes/probes.hpp"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kavell {
namespace {

// An operation: request in, reply out. It may block; the server runs it on a worker thread.
using Operation = web::Reply (*)(const web::Request&, const Shared&);

// A check made once the header is in, before the body is read (webhook tokens).
using Admission = std::optional<web::Reply> (*)(const web::Request&, const Shared&);

enum class Methods { kAny, kGetOptions, kPost };

struct RouteEntry {
  std::string_view pattern;
  Methods methods;
  Operation op;
  Admission admit = nullptr;
  std::size_t bodyLimit = 0;  // 0: the operation reads no body
};

// kWebhookBodyLimit: the largest webhook body read; a longer one is answered 413.
constexpr std::size_t kWebhookBodyLimit = 4 * 1024 * 1024;

// The routes in registration order: the first match wins, so the order is part of the
// behaviour (a GET to a POST-only path falls through to the mounts).
// clang-format off
const RouteEntry kRoutes[] = {
    {"/hello", Methods::kAny, &probes::doHello},
    {"/checkdb", Methods::kAny, &probes::checkDB},
    {"/rerun", Methods::kAny, &probes::doRerun},
    {"/test/{userid}", Methods::kAny, &probes::testHTML},
    {"/writelog", Methods::kAny, &probes::clientlog},
    {"/inlinereserv", Methods::kPost, &intake::inlineReserv, &intake::admitInline, kWebhookBodyLimit},
    {"/inlineorder", Methods::kPost, &intake::inlineOrder, &intake::admitInline, kWebhookBodyLimit},
    {"/oCardorder", Methods::kPost, &intake::OCardOrder, &intake::admitOCard, kWebhookBodyLimit},
    {"/sendOrder", Methods::kAny, &bridge::sendOrder},
    {"/zrserv", Methods::kAny, &bridge::zrservCmd},
    {"/qrykds/{rno}/{klist}", Methods::kGetOptions, &kitchen::qrykds},
    {"/qrykds_done/{qryhours}/{klist}", Methods::kGetOptions, &kitchen::qrykds_done},
    {"/qrykdscust", Methods::kGetOptions, &kitchen::qrykdscust},
    {"/updkds_i/{rno}", Methods::kGetOptions, &kitchen::updKDS_I},
    {"/updkds_iu/{rno}", Methods::kGetOptions, &kitchen::updKDS_IU},
    {"/updkds_a/{orderpid}/{ordertime}/{klist}", Methods::kGetOptions, &kitchen::updKDS_A},
    {"/updkds_au/{orderpid}/{ordertime}/{klist}", Methods::kGetOptions, &kitchen::updKDS_AU},
};
// clang-format on

std::vector<std::string> methodList(Methods m) {
  switch (m) {
    case Methods::kAny:
      return {};
    case Methods::kGetOptions:
      return {"GET", "OPTIONS"};
    case Methods::kPost:
      return {"POST"};
  }
  return {};
}

}  // namespace

web::Router buildRouter(const Shared& shared, const MountFolders& folders) {
  web::Router router;
  for (const RouteEntry& entry : kRoutes) {
    web::Route route;
    route.pattern = std::string(entry.pattern);
    route.methods = methodList(entry.methods);
    route.handler = [op = entry.op, &shared](const web::Request& req) { return op(req, shared); };
    if (entry.admit) {
      route.gate = [admit = entry.admit, &shared](const web::Request& req) {
        return admit(req, shared);
      };
    }
    route.bodyLimit = entry.bodyLimit;
    router.addRoute(std::move(route));
  }

  // The mounts, after every route, in this order: "/menudata" before "/menu", "/" last.
  router.addMount("/menudata", folders.menu);
  router.addMount("/menu", folders.menu);
  router.addMount("/log", "./log");
  router.addMount("/use", "./use");
  router.addMount("/php", folders.php);
  router.addMount("/poster", folders.poster);
  router.addMount("/kds", "./kds");
  router.addMount("/kv11", "./kv11");
  router.addMount("/kv3", "./kv3");
  router.addMount("/kvmenu", "./kvmenu");
  router.addMount("/", "./web");
  return router;
}

}  // namespace kavell
