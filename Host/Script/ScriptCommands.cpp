// Host/Script/ScriptCommands.cpp - the commands of the script language.
#include "ScriptCommands.h"

#include <climits>

#include "CupsPassword.h"
#include "HostDocument.h"
#include "CupsSubmit.h"
#include "HostAgent.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostPrintChoices.h"
#include "HostMessage.h"
#include "HostSecret.h"
#include "HostText.h"
#include "PlatformToolkit.h"

namespace {

using Words = std::vector<ScriptWord>;

// How long wait-job waits without SECONDS.
const SInt32 kDefaultWaitSeconds = 30;

// The limits are those of SInt32 itself, so the parser turns down no ID for its sign or size
// within that range. An ID that no control has comes to light only when the command runs, as in
// runShow.
bool parseId(const ScriptWord &word, SInt32 *id) { return hostScriptNumber(word, INT32_MIN, INT32_MAX, id); }

// ---- How the words after a command's name parse ---------------------------

bool parseNothing(const Words &words, ScriptCommand *, std::string *) { return words.size() == 1; }

// words[0] is the command's own name, so one argument makes two words. A parser that returns false
// and leaves the error string empty gets the row's usage line as its message, put in by
// hostParseScriptLine; this one has no message of its own.
bool parseOneId(const Words &words, ScriptCommand *command, std::string *) {
  return words.size() == 2 && parseId(words[1], &command->id);
}

// The bare command leaves hasId false, and runShow goes by that flag rather than by the number,
// because zero and negative numbers are accepted as IDs and none is left over to mean "no ID".
bool parseShow(const Words &words, ScriptCommand *command, std::string *) {
  if (words.size() == 1) return true;
  command->hasId = true;
  return words.size() == 2 && parseId(words[1], &command->id);
}

// "choose 5 2" gives id 5 and first 2. The && chain stops at the first word that is no number, so
// the fields after it keep the values they had.
bool parseChoose(const Words &words, ScriptCommand *command, std::string *) {
  return words.size() == 3 && parseId(words[1], &command->id) && parseId(words[2], &command->first);
}

// first and second carry START and END as they were written: "select 5 0 3" gives id 5, first 0
// and second 3. Neither their order nor the length of the field is looked at here; both numbers go
// on to the dialog when the command runs.
bool parseSelect(const Words &words, ScriptCommand *command, std::string *) {
  return words.size() == 4 && parseId(words[1], &command->id) && parseId(words[2], &command->first) &&
         parseId(words[3], &command->second);
}

// type ID "TEXT", and paste with a text.
bool parseType(const Words &words, ScriptCommand *command, std::string *error) {
  // The quotes are required even for a single word, so "type 5 abc" is answered with the usage
  // line while "type 5 "abc"" is taken. An empty text in quotes passes this line.
  if (words.size() != 3 || !parseId(words[1], &command->id) || !words[2].quoted) return false;
  // The encoding is checked while the line is parsed, before a single character has gone to the
  // field. Setting *error here makes this message take the place of the usage line.
  if (!hostIsUTF8(words[2].text)) {
    *error = hostStatusText(HostStatus::TextNotUTF8);
    return false;
  }
  command->text = words[2].text;
  return true;
}

// hasText keeps "paste 5" apart from "paste 5 """: the first takes the run's clipboard, the second
// pastes an empty text. With one word, or with more than three, control falls through to
// parseType, whose count check refuses the line.
bool parsePaste(const Words &words, ScriptCommand *command, std::string *error) {
  if (words.size() == 2) return parseId(words[1], &command->id);
  command->hasText = true;
  return parseType(words, command, error);
}

// The opposite of parseType in its last word: a key name must stand without quotes. The true given
// to hostKeyCodeForName lets a decimal character code count as a name, where parsePress passes
// false.
bool parseKey(const Words &words, ScriptCommand *command, std::string *error) {
  if (words.size() != 3 || !parseId(words[1], &command->id) || words[2].quoted) return false;
  // The key's code goes into first and its modifiers beside it, so a name such as shift-left
  // becomes one code plus modifier bits, and runKey needs no table of names.
  if (!hostKeyCodeForName(words[2].text, true, &command->first, &command->modifiers)) {
    *error = hostStatusText(HostStatus::UnknownKey, {hostQuoteCut(words[2].text)});
    return false;
  }
  return true;
}

// A key name (without numbers) or one character, quoted or not.
bool parsePress(const Words &words, ScriptCommand *command, std::string *error) {
  if (words.size() != 2) return false;
  // The order of the tests decides the meaning. A quoted word skips the name lookup, so "press
  // "tab"" is not the Tab key and has to pass as a single character, which three letters are not.
  // An unquoted word is tried as a key name first. Because numbers are turned off there, "press 5"
  // goes on to the character test, whereas "key ID 5" reads 5 as a character code.
  if ((words[1].quoted || !hostKeyCodeForName(words[1].text, false, &command->first, &command->modifiers)) &&
      !hostScriptCharacter(words[1].text, &command->first)) {
    *error = hostStatusText(HostStatus::UnknownKey, {hostQuoteCut(words[1].text)});
    return false;
  }
  return true;
}

// Both forms share one row, whose verb is SyncStore. hostParseScriptLine has already put that verb
// into the command when this runs, so "store" has nothing to change and "load" overwrites it. A
// word other than these two gets the usage line.
bool parseSync(const Words &words, ScriptCommand *command, std::string *) {
  if (words.size() != 2 || words[1].quoted) return false;
  if (words[1].text == "store") return true;
  if (words[1].text != "load") return false;
  command->verb = ScriptVerb::SyncLoad;
  return true;
}

// One quoted text, which may be empty.
bool parseText(const Words &words, ScriptCommand *command, std::string *) {
  if (words.size() != 2 || !words[1].quoted) return false;
  command->text = words[1].text;
  return true;
}

// One quoted text that is not empty.
bool parseName(const Words &words, ScriptCommand *command, std::string *error) {
  // The empty text is ruled out here and the quotes are checked by parseText, so the two together
  // accept just a quoted text with something in it.
  return words.size() == 2 && !words[1].text.empty() && parseText(words, command, error);
}

// The characters are checked before the length, so a name that breaks both rules is reported for
// its characters. A name without quotes gets the usage line.
bool parseUser(const Words &words, ScriptCommand *command, std::string *error) {
  if (words.size() != 2 || !words[1].quoted) return false;
  // The loop variable is unsigned on purpose. Where char is signed, the bytes of a non-ASCII UTF-8
  // letter are negative and would pass for control characters below 0x20; as unsigned they are
  // 0x80 or more and are accepted.
  for (unsigned char c : words[1].text) {
    // A colon is refused along with the control characters because in HTTP Basic credentials it
    // parts the user name from the password, so a name holding one could not be told from a
    // shorter name.
    if (c < 0x20 || c == 0x7F || c == ':') {
      *error = hostStatusText(HostStatus::UserNameControl);
      return false;
    }
  }
  // size() counts bytes, not characters: with the limit of 64 that the manual entry gives, a name
  // of 40 two-byte letters is 80 bytes and is refused.
  if (words[1].text.empty() || words[1].text.size() > kCupsMostUserBytes) {
    *error = hostStatusText(HostStatus::UserNameLength, {std::to_string(kCupsMostUserBytes)});
    return false;
  }
  command->text = words[1].text;
  return true;
}

// One word or text that is not empty.
bool parseFile(const Words &words, ScriptCommand *command, std::string *) {
  // Quotes are optional here, unlike in parseName, so a plain file name can be written as it is.
  if (words.size() != 2 || words[1].text.empty()) return false;
  command->text = words[1].text;
  return true;
}

// pane, or pane NAME: one word.
bool parsePane(const Words &words, ScriptCommand *command, std::string *) {
  if (words.size() == 1) return true;
  // An empty name has to be refused, since runPane takes an empty text to mean the bare command,
  // which prints the pane instead of choosing one.
  if (words.size() != 2 || words[1].quoted || words[1].text.empty()) return false;
  command->text = words[1].text;
  return true;
}

bool parseWaitJob(const Words &words, ScriptCommand *command, std::string *) {
  // The default goes in before the words are looked at, so the bare command needs no further work
  // and a given number simply replaces it.
  command->first = kDefaultWaitSeconds;
  if (words.size() == 1) return true;
  // Zero is allowed as a wait, and the upper limit of 86400 seconds is one day. A quoted number is
  // refused.
  return words.size() == 2 && !words[1].quoted && hostScriptNumber(words[1], 0, 86400, &command->first);
}

// ---- How each command runs ------------------------------------------------

const char *const kTextField = "a text field";

// Of the calls to reportInput here, this is the one that passes no second text: the others name
// the kind of control or the action concerned, while a click is not tied to one kind.
void runClick(ScriptStep &step) { step.reportInput(step.dialog->click(step.command.id)); }

void runChoose(ScriptStep &step) {
  step.reportInput(step.dialog->choose(step.command.id, step.command.first), "a popup button");
}

void runType(ScriptStep &step) { step.reportInput(step.dialog->type(step.command.id, step.command.text), kTextField); }

// first holds the code that parseKey found, kept in a signed field that other commands use for
// item numbers and seconds, hence the cast back to UInt32.
void runKey(ScriptStep &step) {
  const ScriptCommand &command = step.command;
  step.reportInput(step.dialog->key(command.id, static_cast<UInt32>(command.first), command.modifiers), kTextField);
}

void runPress(ScriptStep &step) {
  // A key nothing in the front window acts on is no error: a person may
  // press any key.
  step.dialog->pressKey(static_cast<UInt32>(step.command.first), step.command.modifiers);
}

// The clipboard belongs to the run's context and not to the dialog, so a text that one command
// copied or cut can be pasted by a later one, also into another field.
void runPaste(ScriptStep &step) {
  const ScriptCommand &command = step.command;
  step.reportInput(step.dialog->paste(command.id, command.hasText ? command.text : step.context.clipboard), kTextField);
}

// copy and cut.
void runCopy(ScriptStep &step) {
  // A concealed field copies nothing: the clipboard keeps what it has.
  std::string text = step.context.clipboard;
  // The row for cut points to this function too, so the verb has to decide which call is made.
  HostInput input = step.command.verb == ScriptVerb::Copy ? step.dialog->copy(step.command.id, &text)
                                                          : step.dialog->cut(step.command.id, &text);
  // The dialog works on the local text, and the run's clipboard takes it over on Done alone. With
  // another result the earlier clipboard stays whole, whatever happened to the local text.
  if (input == HostInput::Done) step.context.clipboard = text;
  step.reportInput(input, kTextField);
}

// Unlike the commands that go through reportInput, this one writes a line just when the press was
// ignored, and that line carries the command's name because no control ID was given. Other results
// pass in silence.
void runClose(ScriptStep &step) {
  if (step.dialog->closeWindow() == HostInput::Ignored) step.context.output.line("ignored: close");
}

void runSelect(ScriptStep &step) {
  const ScriptCommand &command = step.command;
  step.reportInput(step.dialog->select(command.id, command.first, command.second), kTextField);
}

// A press that was taken can still leave the dialog open, and that is read as a refusal, with two
// exceptions: the run has already been marked as failed, or a print report is still pending. The
// state is asked for after pressPrint returns, since the press itself is what changes it.
void runPrint(ScriptStep &step) {
  HostDialog *dialog = step.dialog;
  HostInput input = dialog->pressPrint();
  if (input == HostInput::Ignored) {
    step.context.output.line("ignored: " + std::to_string(kHostPrintButtonID));
  } else if (!step.context.failed() && dialog->isOpen() && !dialog->printReportPending()) {
    step.context.output.line("print: refused");
  }
}

// The line names the button by its control ID rather than by the command's word, as runPrint and
// runHelp do too, so output about a button reads alike however the press was asked for.
void runCancel(ScriptStep &step) {
  if (step.dialog->pressCancel() == HostInput::Ignored)
    step.context.output.line("ignored: " + std::to_string(kHostCancelButtonID));
}

void runHelp(ScriptStep &step) {
  if (step.dialog->sendHelp() == HostInput::Ignored)
    step.context.output.line("ignored: " + std::to_string(kHostHelpButtonID));
}

void runReopen(ScriptStep &step) { step.reportInput(step.dialog->reopen(), "reopen"); }

// sync store and sync load.
void runSync(ScriptStep &step) {
  // Storing goes from the pane to the ticket, and loading goes from the ticket to the pane.
  // parseSync has already settled which of the two verbs the command carries.
  bool store = step.command.verb == ScriptVerb::SyncStore;
  step.reportInput(step.dialog->sync(store ? kSyncDirectionSetTickets : kSyncDirectionSetUserInterface), "sync");
}

// This command can be reached with a dialog open or without one, so it checks step.open itself. A
// dialog already open is an error of the step; a dialog that cannot be opened fails the run with
// the reason openDialog gave.
void runDialog(ScriptStep &step) {
  std::string error;
  if (step.open) {
    step.fail(hostStatusText(HostStatus::DialogIsOpenAlready));
  } else if (!step.context.app.openDialog(&error)) {
    step.context.failRun(error);
  }
}

void runPrinters(ScriptStep &step) {
  HostPrinters &printers = step.context.app.printers();
  for (const std::string &line : printers.listingLines(printers.destinations())) step.context.output.line(line);
}

// An unknown name and a popup that does not react are told apart: the first fails the step, the
// second writes an "ignored:" line with the popup's ID and lets the step pass.
void runSelectPrinter(ScriptStep &step) {
  int index = step.context.app.printers().find(step.command.text);
  if (index < 0) {
    step.fail(hostStatusText(HostStatus::NoSuchPrinterNamed, {hostQuoteCut(step.command.text)}));
    return;
  }
  if (step.dialog->choosePrinter(index) == HostInput::Ignored)
    step.context.output.line("ignored: " + std::to_string(kHostPrinterPopupID));
}

void runPane(ScriptStep &step) {
  HostDialog *dialog = step.dialog;
  if (step.command.text.empty()) {
    step.context.output.line("pane: " + dialog->paneName());
    return;
  }
  int index = dialog->paneIndex(step.command.text);
  // The name is looked up before the popup is touched, so a misspelled one leaves the shown pane
  // as it is.
  if (index < 0) {
    std::string names;
    // The separator goes in front of each name except the first, where names is still empty,
    // giving for instance "copies, layout, paper". The message can thus show what would have been
    // accepted.
    for (const std::string &name : dialog->paneNames()) names += (names.empty() ? "" : ", ") + name;
    step.fail(hostStatusText(HostStatus::NoSuchPane, {hostQuoteCut(step.command.text), names}));
    return;
  }
  if (dialog->choosePane(index) == HostInput::Ignored)
    step.context.output.line("ignored: " + std::to_string(kHostPanePopupID));
}

// Nothing is sent at this point: the text is put by as the answer to the next password request.
// The command therefore has to stand before the one that causes the request, or the request finds
// no answer.
void runPassword(ScriptStep &step) { step.context.givePassword(step.command.text); }

// This goes with the password command: it sets whose password that answer is, so both have to be
// given before the request that asks.
void runUser(ScriptStep &step) { step.context.giveUser(step.command.text); }

void runSummary(ScriptStep &step) {
  std::vector<std::pair<std::string, std::string>> pairs;
  HostOutput &output = step.context.output;
  // The loop below runs in either case. pairs starts empty, so after "summary: none" it adds
  // nothing unless the call filled it. A summary that exists but has no pairs writes no line at
  // all.
  if (!step.dialog->summary(&pairs)) output.line("summary: none");
  for (const auto &pair : pairs) output.line("summary: " + hostQuote(pair.first) + " " + hostQuote(pair.second));
}

void runShow(ScriptStep &step) {
  HostOutput &output = step.context.output;
  // Without an ID the list follows the front window, which can be a prompt lying over the dialog,
  // so the same command may list different controls at different moments of a run.
  if (!step.command.hasId) {
    for (ControlRef control : hostWindowControls(step.dialog->frontWindow())) output.line(hostControlLine(control));
    return;
  }
  ControlRef control = step.dialog->findControl(step.command.id);
  if (control) {
    output.line(hostControlLine(control));
  } else {
    step.fail(hostStatusText(HostStatus::NoSuchControl, {std::to_string(step.command.id)}));
  }
}

void runTicket(ScriptStep &step) {
  std::vector<HostTicketItem> items = hostTicketItems(step.context.app.currentTicket());
  for (const std::string &line : hostTicketLines(items)) step.context.output.line(line);
  // The wipe comes after the loop because the printed lines are made from these items. The items
  // hold values read from the ticket, which should not linger in freed memory.
  hostWipe(&items);
}

void runPrinter(ScriptStep &step) {
  // Read afresh through the PPD library from the compiled PPD that the
  // pane's ticket holds, as the pane reads it.
  HostPrinterInfo info;
  std::string error;
  if (hostReadPrinterInfo(step.context.app.printer().compiled, &info, &error)) {
    step.context.output.line("printer: " + hostQuote(info.manufacturer) + " " + hostQuote(info.nickName));
  } else {
    step.context.failRun(error);
  }
}

bool parseOption(const Words &words, ScriptCommand *command, std::string *error) {
  // One word, or a quoted text for a value with blanks.
  if (words.size() != 2) return false;
  // The first equals sign parts name and value, so a value may hold more of them: "a=b=c" is the
  // name "a" with the value "b=c". A word with no equals sign gets the usage line.
  std::size_t eq = words[1].text.find('=');
  if (eq == std::string::npos) return false;
  // The check is made at parse time, which lets runOption set the choice without testing it again.
  // An empty result means there is no objection; otherwise the text itself is the message.
  std::string problem = HostPrintChoices::problem(words[1].text.substr(0, eq), words[1].text.substr(eq + 1));
  if (!problem.empty()) {
    *error = problem;
    return false;
  }
  command->text = words[1].text;
  return true;
}

void runOption(ScriptStep &step) {
  // This relies on parseOption having found an equals sign. Without one, eq would be npos, eq + 1
  // would wrap round to 0, and both the name and the value would be the whole text. The split must
  // stay the same in both functions, or a pair other than the checked one would be set.
  std::size_t eq = step.command.text.find('=');
  step.dialog->choices().set(step.command.text.substr(0, eq), step.command.text.substr(eq + 1));
  // The dialog is told after the new value is in place, since what it does about the change has to
  // see that value.
  step.dialog->choicesChanged();
}

void runOptions(ScriptStep &step) {
  const HostPrintChoices &choices = step.dialog->choices();
  // An empty set still gives one line, so a reader of the output can tell "no choices" from a
  // command that did not run.
  if (choices.all().empty()) step.context.output.line("options: none");
  for (const auto &choice : choices.all())
    step.context.output.line("option: " + hostEscapeLine(choice.first + "=" + choice.second) + " (" +
                             HostPrintChoices::sourceName(choices.source(choice.first)) + ")");
}

void runPagesOrPreview(ScriptStep &step) {
  // What the job prints: the run's documents, else the shipped page.
  std::vector<std::string> documents = step.context.app.options().documents;
  // documents is a copy of the run's list, so the page added here stays local and the options go
  // on saying that no document was given.
  if (documents.empty()) documents.push_back(defaultDocumentPath());
  for (const std::string &document : documents) {
    // Two rows share this function and its choice of documents, so pages and preview cover the
    // same files in the same order. Only the line per document differs: pages formats a count,
    // while preview writes to the output itself.
    if (step.command.verb == ScriptVerb::Pages)
      step.context.output.line(hostPagesLine(hostDocumentPageCount(document)));
    else
      hostPreview(step.context.app, document, step.context.output);
  }
}

void runWaitJob(ScriptStep &step) {
  // The agent pointer is used here and in runHeld without a test for null. Both rows carry
  // kScriptAgentOnly, and a row that loses that flag would need a test of its own.
  HostAgent *agent = step.context.agent;
  // A new job cannot be waited for while the dialog of the present one is open. The message names
  // that job, or "?" when a dialog is open with no current job.
  if (step.open) {
    step.fail(
        hostStatusText(HostStatus::JobDialogOpen, {agent->current() ? agent->current()->name() : std::string("?")}));
  } else if (!agent->waitJob(step.command.first)) {
    // A timeout is reported as a line of output and not as a failed step. The stop that follows
    // keeps later commands, written for a job that never came, from running.
    step.context.output.line("wait-job: timeout");
    step.context.stop();
  }
}

void runHeld(ScriptStep &step) {
  std::vector<CupsJob> jobs;
  std::string error;
  // A failed query returns before anything is listed, so no partial list appears. When the query
  // succeeds with no jobs, nothing is printed: there is no "none" line here as there is for
  // options and summary.
  if (!step.context.agent->heldJobs(&jobs, &error)) {
    step.context.failRun(error);
    return;
  }
  for (const CupsJob &job : jobs) step.context.output.line(hostHeldLine(job));
}

void runSnapshot(ScriptStep &step) {
  std::string error;
  if (!hostSnapshot(step.dialog->frontWindow(), step.command.text.c_str(), &error)) step.context.failRun(error);
}

// ---- The table ------------------------------------------------------------

const unsigned kClosed = kScriptWhileClosed;

// name, verb, usage, parse, run, flags; the README's cells; the manual
// page's entry.
const ScriptCommandRow kCommands[] = {
    {"choose", ScriptVerb::Choose, "choose ID N", parseChoose, runChoose, 0, "`choose ID N`",
     "choose item N of popup ID",
     R"roff(.TP
.BI "choose " "ID N"
Choose item
.I N
of popup
.IR ID .
)roff"},
    {"click", ScriptVerb::Click, "click ID", parseOneId, runClick, 0, "`click ID`", "click control ID",
     R"roff(.TP
.BI "click " ID
Click control
.IR ID .
)roff"},
    {"type", ScriptVerb::Type, "type ID \"TEXT\"", parseType, runType, 0, "`type ID \"TEXT\"`",
     "put the focus in field ID and type TEXT, one key per character",
     R"roff(.TP
.BI "type " ID " \(dq" TEXT \(dq
Put the focus in field
.I ID
and type
.IR TEXT ,
one key per character.
)roff"},
    {"key", ScriptVerb::Key, "key ID NAME", parseKey, runKey, 0, "`key ID NAME`",
     "one key in field ID (it takes the focus first): `backspace`, `delete`, `left`, `right`, `up`, `down`, `home`, "
     "`end`, `shift-left`, `shift-right`, `shift-home`, `shift-end`, `ctrl-a`, `tab`, `shift-tab`, `return`, `enter`, "
     "`escape`, `space`, or a decimal character code",
     R"roff(.TP
.BI "key " "ID NAME"
One key in field
.I ID
(it takes the focus first):
.BR backspace ,
.BR delete ,
.BR left ,
.BR right ,
.BR up ,
.BR down ,
.BR home ,
.BR end ,
.BR shift\-left ,
.BR shift\-right ,
.BR shift\-home ,
.BR shift\-end ,
.BR ctrl\-a ,
.BR tab ,
.BR shift\-tab ,
.BR return ,
.BR enter ,
.BR escape ,
.BR space ,
or a decimal character code.
)roff"},
    {"press", ScriptVerb::Press, "press KEY", parsePress, runPress, 0, "`press KEY`",
     "one key to the front window, as its standard handling takes it (the focused control, the focus chain, the "
     "default and cancel buttons): `tab`, `shift-tab`, `return`, `enter`, `escape`, `space`, `up`, `down`, `left`, "
     "`right`, `home`, `end`, the other `key` names, or one character (`press a`, `press \",\"`)",
     R"roff(.TP
.BI "press " KEY
One key to the front window, as its standard handling takes it (the
focused control, the focus chain, the default and cancel buttons): a
.B key
name, or one character.
)roff"},
    {"paste", ScriptVerb::Paste, "paste ID [\"TEXT\"]", parsePaste, runPaste, 0, "`paste ID \"TEXT\"`",
     "paste TEXT into field ID over its selection",
     R"roff(.TP
.BI "paste " ID " \(dq" TEXT \(dq
Paste
.I TEXT
into field
.I ID
over its selection.
)roff"},
    {"copy", ScriptVerb::Copy, "copy ID", parseOneId, runCopy, 0, "`copy ID`, `cut ID`, `paste ID`",
     "copy or cut field ID's selection onto the run's clipboard (a concealed field copies nothing and beeps), paste "
     "the clipboard into field ID over its selection",
     R"roff(.TP
.BI "copy " ID "\fR, \fPcut " ID "\fR, \fPpaste " ID
Copy or cut field
.IR ID 's
selection onto the run's clipboard (a concealed field copies nothing and
beeps); paste the clipboard into field
.I ID
over its selection.
)roff"},
    {"cut", ScriptVerb::Cut, "cut ID", parseOneId, runCopy, 0, nullptr, nullptr, nullptr},
    {"close", ScriptVerb::Close, "close", parseNothing, runClose, 0, "`close`",
     "the front window's close box: its Cancel button",
     R"roff(.TP
.B close
The front window's close box: its Cancel button.
)roff"},
    {"select", ScriptVerb::Select, "select ID START END", parseSelect, runSelect, 0, "`select ID START END`",
     "select bytes START to END of field ID",
     R"roff(.TP
.BI "select " "ID START END"
Select bytes
.I START
to
.I END
of field
.IR ID .
)roff"},
    {"print", ScriptVerb::Print, "print", parseNothing, runPrint, 0, "`print`, `cancel`, `help`",
     "press Print, press the dialog's Cancel, send the dialog the Help command",
     R"roff(.TP
.BR print ", " cancel ", " help
Press Print, press the dialog's Cancel, send the dialog the Help command.
)roff"},
    {"cancel", ScriptVerb::Cancel, "cancel", parseNothing, runCancel, 0, nullptr, nullptr, nullptr},
    {"help", ScriptVerb::Help, "help", parseNothing, runHelp, 0, nullptr, nullptr, nullptr},
    {"reopen", ScriptVerb::Reopen, "reopen", parseNothing, runReopen, 0, "`reopen`",
     "the dialog shows another pane and comes back to the plug-in's pane (Close, then Open), when that is the pane "
     "shown",
     R"roff(.TP
.B reopen
The dialog shows another pane and comes back to the plug\-in's pane, when
that is the pane shown.
)roff"},
    {"sync", ScriptVerb::SyncStore, "sync store|load", parseSync, runSync, 0, "`sync store`, `sync load`",
     "ask the pane to sync: pane to ticket, or ticket to pane",
     R"roff(.TP
.BR "sync store" ", " "sync load"
Ask the pane to sync: pane to ticket, or ticket to pane.
)roff"},
    {"dialog", ScriptVerb::Dialog, "dialog", parseNothing, runDialog, kClosed | kScriptNotForAgent, "`dialog`",
     "after a print or a cancel: a new Print dialog on the same printer and its settings",
     R"roff(.TP
.B dialog
After a print or a cancel: a new Print dialog on the same printer and its
settings.
)roff"},
    {"printers", ScriptVerb::Printers, "printers", parseNothing, runPrinters, kClosed, "`printers`",
     "list the destinations, sorted by name",
     R"roff(.TP
.B printers
List the destinations, sorted by name.
)roff"},
    {"select-printer", ScriptVerb::SelectPrinter, "select-printer \"NAME\"", parseName, runSelectPrinter, 0,
     "`select-printer \"NAME\"`", "choose the destination NAME (or NAME/INSTANCE) in the Printer popup",
     R"roff(.TP
.BI "select\-printer \(dq" NAME \(dq
Choose the destination
.I NAME
(or
.IR NAME/INSTANCE )
in the Printer popup.
)roff"},
    {"password", ScriptVerb::Password, "password \"TEXT\"", parseText, runPassword, kClosed, "`password \"TEXT\"`",
     "the answer to the next password request of a print server (a request with no answer fails the job at once)",
     R"roff(.TP
.BI "password \(dq" TEXT \(dq
The answer to the next password request of a print server; a request with
no answer fails the job at once.
The password is never shown or kept: it is wiped from the host's memory,
and from libcups's copies in the connection, once the job's requests are
sent.
)roff"},
    {"user", ScriptVerb::User, "user \"NAME\"", parseUser, runUser, kClosed, "`user \"NAME\"`",
     "whose password that answer is: the next request that asks is sent as NAME (1 to 64 bytes, no control character "
     "or `:`), the host's own user back afterwards",
     R"roff(.TP
.BI "user \(dq" NAME \(dq
Whose password the next
.B password
answers: the next request the print server asks a password of is sent as
.I NAME
(1 to 64 bytes, no control character, no colon) instead of the user the
host runs as, who is back once that connection ends.
)roff"},
    {"option", ScriptVerb::Option, "option NAME=VALUE", parseOption, runOption, 0, "`option NAME=VALUE`",
     "set a choice of the print as a person would in the panes (`option copies=2`, `option \"InputSlot=Tray 2\"`): an "
     "option as `lp -o` takes it, which the job carries; a print keeps the printer's layout, paper and PPD options for "
     "its next dialog, while copies, collation, page ranges and odd/even pages start afresh",
     R"roff(.TP
.BI "option " NAME=VALUE
Set a choice of the print as a person would in the dialog's panes: an
option as
.BR lp (1)
takes it (a quoted
.I TEXT
for a value with blanks); the job carries it, and a print keeps the
printer's layout, paper and PPD options for its next dialog (copies,
collation, page ranges and odd or even pages start afresh).
)roff"},
    {"options", ScriptVerb::Options, "options", parseNothing, runOptions, 0, "`options`",
     "list the dialog's choices, sorted: `option: NAME=VALUE (SOURCE)`, SOURCE being where the value came from: "
     "`printer` (its PPD's defaults), `destination` (the server's defaults, lpoptions), `kept` (the printer's "
     "settings), `command line` (`-o`), `touched` (set in this dialog)",
     R"roff(.TP
.B options
Print the dialog's choices, sorted, one
.B "option: NAME=VALUE (SOURCE)"
line each: where the value came from
.RB ( printer ,
its PPD's defaults;
.BR destination ,
the server's defaults and lpoptions;
.BR kept ,
the printer's settings;
.BR "command line" ,
.BR \-o ;
.BR touched ,
set in this dialog).
)roff"},
    {"pane", ScriptVerb::Pane, "pane [NAME]", parsePane, runPane, 0, "`pane [NAME]`",
     "show the pane NAME of the popup of panes, as a person chooses it: `copies`, `layout`, `paper`, `features`, "
     "`summary`, the plug-in's pane by its bundle's identifier (`com.orvane.print.pde.Accounting_kvp2050_2080`); "
     "without NAME, print the pane shown (`pane: NAME`)",
     R"roff(.TP
.BI pane " \fR[\fPNAME\fR]\fP"
Show the pane
.I NAME
of the popup of panes, as a person chooses it:
.BR copies ,
.BR layout ,
.BR paper ,
.BR features ,
.BR summary ,
or the plug\-in's pane by its bundle's identifier; the names are the same
in every language.
Without
.IR NAME ,
print the pane shown.
)roff"},
    {"summary", ScriptVerb::Summary, "summary", parseNothing, runSummary, 0,
     "`summary`, `show [ID]`, `ticket`, `printer`",
     "print the summary, the front window's controls (or one), the printer's print-settings ticket (the open dialog's, "
     "else the saved one), the PPD's manufacturer and model",
     R"roff(.TP
.BR summary ", " "show \fR[\fPID\fR]\fP" ", " ticket ", " printer
Print the summary, the front window's controls (or one), the printer's
print-settings ticket, the PPD's manufacturer and model.
)roff"},
    {"show", ScriptVerb::Show, "show [ID]", parseShow, runShow, 0, nullptr, nullptr, nullptr},
    {"ticket", ScriptVerb::Ticket, "ticket", parseNothing, runTicket, kClosed, nullptr, nullptr, nullptr},
    {"printer", ScriptVerb::Printer, "printer", parseNothing, runPrinter, kClosed, nullptr, nullptr, nullptr},
    {"wait-job", ScriptVerb::WaitJob, "wait-job [SECONDS]", parseWaitJob, runWaitJob, kClosed | kScriptAgentOnly,
     "`wait-job [SECONDS]`, `held`",
     "with `--agent` only: take the next held job, list the held jobs (see [Prints from other "
     "applications](#prints-from-other-applications))",
     R"roff(.TP
.BR "wait\-job \fR[\fPSECONDS\fR]\fP" ", " held
With
.B \-\-agent
only.
.B wait\-job
waits (30 seconds without
.IR SECONDS )
until the agent takes the next held job and the pane has finished with it
or needs the person (the prompt or the dialog is then the front window);
it prints
.BI "held: " QUEUE\-ID " \(dq" TITLE \(dq
when it takes it, and on a timeout
.B "wait\-job: timeout"
and exit status 1.
.B held
lists the user's held jobs that the agent would take.
)roff"},
    {"held", ScriptVerb::Held, "held", parseNothing, runHeld, kClosed | kScriptAgentOnly, nullptr, nullptr, nullptr},
    {"pages", ScriptVerb::Pages, "pages", parseNothing, runPagesOrPreview, kClosed, "`pages`",
     "one line per document the job prints (the shipped page when none is given), in order: `pages: N`, or `pages: "
     "unknown (REASON)` (a PDF's pages counted by poppler, a PostScript document's from its `%%Pages:` comment; "
     "anything else, a damaged PDF or one that needs a password is unknown)",
     R"roff(.TP
.B pages
One line for each document the job prints (the shipped page when none is
given), in order:
.BI "pages: " N
or
.BI "pages: unknown (" REASON )\fR.
A PDF's pages are counted by poppler, a PostScript document's are read from
its
.B %%Pages:
comment; anything else, a damaged PDF, or one that needs a password, is
unknown.
)roff"},
    {"preview", ScriptVerb::Preview, "preview", parseNothing, runPagesOrPreview, kClosed, "`preview`",
     "one line per document: what the window's preview would show, `preview: N pages` (`preview: 20 of N pages` beyond "
     "20) for a PDF, else `preview: unavailable (REASON)` (the window opens such a document in the desktop's viewer); "
     "loads no Qt; `click 10` presses the dialog's Preview button, which writes the same (and `ignored: 10`, the "
     "button "
     "being disabled, when the run has no document)",
     R"roff(.TP
.B preview
One line for each document: what the window's preview would show,
.BI "preview: " N " pages"
for a PDF (its first 20 pages at most:
.BI "preview: 20 of " N " pages"\fR),
else
.BI "preview: unavailable (" REASON )\fR;
the window opens such a document in the desktop's viewer.
.B click 10
presses the dialog's Preview button, which writes the same lines; without
a document the button is disabled
.RB ( "ignored: 10" ).
)roff"},
    {"snapshot", ScriptVerb::Snapshot, "snapshot FILE", parseFile, runSnapshot, 0, "`snapshot FILE`",
     "write a PNG picture of the front window (it may show default codes: it is written like the settings file, mode "
     "0600 and atomically, and never over a symbolic link, something other than a regular file, or another user's "
     "file)",
     R"roff(.TP
.BI "snapshot " FILE
Write a PNG picture of the front window, readable by its owner alone; a
symbolic link, anything but a regular file, or another user's file is not
replaced.
)roff"},
};

}  // namespace

// The count comes from the size of the array, so a row added to the table is included without
// another change. The table is constant and lasts as long as the program; the caller gets a
// pointer into it and has nothing to free.
const ScriptCommandRow *hostScriptCommands(std::size_t *count) {
  *count = sizeof kCommands / sizeof kCommands[0];
  return kCommands;
}

// The command is reset first, so nothing of the line before can leak into this one. A blank line
// or a comment then returns true with the row left as the reset made it, and the caller has to
// expect a success that carries no command.
bool hostParseScriptLine(const std::string &line, ScriptCommand *command, std::string *error) {
  *command = ScriptCommand();
  std::vector<ScriptWord> words;
  // With blanks between them, n characters hold at most (n + 1) / 2 words, and the room reserved
  // covers that: "a b c" has 5 characters, room for 3 and 3 words. The vector thus need not grow.
  // Growing would move the words, and a short string keeps its characters inside the object, so a
  // password could stay behind in the old memory, where the wipe below does not reach.
  words.reserve(line.size() / 2 + 1);
  // The words may be a password or a code: wiped however the parse ends.
  struct Wipe {
    // This is a reference to the vector above, and wipe is declared after it, so by the reverse
    // order of destruction the words are overwritten while they still exist. Each return below
    // passes through the destructor, including the one for a line that could not be split.
    std::vector<ScriptWord> &words;
    ~Wipe() {
      for (ScriptWord &word : words) hostWipe(&word.text);
    }
  } wipe{words};
  // The carriage return counts as blank, so an empty line of a file with CRLF line ends is skipped
  // as well.
  std::size_t first = line.find_first_not_of(" \t\r");
  // npos has to be tested before line[first] is read. The hash sign starts a comment just as the
  // first character that is not blank; a later one is left to the splitter.
  if (first == std::string::npos || line[first] == '#') return true;
  if (!hostSplitScriptLine(line, &words, error)) return false;

  const ScriptCommandRow *row = nullptr;
  // A quoted first word is never a command: "print" in quotes ends in the unknown-command error
  // even though a row has that name.
  if (!words[0].quoted) {
    // The comparison is exact, capitals included. The loop does not stop at a match, so of two
    // rows with the same name the later would win; names must stay unique in the table.
    for (const ScriptCommandRow &candidate : kCommands) {
      if (words[0].text == candidate.name) row = &candidate;
    }
  }
  if (!row) {
    *error = hostStatusText(HostStatus::UnknownCommand, {hostQuoteCut(words[0].text)});
    return false;
  }
  // The verb has to be set before row->parse is called, because parseSync may replace it. Set
  // afterwards, it would turn every "sync load" back into a store.
  command->verb = row->verb;
  command->row = row;
  // The parser writes to a string of its own, so an empty one shows that it had nothing special to
  // say. "click" without an ID then gets the usage "click ID", while a text that is not UTF-8
  // keeps its particular message. *error is not touched when the parse succeeds.
  std::string why;
  if (row->parse(words, command, &why)) return true;
  *error = why.empty() ? hostStatusText(HostStatus::Usage, {std::string(row->usage)}) : why;
  return false;
}

std::string hostScriptCommandsReadme() {
  std::string text;
  for (const ScriptCommandRow &row : kCommands) {
    // Rows with a null first cell are described together with a neighbour, as cut is in the row
    // for copy. A row that has the first cell needs the second too, since appending a null pointer
    // is undefined. The cells go in unescaped, and a vertical bar inside one would start a new
    // column. The leading std::string makes each + join strings instead of adding pointers.
    if (row.readmeCommands) text += std::string("| ") + row.readmeCommands + " | " + row.readmeEffect + " |\n";
  }
  return text;
}

std::string hostScriptCommandsManual() {
  std::string text;
  for (const ScriptCommandRow &row : kCommands) {
    // The entries are joined as they stand, in the order of the table. Each has to begin with its
    // .TP request and end with a newline: roff knows a request only at the start of a line, so an
    // entry without the last newline would swallow the next one's .TP as text.
    if (row.manual) text += row.manual;
  }
  return text;
}
