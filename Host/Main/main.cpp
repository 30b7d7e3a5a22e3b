// Host/Main/main.cpp - print-dialog: plays the printing system for a print-dialog
// extension.  It loads the extension, opens the Print dialog with the pane
// in it, and runs it from a script or in a window.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "CupsConfigFiles.h"
#include "CupsDestinations.h"
#include "CupsHold.h"
#include "CupsPassword.h"
#include "CupsServer.h"
#include "HostAgent.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostSettings.h"
#include "HostStartingChoices.h"
#include "HostTicketFile.h"
#include "HostText.h"
#include "SamplePrint.h"
#include "ScriptCommands.h"
#include "ScriptInput.h"
#include "ScriptRunner.h"

// True when standard input is a script: a file, a pipe or a socket,
// however slowly it brings its lines.  A terminal, /dev/null (any device)
// or a closed standard input is none.  What it is decides, never how soon
// something arrives.
static bool stdinIsScript() {
  struct stat status;
  if (fstat(0, &status) != 0) return false;
  return S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

// --list-printers: the destinations, one `destination:` line each; exit
// status 1 when the print server cannot be reached.
static int hostListPrinters(const HostOptions &options, HostOutput &output) {
  HostPrinters printers;
  printers.setPPDCacheFolder(options.ppdCacheFolder);
  printers.beginListing();  // the kept PPDs asked for while the destinations are listed
  std::vector<CupsDestination> destinations;
  std::string error;
  if (!cupsListDestinations(&destinations, &error)) {
    output.error(error);
    return 1;
  }
  for (const std::string &line : printers.listingLines(destinations)) output.line(line);
  return 0;
}

// --hold-jobs DEST, --no-hold-jobs DEST: the user's lpoptions hold DEST's
// jobs indefinitely, or no longer; one line says what that covers.
static int hostHoldJobs(const HostOptions &options, HostOutput &output) {
  bool hold = !options.holdJobs.empty();
  const std::string &dest = hold ? options.holdJobs : options.noHoldJobs;
  std::string error;
  bool heldNow = false;
  if (!cupsSetHoldJobs(dest, hold, &heldNow, &error)) {
    output.error(error);
    return 1;
  }
  if (hold && !heldNow) {
    output.error(hostStatusText(HostStatus::HoldNotEffective, {dest}));
    return 1;
  }
  if (hold) {
    output.line("hold-jobs: " + hostQuote(dest) +
                ": held from now on: the jobs of lp and of applications that take the hold from lpoptions (GTK's "
                "print dialog does); an application that sets its own hold, or prints without a dialog, is not held "
                "this way, so for every client's jobs the queue's default is the way (lpadmin -p " +
                dest.substr(0, dest.find('/')) + " -o job-hold-until-default=indefinite, by its administrator)");
  } else if (!heldNow) {
    output.line("no-hold-jobs: " + hostQuote(dest) + ": your lpoptions no longer hold its jobs");
  } else {
    output.line("no-hold-jobs: " + hostQuote(dest) +
                ": your lpoptions no longer hold its jobs, but they are held all the same, by the queue's default "
                "or the system's lpoptions (the administrator's)");
  }
  return 0;
}

// True when the dialog can be shown in a window: the GUI is built in and a
// display is named.
static bool displayAvailable() {
#ifdef ACCOUNTING_HAVE_GUI
  return hostDisplayNamed();
#else
  return false;
#endif
}

// Opens the script file, a stream (a file, a pipe, a FIFO) but never a
// folder, as a ScriptInput that wipes its text as it is taken; false with
// the reason said and *status set.
static bool openScript(const std::string &path, HostOutput &output, std::unique_ptr<ScriptInput> *script, int *status) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    output.error(hostStatusText(HostStatus::ScriptNotRead, {path, HostMessage(HostStatus::AFolder)}));
    *status = 1;
    return false;
  }
  script->reset(new ScriptInput(path.c_str()));
  if (!(*script)->ok()) {
    output.error(hostStatusText(HostStatus::ScriptNotRead, {path, std::string(std::strerror(errno))}));
    *status = 1;
    return false;
  }
  return true;
}

// The command line's ticket files and values from standard input become
// plain items (none from standard input when the script is read from it);
// false with the reason said and *status set.
static bool resolveTicketItems(HostOptions *options, bool scriptFromStdin, HostOutput &output, int *status) {
  std::vector<std::string> warnings;
  std::string error;
  *status = 1;
  if (!hostResolveTicketOptions(&options->ticketItems, scriptFromStdin ? nullptr : &std::cin, &warnings, status,
                                &error)) {
    output.error(error);
    return false;
  }
  for (const std::string &warning : warnings) output.error(warning);
  return true;
}

// The agent's run (HostApp) on the print server's printers: the lock
// taken, the held jobs worked with the script (its name scriptName) or,
// without one, in windows when window is true, else without a face, until
// the end of the script or a stop.
static int runAgentWith(const HostOptions &options, HostOutput &output, std::istream *script,
                        const std::string &scriptName, bool window) {
  HostAgent::installSignalHandlers();
  HostApp app;
  std::string error, notice;
  HostOptions agentOptions = options;
  agentOptions.useCups = true;
  bool started = app.start(agentOptions, &error, &notice);
  if (!app.settings().notice().empty()) output.error(app.settings().notice());
  if (!started) {
    output.error(error);
    return 1;
  }
  HostAgent agent(app, output,
                  script   ? HostAgent::Face::Script
                  : window ? HostAgent::Face::Window
                           : HostAgent::Face::None);
  bool running = false;
  if (!agent.start(&running, &error)) {
    output.error(error);
    return running ? 0 : 1;
  }
  int status = 0;
  if (script) {
    output.installSink();
    ScriptRunner runner(app, output, *script, scriptName);
    runner.setAgent(&agent);
    status = runner.run();
  } else {
    // What the pane shows goes to standard output when no window does.
    if (!window) output.installSink();
    status = agent.run();
  }
  app.stop();
  HostOutput::removeSink();
  return status;
}

