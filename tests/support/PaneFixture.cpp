/*
 * PaneFixture.cpp - the Print dialog, session, sink and input pump of the
 * Accounting pane's tests.
 */
#include "PaneFixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

/* Ends the program when one test runs too long: a modal run that never
 * quits must fail the suite, not hang it. */
class Watchdog {
public:
  // The name is this object's own copy, which the watching thread reads only if it has to print
  // its message.
  explicit Watchdog(std::string name) : testName(std::move(name)), thread([this] { watch(); }) {}
  // Calls the watch off: sets finished, wakes the waiter and joins it, so the members outlive the
  // thread that uses them.
  ~Watchdog() {
    {
      // Setting the flag under the mutex means the watcher either sees it before it sleeps or is
      // asleep and gets the notification. The scope ends first so that the woken thread can take
      // the mutex at once.
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    wake.notify_all();
    thread.join();
  }

private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex);
    // With a predicate, wait_for returns the predicate's last value, so a spurious wake-up goes
    // back to waiting. It is false only when the 60 seconds have passed and finished is still
    // unset.
    if (!wake.wait_for(lock, std::chrono::seconds(60), [this] { return finished; })) {
      fprintf(stderr, "watchdog: %s did not finish within 60 seconds (a modal run that never ends?)\n",
              testName.c_str());
      fflush(stderr);
      // The test is still running on another thread, so the process ends without running
      // destructors or exit handlers. _Exit need not flush streams either, hence the flush before
      // it.
      _Exit(1);
    }
  }

  std::string testName;
  std::mutex mutex;
  std::condition_variable wake;
  // Read and written only with mutex held.
  bool finished = false;
  // Must stay the last member: members are built in the order of declaration, and the thread
  // starts using the mutex, the condition and the flag as soon as it exists.
  std::thread thread;
};

// Set only while a test runs: SetUp makes it and TearDown deletes it.
Watchdog *gWatchdog = nullptr;

// In each of these recorders userData is the SinkRecord that SetUp put into the sink.
void recordBeep(void *userData) { static_cast<SinkRecord *>(userData)->beeps++; }

// Alerts and notices share levels, so its indexes do not match those of alerts alone: a notice
// followed by an alert leaves two levels, with the alert's at index 1 but its text at alerts[0].
void recordAlert(void *userData, SInt16 level, CFStringRef message, CFStringRef explanation) {
  (void)explanation;
  static_cast<SinkRecord *>(userData)->alerts.push_back(stringFromCF(message));
  static_cast<SinkRecord *>(userData)->levels.push_back(level);
}

void recordNotice(void *userData, SInt16 level, CFStringRef header, CFStringRef message) {
  static_cast<SinkRecord *>(userData)->levels.push_back(level);
  static_cast<SinkRecord *>(userData)->notices.emplace_back(stringFromCF(header), stringFromCF(message));
}

// Keeps the book and page that were asked for. The resolved file is not recorded, so tests cannot
// check it here.
void recordHelp(void *userData, CFStringRef bookName, CFStringRef pagePath, const char *resolvedFile) {
  (void)resolvedFile;
  static_cast<SinkRecord *>(userData)->helpPages.emplace_back(stringFromCF(bookName), stringFromCF(pagePath));
}

}  // namespace

CFBundleRef openBundleAt(const std::string &path) {
  // The final true marks the path as a folder, which a bundle is.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(NULL, reinterpret_cast<const UInt8 *>(path.c_str()),
                                                         (CFIndex)path.size(), true);
  if (url == NULL) return NULL;
  CFBundleRef result = CFBundleCreate(NULL, url);
  // Released on success and failure alike; the result may be NULL and goes to the caller as it is.
  CFRelease(url);
  return result;
}

CFBundleRef openPrimaryHelpBundle() {
  std::string path = std::string(HOST_RESOURCES_DIR) + "/PrimaryPDE.bundle";
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(NULL, reinterpret_cast<const UInt8 *>(path.c_str()),
                                                         (CFIndex)path.size(), true);
  if (url == NULL) return NULL;
  CFBundleRef primary = CFBundleCreate(NULL, url);
  // Registration takes the folder's URL rather than the bundle, so it has to come before the
  // release below.
  AHRegisterHelpBookWithURL(url);
  CFRelease(url);
  return primary;
}

