// Open: the pane built from the bundle's nib into the dialog's reserved
// pane, once per context, with its controls found, filled and wired.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageImportManager.h"
#include "PaneFixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the pane's Open call through the fixture and checks what it leaves in the dialog: the
// place of the pane, its controls, texts and handlers, and the status when something is missing. A
// pane goes through Prologue, Initialize, Open, Close and Terminate in that order, and tests that
// need a special state change the context between Initialize and Open. The flag
// context->initialized separates an Open that builds the pane from a later one that leaves the
// controls alone. Small nibs written to disk serve the geometry and missing-pane cases, while the
// layout tests measure the windows of the fixture's own bundle.
std::string rectText(const Rect &r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

// A bundle in a temporary folder whose Accounting.nib holds only the
// template window, with a pane of the given bounds (or none).
class TemplateBundle {
public:
  // Writes the nib as a plist by hand and then opens the folder as a bundle. The picture is nested
  // in the pane's own Controls array, so it becomes embedded in the pane; a picture given without
  // a pane is therefore ignored. With no pane the window's Controls array stays empty.
  TemplateBundle(const Rect *pane, const Rect *picture) {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/accounting_open_test.XXXXXX";
    const char *made = mkdtemp(pattern);
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_NE(made, nullptr);
    dir_ = made ? made : "/tmp";
    fs::path resources = fs::path(dir_) / "Template.bundle" / "Contents" / "Resources";
    fs::create_directories(resources);
    std::ofstream nib(resources / "Accounting.nib");
    nib << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Windows</key><dict>"
           "<key>Window</key><dict><key>Bounds</key>"
        << bounds({0, 0, 600, 800}) << "<key>Controls</key><array>";
    if (pane != nullptr) {
      // The pane carries signature ORVa and ID 50, the pair by which the test later finds it
      // through kAccountingUserPaneID. Its dictionary is left open here so that the picture can go
      // inside.
      nib << "<dict><key>Kind</key><string>userPane</string><key>Signature</key><string>ORVa</string>"
             "<key>ID</key><integer>50</integer><key>Bounds</key>"
          << bounds(*pane) << "<key>Controls</key><array>";
      if (picture != nullptr)
        nib << "<dict><key>Kind</key><string>userPane</string><key>Signature</key><string>ORVa</string>"
               "<key>ID</key><integer>101</integer><key>Bounds</key>"
            << bounds(*picture) << "</dict>";
      nib << "</array></dict>";
    }
    nib << "</array></dict></dict></dict></plist>\n";
    // Closing flushes the text to disk; the bundle is opened just below, and the nib must be
    // complete by the time Open reads it.
    nib.close();
    std::string path = (fs::path(dir_) / "Template.bundle").string();
    bundle = openBundleAt(path);
    EXPECT_NE(bundle, nullptr);
  }
  ~TemplateBundle() {
    if (bundle) CFRelease(bundle);
    // With an error_code argument a failed removal is reported there instead of as a
    // filesystem_error, which must not leave a destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  CFBundleRef bundle = nullptr;

private:
  // The order is top, left, bottom, right, as in Rect. A pane of 51 by 201 at the origin is thus
  // written as 0, 0, 51, 201.
  static std::string bounds(const Rect &r) {
    return "<array><integer>" + std::to_string(r.top) + "</integer><integer>" + std::to_string(r.left) +
           "</integer><integer>" + std::to_string(r.bottom) + "</integer><integer>" + std::to_string(r.right) +
           "</integer></array>";
  }
  std::string dir_;
};

class AccountingOpenTest : public PaneFixture {
protected:
  // Fills the job ticket, so it has to run before Initialize and Open for the values to reach the
  // pane. Neither code is concealed, and both default codes are present; cases vary just the mode,
  // prompting and account type.
  void putSettings(SInt32 mode, SInt32 prompt, SInt32 accountType) {
    putTicketInt(kTicketKeyEnabled, mode);
    putTicketInt(kTicketKeyPrompt, prompt);
    putTicketInt(kTicketKeyConcealUser, 0);
    putTicketInt(kTicketKeyConcealAccount, 0);
    putTicketInt(kTicketKeyAccountType, accountType);
    putTicketString(kTicketKeyUserID, "alice");
    putTicketString(kTicketKeyAccountID, "ledger");
  }
  // Starts over on a fresh dialog, so no case sees an earlier pane.
  void restart(SInt32 mode, SInt32 prompt, SInt32 accountType) {
    // The old context is ended before its dialog is replaced. The check lets a test call restart
    // first thing, when there is no context yet.
    if (context != nullptr) runTerminate();
    createDialog("Print");
    putSettings(mode, prompt, accountType);
    startPane();
  }
  std::string fieldText(ControlRef field) {
    // Starts as an empty string, so the result is valid text even if nothing is copied in. One
    // byte of the buffer is held back for the terminator.
    char text[kCodeBufferSize] = "";
    codeStringFromField(field, kControlEditTextTextTag, text, kCodeBufferSize - 1);
    return text;
  }
  // With a null array and zero capacity the call copies nothing and just returns how many controls
  // the window has.
  ItemCount dialogControlCount() { return PlatformWindowGetControls(dialog, NULL, 0); }
  // The status shows whether the help handler is installed on the dialog: paramErr means it took
  // the command but had no help book to open, eventNotHandledErr means nobody took it. Tests use
  // this to follow registration across Open and Close.
  OSStatus sendHelpCommand() {
    EventRef event = makeCommandEvent(kAccountingHelpCommand);
    OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(dialog));
    ReleaseEvent(event);
    return status;
  }
};

// Each side is placed at parent start + parent size / 2 - pane size / 2, with both halves
// truncated separately. For the first case left is 20 + 400 / 2 - 201 / 2 = 20 + 200 - 100 = 120.
// Halving the difference instead would give 20 + 199 / 2 = 119, so this case tells the two
// formulas apart. A pane larger than its parent gets a negative offset: 20 + 200 - 250 = -30.
TEST_F(AccountingOpenTest, ThePaneIsCentredOnTheParentWithEachHalfTruncatedOnItsOwn) {
  struct Case {
    const char *what;
    Rect parent;
    Rect pane;  // in the template window
    SInt16 left, top;
  } cases[] = {
      {"201 x 51 in 40,20,140,420", {40, 20, 140, 420}, {0, 0, 51, 201}, 120, 65},
      {"200 x 50 in 40,20,140,420", {40, 20, 140, 420}, {0, 0, 50, 200}, 120, 65},
      {"the template's own place does not matter", {40, 20, 140, 420}, {30, 70, 80, 270}, 120, 65},
      {"odd parent", {41, 21, 142, 422}, {0, 0, 51, 201}, 121, 66},
      {"taller than the parent", {40, 20, 140, 420}, {0, 0, 150, 378}, 31, 15},
      {"larger than the parent both ways", {40, 20, 140, 420}, {0, 0, 300, 500}, -30, -60},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A 32 by 32 picture, 4 down and 6 across from the pane's corner. The offset is taken from the
    // pane's template position, so it should read the same after the pane has moved.
    Rect picture = {(SInt16)(c.pane.top + 4), (SInt16)(c.pane.left + 6), (SInt16)(c.pane.top + 36),
                    (SInt16)(c.pane.left + 38)};
    TemplateBundle templateBundle(&c.pane, &picture);
    if (context != nullptr) runTerminate();
    createDialog("Print");
    // The parent gets its bounds before Open runs, since the pane is centred on them at that
    // moment.
    SetControlBounds(parentPane, &c.parent);
    ASSERT_EQ(runPrologue(), noErr);
    ASSERT_EQ(runInitialize(), noErr);
    // Swapped in after Initialize and before Open, so that the pane is built from the small nib.
    // That nib has none of the popups or code fields, and Open still returns noErr as long as the
    // pane itself is there.
    context->theBundleRef = templateBundle.bundle;
    EXPECT_EQ(runOpen(), noErr);

    ControlRef pane = paneControl(kAccountingUserPaneID);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(context->accountingUserPane, pane);
    Rect got = {0, 0, 0, 0};
    GetControlBounds(pane, &got);
    // The size must be kept while the place changes: height 51 placed at top 65 gives bottom 116.
    Rect expected = {c.top, c.left, (SInt16)(c.top + c.pane.bottom - c.pane.top),
                     (SInt16)(c.left + c.pane.right - c.pane.left)};
    EXPECT_EQ(rectText(got), rectText(expected));
    EXPECT_EQ(PlatformGetControlEmbedder(pane), parentPane);
    EXPECT_TRUE(IsControlVisible(pane));
    // What the pane embeds moves with it.
    Rect gotPicture = {0, 0, 0, 0};
    GetControlBounds(context->iconRef, &gotPicture);
    EXPECT_EQ(gotPicture.top - got.top, 4);
    EXPECT_EQ(gotPicture.left - got.left, 6);
    EXPECT_EQ(PlatformGetWindows(NULL, 0), 1u) << "the template window is gone";
    // Ends the context while templateBundle is still in scope, because the context points at a
    // bundle that is released at the end of this pass.
    runTerminate();
  }
}

TEST_F(AccountingOpenTest, TheFirstOpenFindsFillsAndWiresEveryPaneControl) {
  restart(kAccountingGeneral, 0, 2);
  EXPECT_TRUE(context->initialized);
  // Pairs a control ID with the context member that should hold it, as a pointer to member, so one
  // loop can check the whole set. The table has 14 rows: the pane and the 13 controls inside it.
  struct Field {
    SInt32 id;
    ControlRef AccountingContext::*field;
  } fields[] = {
      {kAccountingUserPaneID, &AccountingContext::accountingUserPane},
      {kAccountingPopupID, &AccountingContext::accountingPopupRef},
      {kAccountingIconID, &AccountingContext::iconRef},
      {kNoAccountingTextID, &AccountingContext::accountingNoAccountingTextRef},
      {kAccountingTypePopupID, &AccountingContext::accountingTypePopupRef},
      {kAccountingTypeTextID, &AccountingContext::accountingTypeTextRef},
      {kPromptRadioID, &AccountingContext::promptIDRef},
      {kUseDefaultRadioID, &AccountingContext::useDefaultIDRef},
      {kConcealUserCheckID, &AccountingContext::concealUserIDRef},
      {kConcealAccountCheckID, &AccountingContext::concealAccountIDRef},
      {kUserIDTextID, &AccountingContext::userIDTextRef},
      {kUserIDFieldID, &AccountingContext::userIDRef},
      {kAccountIDTextID, &AccountingContext::accountIDTextRef},
      {kAccountIDFieldID, &AccountingContext::accountIDRef},
  };
  for (const Field &f : fields) {
    ControlRef control = paneControl(f.id);
    // Stops at a missing control. Without this a null lookup would compare equal to a null context
    // member and the next check would pass for the wrong reason.
    ASSERT_NE(control, nullptr) << "control " << f.id;
    EXPECT_EQ(context->*(f.field), control) << "control " << f.id;
    EXPECT_EQ(GetControlOwner(control), dialog) << "control " << f.id;
  }
  EXPECT_EQ(PlatformWindowGetControls(dialog, NULL, 0), 3u + 1u + 13u) << "the dialog's own, the pane, its 13";

  // The key filter on both code fields.
  for (ControlRef field : {context->userIDRef, context->accountIDRef}) {
    // Set to NULL first, so a call that fails to fill it cannot look like a match with
    // accountKeyFilter.
    ControlKeyFilterUPP filter = NULL;
    EXPECT_EQ(
        GetControlData(field, kAccountingControlPart, kControlEditTextKeyFilterTag, sizeof(filter), &filter, NULL),
        noErr);
    EXPECT_EQ(filter, &accountKeyFilter);
  }
  // The control-hit handler on the pane.
  EXPECT_EQ(PlatformChoosePopupItem(context->accountingPopupRef, 1), eventNotHandledErr);
  // Choosing an item changes acctEnabled through the pane's handler, which proves it is wired. The
  // handler reports eventNotHandledErr even though it acted, so the event can travel on.
  EXPECT_EQ(context->acctEnabled, kAccountingOff);
  // The draw handler on the picture: drawing it paints a picture, not just
  // the background.
  Rect area = {0, 0, 0, 0};
  GetControlBounds(context->iconRef, &area);
  // Wipes the icon's area to plain background first; any other colour found there afterwards must
  // come from the Draw1Control call.
  PlatformPortFillRect(GetWindowPort(dialog), &area, kPlatformWindowBackground);
  Draw1Control(context->iconRef);
  SInt16 width = 0;
  // The pixels form one array for the whole port, row after row, so width is the row stride: the
  // pixel at row v, column h is at v * width + h.
  UInt32 *pixels = PlatformPortGetPixels(GetWindowPort(dialog), &width, NULL);
  int painted = 0;
  for (int v = area.top; v < area.bottom; ++v)
    for (int h = area.left; h < area.right; ++h)
      if (pixels[v * width + h] != kPlatformWindowBackground) ++painted;
  // A threshold and not an exact number keeps the test independent of the artwork, while a few
  // stray pixels would not satisfy it.
  EXPECT_GT(painted, 100);
}

// Hiding the menu item must not disturb the value: a ticket that already asks for mode 2 still
// shows 2 in the popup. The pair {2, 1} repeats that mode with another type, so the two popups
// cannot simply be mirroring each other.
TEST_F(AccountingOpenTest, ThePopupsShowTheSettingsAndTallyboxIsHiddenFromTheMenuInEveryMode) {
  struct Case {
    SInt32 mode, accountType;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {2, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " type " + std::to_string(c.accountType));
    restart(c.mode, 0, c.accountType);
    EXPECT_EQ(GetControlValue(context->accountingPopupRef), c.mode);
    EXPECT_EQ(GetControlValue(context->accountingTypePopupRef), c.accountType);
    MenuRef menu = PlatformGetControlMenu(context->accountingPopupRef);
    ASSERT_NE(menu, nullptr);
    MenuItemAttributes attributes = 0;
    for (MenuItemIndex item = 1; item <= 3; ++item) {
      EXPECT_EQ(GetMenuItemAttributes(menu, item, &attributes), noErr);
      // An equality of two booleans checks both directions at once: the Tallybox item must be
      // hidden, and the other two must not be.
      EXPECT_EQ((attributes & kMenuItemAttrHidden) != 0, item == kTallyboxMenuItem) << "item " << item;
    }
  }
}

TEST_F(AccountingOpenTest, TheDefaultCodesAreShownOnlyWhenTheyAreInUse) {
  restart(kAccountingGeneral, 0, 2);
  EXPECT_EQ(fieldText(context->userIDRef), "alice");
  EXPECT_EQ(fieldText(context->accountIDRef), "ledger");

  runTerminate();
  createDialog("Print");
  putSettings(kAccountingGeneral, 1, 2);
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_EQ(runInitialize(), noErr);
  // Stored codes are planted after Initialize and before Open. With prompting on, Open has real
  // text it could show, so the empty fields checked below mean it chose not to.
  strcpy(context->defUserID, "stored-user");
  strcpy(context->defAcctID, "stored-account");
  ASSERT_EQ(runOpen(), noErr);
  EXPECT_EQ(fieldText(context->userIDRef), "") << "with prompting the fields keep the nib's text";
  EXPECT_EQ(fieldText(context->accountIDRef), "");
}

TEST_F(AccountingOpenTest, ALaterOpenOnlyRegistersTheHelpHandlerAndReadsThePrimaryBundle) {
  restart(kAccountingGeneral, 0, 2);
  // The pointer is kept to show later that a second Open reuses this manager and does not make
  // another.
  ImageImportManager *manager = context->imageImporter;
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::fsSpecs, kAccountingOnPicture));
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::fsSpecs, CFSTR("Resources/Accounting-Off.gif")));
  ItemCount controls = dialogControlCount();

  EXPECT_EQ(sendHelpCommand(), paramErr) << "the help handler answers (no book)";
  ASSERT_EQ(runClose(), noErr);
  EXPECT_EQ(sendHelpCommand(), eventNotHandledErr) << "Close removed it";

  // Changes since the first Open survive a later one.
  SetControlValue(context->accountingPopupRef, kAccountingOff);
  codeStringToField(context->userIDRef, "typed");
  CFBundleRef primary = dialogBundle;
  setPrimaryBundle(primary);
  // This Open finds initialized set. It takes up the primary bundle and puts the help handler
  // back, but the control count, popup value and typed text stay as they were.
  EXPECT_EQ(runOpen(), noErr);
  EXPECT_EQ(context->primaryPDEBundle, primary);
  EXPECT_EQ(sendHelpCommand(), paramErr) << "registered again";
  EXPECT_EQ(dialogControlCount(), controls);
  EXPECT_EQ(context->imageImporter, manager) << "the manager is made once";
  EXPECT_EQ(GetControlValue(context->accountingPopupRef), kAccountingOff);
  EXPECT_EQ(fieldText(context->userIDRef), "typed");

  // A missing property leaves the bundle as it was.
  setPrimaryBundle(nullptr);
  // Close comes first so that the handler is removed before Open registers it again; each Open in
  // this test is paired this way.
  ASSERT_EQ(runClose(), noErr);
  EXPECT_EQ(runOpen(), noErr);
  EXPECT_EQ(context->primaryPDEBundle, primary);
}

