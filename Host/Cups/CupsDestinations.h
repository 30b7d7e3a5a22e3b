// Host/Cups/CupsDestinations.h - the printers of this machine as CUPS
// knows them: the destinations of the print server libcups is configured
// for, with the user's and the system's lpoptions (instances, defaults,
// options) merged in, as lp and lpstat see them.
#ifndef HOST_CUPS_CUPSDESTINATIONS_H
#define HOST_CUPS_CUPSDESTINATIONS_H

#include <string>
#include <utility>
#include <vector>

#include "CupsServer.h"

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
  // The queue's printer-state-message ("" when it has none), which the
  // destinations' own attributes leave out.
  std::string stateMessage;

  // "NAME" or "NAME/INSTANCE".
  std::string fullName() const;
  // The value of an option; "" when it has none.
  std::string option(const std::string &optionName) const;
  CupsQueueState state() const;
  bool accepting() const;
  // printer-location and printer-info, "" when the queue has none.
  std::string location() const { return option("printer-location"); }
  std::string info() const { return option("printer-info"); }
  // Why the queue is as it is: its printer-state-message, else its
  // printer-state-reasons other than "none" (comma-separated); "" when
  // neither says anything.
  std::string reason() const;
};

// The destinations, sorted as lpstat sorts them (by name, then instance,
// without regard to case), each with its state message: two requests, the
// destinations (cupsGetDests2) and one CUPS-Get-Printers for the messages
// of all queues, in one operation on one connection.  False when the print server cannot be reached
// or does not answer in time, with a one-line reason naming it in *error;
// an empty list with true when it answers and has none.
bool cupsListDestinations(std::vector<CupsDestination> *destinations, std::string *error);

// What looking up one destination came to.
enum class CupsLookUp {
  Found,
  Missing,     // the server has no such queue, lpoptions no such instance, or (for the default) none is set
  Unreachable  // *error says why
};

// One destination alone, as lp finds it (cupsGetNamedDest: one
// Get-Printer-Attributes, the lpoptions of the destination and instance
// merged in): the one named "NAME" or "NAME/INSTANCE", or, for "", the
// default as lp picks it (LPDEST, PRINTER, the lpoptions default, else the
// server's, asked with CUPS-Get-Default; cupsGetDefault2 names it, then it
// is looked up by name).  The queue's state message is
// asked for (one more request) only when it is stopped or does not accept
// jobs, where the dialog shows it.  An instance is found only when an
// lpoptions file names it (libcups's lookup takes any).  Missing for a
// default when none is set or the one named is not there: the caller then
// lists them all.
CupsLookUp cupsLookUpDestination(const std::string &fullName, CupsDestination *destination, std::string *error);

// The destination named "NAME" or "NAME/INSTANCE" in the list, matched as
// CUPS matches names (without regard to case); NULL when none.
const CupsDestination *cupsFindDestination(const std::vector<CupsDestination> &destinations,
                                           const std::string &fullName);

// The one line that refuses a destination the list does not have:
// no printer "NAME" on the print server SERVER (it has A, B)
std::string cupsNoSuchDestination(const std::vector<CupsDestination> &destinations, const std::string &fullName);

// Adds the options of text, as lp takes the argument of -o (libcups's
// cupsParseOptions: NAME=VALUE separated by blanks, a value in quotes or
// with backslashes, NAME alone for NAME=true, noNAME for NAME=false), to
// *options: a name there already takes the new value.  False with the
// reason when libcups cannot be loaded.
bool cupsParseOptionText(const std::string &text, std::vector<std::pair<std::string, std::string>> *options,
                         std::string *error);

#endif
