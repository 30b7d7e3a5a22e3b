// Host/Dialog/HostDialog.h - one Print dialog: its window, the dialog extension's
// pane in it, and every action a person or the printing system takes on
// it.  Script mode and the GUI drive the same object.
#ifndef HOST_HOSTDIALOG_H
#define HOST_HOSTDIALOG_H

#include <map>
#include <string>
#include <vector>

#include "Controls.h"
#include "HostMessage.h"
#include "HostPanes.h"
#include "HostPrintChoices.h"
#include "HostSession.h"
#include "PMDialogExtension.h"

class HostDialogOwner;

// The IDs of the Print dialog's own controls (signature 'HOST').
enum {
  kHostControlSignature = 0x484F5354,  // 'HOST'
  kHostPrinterPopupID = 1,
  kHostReservedPaneID = 2,
  kHostSummaryLineID = 3,
  kHostHelpButtonID = 4,
  kHostCancelButtonID = 5,
  kHostPrintButtonID = 6,
  kHostPrinterStatusID = 7,
  kHostPreviewButtonID = 10
};

// The command the dialog's Help button sends, and that `help` sends.
enum { kHostHelpCommand = 0x68656C70 };  // 'help'

// The outcome of one input action.
enum class HostInput {
  Done,           // the input was delivered
  Ignored,        // a person could not reach the control (or window)
  NoSuchControl,  // the front window has no control with that number
  WrongKind,      // the control cannot take this input (e.g. typing into a button)
  Closed,         // the dialog is not open
  Blocked         // a modal window is up, which this action cannot happen behind
};

// What happened when a press of Print went through.
struct HostPrintReport {
  OSStatus syncStatus = noErr;           // the storing Sync's result
  std::vector<std::string> ticketLines;  // the job's ticket as `ticket` lines (codes concealed)
  bool saveFailed = false;               // the settings file could not be written
  std::string saveError;                 // saveReason.english(), for standard error
  HostMessage saveReason;                // for a window, in the user's language
  bool jobSent = false;                  // the printer has a queue and the job went there
  bool released = false;                 // the job was a held one, and it went with the ticket's codes
  bool jobFailed = false;                // it has one, and the job did not go: the dialog stays open
  std::string job;                       // "QUEUE-ID" on success
  std::string jobError;                  // jobReason.english(), for standard error
  HostMessage jobReason;                 // for a window, in the user's language
};

// How the dialog ended, once it has.
enum class HostEnding { None, Printed, Cancelled };

class HostOutput;
struct HostPrinter;

// Where a press of Print that goes through sends its job.  Without one,
// the documents go to the printer's queue as a new job; the agent's is
// the job an application sent and the queue held, which the ticket's
// codes then release.
class HostJobTarget {
public:
  virtual ~HostJobTarget() = default;
  // Sends the job with the ticket's settings and codes: true with
  // "QUEUE-ID" in *job, or false with the reason in *error (English on
  // standard error, in the user's language in the window).
  virtual bool send(const HostPrinter &printer, PMTicketRef settings, std::string *job, HostMessage *error) = 0;
  // The dialog was cancelled: the job is not to print.
  virtual void cancelled() = 0;
  // What the dialog and its prompt are for, shown with them: the job's
  // title and printer.
  virtual std::string caption() const = 0;
};

// The lines, script mode's and the window's alike, that say what came of a
// press of Print that went through: "print: accepted", the job's ticket,
// "job: QUEUE-ID" when the job went.  What failed is the caller's to tell.
void hostWritePrintReport(HostOutput &output, const HostPrintReport &report);
// "dialog: cancelled" for a dialog that ended with its Cancel; nothing else.
void hostWriteEnding(HostOutput &output, HostEnding ending);

class HostDialog {
public:
  explicit HostDialog(HostDialogOwner &app) : app_(app) {}
  ~HostDialog() { close(noErr); }
  HostDialog(const HostDialog &) = delete;
  HostDialog &operator=(const HostDialog &) = delete;