TEST_F(AccountingOpenTest, AManagerThatExistsIsKept) {
  putSettings(kAccountingGeneral, 0, 2);
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_EQ(runInitialize(), noErr);
  // A zeroed FSRef names no folder, so this manager registers no pictures. The empty fsSpecs table
  // then serves as a marker: had Open made its own manager, the picture entries would be in it.
  FSRef none;
  memset(&none, 0, sizeof(none));
  ImageImportManager *existing = new ImageImportManager(none);
  context->imageImporter = existing;
  ASSERT_EQ(runOpen(), noErr);
  EXPECT_EQ(context->imageImporter, existing);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::fsSpecs), 0);
}

TEST_F(AccountingOpenTest, OpenOnAnUnconnectedContextBuildsNothingAndFails) {
  ItemCount controls = dialogControlCount();
  // Another maker's printer: Initialize leaves the context unconnected.
  setPrinterPPD(accountingPPDPath("other.ppd"));
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_EQ(runInitialize(), noErr);
  ASSERT_EQ(context->parentUserPane, nullptr);
  // With no parent pane there is nowhere to build, and Open returns paramErr before making the
  // image manager or the template window. As initialized stays false, the Open after Close tries
  // again and fails in the same way. Close and Terminate must still succeed on such a context.
  EXPECT_EQ(runOpen(), paramErr);
  EXPECT_FALSE(context->initialized);
  EXPECT_EQ(context->imageImporter, nullptr);
  EXPECT_EQ(dialogControlCount(), controls);
  EXPECT_EQ(PlatformGetWindows(NULL, 0), 1u);
  EXPECT_EQ(runClose(), noErr);
  EXPECT_EQ(runOpen(), paramErr);
  EXPECT_EQ(runClose(), noErr);
  EXPECT_EQ(runTerminate(), noErr);

  // A null context has a status of its own, distinct from the paramErr of an unconnected one.
  EXPECT_EQ(Open(NULL), kPMInvalidPDEContext);
}

