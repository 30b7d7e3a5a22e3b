/*
 * The key filter of the code fields: limits by field ID and mode, the
 * refused characters, the editing keys that always pass, full fields with
 * and without a selection, multi-byte characters at the limit, and text
 * that reaches a field through typing and pasting.
 */
#include <string>
#include <vector>

#include "PaneFixture.h"

namespace {

// Refused whatever the mode and however much room the field has; a paste drops them and keeps the
// rest.
const UInt16 kRefused[] = {',', '"', '\'', ':', ';', '/', '\\', '|', '{', '}', '[', ']', '>', '<', '?'};
// Passed even by a full field or one whose limit is 0. Codes 30 and 31 are not in this list, and a
// full field refuses them.
const UInt16 kAlwaysPass[] = {8, 127, 28, 29};

// The count is of pieces, not bytes: 15 two-byte characters make 30 bytes. A count of 0 gives an
// empty string, which the rows with limit 0 use.
std::string repeat(const std::string &piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; i++) text += piece;
  return text;
}

/* Field 302 of "PrintWithPane", renamed as each test needs, with the mode
 * read through gContext. */
class FilterTest : public PaneFixture {
protected:
  // Prologue supplies the context that setMode changes. Open is not called here, so tests that
  // type or paste must call installFilter, while offer calls the filter directly.
  void SetUp() override {
    PaneFixture::SetUp();
    createDialog("PrintWithPane");
    ASSERT_EQ(runPrologue(), noErr);
    field = paneControl(kUserIDFieldID);
    ASSERT_NE(field, nullptr);
  }

  void setMode(SInt32 mode) { context->acctEnabled = mode; }

  void setID(OSType signature, SInt32 id) {
    ControlID controlID = {signature, id};
    ASSERT_EQ(SetControlID(field, &controlID), noErr);
  }

  // Leaves the insertion point at the end with nothing selected, so a test that wants a selection
  // must call select after this.
  void setText(const std::string &text) {
    ASSERT_EQ(SetControlData(field, 0, kControlEditTextTextTag, (Size)text.size(), text.data()), noErr);
    select(text.size(), text.size());
  }

  // Equal offsets mean an insertion point. The start may also lie after the end, as in a selection
  // made backwards.
  void select(size_t start, size_t end) {
    ControlEditTextSelectionRec selection = {(SInt16)start, (SInt16)end};
    ASSERT_EQ(SetControlData(field, 0, kControlEditTextSelectionTag, sizeof selection, &selection), noErr);
  }

  // The buffer is zeroed and its last byte is never offered, so the text is terminated whatever
  // its length.
  std::string text() const {
    char buffer[256] = {0};
    Size size = 0;
    GetControlData(field, 0, kControlEditTextTextTag, sizeof buffer - 1, buffer, &size);
    return std::string(buffer);
  }

  /* Offers one key to the filter; true when it passes.  *beeped tells
   * whether it beeped. */
  bool offer(UInt16 charCode, bool *beeped = nullptr) {
    int beepsBefore = sink.beeps;
    SInt16 keyCode = 0;
    // The filter takes a signed 16-bit character, so 0xD83D arrives as -10179. The comparison
    // below casts in the same way, or it would fail for such values.
    SInt16 character = (SInt16)charCode;
    EventModifiers modifiers = 0;
    ControlKeyFilterResult result = accountKeyFilter(field, &keyCode, &character, &modifiers);
    EXPECT_EQ(character, (SInt16)charCode) << "the filter must not change the key";
    if (beeped != nullptr) *beeped = sink.beeps > beepsBefore;
    EXPECT_TRUE(result == kControlKeyFilterPassKey || result == kControlKeyFilterBlockKey);
    bool passed = result == kControlKeyFilterPassKey;
    EXPECT_EQ(sink.beeps - beepsBefore, passed ? 0 : 1) << "a refused key beeps once, a passed one never";
    return passed;
  }

