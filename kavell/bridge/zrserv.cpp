/*
 * Offers three ways to send a command to ZRServ, each built on exchange with the time-out from
 * bridgeTimeout. callZRServ folds every Outcome into plain text for other handlers, zrservCmd
 * forwards the cmd query value unchanged, and sendOrder puts the order code in front of it and
 * rewrites a reply that carries an order number. The two HTTP handlers always use kLocalBridge and
 * answer failures with fixed text; only callZRServ takes its host from the caller.
 */
#include "kavell/bridge/zrserv.hpp"

#include "kavell/bridge/exchange.hpp"
#include "pzlib/log.hpp"

#include <variant>

namespace kavell::bridge {
namespace {

constexpr std::string_view kOrderCode = "TR62ORDERB00";
constexpr std::string_view kOrderMarker = "NO:";

std::string joined(std::string_view a, std::string_view b) {
  std::string s;
  s.reserve(a.size() + b.size());
  s += a;
  s += b;
  return s;
}

std::string bracketed(const std::string& source, std::string_view text) {
  return joined("[" + source + "]", text);
}

}  // namespace

std::chrono::milliseconds bridgeTimeout(const Shared& sh) {
  // zrsrvtimeout is in seconds, and zero or a negative value falls back to 30 s. So 5 gives 5000
  // ms and 0 gives 30000 ms.
  return std::chrono::seconds(sh.zrsrvtimeout > 0 ? sh.zrsrvtimeout : 30);
}

std::string callZRServ(std::string_view host, std::string_view command,
                       std::chrono::milliseconds timeout) {
  Outcome out = exchange(host, kBridgePort, command, timeout);
  if (auto* f = std::get_if<ConnectFailure>(&out)) {
    pzlib::Log(joined("ERR:連線失敗，請重新傳送:", f->error));
    // The caller receives only kConnectFailed; the detail of the error goes to the log.
    return std::string(kConnectFailed);
  }
  if (auto* f = std::get_if<ReadFailure>(&out)) {
    pzlib::Log(joined("callZRServ Read error:", f->error));
    pzlib::Log(joined("Read:", f->received));
    // A read failure returns the partial bytes as if they were the reply, so a caller cannot tell
    // it apart from a short answer.
    return std::move(f->received);
  }
  return std::move(std::get<ReplyText>(out).text);
}

web::Reply zrservCmd(const web::Request& req, const Shared& sh) {
  const std::string source = req.sourceAddress();
  const std::string cmd = req.queryValue("cmd");
  pzlib::Log(joined("zrservCmd:", cmd));
  Outcome out = exchange(kLocalBridge, kBridgePort, cmd, bridgeTimeout(sh));
  if (const auto* f = std::get_if<ConnectFailure>(&out)) {
    pzlib::Log(joined("zrservCmd Dial error:", f->error));
    return web::replyText("ZRServ連線失敗，請重試");
  }
  if (const auto* f = std::get_if<ReadFailure>(&out)) {
    pzlib::Log(joined("zrservCmd Read error:", f->error));
    return web::replyText("通訊錯誤!!");
  }
  std::string& text = std::get<ReplyText>(out).text;
  pzlib::Log(bracketed(source, text));
  return web::replyText(std::move(text));
}

web::Reply sendOrder(const web::Request& req, const Shared& sh) {
  const std::string source = req.sourceAddress();
  const std::string cmd = req.queryValue("cmd");
  pzlib::Log(joined("sendOrder:", cmd));
  // The order code is put in front of the query value: a cmd of X is sent as TR62ORDERB00X.
  Outcome out = exchange(kLocalBridge, kBridgePort, joined(kOrderCode, cmd), bridgeTimeout(sh));
  if (const auto* f = std::get_if<ConnectFailure>(&out)) {
    pzlib::Log(joined("sendOrder Dial error:", f->error));
    return web::replyText("連線失敗，請重新傳送");
  }
  if (const auto* f = std::get_if<ReadFailure>(&out)) {
    pzlib::Log(joined("sendOrder Read error:", f->error));
    return web::replyText("通訊有問題, 請與服務人員確認點單是否傳送完成!");
  }
  std::string& text = std::get<ReplyText>(out).text;
  // Only the first "NO:" counts. Text before it is dropped, and everything after it is kept as the
  // number, so a reply of "OK NO:123" is answered as "TR62ORDERB00NO:123".
  const std::size_t marker = text.find(kOrderMarker);
  if (marker == std::string::npos) {
    pzlib::Log(bracketed(source, text));
    return web::replyText(std::move(text));
  }
  // The view points into `text`, which lives until the reply has been built.
  const std::string_view number = std::string_view(text).substr(marker + kOrderMarker.size());
  pzlib::Log(joined(kOrderMarker, number));
  return web::replyText(joined(joined(kOrderCode, kOrderMarker), number));
}

}  // namespace kavell::bridge
