/*
 * The control rules: setControls over the pane controls of the fixture
 * dialog "PrintWithPane", whose nib bounds are known:
 *   93 accounting-type label   102,70,118,190
 *   303 account-ID label       190,70,206,150
 *   304 account-ID field       190,155,206,300
 */
#include <functional>
#include <string>

#include "PaneFixture.h"

namespace {

// Rect lists top, left, bottom, right, so this label is 16 high (190 to 206) and 80 wide (70 to
// 150), and the field below shares its top and bottom.
const Rect kNibLabelBounds = {190, 70, 206, 150};
const Rect kNibFieldBounds = {190, 155, 206, 300};
/* Under general accounting: the label at the type label's top, the field
 * 8 pixels below the label; both keep their heights and sides. */
const Rect kCompactLabelBounds = {102, 70, 118, 150};
// Worked from the nib: the label moves to top 102 and ends at 102 + 16 = 118, the field starts at
// 118 + 8 = 126 and ends at 126 + 16 = 142, and its sides 155 and 300 stay.
const Rect kCompactFieldBounds = {126, 155, 142, 300};

// Rect is a plain struct without an equality operator, so the tests compare this text instead. A
// mismatch then prints all four edges of both rectangles.
std::string describeRect(const Rect &r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

/* The twelve controls the rules govern, in a fixed order. */
const SInt32 kRuledIDs[] = {kPromptRadioID,         kUseDefaultRadioID,    kUserIDTextID,       kUserIDFieldID,
                            kAccountIDTextID,       kAccountIDFieldID,     kConcealUserCheckID, kConcealAccountCheckID,
                            kAccountingTypePopupID, kAccountingTypeTextID, kNoAccountingTextID, kAccountingIconID};

// Gives each test a context bound to real dialog controls without running Initialize or Open.
// Tests write the settings into the context themselves and then call setControls, so nothing but
// the rules stands between input and result.
class RulesTest : public PaneFixture {
protected:
  // The order matters: binding joins the context that Prologue makes to the controls of the
  // dialog, so both must exist first. The draw counter comes last because it needs the bound
  // iconRef.
  void SetUp() override {
    PaneFixture::SetUp();
    createDialog("PrintWithPane");
    ASSERT_EQ(runPrologue(), noErr);
    bindPaneControls();
    gContext = context;

    // The fixture itself is passed as user data, which is how the static countDraw reaches the
    // counter of the running test.
    static const EventTypeSpec draws[] = {{kEventClassControl, kEventControlDraw}};
    ASSERT_EQ(InstallEventHandler(GetControlEventTarget(context->iconRef), countDraw, 1, draws, this, NULL), noErr);
  }

  // Writes the context only; no control changes until setControls runs. Leaving out accountType
  // sets it to 1, it does not keep the old value.
  void setMode(SInt32 mode, SInt32 prompt, SInt32 accountType = 1) {
    context->acctEnabled = mode;
    context->prompt = prompt;
    context->accountType = accountType;
  }

  /* Visibility, enabling and values of the ruled controls, one line each. */
  std::string state() const {
    // The snapshot leaves out the bounds, so a test that cares about layout has to compare those
    // separately.
    std::string text;
    for (SInt32 id : kRuledIDs) {
      ControlRef control = paneControl(id);
      text += std::to_string(id) + ": " + (IsControlVisible(control) ? "shown" : "hidden") + " " +
              (IsControlEnabled(control) ? "enabled" : "disabled") +
              " value=" + std::to_string(GetControl32BitValue(control)) + "\n";
    }
    return text;
  }

  Rect bounds(SInt32 id) const {
    // Starts at zero so that a call that wrote nothing would show as 0,0,0,0, which matches no
    // expected rectangle.
    Rect r = {0, 0, 0, 0};
    GetControlBounds(paneControl(id), &r);
    return r;
  }

  /* The account label and field stand at their nib bounds again and the
   * remembered bounds are emptied. */
  void expectNibBoundsRestored() const {
    EXPECT_EQ(describeRect(bounds(kAccountIDTextID)), describeRect(kNibLabelBounds));
    EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kNibFieldBounds));
    // A top of 0 stands for an empty remembered rectangle; one still in use would show the nib top
    // of 190.
    EXPECT_EQ(context->accountIDTextRect.top, 0);
    EXPECT_EQ(context->accountIDRect.top, 0);
  }

