// Host/HostDialog.h - one Print dialog: its window, the dialog extension's
// pane in it, and every action a person or the printing system takes on
// it.  Script mode and the GUI drive the same object.
#ifndef HOST_HOSTDIALOG_H
#define HOST_HOSTDIALOG_H

#include <string>
#include <vector>

#include "Controls.h"
#include "PMDialogExtension.h"

class HostApp;

// The IDs of the Print dialog's own controls (signature 'HOST').
enum {
  kHostControlSignature = 0x484F5354, // 'HOST'
  kHostPrinterLineID = 1,
  kHostReservedPaneID = 2,
  kHostSummaryLineID = 3,
  kHostHelpButtonID = 4,
  kHostCancelButtonID = 5,
  kHostPrintButtonID = 6
};

// The command the dialog's Help button sends, and that `help` sends.
enum { kHostHelpCommand = 0x68656C70 }; // 'help'

// The outcome of one input action.
enum class HostInput {
  Done,          // the input was delivered
  Ignored,       // a person could not reach the control (or window)
  NoSuchControl, // the front window has no control with that number
  WrongKind,     // the control cannot take this input (e.g. typing into a button)
  Closed,        // the dialog is not open
  Blocked        // a modal window is up, which this action cannot happen behind
};

// What happened when a press of Print went through.
struct HostPrintReport {
  OSStatus syncStatus = noErr;  // the storing Sync's result
  bool saveFailed = false;      // the settings file could not be written
  std::string saveError;
  bool jobSent = false;         // a CUPS queue was named and the job went there
  bool jobFailed = false;
  std::string job;              // "QUEUE-ID" on success
  std::string jobError;
};

// How the dialog ended, once it has.
enum class HostEnding { None, Printed, Cancelled };

class HostDialog {
public:
  explicit HostDialog(HostApp &app) : app_(app) {}
  ~HostDialog() { close(noErr); }
  HostDialog(const HostDialog &) = delete;
  HostDialog &operator=(const HostDialog &) = delete;

  // Builds the dialog from the host's nib and brings the pane in: Prologue,
  // Initialize, Open, then shows the window.  False with a one-line message
  // when the nib cannot be read or the extension's Prologue or Initialize
  // fails; nothing stays open then.
  bool open(std::string *error);
  // The dialog goes away without printing: Close (when the pane is open),
  // Terminate with status, the window disposed of.  Nothing is saved.
  void close(OSStatus status);
  bool isOpen() const { return window_ != nullptr; }

  // ---- What a person does
  // By control number in the front window (the prompt while it is up), as
  // scripts name controls...
  HostInput click(SInt32 id) { return click(findControl(id)); }
  HostInput choose(SInt32 id, SInt32 item) { return choose(findControl(id), item); }
  // One key per character, a character beyond U+FFFF included.
  HostInput type(SInt32 id, const std::string &utf8);
  HostInput key(SInt32 id, UInt16 charCode) { return key(findControl(id), charCode); }
  HostInput paste(SInt32 id, const std::string &utf8) { return paste(findControl(id), utf8); }
  HostInput select(SInt32 id, SInt32 start, SInt32 end) { return select(findControl(id), start, end); }
  // ...or by the control itself, as a window on the screen finds it under
  // the pointer (NULL gives NoSuchControl).
  HostInput click(ControlRef control);
  HostInput choose(ControlRef popup, SInt32 item);
  HostInput key(ControlRef field, UInt16 charCode);
  HostInput paste(ControlRef field, const std::string &utf8);
  HostInput select(ControlRef field, SInt32 start, SInt32 end);
  HostInput pressPrint();
  HostInput pressCancel();
  HostInput sendHelp();

  // ---- What the printing system does
  // The dialog shows another pane and returns: Close, then Open.
  HostInput reopen();
  // Sync in one direction (kSyncDirectionSetTickets or ...SetUserInterface).
  HostInput sync(Boolean direction, OSStatus *status = nullptr);
  // The summary pairs (title, text); false when the pane gives none.
  bool summary(std::vector<std::pair<std::string, std::string>> *pairs) const;

  // After an input action: how the dialog ended, if it did.  A press of
  // Print can go through from any input that clicks the Print button (a
  // Return typed into a pane field, too), so every caller asks.
  HostEnding ending() const { return ending_; }
  const HostPrintReport &printReport() const { return report_; }

  // ---- What there is to see
  WindowRef window() const { return window_; }
  // The prompt while it is up, else the dialog's window.
  WindowRef frontWindow() const;
  bool modalWindowUp() const;
  // The control of the front window with that number, any signature.
  ControlRef findControl(SInt32 id) const;
  const std::string &paneTitle() const { return paneTitle_; }

private:
  struct InputScope;
  static OSStatus buttonHitHandler(EventHandlerCallRef, EventRef event, void *userData);
  void afterInput();
  void finishPrint();
  void refreshSummaryLine();
  HostInput fieldInput(ControlRef field);

  HostApp &app_;
  WindowRef window_ = nullptr;
  ControlRef reservedPane_ = nullptr;
  ControlRef printButton_ = nullptr;
  ControlRef cancelButton_ = nullptr;
  ControlRef summaryLine_ = nullptr;
  EventHandlerUPP buttonUPP_ = nullptr;
  EventHandlerRef printHandler_ = nullptr;
  EventHandlerRef cancelHandler_ = nullptr;

  PMPDEContext context_ = nullptr;
  bool prologueDone_ = false;
  bool paneOpen_ = false;
  std::string paneTitle_;

  int inputDepth_ = 0;
  bool printPressed_ = false;
  bool cancelPressed_ = false;
  HostEnding ending_ = HostEnding::None;
  HostPrintReport report_;
};

#endif