std::string accountingFixturePath(const std::string &relative) {
  return std::string(TEST_FIXTURES_DIR) + "/accounting/" + relative;
}

std::string accountingPPDPath(const std::string &name) { return accountingFixturePath("ppd/" + name); }

std::string stringFromCF(CFStringRef string) {
  if (string == NULL) return std::string();
  // The copy belongs to this function, so its text goes into the std::string before it is freed. A
  // failed copy gives "", and free accepts the NULL.
  char *utf8 = PlatformStringCopyUTF8(string);
  std::string result = utf8 != NULL ? utf8 : "";
  free(utf8);
  return result;
}

EventRef makeControlEvent(UInt32 eventClass, UInt32 eventKind, ControlRef control) {
  EventRef event = NULL;
  CreateEvent(NULL, eventClass, eventKind, 0, 0, &event);
  // The parameter's value is the reference itself, so the address of the local variable and the
  // size of a pointer are passed.
  if (control != NULL) SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(control), &control);
  return event;
}

EventRef makeCommandEvent(UInt32 commandID) {
  EventRef event = NULL;
  CreateEvent(NULL, kEventClassCommand, kEventProcessCommand, 0, 0, &event);
  HICommand command;
  // Zeroes the fields besides commandID, so that no stray stack bytes travel in the event.
  memset(&command, 0, sizeof(command));
  command.commandID = commandID;
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof(command), &command);
  return event;
}

// Lets a test forget what its earlier steps showed and check only what follows.
void SinkRecord::clear() {
  beeps = 0;
  alerts.clear();
  notices.clear();
  helpPages.clear();
  levels.clear();
}

void PaneFixture::SetUp() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Started before anything else, so that the time limit covers the set-up too.
  gWatchdog = new Watchdog(std::string(info->test_suite_name()) + "." + info->name());

  // These globals outlive the fixture object; resetting them keeps one test's values out of the
  // next.
  gContext = nullptr;
  gMaxChars = 0;

  // The empty braces leave null any handler that is not assigned below.
  PlatformSink recorder = {};
  recorder.userData = &sink;
  recorder.beep = recordBeep;
  recorder.alert = recordAlert;
  recorder.notice = recordNotice;
  recorder.help = recordHelp;
  PlatformSetSink(&recorder);
  PlatformSetInputPump(pumpInput, this);

  bundle = openBundleAt(ACCOUNTING_PLUGIN_DIR);
  // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs, which is why
  // TearDown checks what was really made.
  ASSERT_NE(bundle, nullptr) << "the built bundle " << ACCOUNTING_PLUGIN_DIR << " cannot be opened";
  dialogBundle = openBundleAt(accountingFixturePath("Dialog.bundle"));
  ASSERT_NE(dialogBundle, nullptr) << "the fixture bundle Dialog.bundle cannot be opened";

  ASSERT_EQ(PlatformPrintSessionCreate(&session), noErr);
  ASSERT_EQ(PlatformTicketCreate(&printerInfo), noErr);
  ASSERT_EQ(PlatformTicketCreate(&settings), noErr);
  ASSERT_EQ(PlatformSessionSetTicket(session, CFSTR(kPMPrinterInfoTicketKey), printerInfo), noErr);
  ASSERT_EQ(PlatformSessionSetTicket(session, CFSTR(kPMPrintSettingsTicketKey), settings), noErr);
  setPrinterPPD(accountingPPDPath("maker.ppd"));

  // Needs dialogBundle, which holds the nib.
  createDialog("Print");
}