  // Builds the dialog from the host's nib on the app's printer, fills the
  // Printer popup and brings the pane in: Prologue, Initialize, Open, then
  // shows the window.  False with a one-line message when the nib cannot be
  // read or the extension's Prologue or Initialize fails; nothing stays
  // open then.
  bool open(std::string *error);
  // The half of open() that no printer decides, done ahead (the start does
  // it beside the compile of the first printer's PPD): the window built
  // from the nib and its controls found, the panes' place, the page count's
  // source and the buttons' handlers; no call reaches the pane, and the
  // window stays hidden until open() shows it.  False with the message
  // open() would give; nothing stays built then.
  bool build(std::string *error);
  // The dialog goes away without printing: Close (when the pane is open),
  // Terminate with status, the window disposed of.  Nothing is saved.
  void close(OSStatus status);
  // The print-settings ticket of the job the dialog is making for its
  // printer (0 when closed).
  PMTicketRef settings() const { return session_.settings(); }
  // Open: it takes input, neither printed nor cancelled.
  bool isOpen() const { return window_ != nullptr && !built_ && ending_ == HostEnding::None; }
  // The print's choices on the dialog's printer (copies, layout, paper, the
  // PPD's options, by lp name), which the job carries: they start as
  // hostStartChoices lays them out when the dialog first comes to the
  // printer, and stay while the dialog lives, so that they survive a look
  // at another printer; the touched ones of one document (copies, pages)
  // go along to the printer chosen next.  A print keeps the printer's
  // touched ones but those of one document in its settings.  (Empty, and
  // kept by nothing, while the dialog is closed.)
  HostPrintChoices &choices() { return choices_ ? *choices_ : noChoices_; }
  const HostPrintChoices &choices() const { return choices_ ? *choices_ : noChoices_; }

  // The choices were changed from outside the panes (script mode's
  // `option`): the pane shown shows them.
  void choicesChanged();

  // ---- The popup of panes
  // The panes the popup offers, by the names scripts give them: copies,
  // layout, paper, features, the plug-in's pane (its bundle's identifier)
  // when it serves the printer, summary; a held job's dialog the plug-in's
  // pane and summary only.
  std::vector<std::string> paneNames() const;
  // The pane shown ("" while closed), and its index among paneNames().
  std::string paneName() const;
  int paneIndex(const std::string &name) const;
  // Chooses pane index in the popup, as a person does: the pane shown is
  // hidden (the plug-in's Close when it is the plug-in's) and the other
  // shown (the plug-in's Open); the run remembers the choice for the
  // dialogs it opens later.
  HostInput choosePane(int index);

