// File: inline_reserv.hpp
// The inline reservation webhook (/inlinereserv): every "reservation-seated" event asks the POS
// to open the reserved tables with the bridge command "TR62OPENTB00". Blocking.
//
//   std::string reply = kavell::intake::parseInlineReserv(req.body, shared);
#pragma once

#include "kavell/inline/reserv_records.hpp"
#include "kavell/shared.hpp"
#include "web/message.hpp"

#include <string>
#include <string_view>

namespace kavell::intake {

// reservTables: the table names joined by "#".
std::string reservTables(const ReservData& reserv);

// inlineReservCommand: "TR62OPENTB00" + id, tables, party size, kid chairs, customer name,
// separated by ",".
std::string inlineReservCommand(const ReservData& reserv);

// parseInlineReserv decodes the body and sends one command per seated event, one after the
// other. Returns the last bridge reply, "" when no event was acted on, or "JSON decode error.".
std::string parseInlineReserv(std::string_view body, const Shared& sh);

// inlineReserv (route /inlinereserv, POST): logs the source address and answers
// parseInlineReserv.
web::Reply inlineReserv(const web::Request& req, const Shared& sh);

}  // namespace kavell::intake
