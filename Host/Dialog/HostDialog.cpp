// Host/Dialog/HostDialog.cpp - one Print dialog and the actions taken on it.
#include "HostDialog.h"

#include <string.h>

#include <vector>

#include "CupsSubmit.h"
#include "HostDialogOwner.h"
#include "HostDocument.h"
#include "HostJob.h"
#include "HostSecret.h"
#include "HostStartingChoices.h"
#include "HostText.h"
#include "HostOutput.h"
#include "PlatformToolkit.h"

namespace {

// The property by which the dialog hands the primary extension's bundle to
// the other panes: on the Print button, creator 'OPDE', tag 'MBND'.
const OSType kPrimaryBundleCreator = 0x4F504445;  // 'OPDE'
const OSType kPrimaryBundleTag = 0x4D424E44;      // 'MBND'

// What Terminate is told when the dialog was cancelled.
const OSStatus kHostUserCanceledErr = -128;

const EventTypeSpec kButtonHitEvents[] = {{kEventClassControl, kEventControlHit}};

std::string trimmed(const std::string &text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void setStaticText(ControlRef control, const std::string &text) {
  SetControlData(control, kControlEntireControlPart, kControlStaticTextTextTag, static_cast<Size>(text.size()),
                 text.data());
}

HostInput inputResult(OSStatus status) {
  return status == kPlatformUnreachableErr ? HostInput::Ignored : HostInput::Done;
}

// The characters of UTF-8 text, one key each as they are typed: the text's
// UTF-16 units with each surrogate pair joined into one character.
// What is typed may be a code: both buffers are made once, at their full
// size (a vector that grows leaves its old buffer behind unwiped), and
// wiped once used (wipeCharacters for the caller's).
std::vector<UInt32> typedCharacters(const std::string &utf8) {
  std::vector<UInt32> characters;
  CFStringRef string = hostCreateCFString(utf8);
  if (!string) return characters;
  std::vector<UniChar> units(static_cast<std::size_t>(CFStringGetLength(string)));
  if (!units.empty()) CFStringGetCharacters(string, CFRangeMake(0, CFStringGetLength(string)), units.data());
  CFRelease(string);
  characters.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    UInt32 unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      unit = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00u);
    characters.push_back(unit);
  }
  if (!units.empty()) explicit_bzero(units.data(), units.size() * sizeof units[0]);
  return characters;
}

void wipeCharacters(std::vector<UInt32> *characters) {
  if (!characters->empty()) explicit_bzero(characters->data(), characters->size() * sizeof(UInt32));
}

}  // namespace

// Counts nested input (a modal run takes input inside the action that
// opened it); when the outermost action is done, a press of Print or
// Cancel that went through ends the dialog.
struct HostDialog::InputScope {
  explicit InputScope(HostDialog &dialog) : dialog_(dialog) {
    if (dialog_.inputDepth_++ == 0) {
      dialog_.switchError_ = dialog_.printRefusal_ = HostMessage();
      dialog_.switchErrorIsPane_ = false;
    }
  }
  ~InputScope() {
    if (--dialog_.inputDepth_ == 0) dialog_.afterInput();
  }
  HostDialog &dialog_;
};

bool HostDialog::open(std::string *error) {
  if (!built_ && !build(error)) return false;
  built_ = false;
  fillPrinterPopup();
  // A held job is on its own printer: the popup shows it and stays there.
  if (app_.jobTarget()) DisableControl(printerPopup_);
  if (!startPane(error)) {
    close(noErr);
    return false;
  }
  refreshPrinterStatus();
  ShowWindow(window_);
  refreshSummaryLine();
  return true;
}