  static OSStatus countDraw(EventHandlerCallRef, EventRef, void *userData) {
    // Returning noErr marks the draw event as handled, so it goes no further and the picture
    // itself is not painted during these tests.
    static_cast<RulesTest *>(userData)->pictureDraws++;
    return noErr;
  }

  int pictureDraws = 0;
};

/* One row: the settings and the ruled controls' expected state. */
struct RuleCase {
  // Also becomes the suffix of the generated test name, so it must be unique and hold only
  // letters, digits and underscores.
  const char *name;
  SInt32 mode, prompt, accountType;
  const char *shown;   /* IDs of the twelve that are visible, in kRuledIDs order */
  // Independent of visibility: in the Tallybox rows 91 is hidden and yet enabled, and in
  // general_default_user_only the same holds for 92 and 93.
  const char *enabled; /* IDs that are enabled */
  SInt32 radio200, radio300;
  SInt32 typeValue; /* popup 92 afterwards */
  // Differs from accountType only where prompting is on in mode 2 or 3: tallybox_prompting starts
  // at 2 and ends at 1, while off_prompting keeps its 2.
  SInt32 accountTypeAfter;
  int maxChars;
};

/* The ruled IDs whose control passes test, in kRuledIDs order. */
std::string idsWhere(Boolean (*test)(ControlRef), const std::function<ControlRef(SInt32)> &find) {
  // The separator goes in front of each ID but the first, so the result has single spaces and none
  // at the ends. The expected strings in the rows must be written the same way, because they are
  // compared as whole text.
  std::string ids;
  for (SInt32 id : kRuledIDs)
    if (test(find(id))) ids += (ids.empty() ? "" : " ") + std::to_string(id);
  return ids;
}

class RuleTableTest : public RulesTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleTableTest, ControlsFollowTheSettings) {
  const RuleCase &row = GetParam();
  /* Values the rules must either replace or leave alone. */
  SetControl32BitValue(context->accountingTypePopupRef, 3);
  // The context holds 1 and 0 while the two checkboxes get 0 and 1. Copying the settings therefore
  // flips both boxes and leaving them alone flips neither, so the two outcomes cannot be confused.
  context->concealUser = 1;
  context->concealAccount = 0;
  SetControl32BitValue(context->concealUserIDRef, 0);
  SetControl32BitValue(context->concealAccountIDRef, 1);
  setMode(row.mode, row.prompt, row.accountType);

  setControls(context);

  auto find = [this](SInt32 id) { return paneControl(id); };
  EXPECT_EQ(idsWhere(IsControlVisible, find), row.shown) << row.name << ": shown controls";
  EXPECT_EQ(idsWhere(IsControlEnabled, find), row.enabled) << row.name << ": enabled controls";
  EXPECT_EQ(GetControlValue(context->promptIDRef), row.radio200) << row.name;
  EXPECT_EQ(GetControlValue(context->useDefaultIDRef), row.radio300) << row.name;
  // Only prompting in modes 2 and 3 resets the popup to 1. With default codes it stays at 3 even
  // when accountType is 1 or 2, so the popup does not follow accountType here.
  EXPECT_EQ(GetControl32BitValue(context->accountingTypePopupRef), row.typeValue) << row.name;
  EXPECT_EQ(context->accountType, row.accountTypeAfter) << row.name;
  // Mode 1 leaves gMaxChars as it finds it, so the 0 in the two "off" rows depends on the global
  // being 0 when the test starts.
  EXPECT_EQ(gMaxChars, row.maxChars) << row.name;
  // The conceal boxes take the context's values only when accounting is on and the user is
  // prompted; with default codes, or with accounting off, their old values must survive.
  if (row.mode > 1 && row.prompt != 0) {
    EXPECT_EQ(GetControl32BitValue(context->concealUserIDRef), 1) << row.name << ": shows concealUser";
    EXPECT_EQ(GetControl32BitValue(context->concealAccountIDRef), 0) << row.name << ": shows concealAccount";
  } else {
    EXPECT_EQ(GetControl32BitValue(context->concealUserIDRef), 0) << row.name << ": value kept";
    EXPECT_EQ(GetControl32BitValue(context->concealAccountIDRef), 1) << row.name << ": value kept";
  }
  EXPECT_EQ(pictureDraws, 1) << row.name << ": the picture is redrawn on every run";
}

