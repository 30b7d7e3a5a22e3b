// Input through the host's calls: clicks and their value changes, popup
// choices, unreachable controls, keys through the key filter, pastes,
// selections, concealing fields and the edit-text data tags.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Carbon.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

// Drives the controls of a window loaded from a nib as a host would, with clicks, keys, pastes,
// selections and commands, and checks the values, text, selection and focus that result. Window
// handlers, a key filter and the beep sink write what they observe into one Seen object, which the
// callbacks reach through gSeen or, for the sink, through its user data. Each test loads the
// window afresh, but within a test the steps build on each other. Text sizes and offsets count
// UTF-8 bytes, not characters.
const char kNibPath[] = TEST_FIXTURES_DIR "/toolkit/Toolkit.bundle/Contents/Resources/Toolkit.nib";

using platform_test::TakeUtf8;

// What the sink and the handlers saw.
struct Seen {
  int beeps = 0;
  std::vector<SInt32> hits;            // control IDs of hit events
  std::vector<UInt32> commands;        // command IDs
  std::vector<std::u16string> keyUps;  // the Unicode text of each key-up
  std::vector<std::string> filter;     // "code@size" for every key the filter saw
  // What recordHit answers. The default lets a click go on to the button's command; a test sets
  // noErr to consume the hit.
  OSStatus hitResult = eventNotHandledErr;
};
// A global because the key filter gets no user data. It points at the running fixture's seen and
// is null between tests, so the callbacks must not run outside one.
Seen *gSeen = nullptr;

// Refuses ',' and, like a code field, any non-editing key once the text
// holds five bytes and nothing is selected; beeps when it refuses.
ControlKeyFilterResult testFilter(ControlRef field, SInt16 *, SInt16 *charCode, EventModifiers *) {
  ControlEditTextSelectionRec selection;
  GetControlData(field, 0, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  Size size = 0;
  // A null buffer with size 0 asks just for the length of the text.
  GetControlData(field, 0, kControlEditTextTextTag, 0, nullptr, &size);
  // Recorded before the decision, so refused keys show up too, with the size the field had before
  // the key: 'e' typed into "abcd" gives "101@4".
  gSeen->filter.push_back(std::to_string(*charCode) + "@" + std::to_string(size));
  // Backspace, forward delete and the left and right arrows add no text, so they pass even when
  // the field is full.
  const bool editing = *charCode == 8 || *charCode == 127 || *charCode == 28 || *charCode == 29;
  // The size is tested before the character goes in, so a field of four bytes still accepts a
  // two-byte character and ends at six. A comma is refused at any length, with or without a
  // selection.
  if ((size >= 5 && selection.selStart == selection.selEnd && !editing) || *charCode == ',') {
    SysBeep(10);
    return kControlKeyFilterBlockKey;
  }
  return kControlKeyFilterPassKey;
}

// Installed on the window, it sees hits from the controls inside as they travel up the chain; the
// direct object tells which control was hit.
OSStatus recordHit(EventHandlerCallRef, EventRef event, void *) {
  ControlRef control = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
  ControlID id = {0, 0};
  GetControlID(control, &id);
  gSeen->hits.push_back(id.id);
  return gSeen->hitResult;
}

OSStatus recordCommand(EventHandlerCallRef, EventRef event, void *) {
  HICommand command = {};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  gSeen->commands.push_back(command.commandID);
  return eventNotHandledErr;
}

OSStatus recordKeyUp(EventHandlerCallRef, EventRef event, void *) {
  UniChar units[4] = {};
  ByteCount size = 0;
  GetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, nullptr, sizeof units, &size, units);
  // The reported size can exceed the buffer when the value is cut short, so it is capped at 8
  // bytes before it is halved into UTF-16 units.
  gSeen->keyUps.emplace_back(reinterpret_cast<const char16_t *>(units), std::min<size_t>(size, sizeof units) / 2);
  return eventNotHandledErr;
}

class InputTest : public ::testing::Test {
protected:
  void SetUp() override {
    gSeen = &seen;
    PlatformSink sink = {};
    sink.userData = &seen;
    sink.beep = [](void *data) { ++static_cast<Seen *>(data)->beeps; };
    PlatformSetSink(&sink);
    ASSERT_EQ(noErr, PlatformCreateNibReferenceFromFile(kNibPath, &nib));
    ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Main"), &window));
    ShowWindow(window);
    static const EventTypeSpec hit = {kEventClassControl, kEventControlHit};
    static const EventTypeSpec command = {kEventClassCommand, kEventProcessCommand};
    static const EventTypeSpec keyUp = {kEventClassKeyboard, kEventRawKeyUp};
    InstallEventHandler(GetWindowEventTarget(window), recordHit, 1, &hit, nullptr, nullptr);
    InstallEventHandler(GetWindowEventTarget(window), recordCommand, 1, &command, nullptr, nullptr);
    InstallEventHandler(GetWindowEventTarget(window), recordKeyUp, 1, &keyUp, nullptr, nullptr);
  }
  void TearDown() override {
    DisposeWindow(window);
    DisposeNibReference(nib);
    PlatformSetSink(nullptr);
    // Cleared last, so a handler that runs while the window goes away still has somewhere to
    // record.
    gSeen = nullptr;
  }
  ControlRef control(SInt32 id) {
    ControlID cid = {FOUR_CC("TEST"), id};
    ControlRef c = nullptr;
    GetControlByID(window, &cid, &c);
    return c;
  }
  std::string fieldText(ControlRef field) {
    char buffer[128];
    Size size = 0;
    // The text must fit into the 128 bytes, because size comes back as the full length of the
    // text, not as the number of bytes copied.
    GetControlData(field, 0, kControlEditTextTextTag, sizeof buffer, buffer, &size);
    return std::string(buffer, size_t(size));
  }
  void setText(ControlRef field, const std::string &t) {
    // The length is passed explicitly, so an empty string clears the field.
    SetControlData(field, 0, kControlEditTextTextTag, Size(t.size()), t.data());
  }
  // Equal ends mean a caret.
  std::pair<int, int> selection(ControlRef field) {
    ControlEditTextSelectionRec sel;
    GetControlData(field, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
    return {sel.selStart, sel.selEnd};
  }
  void installFilter(ControlRef field) {
    ControlKeyFilterUPP upp = NewControlKeyFilterUPP(testFilter);
    // The tag's data is the filter's UPP itself, so the call gets the address and size of the
    // variable that holds it.
    ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextKeyFilterTag, sizeof upp, &upp));
  }

  Seen seen;
  IBNibRef nib = nullptr;
  WindowRef window = nullptr;
};