  /* The filter installed on the field, as pane construction does. */
  void installFilter() {
    // The data handed over is the function pointer itself, hence its address and size. PlatformKey
    // and PlatformPaste then meet the filter through the control.
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(accountKeyFilter);
    ASSERT_EQ(SetControlData(field, 0, kControlEditTextKeyFilterTag, sizeof filter, &filter), noErr);
  }

  ControlRef field = nullptr;
};

// Needs no pane, since the limit follows from the two arguments. This is the limit by mode alone;
// for 501 and 503 the filter may apply a lower one because of gMaxChars.
TEST(FilterLimitTest, LimitsByIDAndMode) {
  const struct {
    SInt32 id;
    SInt32 limits[5]; /* modes 0 to 4 */
  } rows[] = {
      {302, {0, 0, 32, 64, 0}}, {304, {0, 0, 32, 64, 0}}, {501, {0, 0, 32, 64, 0}}, {503, {0, 0, 32, 64, 0}},
      {300, {0, 0, 0, 0, 0}},   {9998, {0, 0, 0, 0, 0}},  {0, {0, 0, 0, 0, 0}},
  };
  for (const auto &row : rows)
    for (SInt32 mode = 0; mode <= 4; mode++)
      EXPECT_EQ(accountCodeLimit(row.id, mode), row.limits[mode]) << "ID " << row.id << " mode " << mode;
}

/* A field ID, a mode, the bytes the prompt reads back (gMaxChars) and the
 * limit the filter applies there. */
struct LimitCase {
  SInt32 id;
  SInt32 mode;
  // Lowers the limit for fields 501 and 503 only: in mode 2 with 12 here, field 501 stops at
  // min(32, 12) = 12, while field 302 still takes 32.
  int maxChars;
  size_t limit;
};

class FilterLimitByFieldTest : public FilterTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FilterLimitByFieldTest, OneMoreLetterPassesUntilTheLimit) {
  const LimitCase &row = GetParam();
  /* Another signature: the ID alone decides. */
  setID(FOUR_CC("ZZZZ"), row.id);
  setMode(row.mode);
  gMaxChars = row.maxChars;
  // With a limit of 0 there is no last free byte to test, and limit - 1 would wrap round to a huge
  // unsigned length.
  if (row.limit > 0) {
    setText(repeat("x", row.limit - 1));
    EXPECT_TRUE(offer('a')) << "ID " << row.id << " mode " << row.mode << " at " << row.limit - 1 << " bytes";
  }
  setText(repeat("x", row.limit));
  bool beeped = false;
  EXPECT_FALSE(offer('a', &beeped)) << "ID " << row.id << " mode " << row.mode << " at " << row.limit << " bytes";
  EXPECT_TRUE(beeped);
  // A full field must still let the user delete and move, so these keys skip the length check.
  for (UInt16 key : kAlwaysPass) EXPECT_TRUE(offer(key)) << "key " << key << " on a full field";
}

INSTANTIATE_TEST_SUITE_P(Fields, FilterLimitByFieldTest,
                         ::testing::Values(LimitCase{302, 2, 12, 32}, LimitCase{304, 2, 12, 32},
                                           LimitCase{501, 2, 12, 12}, LimitCase{503, 2, 12, 12},
                                           LimitCase{302, 3, 64, 64}, LimitCase{501, 3, 64, 64},
                                           LimitCase{503, 3, 64, 64}, LimitCase{501, 3, 12, 12},
                                           LimitCase{501, 1, 64, 0}, LimitCase{302, 1, 12, 0}, LimitCase{302, 0, 12, 0},
                                           LimitCase{302, 4, 64, 0}, LimitCase{300, 3, 64, 0}),
                         [](const ::testing::TestParamInfo<LimitCase> &info) {
                           // Test names must be unique, and ID and mode are not enough: field 501
                           // in mode 3 appears with both 64 and 12. The names use only letters and
                           // digits, as the framework requires.
                           return "Field" + std::to_string(info.param.id) + "Mode" + std::to_string(info.param.mode) +
                                  "Read" + std::to_string(info.param.maxChars);
                         });

