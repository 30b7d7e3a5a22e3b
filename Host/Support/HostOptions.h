// Host/Support/HostOptions.h - print-dialog's command line.
#ifndef HOST_HOSTOPTIONS_H
#define HOST_HOSTOPTIONS_H

#include <string>
#include <utility>
#include <vector>

#include "MacTypes.h"

// An item that --ticket-int or --ticket-string puts into the print-settings
// ticket before the dialog starts; or, before it is resolved
// (hostResolveTicketOptions), a --ticket-file to read, or an item whose
// value comes from standard input (KEY=-).
struct HostTicketOption {
  std::string key;
  bool isInteger = false;
  SInt32 intValue = 0;
  std::string text;
  std::string file;                // --ticket-file FILE: its items stand here
  bool fromStandardInput = false;  // KEY=-: the value is the next line of standard input
};

struct HostOptions {
  std::string pluginDir;     // the dialog extension's bundle
  std::string resourcesDir;  // the host's own resources
  std::string printer;       // --printer (or --cups): a CUPS destination, NAME or NAME/INSTANCE; "" none named
  std::string ppdPath;       // --ppd: the PPD that describes the printer; "" its own
  // The printers come from CUPS (its destinations, the default one first
  // unless one is named).  Else the printer is the PPD file alone (--ppd,
  // or the example printer), with no queue.
  bool useCups = false;
  std::string settingsPath;           // the settings file; "" keeps nothing
  bool settingsInUserFolder = false;  // settingsPath is the user's own, in the configuration folder
  std::string scriptPath;             // the script; "-" reads standard input, and so does "" when it is piped
  std::vector<std::string>
      documents;      // what a job prints, in order (FILE arguments, --document); none: the shipped page
  std::string title;  // --title: the job's name; "": the first document's file name
  std::vector<HostTicketOption> ticketItems;  // in command-line order
  // -o TEXT (or -oTEXT), as given, in order: the print's options as lp takes
  // them ("copies=2", "sides=two-sided-long-edge media=A4"), and, once read
  // as lp reads them (hostParsePrintOptions), the options themselves, which
  // the dialog starts with over the printer's.
  std::vector<std::string> printOptionTexts;
  std::vector<std::pair<std::string, std::string>> printOptions;
  // The folder of compiled PPDs (HostPPDCache); "" keeps none, and every
  // printer's PPD is compiled afresh.
  std::string ppdCacheFolder;
  bool gui = false;
  bool help = false;
  bool listPrinters = false;  // --list-printers: print the destinations and end
  bool agent = false;         // --agent: release the user's held jobs with the pane's codes
  bool version = false;       // --version: print the version and end
  // --hold-jobs DEST, --no-hold-jobs DEST: set or remove job-hold-until=indefinite
  // in the user's lpoptions for DEST (NAME or NAME/INSTANCE), and end.
  std::string holdJobs, noHoldJobs;
  // --script-commands readme|manual, which --help leaves out: print the
  // script commands' lines of the README's table or of the manual page, as
  // the program's table of commands has them (for the test that compares
  // them with the documents), and end.
  std::string scriptCommands;
};

// The defaults, as the host's own tests and benchmarks start it: the
// extension's bundle and the host's resources where hostPlaces() finds them
// (in the build tree the bundle it built and Host/Resources); the example
// printer, no CUPS, no settings file, no cache of compiled PPDs.
HostOptions hostDefaultOptions();

// The line --version prints: "print-dialog VERSION".
std::string hostVersion();

// The example Orvane PPD among the host's resources.
std::string hostExamplePPD(const HostOptions &options);

// Parses argv[1..argc-1] over the defaults into *options, as a person
// starts print-dialog.  Arguments that are no options are the documents
// (as is every argument after "--");  the printers come from CUPS unless --ppd is given
// without --printer, and the settings are kept in the user's configuration
// folder (hostConfigFolder()) unless --settings names another file or
// --no-settings keeps none; compiled PPDs are cached in the user's cache
// folder (hostCacheFolder()/compiled) unless --no-ppd-cache is given.  Options take their value as the next argument
// or after '=' (--ppd=FILE).  Returns false with a one-line message in
// *error for an unknown option, a missing or empty value, a KEY=VALUE
// without a key or '=', an integer that is not a signed 32-bit decimal
// number, an option given twice that can be given only once (--printer and
// --cups are one), --script together with --gui, --settings together with
// --no-settings, --hold-jobs together with --no-hold-jobs, --script-commands with another value than readme or manual,
// -o with --agent (a held job keeps the options its application gave it), or an argument that is empty or starts
// with a single '-' (a FILE that does comes after "--"); *options is then left as it was.
// -o TEXT and -oTEXT are kept as given (printOptionTexts).
bool hostParseOptions(int argc, const char *const *argv, HostOptions *options, std::string *error);

// The usage text, several lines, for --help and bad arguments.
std::string hostUsage();

#endif
