// The pane's event handler: control hits, the Print button and the dialog
// window's Help command, on a pane built by Open from the bundle's nib.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "PaneFixture.h"

namespace {

// The tests compare one pixel with this exact value, so the pane's picture must leave another
// value at its top left corner when it is drawn, or a redraw would go unnoticed.
const UInt32 kMarker = 0xFFC00000u;

// Starts each test on an open pane with general accounting and known default codes. The send
// helpers call the handler directly and return its own status, while tests that use
// PlatformClickControl or PlatformSendCommand reach it through the control or the window.
class AccountingEventsTest : public PaneFixture {
protected:
  void SetUp() override {
    PaneFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this test
    // the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The ticket is filled before startPane because the pane takes its settings from it while
    // starting. The two strings become the stored defaults that later tests expect in the fields.
    putTicketInt(kTicketKeyEnabled, kAccountingGeneral);
    putTicketInt(kTicketKeyPrompt, 0);
    putTicketInt(kTicketKeyConcealUser, 0);
    putTicketInt(kTicketKeyConcealAccount, 0);
    putTicketInt(kTicketKeyAccountType, 2);
    putTicketString(kTicketKeyUserID, "alice");
    putTicketString(kTicketKeyAccountID, "ledger");
    startPane();
  }

  // Only reports the hit and does not change the control as a click would, so a test sets the
  // control's value first.
  OSStatus sendHit(ControlRef control) {
    EventRef event = makeControlEvent(kEventClassControl, kEventControlHit, control);
    OSStatus status = accountingEventHandler(NULL, event, context);
    ReleaseEvent(event);
    return status;
  }

  OSStatus sendCommand(UInt32 commandID) {
    EventRef event = makeCommandEvent(commandID);
    OSStatus status = accountingEventHandler(NULL, event, context);
    ReleaseEvent(event);
    return status;
  }

  // The control rules begin by redrawing the picture: a marker painted
  // over it tells whether they ran.
  void paintPictureMarker() {
    Rect area = {0, 0, 0, 0};
    GetControlBounds(context->iconRef, &area);
    PlatformPortFillRect(GetWindowPort(dialog), &area, kMarker);
  }
  // Means something only after paintPictureMarker. The marker fills the whole picture area, so one
  // pixel is enough: with a width of 400, top 10 and left 20 it is pixel 10 * 400 + 20 = 4020.
  bool pictureRedrawn() {
    Rect area = {0, 0, 0, 0};
    GetControlBounds(context->iconRef, &area);
    SInt16 width = 0;
    UInt32 *pixels = PlatformPortGetPixels(GetWindowPort(dialog), &width, NULL);
    return pixels[area.top * width + area.left] != kMarker;
  }

  std::string fieldText(ControlRef field) {
    char text[kCodeBufferSize] = "";
    // One byte less than the buffer is offered, which keeps room for the terminating zero.
    codeStringFromField(field, kControlEditTextTextTag, text, kCodeBufferSize - 1);
    return text;
  }

