// The Kavell service: a console process serving the POS's web apps, queries and webhooks.
// It takes no arguments; everything comes from ./kavell.ini in the working folder.
#include "kavell/startup.hpp"

#include <cstdlib>

int main() {
  kavell::announceStart();
  kavell::runService();
  // Only the loss of the HTTP listener gets here: end at once, without closing anything.
  std::_Exit(1);
}