TEST_F(FilterTest, TheFifteenCharactersAreRefusedInEveryMode) {
  // In modes 2 and 3 an empty field has room, so a refusal there can only be due to the character.
  setText("");
  for (SInt32 mode = 1; mode <= 3; mode++) {
    setMode(mode);
    for (UInt16 key : kRefused) {
      bool beeped = false;
      EXPECT_FALSE(offer(key, &beeped)) << "character " << (char)key << " in mode " << mode;
      EXPECT_TRUE(beeped);
    }
  }
}

TEST_F(FilterTest, OrdinaryCharactersPassAFieldWithRoom) {
  setMode(2);
  setText("abc");
  // Both non-ASCII characters fit easily: "abc" plus three bytes for 0x20AC is 6 of 32.
  const UInt16 passing[] = {'-', '.', '_', '0', '9', 'Z', ' ', '!', '@', '=', 0xE9, 0x20AC};
  for (UInt16 key : passing) EXPECT_TRUE(offer(key)) << "character " << key;
}

TEST_F(FilterTest, AFullFieldRefusesEveryOtherKeyWhenNothingIsSelected) {
  setMode(2);
  setText(repeat("x", 32));
  const UInt16 refused[] = {9, 13, 30, 31, 'a', '-', '5', ' '};
  for (UInt16 key : refused) EXPECT_FALSE(offer(key)) << "key " << key;
  for (UInt16 key : kAlwaysPass) EXPECT_TRUE(offer(key)) << "key " << key;
}

TEST_F(FilterTest, AFullFieldWithASelectionTakesACharacterButNotARefusedOne) {
  setMode(3);
  setText(repeat("x", 64));
  // The selected text will be replaced, so its length is taken off first: 64 - 2 + 1 = 63 fits.
  // The comma is still refused, because room does not excuse a forbidden character.
  select(10, 12);
  EXPECT_TRUE(offer('a'));
  EXPECT_FALSE(offer(','));
  select(12, 10);
  EXPECT_TRUE(offer('b')) << "a selection made backwards counts as well";
}

TEST_F(FilterTest, MultiByteCharactersNeverTakeTheFieldPastItsLimit) {
  setMode(2);
  const struct {
    size_t bytes; /* ASCII bytes already in the field */
    // One UTF-16 unit, measured by the bytes it needs in UTF-8. Half of a surrogate pair is
    // counted as the 4 bytes of the whole character.
    UInt16 character;
    bool passes;
  } rows[] = {
      {30, 0xE9, true},    /* é: 30 + 2 = 32 */
      {31, 0xE9, false},   /* 31 + 2 = 33 */
      {29, 0x20AC, true},  /* €: 29 + 3 = 32 */
      {30, 0x20AC, false}, /* 30 + 3 = 33 */
      {28, 0xD83D, true},  /* a surrogate: 28 + 4 = 32 */
      {29, 0xD83D, false}, /* 29 + 4 = 33 */
      {31, 'a', true},
  };
  for (const auto &row : rows) {
    setText(repeat("x", row.bytes));
    EXPECT_EQ(offer(row.character), row.passes) << "character " << row.character << " after " << row.bytes << " bytes";
  }
  /* Replacing one selected byte by a 3-byte character still grows the text. */
  setText(repeat("x", 32));
  select(0, 1);
  // 32 - 1 + 3 = 34 is over the limit, whereas three selected bytes give 32 - 3 + 3 = 32 and pass.
  EXPECT_FALSE(offer(0x20AC));
  select(0, 3);
  EXPECT_TRUE(offer(0x20AC));
}

TEST_F(FilterTest, WithoutAContextThereIsNoAccountingMode) {
  setMode(3);
  // Without a context the mode counts as 0 and so does the limit, so even an empty field refuses a
  // letter. The pointer is put back before the last check, which shows that the mode itself was
  // kept.
  gContext = nullptr;
  setText("");
  EXPECT_FALSE(offer('a'));
  EXPECT_TRUE(offer(8));
  gContext = context;
  EXPECT_TRUE(offer('a'));
}

