// File: settings.hpp
// The settings file ./kavell.ini read once at start-up: every key, its default, and where it
// is held.
//
//   Settings s = readSettings("./kavell.ini");   // logs "Read INI: ./kavell.ini"
#pragma once

#include <string>

namespace kavell {

struct Settings {
  std::string ServicePort;
  std::string httpsPort;
  std::string ZRSrvIP;
  std::string dbhost;
  std::string posterpath;
  std::string menupath;
  std::string phppath;
  std::string hidemenutype;
  std::string orderpwd;
  std::string storeid;
  std::string dbuser;
  std::string dbpwd;
  std::string pwdkey;
  std::string ftphost;
  std::string ftpuser;
  std::string ftppwd;
  std::string progftpuser;
  std::string progftppwd;
  // Keys this implementation adds.
  std::string dbengine;      // "sqlserver" (default) or "sqlite"
  std::string dbdriver;      // ODBC driver name; default depends on the engine
  std::string zrsrvtimeout;  // seconds for the bridge connect and each read; default "30"
  std::string inlinetoken;   // shared secret of the inline webhooks; empty: open
  std::string ocardtoken;    // shared secret of the OCard webhook; empty: open
};

// readSettings reads every key from `path` when it is a file (logging "Read INI: " + path),
// then puts each default in place of an empty value.
Settings readSettings(const std::string& path);

// applyDefaults fills every empty value that has a default.
void applyDefaults(Settings& s);

}  // namespace kavell
