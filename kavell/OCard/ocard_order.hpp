// File: ocard_order.hpp
// The OCard order webhook (/oCardorder): the one member order of a body becomes the bridge
// command "TR62ORDERT00" with order kind "OO", tab-separated. Blocking.
//
//   std::string reply = kavell::intake::parseOCardOrder(req.body, shared);
#pragma once

#include "kavell/OCard/ocard_records.hpp"
#include "kavell/shared.hpp"
#include "pzlib/clock.hpp"
#include "web/message.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavell::intake {

// OCardLines: the line part of the command and the total of the items' sub-totals.
struct OCardLines {
  std::string text;
  std::int32_t totalAmt = 0;
};

// ocardLines: one line per item, a ";" before every line but the first. The unit price is
// Sub_Total / Quantity truncated toward zero, and 0 for a quantity of 0. Amounts are 32-bit
// and wrap as such.
OCardLines ocardLines(const OCardOrderData& order);

// ocardOrderCommand: "TR62ORDERT00OO", the ten header fields and the lines, with the processing
// time `now`.
std::string ocardOrderCommand(const OCardOrderBody& body, const OCardLines& lines,
                              pzlib::SystemTime now);

// parseOCardOrder decodes the body, sends its command and returns the bridge reply, or
// "JSON decode error.".
std::string parseOCardOrder(std::string_view body, const Shared& sh,
                            pzlib::SystemTime now = std::chrono::system_clock::now());

// OCardOrder (route /oCardorder, POST): logs the source address and answers parseOCardOrder.
web::Reply OCardOrder(const web::Request& req, const Shared& sh);

}  // namespace kavell::intake
