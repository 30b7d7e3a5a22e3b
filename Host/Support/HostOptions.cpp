// Host/Support/HostOptions.cpp - print-dialog's command line.
#include "HostOptions.h"

#include "HostFiles.h"
#include "HostMessage.h"
#include "HostPlaces.h"
#include "HostText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

// The project's version (CMakeLists.txt, project(VERSION)).
#ifndef HOST_VERSION
#define HOST_VERSION "0"
#endif

namespace {

// Reads a signed 32-bit decimal number, all of text.
bool parseSInt32(const std::string &text, SInt32 *value) {
  // An empty text must be refused here, because strtoll would read it as 0 and leave end at the
  // terminator, which passes the test below.
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would refuse a good number.
  errno = 0;
  char *end = nullptr;
  long long n = std::strtoll(text.c_str(), &end, 10);
  // A number can fit long long and still not SInt32: "2147483647" passes, "2147483648" fails on
  // the range, and "12x" fails because end stops at the x.
  if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return false;
  // strtoll accepts a leading blank or plus sign by itself, so "+5" would come through as 5; a
  // minus sign stays allowed.
  if (text[0] == ' ' || text[0] == '\t' || text[0] == '+') return false;
  *value = static_cast<SInt32>(n);
  return true;
}

}  // namespace

HostOptions hostDefaultOptions() {
  HostOptions options;
  // Only the two folders are filled in; the other fields keep the initial values of HostOptions,
  // and hostParseOptions derives the settings and cache paths later.
  HostPlaces places = hostPlaces();
  options.pluginDir = places.pluginDir;
  options.resourcesDir = places.resourcesDir;
  return options;
}

// The two literals are joined by the preprocessor's rules, so HOST_VERSION must be defined as a
// quoted string.
std::string hostVersion() { return "print-dialog " HOST_VERSION; }

// The path follows resourcesDir, so after parsing it also follows --resources.
std::string hostExamplePPD(const HostOptions &options) { return options.resourcesDir + "/Orvane.ppd"; }

std::string hostUsage() {
  // This text is written by hand: an option added to the tables in hostParseOptions does not
  // appear here by itself.
  return "usage: print-dialog [--plugin DIR] [--printer DEST[/INSTANCE]] [--ppd FILE]\n"
         "                    [--settings FILE | --no-settings] [--ticket-int KEY=N] [--ticket-string KEY=TEXT]\n"
         "                    [--ticket-file FILE] [--title TEXT] [--resources DIR] [--no-ppd-cache]\n"
         "                    [-o NAME=VALUE ...]\n"
         "                    [--script FILE | --gui | --list-printers]\n"
         "                    [FILE ...]\n"
         "       print-dialog --agent [--settings FILE] [--script FILE | --gui]\n"
         "       print-dialog --hold-jobs DEST[/INSTANCE] | --no-hold-jobs DEST[/INSTANCE]\n"
         "       print-dialog --version | --help\n"
         "       (--cups QUEUE is another name for --printer QUEUE, --document FILE for one FILE)\n";
}