bool HostDialog::build(std::string *error) {
  const PlugInIntfVTable *table = app_.plugIn().table();
  if (window_ || !table) {
    *error = hostStatusText(window_ ? HostStatus::ThisDialogIsOpenAlready : HostStatus::NoExtensionLoaded);
    return false;
  }
  ending_ = HostEnding::None;
  report_ = HostPrintReport();
  reportTaken_ = true;

  OSStatus status = app_.nibs().createWindow(app_.hostBundle(), CFSTR("Dialog"), CFSTR("Print"), &window_);
  if (status != noErr || !window_) {
    *error = hostStatusText(HostStatus::DialogNotBuilt, {app_.options().resourcesDir, std::to_string(status)});
    window_ = nullptr;
    return false;
  }

  const struct {
    SInt32 id;
    ControlRef *control;
  } wanted[] = {{kHostPrinterPopupID, &printerPopup_}, {kHostReservedPaneID, &reservedPane_},
                {kHostSummaryLineID, &summaryLine_},   {kHostPrinterStatusID, &printerStatus_},
                {kHostCancelButtonID, &cancelButton_}, {kHostPrintButtonID, &printButton_},
                {kHostPanePopupID, &panePopup_},       {kHostPreviewButtonID, &previewButton_}};
  for (const auto &entry : wanted) {
    ControlID id = {kHostControlSignature, entry.id};
    if (GetControlByID(window_, &id, entry.control) != noErr) {
      *error = hostStatusText(HostStatus::DialogLacksControl, {std::to_string(entry.id)});
      close(noErr);
      return false;
    }
  }
  ControlRef defaultButton = nullptr;
  if (GetWindowDefaultButton(window_, &defaultButton) != noErr || defaultButton != printButton_) {
    *error = hostStatusText(HostStatus::DialogPrintNotDefault);
    close(noErr);
    return false;
  }
  if (!PlatformGetControlMenu(printerPopup_)) {
    *error = hostStatusText(HostStatus::DialogNoPrinterPopup);
    close(noErr);
    return false;
  }
  MenuRef paneMenu = PlatformGetControlMenu(panePopup_);
  for (MenuItemIndex item = 1; item <= CountMenuItems(paneMenu); ++item) {
    CFStringRef text = PlatformCopyMenuItemText(paneMenu, item);
    paneWords_.push_back(hostStringFromCF(text));
    if (text) CFRelease(text);
  }
  std::string failed;
  status = hostPanes_.build(app_.hostBundle(), &app_.nibs(), window_, &failed);
  if (status != noErr || paneWords_.size() < 5) {
    *error = status == errUnknownControl
                 ? hostStatusText(HostStatus::DialogLacksControl, {failed})
                 : hostStatusText(HostStatus::PaneNotBuilt, {failed.empty() ? "Dialog" : failed,
                                                             app_.options().resourcesDir, std::to_string(status)});
    close(noErr);
    return false;
  }
  // The pages of what the job prints, counted when Copies & Pages is first
  // shown (a PDF's count loads poppler): the sum when each document's is
  // known.
  std::vector<std::string> documents = app_.options().documents;
  if (documents.empty()) documents.push_back(defaultDocumentPath());
  hostPanes_.countPagesWith([documents] {
    long total = 0;
    for (const std::string &document : documents) {
      HostPageCount count = hostDocumentPageCount(document);
      if (!count.known) return 0L;
      total += count.pages;
    }
    return total;
  });

  CFBundleRef primary = app_.primaryBundle();
  SetControlProperty(printButton_, kPrimaryBundleCreator, kPrimaryBundleTag, sizeof(primary), &primary);

  // Installed before the extension's own handler on the Print button, the
  // host's runs after it: a press reaches the host only when the pane let
  // it through.
  buttonUPP_ = NewEventHandlerUPP(buttonHitHandler);
  InstallEventHandler(GetControlEventTarget(printButton_), buttonUPP_, 1, kButtonHitEvents, this, &printHandler_);
  InstallEventHandler(GetControlEventTarget(cancelButton_), buttonUPP_, 1, kButtonHitEvents, this, &cancelHandler_);
  InstallEventHandler(GetControlEventTarget(printerPopup_), buttonUPP_, 1, kButtonHitEvents, this, &popupHandler_);
  InstallEventHandler(GetControlEventTarget(panePopup_), buttonUPP_, 1, kButtonHitEvents, this, &paneHandler_);
  InstallEventHandler(GetControlEventTarget(previewButton_), buttonUPP_, 1, kButtonHitEvents, this, &previewHandler_);
  // Preview shows the run's documents; a dialog without any (the shipped
  // page is printed then) has nothing of the person's to show.
  if (app_.options().documents.empty()) DisableControl(previewButton_);
  built_ = true;
  return true;
}

