// Host/Script/ScriptRunner.h - script mode: one command a line drives the Print
// dialog; inside a modal run, each next line is the modal window's input.
// The commands themselves, how each parses and runs, are the table of
// ScriptCommands.h; the runner reads the lines, checks that each command
// may run now, runs it, and tells what came of the dialog.
#ifndef HOST_SCRIPTRUNNER_H
#define HOST_SCRIPTRUNNER_H

#include <istream>
#include <string>
#include <vector>

#include "MacTypes.h"
#include "ScriptContext.h"
#include "ScriptParser.h"

class HostAgent;
class HostApp;
class HostDialog;
class HostOutput;

class ScriptRunner {
public:
  // name is what script errors call the script: its file, or "standard
  // input".
  ScriptRunner(HostApp &app, HostOutput &output, std::istream &input, std::string name)
      : app_(app), output_(output), input_(input), context_(app, output, std::move(name)) {}

  // Installs itself as the platform's input pump, runs every line of the
  // script against the app's open dialog and returns the exit status: 0
  // when the script ran to its end, 2 after a script error, 1 after any
  // other failure (a file that could not be written, a job that was not
  // sent).  Each failure is reported on standard error as it happens.
  int run();
  // The agent whose jobs the script works (print-dialog --agent): wait-job
  // and held are its; a script without one has no dialog to open.
  void setAgent(HostAgent *agent) { context_.agent = agent; }

private:
  // Reads up to the next command; false at the end of the script or after
  // a line that does not parse (then the run has failed).
  bool readCommand(ScriptCommand *command, int *lineNumber);
  void execute(const ScriptCommand &command, int lineNumber);
  void reportEnding(HostDialog *dialog);
  static OSStatus pump(void *userData);

  HostApp &app_;
  HostOutput &output_;
  std::istream &input_;
  ScriptContext context_;
  int lineNumber_ = 0;
  std::vector<int> running_;  // the lines of the commands being executed, outermost first
};

#endif