/* Nib radio values are 0; the type popup starts at 3 in every row. */
INSTANTIATE_TEST_SUITE_P(
    Modes, RuleTableTest,
    ::testing::Values(
        RuleCase{"off_prompting", 1, 1, 2, "91 101", "200 300 301 302 303 304 202 203 92 93 91 101", 0, 0, 3, 2, 0},
        RuleCase{"off_default_codes", 1, 0, 1, "91 101", "200 300 301 302 303 304 202 203 92 93 91 101", 0, 0, 3, 1, 0},
        RuleCase{"tallybox_prompting", 2, 1, 2, "200 300 301 302 303 304 202 203 92 93 101", "200 300 202 203 91 101",
                 1, 0, 1, 1, 12},
        RuleCase{"tallybox_default_user_only", 2, 0, 1, "200 300 301 302 303 304 202 203 92 93 101",
                 "200 300 301 302 92 93 91 101", 0, 1, 3, 1, 12},
        RuleCase{"tallybox_default_user_and_account", 2, 0, 2, "200 300 301 302 303 304 202 203 92 93 101",
                 "200 300 301 302 303 304 92 93 91 101", 0, 1, 3, 2, 12},
        RuleCase{"tallybox_default_type_3", 2, 0, 3, "200 300 301 302 303 304 202 203 92 93 101",
                 "200 300 301 302 303 304 92 93 91 101", 0, 1, 3, 3, 12},
        RuleCase{"general_prompting", 3, 1, 3, "200 300 301 302 303 304 202 203 101", "200 300 202 203 91 101", 1, 0, 1,
                 1, 64},
        RuleCase{"general_default_user_only", 3, 0, 1, "200 300 301 302 303 304 202 203 101",
                 "200 300 301 302 303 304 92 93 91 101", 0, 1, 3, 1, 64}),
    [](const ::testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST_F(RulesTest, GeneralMovesTheAccountLabelAndFieldOnce) {
  setMode(3, 0, 2);
  setControls(context);
  EXPECT_EQ(describeRect(bounds(kAccountIDTextID)), describeRect(kCompactLabelBounds));
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kCompactFieldBounds));
  // The bounds are remembered as they were before the move, which is what lets a later Tallybox
  // run put the controls back.
  EXPECT_EQ(describeRect(context->accountIDTextRect), describeRect(kNibLabelBounds));
  EXPECT_EQ(describeRect(context->accountIDRect), describeRect(kNibFieldBounds));

  std::string once = state();
  setControls(context);
  EXPECT_EQ(state(), once) << "a second run with the same settings changes nothing";
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kCompactFieldBounds));
  // Had the second run remembered the bounds again, this would be the compact 126,155,142,300 and
  // the way back to the nib layout would be lost.
  EXPECT_EQ(describeRect(context->accountIDRect), describeRect(kNibFieldBounds));
}