void HostDialog::refreshPrinterStatus() {
  const HostPrinter &printer = app_.printer();
  CFBundleRef texts = app_.hostBundle();
  const CupsDestination &queue = printer.destination;
  // What the server says is shown as plain text, cut to what a line holds.
  const std::size_t kMostChars = 120;
  std::vector<std::string> parts;
  if (!queue.location().empty()) parts.push_back(hostOutsideText(queue.location(), kMostChars));
  // lpadmin makes a queue's description its name unless told otherwise:
  // the popup shows that already.
  if (!queue.info().empty() && strcasecmp(queue.info().c_str(), queue.name.c_str()) != 0)
    parts.push_back(hostOutsideText(queue.info(), kMostChars));
  bool stopped = printer.hasQueue() && queue.state() == CupsQueueState::Stopped;
  bool refusing = printer.hasQueue() && !queue.accepting();
  std::string reason = hostOutsideText(queue.reason(), kMostChars);
  if (refusing) {
    if (stopped) parts.push_back(hostLocalizedText(texts, "Stopped"));
    parts.push_back(reason.empty() ? hostLocalizedText(texts, "Not accepting jobs.")
                                   : hostLocalizedText(texts, "Not accepting jobs: %@", {reason}));
  } else if (stopped) {
    std::string state = hostLocalizedText(texts, "Stopped");
    parts.push_back(reason.empty() ? state : hostLocalizedText(texts, "%@: %@", {state, reason}));
    parts.push_back(hostLocalizedText(texts, "Jobs wait until the printer is resumed."));
  }
  std::string line;
  for (const std::string &part : parts) line += (line.empty() ? "" : " \u00B7 ") + part;
  if (printerStatus_) setStaticText(printerStatus_, line);
  // A queue that refuses jobs cannot be printed to from the dialog; a held
  // job the agent releases is in its queue already.
  if (refusing && !app_.jobTarget())
    DisableControl(printButton_);
  else
    EnableControl(printButton_);
}

void HostDialog::printersChanged() {
  if (!window_) return;
  fillPrinterPopup();
  refreshPrinterStatus();
}

void HostDialog::fillPrinterPopup() {
  MenuRef menu = PlatformGetControlMenu(printerPopup_);
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  for (const HostPrinter &printer : app_.printers().all()) {
    CFStringRef label = hostCreateCFString(hostDisplayText(printer.label(app_.hostBundle())));
    AppendMenuItemTextWithCFString(menu, label ? label : CFSTR("?"), 0, 0, nullptr);
    if (label) CFRelease(label);
  }
  SetControl32BitMinimum(printerPopup_, 1);
  SetControl32BitMaximum(printerPopup_, CountMenuItems(menu));
  SetControl32BitValue(printerPopup_, app_.printerIndex() + 1);
}

bool HostDialog::startPane(std::string *error) {
  const PlugInIntfVTable *table = app_.plugIn().table();
  const HostPrinter &printer = app_.printer();
  std::string key = printer.settingsKey();
  if (!tickets_.count(key)) {
    PMTicketRef saved = app_.settings().saved(key, error);
    PMTicketRef copy = 0;
    if (!saved) return false;
    if (PlatformTicketCreateCopy(saved, &copy) != noErr) {
      *error = hostStatusText(HostStatus::SettingsTicketOutOfMemory);
      return false;
    }
    tickets_[key] = copy;
  }
  if (!printerChoices_.count(key))
    hostStartChoices(printer, app_.settings().keptChoices(key), app_.options().printOptions, &printerChoices_[key]);
  choices_ = &printerChoices_[key];
  if (!session_.create(printer.ppdPath, printer.compiled, tickets_[key], error)) return false;

  PMPDEContext context = nullptr;
  OSType creator = 0;
  CFStringRef kind = nullptr, title = nullptr;
  UInt32 maxH = 0, maxV = 0;
  OSStatus status = table->Prologue(&context, &creator, &kind, &title, &maxH, &maxV);
  if (status != noErr) {
    *error = hostStatusText(HostStatus::PrologueFailed, {std::to_string(status)});
    return false;
  }
  context_ = context;
  prologueDone_ = true;
  paneTitle_ = hostStringFromCF(title);

  PMPDEFlags flags = 0;
  status = table->Initialize(context_, &flags, nullptr, reservedPane_, session_.session());
  if (status != noErr) {
    *error = hostStatusText(HostStatus::InitializeFailed, {std::to_string(status)});
    endPane(status);
    return false;
  }
  // Installed after the pane's own handler on the Print button, the guard
  // runs before it: a press while the printer's options conflict goes no
  // further (no prompt for codes comes up for a job that cannot print).
  guardUPP_ = NewEventHandlerUPP(printGuardHandler);
  InstallEventHandler(GetControlEventTarget(printButton_), guardUPP_, 1, kButtonHitEvents, this, &guardHandler_);
  // The standard panes offer what this printer's PPD has; the plug-in's
  // Open comes when its pane is shown.
  hostPanes_.setPrinter(printer.compiled);
  if (!offerPanes(error)) {
    endPane(noErr);
    return false;
  }
  return true;
}

