/*
 * Turns an OCard order webhook body into one bridge order command and sends it. parseOCardOrder
 * decodes the JSON, ocardLines builds the item lines and their total, ocardOrderCommand puts the
 * header fields in front of them, and callZRServ carries the command to ZRServ, whose reply is
 * returned as text. Each stage is logged. The processing time comes in as `now`, so the date in a
 * command can be fixed by a caller such as a test.
 */
#include "kavell/OCard/ocard_order.hpp"

#include "kavell/bridge/zrserv.hpp"
#include "pzlib/log.hpp"
#include "web/json.hpp"

#include <ctime>

namespace kavell::intake {
namespace {

constexpr std::string_view kDecodeError = "JSON decode error.";
constexpr char kTab = '\t';

// Adds through unsigned integers so a sum past the 32-bit range wraps instead of overflowing
// signed arithmetic: 2147483647 plus 1 gives -2147483648.
std::int32_t add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// unitPrice: the sub-total divided by the quantity, truncated toward zero; 0 for no quantity
// (where the division has no value) and wrapped to 32 bits for the one quotient that overflows.
std::int32_t unitPrice(std::int32_t subTotal, std::int32_t quantity) {
  if (quantity == 0) return 0;
  // Example: a sub-total of 250 over a quantity of 3 gives 83, and -250 over 3 gives -83. Dividing
  // in 64 bits keeps -2147483648 / -1 from trapping; its quotient 2147483648 then wraps to
  // -2147483648 on the cast.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(subTotal) / quantity);
}

// "YYYY/MM/DD" in local time.
std::string orderDate(pzlib::SystemTime now) {
  const std::tm tm = pzlib::localTm(now);
  char text[16];
  // Sixteen bytes hold the ten characters and the terminator for any four-digit year.
  std::strftime(text, sizeof text, "%Y/%m/%d", &tm);
  return text;
}

}  // namespace

OCardLines ocardLines(const OCardOrderData& order) {
  OCardLines out;
  for (std::size_t i = 0; i < order.Items.size(); ++i) {
    const OCardItemData& item = order.Items[i];
    if (i > 0) out.text += ';';
    // Each item gives seven tab-separated fields: id, name, quantity, unit price, sub-total and
    // two empty ones, closed by its own ';'. For example, item A1 "Tea", quantity 3, sub-total 250
    // gives "A1\tTea\t3\t83\t250\t\t;". With the separator added before later lines, two items
    // join with ";;".
    out.text += item.Item_id + kTab + item.Name + kTab + std::to_string(item.Quantity) + kTab +
                std::to_string(unitPrice(item.Sub_Total, item.Quantity)) + kTab +
                std::to_string(item.Sub_Total) + kTab + kTab + ';';
    // The command's total is summed from the item sub-totals, not taken from the order's own
    // amount fields.
    out.totalAmt = add32(out.totalAmt, item.Sub_Total);
  }
  return out;
}

std::string ocardOrderCommand(const OCardOrderBody& body, const OCardLines& lines,
                              pzlib::SystemTime now) {
  std::string cmd = "TR62ORDERT00OO";
  // Each of these nine fields is preceded by a tab, and the tab after the loop adds a tenth, empty
  // field. An order with no items gives a command that ends in ';' with a total of 0.
  for (const std::string& field : {
           body.Order.Order_id,             // OrderID
           orderDate(now),                  // orderDate
           std::string(),                   // shipDate
           std::string(),                   // shipTime
           body.User.Name,                  // custName
           std::to_string(lines.totalAmt),  // totalAmt
           std::string("0"),                // paidAmt
           body.Order.Comment,              // orderNote
           std::string(),                   // PO_ID
       }) {
    cmd += kTab;
    cmd += field;
  }
  cmd += kTab;  // custBNo, always empty
  cmd += ';';
  cmd += lines.text;
  return cmd;
}

std::string parseOCardOrder(std::string_view body, const Shared& sh, pzlib::SystemTime now) {
  pzlib::Result<OCardOrderBody> decoded = web::fromJson<OCardOrderBody>(body);
  if (!decoded) {
    pzlib::Log(std::string(kDecodeError) + decoded.error().text);
    return std::string(kDecodeError);
  }
  const OCardLines lines = ocardLines(decoded->Order);
  pzlib::Log("Items:" + lines.text);
  const std::string cmd = ocardOrderCommand(*decoded, lines, now);
  pzlib::Log("scmd:" + cmd);
  // sh.ZRSrvIP is passed as the host; an empty value makes exchange use the local machine.
  // Failures also come back as text, so the reply returned here may be a failure message or
  // partial bytes rather than a full answer.
  std::string reply = bridge::callZRServ(sh.ZRSrvIP, cmd, bridge::bridgeTimeout(sh));
  pzlib::Log(reply);
  return reply;
}

web::Reply OCardOrder(const web::Request& req, const Shared& sh) {
  pzlib::Log("from IP:" + req.sourceAddress());
  // Uses the default `now`, which is the current system time.
  return web::replyText(parseOCardOrder(req.body, sh));
}

}  // namespace kavell::intake