  // Back to general accounting, both codes, default codes, nothing concealed.
  void baseline() {
    // The context is written first, since setControls carries it into the controls. That call also
    // redraws the picture, so a marker has to be painted after baseline, not before.
    context->acctEnabled = kAccountingGeneral;
    context->accountType = 2;
    context->prompt = 0;
    context->concealUser = 0;
    context->concealAccount = 0;
    setControls(context);
  }
};

// Each row gives a control, the value it holds when hit, whether the rules must run, and a check
// of the context afterwards. Every row starts from baseline, so rows do not depend on each other.
TEST_F(AccountingEventsTest, EachPaneControlHitChangesItsSettingAndRunsTheRulesWhereItShapesThem) {
  ASSERT_NE(context->iconRef, nullptr);
  struct Case {
    SInt32 id;
    SInt16 value;
    bool rulesRun;
    std::function<void(AccountingContextPtr)> check;
  } cases[] = {
      {kAccountingPopupID, 1, true, [](AccountingContextPtr c) { EXPECT_EQ(c->acctEnabled, 1); }},
      {kAccountingPopupID, 2, true, [](AccountingContextPtr c) { EXPECT_EQ(c->acctEnabled, 2); }},
      {kAccountingPopupID, 3, true, [](AccountingContextPtr c) { EXPECT_EQ(c->acctEnabled, 3); }},
      {kAccountingTypePopupID, 1, true, [](AccountingContextPtr c) { EXPECT_EQ(c->accountType, 1); }},
      {kAccountingTypePopupID, 2, true, [](AccountingContextPtr c) { EXPECT_EQ(c->accountType, 2); }},
      {kPromptRadioID, 1, true,
       [](AccountingContextPtr c) {
         EXPECT_EQ(c->prompt, 1);
         EXPECT_EQ(c->accountType, 1) << "the rules set the type to user ID only when prompting";
         EXPECT_EQ(GetControlValue(c->promptIDRef), 1);
         // The test itself sets only the prompt button, so a zero here comes from the handler,
         // which keeps the two radio buttons exclusive.
         EXPECT_EQ(GetControlValue(c->useDefaultIDRef), 0);
       }},
      {kUseDefaultRadioID, 1, true,
       [](AccountingContextPtr c) {
         // Baseline already has prompt at 0, so this row shows that the rules run and the buttons
         // are set even when the setting stays the same.
         EXPECT_EQ(c->prompt, 0);
         EXPECT_EQ(GetControlValue(c->promptIDRef), 0);
         EXPECT_EQ(GetControlValue(c->useDefaultIDRef), 1);
       }},
      {kConcealUserCheckID, 1, false,
       [](AccountingContextPtr c) {
         // Concealing shapes no other control, so these rows expect the marker to survive. The
         // other conceal setting is checked too, as the two are independent.
         EXPECT_EQ(c->concealUser, 1);
         EXPECT_EQ(c->concealAccount, 0);
       }},
      {kConcealAccountCheckID, 1, false,
       [](AccountingContextPtr c) {
         EXPECT_EQ(c->concealAccount, 1);
         EXPECT_EQ(c->concealUser, 0);
       }},
      {kNoAccountingTextID, 0, false, [](AccountingContextPtr) {}},
      {kUserIDFieldID, 0, false, [](AccountingContextPtr) {}},
      {kAccountingIconID, 0, false, [](AccountingContextPtr) {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("control " + std::to_string(c.id) + " value " + std::to_string(c.value));
    baseline();
    // Copied after baseline and before the hit, so the comparisons below see only what the hit
    // changed.
    AccountingContext before = *context;
    ControlRef control = paneControl(c.id);
    ASSERT_NE(control, nullptr);
    SetControlValue(control, c.value);
    paintPictureMarker();
    // A hit that was acted on still reports not handled, which lets the event go on to other
    // handlers.
    EXPECT_EQ(sendHit(control), eventNotHandledErr);
    EXPECT_EQ(pictureRedrawn(), c.rulesRun);
    c.check(context);
    if (c.id != kAccountingPopupID) {
      EXPECT_EQ(context->acctEnabled, before.acctEnabled);
    }
    // The prompt button is exempt as well as the type popup, because prompting moves the type from
    // baseline's 2 to 1.
    if (c.id != kAccountingTypePopupID && c.id != kPromptRadioID) {
      EXPECT_EQ(context->accountType, before.accountType);
    }
    if (c.id != kPromptRadioID && c.id != kUseDefaultRadioID) {
      EXPECT_EQ(context->prompt, before.prompt);
    }
  }
}

TEST_F(AccountingEventsTest, APopupHitRunsTheRulesAlsoWhenItsValueDidNotChange) {
  baseline();
  paintPictureMarker();
  SetControlValue(context->accountingPopupRef, kAccountingGeneral);
  EXPECT_EQ(sendHit(context->accountingPopupRef), eventNotHandledErr);
  EXPECT_TRUE(pictureRedrawn());
  // The first hit has wiped the marker, so it is painted again; otherwise the second check would
  // pass without any redraw.
  paintPictureMarker();
  SetControlValue(context->accountingTypePopupRef, 2);
  EXPECT_EQ(sendHit(context->accountingTypePopupRef), eventNotHandledErr);
  EXPECT_TRUE(pictureRedrawn());
}

TEST_F(AccountingEventsTest, AConcealHitShowsHidesEnablesAndDisablesNothing) {
  // The check boxes can be clicked only while the codes are asked for.
  baseline();
  context->prompt = 1;
  // Setting prompt alone changes no control; setControls applies it, which makes the check boxes
  // clickable.
  setControls(context);
  auto snapshot = [this] {
    // The first call, with no array, gives the number of controls and so the vector's size; the
    // second fills it.
    std::vector<ControlRef> all(PlatformWindowGetControls(dialog, NULL, 0));
    PlatformWindowGetControls(dialog, all.data(), all.size());
    std::string state;
    for (ControlRef control : all) {
      // Each control adds its two flags and a space, for example "ve " when visible and enabled or
      // "v- " when visible but disabled. One string comparison then covers the whole window.
      state += IsControlVisible(control) ? 'v' : '-';
      state += IsControlEnabled(control) ? 'e' : '-';
      state += ' ';
    }
    return state;
  };
  std::string before = snapshot();
  EXPECT_EQ(PlatformClickControl(context->concealUserIDRef), eventNotHandledErr);
  EXPECT_EQ(PlatformClickControl(context->concealAccountIDRef), eventNotHandledErr);
  EXPECT_EQ(context->concealUser, 1);
  EXPECT_EQ(context->concealAccount, 1);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(AccountingEventsTest, ChoosingTheDefaultCodesAgainPutsTheStoredDefaultsBackIntoTheFields) {
  baseline();
  ASSERT_EQ(fieldText(context->userIDRef), "alice");
  // The paste lands after the existing text, which gives a value unlike the stored default.
  // Without that edit the restoring below could not be seen.
  ASSERT_EQ(PlatformPaste(context->userIDRef, "bob"), noErr);
  ASSERT_EQ(fieldText(context->userIDRef), "alicebob");

  // Prompting alone only disables the fields.
  EXPECT_EQ(PlatformClickControl(context->promptIDRef), eventNotHandledErr);
  EXPECT_EQ(context->prompt, 1);
  EXPECT_EQ(fieldText(context->userIDRef), "alicebob");
  EXPECT_FALSE(IsControlEnabled(context->userIDRef));

  EXPECT_EQ(PlatformClickControl(context->useDefaultIDRef), eventNotHandledErr);
  EXPECT_EQ(context->prompt, 0);
  // The typed "bob" is gone: the text comes from the stored default, not from what the field held
  // before prompting.
  EXPECT_EQ(fieldText(context->userIDRef), "alice");
  EXPECT_EQ(fieldText(context->accountIDRef), "ledger");
  EXPECT_EQ(GetControlValue(context->promptIDRef), 0);
  EXPECT_EQ(GetControlValue(context->useDefaultIDRef), 1);
}

TEST_F(AccountingEventsTest, AHitWithAnotherSignatureIsIgnored) {
  baseline();
  // The dialog's Cancel button borrows the pane's control IDs under another signature, so a
  // handler that looked at the ID alone would act on it.
  ControlRef foreign = dialogControl(kFixtureCancelButtonID);
  ASSERT_NE(foreign, nullptr);
  for (SInt32 id : {(SInt32)kAccountingPopupID, (SInt32)kPromptRadioID, (SInt32)kConcealUserCheckID}) {
    ControlID foreignID = {FOUR_CC("XXXX"), id};
    SetControlID(foreign, &foreignID);
    // A value of 1 would show if the hit were accepted: for the conceal check box, baseline's 0
    // would become 1.
    SetControlValue(foreign, 1);
    AccountingContext before = *context;
    paintPictureMarker();
    EXPECT_EQ(sendHit(foreign), eventNotHandledErr) << "id " << id;
    EXPECT_FALSE(pictureRedrawn()) << "id " << id;
    // Comparing the whole record catches a change to any field, not just to the setting that
    // belongs to this ID.
    EXPECT_EQ(memcmp(&before, context, sizeof(before)), 0) << "id " << id;
  }
}

TEST_F(AccountingEventsTest, ThePrintButtonWithAccountingOffGoesOnToPrint) {
  // Mode 0 counts as off, just like kAccountingOff: no codes are checked and nothing is shown to
  // the user.
  for (SInt32 mode : {(SInt32)kAccountingOff, (SInt32)0}) {
    context->acctEnabled = mode;
    AccountingContext before = *context;
    EXPECT_EQ(sendHit(context->printButton), eventNotHandledErr) << "mode " << mode;
    EXPECT_EQ(memcmp(&before, context, sizeof(before)), 0) << "mode " << mode;
  }
  EXPECT_TRUE(sink.notices.empty());
  EXPECT_TRUE(sink.alerts.empty());
}

TEST_F(AccountingEventsTest, ThePrintButtonWithAccountingOnReturnsWhatTheCodeCheckSays) {
  // Default codes present: the check lets the print go on.
  ASSERT_EQ(context->printButton, printButton);
  EXPECT_EQ(PlatformClickControl(printButton), eventNotHandledErr);
  // The press also copies the codes from the fields into the context.
  EXPECT_STREQ(context->userID, "alice");
  EXPECT_STREQ(context->acctID, "ledger");

  // A missing code: the check says 0, which consumes the press.
  SetControlData(context->accountIDRef, kAccountingControlPart, kControlEditTextTextTag, 0, "");
  context->acctEnabled = kAccountingTallybox;
  // Here noErr means the event was handled, so the press goes no further and nothing prints. The
  // single notice also proves that the first, accepted press raised none.
  EXPECT_EQ(sendHit(printButton), noErr);
  ASSERT_EQ(sink.notices.size(), 1u);
}

TEST_F(AccountingEventsTest, TheHelpCommandOpensTheHelpPageOfThePrimaryBundlesBook) {
  CFBundleRef primary = openPrimaryHelpBundle();
  ASSERT_NE(primary, nullptr);
  setPrimaryBundle(primary);
  // The bundle was set after SetUp had opened the pane, so the pane is closed and opened again to
  // pick it up.
  ASSERT_EQ(runClose(), noErr);
  ASSERT_EQ(runOpen(), noErr);  // each Open reads the Print button's property again
  ASSERT_EQ(context->primaryPDEBundle, primary);

  EXPECT_EQ(PlatformSendCommand(dialog, kAccountingHelpCommand), noErr);
  ASSERT_EQ(sink.helpPages.size(), 1u);
  EXPECT_EQ(sink.helpPages[0].first, "Printer Features Help");
  EXPECT_EQ(sink.helpPages[0].second, "Mac_topics/M_accounting_dialog.htm");

  // An anchor goes to the help service's anchor lookup instead.
  EXPECT_EQ(DisplayHelp(primary, kAccountingHelpPage, CFSTR("conceal")), noErr);
  EXPECT_EQ(sink.helpPages.size(), 2u);
  // An unknown anchor is reported as an error, unlike the known one above, which adds a second
  // page.
  EXPECT_EQ(DisplayHelp(primary, kAccountingHelpPage, CFSTR("no-such-anchor")), kPlatformHelpAnchorNotFoundErr);

  setPrimaryBundle(nullptr);
  CFRelease(primary);
}

TEST_F(AccountingEventsTest, WithoutAHelpBookTheHelpCommandIsHandledWithParamErrAndShowsNothing) {
  // No primary bundle at all.
  ASSERT_EQ(context->primaryPDEBundle, nullptr);
  // The result is paramErr, not eventNotHandledErr: the command counts as taken although no page
  // could be opened.
  EXPECT_EQ(sendCommand(kAccountingHelpCommand), paramErr);
  // A bundle whose property list names no help book (the plug-in's own).
  context->primaryPDEBundle = bundle;
  EXPECT_EQ(sendCommand(kAccountingHelpCommand), paramErr);
  EXPECT_EQ(DisplayHelp(NULL, kAccountingHelpPage, NULL), paramErr);

  // A book name that is not a string.
  char pattern[] = "/tmp/accounting_events_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = std::string(pattern) + "/Odd.bundle";
  std::filesystem::create_directories(dir + "/Contents/Resources");
  // The stream is a temporary that closes at the end of this statement, so the property list is
  // completely written before openBundleAt reads it.
  std::ofstream(dir + "/Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>com.orvane.tests.odd</string>"
         "<key>CFBundleHelpBookName</key><integer>7</integer></dict></plist>\n";
  CFBundleRef odd = openBundleAt(dir);
  ASSERT_NE(odd, nullptr);
  context->primaryPDEBundle = odd;
  EXPECT_EQ(sendCommand(kAccountingHelpCommand), paramErr);
  // Cleared before the release, so the context never holds a bundle this test has given up.
  context->primaryPDEBundle = nullptr;
  CFRelease(odd);
  // mkdtemp wrote the real directory name into pattern, so this removes the bundle and its parent
  // together.
  std::filesystem::remove_all(pattern);

  EXPECT_TRUE(sink.helpPages.empty());
}

TEST_F(AccountingEventsTest, OtherCommandsAndOtherEventsArePassedOn) {
  EXPECT_EQ(sendCommand(FOUR_CC("abcd")), eventNotHandledErr);
  // This help command belongs to the code prompt, and the pane's handler must leave it alone.
  EXPECT_EQ(sendCommand(kPromptHelpCommand), eventNotHandledErr);
  // A command event without its command record counts as another command.
  EventRef bare = NULL;
  CreateEvent(NULL, kEventClassCommand, kEventProcessCommand, 0, 0, &bare);
  EXPECT_EQ(accountingEventHandler(NULL, bare, context), eventNotHandledErr);
  ReleaseEvent(bare);
  EventRef key = NULL;
  CreateEvent(NULL, kEventClassKeyboard, kEventRawKeyUp, 0, 0, &key);
  EXPECT_EQ(accountingEventHandler(NULL, key, context), eventNotHandledErr);
  ReleaseEvent(key);
  EXPECT_TRUE(sink.helpPages.empty());
}

}  // namespace
