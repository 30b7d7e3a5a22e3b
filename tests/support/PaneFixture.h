/*
 * PaneFixture.h - a Print dialog for the Accounting pane's tests.
 *
 * Each test gets: the built plug-in bundle opened from ACCOUNTING_PLUGIN_DIR
 * (opened, not loaded: the tests call the plug-in's functions linked into
 * them, so Prologue finds the bundle by its identifier), a dialog window
 * from tests/fixtures/accounting/Dialog.bundle (a Print window with the
 * reserved parent pane and a default Print button), a print session with
 * the printer-information ticket (a fixture PPD) and an empty print-settings
 * ticket, a sink that records beeps, alerts, notices and help pages, and an
 * input pump that feeds modal runs from a script of steps.
 *
 * The dialog windows of the fixture nib:
 *   "Print"               parent pane {'TEST', 10}, Cancel 5, default Print 6
 *   "PrintWithPane"       the same, with user pane {'ORVa', 50} and the
 *                         thirteen pane controls already inside the parent
 *   "PrintWithoutDefault" like "Print", but without a default button
 *
 * A watchdog ends the test program with a message when a test runs for
 * more than a minute, so a modal run that never ends fails instead of
 * hanging.
 */
#ifndef TESTS_SUPPORT_PANEFIXTURE_H
#define TESTS_SUPPORT_PANEFIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Accounting.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

/* The path of a file under tests/fixtures/accounting/. */
std::string accountingFixturePath(const std::string &relative);
/* The path of a PPD of tests/fixtures/accounting/ppd/. */
std::string accountingPPDPath(const std::string &name);
/* A string's text as UTF-8; "" for null. */
std::string stringFromCF(CFStringRef string);
/* The bundle at path, or NULL when it cannot be opened.  The caller
 * releases it. */
CFBundleRef openBundleAt(const std::string &path);
/* The host's primary dialog extension bundle, with its help book registered
 * with the help service; NULL when it cannot be opened.  The caller
 * releases it. */
CFBundleRef openPrimaryHelpBundle();
/* An event of this class and kind about control (no direct object when
 * control is NULL).  The caller releases it. */
EventRef makeControlEvent(UInt32 eventClass, UInt32 eventKind, ControlRef control);
/* A process-command event carrying commandID.  The caller releases it. */
EventRef makeCommandEvent(UInt32 commandID);

/* What the platform showed a person during a test. */
struct SinkRecord {
  int beeps = 0;
  std::vector<std::string> alerts;                            /* message texts */
  std::vector<std::pair<std::string, std::string>> notices;   /* header, message */
  std::vector<std::pair<std::string, std::string>> helpPages; /* book, page */
  std::vector<int> levels; /* the level of each alert and notice, in order (0 stop) */
  void clear();
};

/* Signature of the fixture dialog's own controls. */
static const OSType kFixtureDialogSignature = FOUR_CC("TEST");
enum { kFixtureParentPaneID = 10, kFixtureCancelButtonID = 5, kFixturePrintButtonID = 6 };

class PaneFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  /* ---- The dialog and the session ---- */

  /* Replaces the dialog window by a new one made from the fixture nib
   * window windowName; parentPane and printButton follow. */
  void createDialog(const char *windowName);
  /* Points the printer-information ticket at a PPD file (any path). */
  void setPrinterPPD(const std::string &path);
  /* Stores a bundle on the Print button as the primary extension's
   * property ('OPDE', 'MBND'); null removes it. */
  void setPrimaryBundle(CFBundleRef primary);
  /* The fixture dialog's control {'TEST', id}, or null. */
  ControlRef dialogControl(SInt32 id) const;
  /* The pane control {'ORVa', id} in window (the dialog when null), or null. */
  ControlRef paneControl(SInt32 id, WindowRef window = nullptr) const;
  /* Fills the context's control fields from the dialog window by ID, the
   * way pane construction does, for tests that need the pane's controls
   * without building it (use with "PrintWithPane"). */
  void bindPaneControls();

  /* ---- Entry points, on the fixture's context and session ---- */

  /* Prologue into context and the outputs below. */
  OSStatus runPrologue();
  /* Initialize with parentPane and the session. */
  OSStatus runInitialize();
  OSStatus runOpen();
  OSStatus runClose();
  /* Terminate; context is null afterwards. */
  OSStatus runTerminate();
  OSStatus runSync(Boolean direction);
  /* Prologue, Initialize and Open, each expected to succeed. */
  void startPane();

  /* ---- Input for modal runs ---- */

  using InputStep = std::function<void()>;
  /* Each time a modal run asks for input, the next step runs (for example
   * a PlatformClickControl or PlatformKey on the front window).  A run
   * that asks for more input than scripted fails the test, unless
   * allowDryInput is set, and ends with the pump's error. */
  void scriptInput(std::vector<InputStep> steps);
  size_t inputStepsLeft() const { return inputSteps.size() - nextInputStep; }
  bool allowDryInput = false;

  /* ---- Ticket helpers (print-settings ticket) ---- */

  void putTicketInt(CFStringRef key, SInt32 value);
  void putTicketString(CFStringRef key, const char *value);
  /* True, and *value set, when the item exists as an integer. */
  bool ticketInt(CFStringRef key, SInt32 *value) const;
  /* True, and *value set, when the item exists as a string. */
  bool ticketString(CFStringRef key, std::string *value) const;

  CFBundleRef bundle = nullptr;       /* the built plug-in bundle */
  CFBundleRef dialogBundle = nullptr; /* the fixture bundle with Dialog.nib */
  WindowRef dialog = nullptr;
  ControlRef parentPane = nullptr;
  ControlRef printButton = nullptr; /* the nib's Print button, default or not */
  PMPrintSession session = nullptr;
  PMTicketRef printerInfo = 0;
  PMTicketRef settings = 0;

  AccountingContextPtr context = nullptr;
  OSType creator = 0;
  CFStringRef userOptionKind = nullptr;
  CFStringRef title = nullptr;
  UInt32 maxH = 0;
  UInt32 maxV = 0;

  SinkRecord sink;

private:
  static OSStatus pumpInput(void *userData);
  std::vector<InputStep> inputSteps;
  size_t nextInputStep = 0;
};

#endif