bool HostDialog::offerPanes(std::string *error) {
  const HostPrinter &printer = app_.printer();
  panes_.clear();
  if (!app_.jobTarget())
    for (HostPaneKind kind : {HostPaneKind::Copies, HostPaneKind::Layout, HostPaneKind::Paper, HostPaneKind::Features})
      panes_.push_back({kind, hostPaneName(kind)});
  // The plug-in's pane is there for the printers it serves.
  if (printer.isPanesMaker()) panes_.push_back({HostPaneKind::PlugIn, app_.plugIn().identifier()});
  panes_.push_back({HostPaneKind::Summary, hostPaneName(HostPaneKind::Summary)});
  MenuRef menu = PlatformGetControlMenu(panePopup_);
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    CFStringRef label = hostCreateCFString(paneTitle(int(i)));
    AppendMenuItemTextWithCFString(menu, label ? label : CFSTR("?"), 0, 0, nullptr);
    if (label) CFRelease(label);
  }
  SetControl32BitMinimum(panePopup_, 1);
  SetControl32BitMaximum(panePopup_, CountMenuItems(menu));
  int first = paneIndex(app_.lastPane());
  for (std::size_t i = 0; first < 0 && i < panes_.size(); ++i)
    if (panes_[i].kind == HostPaneKind::PlugIn) first = int(i);
  pane_ = -1;
  HostMessage why;
  if (showPane(first < 0 ? 0 : first, &why)) return true;
  *error = why.english();
  return false;
}

std::string HostDialog::paneTitle(int index) const {
  if (index < 0 || std::size_t(index) >= panes_.size()) return std::string();
  switch (panes_[std::size_t(index)].kind) {
    case HostPaneKind::Copies:
      return paneWords_[0];
    case HostPaneKind::Layout:
      return paneWords_[1];
    case HostPaneKind::Paper:
      return paneWords_[2];
    case HostPaneKind::Features:
      return paneWords_[3];
    case HostPaneKind::Summary:
      return paneWords_[4];
    case HostPaneKind::PlugIn:
      break;
  }
  return hostDisplayText(paneTitle_);
}

bool HostDialog::showPane(int index, HostMessage *error) {
  if (index < 0 || std::size_t(index) >= panes_.size()) return false;
  const PlugInIntfVTable *table = app_.plugIn().table();
  HostPaneKind kind = panes_[std::size_t(index)].kind;
  // A pane that cannot be built leaves the dialog as it was.
  std::string failed;
  OSStatus status = hostPanes_.prepare(kind, &failed);
  if (status != noErr) {
    *error = HostMessage(HostStatus::PaneNotBuilt, {failed, app_.options().resourcesDir, std::to_string(status)});
    SetControl32BitValue(panePopup_, pane_ + 1);
    return false;
  }
  // The plug-in's pane is hidden after its Close, and shown before its
  // Open, as the printing system hides and shows a pane's view.
  if (paneOpen_ && kind != HostPaneKind::PlugIn) {
    table->Close(context_);
    paneOpen_ = false;
  }
  SetControlVisibility(reservedPane_, kind == HostPaneKind::PlugIn, false);
  hostPanes_.show(kind, choices());
  pane_ = index;
  SetControl32BitValue(panePopup_, index + 1);
  if (kind == HostPaneKind::Summary) refreshSummaryPane();
  // A pane that does not serve this printer may refuse to open; the dialog
  // goes on without it, and Close still follows.
  if (kind == HostPaneKind::PlugIn && !paneOpen_ && context_) {
    table->Open(context_);
    paneOpen_ = true;
  }
  return true;
}

void HostDialog::choicesChanged() {
  if (!window_ || pane_ < 0 || std::size_t(pane_) >= panes_.size()) return;
  HostPaneKind kind = panes_[std::size_t(pane_)].kind;
  if (kind == HostPaneKind::PlugIn) return;
  hostPanes_.show(kind, choices());
  if (kind == HostPaneKind::Summary) refreshSummaryPane();
}

void HostDialog::refreshSummaryPane() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    HostPaneKind kind = panes_[i].kind;
    if (kind == HostPaneKind::Summary) continue;
    if (kind == HostPaneKind::PlugIn) {
      std::vector<std::pair<std::string, std::string>> pairs;
      summary(&pairs);
      for (const auto &pair : pairs)
        lines.push_back(
            hostLocalizedText(app_.hostBundle(), "%@: %@",
                              {hostDisplayText(trimmed(pair.first)), hostDisplayText(trimmed(pair.second))}));
      continue;
    }
    lines.push_back(
        hostLocalizedText(app_.hostBundle(), "%@: %@", {paneTitle(int(i)), hostPanes_.summary(kind, choices())}));
  }
  hostPanes_.setSummary(lines);
}