void PaneFixture::TearDown() {
  // Comes first, while the window, session and bundles that the pane may use still exist. A test
  // that has already called runTerminate left context null, so Terminate does not run twice.
  if (context != nullptr) runTerminate();
  // Switches the injected failures off for later tests. Coming after Terminate, it leaves that
  // call under whatever faults the test had set.
  PlatformFailAllocationsAfter(-1);
  PlatformTicketFailWritesAfter(-1);

  if (dialog != nullptr) DisposeWindow(dialog);
  dialog = nullptr;
  if (session != nullptr) PlatformPrintSessionRelease(session);
  session = nullptr;
  PlatformTicketRelease(printerInfo);
  PlatformTicketRelease(settings);
  if (dialogBundle != nullptr) CFRelease(dialogBundle);
  if (bundle != nullptr) CFRelease(bundle);

  // Pump and sink point into this fixture, so they must go before it is destroyed. Until here,
  // whatever the steps above showed still reached the record.
  PlatformSetInputPump(NULL, NULL);
  PlatformSetSink(NULL);
  gContext = nullptr;

  // Deleted last so that a hang during the clean-up is caught too.
  delete gWatchdog;
  gWatchdog = nullptr;
}

void PaneFixture::createDialog(const char *windowName) {
  // The old window's controls go with it, so the references to them are cleared before anything
  // can fail below. Control fields of context are not refreshed: call bindPaneControls again after
  // replacing the window.
  if (dialog != nullptr) DisposeWindow(dialog);
  dialog = nullptr;
  parentPane = nullptr;
  printButton = nullptr;

  IBNibRef nib = NULL;
  ASSERT_EQ(CreateNibReferenceWithCFBundle(dialogBundle, CFSTR("Dialog"), &nib), noErr);
  CFStringRef name = CFStringCreateWithCString(NULL, windowName, kCFStringEncodingUTF8);
  // The status is checked only after the name and the nib reference are released, so a failure
  // leaks neither.
  OSStatus status = CreateWindowFromNib(nib, name, &dialog);
  CFRelease(name);
  DisposeNibReference(nib);
  ASSERT_EQ(status, noErr) << "fixture window " << windowName;
  ShowWindow(dialog);

  parentPane = dialogControl(kFixtureParentPaneID);
  printButton = dialogControl(kFixturePrintButtonID);
  ASSERT_NE(parentPane, nullptr);
  ASSERT_NE(printButton, nullptr);
}

void PaneFixture::setPrinterPPD(const std::string &path) {
  // Written unlocked, so that a later call can replace the path.
  ASSERT_EQ(PMTicketSetCString(printerInfo, kTicketClientName, CFSTR(kPMPPDFilePathKey), path.c_str(), false), noErr);
}

void PaneFixture::setPrimaryBundle(CFBundleRef primary) {
  if (primary == nullptr) {
    RemoveControlProperty(printButton, kPrimaryPDEPropertyCreator, kPrimaryPDEPropertyTag);
    return;
  }
  // Stores the pointer itself and retains nothing here, so the caller keeps the bundle alive while
  // the button carries it.
  ASSERT_EQ(
      SetControlProperty(printButton, kPrimaryPDEPropertyCreator, kPrimaryPDEPropertyTag, sizeof primary, &primary),
      noErr);
}

ControlRef PaneFixture::dialogControl(SInt32 id) const {
  // Signature and number must both match, so a pane control with the same number is not found
  // here.
  ControlID controlID = {kFixtureDialogSignature, id};
  ControlRef control = NULL;
  if (GetControlByID(dialog, &controlID, &control) != noErr) return nullptr;
  return control;
}

ControlRef PaneFixture::paneControl(SInt32 id, WindowRef window) const {
  ControlID controlID = {kAccountingSignature, id};
  ControlRef control = NULL;
  if (GetControlByID(window != nullptr ? window : dialog, &controlID, &control) != noErr) return nullptr;
  return control;
}

void PaneFixture::bindPaneControls() {
  ASSERT_NE(context, nullptr) << "bindPaneControls needs a context (runPrologue first)";
  context->accountingUserPane = paneControl(kAccountingUserPaneID);
  context->accountingPopupRef = paneControl(kAccountingPopupID);
  context->iconRef = paneControl(kAccountingIconID);
  context->promptIDRef = paneControl(kPromptRadioID);
  context->useDefaultIDRef = paneControl(kUseDefaultRadioID);
  context->concealUserIDRef = paneControl(kConcealUserCheckID);
  context->concealAccountIDRef = paneControl(kConcealAccountCheckID);
  context->userIDRef = paneControl(kUserIDFieldID);
  context->accountIDTextRef = paneControl(kAccountIDTextID);
  context->accountIDRef = paneControl(kAccountIDFieldID);
  context->userIDTextRef = paneControl(kUserIDTextID);
  context->accountingNoAccountingTextRef = paneControl(kNoAccountingTextID);
  context->accountingTypePopupRef = paneControl(kAccountingTypePopupID);
  context->accountingTypeTextRef = paneControl(kAccountingTypeTextID);
  // Only the user pane is checked, after all the lookups: its absence shows that the wrong fixture
  // window is open. The other fields may be null without failing here.
  ASSERT_NE(context->accountingUserPane, nullptr) << "the dialog holds no pane; use \"PrintWithPane\"";
}

