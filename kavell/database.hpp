// File: database.hpp
// The start-up step that opens the two database pools: TRSQL as mCnt, TR62MENU as
// mCntIDMENU. Blocks while each pool is pinged.
#pragma once

#include "kavell/settings.hpp"
#include "kavell/shared.hpp"
#include "pzdb/connect.hpp"

namespace kavell {

// dbLogin: the database settings in the form the connection texts are built from.
pzdb::DbLogin dbLogin(const Settings& s);

// openDatabase logs "cntstr: " / "cntIDMenu: " with the masked connection texts, opens both
// pools with ConnectADO and stores them in `shared` whether or not they answered, then logs
// "Connect DB OK. " / "Connect TR62MENU OK. " or writes the console lines "DB 無法連線!!" /
// "TR62MENU 無法連線!!". Never fails: start-up goes on either way.
void openDatabase(const Settings& s, Shared& shared);

}  // namespace kavell
