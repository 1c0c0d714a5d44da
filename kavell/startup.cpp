/*
 * Starts the service. announceStart writes the opening log lines, then runService reads the
 * settings, settles the folders the static mounts serve and builds the Shared values. It then
 * opens the database pools into them, builds the router over them and starts the HTTPS and HTTP
 * listeners. makeShared must come before openDatabase, which adds the pools, and both must come
 * before buildRouter, whose handlers keep a reference to that Shared.
 */
#include "kavell/startup.hpp"

#include "kavell/database.hpp"
#include "kavell/inline/webhook_gate.hpp"
#include "kavell/routes.hpp"
#include "pzlib/log.hpp"
#include "pzlib/mime.hpp"
#include "pzlib/paths.hpp"
#include "web/server.hpp"

#include <charconv>
#include <cstdlib>

namespace kavell {
namespace {

constexpr const char* kSettingsFile = "./kavell.ini";

// Accepts only a whole text that is a positive integer: "45" gives 45, while "45s", "0", "-5" and
// an empty text give the fallback.
int secondsOr(const std::string& text, int fallback) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
  return value;
}

}  // namespace

void announceStart() {
  pzlib::settleLocalTime();
  pzlib::chooseLogFile();
  pzlib::consoleLine("pzdb init.");
  pzlib::Log("OCard module init.");
  pzlib::Log("ftpc module init.");
  pzlib::Log("inline module init.");
  pzlib::Log(std::string(versionID));
}

MountFolders settleFolders(const Settings& s) {
  MountFolders folders{s.menupath, s.phppath, s.posterpath};
  // When the configured poster folder is missing, it is created in place only if C:/VDItemImg
  // exists; otherwise ./poster takes its place.
  if (!pzlib::DirExist(folders.poster)) {
    if (pzlib::DirExist("C:/VDItemImg")) {
      pzlib::makeDir(folders.poster);  // used even when the creation failed
    } else {
      pzlib::makeDir("./poster");
      folders.poster = "./poster";
    }
  }
  if (!pzlib::DirExist(folders.menu)) {
    pzlib::makeDir("./menu");
    folders.menu = "./menu";
  }
  if (!pzlib::DirExist(folders.php)) {
    pzlib::makeDir("./php");
    folders.php = "./php";
  }
  return folders;
}

// The two pools stay empty here; openDatabase adds them afterwards.
Shared makeShared(const Settings& s) {
  Shared shared;
  shared.ZRSrvIP = s.ZRSrvIP;
  shared.hidemenutype = s.hidemenutype;
  shared.orderpwd = s.orderpwd;
  shared.storeid = s.storeid;
  shared.pwdkey = s.pwdkey;
  shared.ftphost = s.ftphost;
  shared.ftpuser = s.ftpuser;
  shared.ftppwd = s.ftppwd;
  shared.progftpuser = s.progftpuser;
  shared.progftppwd = s.progftppwd;
  shared.zrsrvtimeout = secondsOr(s.zrsrvtimeout, 30);
  shared.inlinetoken = s.inlinetoken;
  shared.ocardtoken = s.ocardtoken;
  return shared;
}

void runService() {
  // Created first, because the /use mount and the client log both use this folder.
  if (!pzlib::DirExist("./use")) pzlib::makeDir("./use");

  const Settings settings = readSettings(kSettingsFile);
  pzlib::Log("... 啟動kavell服務 ... " + std::string(versionID));
  pzlib::Log("ServicePort: " + settings.ServicePort);
  pzlib::Log("httpsPort: " + settings.httpsPort);
  pzlib::Log("ZRSrvIP: " + settings.ZRSrvIP);
  pzlib::Log("DBHost: " + settings.dbhost);

  const MountFolders folders = settleFolders(settings);
  pzlib::Log("menupath: " + folders.menu);
  pzlib::Log("phppath: " + folders.php);

  // Shared values and pools are complete before any listener runs and never change after.
  Shared shared = makeShared(settings);
  openDatabase(settings, shared);
  intake::logOpenWebhooks(shared);

  // The router captures `shared`, a local of this frame, by reference. That reference stays valid
  // because runService never returns and ends with _Exit.
  const web::Router router = buildRouter(shared, folders);
  web::Server server(router, web::ServerOptions{});
  server.startHttps(settings.httpsPort, "cert.pem", "key.pem");
  pzlib::Log("...啟動https服務: " + settings.httpsPort);
  pzlib::FixMimeTypeError();
  pzlib::Log("...http 服務Port: " + settings.ServicePort);

  // Blocks while the HTTP listener runs and returns only its failure text.
  const std::string failure = server.runHttp(settings.ServicePort);
  pzlib::consoleLine(failure);
  // End here, with the listeners, pools and threads still in place: nothing else may run,
  // not even their destructors.
  std::_Exit(1);
}

}  // namespace kavell
