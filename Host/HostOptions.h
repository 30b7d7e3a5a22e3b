// Host/HostOptions.h - print-dialog's command line.
#ifndef HOST_HOSTOPTIONS_H
#define HOST_HOSTOPTIONS_H

#include <string>
#include <vector>

#include "MacTypes.h"

// An item that --ticket-int or --ticket-string puts into the print-settings
// ticket before the dialog starts.
struct HostTicketOption {
  std::string key;
  bool isInteger = false;
  SInt32 intValue = 0;
  std::string text;
};

struct HostOptions {
  std::string pluginDir;     // the dialog extension's bundle
  std::string resourcesDir;  // the host's own resources
  std::string ppdPath;       // the printer's PPD
  std::string settingsPath;  // the print-settings file; "" for none
  std::string scriptPath;    // the script; "-" reads standard input, and so does "" when it is piped
  std::string cupsQueue;     // the queue a job goes to; "" prints nowhere
  std::string documentPath;  // what a job prints; "" for the shipped page
  std::vector<HostTicketOption> ticketItems; // in command-line order
  bool gui = false;
  bool help = false;
};

// The defaults of a build: the bundle built beside print-dialog, the host's
// resources folder and the example Orvane PPD in it.
HostOptions hostDefaultOptions();

// Parses argv[1..argc-1] over the defaults into *options.  Options take
// their value as the next argument or after '=' (--ppd=FILE).  Returns
// false with a one-line message in *error for an unknown option, a missing
// or empty value, a KEY=VALUE without a key or '=', an integer that is not
// a signed 32-bit decimal number, an option given twice that can be given
// only once, --script together with --gui, or a stray argument; *options
// is then left as it was.
bool hostParseOptions(int argc, const char *const *argv, HostOptions *options, std::string *error);

// The usage text, several lines, for --help and bad arguments.
std::string hostUsage();

#endif
