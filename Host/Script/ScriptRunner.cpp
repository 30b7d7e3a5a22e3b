// Host/Script/ScriptRunner.cpp - script mode.
#include "ScriptRunner.h"

#include "CupsPassword.h"
#include "CupsSubmit.h"
#include "HostAgent.h"
#include "HostApp.h"
#include "HostDocument.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostMessage.h"
#include "HostSecret.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "ScriptCommands.h"

namespace {

// What the pump answers once the script cannot go on: the modal run ends
// with it, and the runner reports why.
const OSStatus kScriptStoppedErr = eventLoopQuitErr;

// The command reaches the list of every printer: the listing, a choice by
// name, or input to the dialog's Printer popup (a choice, a click, a key
// while it has the focus).  The start looks up one printer alone; these
// list them all first, so that `choose 1 N` means what it always did.
bool reachesEveryPrinter(const ScriptCommand &command, HostDialog *dialog) {
  if (command.verb == ScriptVerb::Printers || command.verb == ScriptVerb::SelectPrinter) return true;
  if (!dialog || !dialog->isOpen() || !dialog->printerPopup()) return false;
  if (command.verb == ScriptVerb::Choose || command.verb == ScriptVerb::Click)
    return dialog->findControl(command.id) == dialog->printerPopup();
  if (command.verb == ScriptVerb::Press || command.verb == ScriptVerb::Key) {
    ControlRef focus = nullptr;
    GetKeyboardFocus(dialog->frontWindow(), &focus);
    return focus == dialog->printerPopup();
  }
  return false;
}

}  // namespace

int ScriptRunner::run() {
  PlatformSetInputPump(pump, this);
  // A print server's password request gets the answer of the script's
  // last `password` command, once, for the user of its last `user` command
  // (once too; else the user libcups sends); none waiting gives up at once.
  cupsSetPasswordSource([this](const CupsPasswordRequest &, std::string *user, std::string *password) {
    return context_.answerPasswordRequest(user, password);
  });
  ScriptCommand command;
  int lineNumber = 0;
  while (!context_.failed() && readCommand(&command, &lineNumber)) {
    execute(command, lineNumber);
    hostWipe(&command.text);  // a password or a code, once used
  }
  cupsSetPasswordSource(nullptr);
  context_.forgetPassword();
  PlatformSetInputPump(nullptr, nullptr);
  return context_.failed() ? context_.status() : 0;
}

bool ScriptRunner::readCommand(ScriptCommand *command, int *lineNumber) {
  std::string line;
  for (;;) {
    ScriptLineRead read = hostReadScriptLine(input_, &line);
    if (read == ScriptLineRead::End) break;
    ++lineNumber_;
    if (read == ScriptLineRead::TooLong) {
      context_.fail(lineNumber_, hostStatusText(HostStatus::LineTooLong, {std::to_string(kScriptMaxLineBytes)}));
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string error;
    bool parsed = hostParseScriptLine(line, command, &error);
    hostWipe(&line);  // it may hold a password or a code
    if (!parsed) {
      context_.fail(lineNumber_, error);
      return false;
    }
    if (command->verb != ScriptVerb::None) {
      *lineNumber = lineNumber_;
      return true;
    }
  }
  return false;
}

OSStatus ScriptRunner::pump(void *userData) {
  ScriptRunner *runner = static_cast<ScriptRunner *>(userData);
  if (runner->context_.failed()) return kScriptStoppedErr;
  ScriptCommand command;
  int lineNumber = 0;
  if (!runner->readCommand(&command, &lineNumber)) {
    if (!runner->context_.failed()) {
      int opener = runner->running_.empty() ? runner->lineNumber_ : runner->running_.back();
      runner->context_.fail(opener, hostStatusText(HostStatus::EndedInModal));
    }
    return kScriptStoppedErr;
  }
  runner->execute(command, lineNumber);
  hostWipe(&command.text);
  return runner->context_.failed() ? kScriptStoppedErr : noErr;
}

void ScriptRunner::reportEnding(HostDialog *dialog) {
  // A press of Preview: what `preview` says, the dialog left as it was.
  std::vector<std::string> documents;
  if (dialog->takePreviewRequest(&documents))
    for (const std::string &document : documents) hostPreview(app_, document, output_);
  HostPrintReport report;
  if (dialog->takePrintReport(&report)) {
    hostWritePrintReport(output_, report);
    if (report.saveFailed) context_.failRun(report.saveError);
    if (report.jobFailed) {
      // The first failure ends the run; a later one is still worth its line.
      if (context_.failed()) output_.error(report.jobError);
      context_.failRun(report.jobError);
    }
  }
  hostWriteEnding(output_, dialog->ending());
}

void ScriptRunner::execute(const ScriptCommand &command, int lineNumber) {
  const ScriptCommandRow &row = *command.row;
  HostAgent *agent = context_.agent;
  HostDialog *dialog = app_.dialog();
  bool open = dialog && dialog->isOpen();
  if (!open && !(row.flags & kScriptWhileClosed)) {
    context_.fail(lineNumber,
                  hostStatusText(agent && !dialog ? HostStatus::NoJobDialogOpen : HostStatus::InputAfterClose));
    return;
  }
  bool agentVerb = (row.flags & kScriptAgentOnly) != 0;
  if (agentVerb != (agent != nullptr) && (agentVerb || (row.flags & kScriptNotForAgent))) {
    context_.fail(lineNumber, agentVerb ? hostStatusText(HostStatus::AgentCommand, {std::string(row.name)})
                                        : hostStatusText(HostStatus::AgentOpensDialogs));
    return;
  }
  if (agentVerb && !running_.empty()) {
    context_.fail(lineNumber, hostStatusText(HostStatus::CannotWhileModal, {std::string("wait for a job")}));
    return;
  }
  std::string listError;
  if (reachesEveryPrinter(command, dialog) && !app_.listPrinters(&listError)) context_.failRun(listError);
  running_.push_back(lineNumber);
  ScriptStep step{context_, command, lineNumber, dialog, open};
  row.run(step);
  // A printer chosen in the popup that could not be had: the dialog stays
  // on its printer, and the run ends as for any other failure.
  if (open && !dialog->switchError().empty()) context_.failRun(dialog->switchError().english());
  running_.pop_back();
  // Any input that clicks Print or Cancel (a Return typed into a pane
  // field, too) can print or end the dialog; what came of it is told once,
  // here.
  if (open && running_.empty()) reportEnding(dialog);
  if (agent && running_.empty()) agent->afterInput();
}
