/*
 * Ticket synchronisation: loading the settings from the print-settings
 * ticket (defaults, diagnostics, codes only with default codes), storing
 * them (seven keys, their order, the first write's status) and the code
 * buffers' limits on both paths.
 */
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PaneFixture.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

/* The seven keys in the order a store writes them. */
const char *const kKeysInWriteOrder[] = {
    "com.orvane.Act.jopt.On", "com.orvane.Act.jopt.UID", "com.orvane.Act.jopt.AID", "com.orvane.Act.jopt.Prm",
    "com.orvane.Act.jopt.CU", "com.orvane.Act.jopt.CA",  "com.orvane.Act.jopt.AT"};

// The count is of pieces, not bytes: repeat("\xC3\xA9", 50) gives 50 characters in 100 bytes,
// which matters because the code limits below are in bytes.
std::string repeat(const std::string &piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; i++) text += piece;
  return text;
}

// Shared steps for the tests that run a sync against a context and a settings ticket. Call connect
// first, then bindPaneControls where a test touches the pane's fields, then set the ticket or
// context values, and run the sync last. The reading helpers look at the result and change neither
// ticket nor context.
class SyncTest : public PaneFixture {
protected:
  /* A context connected to the dialog (without Initialize's own load). */
  void connect(const char *windowName) {
    createDialog(windowName);
    // ASSERT_EQ needs a void function and returns from this helper alone. After a failure here the
    // parent pane stays unset, yet the calling test's body still goes on.
    ASSERT_EQ(runPrologue(), noErr);
    context->parentUserPane = parentPane;
  }

  /* Loads with standard error captured; returns what was written there. */
  std::string loadCapturingStderr(OSStatus *status) {
    // Capturing is process-wide and cannot be nested, so the sync must sit between this call and
    // GetCapturedStderr, which ends the capture.
    CaptureStderr();
    *status = runSync(kSyncDirectionSetUserInterface);
    return GetCapturedStderr();
  }

  /* The five settings a load reads, as one line for comparing. */
  std::string loadedSettings() const {
    // Joining the fields lets one EXPECT_EQ check all five, and a failure then shows the
    // neighbouring values too.
    return "on=" + std::to_string(context->acctEnabled) + " prompt=" + std::to_string(context->prompt) +
           " concealUser=" + std::to_string(context->concealUser) +
           " concealAccount=" + std::to_string(context->concealAccount) +
           " type=" + std::to_string(context->accountType);
  }

  std::string fieldText(ControlRef field) const {
    // The zero fill together with the byte held back from the read keeps the text terminated, even
    // when the control returns the full 255 bytes.
    char text[256] = {0};
    Size size = 0;
    GetControlData(field, 0, kControlEditTextTextTag, sizeof text - 1, text, &size);
    return std::string(text);
  }

  void setFieldText(ControlRef field, const std::string &text) {
    // The size excludes the terminating NUL, so the field holds just the text's bytes. As in
    // connect, a failed assertion leaves this helper but not the test.
    ASSERT_EQ(SetControlData(field, 0, kControlEditTextTextTag, (Size)text.size(), text.data()), noErr);
  }

  /* Passes when the ticket holds key as a number equal to expected. */
  ::testing::AssertionResult ticketIntIs(CFStringRef key, SInt32 expected) const {
    SInt32 value = 0;
    // A missing number and a wrong number fail with different messages, so a failed EXPECT_TRUE
    // still tells which of the two happened, and for which key.
    if (!ticketInt(key, &value))
      return ::testing::AssertionFailure() << keyName(key) << ": no number item, expected " << expected;
    if (value != expected)
      return ::testing::AssertionFailure() << keyName(key) << ": got " << value << ", expected " << expected;
    return ::testing::AssertionSuccess();
  }

  /* Passes when the ticket holds key as a string equal to expected. */
  ::testing::AssertionResult ticketStringIs(CFStringRef key, const std::string &expected) const {
    std::string value;
    if (!ticketString(key, &value))
      return ::testing::AssertionFailure() << keyName(key) << ": no string item, expected \"" << expected << "\"";
    if (value != expected)
      return ::testing::AssertionFailure()
             << keyName(key) << ": got \"" << value << "\", expected \"" << expected << "\"";
    return ::testing::AssertionSuccess();
  }