TEST_F(FilterTest, TypedTextStopsAtTheLimit) {
  setMode(2);
  installFilter();
  setText("");
  for (int i = 0; i < 40; i++) ASSERT_EQ(PlatformKey(field, 'k'), noErr);
  EXPECT_EQ(text(), repeat("k", 32));
  // Of the 40 keys, 32 fit and 8 are refused with a beep each. A refused key still returns noErr,
  // so the text and the beeps are what tell.
  EXPECT_EQ(sink.beeps, 8);
  ASSERT_EQ(PlatformKey(field, 8), noErr);
  EXPECT_EQ(text(), repeat("k", 31)) << "backspace still works on a full field";
  // At 31 bytes there is room again, so it is the character that stops the comma, not the limit.
  ASSERT_EQ(PlatformKey(field, ','), noErr);
  EXPECT_EQ(text(), repeat("k", 31));
}

TEST_F(FilterTest, PastedTextDropsRefusedCharactersAndKeepsTheLimit) {
  setMode(2);
  installFilter();
  setText("");
  ASSERT_EQ(PlatformPaste(field, "ab,c:d/e"), noErr);
  EXPECT_EQ(text(), "abcde");
  EXPECT_EQ(sink.beeps, 1) << "one beep for the whole paste";

  sink.clear();
  ASSERT_EQ(PlatformPaste(field, repeat("z", 40).c_str()), noErr);
  // The five bytes already there leave 32 - 5 = 27 of the 40 letters.
  EXPECT_EQ(text(), "abcde" + repeat("z", 27));
  EXPECT_EQ(sink.beeps, 1);

  /* Two-byte characters up to the limit: never half of one. */
  setText("x");
  sink.clear();
  ASSERT_EQ(PlatformPaste(field, repeat("\xC3\xA9", 20).c_str()), noErr);
  // 1 + 15 * 2 = 31 bytes; a sixteenth character would make 33, so the last free byte stays
  // unused.
  EXPECT_EQ(text(), "x" + repeat("\xC3\xA9", 15));
  EXPECT_EQ(sink.beeps, 1);
}

TEST_F(FilterTest, PastingOverASelectionOfAFullField) {
  setMode(2);
  installFilter();
  setText(repeat("x", 32));
  select(0, 4);
  ASSERT_EQ(PlatformPaste(field, "ab;cdef"), noErr);
  // Replacing 4 of the 32 bytes leaves room for 4. The semicolon is dropped first and takes none
  // of it, so "abcd" goes in and "ef" is cut, with one beep for both reasons.
  EXPECT_EQ(text(), "abcd" + repeat("x", 28));
  EXPECT_EQ(sink.beeps, 1);
}

/* Two Print dialogs with the pane at once: the fixture's (the older) and a
 * second one on its own window, each with the settings the ticket held
 * when its Initialize ran. */
class TwoDialogsTest : public PaneFixture {
protected:
  // Cleans up after a test that stopped early: the newer context ends before its window goes, and
  // both before the fixture's own dialog.
  void TearDown() override {
    if (newer != nullptr) Terminate(newer, noErr);
    if (newerDialog != nullptr) DisposeWindow(newerDialog);
    PaneFixture::TearDown();
  }

  /* The fixture's dialog under the ticket's settings. */
  void startOlder(SInt32 mode, SInt32 prompt) {
    putTicketInt(kTicketKeyEnabled, mode);
    putTicketInt(kTicketKeyPrompt, prompt);
    startPane();
  }

  /* A second dialog, Prologue to Open, in mode with the default codes. */
  void startNewer(SInt32 mode) {
    // Overwrites the ticket that the older dialog started from. That dialog has already read its
    // settings, so the two can differ in mode and prompt.
    putTicketInt(kTicketKeyEnabled, mode);
    putTicketInt(kTicketKeyPrompt, 0);
    IBNibRef nib = NULL;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(dialogBundle, CFSTR("Dialog"), &nib), noErr);
    OSStatus status = CreateWindowFromNib(nib, CFSTR("Print"), &newerDialog);
    // Disposed before the status is checked, so a failed assertion does not leak the nib
    // reference.
    DisposeNibReference(nib);
    ASSERT_EQ(status, noErr);
    ShowWindow(newerDialog);
    ControlID parentID = {kFixtureDialogSignature, kFixtureParentPaneID};
    ControlRef parent = NULL;
    ASSERT_EQ(GetControlByID(newerDialog, &parentID, &parent), noErr);