TEST_F(InputTest, ClicksApplyTheStandardValueChangeBeforeTheHit) {
  // A check box (2) toggles both ways, a radio button (3) goes to 1 and stays there, and the push
  // button (22) and the popup (4) keep their value. Each click gives one hit, even when the value
  // does not change.
  struct Row {
    SInt32 id;
    SInt32 before, after;
  } rows[] = {{2, 0, 1}, {2, 1, 0}, {3, 0, 1}, {3, 1, 1}, {22, 0, 0}, {4, 2, 2}};
  for (const Row &row : rows) {
    SetControl32BitValue(control(row.id), row.before);
    seen.hits.clear();
    EXPECT_EQ(eventNotHandledErr, PlatformClickControl(control(row.id))) << "control " << row.id;
    EXPECT_EQ(row.after, GetControl32BitValue(control(row.id))) << "control " << row.id << " from " << row.before;
    EXPECT_EQ(std::vector<SInt32>{row.id}, seen.hits) << "control " << row.id;
  }
}

TEST_F(InputTest, TheHitsResultIsReturnedAndAConsumedHitSendsNoCommand) {
  // The hit goes unanswered, so the button's command follows. recordCommand declines that too, and
  // the click reports eventNotHandledErr.
  EXPECT_EQ(eventNotHandledErr, PlatformClickControl(control(20)));
  EXPECT_EQ(std::vector<UInt32>{kHICommandOK}, seen.commands);
  seen.commands.clear();
  // From here the hit counts as handled: the click returns this status and the command is not
  // sent.
  seen.hitResult = noErr;
  EXPECT_EQ(noErr, PlatformClickControl(control(20)));
  EXPECT_TRUE(seen.commands.empty()) << "got " << seen.commands.size() << " commands";
  seen.hitResult = eventNotHandledErr;
  PlatformClickControl(control(22));
  EXPECT_TRUE(seen.commands.empty()) << "a button without a command sends none";
}

TEST_F(InputTest, UnreachableControlsIgnoreInput) {
  // 9 inside a hidden pane, 11 inside a disabled pane, 23 hidden, 24 disabled.
  for (SInt32 id : {9, 11, 23, 24}) {
    // Read first, because a refused click must keep whatever value the nib gave.
    SInt32 before = GetControl32BitValue(control(id));
    EXPECT_EQ(kPlatformUnreachableErr, PlatformClickControl(control(id))) << "control " << id;
    EXPECT_EQ(before, GetControl32BitValue(control(id))) << "control " << id;
    EXPECT_FALSE(PlatformIsControlReachable(control(id))) << "control " << id;
  }
  EXPECT_EQ(kPlatformUnreachableErr, PlatformKey(control(11), 'a'));
  EXPECT_EQ(kPlatformUnreachableErr, PlatformPaste(control(23), "a"));
  EXPECT_EQ(kPlatformUnreachableErr, PlatformSelect(control(23), 0, 1));
  EXPECT_TRUE(seen.hits.empty());
  EXPECT_TRUE(seen.keyUps.empty()) << "no key-up for a key a person could not type";

  // Hiding the window makes every control in it unreachable, even control 2, which could be
  // clicked until now. Its value of 0 below shows that the click did not toggle it.
  HideWindow(window);
  EXPECT_EQ(kPlatformUnreachableErr, PlatformClickControl(control(2)));
  EXPECT_EQ(kPlatformUnreachableErr, PlatformSendCommand(window, FOUR_CC("help")));
  EXPECT_EQ(0, GetControl32BitValue(control(2)));
  EXPECT_EQ(errUnknownControl, PlatformClickControl(nullptr));
}

TEST_F(InputTest, PopupChoicesSetTheValueThenHitAndSkipHiddenItems) {
  ControlRef popup = control(4);
  EXPECT_EQ(eventNotHandledErr, PlatformChoosePopupItem(popup, 3));
  EXPECT_EQ(3, GetControlValue(popup));
  EXPECT_EQ("Three", TakeUtf8(PlatformCopyControlDisplayText(popup)));
  EXPECT_EQ(std::vector<SInt32>{4}, seen.hits);
  ChangeMenuItemAttributes(PlatformGetControlMenu(popup), 2, kMenuItemAttrHidden, 0);
  // Item 2 is now hidden, 0 lies below the first item and 4 past the last of three. They are
  // refused alike and leave item 3 chosen.
  for (SInt32 item : {2, 0, 4}) {
    EXPECT_EQ(kPlatformUnreachableErr, PlatformChoosePopupItem(popup, item)) << "item " << item;
    EXPECT_EQ(3, GetControlValue(popup)) << "item " << item;
  }
  // A check box has no menu to choose from, which counts as a wrong argument rather than an
  // unreachable item.
  EXPECT_EQ(paramErr, PlatformChoosePopupItem(control(2), 1));
}