  static std::string keyName(CFStringRef key) {
    char name[128] = "?";
    CFStringGetCString(key, name, sizeof name, kCFStringEncodingUTF8);
    return name;
  }

  /* The ticket's items, sorted by key (strings borrowed from the ticket). */
  std::vector<PlatformTicketItem> items() const {
    // The first call, with no array, returns the count that sizes the vector. The second fills it,
    // and its own return value sets the final size. Because the strings are borrowed, use the
    // result before the ticket changes again.
    std::vector<PlatformTicketItem> all(PlatformTicketGetItems(settings, nullptr, 0));
    all.resize(PlatformTicketGetItems(settings, all.data(), all.size()));
    return all;
  }

  /* Keys of the ticket's items, sorted. */
  std::vector<std::string> ticketKeys() const {
    std::vector<std::string> keys;
    // Each key is copied into a std::string here, so this list stays valid after later ticket
    // writes or removals, unlike the items it came from.
    for (const PlatformTicketItem &item : items()) keys.push_back(item.key);
    return keys;
  }
};

TEST_F(SyncTest, LoadingATicketWithoutKeysGivesTheDefaultsAndTwoLines) {
  connect("Print");
  // The buffers are filled before the load so that clearing them, or overwriting them with an
  // empty code, would show up in the last two checks.
  strcpy(context->defUserID, "kept-user");
  strcpy(context->defAcctID, "kept-account");
  OSStatus status = noErr;
  std::string errors = loadCapturingStderr(&status);
  EXPECT_EQ(status, noErr);
  EXPECT_EQ(errors, "using default conceal user value\nusing default conceal accounting value\n");
  EXPECT_EQ(loadedSettings(), "on=1 prompt=1 concealUser=1 concealAccount=1 type=1");
  EXPECT_STREQ(context->defUserID, "kept-user") << "no code is read while prompting";
  EXPECT_STREQ(context->defAcctID, "kept-account");
}

TEST_F(SyncTest, LoadingEveryKeyFillsTheContextAndThePane) {
  connect("PrintWithPane");
  bindPaneControls();
  // The five numbers all differ from the defaults, which are 1 throughout, so a key that was not
  // read could not pass unnoticed.
  putTicketInt(kTicketKeyEnabled, 3);
  putTicketInt(kTicketKeyPrompt, 0);
  putTicketInt(kTicketKeyConcealUser, 0);
  putTicketInt(kTicketKeyConcealAccount, 0);
  putTicketInt(kTicketKeyAccountType, 2);
  putTicketString(kTicketKeyUserID, "alice");
  putTicketString(kTicketKeyAccountID, "acct-7");

  OSStatus status = noErr;
  std::string errors = loadCapturingStderr(&status);
  EXPECT_EQ(status, noErr);
  EXPECT_EQ(errors, "conceal user value = 0\nconceal accounting value = 0\n");
  EXPECT_EQ(loadedSettings(), "on=3 prompt=0 concealUser=0 concealAccount=0 type=2");
  EXPECT_STREQ(context->defUserID, "alice");
  EXPECT_STREQ(context->defAcctID, "acct-7");

  EXPECT_EQ(GetControlValue(paneControl(kAccountingPopupID)), 3);
  // The two radio buttons mirror the prompt setting from opposite sides: prompt 0 turns the
  // default-code button on and the prompt button off.
  EXPECT_EQ(GetControlValue(paneControl(kUseDefaultRadioID)), 1);
  EXPECT_EQ(GetControlValue(paneControl(kPromptRadioID)), 0);
  EXPECT_EQ(GetControlValue(paneControl(kAccountingTypePopupID)), 2);
  EXPECT_EQ(fieldText(context->userIDRef), "alice");
  EXPECT_EQ(fieldText(context->accountIDRef), "acct-7");
  /* setControls ran: general accounting hides the no-accounting text. */
  EXPECT_FALSE(IsControlVisible(paneControl(kNoAccountingTextID)));
  // Enabled 3 with type 2 gives 64 here. The Initialize test at the end loads enabled 2 with the
  // default type and expects 12.
  EXPECT_EQ(gMaxChars, 64);
}

