// File: zrserv.hpp
// The users of the bridge exchange that live here: callZRServ for the webhooks, and the two
// HTTP endpoints /zrserv (relay) and /sendOrder. All of them block for the whole exchange.
//
//   std::string reply = kavell::bridge::callZRServ(sh.ZRSrvIP, "TR62OPENTB00R-001,A1,4,0,Ann",
//                                                  bridgeTimeout(sh));
#pragma once

#include "kavell/shared.hpp"
#include "web/message.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace kavell::bridge {

// kConnectFailed: what callZRServ returns when no connection could be made.
inline constexpr std::string_view kConnectFailed = "ERR:連線失敗，請重新傳送";

// bridgeTimeout: the setting zrsrvtimeout as a duration (30 s when it is not above zero).
std::chrono::milliseconds bridgeTimeout(const Shared& sh);

// callZRServ sends `command` to ZRServ at host:3300 and returns the reply text, the failure
// text kConnectFailed when no connection could be made, or the bytes received when the
// connection ended before a 0x03. Logs failures only; never fails otherwise.
std::string callZRServ(std::string_view host, std::string_view command,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

// zrservCmd (route /zrserv): relays the query value `cmd` unchanged to 127.0.0.1:3300 and
// answers the bridge's reply text.
web::Reply zrservCmd(const web::Request& req, const Shared& sh);

// sendOrder (route /sendOrder): sends "TR62ORDERB00" + `cmd` to 127.0.0.1:3300 and answers
// "TR62ORDERB00NO:" + the order number when the reply carries the marker "NO:".
web::Reply sendOrder(const web::Request& req, const Shared& sh);

}  // namespace kavell::bridge