std::vector<std::string> HostDialog::paneNames() const {
  std::vector<std::string> names;
  for (const Pane &pane : panes_) names.push_back(pane.name);
  return names;
}

std::string HostDialog::paneName() const {
  return window_ && pane_ >= 0 && std::size_t(pane_) < panes_.size() ? panes_[std::size_t(pane_)].name : std::string();
}

int HostDialog::paneIndex(const std::string &name) const {
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].name == name) return int(i);
  return -1;
}

HostInput HostDialog::choosePane(int index) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  return inputResult(PlatformChoosePopupItem(panePopup_, index + 1));
}

void HostDialog::endPane(OSStatus status) {
  const PlugInIntfVTable *table = app_.plugIn().table();
  if (guardHandler_) RemoveEventHandler(guardHandler_);
  guardHandler_ = nullptr;
  if (guardUPP_) DisposeEventHandlerUPP(guardUPP_);
  guardUPP_ = nullptr;
  if (table && paneOpen_) table->Close(context_);
  paneOpen_ = false;
  if (table && prologueDone_) table->Terminate(context_, status);
  prologueDone_ = false;
  context_ = nullptr;
  // What the pane built in the space reserved for it goes with it, as the
  // printing system disposes of a pane's view.
  if (reservedPane_) {
    std::vector<ControlRef> controls = hostWindowControls(window_);
    for (ControlRef control : controls)
      if (PlatformGetControlEmbedder(control) == reservedPane_) DisposeControl(control);
  }
  hostPanes_.setPrinter(HostCompiledPPD());
  session_.release();
}

void HostDialog::removeHandlers() {
  for (EventHandlerRef *handler : {&printHandler_, &cancelHandler_, &popupHandler_, &paneHandler_, &previewHandler_}) {
    if (*handler) RemoveEventHandler(*handler);
    *handler = nullptr;
  }
  if (buttonUPP_) DisposeEventHandlerUPP(buttonUPP_);
  buttonUPP_ = nullptr;
}

void HostDialog::close(OSStatus status) {
  if (!window_) return;
  endPane(status);
  removeHandlers();
  DisposeWindow(window_);
  window_ = nullptr;
  printerPopup_ = reservedPane_ = printButton_ = cancelButton_ = summaryLine_ = printerStatus_ = nullptr;
  panePopup_ = previewButton_ = nullptr;
  printPressed_ = cancelPressed_ = previewPressed_ = previewRequested_ = false;
  printerChosen_ = -1;
  paneChosen_ = pane_ = -1;
  built_ = false;
  panes_.clear();
  paneWords_.clear();
  for (auto &entry : tickets_) PlatformTicketRelease(entry.second);
  tickets_.clear();
  printerChoices_.clear();
  choices_ = nullptr;
}

OSStatus HostDialog::buttonHitHandler(EventHandlerCallRef, EventRef event, void *userData) {
  HostDialog *dialog = static_cast<HostDialog *>(userData);
  ControlRef control = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof(control), nullptr, &control);
  if (control && control == dialog->printButton_) dialog->printPressed_ = true;
  if (control && control == dialog->cancelButton_) dialog->cancelPressed_ = true;
  if (control && control == dialog->printerPopup_) dialog->printerChosen_ = GetControl32BitValue(control) - 1;
  if (control && control == dialog->panePopup_) dialog->paneChosen_ = GetControl32BitValue(control) - 1;
  if (control && control == dialog->previewButton_) dialog->previewPressed_ = true;
  return noErr;
}

OSStatus HostDialog::printGuardHandler(EventHandlerCallRef, EventRef, void *userData) {
  HostDialog *dialog = static_cast<HostDialog *>(userData);
  std::vector<HostFeatureConflict> conflicts = dialog->hostPanes_.conflicts(dialog->choices());
  if (conflicts.empty()) return eventNotHandledErr;
  const HostFeatures &features = dialog->hostPanes_.features();
  dialog->printRefusal_ = HostMessage(HostStatus::FeaturesConflict, {features.memberText(conflicts[0].members[0]),
                                                                     features.memberText(conflicts[0].members[1])});
  return noErr;
}

std::vector<std::string> HostDialog::featuresLines() {
  return isOpen() ? hostPanes_.featuresLines(choices()) : std::vector<std::string>();
}

const HostFeatures &HostDialog::features() { return hostPanes_.features(); }