TEST_F(SyncTest, LoadingSomeKeysDefaultsTheRest) {
  connect("PrintWithPane");
  bindPaneControls();
  putTicketInt(kTicketKeyEnabled, 2);
  // A negative value checks that the number is taken over as it stands, without being clamped or
  // reduced to 0 or 1.
  putTicketInt(kTicketKeyConcealUser, -7);
  // There is no prompt key, so prompt defaults to 1 and the codes are not read. That is why
  // defUserID is still empty afterwards although the ticket has a user code.
  putTicketString(kTicketKeyUserID, "ignored");
  OSStatus status = noErr;
  std::string errors = loadCapturingStderr(&status);
  EXPECT_EQ(errors, "conceal user value = -7\nusing default conceal accounting value\n");
  EXPECT_EQ(loadedSettings(), "on=2 prompt=1 concealUser=-7 concealAccount=1 type=1");
  EXPECT_STREQ(context->defUserID, "");
  EXPECT_EQ(GetControlValue(paneControl(kPromptRadioID)), 1);
}

/* A load's ticket codes, what the default-code buffers held before it and
 * what they hold after. */
struct CodeLoadCase {
  // Used as the suffix of the generated test name, so it must be unique within the table and made
  // of letters, digits and underscores.
  const char *name;
  SInt32 prompt;
  const char *ticketUser;    /* NULL: no such item */
  const char *ticketAccount; /* NULL: no such item */
  const char *heldUser, *heldAccount;
  const char *keptUser, *keptAccount;
};

// In the first row both codes are in the ticket but prompt is 1, so "mine" survives. In the
// second, prompt is 0: "bob" replaces the empty user buffer, while the missing account item leaves
// "earlier" in place.
const CodeLoadCase kCodeLoads[] = {
    {"prompting_leaves_the_defaults_alone", 1, "from-ticket", "from-ticket", "mine", "", "mine", ""},
    {"an_absent_account_code_keeps_the_buffer", 0, "bob", NULL, "", "earlier", "bob", "earlier"},
};

class CodeLoadTest : public SyncTest, public ::testing::WithParamInterface<CodeLoadCase> {};

TEST_P(CodeLoadTest, WhatALoadLeavesInTheDefaultCodes) {
  const CodeLoadCase &c = GetParam();
  connect("Print");
  putTicketInt(kTicketKeyPrompt, c.prompt);
  // A NULL entry puts no item in the ticket at all. An empty string would instead create an item
  // holding an empty code, which is a different case.
  if (c.ticketUser != NULL) putTicketString(kTicketKeyUserID, c.ticketUser);
  if (c.ticketAccount != NULL) putTicketString(kTicketKeyAccountID, c.ticketAccount);
  strcpy(context->defUserID, c.heldUser);
  strcpy(context->defAcctID, c.heldAccount);
  OSStatus status = noErr;
  // The status is not checked here; capturing merely keeps the load's diagnostic lines out of the
  // test output.
  loadCapturingStderr(&status);
  EXPECT_STREQ(context->defUserID, c.keptUser);
  EXPECT_STREQ(context->defAcctID, c.keptAccount);
}