TEST_F(InputTest, AMenuFilledAtRunTimeOffersItsNewItems) {
  ControlRef popup = control(4);
  MenuRef menu = PlatformGetControlMenu(popup);
  ASSERT_EQ(3, CountMenuItems(menu));
  // Items from 2 on go, one past the end included; then two are added.
  EXPECT_EQ(noErr, DeleteMenuItems(menu, 2, 5));
  EXPECT_EQ(1, CountMenuItems(menu));
  MenuItemIndex added = 0;
  EXPECT_EQ(noErr, AppendMenuItemTextWithCFString(menu, CFSTR("Office"), 0, 0, &added));
  EXPECT_EQ(2, added);
  // A disabled item is added and counted like any other; the refusal comes when it is chosen.
  EXPECT_EQ(noErr, AppendMenuItemTextWithCFString(menu, CFSTR("Lab (stopped)"), kMenuItemAttrDisabled, 0, &added));
  EXPECT_EQ(3, added);
  EXPECT_EQ("Office", TakeUtf8(PlatformCopyMenuItemText(menu, 2)));
  EXPECT_EQ(kPlatformUnreachableErr, PlatformChoosePopupItem(popup, 3)) << "a disabled item cannot be chosen";
  EXPECT_EQ(eventNotHandledErr, PlatformChoosePopupItem(popup, 2));
  EXPECT_EQ("Office", TakeUtf8(PlatformCopyControlDisplayText(popup)));

  // Item positions count from 1: a start past the end deletes nothing and succeeds, while a start
  // of 0 is an error.
  EXPECT_EQ(noErr, DeleteMenuItems(menu, 9, 1)) << "nothing to remove past the end";
  EXPECT_EQ(3, CountMenuItems(menu));
  EXPECT_EQ(paramErr, DeleteMenuItems(menu, 0, 1));
  EXPECT_EQ(paramErr, AppendMenuItemTextWithCFString(nullptr, CFSTR("x"), 0, 0, nullptr));
  EXPECT_EQ(paramErr, AppendMenuItemTextWithCFString(menu, nullptr, 0, 0, nullptr));
}

TEST_F(InputTest, KeysAreEditedAfterTheFilterPassesThem) {
  // Each row gives the text and selection before and after one key. 'Z' over bytes 1 to 3 of "abc"
  // gives "aZ" with the caret at 2. 0xE9 takes two bytes, so its caret ends at 2, and backspace,
  // delete and the arrows cross both bytes at once. With a selection, 28 and 29 collapse it to its
  // start or its end and move no further. Deleting at the edge of the text and the keys 30 and 31
  // change nothing.
  struct Row {
    const char *text;
    int selStart, selEnd;
    UInt16 key;
    const char *after;
    int afterStart, afterEnd;
  } rows[] = {
      {"abc", 3, 3, 'd', "abcd", 4, 4},
      {"abc", 1, 3, 'Z', "aZ", 2, 2},
      {"abc", 0, 3, 0xE9, "\xC3\xA9", 2, 2},
      {"abc", 3, 3, 8, "ab", 2, 2},
      {"abc", 0, 0, 8, "abc", 0, 0},
      {"abc", 1, 1, 127, "ac", 1, 1},
      {"abc", 3, 3, 127, "abc", 3, 3},
      {"abc", 0, 2, 127, "c", 0, 0},
      {"h\xC3\xA9llo", 3, 3, 8, "hllo", 1, 1},
      {"h\xC3\xA9llo", 1, 1, 127, "hllo", 1, 1},
      {"h\xC3\xA9", 3, 3, 28, "h\xC3\xA9", 1, 1},
      {"h\xC3\xA9", 1, 1, 29, "h\xC3\xA9", 3, 3},
      {"abc", 1, 2, 28, "abc", 1, 1},
      {"abc", 1, 2, 29, "abc", 2, 2},
      {"abc", 0, 0, 28, "abc", 0, 0},
      {"abc", 1, 1, 30, "abc", 1, 1},
      {"abc", 1, 1, 31, "abc", 1, 1},
  };
  ControlRef field = control(5);
  for (const Row &row : rows) {
    setText(field, row.text);
    // The text must go in first, because a selection is clamped to the text the field holds at
    // that moment.
    ASSERT_EQ(noErr, PlatformSelect(field, row.selStart, row.selEnd));
    EXPECT_EQ(noErr, PlatformKey(field, row.key));
    EXPECT_EQ(row.after, fieldText(field)) << row.text << " key " << row.key;
    EXPECT_EQ(std::make_pair(row.afterStart, row.afterEnd), selection(field)) << row.text << " key " << row.key;
  }
}

TEST_F(InputTest, TheFilterSeesEveryKeyFirstAndRefusedKeysChangeNothing) {
  ControlRef field = control(5);
  installFilter(field);
  // Setting the text leaves the caret at its end, so the 'e' below lands after "abcd".
  setText(field, "abcd");
  EXPECT_EQ(noErr, PlatformKey(field, ','));
  EXPECT_EQ("abcd", fieldText(field));
  EXPECT_EQ(noErr, PlatformKey(field, 'e'));
  EXPECT_EQ(noErr, PlatformKey(field, 'f'));
  EXPECT_EQ("abcde", fieldText(field)) << "the filter's limit of five bytes holds";
  EXPECT_EQ(noErr, PlatformKey(field, 8));
  EXPECT_EQ("abcd", fieldText(field)) << "backspace passes a full field";
  // The comma is refused at four bytes, 'e' fills the field, 'f' is refused at five and backspace
  // passes at five. The two refusals account for the two beeps.
  EXPECT_EQ((std::vector<std::string>{"44@4", "101@4", "102@5", "8@5"}), seen.filter);
  EXPECT_EQ(2, seen.beeps);
  EXPECT_EQ((std::vector<std::u16string>{u",", u"e", u"f", u"\b"}), seen.keyUps)
      << "a key-up for every key, passed or not";
  ControlRef focus = nullptr;
  // The test never sets the focus itself; the keys sent to the field brought it there.
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(field, focus);
}