TEST_F(AccountingOpenTest, ANibThatCannotBeHadLeavesThePaneUnbuiltForTheNextOpen) {
  putSettings(kAccountingGeneral, 0, 2);
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_EQ(runInitialize(), noErr);
  // The context's own bundle is remembered so that the second half can put it back and show that
  // the failure was not final.
  CFBundleRef own = context->theBundleRef;
  context->theBundleRef = dialogBundle;  // holds no Accounting nib
  EXPECT_EQ(runOpen(), errNibFileNotFound);
  // Staying false is what allows the retry: the next Open takes the building path again and
  // succeeds once the nib can be found.
  EXPECT_FALSE(context->initialized);
  EXPECT_EQ(context->imageImporter, nullptr);
  EXPECT_EQ(PlatformGetWindows(NULL, 0), 1u);
  EXPECT_EQ(sendHelpCommand(), paramErr) << "the help handler is registered all the same";
  // The failed Open did register the help handler, so it still needs its Close before the next
  // Open.
  EXPECT_EQ(runClose(), noErr);

  context->theBundleRef = own;
  EXPECT_EQ(runOpen(), noErr);
  EXPECT_TRUE(context->initialized);
  EXPECT_NE(paneControl(kAccountingUserPaneID), nullptr);
}

TEST_F(AccountingOpenTest, ATemplateWithoutItsPaneFailsButCountsAsBuilt) {
  TemplateBundle templateBundle(nullptr, nullptr);
  ItemCount controls = dialogControlCount();
  putSettings(kAccountingGeneral, 0, 2);
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_EQ(runInitialize(), noErr);
  context->theBundleRef = templateBundle.bundle;
  EXPECT_NE(runOpen(), noErr);
  // Unlike a missing nib, a template without the pane sets the flag. The Open after Close
  // therefore skips building and returns noErr, although accountingUserPane is still null.
  EXPECT_TRUE(context->initialized);
  EXPECT_EQ(context->accountingUserPane, nullptr);
  EXPECT_EQ(context->accountingPopupRef, nullptr);
  EXPECT_EQ(dialogControlCount(), controls);
  EXPECT_EQ(runClose(), noErr);
  EXPECT_EQ(runOpen(), noErr) << "a later Open builds nothing and succeeds";
}

