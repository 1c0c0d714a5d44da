/*
 * Reads the settings file into Settings and fills in defaults, driven by one table. Each entry
 * pairs a key name with a pointer to its Settings field and an optional fallback. readSettings
 * copies every key from the file when the file exists. Then applyDefaults fills empty fields from
 * the same table and last picks the ODBC driver from the engine.
 */
#include "kavell/settings.hpp"

#include "pzlib/ini.hpp"
#include "pzlib/log.hpp"
#include "pzlib/paths.hpp"
#include "pzlib/platform.hpp"

namespace kavell {
namespace {

struct Key {
  const char* name;
  std::string Settings::*field;
  const char* fallback;  // nullptr: no default
};

// Keys in the order they are read; the order shows in the log when the file is unreadable.
constexpr Key kKeys[] = {
    {"ServicePort", &Settings::ServicePort, "3311"},
    {"httpsPort", &Settings::httpsPort, "3399"},
    {"ZRSrvIP", &Settings::ZRSrvIP, "127.0.0.1"},
    {"dbhost", &Settings::dbhost, "(local)"},
    {"posterpath", &Settings::posterpath, "C:/VDItemImg/poster"},
    {"menupath", &Settings::menupath, "C:/VDItemImg/ItemJPG"},
    {"phppath", &Settings::phppath, "C:/VDItemImg/Upload"},
    {"hidemenutype", &Settings::hidemenutype, nullptr},
    {"orderpwd", &Settings::orderpwd, nullptr},
    {"storeid", &Settings::storeid, "Kavell"},
    {"dbuser", &Settings::dbuser, nullptr},
    {"dbpwd", &Settings::dbpwd, nullptr},
    {"pwdkey", &Settings::pwdkey, nullptr},
    {"ftphost", &Settings::ftphost, nullptr},
    {"ftpuser", &Settings::ftpuser, nullptr},
    {"ftppwd", &Settings::ftppwd, nullptr},
    {"progftpuser", &Settings::progftpuser, nullptr},
    {"progftppwd", &Settings::progftppwd, nullptr},
    {"dbengine", &Settings::dbengine, "sqlserver"},
    {"dbdriver", &Settings::dbdriver, nullptr},  // engine-dependent, see applyDefaults
    {"zrsrvtimeout", &Settings::zrsrvtimeout, "30"},
    {"inlinetoken", &Settings::inlinetoken, nullptr},
    {"ocardtoken", &Settings::ocardtoken, nullptr},
};

}  // namespace

void applyDefaults(Settings& s) {
  for (const Key& k : kKeys) {
    // A key present in the file but blank counts as empty and gets its fallback too.
    if (k.fallback && (s.*k.field).empty()) s.*k.field = k.fallback;
  }
  // This runs after the loop, which has already set dbengine to "sqlserver" when it was empty.
  // Only the exact text "sqlite" picks a SQLite driver: off Windows, dbengine "sqlite" gives
  // "SQLite3".
  if (s.dbdriver.empty()) {
    if (pzlib::kWindows) {
      s.dbdriver = s.dbengine == "sqlite" ? "SQLite3 ODBC Driver" : "SQL Server";
    } else {
      s.dbdriver = s.dbengine == "sqlite" ? "SQLite3" : "FreeTDS";
    }
  }
}

Settings readSettings(const std::string& path) {
  Settings s;
  // Without the file every field stays empty until applyDefaults, and no "Read INI" line is
  // logged.
  if (pzlib::FileExist(path)) {
    for (const Key& k : kKeys) s.*k.field = pzlib::GetINI(path, "", k.name);
    pzlib::Log("Read INI: " + path);
  }
  applyDefaults(s);
  return s;
}

}  // namespace kavell