// --agent: with --script, the script works the jobs' prompts and dialogs;
// else windows when a display is there, and none without.
static int runAgent(HostOptions &options, HostOutput &output) {
  std::unique_ptr<ScriptInput> script;
  bool fromStdin = options.scriptPath == "-";
  int status = 0;
  if (!options.scriptPath.empty() && !fromStdin && !openScript(options.scriptPath, output, &script, &status))
    return status;
  if (!resolveTicketItems(&options, fromStdin, output, &status)) return status;
  if (fromStdin) script.reset(new ScriptInput());
  return runAgentWith(options, output, script.get(), fromStdin ? "standard input" : options.scriptPath,
                      options.gui || displayAvailable());
}

// For the whole run, as an agent that holds keys: no core file, and no
// other process of the user may read the memory (ptrace, /proc/PID/mem).
// A password or a code typed at the prompt can arrive at any moment (the
// script's first line, the window's password box in the middle of a
// print), and freed memory may hold what a library copied, so no moment of
// the run is safe to dump.
static void keepMemoryPrivate() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

int main(int argc, char **argv) {
  keepMemoryPrivate();
  HostOutput output;
  HostOptions options = hostDefaultOptions();
  std::string error;
  if (!hostParseOptions(argc, argv, &options, &error)) {
    output.error(hostStatusText(HostStatus::UsageHint, {error}));
    return 2;
  }
  if (options.help) {
    std::fputs(hostUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    output.line(hostVersion());
    return 0;
  }
  if (!options.scriptCommands.empty()) {
    std::string lines = options.scriptCommands == "readme" ? hostScriptCommandsReadme() : hostScriptCommandsManual();
    std::fputs(lines.c_str(), stdout);
    return 0;
  }
  // The -o options, read as lp reads them.
  if (!options.printOptionTexts.empty() &&
      !hostParsePrintOptions(options.printOptionTexts, &options.printOptions, &error)) {
    output.error(error + " (print-dialog --help for the usage)");
    return 2;
  }

  // libcups opens client.conf and lpoptions itself, as they are: one that
  // is no regular file is named and left out before libcups can wait on it.
  if (options.useCups || options.listPrinters) {
    std::vector<std::string> notices;
    cupsGuardConfigFiles(&notices);
    for (const std::string &notice : notices) output.error(notice);
  }

  // How long the print server has, checked before it is asked anything.
  int timeout = 0;
  if (!cupsReadServerTimeout(&timeout, &error)) {
    output.error(error);
    return 2;
  }

  // libcups never asks on the terminal: a print server's password request
  // is answered by the script or the window, or given up.
  cupsSetPasswordSource(nullptr);
  if (!options.holdJobs.empty() || !options.noHoldJobs.empty()) return hostHoldJobs(options, output);
  if (options.listPrinters) return hostListPrinters(options, output);
  if (options.agent) return runAgent(options, output);

  // With no script named, standard input is the script when it is a file
  // or a pipe; otherwise (a terminal, /dev/null) the dialog opens in a
  // window when it can, and runs the sample print, writing its pictures,
  // when it cannot.
  bool sample = !options.gui && options.scriptPath.empty() && !stdinIsScript();
  if (sample && displayAvailable()) {
    options.gui = true;
    sample = false;
  }
  if (sample) {
    // A demonstration: on the example printer unless one is named, and
    // with the user's own settings left as they are.
    if (options.printer.empty() && options.ppdPath.empty()) options.useCups = false;
    if (options.settingsInUserFolder) {
      options.settingsPath.clear();
      options.settingsInUserFolder = false;
    }
  }
  // The script's text is wiped as it is taken (ScriptInput.h).
  std::unique_ptr<ScriptInput> scriptFile;
  bool fromStdin = !options.gui && !sample && (options.scriptPath.empty() || options.scriptPath == "-");
  int status = 0;
  if (!options.gui && !sample && !fromStdin && !openScript(options.scriptPath, output, &scriptFile, &status))
    return status;
  // Ticket files and values from standard input (which the script may
  // be) become plain items before anything else starts.
  if (!resolveTicketItems(&options, fromStdin, output, &status)) return status;

  HostApp app;
  std::string notice;
  bool started = app.start(options, &error, &notice);
  if (!notice.empty()) output.error(notice);
  if (!app.settings().notice().empty()) output.error(app.settings().notice());
  if (!started || !app.openDialog(&error)) {
    output.error(error);
    return 1;
  }

  status = 0;
  if (options.gui) {
    status = hostRunWindow(app, output);
  } else {
    output.installSink();
    if (sample) {
      status = hostRunSamplePrint(app, output, kHostSamplePicturesDir);
    } else {
      if (fromStdin) scriptFile.reset(new ScriptInput());
      ScriptRunner runner(app, output, *scriptFile, fromStdin ? "standard input" : options.scriptPath);
      status = runner.run();
    }
  }
  // A dialog still open at the end is closed without saving.
  app.stop();
  HostOutput::removeSink();
  return status;
}
