#include "pzdb/connect.hpp"

#include "pzdb/query.hpp"
#include "pzlib/log.hpp"
#include "pzlib/mask.hpp"
#include "pzlib/utf8.hpp"

namespace pzdb {
namespace {

// odbcValue: a connection text value, in braces when it holds a character that would end or
// confuse the attribute (";", braces, "=", blanks at either end).
std::string odbcValue(std::string_view v) {
  const bool plain = v.find_first_of(";{}=") == std::string_view::npos &&
                     (v.empty() || (v.front() != ' ' && v.back() != ' '));
  if (plain) return std::string(v);
  std::string out = "{";
  for (char c : v) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "}";
}

struct ServerAddress {
  std::string server;
  std::string port;  // empty: none given
};

// splitHost: "(local)" is this machine; "host,port" and "host:port" name a port; anything
// else (also "host\instance") is handed to the driver as the server.
ServerAddress splitHost(std::string_view host) {
  ServerAddress a;
  std::size_t cut = host.rfind(',');
  if (cut == std::string_view::npos && host.find(':') == host.rfind(':')) cut = host.find(':');
  if (cut != std::string_view::npos) {
    a.server = std::string(pzlib::trimSpace(host.substr(0, cut)));
    a.port = std::string(pzlib::trimSpace(host.substr(cut + 1)));
  } else {
    a.server = std::string(pzlib::trimSpace(host));
  }
  if (a.server == "(local)" || a.server.empty() || a.server == ".") a.server = "127.0.0.1";
  return a;
}

bool isFreeTds(std::string_view driver) {
  return pzlib::equalFold(driver, "FreeTDS");
}

}  // namespace

Engine parseEngine(std::string_view dbengine) {
  return pzlib::equalFold(pzlib::trimSpace(dbengine), "sqlite") ? Engine::kSqlite
                                                                : Engine::kSqlServer;
}

ConnectionText connectionText(const DbLogin& login, std::string_view catalog) {
  const std::string head = "DRIVER={" + login.driver + "};";
  if (login.engine == Engine::kSqlite) {
    std::string folder = login.host.empty() ? "." : login.host;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    // NoCreat: a missing file is an error, never an empty new database; Timeout: how long a
    // statement waits for a lock held by another connection (ms).
    std::string text = head + "Database=" + odbcValue(folder + std::string(catalog) + ".db") +
                       ";NoCreat=1;Timeout=10000;";
    return {text, text, {}};
  }
  std::string before = head;
  if (isFreeTds(login.driver)) {
    ServerAddress a = splitHost(login.host);
    before += "Server=" + odbcValue(a.server) + ";";
    if (a.server.find('\\') == std::string::npos || !a.port.empty()) {
      before += "Port=" + odbcValue(a.port.empty() ? "1433" : a.port) + ";";
    }
  } else {
    // Other drivers (the system's SQL Server driver) take "host,port" and "(local)" as given.
    before += "Server=" + odbcValue(login.host) + ";";
  }
  before += "Database=" + odbcValue(catalog) + ";UID=" + odbcValue(login.user) + ";PWD=";
  const std::string after =
      std::string(";") + (isFreeTds(login.driver) ? "ClientCharset=UTF-8;" : "");
  const std::string pwd = odbcValue(login.password);
  // The masked form replaces the password value as a whole, braces included, by one "*" per
  // character of the password.
  return {before + pwd + after, before + pzlib::maskSecret(login.password) + after, login.password};
}

ConnectResult ConnectADO(Engine engine, const ConnectionText& text) {
  ConnectResult r;
  // The clear text goes to the driver only; the secret lets the pool mask driver messages.
  r.pool = std::make_shared<Pool>(engine, text.clear, text.secret);
  r.pinged = r.pool->ping().has_value();
  if (!r.pinged) {
    pzlib::consoleLine("ConnectADO無法連線!!");
    pzlib::consoleLine("CntStr: " + text.masked);
  }
  return r;
}

std::string Param(std::string_view paramid, Pool& pool) {
  static constexpr Statement kParam{.tsql = "select paramvalue FROM xxparam where paramid = ? "};
  pzlib::Result<std::optional<Row>> row = queryOne(pool, kParam, Args{std::string(paramid)});
  if (!row || !*row || (*row)->empty() || (**row)[0].null) return {};
  return pzlib::toUpper((**row)[0].text);
}

}  // namespace pzdb