INSTANTIATE_TEST_SUITE_P(Codes, CodeLoadTest, ::testing::ValuesIn(kCodeLoads),
                         [](const ::testing::TestParamInfo<CodeLoadCase> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(SyncTest, ValuesOfTheWrongTypeCountAsMissing) {
  connect("Print");
  // The strings spell values that differ from the defaults. If text were converted to numbers, the
  // settings line would read on=3, concealUser=0 and type=2 instead of 1 for each.
  putTicketString(kTicketKeyEnabled, "3");
  // This one is a proper number, and it has to be 0: with prompting on, the user code would not be
  // read and its wrong type would go untested.
  putTicketInt(kTicketKeyPrompt, 0);
  putTicketString(kTicketKeyConcealUser, "0");
  putTicketString(kTicketKeyAccountType, "2");
  putTicketInt(kTicketKeyUserID, 42);
  strcpy(context->defUserID, "unchanged");
  OSStatus status = noErr;
  std::string errors = loadCapturingStderr(&status);
  EXPECT_EQ(status, noErr);
  EXPECT_EQ(errors, "using default conceal user value\nusing default conceal accounting value\n");
  EXPECT_EQ(loadedSettings(), "on=1 prompt=0 concealUser=1 concealAccount=1 type=1");
  EXPECT_STREQ(context->defUserID, "unchanged");
}

/* A code text and what an 80-byte buffer keeps of it. */
struct OverlongCase {
  const char *name;
  std::string text;
  std::string kept;
};

// These two must stay above kOverlong. Objects in one source file are initialised in order of
// definition, and the table copies both strings while it is being built.
const std::string kA78 = repeat("a", 78);
const std::string kA77 = repeat("a", 77);
// The buffer holds 79 bytes of text plus the NUL. With é at bytes 78-79 only its first byte would
// fit, so the whole character goes and 78 bytes remain. Fifty é make 100 bytes; 39 of them take
// 78, and a fortieth would need 80.
const std::vector<OverlongCase> kOverlong = {
    {"exactly_79", repeat("b", 79), repeat("b", 79)},
    {"ascii_100", repeat("c", 100), repeat("c", 79)},
    {"two_byte_across_the_cut", kA78 + "\xC3\xA9" + "zz", kA78},              /* é at bytes 78-79 */
    {"two_byte_before_the_cut", kA77 + "\xC3\xA9" + "zz", kA77 + "\xC3\xA9"}, /* é at 77-78 */
    {"three_byte_across_the_cut", kA77 + "\xE2\x82\xAC" + "z", kA77},         /* € at 77-79 */
    {"four_byte_across_the_cut", kA77 + "\xF0\x9F\x98\x80", kA77},            /* U+1F600 at 77-80 */
    {"all_two_byte", repeat("\xC3\xA9", 50), repeat("\xC3\xA9", 39)},
};

class OverlongLoadTest : public SyncTest, public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongLoadTest, TicketCodesAreCutAtACharacterBoundary) {
  connect("Print");
  putTicketInt(kTicketKeyPrompt, 0);
  putTicketString(kTicketKeyUserID, GetParam().text.c_str());
  OSStatus status = noErr;
  loadCapturingStderr(&status);
  EXPECT_EQ(std::string(context->defUserID), GetParam().kept);
  // Index 79 is the last byte of the buffer. It must be NUL even when the kept text fills the 79
  // bytes before it, as in the exactly_79 case.
  EXPECT_EQ(context->defUserID[sizeof context->defUserID - 1], '\0');
}

INSTANTIATE_TEST_SUITE_P(Codes, OverlongLoadTest, ::testing::ValuesIn(kOverlong),
                         [](const ::testing::TestParamInfo<OverlongCase> &info) {
                           return std::string(info.param.name);
                         });

class OverlongStoreTest : public SyncTest, public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongStoreTest, FieldTextIsCutAtACharacterBoundary) {
  connect("PrintWithPane");
  bindPaneControls();
  // With prompt 0 the store takes the codes from the pane's fields. With prompt 1 it would write
  // userID and acctID and the long field text would never be read.
  context->prompt = 0;
  setFieldText(context->userIDRef, GetParam().text);
  setFieldText(context->accountIDRef, GetParam().text);
  EXPECT_EQ(runSync(kSyncDirectionSetTickets), noErr);
  // The cut text has to appear in the default buffers as well as in the ticket, so that both hold
  // the same code after a store.
  EXPECT_EQ(std::string(context->defUserID), GetParam().kept);
  EXPECT_EQ(std::string(context->defAcctID), GetParam().kept);
  EXPECT_TRUE(ticketStringIs(kTicketKeyUserID, GetParam().kept));
}