TEST_F(RulesTest, GeneralThenTallyboxRestoresTheNibBoundsExactly) {
  setMode(3, 0, 2);
  setControls(context);
  setMode(2, 0, 2);
  setControls(context);
  expectNibBoundsRestored();
  EXPECT_TRUE(IsControlVisible(context->accountingTypePopupRef));
  EXPECT_TRUE(IsControlVisible(context->accountingTypeTextRef));
  EXPECT_EQ(gMaxChars, 12);
}

TEST_F(RulesTest, OffErasesTheMovedAreasAndGeneralAgainDoesNotMoveTwice) {
  setMode(3, 0, 2);
  setControls(context);

  /* Paint the moved label's area so its erasing shows on the port. */
  CGrafPtr port = GetWindowPort(dialog);
  PlatformPortFillRect(port, &kCompactLabelBounds, 0xFF0000FFu);
  PlatformPortFillRect(port, &kCompactFieldBounds, 0xFF0000FFu);
  SInt16 width = 0;
  UInt32 *pixels = PlatformPortGetPixels(port, &width, NULL);
  // Samples two pixels in from the top left corner: for the label that is row 104, column 72. The
  // buffer pointer is fetched once and read again after setControls, so this relies on the port
  // keeping the same pixels.
  auto pixel = [&](const Rect &r) { return pixels[(r.top + 2) * width + r.left + 2]; };
  // Without this check the later ones could pass merely because the painting had not worked.
  ASSERT_EQ(pixel(kCompactLabelBounds), 0xFF0000FFu);

  setMode(1, 0, 2);
  setControls(context);
  EXPECT_EQ(pixel(kCompactLabelBounds), kPlatformWindowBackground) << "the moved label's area is erased";
  EXPECT_EQ(pixel(kCompactFieldBounds), kPlatformWindowBackground) << "the moved field's area is erased";
  EXPECT_EQ(describeRect(bounds(kAccountIDTextID)), describeRect(kCompactLabelBounds))
      << "mode 1 neither restores nor empties";
  EXPECT_EQ(describeRect(context->accountIDTextRect), describeRect(kNibLabelBounds));

  setMode(3, 0, 2);
  setControls(context);
  EXPECT_EQ(describeRect(bounds(kAccountIDTextID)), describeRect(kCompactLabelBounds));
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kCompactFieldBounds));
  // The remembered rectangle is the telling check. A second move would put the label at the type
  // label's top of 102 again, so its bounds look the same either way, but the remembered top would
  // turn from 190 into 102.
  EXPECT_EQ(describeRect(context->accountIDTextRect), describeRect(kNibLabelBounds)) << "no second move";
  EXPECT_EQ(describeRect(context->accountIDRect), describeRect(kNibFieldBounds)) << "no second move";
}

TEST_F(RulesTest, GeneralOffTallyboxPutsTheControlsBackOnlyInTallybox) {
  setMode(3, 0, 2);
  setControls(context);
  setMode(1, 0, 2);
  setControls(context);
  // Switching accounting off in between leaves the compact layout and the remembered bounds in
  // place, so the Tallybox run below can still restore them.
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kCompactFieldBounds));
  setMode(2, 0, 2);
  setControls(context);
  expectNibBoundsRestored();
}

TEST_F(RulesTest, ARunBeforeThePaneExistsMovesNothing) {
  /* A context as Initialize's load sees it: no control at all. */
  PMPDEContext fresh = nullptr;
  OSType c;
  CFStringRef k, t;
  UInt32 h, v;
  ASSERT_EQ(Prologue(&fresh, &c, &k, &t, &h, &v), noErr);
  AccountingContextPtr early = static_cast<AccountingContextPtr>(fresh);
  early->acctEnabled = 3;
  early->prompt = 1;
  early->accountType = 2;
  setControls(early);
  // Nothing may be remembered while there are no controls. A filled rectangle would count as a
  // move already made and the later run would skip the real one.
  EXPECT_EQ(early->accountIDTextRect.top, 0);
  EXPECT_EQ(early->accountIDRect.top, 0);
  EXPECT_EQ(early->accountType, 1) << "accountType follows prompting without controls too";
  EXPECT_EQ(gMaxChars, 64);
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kNibFieldBounds));

  /* Once the controls are there, the run makes the compact layout. */
  early->accountIDTextRef = context->accountIDTextRef;
  early->accountIDRef = context->accountIDRef;
  early->accountingTypeTextRef = context->accountingTypeTextRef;
  setControls(early);
  EXPECT_EQ(describeRect(bounds(kAccountIDTextID)), describeRect(kCompactLabelBounds));
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kCompactFieldBounds));
  EXPECT_EQ(Terminate(early, noErr), noErr);
  // Prologue had made gContext name the extra record, so the fixture's own context is named again
  // before the test ends.
  gContext = context;
}

