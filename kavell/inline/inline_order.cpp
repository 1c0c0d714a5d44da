/*
 * Turns inline order webhook bodies into bridge commands. parseInlineOrder copies the raw body,
 * decodes it, and handles each accepted or cancelled event in turn. For each one it builds the
 * lines with inlineOrderLines and the header with inlineOrderCommand, then sends the command
 * through callZRServ. Each reply overwrites the one before, so only the last is returned.
 */
#include "kavell/inline/inline_order.hpp"

#include "kavell/bridge/zrserv.hpp"
#include "kavell/inline/body_copy.hpp"
#include "kavell/inline/local_time.hpp"
#include "pzlib/log.hpp"
#include "web/json.hpp"

namespace kavell::intake {
namespace {

constexpr std::string_view kCommandCode = "TR62ORDERT00";
constexpr std::string_view kDecodeError = "JSON decode error.";

// 32-bit arithmetic that wraps instead of overflowing.
std::int32_t add32(std::int32_t a, std::int32_t b) {
  // Unsigned arithmetic wraps modulo 2^32, and the cast back gives the wrapped signed value:
  // 2147483647 + 1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t mul32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Writes code|name|qty|price|amount|note|type; with amount = price * qty. For example, price 120
// and qty 2 with type S1 give "A1|Tea|2|120|240||S1;", adding 240 to totalAmt and 1 to itemCount.
void appendLine(OrderLines& out, const std::string& code, const std::string& name, std::int32_t qty,
                std::int32_t price, const std::string& note, std::string_view itemType) {
  const std::int32_t amt = mul32(price, qty);
  out.text += code + "|" + name + "|" + std::to_string(qty) + "|" + std::to_string(price) + "|" +
              std::to_string(amt) + "|" + note + "|";
  out.text += itemType;
  out.text += ';';
  out.totalAmt = add32(out.totalAmt, amt);
  out.itemCount = add32(out.itemCount, 1);
}

// replaceAll: every "+886" (left to right, not overlapping) replaced by "0".
std::string localPhone(std::string phone) {
  constexpr std::string_view kFrom = "+886";
  // The search resumes just past the inserted "0", so replaced text is never matched again:
  // "+886912345678" becomes "0912345678".
  for (std::size_t at = phone.find(kFrom); at != std::string::npos;
       at = phone.find(kFrom, at + 1)) {
    phone.replace(at, kFrom.size(), "0");
  }
  return phone;
}

}  // namespace

OrderLines inlineOrderLines(const OrderData& order) {
  OrderLines out;
  for (const OrderItem& item : order.Items) {
    std::int32_t price = item.Price;
    // Only a special price above zero overrides the list price; zero or a negative value keeps
    // Price.
    if (item.SpecialPrice > 0) {
      pzlib::Log("Item price change:" + item.Name.Zh_tw + "/" + std::to_string(item.Price));
      price = item.SpecialPrice;
    }
    appendLine(out, item.ExternalItemId, item.Name.Zh_tw, item.Quantity, price, item.Note,
               item.Modifiers.empty() ? "" : "S1");
    for (const OrderModifier& mod : item.Modifiers) {
      appendLine(out, mod.ExternalItemId, mod.Name.Zh_tw, mod.Quantity, mod.Price, mod.Note, "S2");
    }
  }
  return out;
}

std::string inlineOrderCommand(const OrderData& order, std::string_view orderType,
                               const OrderLines& lines, pzlib::SystemTime now) {
  const LocalClock processed = localClock(now);
  // EstimatedReadyTime is in milliseconds. Integer division truncates toward zero, so -1500 gives
  // -1 second.
  const LocalClock ready = localClock(order.EstimatedReadyTime / 1000);  // toward zero
  // For a cancellation the suffix is empty, so displayID ends in "_". Otherwise the suffix is
  // YYMMDDhh of the processing time, e.g. "22111017".
  const std::string oid = orderType == "DEL"
                              ? std::string()
                              : twoDigits(processed.year) + twoDigits(processed.month) +
                                    twoDigits(processed.day) + twoDigits(processed.hour);
  std::string cmd(kCommandCode);
  cmd += orderType;
  cmd += '|';
  // Ten header fields, each closed by '|'. tel1 follows as the eleventh field and is closed by ';'
  // instead.
  for (const std::string& field : {
           order.DisplayID + "_" + oid,     // displayID
           dateText(processed, '/'),        // orderDate
           dateText(ready, '-'),            // shipDate
           timeText(ready),                 // shipTime
           order.Customer.Name,             // custName
           std::to_string(lines.totalAmt),  // totalAmt
           std::string("0"),                // paidAmt
           order.Note,                      // orderNote
           order.DisplayID,                 // PO_ID
           std::string(),                   // custBNo
       }) {
    cmd += field;
    cmd += '|';
  }
  cmd += localPhone(order.Customer.PhoneNumber);  // tel1
  cmd += ';';
  cmd += lines.text;
  // The line count follows the last line's ';' directly, with no separator.
  cmd += std::to_string(lines.itemCount);
  return cmd;
}

std::string parseInlineOrder(std::string_view body, const Shared& sh, pzlib::SystemTime now) {
  // The copy is written before decoding, so bodies that fail to decode are still kept.
  copyBody(body, now);
  pzlib::Result<OrderBody> decoded = web::fromJson<OrderBody>(body);
  if (!decoded) {
    pzlib::Log(std::string(kDecodeError) + decoded.error().text);
    return std::string(kDecodeError);
  }
  std::string rmsg;
  for (const OrderEvent& event : decoded->Events) {
    pzlib::Log("events.:" + event.Type);
    std::string_view orderType;
    if (event.Type == "order-accepted") {
      orderType = "IL";
    } else if (event.Type == "order-cancelled") {
      orderType = "DEL";
    } else {
      // Other event types leave rmsg as it was.
      continue;
    }
    const OrderLines lines = inlineOrderLines(event.Data);
    // The event timestamp is only logged; the command uses the processing time `now`.
    const LocalClock stamp = localClock(event.Timestamp);
    pzlib::Log("Timestamp:" + dateText(stamp, '-') + " " + timeText(stamp));
    const std::string cmd = inlineOrderCommand(event.Data, orderType, lines, now);
    // Each call blocks until the bridge answers or the timeout passes. Earlier replies survive
    // only in the log.
    rmsg = bridge::callZRServ(sh.ZRSrvIP, cmd, bridge::bridgeTimeout(sh));
    pzlib::Log(rmsg);
  }
  return rmsg;
}

web::Reply inlineOrder(const web::Request& req, const Shared& sh) {
  pzlib::Log("from IP:" + req.sourceAddress());
  return web::replyText(parseInlineOrder(req.body, sh));
}

}  // namespace kavell::intake
