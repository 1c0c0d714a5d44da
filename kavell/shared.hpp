// File: shared.hpp
// The values every operation may read: settings kept for the life of the process and the two
// database pools. Built once during start-up, then passed around as `const Shared&`.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace pzdb {
class Pool;
}

namespace kavell {

// versionID: the version text logged at every start and shown by /hello.
inline constexpr std::string_view versionID = "R.221110";

struct Shared {
  // Settings held for the life of the process (see settings.hpp for keys and defaults).
  std::string ZRSrvIP = "127.0.0.1";
  std::string hidemenutype;
  std::string orderpwd;
  std::string storeid = "Kavell";
  std::string pwdkey;
  std::string ftphost;
  std::string ftpuser;
  std::string ftppwd;
  std::string progftpuser;
  std::string progftppwd;
  int zrsrvtimeout = 30;    // seconds: bounds the bridge connect and each wait for bytes
  std::string inlinetoken;  // when set, /inlineorder and /inlinereserv need ?token=<it>
  std::string ocardtoken;   // when set, /oCardorder needs ?token=<it>

  // mCnt: pool of the main catalog TRSQL; mCntIDMENU: pool of TR62MENU (staff users).
  std::shared_ptr<pzdb::Pool> mCnt;
  std::shared_ptr<pzdb::Pool> mCntIDMENU;
};

}  // namespace kavell