TEST_F(RulesTest, AModeBelowOneChangesNothingButThePicture) {
  gMaxChars = 12;
  setMode(0, 1, 2);
  std::string before = state();
  setControls(context);
  EXPECT_EQ(state(), before);
  // Prompting is on, yet the type stays 2: the prompt rules do not run at all below mode 1.
  EXPECT_EQ(context->accountType, 2);
  EXPECT_EQ(gMaxChars, 12);
  EXPECT_EQ(pictureDraws, 1);
}

TEST_F(RulesTest, AModeAboveThreeLeavesLayoutButAppliesThePromptRules) {
  gMaxChars = 12;
  setMode(4, 1, 2);
  setControls(context);
  /* The nib shows every control; nothing is hidden or moved. */
  for (SInt32 id : kRuledIDs) EXPECT_TRUE(IsControlVisible(paneControl(id))) << "control " << id;
  EXPECT_EQ(describeRect(bounds(kAccountIDFieldID)), describeRect(kNibFieldBounds));
  EXPECT_EQ(gMaxChars, 12);
  EXPECT_EQ(GetControlValue(context->promptIDRef), 1);
  EXPECT_EQ(GetControlValue(context->useDefaultIDRef), 0);
  EXPECT_FALSE(IsControlEnabled(context->userIDRef));
  EXPECT_EQ(context->accountType, 1);

  setMode(4, 0, 1);
  setControls(context);
  EXPECT_TRUE(IsControlEnabled(context->accountIDRef)) << "only Tallybox disables it for user ID only";
}

TEST_F(RulesTest, MaxCharsAcrossModes) {
  const struct {
    SInt32 mode;
    int expected;
  } steps[] = {{1, 0}, {2, 12}, {1, 12}, {3, 64}, {1, 64}, {0, 64}, {2, 12}, {4, 12}};
  // The order of the steps is part of the test, since each run starts from the value the one
  // before left. Mode 2 sets 12 and mode 3 sets 64; modes 0, 1 and 4 keep what they find, so the
  // first 0 is the starting value.
  for (const auto &step : steps) {
    setMode(step.mode, 0, 1);
    setControls(context);
    EXPECT_EQ(gMaxChars, step.expected) << "after a run in mode " << step.mode;
  }
}

TEST_F(RulesTest, PromptingLeavesTheTypeAtOneWhenTheDefaultCodesReturn) {
  setMode(2, 1, 2);
  setControls(context);
  EXPECT_EQ(context->accountType, 1);
  // Set directly and not through setMode, whose default would write accountType 1 and hide whether
  // the rules had left it there.
  context->prompt = 0;
  setControls(context);
  EXPECT_EQ(context->accountType, 1);
  EXPECT_EQ(GetControl32BitValue(context->accountingTypePopupRef), 1);
  EXPECT_FALSE(IsControlEnabled(context->accountIDRef));
}

TEST(RulesWithoutContext, ANullContextIsIgnored) {
  // No mode sets 7, so any write would show. The test has no fixture, so it puts the global back
  // to 0 by hand for the tests that expect to start from that.
  gMaxChars = 7;
  setControls(nullptr);
  EXPECT_EQ(gMaxChars, 7);
  gMaxChars = 0;
}

}  // namespace
