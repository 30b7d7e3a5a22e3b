// The print-time codes: the modal prompt (its OK rule, type control, OK,
// Cancel and read-back) and the check of the pane's default codes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "PaneFixture.h"

namespace {

// Drives the prompt through scripted steps. A test starts a pane, queues lambdas with scriptInput,
// then calls gatherAccountingInformation, whose modal run plays them. A key pressed in one step is
// judged in a following one. eventNotHandledErr from the gather means the press goes on to print;
// noErr means it was consumed.
class AccountingPromptTest : public PaneFixture {
protected:
  // A pane whose ticket sets the mode, prompting and concealment.
  // Each call starts over on a fresh dialog, so a table of cases never
  // finds the pane of an earlier case.
  void startWith(SInt32 mode, SInt32 prompt, SInt32 concealUser, SInt32 concealAccount, SInt32 accountType = 1) {
    // A table of cases calls this repeatedly, so the pane of the previous case has to be
    // terminated before createDialog replaces the dialog it lives in.
    if (context != nullptr) runTerminate();
    createDialog("Print");
    sink.clear();
    // The ticket has to be filled before startPane, because the pane takes its mode and flags from
    // there.
    putTicketInt(kTicketKeyEnabled, mode);
    putTicketInt(kTicketKeyPrompt, prompt);
    putTicketInt(kTicketKeyConcealUser, concealUser);
    putTicketInt(kTicketKeyConcealAccount, concealAccount);
    putTicketInt(kTicketKeyAccountType, accountType);
    putTicketString(kTicketKeyUserID, "alice");
    putTicketString(kTicketKeyAccountID, "ledger");
    startPane();
  }