INSTANTIATE_TEST_SUITE_P(Codes, OverlongStoreTest, ::testing::ValuesIn(kOverlong),
                         [](const ::testing::TestParamInfo<OverlongCase> &info) {
                           return std::string(info.param.name);
                         });

/* ---- The code-buffer helpers every code path goes through ----------------- */

TEST(CodeBufferTest, CutsNeverSplitACharacter) {
  // Here limit is the most bytes allowed and cut the number to keep. In "a€" the three-byte
  // character fills bytes 1-3, so limits 2 and 3 both fall inside it and move back to 1, while 4
  // takes it whole. If the first character does not fit, as with U+1F600 at limit 3, the cut is 0.
  const struct {
    const char *bytes;
    size_t limit;
    size_t cut;
  } rows[] = {
      {"abc", 5, 3},
      {"abcdef", 3, 3},
      {"ab\xC3\xA9", 3, 2}, /* é would be split */
      {"ab\xC3\xA9", 4, 4},
      {"a\xE2\x82\xAC", 2, 1}, /* € */
      {"a\xE2\x82\xAC", 3, 1},
      {"a\xE2\x82\xAC", 4, 4},
      {"\xF0\x9F\x98\x80z", 3, 0}, /* U+1F600 */
      {"\xF0\x9F\x98\x80z", 4, 4},
      {"abc", 0, 0},
  };
  for (const auto &row : rows)
    EXPECT_EQ(codeStringCutLength(row.bytes, strlen(row.bytes), row.limit), row.cut)
        << "\"" << row.bytes << "\" cut at " << row.limit;
}

TEST(CodeBufferTest, ACopyKeepsItsNulInsideTheBuffer) {
  std::string text = repeat("q", 120);
  // Eight guard bytes follow the real buffer size. They are filled with '#', so a write past the
  // end changes buffer[kCodeBufferSize], the first of them.
  char buffer[kCodeBufferSize + 8];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(codeStringCopy(buffer, text.data(), text.size(), 500), 79u) << "the limit is capped at 79";
  EXPECT_EQ(std::string(buffer), repeat("q", 79));
  EXPECT_EQ(buffer[kCodeBufferSize], '#') << "nothing written past the 80 bytes";
  // A NULL source counts as empty even with a nonzero length: the buffer is cleared and 0
  // returned, so the 79 old characters do not linger.
  EXPECT_EQ(codeStringCopy(buffer, NULL, 5, 10), 0u);
  EXPECT_STREQ(buffer, "");
}

TEST(CodeBufferTest, StringObjectsAreCutAtACharacterBoundary) {
  // The last row is 76 + 4 = 80 bytes, one more than fits, so the four-byte character is dropped
  // whole and 76 bytes stay.
  const struct {
    std::string text;
    std::string kept;
  } rows[] = {
      {"short", "short"},
      {repeat("a", 78) + "\xC3\xA9", repeat("a", 78)},
      {repeat("\xC3\xA9", 100), repeat("\xC3\xA9", 39)},
      {repeat("a", 76) + "\xF0\x9F\x98\x80", repeat("a", 76)},
  };
  for (const auto &row : rows) {
    CFStringRef string = CFStringCreateWithCString(NULL, row.text.c_str(), kCFStringEncodingUTF8);
    ASSERT_NE(string, nullptr);
    char buffer[kCodeBufferSize];
    // The result is a length in bytes, not characters: the row of 100 é expects 78, although 39
    // characters are kept.
    EXPECT_EQ(codeStringFromCFString(string, buffer), row.kept.size()) << row.kept.size() << " bytes expected";
    EXPECT_EQ(std::string(buffer), row.kept);
    CFRelease(string);
  }
  char buffer[kCodeBufferSize] = "old";
  // A NULL string object empties the buffer. This differs from codeStringFromField, which leaves
  // the buffer as it was when the field is missing.
  EXPECT_EQ(codeStringFromCFString(NULL, buffer), 0u);
  EXPECT_STREQ(buffer, "");
}