// The ID of the window's focused control, 0 when none.
SInt32 focusedID(WindowRef window) {
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  ControlID id = {0, 0};
  GetControlID(focus, &id);
  return focus ? id.id : 0;
}

TEST_F(InputTest, TabAndShiftTabWalkTheControlsThatTakeTheFocusInWindowOrder) {
  // In reading order (top to bottom, left to right): 2 check box, 3 radio,
  // 4 popup, 5 and 6 fields, the buttons 22, 21 and 20 on one row, 25 a
  // field; 7 (static text) and 1, 8, 10 (panes) take no focus, 9 is in a
  // hidden pane, 11 in a disabled one, 23 hidden, 24 disabled.
  const SInt32 forward[] = {2, 3, 4, 5, 6, 22, 21, 20, 25, 2};
  for (SInt32 next : forward) {
    ASSERT_EQ(noErr, PlatformWindowKey(window, kPlatformTabCharCode, 0));
    EXPECT_EQ(next, focusedID(window));
  }
  // Carries on from control 2, where the forward walk ended, so the first step back wraps to 25.
  const SInt32 backward[] = {25, 20, 21, 22, 6, 5, 4, 3, 2, 25};
  for (SInt32 next : backward) {
    ASSERT_EQ(noErr, PlatformWindowKey(window, kPlatformTabCharCode, kPlatformShiftModifier));
    EXPECT_EQ(next, focusedID(window));
  }
  ClearKeyboardFocus(window);
  ASSERT_EQ(noErr, PlatformWindowKey(window, kPlatformTabCharCode, kPlatformShiftModifier));
  EXPECT_EQ(25, focusedID(window)) << "Shift+Tab without a focus goes to the last control";
  EXPECT_TRUE(seen.filter.empty()) << "Tab never reaches a field's filter";
}

TEST_F(InputTest, TheFocusMovesOnWhenItsControlIsHiddenDisabledOrDisposed) {
  // Both fields get the filter, so a Tab or a focus change that leaked into it would show in
  // seen.filter.
  for (ControlRef field : {control(5), control(6)}) installFilter(field);
  ASSERT_EQ(noErr, SetKeyboardFocus(window, control(5), kControlFocusNextPart));
  DisableControl(control(5));
  EXPECT_EQ(6, focusedID(window)) << "disabled";
  HideControl(control(6));
  EXPECT_EQ(22, focusedID(window)) << "hidden";
  // Hiding pane 1 takes away control 3, which sits inside it. Controls 4, 5 and 6 are passed over
  // as well, 5 being disabled and 6 hidden already, so the focus lands on 22.
  SetKeyboardFocus(window, control(3), kControlFocusNextPart);
  HideControl(control(1));
  EXPECT_EQ(22, focusedID(window)) << "its embedder hidden";
  DisposeControl(control(22));
  EXPECT_EQ(21, focusedID(window)) << "disposed";
  ShowControl(control(1));
  EnableControl(control(5));
  SetKeyboardFocus(window, control(5), kControlFocusNextPart);
  // Return and Tab in the field that the focus left behind work again.
  ASSERT_EQ(noErr, PlatformWindowKey(window, kPlatformTabCharCode, 0));
  EXPECT_EQ(21, focusedID(window)) << "6 is still hidden";
  EXPECT_TRUE(seen.filter.empty());
}

TEST_F(InputTest, EscapeReturnAndSpaceActOnTheWindowsButtonsAndTheFocusedOne) {
  // Return and Enter press a focused push button, and the default button
  // anywhere else, a focused check box or radio button included; Space
  // presses a focused button or toggles a focused box.
  installFilter(control(5));
  struct Row {
    SInt32 focus;  // 0: none
    UInt32 key;
    SInt32 hit;  // 0: none
    OSStatus status;
  } rows[] = {
      {0, kPlatformEscapeCharCode, 21, noErr},
      {5, kPlatformEscapeCharCode, 21, noErr},
      {0, kPlatformReturnCharCode, 20, noErr},
      {5, kPlatformReturnCharCode, 20, noErr},
      {5, kPlatformEnterCharCode, 20, noErr},
      {4, kPlatformReturnCharCode, 20, noErr},
      {22, kPlatformReturnCharCode, 22, noErr},
      {22, kPlatformSpaceCharCode, 22, noErr},
      {2, kPlatformSpaceCharCode, 2, noErr},
      {3, kPlatformReturnCharCode, 20, noErr},
      {3, kPlatformEnterCharCode, 20, noErr},
      {2, kPlatformReturnCharCode, 20, noErr},
      {2, kPlatformEnterCharCode, 20, noErr},
      {3, kPlatformSpaceCharCode, 3, noErr},
      {0, kPlatformSpaceCharCode, 0, eventNotHandledErr},
      {4, kPlatformSpaceCharCode, 0, eventNotHandledErr},
  };
  for (const Row &row : rows) {
    if (row.focus)
      SetKeyboardFocus(window, control(row.focus), kControlFocusNextPart);
    else
      ClearKeyboardFocus(window);
    seen.hits.clear();
    EXPECT_EQ(row.status, PlatformWindowKey(window, row.key, 0)) << "focus " << row.focus << " key " << row.key;
    EXPECT_EQ(row.hit ? std::vector<SInt32>{row.hit} : std::vector<SInt32>{}, seen.hits)
        << "focus " << row.focus << " key " << row.key;
  }
  SetControl32BitValue(control(2), 0);
  SetKeyboardFocus(window, control(2), kControlFocusNextPart);
  PlatformWindowKey(window, kPlatformSpaceCharCode, 0);
  EXPECT_EQ(1, GetControl32BitValue(control(2))) << "Space toggles a focused check box";
  for (UInt32 key : {UInt32(kPlatformReturnCharCode), UInt32(kPlatformEnterCharCode)}) {
    PlatformWindowKey(window, key, 0);
    EXPECT_EQ(1, GetControl32BitValue(control(2))) << "Return and Enter leave a focused check box as it was";
  }
  SetControl32BitValue(control(3), 0);
  SetKeyboardFocus(window, control(3), kControlFocusNextPart);
  PlatformWindowKey(window, kPlatformReturnCharCode, 0);
  EXPECT_EQ(0, GetControl32BitValue(control(3))) << "Return leaves a focused radio button as it was";
  EXPECT_TRUE(seen.filter.empty()) << "the filter saw " << seen.filter.size() << " keys";
  DisableControl(control(21));
  seen.hits.clear();
  EXPECT_EQ(eventNotHandledErr, PlatformWindowKey(window, kPlatformEscapeCharCode, 0));
  EXPECT_EQ(eventNotHandledErr, PlatformCloseWindow(window)) << "no cancel button to click";
  EXPECT_TRUE(seen.hits.empty());
  EnableControl(control(21));
  EXPECT_EQ(noErr, PlatformCloseWindow(window));
  EXPECT_EQ(std::vector<SInt32>{21}, seen.hits) << "the close box clicks the cancel button";
}