// The controls a person sees in window, with their bounds, that lie inside
// container (every control of the window when container is null).
std::vector<std::pair<SInt32, Rect>> visibleControls(WindowRef window, ControlRef container) {
  // The first call gives the count that sizes the vector, the second fills it.
  std::vector<ControlRef> all(PlatformWindowGetControls(window, NULL, 0));
  PlatformWindowGetControls(window, all.data(), all.size());
  std::vector<std::pair<SInt32, Rect>> seen;
  for (ControlRef control : all) {
    bool inside = container == nullptr;
    bool shown = IsControlVisible(control) != 0;
    // Walks up through all embedders to the outermost. A control can be marked visible inside a
    // hidden parent, and then nobody sees it, so one hidden ancestor is enough to drop it. The
    // same walk finds out whether container is among the ancestors.
    for (ControlRef up = PlatformGetControlEmbedder(control); up != nullptr; up = PlatformGetControlEmbedder(up)) {
      if (up == container) inside = true;
      if (!IsControlVisible(up)) shown = false;
    }
    // The container itself is left out, since it would overlap everything it holds.
    if (!inside || !shown || control == container) continue;
    ControlID id = {0, 0};
    GetControlID(control, &id);
    Rect bounds = {0, 0, 0, 0};
    GetControlBounds(control, &bounds);
    seen.push_back({id.id, bounds});
  }
  return seen;
}

