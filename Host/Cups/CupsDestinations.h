// Host/Cups/CupsDestinations.h - the printers of this machine as CUPS
// knows them: the destinations of the print server libcups is configured
// for, with the user's and the system's lpoptions (instances, defaults,
// options) merged in, as lp and lpstat see them.
#ifndef HOST_CUPS_CUPSDESTINATIONS_H
#define HOST_CUPS_CUPSDESTINATIONS_H

#include <string>
#include <utility>
#include <vector>

// The queue's state as printer-state gives it.
enum class CupsQueueState { Idle, Processing, Stopped };

struct CupsDestination {
  std::string name;        // the queue, as the server spells it
  std::string instance;    // "" for the queue itself
  bool isDefault = false;  // the default destination as lp picks it
  // Every option of the destination: the server's defaults and
  // attributes (printer-state, printer-make-and-model, copies, ...) with
  // the lpoptions of the destination and instance over them.
  std::vector<std::pair<std::string, std::string>> options;

  // "NAME" or "NAME/INSTANCE".
  std::string fullName() const;
  // The value of an option; "" when it has none.
  std::string option(const std::string &optionName) const;
  CupsQueueState state() const;
  bool accepting() const;
};

// The destinations, sorted as lpstat sorts them (by name, then instance,
// without regard to case).  False when the print server cannot be reached,
// with a one-line reason naming it in *error; an empty list with true
// when it can be reached and has none.
bool cupsListDestinations(std::vector<CupsDestination> *destinations, std::string *error);

// The destination named "NAME" or "NAME/INSTANCE" in the list, matched as
// CUPS matches names (without regard to case); NULL when none.
const CupsDestination *cupsFindDestination(const std::vector<CupsDestination> &destinations,
                                           const std::string &fullName);

// Why the print server libcups is configured for cannot be reached: "the
// socket does not exist", "nothing listens on the socket", "no answer on
// port 631", ...  Found out afresh, since libcups leaves no reason.
std::string cupsUnreachableReason();

// The server libcups talks to (CUPS_SERVER, client.conf or the local
// scheduler), as cupsServer() names it.
std::string cupsServerName();

#endif