TEST_F(InputTest, ArrowsHomeEndAndTypeAheadChooseInAFocusedPopup) {
  ControlRef popup = control(4);  // One, Two, Three; Two chosen
  SetKeyboardFocus(window, popup, kControlFocusNextPart);
  // The rows run on from one another, starting at item 2, so their order matters. A hit is sent
  // when the choice changes, not when an arrow meets the end of the list. Typing a letter ignores
  // case and goes to the next match after the current item, wrapping round: from One, 't' gives
  // Two, 'T' gives Three and 't' gives Two again.
  struct Row {
    UInt32 key;
    SInt32 after;
    bool hit;
  } rows[] = {{kPlatformDownArrowCharCode, 3, true},
              {kPlatformDownArrowCharCode, 3, false},
              {kPlatformUpArrowCharCode, 2, true},
              {kPlatformLeftArrowCharCode, 1, true},
              {kPlatformUpArrowCharCode, 1, false},
              {kPlatformEndCharCode, 3, true},
              {kPlatformHomeCharCode, 1, true},
              {'t', 2, true},
              {'T', 3, true},
              {'t', 2, true},
              {'o', 1, true},
              {'x', 1, false}};
  for (const Row &row : rows) {
    seen.hits.clear();
    // The popup takes the key either way, so the status is noErr even when the choice stays.
    EXPECT_EQ(noErr, PlatformWindowKey(window, row.key, 0)) << "key " << row.key;
    EXPECT_EQ(row.after, GetControl32BitValue(popup)) << "key " << row.key;
    EXPECT_EQ(row.hit ? std::vector<SInt32>{4} : std::vector<SInt32>{}, seen.hits) << "key " << row.key;
  }
  EXPECT_EQ(1, seen.beeps) << "a character no item starts with beeps";
  // The table ends on item 1, so a single Down would reach item 2 if it were not hidden.
  ChangeMenuItemAttributes(PlatformGetControlMenu(popup), 2, kMenuItemAttrHidden, 0);
  PlatformWindowKey(window, kPlatformDownArrowCharCode, 0);
  EXPECT_EQ(3, GetControl32BitValue(popup)) << "a hidden item is passed over";
}

TEST_F(InputTest, HomeEndShiftArrowsAndControlASelectWithoutTheFilter) {
  ControlRef field = control(5);
  installFilter(field);
  // With Shift, one end of the selection moves and the other stays. A range of 1 to 3 made
  // forwards grows to 1-4 on a right arrow, while the same range made backwards, from 3 to 1,
  // shrinks to 2-3. Without Shift an arrow collapses the range to the end it points to: left gives
  // 1, right gives 3.
  struct Row {
    SInt32 selStart, selEnd;  // before; start > end: made backwards
    UInt32 key, modifiers;
    int afterStart, afterEnd;
  } rows[] = {
      {2, 2, kPlatformHomeCharCode, 0, 0, 0},
      {1, 1, kPlatformEndCharCode, 0, 5, 5},
      {2, 2, kPlatformHomeCharCode, kPlatformShiftModifier, 0, 2},
      {2, 2, kPlatformEndCharCode, kPlatformShiftModifier, 2, 5},
      {2, 2, kPlatformLeftArrowCharCode, kPlatformShiftModifier, 1, 2},
      {2, 2, kPlatformRightArrowCharCode, kPlatformShiftModifier, 2, 3},
      {1, 3, kPlatformRightArrowCharCode, kPlatformShiftModifier, 1, 4},
      {1, 3, kPlatformLeftArrowCharCode, kPlatformShiftModifier, 1, 2},
      {3, 1, kPlatformLeftArrowCharCode, kPlatformShiftModifier, 0, 3},
      {3, 1, kPlatformRightArrowCharCode, kPlatformShiftModifier, 2, 3},
      {2, 3, kPlatformRightArrowCharCode, kPlatformShiftModifier, 2, 4},
      {1, 3, kPlatformLeftArrowCharCode, 0, 1, 1},
      {1, 3, kPlatformRightArrowCharCode, 0, 3, 3},
      {1, 2, 'a', kPlatformControlModifier, 0, 5},
      {0, 0, kPlatformEndCharCode, kPlatformShiftModifier, 0, 5},
  };
  for (const Row &row : rows) {
    setText(field, "abÃ©z");  // é is bytes 2 and 3
    // Backwards: the selection's moving end is its start.
    const std::string text = "abXYz";
    setText(field, text);
    ASSERT_EQ(noErr, PlatformSelect(field, row.selStart, row.selEnd));
    // Emptied for each row, so the count below belongs to this row's key alone.
    seen.filter.clear();
    EXPECT_EQ(noErr, PlatformFieldKey(field, row.key, row.modifiers));
    EXPECT_EQ(std::make_pair(row.afterStart, row.afterEnd), selection(field))
        << row.selStart << "-" << row.selEnd << " key " << row.key << " modifiers " << row.modifiers;
    EXPECT_EQ(text, fieldText(field));
    // The five-byte text is full for testFilter, but it lists both arrows as editing keys and lets
    // them through.
    const bool arrow = row.key == kPlatformLeftArrowCharCode || row.key == kPlatformRightArrowCharCode;
    EXPECT_EQ(arrow ? 1u : 0u, seen.filter.size()) << "key " << row.key << ": only the arrows reach the filter";
  }
  // A full field: Home and End still move, Tab and Return never beep.
  setText(field, "abcde");
  seen.beeps = 0;
  for (UInt32 key : {UInt32(kPlatformHomeCharCode), UInt32(kPlatformEndCharCode), UInt32(kPlatformTabCharCode),
                     UInt32(kPlatformReturnCharCode), UInt32(kPlatformEscapeCharCode)}) {
    // Set again in each round, because Tab takes the focus away from the field.
    SetKeyboardFocus(window, field, kControlFocusNextPart);
    PlatformWindowKey(window, key, 0);
  }
  EXPECT_EQ(0, seen.beeps);
}