// Every visible control inside area and no two of them overlapping.
void expectTidyLayout(const std::vector<std::pair<SInt32, Rect>> &controls, const Rect &area) {
  for (size_t i = 0; i < controls.size(); ++i) {
    const Rect &a = controls[i].second;
    EXPECT_TRUE(a.top >= area.top && a.left >= area.left && a.bottom <= area.bottom && a.right <= area.right)
        << "control " << controls[i].first << " at " << rectText(a) << " leaves " << rectText(area);
    // Starting at i + 1 compares each pair once and never a control with itself.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Rect &b = controls[j].second;
      // Strict comparisons let edges touch: a control ending at right 100 and one starting at left
      // 100 share no pixel and pass.
      bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(overlap) << "control " << controls[i].first << " at " << rectText(a) << " overlaps control "
                            << controls[j].first << " at " << rectText(b);
    }
  }
}

TEST_F(AccountingOpenTest, InEveryModeThePanesVisibleControlsStayInsideItWithoutOverlapping) {
  // The casts give the list one element type, which a braced list in a range-for needs.
  for (SInt32 mode : {(SInt32)kAccountingOff, (SInt32)kAccountingTallybox, (SInt32)kAccountingGeneral}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    restart(mode, 0, 2);
    Rect pane = {0, 0, 0, 0};
    GetControlBounds(context->accountingUserPane, &pane);
    std::vector<std::pair<SInt32, Rect>> controls = visibleControls(dialog, context->accountingUserPane);
    // The exact count guards the layout check, which would pass on an empty or half-hidden pane.
    // Off leaves 3 controls, Tallybox shows 12 and general 10.
    EXPECT_EQ(controls.size(), mode == kAccountingOff ? 3u : mode == kAccountingTallybox ? 12u : 10u);
    expectTidyLayout(controls, pane);
  }
}

