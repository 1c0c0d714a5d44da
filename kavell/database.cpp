/*
 * Opens the TRSQL and TR62MENU pools one after the other from one login. Each connection text is
 * logged only in its masked form, then connected with ConnectADO.
 */
#include "kavell/database.hpp"

#include "pzlib/log.hpp"

namespace kavell {

pzdb::DbLogin dbLogin(const Settings& s) {
  return {pzdb::parseEngine(s.dbengine), s.dbdriver, s.dbhost, s.dbuser, s.dbpwd};
}

void openDatabase(const Settings& s, Shared& shared) {
  const pzdb::DbLogin login = dbLogin(s);

  const pzdb::ConnectionText main = pzdb::connectionText(login, "TRSQL");
  pzlib::Log("cntstr: " + main.masked);
  pzdb::ConnectResult cnt = pzdb::ConnectADO(login.engine, main);
  // The pool is stored before the ping is checked, so a pool that did not answer still reaches
  // Shared and start-up goes on.
  shared.mCnt = cnt.pool;
  if (cnt.pinged) {
    pzlib::Log("Connect DB OK. ");
  } else {
    pzlib::consoleLine("DB 無法連線!!");
  }

  const pzdb::ConnectionText menu = pzdb::connectionText(login, "TR62MENU");
  pzlib::Log("cntIDMenu: " + menu.masked);
  pzdb::ConnectResult idMenu = pzdb::ConnectADO(login.engine, menu);
  shared.mCntIDMENU = idMenu.pool;
  if (idMenu.pinged) {
    pzlib::Log("Connect TR62MENU OK. ");
  } else {
    pzlib::consoleLine("TR62MENU 無法連線!!");
  }
}

}  // namespace kavell