void HostDialog::afterInput() {
  if (!isOpen()) return;
  // What a person changed in a standard pane is the print's choice before
  // anything else happens: a press of Print takes it along.
  if (choices_) hostPanes_.take(*choices_);
  bool preview = previewPressed_;
  previewPressed_ = false;
  if (printPressed_) {
    finishPrint();
  } else if (cancelPressed_) {
    ending_ = HostEnding::Cancelled;
    close(kHostUserCanceledErr);
    if (HostJobTarget *target = app_.jobTarget()) target->cancelled();
  } else {
    if (printerChosen_ >= 0) switchPrinter(printerChosen_);
    printerChosen_ = -1;
    if (paneChosen_ >= 0 && window_ && paneChosen_ != pane_) {
      HostMessage why;
      if (showPane(paneChosen_, &why))
        app_.setLastPane(paneName());
      else {
        switchError_ = why;
        switchErrorIsPane_ = true;
      }
    }
    paneChosen_ = -1;
    if (preview && window_) previewRequested_ = true;
    if (window_) refreshSummaryLine();
  }
}

void HostDialog::switchPrinter(int index) {
  if (index == app_.printerIndex()) return;
  HostMessage refused;
  if (!app_.choosePrinter(index, &refused)) {
    switchError_ = refused;
    SetControl32BitValue(printerPopup_, app_.printerIndex() + 1);
    return;
  }
  std::string error;
  // What the person chose for the printer stays in its ticket while the
  // dialog lives, as the printing system has the pane store it.
  if (context_) app_.plugIn().table()->Sync(context_, session_.session(), kSyncDirectionSetTickets);
  // What the person chose for the document goes along to the other printer.
  std::map<std::string, std::string> forTheDocument;
  if (choices_)
    for (const auto &choice : choices_->all())
      if (HostPrintChoices::belongsToDocument(choice.first) && choices_->touched(choice.first))
        forTheDocument.insert(choice);
  endPane(noErr);
  bool started = startPane(&error);
  for (const auto &choice : forTheDocument)
    if (choices_) choices_->set(choice.first, choice.second);
  // The pane shown shows them too.
  if (started) choicesChanged();
  if (!started) {
    switchError_ = HostMessage(error);
    close(noErr);
    return;
  }
  refreshPrinterStatus();
}

void HostDialog::finishPrint() {
  const PlugInIntfVTable *table = app_.plugIn().table();
  printPressed_ = false;
  report_ = HostPrintReport();
  reportTaken_ = false;
  // The printing system has the pane store its settings before the job
  // goes; the printer's settings are then saved and the job sent with the
  // ticket.
  report_.syncStatus = table->Sync(context_, session_.session(), kSyncDirectionSetTickets);
  PMTicketRef job = session_.settings();
  // A held job's lines are never shown (its codes are no business of the
  // agent's output): none are made, so none hold a code.
  if (!app_.jobTarget()) {
    std::vector<HostTicketItem> items = hostTicketItems(job);
    report_.ticketLines = hostTicketLines(items);
    hostWipe(&items);
  }
  const HostPrinter &printer = app_.printer();
  HostMessage reason;
  // The printer keeps what the person chose for it, over what it kept
  // before; a held job's dialog changes none of it.
  HostJobTarget *target = app_.jobTarget();
  std::map<std::string, std::string> kept = app_.settings().keptChoices(printer.settingsKey());
  for (const auto &choice : choices().keptOnes()) kept[choice.first] = choice.second;
  // Without a window, the settings file is written while the job's
  // requests go (the server's answers are most of a print's time); the
  // settings are saved all the same when the job fails.  (A window's
  // password box may come up during the requests, and the window's work
  // would then run beside the write.)
  bool writeBeside = !target && printer.hasQueue() && !app_.options().gui;
  HostSettings::PendingWrite write;
  auto saveFailed = [this](const HostMessage &why) {
    report_.saveFailed = true;
    report_.saveReason = why;
    report_.saveError = why.english();
  };
  if (!app_.settings().commit(printer.settingsKey(), job, &reason, target ? nullptr : &kept,
                              writeBeside ? &write : nullptr))
    saveFailed(reason);
  if (target || printer.hasQueue()) {
    std::string jobName;
    HostJobContent content{app_.options().documents, app_.options().title, {}};
    for (const auto &choice : choices().all()) content.options.push_back(choice);
    bool written = true;
    HostMessage notWritten;
    std::function<void()> beside;
    if (write) beside = [&] { written = write(&notWritten); };
    bool sent = target ? target->send(printer, job, &jobName, &reason)
                       : hostSubmitJob(printer, content, job, &jobName, &reason, beside);
    if (!written) saveFailed(notWritten);
    if (!sent) {
      // The dialog stays, for another try or another printer.
      report_.jobFailed = true;
      report_.jobReason = reason;
      report_.jobError = reason.english();
      refreshSummaryLine();
      return;
    }
    report_.jobSent = true;
    report_.released = target != nullptr;
    report_.job = jobName;
  }
  // The pane's life ends with the job; the window shows what became of it
  // until the dialog is disposed of.
  ending_ = HostEnding::Printed;
  endPane(noErr);
  removeHandlers();
  setStaticText(summaryLine_,
                report_.jobSent
                    ? hostLocalizedText(app_.hostBundle(), "Sent to %@ as job %@.", {printer.name(), report_.job})
                    : hostLocalizedText(app_.hostBundle(), "The printer has no queue: nothing was sent."));
  for (auto &entry : tickets_) PlatformTicketRelease(entry.second);
  tickets_.clear();
  printerChoices_.clear();
  choices_ = nullptr;
}