TEST_F(AccountingOpenTest, TheCompactGeneralLayoutLinesTheAccountCodeUpWithTheUserCode) {
  restart(kAccountingGeneral, 0, 2);
  Rect userLabel, userField, accountLabel, accountField;
  GetControlBounds(context->userIDTextRef, &userLabel);
  GetControlBounds(context->userIDRef, &userField);
  GetControlBounds(context->accountIDTextRef, &accountLabel);
  GetControlBounds(context->accountIDRef, &accountField);
  // Comparing the tops proves the two codes share a row; the check on left and right below then
  // puts them side by side on it.
  EXPECT_EQ(accountLabel.top, userLabel.top)
      << "account label " << rectText(accountLabel) << ", user label " << rectText(userLabel);
  EXPECT_EQ(accountField.top, userField.top)
      << "account field " << rectText(accountField) << ", user field " << rectText(userField);
  EXPECT_GT(accountField.left, userField.right) << "the account code stands beside the user code";
}

TEST_F(AccountingOpenTest, ThePromptWindowsLayOutTheirVisibleControlsWithoutOverlapping) {
  for (CFStringRef name : {kGeneralPromptWindowName, kTallyboxPromptWindowName}) {
    SCOPED_TRACE(stringFromCF(name));
    IBNibRef nib = NULL;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(bundle, kAccountingNibName, &nib), noErr);
    WindowRef window = NULL;
    ASSERT_EQ(CreateWindowFromNib(nib, name, &window), noErr);
    // The window lives on without the nib reference, which is needed just to create it.
    DisposeNibReference(nib);
    // Control bounds are relative to the window's content, so the area starts at 0, 0 whatever the
    // window's place on screen.
    Rect area = {0, 0, PlatformWindowGetHeight(window), PlatformWindowGetWidth(window)};
    std::vector<std::pair<SInt32, Rect>> controls = visibleControls(window, nullptr);
    EXPECT_GE(controls.size(), 7u) << "501, 502, 503, 505, OK, Cancel and Help at least";
    expectTidyLayout(controls, area);
    DisposeWindow(window);
  }
}

}  // namespace
