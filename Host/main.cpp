// Host/main.cpp - print-dialog: plays the printing system for a print-dialog
// extension.  It loads the extension, opens the Print dialog with the pane
// in it, and runs it from a script or in a window.
#include <cstring>
#include <fstream>
#include <iostream>

#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "ScriptRunner.h"

int main(int argc, char **argv) {
  HostOutput output;
  HostOptions options = hostDefaultOptions();
  std::string error;
  if (!hostParseOptions(argc, argv, &options, &error)) {
    output.error(error + " (print-dialog --help for the usage)");
    return 2;
  }
  if (options.help) {
    std::fputs(hostUsage().c_str(), stdout);
    return 0;
  }

  std::ifstream scriptFile;
  bool fromStdin = !options.gui && (options.scriptPath.empty() || options.scriptPath == "-");
  if (!options.gui && !fromStdin) {
    scriptFile.open(options.scriptPath);
    if (!scriptFile) {
      output.error("cannot read the script " + options.scriptPath + ": " + std::strerror(errno));
      return 1;
    }
  }

  HostApp app;
  if (!app.start(options, &error) || !app.openDialog(&error)) {
    output.error(error);
    return 1;
  }

  int status;
  if (options.gui) {
    status = hostRunGui(app, output);
  } else {
    output.installSink();
    ScriptRunner runner(app, output, fromStdin ? std::cin : static_cast<std::istream &>(scriptFile));
    status = runner.run();
  }
  // A dialog still open at the end is closed without saving.
  app.stop();
  HostOutput::removeSink();
  return status;
}