TEST_F(SyncTest, AFieldIsReadUpToTheLimitWithoutSplittingACharacter) {
  connect("PrintWithPane");
  bindPaneControls();
  ControlRef field = context->userIDRef;
  /* 12 is the prompt's read-back length under Tallybox accounting. */
  const struct {
    std::string text;
    size_t limit;
    std::string kept;
  } rows[] = {
      {"abcdefghijk\xC3\xA9", 12, "abcdefghijk"},   /* é at bytes 11-12 */
      {"abcdefghijkl\xC3\xA9", 12, "abcdefghijkl"}, /* é just past the limit */
      {"abcdefghij\xC3\xA9z", 12, "abcdefghij\xC3\xA9"}, {repeat("x", 100), 200, repeat("x", 79)}, {"abc", 0, ""},
  };
  for (const auto &row : rows) {
    setFieldText(field, row.text);
    // Starting from "old" makes the limit 0 row meaningful, since the read must actively empty the
    // buffer there.
    char code[kCodeBufferSize] = "old";
    EXPECT_TRUE(codeStringFromField(field, kControlEditTextTextTag, code, row.limit));
    EXPECT_EQ(std::string(code), row.kept) << "limit " << row.limit;
  }
  char code[kCodeBufferSize] = "old";
  EXPECT_FALSE(codeStringFromField(NULL, kControlEditTextTextTag, code, 10));
  EXPECT_STREQ(code, "old") << "a missing field leaves the buffer alone";
  EXPECT_FALSE(codeStringFromField(field, kControlEditTextPasswordTag, code, 10))
      << "a plain field has no concealed text";
  EXPECT_STREQ(code, "old");
}

TEST_F(SyncTest, StoringWhilePromptingWritesTheCapturedCodes) {
  connect("PrintWithPane");
  bindPaneControls();
  context->acctEnabled = 3;
  context->prompt = 1;
  context->concealUser = 1;
  context->concealAccount = 0;
  context->accountType = 2;
  // The captured code, the default code and the field each get a different text, so the ticket
  // shows which of the three the store used.
  strcpy(context->userID, "typed-user");
  strcpy(context->acctID, "typed-account");
  strcpy(context->defUserID, "default-user");
  setFieldText(context->userIDRef, "in-the-field");

  EXPECT_EQ(runSync(kSyncDirectionSetTickets), noErr);
  EXPECT_TRUE(ticketIntIs(kTicketKeyEnabled, 3));
  EXPECT_TRUE(ticketIntIs(kTicketKeyPrompt, 1));
  EXPECT_TRUE(ticketIntIs(kTicketKeyConcealUser, 1));
  EXPECT_TRUE(ticketIntIs(kTicketKeyConcealAccount, 0));
  EXPECT_TRUE(ticketIntIs(kTicketKeyAccountType, 2));
  EXPECT_TRUE(ticketStringIs(kTicketKeyUserID, "typed-user"));
  EXPECT_TRUE(ticketStringIs(kTicketKeyAccountID, "typed-account"));
  EXPECT_STREQ(context->defUserID, "default-user") << "storing while prompting leaves the defaults";
  EXPECT_EQ(fieldText(context->userIDRef), "in-the-field");

  /* Every item under the printing manager's name, unlocked. */
  ASSERT_EQ(items().size(), 7u);
  for (const PlatformTicketItem &item : items()) {
    EXPECT_STREQ(item.client, "com.pmvendor.printingmanager") << item.key;
    EXPECT_FALSE(item.locked) << item.key;
  }
}

TEST_F(SyncTest, StoringDefaultCodesBeforeThePaneExistsWritesTheBuffers) {
  // No pane controls are bound here, so there are no fields to read and the store has to fall back
  // on the default-code buffers.
  connect("Print");
  context->prompt = 0;
  strcpy(context->defUserID, "loaded-user");
  EXPECT_EQ(runSync(kSyncDirectionSetTickets), noErr);
  EXPECT_TRUE(ticketStringIs(kTicketKeyUserID, "loaded-user"));
  // An empty buffer is still written as an empty string item. ticketStringIs would fail if the key
  // were left out.
  EXPECT_TRUE(ticketStringIs(kTicketKeyAccountID, ""));
}

