// Host/Script/ScriptRunner.cpp - script mode.
#include "ScriptRunner.h"

#include <cstring>

#include "CupsPassword.h"
#include "CupsSubmit.h"
#include "HostAgent.h"
#include "HostApp.h"
#include "HostDocument.h"
#include "HostOutput.h"
#include "HostSecret.h"
#include "HostText.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "HostGui.h"

namespace {

// What the pump answers once the script cannot go on: the modal run ends
// with it, and the runner reports why.
const OSStatus kScriptStoppedErr = eventLoopQuitErr;

bool allowedWhileClosed(ScriptVerb verb) {
  return verb == ScriptVerb::Dialog || verb == ScriptVerb::Ticket || verb == ScriptVerb::Printer ||
         verb == ScriptVerb::Printers || verb == ScriptVerb::Password || verb == ScriptVerb::User ||
         verb == ScriptVerb::WaitJob || verb == ScriptVerb::Held || verb == ScriptVerb::Pages ||
         verb == ScriptVerb::Preview;
}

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
    if (userGiven_) *user = user_;
    userGiven_ = false;
    if (!passwordGiven_) return false;
    password->swap(password_);
    forgetPassword();
    return true;
  });
  ScriptCommand command;
  int lineNumber = 0;
  while (!failed_ && readCommand(&command, &lineNumber)) {
    execute(command, lineNumber);
    hostWipe(&command.text);  // a password or a code, once used
  }
  cupsSetPasswordSource(nullptr);
  forgetPassword();
  PlatformSetInputPump(nullptr, nullptr);
  return failed_ ? status_ : 0;
}

void ScriptRunner::forgetPassword() {
  hostWipe(&password_);
  passwordGiven_ = false;
}