bool hostParseOptions(int argc, const char *const *argv, HostOptions *options, std::string *error) {
  // The work is done on a copy that is assigned back only at the end, so each early return leaves
  // *options untouched.
  HostOptions parsed = *options;
  // A repeat is told by these marks and not by a filled target, since pluginDir and resourcesDir
  // already hold defaults before the first option is read.
  bool seenPlugin = false, seenPpd = false, seenSettings = false, seenScript = false;
  bool seenPrinter = false, seenResources = false, seenTitle = false, seenHold = false, seenNoHold = false;
  bool seenScriptCommands = false;
  bool noSettings = false, noPPDCache = false;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Parsing goes on after --help, so a bad argument later in the line still makes the call fail.
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
      continue;
    }
    // The bool is both the result and the mark that the flag was given, so the ones inside parsed
    // have to come in false through *options; a true one would be refused as a repeat at its first
    // use.
    struct Flag {
      const char *name;
      bool *value;
    } flags[] = {
        {"--gui", &parsed.gui},         {"--no-settings", &noSettings},  {"--list-printers", &parsed.listPrinters},
        {"--version", &parsed.version}, {"--no-ppd-cache", &noPPDCache}, {"--agent", &parsed.agent}};
    bool isFlag = false;
    // The whole argument must match, so "--gui=1" is no flag and ends below as an unknown option.
    for (const Flag &flag : flags) {
      if (arg != flag.name) continue;
      if (*flag.value) {
        *error = hostStatusText(HostStatus::OptionGivenTwice, {arg});
        return false;
      }
      *flag.value = isFlag = true;
    }
    if (isFlag) continue;
    // -o TEXT, -oTEXT: options as lp takes them, read once libcups is at
    // hand (hostParsePrintOptions).
    if (arg.compare(0, 2, "-o") == 0) {
      if (arg.size() == 2 && i + 1 >= argc) {
        *error = hostStatusText(HostStatus::DashONeedsValue);
        return false;
      }
      // "-o" alone takes the next argument whatever it looks like, and ++i keeps the loop from
      // reading it again; "-ocopies=2" gives "copies=2".
      parsed.printOptionTexts.push_back(arg.size() == 2 ? argv[++i] : arg.substr(2));
      continue;
    }
    // What follows is taken unchecked, even an empty argument or one that starts with '-'. The
    // break leaves only the loop, so the checks on combinations below still run.
    if (arg == "--") {
      parsed.documents.insert(parsed.documents.end(), argv + i + 1, argv + argc);
      break;
    }
    if (arg.compare(0, 2, "--") != 0) {
      // A mistyped option is no file name; a FILE that starts with '-'
      // comes after "--".
      if (arg.empty() || arg[0] == '-') {
        *error = arg.empty() ? hostStatusText(HostStatus::EmptyArgument)
                             : hostStatusText(HostStatus::UnexpectedArgument, {arg});
        return false;
      }
      parsed.documents.push_back(arg);
      continue;
    }

    std::string name = arg, value;
    bool hasValue = false;
    // The split is at the first '=', so "--ticket-int=KEY=5" gives the name "--ticket-int" and the
    // value "KEY=5".
    std::size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }

    struct Single {
      const char *name;
      bool *seen;
      std::string *target;
    } singles[] = {
        {"--plugin", &seenPlugin, &parsed.pluginDir},
        {"--ppd", &seenPpd, &parsed.ppdPath},
        {"--settings", &seenSettings, &parsed.settingsPath},
        {"--script", &seenScript, &parsed.scriptPath},
        {"--printer", &seenPrinter, &parsed.printer},
        {"--cups", &seenPrinter, &parsed.printer},
        {"--resources", &seenResources, &parsed.resourcesDir},
        {"--title", &seenTitle, &parsed.title},
        {"--hold-jobs", &seenHold, &parsed.holdJobs},
        {"--no-hold-jobs", &seenNoHold, &parsed.noHoldJobs},
        {"--script-commands", &seenScriptCommands, &parsed.scriptCommands},
    };
    // These four may be repeated and add to a list, so they have no seen mark and no row in
    // singles.
    bool known = name == "--ticket-int" || name == "--ticket-string" || name == "--ticket-file" || name == "--document";
    for (const Single &single : singles) known = known || name == single.name;
    // The name is checked before a value is fetched, so an unknown last argument is reported as
    // unknown and not as lacking a value.
    if (!known) {
      *error = hostStatusText(HostStatus::UnknownOption, {name});
      return false;
    }

    // Without '=' the next argument is the value even if it looks like an option: "--title --gui"
    // sets the title to "--gui".
    if (!hasValue) {
      if (i + 1 >= argc) {
        *error = hostStatusText(HostStatus::OptionNeedsValue, {name});
        return false;
      }
      value = argv[++i];
    }
    // This catches both "--title=" and a separate empty argument.
    if (value.empty()) {
      *error = hostStatusText(HostStatus::OptionNeedsValue, {name});
      return false;
    }

    if (name == "--document") {
      parsed.documents.push_back(value);
      continue;
    }
    if (name == "--ticket-file") {
      HostTicketOption file;
      // The file goes into the same list as the keyed items, which keeps its place among them.
      file.file = value;
      parsed.ticketItems.push_back(file);
      continue;
    }
    if (name == "--ticket-int" || name == "--ticket-string") {
      // Only the first '=' separates, so "KEY=a=b" has the text "a=b"; a position of 0 means an
      // empty key.
      std::size_t sep = value.find('=');
      if (sep == std::string::npos || sep == 0) {
        *error = hostStatusText(
            name == "--ticket-int" ? HostStatus::TicketIntNeedsPair : HostStatus::TicketStringNeedsPair, {name, value});
        return false;
      }
      HostTicketOption item;
      item.key = value.substr(0, sep);
      // A key or text that the ticket could not hold is no argument to take.
      if (!hostIsUTF8(value)) {
        *error = hostStatusText(HostStatus::OptionNotUTF8, {name});
        return false;
      }
      // The bytes must be unsigned: as signed chars, the bytes of a non-ASCII UTF-8 letter would
      // be negative and count as below 0x20. Only the key is held to this, not the text.
      for (unsigned char c : item.key) {
        if (c < 0x20 || c == 0x7F) {
          *error = hostStatusText(HostStatus::OptionKeyControl, {name});
          return false;
        }
      }
      // This is set before the value is looked at, so an item read later from standard input still
      // carries its type.
      item.isInteger = name == "--ticket-int";
      if (value.substr(sep + 1) == "-") {
        // From standard input, so that no code shows in the argument list.
        item.fromStandardInput = true;
      } else if (item.isInteger) {
        if (!parseSInt32(value.substr(sep + 1), &item.intValue)) {
          *error = hostStatusText(HostStatus::TicketIntNotANumber, {value});
          return false;
        }
      } else {
        // An empty text is allowed here ("KEY="), while --ticket-int refuses it through
        // parseSInt32.
        item.text = value.substr(sep + 1);
      }
      parsed.ticketItems.push_back(item);
      continue;
    }

    for (const Single &single : singles) {
      if (name != single.name) continue;
      // --printer and --cups share one mark and one target, so giving both counts as a repeat.
      if (*single.seen) {
        *error = hostStatusText(HostStatus::OptionGivenTwice,
                                {single.seen == &seenPrinter ? std::string("--printer (or --cups)") : name});
        return false;
      }
      *single.seen = true;
      *single.target = value;
    }
  }

  // The combinations are checked after the loop, so the order of the options on the command line
  // does not matter.
  if (seenScriptCommands && parsed.scriptCommands != "readme" && parsed.scriptCommands != "manual") {
    *error = hostStatusText(HostStatus::ScriptCommandsForm, {parsed.scriptCommands});
    return false;
  }
  if (parsed.gui && seenScript) {
    *error = hostStatusText(HostStatus::ScriptAndGui);
    return false;
  }
  // --settings, --script and --gui remain allowed with --agent, so their marks are not tested
  // here.
  if (parsed.agent && (seenPrinter || seenPpd || !parsed.documents.empty() || seenTitle)) {
    *error = hostStatusText(HostStatus::AgentTakesFromTheJob);
    return false;
  }
  if (parsed.agent && !parsed.printOptionTexts.empty()) {
    *error = hostStatusText(HostStatus::AgentTakesNoDashO);
    return false;
  }
  if (seenHold && seenNoHold) {
    *error = hostStatusText(HostStatus::HoldAndNoHold);
    return false;
  }
  if (noSettings && seenSettings) {
    *error = hostStatusText(HostStatus::SettingsAndNoSettings);
    return false;
  }
  // A PPD alone is a printer without a queue; otherwise CUPS has them.
  parsed.useCups = seenPrinter || !seenPpd;
  // A path from --settings is already in place through singles. With --no-settings the path stays
  // as *options brought it, which is "" from hostDefaultOptions.
  if (!seenSettings && !noSettings) {
    std::string folder = hostConfigFolder();
    // Without a configuration folder the path must be "", since appending to an empty folder would
    // name a file in the root.
    parsed.settingsPath = folder.empty() ? std::string() : folder + "/settings.plist";
    parsed.settingsInUserFolder = !folder.empty();
  }
  std::string cache = hostCacheFolder();
  // The condition groups as (noPPDCache || cache.empty()), and either one gives "", which turns
  // the cache off.
  parsed.ppdCacheFolder = noPPDCache || cache.empty() ? std::string() : cache + "/compiled";
  *options = parsed;
  return true;
}