bool HostDialog::takePreviewRequest(std::vector<std::string> *documents) {
  if (!previewRequested_ || !isOpen()) return false;
  previewRequested_ = false;
  *documents = app_.options().documents;
  return !documents->empty();
}

bool HostDialog::takePrintReport(HostPrintReport *report) {
  if (reportTaken_) return false;
  reportTaken_ = true;
  *report = report_;
  return true;
}

void HostDialog::refreshSummaryLine() {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string text;
  if (summary(&pairs)) {
    for (const auto &pair : pairs) {
      if (!text.empty()) text += "; ";
      text += hostLocalizedText(app_.hostBundle(), "%@: %@", {trimmed(pair.first), trimmed(pair.second)});
    }
  }
  setStaticText(summaryLine_, text);
}

bool HostDialog::summary(std::vector<std::pair<std::string, std::string>> *pairs) const {
  pairs->clear();
  const PlugInIntfVTable *table = app_.plugIn().table();
  if (!window_ || !table) return false;
  CFArrayRef titles = nullptr, texts = nullptr;
  OSStatus status = table->GetSummaryText(context_, &titles, &texts);
  if (status == noErr && titles && texts) {
    CFIndex count = CFArrayGetCount(titles);
    if (CFArrayGetCount(texts) < count) count = CFArrayGetCount(texts);
    for (CFIndex i = 0; i < count; ++i) {
      pairs->emplace_back(hostStringFromCF(static_cast<CFStringRef>(CFArrayGetValueAtIndex(titles, i))),
                          hostStringFromCF(static_cast<CFStringRef>(CFArrayGetValueAtIndex(texts, i))));
    }
  }
  if (titles) CFRelease(titles);
  if (texts) CFRelease(texts);
  return !pairs->empty();
}

WindowRef HostDialog::frontWindow() const {
  WindowRef front = PlatformGetFrontWindow();
  return front ? front : window_;
}

bool HostDialog::modalWindowUp() const {
  WindowRef front = PlatformGetFrontWindow();
  return window_ && front && front != window_;
}

ControlRef HostDialog::findControl(SInt32 id) const { return hostFindControl(frontWindow(), id); }

HostInput HostDialog::click(ControlRef control) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  if (!control) return HostInput::NoSuchControl;
  return inputResult(PlatformClickControl(control));
}

HostInput HostDialog::choose(ControlRef popup, SInt32 item) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  if (!popup) return HostInput::NoSuchControl;
  if (PlatformControlGetKind(popup) != kPlatformPopupButton) return HostInput::WrongKind;
  return inputResult(PlatformChoosePopupItem(popup, item));
}

HostInput HostDialog::fieldInput(ControlRef field) {
  if (!field) return HostInput::NoSuchControl;
  if (PlatformControlGetKind(field) != kPlatformEditText) return HostInput::WrongKind;
  return PlatformIsControlReachable(field) ? HostInput::Done : HostInput::Ignored;
}

HostInput HostDialog::type(SInt32 id, const std::string &utf8) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  HostInput result = fieldInput(findControl(id));
  if (result != HostInput::Done) return result;
  std::vector<UInt32> characters = typedCharacters(utf8);
  HostInput typed = HostInput::Done;
  for (UInt32 character : characters) {
    // A key may open or close a window (Return presses a default button),
    // so the field is looked up afresh for every key.
    ControlRef field = findControl(id);
    if (!field) break;
    if (PlatformKey(field, character) == kPlatformUnreachableErr) {
      typed = HostInput::Ignored;
      break;
    }
  }
  wipeCharacters(&characters);
  return typed;
}

HostInput HostDialog::key(ControlRef field, UInt32 charCode, UInt32 modifiers) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  HostInput result = fieldInput(field);
  if (result != HostInput::Done) return result;
  return inputResult(PlatformFieldKey(field, charCode, modifiers));
}

