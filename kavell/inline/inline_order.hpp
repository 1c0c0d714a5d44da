// File: inline_order.hpp
// The inline order webhook (/inlineorder): every "order-accepted" or "order-cancelled" event of
// a body becomes one bridge command "TR62ORDERT00" sent through callZRServ. Blocking.
//
//   std::string reply = kavell::intake::parseInlineOrder(req.body, shared);
#pragma once

#include "kavell/inline/order_records.hpp"
#include "kavell/shared.hpp"
#include "pzlib/clock.hpp"
#include "web/message.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kavell::intake {

// OrderLines: the line part of an order command, with the total and the line count it adds.
struct OrderLines {
  std::string text;
  std::int32_t totalAmt = 0;
  std::int32_t itemCount = 0;
};

// inlineOrderLines: one line per item, each followed by one line per modifier. An item's special
// price above zero replaces its price (logged as "Item price change:"). Amounts are 32-bit and
// wrap as such.
OrderLines inlineOrderLines(const OrderData& order);

// inlineOrderCommand: code, orderType ("IL" or "DEL"), "|", the eleven header fields, the lines
// and the line count, with the processing time `now`.
std::string inlineOrderCommand(const OrderData& order, std::string_view orderType,
                               const OrderLines& lines, pzlib::SystemTime now);

// parseInlineOrder copies the body to its file, decodes it and sends one command per acted-on
// event, one after the other. Returns the last bridge reply, "" when no event was acted on, or
// "JSON decode error.".
std::string parseInlineOrder(std::string_view body, const Shared& sh,
                             pzlib::SystemTime now = std::chrono::system_clock::now());

// inlineOrder (route /inlineorder, POST): logs the source address and answers parseInlineOrder.
web::Reply inlineOrder(const web::Request& req, const Shared& sh);

}  // namespace kavell::intake