    PMPDEContext made = nullptr;
    OSType madeCreator;
    CFStringRef kind, madeTitle;
    UInt32 h, v;
    ASSERT_EQ(Prologue(&made, &madeCreator, &kind, &madeTitle, &h, &v), noErr);
    // Kept at once, so TearDown can end this context if a later step here fails.
    newer = static_cast<AccountingContextPtr>(made);
    PMPDEFlags flags = 0;
    ASSERT_EQ(Initialize(newer, &flags, nullptr, parent, session), noErr);
    ASSERT_EQ(Open(newer), noErr);
    ASSERT_EQ(newer->acctEnabled, mode);
    ASSERT_EQ(gContext, newer);
  }

  void endNewer() {
    ASSERT_EQ(Close(newer), noErr);
    ASSERT_EQ(Terminate(newer, noErr), noErr);
    // Cleared so that TearDown does not terminate the context a second time. The window stays
    // until then.
    newer = nullptr;
  }

  /* Types count letters into the field and gives its length afterwards. */
  static size_t typeInto(ControlRef field, size_t count) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(PlatformKey(field, 'k'), noErr);
    char buffer[kCodeBufferSize] = "";
    Size size = 0;
    GetControlData(field, 0, kControlEditTextTextTag, sizeof buffer - 1, buffer, &size);
    return (size_t)size;
  }

  AccountingContextPtr newer = nullptr;
  WindowRef newerDialog = nullptr;
};

TEST_F(TwoDialogsTest, EachDialogsFieldsKeepItsModeWhileTheOtherLivesAndAfterItEnds) {
  startOlder(kAccountingGeneral, 0);
  startNewer(kAccountingTallybox);
  // At this point gContext is the newer dialog, whose limit is 32. Taking all 40 letters shows
  // that the filter finds the mode of the dialog its field belongs to.
  EXPECT_EQ(typeInto(paneControl(kUserIDFieldID), 40), 40u) << "the older dialog's general limit of 64";
  EXPECT_EQ(typeInto(paneControl(kUserIDFieldID, newerDialog), 40), 32u) << "the newer dialog's Tallybox limit";

  endNewer();
  EXPECT_EQ(gContext, context) << "the older dialog is the newest one alive";
  // The newer dialog's 40 - 32 = 8 refusals have beeped already; clearing them leaves the 70 - 64
  // = 6 of the next line to count.
  sink.clear();
  EXPECT_EQ(typeInto(paneControl(kAccountIDFieldID), 70), 64u);
  EXPECT_EQ(sink.beeps, 6);
}

TEST_F(TwoDialogsTest, TheOlderDialogsPromptTakesCodesAfterTheNewerEnded) {
  startOlder(kAccountingGeneral, 1);
  startNewer(kAccountingOff);
  endNewer();
  // The steps are queued first because gatherAccountingInformation runs them while its prompt is
  // open. They look up the front window when they run, as the prompt does not exist yet here.
  scriptInput({
      [&] {
        ControlRef user = paneControl(kPromptUserFieldID, PlatformGetFrontWindow());
        ControlRef account = paneControl(kPromptAccountFieldID, PlatformGetFrontWindow());
        EXPECT_EQ(typeInto(user, 5), 5u);
        EXPECT_EQ(typeInto(account, 3), 3u);
      },
      [&] { PlatformClickControl(paneControl(kPromptOKButtonID, PlatformGetFrontWindow())); },
  });
  // Not handled means the codes were accepted and the print goes on. No beep shows that the older
  // dialog's general mode applied, not the ended dialog's off mode with its limit of 0.
  EXPECT_EQ(gatherAccountingInformation(context), eventNotHandledErr);
  EXPECT_EQ(inputStepsLeft(), 0u);
  EXPECT_STREQ(context->userID, "kkkkk");
  EXPECT_STREQ(context->acctID, "kkk");
  EXPECT_EQ(sink.beeps, 0);
}

}  // namespace
