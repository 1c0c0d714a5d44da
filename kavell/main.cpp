// The Kavell service: a console process serving the POS's web apps, queries and webhooks.
// It takes no arguments; everything comes from ./kavell.ini in the working folder.
#include "kavell/startup.hpp"

int main() {
  kavell::announceStart();
  kavell::runService();  // ends the process itself when the HTTP listener is lost
}