bool ScriptRunner::readCommand(ScriptCommand *command, int *lineNumber) {
  std::string line;
  for (;;) {
    ScriptLineRead read = hostReadScriptLine(input_, &line);
    if (read == ScriptLineRead::End) break;
    ++lineNumber_;
    if (read == ScriptLineRead::TooLong) {
      fail(lineNumber_, "a line longer than " + std::to_string(kScriptMaxLineBytes) + " bytes");
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string error;
    bool parsed = hostParseScriptLine(line, command, &error);
    hostWipe(&line);  // it may hold a password or a code
    if (!parsed) {
      fail(lineNumber_, error);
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
  if (runner->failed_) return kScriptStoppedErr;
  ScriptCommand command;
  int lineNumber = 0;
  if (!runner->readCommand(&command, &lineNumber)) {
    if (!runner->failed_) {
      int opener = runner->running_.empty() ? runner->lineNumber_ : runner->running_.back();
      runner->fail(opener, "script ended inside a modal window");
    }
    return kScriptStoppedErr;
  }
  runner->execute(command, lineNumber);
  hostWipe(&command.text);
  return runner->failed_ ? kScriptStoppedErr : noErr;
}

void ScriptRunner::fail(int lineNumber, const std::string &message) {
  if (failed_) return;
  output_.scriptError(name_, lineNumber, message);
  failed_ = true;
  status_ = 2;
}

void ScriptRunner::failRun(const std::string &message) {
  if (failed_) return;
  output_.error(message);
  failed_ = true;
  status_ = 1;
}

void ScriptRunner::reportInput(int result, SInt32 id, int lineNumber, const char *what) {
  switch (static_cast<HostInput>(result)) {
    case HostInput::Done:
      break;
    case HostInput::Ignored:
      output_.line("ignored: " + std::to_string(id));
      break;
    case HostInput::NoSuchControl:
      fail(lineNumber, "no such control: " + std::to_string(id));
      break;
    case HostInput::WrongKind:
      fail(lineNumber, "control " + std::to_string(id) + " is not " + what);
      break;
    case HostInput::Closed:
      fail(lineNumber, "input after the dialog has closed");
      break;
    case HostInput::Blocked:
      fail(lineNumber, std::string("cannot ") + what + " while a modal window is up");
      break;
  }
}

void ScriptRunner::reportEnding(HostDialog *dialog) {
  HostPrintReport report;
  if (dialog->takePrintReport(&report)) {
    hostWritePrintReport(output_, report);
    if (report.saveFailed) failRun(report.saveError);
    if (report.jobFailed) {
      // The first failure ends the run; a later one is still worth its line.
      if (failed_) output_.error(report.jobError);
      failRun(report.jobError);
    }
  }
  hostWriteEnding(output_, dialog->ending());
}

void ScriptRunner::execute(const ScriptCommand &command, int lineNumber) {
  HostDialog *dialog = app_.dialog();
  bool open = dialog && dialog->isOpen();
  if (!open && !allowedWhileClosed(command.verb)) {
    fail(lineNumber,
         agent_ && !dialog ? "no job's dialog is open (wait-job takes one)" : "input after the dialog has closed");
    return;
  }
  bool agentVerb = command.verb == ScriptVerb::WaitJob || command.verb == ScriptVerb::Held;
  if (agentVerb != (agent_ != nullptr) && (agentVerb || command.verb == ScriptVerb::Dialog)) {
    fail(lineNumber, agentVerb ? std::string(command.verb == ScriptVerb::Held ? "held" : "wait-job") +
                                     " is a command of the agent (print-dialog --agent)"
                               : "the agent opens a dialog for each job (wait-job)");
    return;
  }
  if (agentVerb && !running_.empty()) {
    fail(lineNumber, "cannot wait for a job while a modal window is up");
    return;
  }
  std::string listError;
  if (reachesEveryPrinter(command, dialog) && !app_.listPrinters(&listError)) failRun(listError);
  running_.push_back(lineNumber);
  int result = static_cast<int>(HostInput::Done);
  const char *what = "";

  switch (command.verb) {
    case ScriptVerb::Click:
      result = static_cast<int>(dialog->click(command.id));
      break;
    case ScriptVerb::Choose:
      result = static_cast<int>(dialog->choose(command.id, command.first));
      what = "a popup button";
      break;
    case ScriptVerb::Type:
      result = static_cast<int>(dialog->type(command.id, command.text));
      what = "a text field";
      break;
    case ScriptVerb::Key:
      result = static_cast<int>(dialog->key(command.id, static_cast<UInt32>(command.first), command.modifiers));
      what = "a text field";
      break;
    case ScriptVerb::Paste:
      result = static_cast<int>(dialog->paste(command.id, command.hasText ? command.text : clipboard_));
      what = "a text field";
      break;
    case ScriptVerb::Copy:
    case ScriptVerb::Cut: {
      // A concealed field copies nothing: the clipboard keeps what it has.
      std::string text = clipboard_;
      HostInput input =
          command.verb == ScriptVerb::Copy ? dialog->copy(command.id, &text) : dialog->cut(command.id, &text);
      if (input == HostInput::Done) clipboard_ = text;
      result = static_cast<int>(input);
      what = "a text field";
      break;
    }
    case ScriptVerb::Press:
      // A key nothing in the front window acts on is no error: a person
      // may press any key.
      dialog->pressKey(static_cast<UInt32>(command.first), command.modifiers);
      break;
    case ScriptVerb::Close:
      if (dialog->closeWindow() == HostInput::Ignored) output_.line("ignored: close");
      break;
    case ScriptVerb::Select:
      result = static_cast<int>(dialog->select(command.id, command.first, command.second));
      what = "a text field";
      break;
    case ScriptVerb::Print: {
      HostInput input = dialog->pressPrint();
      if (input == HostInput::Ignored) {
        output_.line("ignored: " + std::to_string(kHostPrintButtonID));
      } else if (!failed_ && dialog->isOpen() && !dialog->printReportPending()) {
        output_.line("print: refused");
      }
      break;
    }
    case ScriptVerb::Cancel:
      if (dialog->pressCancel() == HostInput::Ignored) output_.line("ignored: " + std::to_string(kHostCancelButtonID));
      break;
    case ScriptVerb::Help:
      if (dialog->sendHelp() == HostInput::Ignored) output_.line("ignored: " + std::to_string(kHostHelpButtonID));
      break;
    case ScriptVerb::Reopen:
      result = static_cast<int>(dialog->reopen());
      what = "reopen";
      break;
    case ScriptVerb::SyncStore:
    case ScriptVerb::SyncLoad:
      result = static_cast<int>(dialog->sync(command.verb == ScriptVerb::SyncStore ? kSyncDirectionSetTickets
                                                                                   : kSyncDirectionSetUserInterface));
      what = "sync";
      break;
    case ScriptVerb::Dialog: {
      std::string error;
      if (open) {
        fail(lineNumber, "a Print dialog is open already");
      } else if (!app_.openDialog(&error)) {
        failRun(error);
      }
      break;
    }
    case ScriptVerb::Summary: {
      std::vector<std::pair<std::string, std::string>> pairs;
      if (!dialog->summary(&pairs)) output_.line("summary: none");
      for (const auto &pair : pairs) output_.line("summary: " + hostQuote(pair.first) + " " + hostQuote(pair.second));
      break;
    }
    case ScriptVerb::Show:
      if (command.hasId) {
        ControlRef control = dialog->findControl(command.id);
        if (control) {
          output_.line(hostControlLine(control));
        } else {
          fail(lineNumber, "no such control: " + std::to_string(command.id));
        }
      } else {
        WindowRef window = dialog->frontWindow();
        std::vector<ControlRef> controls = hostWindowControls(window);
        for (ControlRef control : controls) output_.line(hostControlLine(control));
      }
      break;
    case ScriptVerb::Ticket: {
      std::vector<HostTicketItem> items = hostTicketItems(app_.currentTicket());
      for (const std::string &line : hostTicketLines(items)) output_.line(line);
      hostWipe(&items);
    } break;
    case ScriptVerb::Printer: {
      // Read afresh through the PPD library from the compiled PPD that the
      // pane's ticket holds, as the pane reads it.
      HostPrinterInfo info;
      std::string error;
      if (hostReadPrinterInfo(app_.printer().compiled, &info, &error)) {
        output_.line("printer: " + hostQuote(info.manufacturer) + " " + hostQuote(info.nickName));
      } else {
        failRun(error);
      }
      break;
    }
    case ScriptVerb::Printers:
      for (const std::string &line : app_.printers().listingLines(app_.printers().destinations())) output_.line(line);
      break;
    case ScriptVerb::Password:
      forgetPassword();
      password_ = command.text;
      passwordGiven_ = true;
      break;
    case ScriptVerb::User:
      user_ = command.text;
      userGiven_ = true;
      break;
    case ScriptVerb::SelectPrinter: {
      int index = app_.printers().find(command.text);
      if (index < 0) {
        fail(lineNumber, "no such printer: " + hostQuoteCut(command.text));
        break;
      }
      if (dialog->choosePrinter(index) == HostInput::Ignored)
        output_.line("ignored: " + std::to_string(kHostPrinterPopupID));
      break;
    }
    case ScriptVerb::Snapshot: {
      std::string error;
      if (!hostSnapshot(dialog->frontWindow(), command.text.c_str(), &error)) failRun(error);
      break;
    }
    case ScriptVerb::WaitJob:
      if (open) {
        fail(lineNumber, "the dialog of job " + (agent_->current() ? agent_->current()->name() : std::string("?")) +
                             " is open: print or cancel it first");
      } else if (!agent_->waitJob(command.first)) {
        output_.line("wait-job: timeout");
        failed_ = true;
        status_ = 1;
      }
      break;
    case ScriptVerb::Held: {
      std::vector<CupsJob> jobs;
      std::string error;
      if (!agent_->heldJobs(&jobs, &error)) {
        failRun(error);
        break;
      }
      for (const CupsJob &job : jobs) output_.line(hostHeldLine(job));
      break;
    }
    case ScriptVerb::Pages:
    case ScriptVerb::Preview: {
      // What the job prints: the run's documents, else the shipped page.
      std::vector<std::string> documents = app_.options().documents;
      if (documents.empty()) documents.push_back(defaultDocumentPath());
      for (const std::string &document : documents) {
        if (command.verb == ScriptVerb::Pages)
          output_.line(hostPagesLine(hostDocumentPageCount(document)));
        else
          hostPreview(app_, document, output_);
      }
      break;
    }
    case ScriptVerb::None:
      break;
  }

  reportInput(result, command.id, lineNumber, what);
  // A printer chosen in the popup that could not be had: the dialog stays
  // on its printer, and the run ends as for any other failure.
  if (open && !dialog->switchError().empty()) failRun(dialog->switchError().english());
  running_.pop_back();
  // Any input that clicks Print or Cancel (a Return typed into a pane
  // field, too) can print or end the dialog; what came of it is told once,
  // here.
  if (open && running_.empty()) reportEnding(dialog);
  if (agent_ && running_.empty()) agent_->afterInput();
}