// The other control characters are not aimed at a field's text either:
// Up and Down, the rest below Space, and a Control key other than
// Control+A reach no filter and change nothing, in a field with room and in
// a full one (where a filter would beep).
TEST_F(InputTest, UpDownAndTheOtherControlCharactersNeverReachTheFilter) {
  ControlRef field = control(5);
  installFilter(field);
  struct Key {
    UInt32 key, modifiers;
  } keys[] = {{kPlatformUpArrowCharCode, 0},
              {kPlatformDownArrowCharCode, 0},
              {kPlatformUpArrowCharCode, kPlatformShiftModifier},
              {0, 0},
              {2, 0},
              {10, 0},
              {26, 0},
              {'b', kPlatformControlModifier},
              {'v', kPlatformControlModifier}};
  for (const char *text : {"ab", "abcde"}) {
    for (const Key &k : keys) {
      setText(field, text);
      ASSERT_EQ(noErr, PlatformSelect(field, 1, 1));
      seen = Seen();
      EXPECT_EQ(noErr, PlatformFieldKey(field, k.key, k.modifiers));
      EXPECT_TRUE(seen.filter.empty()) << "key " << k.key << " modifiers " << k.modifiers << " in \"" << text << "\"";
      EXPECT_EQ(0, seen.beeps) << "key " << k.key;
      EXPECT_EQ(text, fieldText(field)) << "key " << k.key;
      EXPECT_EQ(std::make_pair(1, 1), selection(field)) << "key " << k.key;
    }
  }
  // The keys that are aimed at the text still reach it.
  setText(field, "ab");
  seen = Seen();
  PlatformFieldKey(field, 'c', 0);
  PlatformFieldKey(field, kPlatformBackspaceCharCode, 0);
  EXPECT_EQ(2u, seen.filter.size());
}