  // ---- What a person does
  // By control number in the front window (the prompt while it is up), as
  // scripts name controls...
  HostInput click(SInt32 id) { return click(findControl(id)); }
  HostInput choose(SInt32 id, SInt32 item) { return choose(findControl(id), item); }
  // One key per character, a character beyond U+FFFF included.
  HostInput type(SInt32 id, const std::string &utf8);
  HostInput key(SInt32 id, UInt32 charCode, UInt32 modifiers = 0) { return key(findControl(id), charCode, modifiers); }
  HostInput copy(SInt32 id, std::string *text) { return copy(findControl(id), text); }
  HostInput cut(SInt32 id, std::string *text) { return cut(findControl(id), text); }
  HostInput paste(SInt32 id, const std::string &utf8) { return paste(findControl(id), utf8); }
  HostInput select(SInt32 id, SInt32 start, SInt32 end) { return select(findControl(id), start, end); }
  // ...or by the control itself, as a window on the screen finds it under
  // the pointer (NULL gives NoSuchControl).
  HostInput click(ControlRef control);
  HostInput choose(ControlRef popup, SInt32 item);
  HostInput key(ControlRef field, UInt32 charCode, UInt32 modifiers = 0);
  // The field's selection into *text (copy), and out of the field (cut);
  // a concealing field gives nothing (a beep; *text is left as it is).
  HostInput copy(ControlRef field, std::string *text);
  HostInput cut(ControlRef field, std::string *text);
  // A double-click on the field at byte offset: the word there.
  HostInput selectWord(ControlRef field, SInt32 offset);
  // A key to the front window, as its standard handling takes it
  // (PlatformWindowKey); Ignored when nothing in the window acts on it.
  HostInput pressKey(UInt32 charCode, UInt32 modifiers = 0);
  // The mouse wheel over the dialog: the Printer Features' list scrolls by
  // rows (down for more than 0); Ignored on another pane, or when it is at
  // its end.
  HostInput scroll(int rows);
  // The front window's close box: its Cancel button.
  HostInput closeWindow();
  HostInput paste(ControlRef field, const std::string &utf8);
  HostInput select(ControlRef field, SInt32 start, SInt32 end);
  HostInput pressPrint();
  HostInput pressCancel();
  HostInput sendHelp();
  // Chooses printer index (of the app's printers) in the Printer popup, as
  // a person does.  The dialog switches to it as a printing system does:
  // the pane stores its settings into this printer's ticket (kept while
  // the dialog lives), its life ends (Close, Terminate) and starts again
  // for the other printer (Prologue, Initialize with that printer's tickets
  // and PPD, Open).  When the other printer cannot be had, the dialog stays
  // on this one and switchError() says why.
  HostInput choosePrinter(int index);
  // The app's printers have changed (listed, a queue come or gone): the
  // Printer popup shows them, on the printer of the moment, and the
  // status line under it that printer's state.
  void printersChanged();
  // Why the last choice of a printer (or of a pane) did not take
  // (HostMessage.h), empty when it did; cleared by the next input.
  const HostMessage &switchError() const { return switchError_; }
  // Whether switchError() is about a pane that could not be built (the
  // dialog stays on its pane), not about a printer.
  bool switchErrorIsPane() const { return switchErrorIsPane_; }
  // Why the last press of Print did not go through when the printer's
  // options conflict: the first constraint in force, its two choices named
  // (HostStatus::FeaturesConflict); empty otherwise, and cleared by the
  // next input.  Nothing is changed: the person changes one of them.
  // Told once: takePrintRefusal() hands it over and clears it.
  const HostMessage &printRefusal() const { return printRefusal_; }
  HostMessage takePrintRefusal() {
    HostMessage refusal = printRefusal_;
    printRefusal_ = HostMessage();
    return refusal;
  }
  // The Printer Features pane as it shows (HostPanes::featuresLines), and
  // the printer's PPD options.
  std::vector<std::string> featuresLines();
  const HostFeatures &features();

  // ---- What the printing system does
  // The dialog shows another pane and returns: Close, then Open.
  HostInput reopen();
  // Sync in one direction (kSyncDirectionSetTickets or ...SetUserInterface).
  HostInput sync(Boolean direction, OSStatus *status = nullptr);
  // The summary pairs (title, text); false when the pane gives none.
  bool summary(std::vector<std::pair<std::string, std::string>> *pairs) const;

  // After an input action: how the dialog ended, if it did.  A press of
  // Print can go through from any input that clicks the Print button (a
  // Return typed into a pane field, too), so every caller asks.  A print
  // whose job could not be sent leaves the dialog open, so that the person
  // can try again or choose another printer.  A dialog that printed keeps
  // its window, with the job's number in its status line, until it is
  // disposed of; the pane is gone from it already.
  HostEnding ending() const { return ending_; }
  // The report of the last press of Print that went through, once: true
  // (and *report filled) the first time it is asked for after that press.
  bool takePrintReport(HostPrintReport *report);
  bool printReportPending() const { return !reportTaken_; }
  // A press of Preview (enabled only when the run has documents), once:
  // true with the documents to preview in *documents the first time it is
  // asked for after the outermost input that pressed it.  The dialog is
  // left as it was: the caller shows the preview over it.
  bool takePreviewRequest(std::vector<std::string> *documents);