OSStatus PaneFixture::runPrologue() {
  PMPDEContext made = nullptr;
  OSStatus status = Prologue(&made, &creator, &userOptionKind, &title, &maxH, &maxV);
  // On failure context keeps its old value, so TearDown does not terminate a context that was
  // never made.
  if (status == noErr) context = static_cast<AccountingContextPtr>(made);
  return status;
}

OSStatus PaneFixture::runInitialize() {
  // Initialize needs somewhere to put its flags; they are dropped, so a test that wants them must
  // call it directly.
  PMPDEFlags flags = 0;
  return Initialize(context, &flags, nullptr, parentPane, session);
}

OSStatus PaneFixture::runOpen() { return Open(context); }

OSStatus PaneFixture::runClose() { return Close(context); }

OSStatus PaneFixture::runTerminate() {
  OSStatus status = Terminate(context, noErr);
  // Cleared whatever the status, so that TearDown cannot terminate the same context again.
  context = nullptr;
  title = nullptr;
  return status;
}

OSStatus PaneFixture::runSync(Boolean direction) { return Sync(context, session, direction); }

// Stops at the first failure, since Initialize and Open work on the context that Prologue made.
// The ASSERTs return only from this helper, not from the test that called it.
void PaneFixture::startPane() {
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_EQ(runInitialize(), noErr);
  ASSERT_EQ(runOpen(), noErr);
}

void PaneFixture::scriptInput(std::vector<InputStep> steps) {
  // Replaces the whole script: steps of the old one that have not run are dropped.
  inputSteps = std::move(steps);
  nextInputStep = 0;
}

OSStatus PaneFixture::pumpInput(void *userData) {
  PaneFixture *fixture = static_cast<PaneFixture *>(userData);
  // With three steps scripted, the fourth request finds nextInputStep at 3 and gets the quit
  // error, which ends the modal run instead of leaving it waiting.
  if (fixture->nextInputStep >= fixture->inputSteps.size()) {
    if (!fixture->allowDryInput)
      ADD_FAILURE() << "a modal run asked for input after the " << fixture->inputSteps.size() << " scripted steps";
    return eventLoopQuitErr;
  }
  /* Taken out first: a step may script more input. */
  InputStep step = fixture->inputSteps[fixture->nextInputStep++];
  // Runs a copy with the index already moved on: a scriptInput inside the step replaces the
  // vector, which would destroy the function being run, and sets the index back to 0.
  step();
  return noErr;
}

void PaneFixture::putTicketInt(CFStringRef key, SInt32 value) {
  ASSERT_EQ(PMTicketSetSInt32(settings, kTicketClientName, key, value, false), noErr);
}

void PaneFixture::putTicketString(CFStringRef key, const char *value) {
  ASSERT_EQ(PMTicketSetCString(settings, kTicketClientName, key, value, false), noErr);
}

// False for a missing item and for a string item alike.
bool PaneFixture::ticketInt(CFStringRef key, SInt32 *value) const {
  return PMTicketGetSInt32(settings, kPMTopLevel, kPMNodeIndexTop, key, value) == noErr;
}

bool PaneFixture::ticketString(CFStringRef key, std::string *value) const {
  /* Large enough for any value the tests write. */
  char buffer[1024];
  // A text of more than 1023 bytes comes back cut, not as a failure.
  if (PMTicketGetCString(settings, kPMTopLevel, kPMNodeIndexTop, key, sizeof buffer, kCFStringEncodingUTF8, buffer) !=
      noErr)
    return false;
  *value = buffer;
  return true;
}
