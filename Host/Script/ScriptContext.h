// Host/Script/ScriptContext.h - what a script's commands run against: the
// run's app and output, the agent, the clipboard, the password that waits
// for a print server's request, and how the run fails.
#ifndef HOST_SCRIPTCONTEXT_H
#define HOST_SCRIPTCONTEXT_H

#include <string>

#include "HostDialog.h"
#include "MacTypes.h"
#include "ScriptParser.h"

class HostAgent;
class HostApp;
class HostOutput;

class ScriptContext {
public:
  // name is what script errors call the script: its file, or "standard
  // input".
  ScriptContext(HostApp &app, HostOutput &output, std::string name)
      : app(app), output(output), name_(std::move(name)) {}
  ~ScriptContext() { forgetPassword(); }
  ScriptContext(const ScriptContext &) = delete;
  ScriptContext &operator=(const ScriptContext &) = delete;

  HostApp &app;
  HostOutput &output;
  // The agent whose jobs the script works (print-dialog --agent), or none.
  HostAgent *agent = nullptr;
  // What copy and cut put there, what paste without a text pastes.
  std::string clipboard;

  // A script error: `print-dialog: SCRIPT: line N: MESSAGE`, exit status 2.
  // Only the run's first failure counts; a later one says nothing.
  void fail(int lineNumber, const std::string &message);
  // Any other failure: the message on standard error, exit status 1.
  void failRun(const std::string &message);
  // Ends the run with status 1 and no message (a command that said why on
  // standard output).
  void stop();
  bool failed() const { return failed_; }
  int status() const { return status_; }

  // What an input action on control id came to: nothing, `ignored: ID`, or
  // a script error (what says what the control is not, or what cannot be
  // done while a modal window is up).
  void reportInput(HostInput input, SInt32 id, int lineNumber, const char *what);

  // The answer to the next password request (`password "TEXT"`), and whose
  // password it is (`user "NAME"`).
  void givePassword(const std::string &password);
  void giveUser(const std::string &user);
  // Answers a print server's password request: *user set when a user was
  // given (once), the password moved into *password when one was given
  // (once, wiped here); false without one.
  bool answerPasswordRequest(std::string *user, std::string *password);
  void forgetPassword();

private:
  std::string name_;
  bool failed_ = false;
  int status_ = 0;
  // The answer to the next password request, wiped once given and at the
  // end of the run.
  std::string password_;
  bool passwordGiven_ = false;
  // Whose password that is, for the next request.
  std::string user_;
  bool userGiven_ = false;
};

// One command being run: what it runs against, its line, and the app's
// dialog as the command found it.  A command may run others inside it (the
// next lines are a modal window's input), so each keeps its own.
struct ScriptStep {
  ScriptContext &context;
  const ScriptCommand &command;
  int line;
  HostDialog *dialog;  // null before the agent's first job
  bool open;           // the dialog was open when the command began

  void fail(const std::string &message) { context.fail(line, message); }
  void reportInput(HostInput input, const char *what = "") { context.reportInput(input, command.id, line, what); }
};

#endif
