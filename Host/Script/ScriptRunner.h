// Host/Script/ScriptRunner.h - script mode: one command a line drives the
// Print dialog; inside a modal run (the code prompt), each next line is the
// modal window's input, and a script that ends there is a script error.
// Under the agent (print-dialog --agent) the dialog is that of the held job
// wait-job took, and held lists the jobs waiting.  The commands themselves,
// how each parses and runs and when it may, are the table of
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

  // Installs itself as the platform's input pump and as the source of the
  // print server's password requests (the last `password`, once, for the
  // last `user`, once), runs every line of the script against the app's
  // dialog and returns the exit status: 0 when the script ran to its end,
  // 2 after a script error (a line that does not parse, a control that is
  // not there, input while the dialog is closed, a script that ends inside
  // a modal window), 1 after any other failure (settings or a snapshot that
  // could not be written, a job that was not sent, a printer that could not
  // be chosen, held jobs that could not be listed, wait-job's timeout).
  // The first failure ends the run; each is reported as it happens.  With
  // the dialog closed only dialog, ticket, printer, printers, password,
  // user, wait-job and held are taken.
  int run();
  // The agent whose held jobs the script works (print-dialog --agent).
  // With one, wait-job opens the dialog of the next held job (commands of
  // a dialog before it fail: no job's dialog is open) and dialog is
  // refused; without one, wait-job and held are refused as the agent's.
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