HostInput HostDialog::takeSelection(ControlRef field, std::string *text, bool cut) {
  if (!window_) return HostInput::Closed;
  InputScope scope(*this);
  HostInput result = fieldInput(field);
  if (result != HostInput::Done) return result;
  CFStringRef selection = nullptr;
  OSStatus status = cut ? PlatformCutSelection(field, &selection) : PlatformCopySelection(field, &selection);
  if (status == noErr) *text = hostStringFromCF(selection);
  if (selection) CFRelease(selection);
  return status == kPlatformConcealedErr ? HostInput::Done : inputResult(status);
}

HostInput HostDialog::copy(ControlRef field, std::string *text) { return takeSelection(field, text, false); }

HostInput HostDialog::cut(ControlRef field, std::string *text) { return takeSelection(field, text, true); }

HostInput HostDialog::selectWord(ControlRef field, SInt32 offset) {
  if (!window_) return HostInput::Closed;
  InputScope scope(*this);
  HostInput result = fieldInput(field);
  if (result != HostInput::Done) return result;
  return inputResult(PlatformSelectWord(field, offset));
}

HostInput HostDialog::pressKey(UInt32 charCode, UInt32 modifiers) {
  if (!window_) return HostInput::Closed;
  InputScope scope(*this);
  // The Printer Features pane's list scrolls to where the key goes.
  if (frontWindow() == window_ && hostPanes_.featuresKey(charCode, modifiers)) return HostInput::Done;
  OSStatus status = PlatformWindowKey(frontWindow(), charCode, modifiers);
  return status == noErr ? HostInput::Done : HostInput::Ignored;
}

HostInput HostDialog::scroll(int rows) {
  if (!window_) return HostInput::Closed;
  if (modalWindowUp()) return HostInput::Blocked;
  InputScope scope(*this);
  return hostPanes_.scrollFeatures(rows) ? HostInput::Done : HostInput::Ignored;
}

HostInput HostDialog::closeWindow() {
  if (!window_) return HostInput::Closed;
  InputScope scope(*this);
  OSStatus status = PlatformCloseWindow(frontWindow());
  return status == noErr ? HostInput::Done : HostInput::Ignored;
}

HostInput HostDialog::paste(ControlRef field, const std::string &utf8) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  HostInput result = fieldInput(field);
  if (result != HostInput::Done) return result;
  return inputResult(PlatformPaste(field, utf8.c_str()));
}

HostInput HostDialog::select(ControlRef field, SInt32 start, SInt32 end) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  HostInput result = fieldInput(field);
  if (result != HostInput::Done) return result;
  return inputResult(PlatformSelect(field, start, end));
}

HostInput HostDialog::pressPrint() {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  return inputResult(PlatformClickControl(printButton_));
}

HostInput HostDialog::pressCancel() {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  return inputResult(PlatformClickControl(cancelButton_));
}

HostInput HostDialog::sendHelp() {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  return inputResult(PlatformSendCommand(window_, kHostHelpCommand));
}

HostInput HostDialog::choosePrinter(int index) {
  if (!isOpen()) return HostInput::Closed;
  InputScope scope(*this);
  return inputResult(PlatformChoosePopupItem(printerPopup_, index + 1));
}

HostInput HostDialog::reopen() {
  if (!isOpen()) return HostInput::Closed;
  if (modalWindowUp()) return HostInput::Blocked;
  InputScope scope(*this);
  // Only the pane on the screen is shown again.
  const PlugInIntfVTable *table = app_.plugIn().table();
  if (!paneOpen_) return HostInput::Done;
  table->Close(context_);
  table->Open(context_);
  return HostInput::Done;
}

HostInput HostDialog::sync(Boolean direction, OSStatus *status) {
  if (!isOpen()) return HostInput::Closed;
  if (modalWindowUp()) return HostInput::Blocked;
  InputScope scope(*this);
  OSStatus result = app_.plugIn().table()->Sync(context_, session_.session(), direction);
  if (status) *status = result;
  return HostInput::Done;
}

void hostWritePrintReport(HostOutput &output, const HostPrintReport &report) {
  output.line("print: accepted");
  // A held job's codes are no business of the agent's output, which a
  // session keeps in its log.
  if (!report.released)
    for (const std::string &line : report.ticketLines) output.line(line);
  if (report.jobSent) output.line((report.released ? "released: " : "job: ") + report.job);
}

void hostWriteEnding(HostOutput &output, HostEnding ending) {
  if (ending == HostEnding::Cancelled) output.line("dialog: cancelled");
}