TEST_F(InputTest, CopyAndCutGiveThePlainSelectionAndAConcealingFieldNothing) {
  ControlRef field = control(5), concealed = control(6);
  installFilter(field);
  setText(field, "abcd");
  PlatformSelect(field, 1, 3);
  CFStringRef text = nullptr;
  ASSERT_EQ(noErr, PlatformCopySelection(field, &text));
  EXPECT_EQ("bc", TakeUtf8(text));
  EXPECT_EQ("abcd", fieldText(field));
  seen.keyUps.clear();
  // Bytes 1 to 3 go, and the caret stays at 1, where they began. Because 127 is one of
  // testFilter's editing keys, a cut would pass on a full field too.
  ASSERT_EQ(noErr, PlatformCutSelection(field, &text));
  EXPECT_EQ("bc", TakeUtf8(text));
  EXPECT_EQ("ad", fieldText(field));
  EXPECT_EQ(std::make_pair(1, 1), selection(field));
  EXPECT_EQ((std::vector<std::string>{"127@4"}), seen.filter) << "the filter sees a cut as the delete key";
  EXPECT_EQ(1u, seen.keyUps.size()) << "a cut is followed by a key-up";
  PlatformSelect(concealed, 0, 3);
  // A non-null start value shows that the refusal writes null instead of leaving the caller's
  // variable as it was.
  text = CFSTR("untouched");
  EXPECT_EQ(kPlatformConcealedErr, PlatformCopySelection(concealed, &text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(kPlatformConcealedErr, PlatformCutSelection(concealed, &text));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(
      "s\xC3\xA9"
      "cret",
      fieldText(concealed))
      << "a concealing field keeps its text";
  // One beep for the refused copy and one for the refused cut.
  EXPECT_EQ(2, seen.beeps);
  EXPECT_EQ(kPlatformUnreachableErr, PlatformCopySelection(control(11), &text));
}

TEST_F(InputTest, ADoubleClickSelectsAWordAndAConcealingFieldAllOfIt) {
  ControlRef field = control(5);
  // In "proj-42 x", offset 2 gives "proj" (0-4), 4 the hyphen alone (4-5), 6 the digits (5-7) and
  // 9, the end of the text, the last word (8-9). A run of spaces is selected as a whole, an offset
  // inside the first é still finds the full word, and an empty text gives a caret at 0.
  struct Row {
    const char *text;
    SInt32 offset;
    int start, end;
  } rows[] = {{"proj-42 x", 2, 0, 4}, {"proj-42 x", 4, 4, 5},           {"proj-42 x", 6, 5, 7}, {"proj-42 x", 9, 8, 9},
              {"a  b", 2, 1, 3},      {"\xC3\xA9t\xC3\xA9 x", 1, 0, 5}, {"", 0, 0, 0}};
  for (const Row &row : rows) {
    setText(field, row.text);
    ASSERT_EQ(noErr, PlatformSelectWord(field, row.offset));
    EXPECT_EQ(std::make_pair(row.start, row.end), selection(field)) << row.text << " at " << row.offset;
  }
  ASSERT_EQ(noErr, PlatformSelectWord(control(6), 1));
  // The field's text takes 7 bytes: one for s, two for é and four for "cret".
  EXPECT_EQ(std::make_pair(0, 7), selection(control(6)));
}

TEST_F(InputTest, ReturnClicksTheDefaultButton) {
  // Key 13 is not typed into the field. It clicks button 20, whose unhandled hit then sends the
  // command, and the text stays the "abc" it started with.
  ASSERT_EQ(noErr, PlatformKey(control(5), 13));
  EXPECT_EQ(std::vector<SInt32>{20}, seen.hits);
  EXPECT_EQ(std::vector<UInt32>{kHICommandOK}, seen.commands);
  EXPECT_EQ("abc", fieldText(control(5)));
  DisableControl(control(20));
  seen.hits.clear();
  PlatformKey(control(5), 13);
  EXPECT_TRUE(seen.hits.empty()) << "a disabled default button is not clicked";
}

TEST_F(InputTest, ACharacterBeyondU_FFFFIsOneKeyAndGoesInWhole) {
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  // The filter gets the character code as a signed 16-bit value, so 0xD83D is recorded as -10179.
  const std::string leadingSurrogate = std::to_string(SInt16(0xD83D));
  ControlRef field = control(5);
  installFilter(field);
  setText(field, "ab");
  ASSERT_EQ(noErr, PlatformSelect(field, 1, 1));
  ASSERT_EQ(noErr, PlatformKey(field, 0x1F600));
  EXPECT_EQ("a" + smile + "b", fieldText(field));
  // The character's four UTF-8 bytes go in at offset 1, which puts the caret at 5.
  EXPECT_EQ(std::make_pair(5, 5), selection(field));
  EXPECT_EQ((std::vector<std::string>{leadingSurrogate + "@2"}), seen.filter)
      << "the filter sees one key, the character's leading surrogate";
  EXPECT_EQ((std::vector<std::u16string>{u"\U0001F600"}), seen.keyUps);
  ASSERT_EQ(noErr, PlatformKey(field, 8));
  EXPECT_EQ("ab", fieldText(field)) << "backspace takes the whole character";

  // A full field refuses it as one key, with one beep.
  seen = Seen();
  setText(field, "abcde");
  ASSERT_EQ(noErr, PlatformKey(field, 0x1F600));
  EXPECT_EQ("abcde", fieldText(field));
  EXPECT_EQ((std::vector<std::string>{leadingSurrogate + "@5"}), seen.filter);
  EXPECT_EQ(1, seen.beeps);

  // A surrogate alone or a value past U+10FFFF is no character: no key.
  seen = Seen();
  setText(field, "ab");
  // A leading surrogate, a trailing one and the first value after U+10FFFF.
  for (UInt32 notACharacter : {0xD83Du, 0xDE00u, 0x110000u})
    EXPECT_EQ(paramErr, PlatformKey(field, notACharacter)) << notACharacter;
  EXPECT_EQ("ab", fieldText(field));
  EXPECT_TRUE(seen.filter.empty());
  EXPECT_TRUE(seen.keyUps.empty());
}

TEST_F(InputTest, PastedTextGoesThroughTheFilterCharacterByCharacter) {
  ControlRef field = control(5);
  installFilter(field);
  setText(field, "");
  // The filter sees a at size 0, a comma at 1, b at 1, a comma at 2 and c at 2. A refused
  // character drops out and the paste goes on with the next.
  ASSERT_EQ(noErr, PlatformPaste(field, "a,b,c"));
  EXPECT_EQ("abc", fieldText(field));
  EXPECT_EQ(1, seen.beeps) << "the filter's two beeps become one";
  EXPECT_EQ(1u, seen.keyUps.size()) << "one key-up for the paste";

  // The limit applies to the text pasted so far and holds whole characters:
  // at four bytes a two-byte character still passes, then nothing more.
  seen = Seen();
  setText(field, "abcd");
  ASSERT_EQ(noErr, PlatformPaste(field, "\xC3\xA9\xC3\xA9x"));
  EXPECT_EQ("abcd\xC3\xA9", fieldText(field));
  // The sizes show that the field is updated between characters: the first é (233) passes at 4,
  // the second is refused at 6, and so is x (120).
  EXPECT_EQ((std::vector<std::string>{"233@4", "233@6", "120@6"}), seen.filter);
  EXPECT_EQ(1, seen.beeps);

  seen = Seen();
  setText(field, "");
  // Leaving out the newline does not count as a refusal, unlike the commas above.
  ASSERT_EQ(noErr, PlatformPaste(field, "ok\n"));
  EXPECT_EQ("ok", fieldText(field)) << "control characters are not pasted";
  EXPECT_EQ(0, seen.beeps) << "nothing dropped, no beep";
}

TEST_F(InputTest, PasteReplacesTheSelection) {
  ControlRef field = control(5);
  // The field still holds its initial "abc", so this selects b. The caret ends after the pasted
  // text, at 1 + 3 = 4.
  PlatformSelect(field, 1, 2);
  ASSERT_EQ(noErr, PlatformPaste(field, "XYZ"));
  EXPECT_EQ("aXYZc", fieldText(field));
  EXPECT_EQ(std::make_pair(4, 4), selection(field));
}

TEST_F(InputTest, SelectionsAreClampedAndSnappedToCharacters) {
  ControlRef field = control(5);
  setText(field, "h\xC3\xA9llo");  // bytes: h 0, é 1-2, l 3
  // The text is 6 bytes long, so 99 is cut to 6, and -5 is raised to 0. A start inside é moves
  // back to 1 and an end inside it moves on to 3, which turns the caret at 2 into the selection
  // 1-3. Ends given backwards, 5 and 1, come back in order.
  struct Row {
    SInt32 start, end;
    int gotStart, gotEnd;
  } rows[] = {{0, 99, 0, 6}, {-5, 1, 0, 1}, {2, 2, 1, 3}, {2, 4, 1, 4}, {5, 1, 1, 5}};
  for (const Row &row : rows) {
    ASSERT_EQ(noErr, PlatformSelect(field, row.start, row.end));
    EXPECT_EQ(std::make_pair(row.gotStart, row.gotEnd), selection(field)) << row.start << ".." << row.end;
  }
  // Setting the selection through the data tag snaps it just as PlatformSelect does.
  ControlEditTextSelectionRec sel = {2, 2};
  SetControlData(field, 0, kControlEditTextSelectionTag, sizeof sel, &sel);
  EXPECT_EQ(std::make_pair(1, 3), selection(field));
}

TEST_F(InputTest, TextReadsCopyWholeCharactersAndReportTheFullLength) {
  ControlRef field = control(5);
  setText(field,
          "s\xC3\xA9"
          "cret");
  char buffer[8];
  // The fill tells untouched bytes from written ones. With a size of 2, s fits but é would need
  // bytes 1 and 2, so byte 1 becomes zero and byte 2 keeps its X.
  std::memset(buffer, 'X', sizeof buffer);
  Size size = 0;
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextTextTag, 2, buffer, &size));
  EXPECT_EQ(7, size);
  EXPECT_EQ('s', buffer[0]);
  EXPECT_EQ('\0', buffer[1]) << "half a character is not copied";
  EXPECT_EQ('X', buffer[2]) << "nothing past the buffer size is written";
  // Three bytes are just enough for s and the two bytes of é.
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextTextTag, 3, buffer, &size));
  EXPECT_EQ("s\xC3\xA9", std::string(buffer, 3));

  CFStringRef string = nullptr;
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextCFStringTag, sizeof string, &string, &size));
  EXPECT_EQ(
      "s\xC3\xA9"
      "cret",
      TakeUtf8(string));
  // A reference cannot be cut short as text can, so a buffer too small for it is an error rather
  // than a partial copy.
  EXPECT_EQ(errDataSizeMismatch, GetControlData(field, 0, kControlEditTextCFStringTag, 2, &string, &size));
  CFStringRef replacement = CFSTR("new");
  ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextCFStringTag, sizeof replacement, &replacement));
  EXPECT_EQ("new", fieldText(field));
  EXPECT_EQ(errDataNotSupported, GetControlData(field, 0, kControlEditTextPasswordTag, 8, buffer, &size))
      << "a plain field has no concealed text";
  EXPECT_EQ(errDataNotSupported, GetControlData(field, 0, FOUR_CC("zzzz"), 8, buffer, &size));
}