  // ---- What there is to see
  WindowRef window() const { return window_; }
  // Whether the dialog's window is on the screen (the model's window is
  // shown all the same, so its controls take input): false while an
  // application's press of Print is worked without it (the agent's), so
  // that only the pane's prompt, or nothing, appears.
  bool onScreen() const { return onScreen_; }
  void setOnScreen(bool onScreen) { onScreen_ = onScreen; }
  // The prompt while it is up, else the dialog's window.
  WindowRef frontWindow() const;
  bool modalWindowUp() const;
  // The title the pane gave for itself ("" before it did).
  const std::string &paneTitle() const { return paneTitle_; }
  // The Printer popup (NULL when closed).
  ControlRef printerPopup() const { return printerPopup_; }
  // The control of the front window with that number, any signature.
  ControlRef findControl(SInt32 id) const;

private:
  struct InputScope;
  static OSStatus buttonHitHandler(EventHandlerCallRef, EventRef event, void *userData);
  static OSStatus printGuardHandler(EventHandlerCallRef, EventRef event, void *userData);
  void afterInput();
  void finishPrint();
  void refreshSummaryLine();
  // The status line under the Printer popup, and whether Print takes a
  // press, for the app's printer.
  void refreshPrinterStatus();
  HostInput fieldInput(ControlRef field);
  HostInput takeSelection(ControlRef field, std::string *text, bool cut);
  // The pane's life for the app's printer: the session on that printer's
  // ticket, Prologue, Initialize, Open; and its end: Close, Terminate, the
  // pane's controls disposed of.
  bool startPane(std::string *error);
  void endPane(OSStatus status);
  void switchPrinter(int index);
  void fillPrinterPopup();
  void removeHandlers();
  // The panes for the printer of the moment, in the popup, and the one a
  // dialog shows first: the one last chosen in the run when there is one,
  // else the plug-in's, else Copies & Pages.
  bool offerPanes(std::string *error);
  // False with the reason when the pane cannot be built; the dialog stays
  // on the pane it shows.
  bool showPane(int index, HostMessage *error);
  void refreshSummaryPane();
  std::string paneTitle(int index) const;

  HostDialogOwner &app_;
  WindowRef window_ = nullptr;
  ControlRef printerPopup_ = nullptr;
  ControlRef reservedPane_ = nullptr;
  ControlRef printButton_ = nullptr;
  ControlRef cancelButton_ = nullptr;
  ControlRef summaryLine_ = nullptr;
  ControlRef printerStatus_ = nullptr;
  ControlRef panePopup_ = nullptr;
  ControlRef previewButton_ = nullptr;
  EventHandlerUPP buttonUPP_ = nullptr;
  EventHandlerRef printHandler_ = nullptr;
  EventHandlerRef cancelHandler_ = nullptr;
  EventHandlerRef popupHandler_ = nullptr;
  EventHandlerRef paneHandler_ = nullptr;
  EventHandlerRef previewHandler_ = nullptr;
  EventHandlerUPP guardUPP_ = nullptr;
  EventHandlerRef guardHandler_ = nullptr;

  // The panes of the popup, item by item, and the one shown (-1 none).
  struct Pane {
    HostPaneKind kind;
    std::string name;
  };
  std::vector<Pane> panes_;
  int pane_ = -1;
  int paneChosen_ = -1;
  // The popup's words for the host's panes, as the nib has them in the
  // user's language: Copies & Pages, Layout, Paper Handling, Printer
  // Features, Summary.
  std::vector<std::string> paneWords_;
  HostPanes hostPanes_;
  bool built_ = false;  // build() done, open() not yet

  // Each printer's ticket while the dialog lives (copies of its saved
  // settings), so that choices survive a look at another printer.
  std::map<std::string, PMTicketRef> tickets_;
  // Each printer's choices while the dialog lives, and the printer's of
  // the moment (NULL while closed).
  std::map<std::string, HostPrintChoices> printerChoices_;
  HostPrintChoices *choices_ = nullptr;
  HostPrintChoices noChoices_;
  HostSession session_;
  PMPDEContext context_ = nullptr;
  bool prologueDone_ = false;
  bool paneOpen_ = false;
  std::string paneTitle_;

  int inputDepth_ = 0;
  bool printPressed_ = false;
  bool cancelPressed_ = false;
  bool previewPressed_ = false;
  bool previewRequested_ = false;
  int printerChosen_ = -1;
  HostMessage switchError_;
  bool switchErrorIsPane_ = false;
  HostMessage printRefusal_;
  HostEnding ending_ = HostEnding::None;
  bool onScreen_ = true;
  HostPrintReport report_;
  bool reportTaken_ = true;
};

#endif