TEST_F(SyncTest, StoringDefaultCodesUnconnectedWritesTheBuffers) {
  // Only the prologue runs, so unlike the test before it there is no dialog and no parent pane set
  // on the context.
  ASSERT_EQ(runPrologue(), noErr);
  context->prompt = 0;
  strcpy(context->defAcctID, "acct");
  EXPECT_EQ(runSync(kSyncDirectionSetTickets), noErr);
  EXPECT_TRUE(ticketStringIs(kTicketKeyAccountID, "acct"));
}

TEST_F(SyncTest, StoringDefaultCodesTakesWhatWasTypedIntoTheFields) {
  connect("PrintWithPane");
  bindPaneControls();
  context->acctEnabled = 3;
  context->prompt = 0;
  setFieldText(context->userIDRef, "typed-default");
  setFieldText(context->accountIDRef, "typed-account");
  AccountingContext before;
  // The copy is made with memcpy so that padding bytes match as well; the memcmp at the end
  // compares the whole structure, padding included.
  memcpy(&before, context, sizeof before);

  EXPECT_EQ(runSync(kSyncDirectionSetTickets), noErr);
  EXPECT_TRUE(ticketStringIs(kTicketKeyUserID, "typed-default"));
  EXPECT_TRUE(ticketStringIs(kTicketKeyAccountID, "typed-account"));
  EXPECT_STREQ(context->defUserID, "typed-default");
  EXPECT_STREQ(context->defAcctID, "typed-account");

  /* Apart from the default codes, storing changes no field. */
  memcpy(before.defUserID, context->defUserID, sizeof before.defUserID);
  memcpy(before.defAcctID, context->defAcctID, sizeof before.defAcctID);
  // The new default codes have been copied into the snapshot, so any difference still found here
  // comes from some other field.
  EXPECT_EQ(memcmp(&before, context, sizeof before), 0);
}

TEST_F(SyncTest, TheResultIsTheFirstWritesStatusAndEveryKeyIsStillWritten) {
  connect("Print");
  context->acctEnabled = 2;
  // The enabled key is the first one a store writes. Locking it with value 1 makes the write of 2
  // fail, and the seven keys counted below are this old item plus the six later writes.
  ASSERT_EQ(PMTicketSetSInt32(settings, kTicketClientName, kTicketKeyEnabled, 1, true), noErr);
  EXPECT_EQ(runSync(kSyncDirectionSetTickets), kPlatformTicketItemLockedErr);
  EXPECT_EQ(ticketKeys().size(), 7u) << "the later writes go on after the first failed";
  EXPECT_TRUE(ticketIntIs(kTicketKeyEnabled, 1)) << "the locked item stays";
}

TEST_F(SyncTest, ALaterFailingWriteDoesNotChangeTheResult) {
  connect("Print");
  // The argument is how many writes succeed before the rest fail. With 1, the enabled key gets
  // through and the other six fail, yet the result stays noErr. Passing -1 afterwards switches the
  // failures off.
  PlatformTicketFailWritesAfter(1);
  EXPECT_EQ(runSync(kSyncDirectionSetTickets), noErr);
  PlatformTicketFailWritesAfter(-1);
  EXPECT_EQ(ticketKeys(), std::vector<std::string>{"com.orvane.Act.jopt.On"});
}

TEST_F(SyncTest, AFailingFirstWriteIsTheResult) {
  connect("Print");
  // With 0 not even the first write succeeds, so its error becomes the result and the ticket stays
  // empty.
  PlatformTicketFailWritesAfter(0);
  EXPECT_EQ(runSync(kSyncDirectionSetTickets), kPMGeneralError);
  PlatformTicketFailWritesAfter(-1);
  EXPECT_TRUE(ticketKeys().empty());
}