TEST_F(InputTest, ConcealingFieldsKeepTheirTextAndShowBullets) {
  ControlFontStyleRec style = {};
  style.size = 13;
  style.foreColor.red = 0x1234;
  Rect bounds = {5, 5, 25, 105};
  ControlRef field = nullptr;
  // The null text starts the field empty, and the first of the two flags makes it a concealing
  // one.
  ASSERT_EQ(noErr, CreateEditTextControl(window, &bounds, nullptr, true, false, &style, &field));
  EXPECT_TRUE(PlatformIsPasswordField(field));
  ControlFontStyleRec got = {};
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlFontStyleTag, sizeof got, &got, nullptr));
  EXPECT_EQ(13, got.size);
  EXPECT_EQ(0x1234, got.foreColor.red);

  PlatformKey(field, 'a');
  PlatformKey(field, 0xE9);
  // One bullet per character, not per byte: the text is three bytes long but shows two bullets.
  EXPECT_EQ("\xE2\x80\xA2\xE2\x80\xA2", TakeUtf8(PlatformCopyControlDisplayText(field)));
  char buffer[16];
  Size size = 0;
  // Concealment affects what is displayed and what can be copied; reading the control's data gives
  // the plain text under either tag.
  for (ResType tag : {kControlEditTextPasswordTag, kControlEditTextTextTag}) {
    ASSERT_EQ(noErr, GetControlData(field, 0, tag, sizeof buffer, buffer, &size));
    EXPECT_EQ("a\xC3\xA9", std::string(buffer, size_t(size)));
  }
  CFStringRef string = nullptr;
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextPasswordCFStringTag, sizeof string, &string, nullptr));
  EXPECT_EQ("a\xC3\xA9", TakeUtf8(string));
  CFStringRef empty = CFSTR("");
  // size still holds 3 from the loop above, so the 0 read back below shows that the text was
  // cleared.
  ASSERT_EQ(noErr, SetControlData(field, 0, kControlEditTextPasswordCFStringTag, sizeof empty, &empty));
  ASSERT_EQ(noErr, GetControlData(field, 0, kControlEditTextPasswordTag, sizeof buffer, buffer, &size));
  EXPECT_EQ(0, size);
}

TEST_F(InputTest, ClickingAFieldFocusesItAndCommandsGoToTheWindow) {
  // The status is that of the unhandled hit; the field takes the focus all the same.
  EXPECT_EQ(eventNotHandledErr, PlatformClickControl(control(25)));
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(control(25), focus);
  // Static text and panes refuse the focus with an error.
  EXPECT_EQ(errControlDoesntSupportFocus, SetKeyboardFocus(window, control(7), kControlFocusNextPart));
  EXPECT_EQ(errControlDoesntSupportFocus, SetKeyboardFocus(window, control(1), kControlFocusNextPart));
  // The command starts at the window, with no control involved, and recordCommand's answer comes
  // back as the status.
  EXPECT_EQ(eventNotHandledErr, PlatformSendCommand(window, FOUR_CC("help")));
  EXPECT_EQ(std::vector<UInt32>{FOUR_CC("help")}, seen.commands);
}

}  // namespace