  // Gives the prompt while the modal run is on and the print dialog before and after it, so the
  // helpers built on it reach prompt controls only from inside a scripted step.
  static WindowRef front() { return PlatformGetFrontWindow(); }
  ControlRef promptControl(SInt32 id) { return paneControl(id, front()); }
  bool enabled(SInt32 id) { return IsControlEnabled(promptControl(id)) != 0; }
  // Sends a single character. noErr is expected even for a key the entry refuses because it is
  // full; such a key shows as a beep and not as a status.
  void key(SInt32 id, char c) { EXPECT_EQ(PlatformKey(promptControl(id), (UInt16)c), noErr) << "key in " << id; }
  void click(SInt32 id) { PlatformClickControl(promptControl(id)); }
  // The choice has to come back as eventNotHandledErr. An item that cannot be chosen gives
  // kPlatformUnreachableErr instead, so a test of such an item calls the platform directly.
  void choose(SInt32 id, SInt32 item) {
    EXPECT_EQ(PlatformChoosePopupItem(promptControl(id), item), eventNotHandledErr);
  }
  // Sets an entry's text directly, past the key filter.
  void setEntry(SInt32 id, const std::string &text, bool concealed) {
    // A concealed entry is a password field and keeps its text under a tag of its own, so the
    // caller's flag must match how the pane was started.
    ResType tag = concealed ? (ResType)kControlEditTextPasswordTag : (ResType)kControlEditTextTextTag;
    EXPECT_EQ(SetControlData(promptControl(id), kAccountingControlPart, tag, (Size)text.size(), text.data()), noErr);
  }
  // Reads through the pane's own codeStringFromField, with one byte of the buffer held back for
  // the terminating zero.
  std::string entryText(SInt32 id, bool concealed) {
    char text[kCodeBufferSize] = "";
    codeStringFromField(promptControl(id),
                        concealed ? (ResType)kControlEditTextPasswordTag : (ResType)kControlEditTextTextTag, text,
                        kCodeBufferSize - 1);
    return text;
  }
  // The prompt is recognised as a front window other than the print dialog; a null window does not
  // count.
  bool isPrompt(WindowRef window) { return window != nullptr && window != dialog; }
};

struct ConcealCase {
  SInt32 concealUser, concealAccount;
};
// The four combinations matter because concealment swaps the control behind an entry, and the OK
// rule must work with either kind in either place.
const ConcealCase kConcealCases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

std::string describe(const ConcealCase &c) {
  return "concealUser " + std::to_string(c.concealUser) + " concealAccount " + std::to_string(c.concealAccount);
}

// OK needs both codes in general mode: it is disabled at the start, still disabled after 'u', and
// enabled once 'a' is in the other entry.
TEST_F(AccountingPromptTest, GeneralAccountingNeedsBothCodesBeforeOK) {
  for (const ConcealCase &c : kConcealCases) {
    SCOPED_TRACE(describe(c));
    startWith(kAccountingGeneral, 1, c.concealUser, c.concealAccount);
    // General mode's code length, set while the pane starts. Tallybox has 12 here.
    ASSERT_EQ(gMaxChars, 64);
    scriptInput({
        [&] {
          ASSERT_TRUE(isPrompt(front()));
          EXPECT_EQ(front(), context->accountWindow);
          // The password field answers to the normal entry's ID, so the rest of the test need not
          // care which kind it is typing into.
          EXPECT_EQ(PlatformIsPasswordField(promptControl(kPromptUserFieldID)) != 0, c.concealUser != 0);
          EXPECT_EQ(PlatformIsPasswordField(promptControl(kPromptAccountFieldID)) != 0, c.concealAccount != 0);
          // The plain entry that a password field stands in for stays in the window under a second
          // ID. Without concealment nothing carries that ID.
          EXPECT_EQ(promptControl(kReplacedUserFieldID) != nullptr, c.concealUser != 0);
          EXPECT_EQ(promptControl(kReplacedAccountFieldID) != nullptr, c.concealAccount != 0);
          // The replaced entry must be hidden, or two user entries would show at once.
          if (c.concealUser) {
            EXPECT_FALSE(IsControlVisible(promptControl(kReplacedUserFieldID)));
          }
          // The user can type at once: the focus has to be on whichever control now serves as the
          // user entry.
          ControlRef focus = nullptr;
          GetKeyboardFocus(front(), &focus);
          EXPECT_EQ(focus, promptControl(kPromptUserFieldID));
          EXPECT_FALSE(enabled(kPromptOKButtonID));
          EXPECT_TRUE(enabled(kPromptAccountFieldID));
          key(kPromptUserFieldID, 'u');
        },
        [&] {
          EXPECT_FALSE(enabled(kPromptOKButtonID)) << "a user code alone is not enough";
          click(kPromptAccountFieldID);
          EXPECT_FALSE(enabled(kPromptOKButtonID)) << "clicking into an entry changes nothing";
          key(kPromptAccountFieldID, 'a');
        },
        [&] {
          EXPECT_TRUE(enabled(kPromptOKButtonID));
          click(kPromptOKButtonID);
        },
    });
    // The queued steps run inside this call, so the expectations in the lambdas are checked before
    // it returns.
    EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
    // A step left over would mean that the run ended early and its expectations were never tested.
    EXPECT_EQ(inputStepsLeft(), 0u);
    EXPECT_STREQ(context->userID, "u");
    EXPECT_STREQ(context->acctID, "a");
    EXPECT_FALSE(context->cancelled);
    EXPECT_EQ(context->accountWindow, nullptr);
    EXPECT_EQ(front(), dialog) << "the prompt window is gone";
    EXPECT_TRUE(sink.alerts.empty());
  }
}

// At type 1 the account entry and its label are disabled, and a single character in the user entry
// is enough for OK.
TEST_F(AccountingPromptTest, TallyboxAtTypeOneNeedsTheUserCodeAlone) {
  for (const ConcealCase &c : kConcealCases) {
    SCOPED_TRACE(describe(c));
    startWith(kAccountingTallybox, 1, c.concealUser, c.concealAccount);
    ASSERT_EQ(gMaxChars, 12);
    ASSERT_EQ(context->accountType, 1) << "prompting sets the type to user ID only";
    // Leaves a value behind, so that an empty acctID afterwards proves the disabled entry was read
    // back rather than skipped.
    strcpy(context->acctID, "previous");
    scriptInput({
        [&] {
          ASSERT_TRUE(isPrompt(front()));
          EXPECT_FALSE(enabled(kPromptAccountFieldID));
          EXPECT_FALSE(enabled(kPromptAccountTextID));
          EXPECT_FALSE(enabled(kPromptOKButtonID));
          EXPECT_EQ(GetControlValue(promptControl(kPromptTypeControlID)), 1);
          key(kPromptUserFieldID, 'u');
        },
        [&] {
          EXPECT_TRUE(enabled(kPromptOKButtonID));
          click(kPromptOKButtonID);
        },
    });
    EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
    EXPECT_STREQ(context->userID, "u");
    EXPECT_STREQ(context->acctID, "") << "the account entry was read back, empty";
  }
}

// Walks one prompt through both types. Type 2 needs both codes and type 1 the user code, and OK
// has to follow a change of type as well as a key.
TEST_F(AccountingPromptTest, TheTypeControlSwitchesTheAccountEntryAndOK) {
  // Going back to type 1 empties the account entry, which must work for the plain field and for
  // the password field.
  for (SInt32 concealAccount : {0, 1}) {
    SCOPED_TRACE("concealAccount " + std::to_string(concealAccount));
    startWith(kAccountingTallybox, 1, 0, concealAccount);
    scriptInput({
        [&] { choose(kPromptTypeControlID, 2); },
        [&] {
          EXPECT_EQ(context->accountType, 2);
          EXPECT_TRUE(enabled(kPromptAccountFieldID));
          EXPECT_TRUE(enabled(kPromptAccountTextID));
          EXPECT_FALSE(enabled(kPromptOKButtonID));
          key(kPromptUserFieldID, 'u');
        },
        [&] {
          EXPECT_FALSE(enabled(kPromptOKButtonID)) << "type 2 needs the account code too";
          key(kPromptAccountFieldID, 'a');
        },
        [&] {
          EXPECT_TRUE(enabled(kPromptOKButtonID));
          // Takes out the single 'u', leaving the user entry empty while the account entry still
          // holds 'a'.
          key(kPromptUserFieldID, kPlatformBackspaceCharCode);
        },
        [&] {
          EXPECT_FALSE(enabled(kPromptOKButtonID)) << "the user code is needed as well";
          // Chosen while the account entry holds 'a', so that the next step can see it emptied and
          // not merely disabled.
          choose(kPromptTypeControlID, 1);
        },
        [&] {
          EXPECT_EQ(context->accountType, 1);
          EXPECT_EQ(entryText(kPromptAccountFieldID, concealAccount != 0), "") << "the account entry is emptied";
          EXPECT_FALSE(enabled(kPromptAccountFieldID));
          EXPECT_FALSE(enabled(kPromptAccountTextID));
          EXPECT_FALSE(enabled(kPromptOKButtonID)) << "no user code, no OK";
          key(kPromptUserFieldID, 'v');
        },
        [&] {
          EXPECT_TRUE(enabled(kPromptOKButtonID)) << "the user code alone is enough at type 1";
          // The account entry was emptied by the earlier switch, so type 2 must disable OK again
          // although the user entry holds 'v'.
          choose(kPromptTypeControlID, 2);
        },
        [&] {
          EXPECT_FALSE(enabled(kPromptOKButtonID));
          choose(kPromptTypeControlID, 1);
        },
        [&] {
          EXPECT_TRUE(enabled(kPromptOKButtonID)) << "enabled at once: the user entry holds a code";
          click(kPromptOKButtonID);
        },
    });
    EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
    EXPECT_EQ(inputStepsLeft(), 0u);
    // 'u' was erased and 'v' typed after it, so one character is left.
    EXPECT_STREQ(context->userID, "v");
    EXPECT_STREQ(context->acctID, "");
  }
}

// In general mode the type is not the user's to change: the control stands at 2 or above, and item
// 1, the user code alone, cannot be chosen.
TEST_F(AccountingPromptTest, TheGeneralPromptsTypeControlAsksForBothCodes) {
  startWith(kAccountingGeneral, 1, 0, 0);
  scriptInput({
      [&] {
        EXPECT_GE(GetControlValue(promptControl(kPromptTypeControlID)), 2);
        EXPECT_EQ(PlatformChoosePopupItem(promptControl(kPromptTypeControlID), 1), kPlatformUnreachableErr)
            << "the general prompt's type is fixed";
        click(kPromptCancelButtonID);
      },
  });
  EXPECT_EQ(gatherAccountingInformation(context), noErr);
}

namespace {
// Keeps what was true at the moment of the alert. After the gather has returned, the order of
// closing the window and showing the alert can no longer be seen.
struct AlertWitness {
  AccountingContextPtr context = nullptr;
  std::vector<std::string> alerts;
  std::vector<int> levels;
  bool promptGoneAtAlert = false;
};
// An alert callback for the sink. The prompt counts as gone when the context has dropped its
// pointer and a single window, the dialog, is left.
void witnessAlert(void *userData, SInt16 level, CFStringRef message, CFStringRef) {
  AlertWitness *witness = static_cast<AlertWitness *>(userData);
  witness->alerts.push_back(stringFromCF(message));
  witness->levels.push_back(level);
  witness->promptGoneAtAlert = witness->context->accountWindow == nullptr && PlatformGetWindows(NULL, 0) == 1;
}
}  // namespace

// Cancel after both codes were typed: the prompt closes first, then one stop alert appears, and
// 'u' and 'a' are thrown away in favour of the codes already in the context.
TEST_F(AccountingPromptTest, CancelShowsTheStopAlertAfterTheWindowIsGoneAndKeepsTheCodes) {
  startWith(kAccountingGeneral, 1, 0, 0);
  strcpy(context->userID, "old-user");
  strcpy(context->acctID, "old-account");
  // A copy of the sink in force, to be put back once the gather has returned.
  PlatformSink saved = *PlatformGetSink();
  AlertWitness witness;
  witness.context = context;
  PlatformSink recorder = saved;
  recorder.userData = &witness;
  recorder.alert = witnessAlert;
  // The recorder's userData is now the witness, so callbacks copied from the saved sink would be
  // handed the wrong object. The ones not needed here are cleared.
  recorder.beep = NULL;
  recorder.notice = NULL;
  recorder.help = NULL;
  PlatformSetSink(&recorder);
  // The witness compares the window count with 1, which proves the prompt closed only if the
  // dialog was the single window to begin with.
  ASSERT_EQ(PlatformGetWindows(NULL, 0), 1u) << "only the dialog before the prompt";

  scriptInput({
      [&] { key(kPromptUserFieldID, 'u'); },
      [&] { key(kPromptAccountFieldID, 'a'); },
      [&] { click(kPromptCancelButtonID); },
  });
  OSStatus result = gatherAccountingInformation(context);
  PlatformSetSink(&saved);

  EXPECT_EQ(result, noErr) << "the modal run's status; the press is consumed";
  EXPECT_TRUE(context->cancelled);
  EXPECT_STREQ(context->userID, "old-user");
  EXPECT_STREQ(context->acctID, "old-account");
  ASSERT_EQ(witness.alerts.size(), 1u);
  // The key doubles as the fallback text, just as a missing entry would show it. That the table
  // really has an entry is checked in BundleStringsTest.
  CFStringRef expected = CFBundleCopyLocalizedString(bundle, kCancelAlertKey, kCancelAlertKey, NULL);
  EXPECT_EQ(witness.alerts[0], stringFromCF(expected));
  EXPECT_EQ(witness.levels, std::vector<int>{0}) << "the Cancel alert is a stop alert";
  CFRelease(expected);
  EXPECT_TRUE(witness.promptGoneAtAlert);
  EXPECT_EQ(context->accountWindow, nullptr);
}

// In the Tallybox case with a 2-byte character, 11 letters are followed by bytes 12 and 13 of one
// character. A cut at 12 would keep half of it, so the code ends at 11. In general mode a 3-byte
// character at bytes 64 to 66 likewise leaves 63.
TEST_F(AccountingPromptTest, CodesAreReadBackCutAtTheModesLengthWithoutSplittingACharacter) {
  struct Case {
    const char *what;
    SInt32 mode, concealUser;
    std::string typed, expected;
  } cases[] = {
      {"Tallybox, 20 bytes", kAccountingTallybox, 0, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL"},
      {"Tallybox concealed, 20 bytes", kAccountingTallybox, 1, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL"},
      {"Tallybox, a 2-byte character across byte 12", kAccountingTallybox, 0, "ABCDEFGHIJK\xC3\xA9XYZ", "ABCDEFGHIJK"},
      {"general, 70 bytes", kAccountingGeneral, 0, std::string(70, 'g'), std::string(64, 'g')},
      {"general concealed, a 3-byte character across byte 64", kAccountingGeneral, 1,
       std::string(63, 'g') + "\xE2\x82\xAC" + "tail", std::string(63, 'g')},
      {"general, exactly 64 bytes", kAccountingGeneral, 0, std::string(64, 'h'), std::string(64, 'h')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    startWith(c.mode, 1, c.concealUser, 0, 1);
    scriptInput({
        [&] {
          // Typed keys enable OK first; general mode needs the account code for that too. The long
          // text then goes in past the key filter, which would have stopped it at the limit.
          key(kPromptUserFieldID, 'u');
          if (c.mode == kAccountingGeneral) key(kPromptAccountFieldID, 'a');
        },
        [&] {
          setEntry(kPromptUserFieldID, c.typed, c.concealUser != 0);
          click(kPromptOKButtonID);
        },
    });
    EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
    EXPECT_EQ(std::string(context->userID), c.expected);
  }
}

// Typing must stop at the same length as the read-back, or the user would see characters that the
// job does not get.
TEST_F(AccountingPromptTest, EachEntryStopsAtWhatIsReadBackSoTheJobGetsWhatWasTyped) {
  const struct {
    const char *what;
    SInt32 mode;
    size_t readBack;
  } cases[] = {{"Tallybox", kAccountingTallybox, 12}, {"general", kAccountingGeneral, 64}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    startWith(c.mode, 1, 1, 0, 2);
    ASSERT_EQ((size_t)gMaxChars, c.readBack);
    scriptInput({
        [&] {
          // Prompting starts Tallybox at type 1 whatever the ticket says, and there the account
          // entry is disabled. Type 2 opens it for the 70 keys.
          if (c.mode == kAccountingTallybox) choose(kPromptTypeControlID, 2);
          for (int i = 0; i < 70; ++i) key(kPromptUserFieldID, 'x');
          for (int i = 0; i < 70; ++i) key(kPromptAccountFieldID, 'y');
        },
        [&] {
          // The concealed entry displays bullets, each three bytes in UTF-8: 12 characters show as
          // 36 bytes, 64 as 192.
          CFStringRef shown = PlatformCopyControlDisplayText(promptControl(kPromptUserFieldID));
          EXPECT_EQ(stringFromCF(shown).size(), c.readBack * 3) << "one three-byte bullet per character typed";
          if (shown != NULL) CFRelease(shown);
          EXPECT_EQ(entryText(kPromptAccountFieldID, false), std::string(c.readBack, 'y'));
          // Both entries got 70 keys: 2 * (70 - 12) = 116 beeps for Tallybox and 2 * (70 - 64) =
          // 12 for general.
          EXPECT_EQ((size_t)sink.beeps, 2 * (70 - c.readBack)) << "a beep for every key past the end";
          click(kPromptOKButtonID);
        },
    });
    EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
    EXPECT_EQ(std::string(context->userID), std::string(c.readBack, 'x'));
    EXPECT_EQ(std::string(context->acctID), std::string(c.readBack, 'y'));
  }
}

// Help is handled while the prompt stays open, and a command the handler does not know has to be
// passed on with eventNotHandledErr.
TEST_F(AccountingPromptTest, ThePromptsHelpButtonOpensTheHelpPageAndOtherCommandsPassOn) {
  CFBundleRef primary = openPrimaryHelpBundle();
  ASSERT_NE(primary, nullptr);
  startWith(kAccountingGeneral, 1, 0, 0);
  context->primaryPDEBundle = primary;
  // Starts as noErr, so the check at the end fails if the step never got as far as the handler.
  OSStatus otherCommand = noErr;
  scriptInput({
      [&] {
        ControlRef help = nullptr;
        // The first call, without a buffer, gives the count that sizes the vector; the second
        // fills it.
        std::vector<ControlRef> all(PlatformWindowGetControls(front(), NULL, 0));
        PlatformWindowGetControls(front(), all.data(), all.size());
        for (ControlRef control : all)
          if (PlatformGetControlCommand(control) == kPromptHelpCommand) help = control;
        ASSERT_NE(help, nullptr) << "the prompt has a Help button";
        PlatformClickControl(help);
      },
      [&] {
        EventRef event = makeCommandEvent(kAccountingHelpCommand);
        // Called directly, as the prompt has no control that sends this command.
        // kAccountingHelpCommand is not the command the prompt's own Help button carries.
        otherCommand = accountingInputEventHandler(NULL, event, context);
        ReleaseEvent(event);
        click(kPromptCancelButtonID);
      },
  });
  EXPECT_EQ(gatherAccountingInformation(context), noErr);
  EXPECT_EQ(otherCommand, eventNotHandledErr);
  ASSERT_EQ(sink.helpPages.size(), 1u);
  EXPECT_EQ(sink.helpPages[0].first, "Printer Features Help");
  EXPECT_EQ(sink.helpPages[0].second, "Mac_topics/M_accounting_dialog.htm");
  // The bundle reference belongs to the test. The context's pointer is cleared before the release
  // so that teardown does not come across a bundle that may be gone.
  context->primaryPDEBundle = nullptr;
  CFRelease(primary);
}

// A control is identified by signature and ID together. With the Cancel button's ID under another
// signature, a click must neither cancel nor end the run.
TEST_F(AccountingPromptTest, HitsWithAnotherSignatureAreNotActedOn) {
  startWith(kAccountingGeneral, 1, 0, 0);
  scriptInput({
      [&] {
        ControlRef cancel = promptControl(kPromptCancelButtonID);
        ControlID foreign = {FOUR_CC("XXXX"), kPromptCancelButtonID};
        SetControlID(cancel, &foreign);
        // Reset right before the click, so that the check sees this click's effect alone.
        context->cancelled = false;
        PlatformClickControl(cancel);
        EXPECT_FALSE(context->cancelled);
        // The true signature has to be back before the next step, whose click is what ends the
        // run.
        ControlID back = {kAccountingSignature, kPromptCancelButtonID};
        SetControlID(cancel, &back);
      },
      [&] { click(kPromptCancelButtonID); },
  });
  EXPECT_EQ(gatherAccountingInformation(context), noErr);
  EXPECT_EQ(inputStepsLeft(), 0u) << "the first click did not end the run";
}

// A prompt that cannot be built must not let the job print without codes: the press is consumed
// with noErr, and neither an alert nor a notice appears.
TEST_F(AccountingPromptTest, APromptWindowThatCannotBeMadeConsumesThePressSilently) {
  startWith(kAccountingGeneral, 1, 0, 0);
  context->theBundleRef = dialogBundle;  // holds no Accounting nib
  EXPECT_EQ(gatherAccountingInformation(context), noErr);
  EXPECT_EQ(context->accountWindow, nullptr);
  EXPECT_TRUE(sink.alerts.empty());
  EXPECT_TRUE(sink.notices.empty());
}

// The script runs out with neither OK nor Cancel pressed. The result must be neither
// eventNotHandledErr, which would print, nor noErr, which is how a Cancel ends.
TEST_F(AccountingPromptTest, AModalRunThatBreaksOffYieldsNoCodes) {
  startWith(kAccountingGeneral, 1, 0, 0);
  context->cancelled = false;
  strcpy(context->userID, "kept");
  // Permits the script to run dry, which is the very condition under test.
  allowDryInput = true;
  scriptInput({[&] { key(kPromptUserFieldID, 'u'); }});
  OSStatus result = gatherAccountingInformation(context);
  EXPECT_NE(result, eventNotHandledErr);
  EXPECT_NE(result, noErr);
  EXPECT_TRUE(sink.alerts.empty()) << "no alert of a Cancel nobody pressed";
  EXPECT_STREQ(context->userID, "kept");
  EXPECT_EQ(context->accountWindow, nullptr);
  EXPECT_EQ(PlatformGetWindows(NULL, 0), 1u);
}

// With prompting off the pane's own fields supply the codes. An empty user field overwrites the
// stored default and fails the check, while a field that gives no string leaves "alice" in place
// and prints. Both codes are required even at type 1.
TEST_F(AccountingPromptTest, TheDefaultCodesMustBothBePresent) {
  struct Case {
    const char *what;
    SInt32 mode, accountType;
    const char *userField;  // null: the field gives no string
    const char *accountField;
    const char *storedUser;  // defUserID before the check
    bool prints;
    const char *userAfter;  // defUserID after the check
  } cases[] = {
      {"both present", kAccountingGeneral, 2, "carol", "books", "alice", true, "carol"},
      {"empty user field, stored default", kAccountingGeneral, 2, "", "books", "alice", false, ""},
      {"user field gives no string, stored default", kAccountingGeneral, 2, nullptr, "books", "alice", true, "alice"},
      {"user field gives no string, no default", kAccountingGeneral, 2, nullptr, "books", "", false, ""},
      {"account missing with the user-ID-only type", kAccountingTallybox, 1, "carol", "", "alice", false, "carol"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    startWith(c.mode, 0, 0, 0, c.accountType);
    sink.clear();
    // Codes of an earlier job. They must survive a refused press and be replaced by the defaults
    // on an accepted one.
    strcpy(context->userID, "job-user");
    strcpy(context->acctID, "job-account");
    strcpy(context->defUserID, c.storedUser);
    codeStringToField(context->userIDRef, c.userField ? c.userField : "");
    codeStringToField(context->accountIDRef, c.accountField);
    ControlRef userField = context->userIDRef;
    // Without a control reference nothing can be read from the field, which is how the null rows
    // are made.
    if (c.userField == nullptr) context->userIDRef = nullptr;

    OSStatus result = gatherAccountingInformation(context);
    // Put back before the expectations, so that teardown and the next case find the control again.
    context->userIDRef = userField;

    EXPECT_EQ(result, c.prints ? eventNotHandledErr : noErr);
    // The default follows the field even when the press is refused: with the account missing,
    // "alice" still becomes "carol".
    EXPECT_STREQ(context->defUserID, c.userAfter);
    if (c.prints) {
      EXPECT_STREQ(context->userID, c.userAfter);
      EXPECT_STREQ(context->acctID, c.accountField);
      EXPECT_TRUE(sink.notices.empty());
    } else {
      EXPECT_STREQ(context->userID, "job-user");
      EXPECT_STREQ(context->acctID, "job-account");
      ASSERT_EQ(sink.notices.size(), 1u);
      EXPECT_EQ(sink.levels, std::vector<int>{0}) << "the notice is at the stop level";
      CFStringRef header =
          CFBundleCopyLocalizedString(bundle, kBadDefaultCodesHeaderKey, kBadDefaultCodesHeaderKey, NULL);
      CFStringRef message = CFBundleCopyLocalizedString(bundle, kBadDefaultCodesKey, kBadDefaultCodesKey, NULL);
      EXPECT_EQ(sink.notices[0].first, stringFromCF(header));
      EXPECT_EQ(sink.notices[0].second, stringFromCF(message));
      CFRelease(header);
      CFRelease(message);
    }
    EXPECT_EQ(context->accountWindow, nullptr) << "no prompt with default codes";
  }
}

// Default codes are cut to the size of their buffer and not to the mode's length: 78 bytes reach
// userID although general mode's prompt stops at 64.
TEST_F(AccountingPromptTest, ALongDefaultCodeIsCutToItsBufferAtACharacterBoundary) {
  startWith(kAccountingGeneral, 0, 0, 0, 2);
  // 78 ASCII bytes and a 2-byte character: 80 bytes, one more than fits.
  std::string longCode = std::string(78, 'z') + "\xC3\xA9";
  // Written straight into the control, because typing would stop before the text is long enough.
  SetControlData(context->userIDRef, kAccountingControlPart, kControlEditTextTextTag, (Size)longCode.size(),
                 longCode.data());
  codeStringToField(context->accountIDRef, "books");
  EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
  EXPECT_EQ(std::string(context->defUserID), std::string(78, 'z'));
  EXPECT_EQ(std::string(context->userID), std::string(78, 'z'));
}

}  // namespace