TEST_F(SyncTest, TheSevenWritesComeInTheirOrder) {
  connect("Print");
  /* Letting n writes through leaves exactly the first n keys. */
  for (long n = 0; n <= 7; n++) {
    // The ticket is emptied before each pass; otherwise keys stored by the previous pass would be
    // counted as written by this one.
    for (const char *key : kKeysInWriteOrder) {
      CFStringRef cfKey = CFStringCreateWithCString(NULL, key, kCFStringEncodingUTF8);
      PlatformTicketRemoveItem(settings, cfKey);
      CFRelease(cfKey);
    }
    PlatformTicketFailWritesAfter(n);
    // The status is ignored because it varies by design: the pass with n = 0 fails on the first
    // write, the others do not.
    runSync(kSyncDirectionSetTickets);
    PlatformTicketFailWritesAfter(-1);
    // Takes the first n keys of the write order. Going from n = 2 to n = 3 must add exactly the
    // AID key, so the eight passes together fix the place of each write.
    std::vector<std::string> expected(kKeysInWriteOrder, kKeysInWriteOrder + n);
    // ticketKeys returns the keys sorted, not in write order, so the expected list needs the same
    // sorting before the comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ticketKeys(), expected) << "after " << n << " writes";
  }
}

TEST_F(SyncTest, AnotherDirectionTouchesNothing) {
  connect("PrintWithPane");
  bindPaneControls();
  // This item reveals both kinds of mistake: a load would change acctEnabled to 3, and a store
  // would add the other six keys.
  putTicketInt(kTicketKeyEnabled, 3);
  AccountingContext before;
  memcpy(&before, context, sizeof before);
  CaptureStderr();
  EXPECT_EQ(runSync(2), noErr);
  EXPECT_EQ(runSync(255), noErr);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(memcmp(&before, context, sizeof before), 0);
  EXPECT_EQ(ticketKeys(), std::vector<std::string>{"com.orvane.Act.jopt.On"});
}

TEST_F(SyncTest, WithoutASettingsTicketNothingIsReadOrWritten) {
  connect("Print");
  PMPrintSession printerOnly = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&printerOnly), noErr);
  // The session gets a printer-info ticket but no settings ticket, so the sync finds a valid
  // session and still fails to get the ticket it needs.
  ASSERT_EQ(PlatformSessionSetTicket(printerOnly, CFSTR(kPMPrinterInfoTicketKey), printerInfo), noErr);
  AccountingContext before;
  memcpy(&before, context, sizeof before);
  CaptureStderr();
  EXPECT_EQ(Sync(context, printerOnly, kSyncDirectionSetUserInterface), -30891);
  EXPECT_EQ(Sync(context, printerOnly, kSyncDirectionSetTickets), -30891);
  // Not even the lines about default conceal values may appear: the load has to stop before it
  // falls back on any default.
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(memcmp(&before, context, sizeof before), 0);
  PlatformPrintSessionRelease(printerOnly);
}

TEST_F(SyncTest, InitializeLoadsTheTicketBeforeThePaneExists) {
  // The ticket is filled before runInitialize because Initialize performs the load itself; this
  // test makes no runSync call.
  putTicketInt(kTicketKeyEnabled, 2);
  putTicketInt(kTicketKeyPrompt, 0);
  putTicketInt(kTicketKeyConcealUser, 1);
  putTicketInt(kTicketKeyConcealAccount, 1);
  putTicketString(kTicketKeyUserID, "u1");
  ASSERT_EQ(runPrologue(), noErr);
  CaptureStderr();
  EXPECT_EQ(runInitialize(), noErr);
  EXPECT_EQ(GetCapturedStderr(), "conceal user value = 1\nconceal accounting value = 1\n");
  EXPECT_EQ(context->acctEnabled, 2);
  EXPECT_STREQ(context->defUserID, "u1");
  // The ticket has no account type, so type 1 is assumed, and together with enabled 2 that gives a
  // limit of 12.
  EXPECT_EQ(gMaxChars, 12);
}

}  // namespace
