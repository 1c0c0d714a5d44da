/*
 * Turns inline reservation webhook bodies into table-opening bridge commands. parseInlineReserv
 * decodes the body; each reservation-seated event yields one command from inlineReservCommand,
 * sent through callZRServ. The last reply is returned.
 */
#include "kavell/inline/inline_reserv.hpp"

#include "kavell/bridge/zrserv.hpp"
#include "pzlib/log.hpp"
#include "web/json.hpp"

namespace kavell::intake {
namespace {

constexpr std::string_view kDecodeError = "JSON decode error.";

}  // namespace

std::string reservTables(const ReservData& reserv) {
  std::string tables;
  for (std::size_t i = 0; i < reserv.Tables.size(); ++i) {
    // '#' goes only between names: tables A1 and A2 give "A1#A2", and no tables give "".
    if (i > 0) tables += '#';
    tables += reserv.Tables[i].Name;
  }
  return tables;
}

std::string inlineReservCommand(const ReservData& reserv) {
  // Example: id R-001, table A1, group size 4, no kid chairs and name Ann give
  // "TR62OPENTB00R-001,A1,4,0,Ann".
  return "TR62OPENTB00" + reserv.OrderID + "," + reservTables(reserv) + "," +
         std::to_string(reserv.GroupSize) + "," + std::to_string(reserv.NumberOfKidChairs) + "," +
         reserv.Customer.Name;
}

std::string parseInlineReserv(std::string_view body, const Shared& sh) {
  pzlib::Result<ReservBody> decoded = web::fromJson<ReservBody>(body);
  if (!decoded) {
    pzlib::Log(std::string(kDecodeError) + decoded.error().text);
    return std::string(kDecodeError);
  }
  std::string rmsg;
  for (const ReservEvent& event : decoded->Events) {
    pzlib::Log("events.:" + event.Type);
    // Events of other types are logged and skipped, leaving rmsg as it was.
    if (event.Type != "reservation-seated") continue;
    pzlib::Log("orderid:" + event.Data.OrderID);
    pzlib::Log("tables:" + reservTables(event.Data));
    const std::string cmd = inlineReservCommand(event.Data);
    pzlib::Log("scmd:" + cmd);
    rmsg = bridge::callZRServ(sh.ZRSrvIP, cmd, bridge::bridgeTimeout(sh));
    pzlib::Log(rmsg);
  }
  return rmsg;
}

web::Reply inlineReserv(const web::Request& req, const Shared& sh) {
  pzlib::Log("from IP:" + req.sourceAddress());
  return web::replyText(parseInlineReserv(req.body, sh));
}

}  // namespace kavell::intake
