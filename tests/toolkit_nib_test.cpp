// Nib loading, the controls it builds, lookup by ID through embedders,
// embedding and moving, menus, values and control data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Carbon.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

// An array, not a pointer, so that sizeof in openBundle gives the length of the whole path with
// its terminator. TEST_FIXTURES_DIR has to be a string literal, because the two parts are joined
// at compile time.
const char kBundlePath[] = TEST_FIXTURES_DIR "/toolkit/Toolkit.bundle";

using platform_test::TakeUtf8;

// Returns a bundle the caller owns and must release. Nothing is checked here, so callers assert
// that the result is not null before using it.
CFBundleRef openBundle() {
  // The length is a count of bytes without the terminator, hence the minus one; the final true
  // marks the path as a directory.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(kBundlePath),
                                                         sizeof kBundlePath - 1, true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  return bundle;
}

// Gives each test its own bundle, nib reference and "Main" window, so a test may move, hide or
// change controls without affecting the next one.
class NibTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal assertion here ends SetUp, and GoogleTest then skips the test body. Tests can
    // therefore use nib and window without checking them again.
    bundle = openBundle();
    ASSERT_NE(nullptr, bundle);
    ASSERT_EQ(noErr, CreateNibReferenceWithCFBundle(bundle, CFSTR("Toolkit"), &nib));
    ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Main"), &window));
  }
  void TearDown() override {
    // Released in the reverse order of creation. The window may already be null, because a test
    // that disposes of it itself clears the member first.
    DisposeWindow(window);
    DisposeNibReference(nib);
    CFRelease(bundle);
  }
  // Drops the status of the lookup and relies on c: a miss gives null. The search runs anew in the
  // fixture's window on each call, so a control that was embedded into another window can no
  // longer be reached through here; keep its ControlRef beforehand.
  ControlRef control(SInt32 id, OSType signature = FOUR_CC("TEST")) {
    ControlID cid = {signature, id};
    ControlRef c = nullptr;
    GetControlByID(window, &cid, &c);
    return c;
  }

  CFBundleRef bundle = nullptr;
  IBNibRef nib = nullptr;
  // A test that disposes of this window must set it back to null, or TearDown would dispose of it
  // a second time.
  WindowRef window = nullptr;
};

TEST_F(NibTest, BuildsTheWindowHiddenWithItsTitleAndContentSize) {
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(300, PlatformWindowGetWidth(window));
  EXPECT_EQ(200, PlatformWindowGetHeight(window));
  CFStringRef title = nullptr;
  ASSERT_EQ(noErr, CopyWindowTitleAsCFString(window, &title));
  EXPECT_EQ("Main window", TakeUtf8(title));
  // The port's right and bottom edges equal the content width and height, 300 and 200, which fits
  // a port whose origin is at 0, 0.
  Rect port;
  GetPortBounds(GetWindowPort(window), &port);
  EXPECT_EQ(300, port.right);
  EXPECT_EQ(200, port.bottom);
}

TEST_F(NibTest, BuildsEveryControlWithItsKindFlagsValueAndText) {
  // The state expected of one control just after loading. The display text is what the control
  // shows, which is not the same as its title: a popup shows its chosen item.
  struct Row {
    SInt32 id;
    const char *kind;
    bool visible, enabled;
    SInt32 value, minimum, maximum;
    const char *display;
  };
  // Some rows depend on each other. Popup 4 has value 2 in the range 1 to 3, so it shows its
  // second item, "Two". Field 6 shows six bullets, each the three UTF-8 bytes E2 80 A2, in place
  // of its text. Button 9 sits inside pane 8, which is hidden, yet counts as visible: the flag is
  // the control's own and does not take in its embedder's.
  const Row rows[] = {
      {1, "userPane", true, true, 0, 0, 0, ""},
      {2, "checkBox", true, true, 0, 0, 1, "Check"},
      {3, "radioButton", true, true, 0, 0, 1, "Radio"},
      {4, "popupButton", true, true, 2, 1, 3, "Two"},
      {5, "editText", true, true, 0, 0, 0, "abc"},
      {6, "editText", true, true, 0, 0, 0, "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2"},
      {7, "staticText", true, true, 0, 0, 0, "Label"},
      {8, "userPane", false, true, 0, 0, 0, ""},
      {9, "pushButton", true, true, 0, 0, 0, "Inside hidden"},
      {10, "userPane", true, false, 0, 0, 0, ""},
      {20, "pushButton", true, true, 0, 0, 0, "OK"},
      {23, "editText", false, true, 0, 0, 0, ""},
      {24, "checkBox", true, false, 0, 0, 1, ""},
  };
  for (const Row &row : rows) {
    // Adds the control's ID to each failure below, since the expectations share the same lines for
    // all rows.
    SCOPED_TRACE("control " + std::to_string(row.id));
    ControlRef c = control(row.id);
    ASSERT_NE(nullptr, c);
    EXPECT_STREQ(row.kind, PlatformControlKindName(c));
    // The Carbon calls return an integer type, so the cast turns a nonzero answer into true before
    // it is compared with the row's bool.
    EXPECT_EQ(row.visible, bool(IsControlVisible(c)));
    EXPECT_EQ(row.enabled, bool(IsControlEnabled(c)));
    EXPECT_EQ(row.value, GetControl32BitValue(c));
    EXPECT_EQ(row.minimum, GetControl32BitMinimum(c));
    EXPECT_EQ(row.maximum, GetControl32BitMaximum(c));
    EXPECT_EQ(row.display, TakeUtf8(PlatformCopyControlDisplayText(c)));
    EXPECT_EQ(window, GetControlOwner(c));
  }
}

// A control's title is its own label: NULL for a control without one, and
// never an edit-text field's text.
TEST_F(NibTest, CopiesTheTitleOfControlsThatHaveOne) {
  // Controls 4 and 5 do have display text, "Two" and "abc", but no title, so these rows keep the
  // two notions apart.
  struct Row {
    SInt32 id;
    const char *title;  // nullptr: no title
  } rows[] = {{2, "Check"}, {20, "OK"}, {7, "Label"}, {1, nullptr}, {4, nullptr}, {5, nullptr}};
  for (const Row &row : rows) {
    CFStringRef title = PlatformCopyControlTitle(control(row.id));
    if (!row.title) {
      // The streamed message is evaluated only when the expectation fails, so TakeUtf8 gets a
      // title here only if there is an unexpected one to print.
      EXPECT_EQ(nullptr, title) << "control " << row.id << " got \"" << TakeUtf8(title) << "\", expected none";
      continue;
    }
    EXPECT_EQ(row.title, TakeUtf8(title)) << "control " << row.id;
  }
  EXPECT_EQ(nullptr, PlatformCopyControlTitle(nullptr));

  // The pane's accounting popup is titled in its nib.
  IBNibRef paneNib = nullptr;
  ASSERT_EQ(noErr, PlatformCreateNibReferenceFromFile(SOURCE_DIR "/Resources/Base.lproj/Accounting.nib", &paneNib));
  WindowRef pane = nullptr;
  ASSERT_EQ(noErr, CreateWindowFromNib(paneNib, CFSTR("Window"), &pane));
  // The control() helper searches only the fixture's window, so this lookup in a second window
  // spells out its own ID, with another signature.
  ControlID popupID = {FOUR_CC("ORVa"), 100};
  ControlRef popup = nullptr;
  ASSERT_EQ(noErr, GetControlByID(pane, &popupID, &popup));
  EXPECT_STREQ("popupButton", PlatformControlKindName(popup));
  EXPECT_EQ("Accounting:", TakeUtf8(PlatformCopyControlTitle(popup)));
  DisposeWindow(pane);
  DisposeNibReference(paneNib);
}

TEST_F(NibTest, ListsControlsDepthFirstInCreationOrder) {
  ControlRef all[32];
  // The loop below trusts the returned count, so the array must have room for every control. The
  // expected string names 17, within the 32 slots.
  ItemCount count = PlatformWindowGetControls(window, all, 32);
  std::string ids;
  for (ItemCount i = 0; i < count; ++i) {
    ControlID id;
    GetControlID(all[i], &id);
    ids += std::to_string(id.id) + " ";
  }
  // Depth first means that an embedder is followed by its whole subtree before the next sibling:
  // pane 1 comes first, then 8 inside it, then 9 inside 8, and only later the top-level control
  // 20.
  EXPECT_EQ("1 2 3 4 5 6 7 8 9 10 11 20 21 22 23 24 25 ", ids);
  EXPECT_EQ(count, PlatformWindowGetControls(window, nullptr, 0)) << "the count without a buffer";
  EXPECT_EQ(control(1), PlatformGetControlEmbedder(control(8)));
  EXPECT_EQ(control(8), PlatformGetControlEmbedder(control(9)));
  // Control 20 lies directly in the window, and such a control reports no embedder.
  EXPECT_EQ(nullptr, PlatformGetControlEmbedder(control(20)));
}

TEST_F(NibTest, FindsEmbeddedControlsByIDAndReportsMisses) {
  // Control 11 is embedded in pane 1, so finding it takes a search below the window's top level.
  ControlID deep = {FOUR_CC("TEST"), 11};
  ControlRef c = nullptr;
  EXPECT_EQ(noErr, GetControlByID(window, &deep, &c));
  EXPECT_NE(nullptr, c);
  // The ID number exists but the signature differs; both must match. As c still holds the control
  // found above, the null check that follows proves that the failed call cleared it.
  ControlID wrongSignature = {FOUR_CC("ORVa"), 11};
  EXPECT_EQ(errUnknownControl, GetControlByID(window, &wrongSignature, &c));
  EXPECT_EQ(nullptr, c) << "a failed lookup leaves the reference null";
  EXPECT_EQ(errInvalidWindowRef, GetControlByID(nullptr, &deep, &c));
}

TEST_F(NibTest, KnowsTheDefaultAndCancelButtonsAndCommands) {
  ControlRef button = nullptr;
  ASSERT_EQ(noErr, GetWindowDefaultButton(window, &button));
  EXPECT_EQ(control(20), button);
  ASSERT_EQ(noErr, GetWindowCancelButton(window, &button));
  EXPECT_EQ(control(21), button);
  EXPECT_EQ(UInt32(kHICommandOK), PlatformGetControlCommand(control(20)));
  EXPECT_EQ(UInt32(kHICommandCancel), PlatformGetControlCommand(control(21)));
  // A command of 0 stands for a control that has none.
  EXPECT_EQ(0u, PlatformGetControlCommand(control(22)));
  // Button 22 carries no command, so the default button is a setting of the window and is not
  // worked out from the OK command.
  EXPECT_EQ(noErr, SetWindowDefaultButton(window, control(22)));
  GetWindowDefaultButton(window, &button);
  EXPECT_EQ(control(22), button);
}

TEST_F(NibTest, PopupMenusComeFromTheItemsAndHideItems) {
  MenuRef menu = nullptr;
  Size size = 0;
  // Copies the menu reference itself into the variable and reports the number of bytes written,
  // here the size of one MenuRef.
  ASSERT_EQ(noErr, GetControlData(control(4), 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu, &size));
  EXPECT_EQ(Size(sizeof(MenuRef)), size);
  EXPECT_EQ(PlatformGetControlMenu(control(4)), menu);
  EXPECT_EQ(3, CountMenuItems(menu));
  // Menu items are numbered from 1, so 3 is the last of three items and 4 is already past the end,
  // which gives null and no error.
  EXPECT_EQ("Three", TakeUtf8(PlatformCopyMenuItemText(menu, 3)));
  EXPECT_EQ(nullptr, PlatformCopyMenuItemText(menu, 4));
  // The third argument holds the bits to set and the fourth the bits to clear. Hiding item 2
  // therefore passes the flag third, and showing it again passes it fourth.
  ASSERT_EQ(noErr, ChangeMenuItemAttributes(menu, 2, kMenuItemAttrHidden, 0));
  MenuItemAttributes attributes = 0;
  ASSERT_EQ(noErr, GetMenuItemAttributes(menu, 2, &attributes));
  EXPECT_EQ(UInt32(kMenuItemAttrHidden), attributes);
  ChangeMenuItemAttributes(menu, 2, 0, kMenuItemAttrHidden);
  GetMenuItemAttributes(menu, 2, &attributes);
  EXPECT_EQ(0u, attributes);
  // Item 0 and item 4 lie just outside the valid range of 1 to 3 and are refused.
  EXPECT_EQ(paramErr, ChangeMenuItemAttributes(menu, 0, kMenuItemAttrHidden, 0));
  EXPECT_EQ(paramErr, ChangeMenuItemAttributes(menu, 4, kMenuItemAttrHidden, 0));
  // The tag is known only to controls of a fitting kind; an edit-text field answers that it does
  // not support the data.
  EXPECT_EQ(errDataNotSupported,
            GetControlData(control(5), 0, kControlPopupButtonMenuRefTag, sizeof menu, &menu, &size));
}

TEST_F(NibTest, MoveControlTakesEmbeddedControlsAlong) {
  // The arguments are left, then top, while a Rect lists top first: 110, 60 shows up below as a
  // top of 60 and a left of 110.
  MoveControl(control(1), 110, 60);
  Rect pane, check, deep;
  GetControlBounds(control(1), &pane);
  GetControlBounds(control(2), &check);
  GetControlBounds(control(11), &deep);
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the commas inside the braces.
  EXPECT_EQ((std::vector<int>{60, 110, 200, 390}), (std::vector<int>{pane.top, pane.left, pane.bottom, pane.right}));
  // The check box ends up 10 below and 10 to the right of the pane's new corner, so it has moved
  // by the pane's own offset. Control 11 follows in the same way.
  EXPECT_EQ((std::vector<int>{70, 120, 90, 220}), (std::vector<int>{check.top, check.left, check.bottom, check.right}));
  EXPECT_EQ((std::vector<int>{125, 345, 145, 375}), (std::vector<int>{deep.top, deep.left, deep.bottom, deep.right}));
  Rect outside;
  GetControlBounds(control(20), &outside);
  EXPECT_EQ(160, outside.top) << "a control outside the pane stays";
}

TEST_F(NibTest, SetControlBoundsMovesOnlyThatControl) {
  // The Rect is in the order top, left, bottom, right, so the 4 checked at the end is the pane's
  // new right edge.
  Rect before, moved = {1, 2, 3, 4}, after;
  GetControlBounds(control(2), &before);
  // Unlike MoveControl, this changes the pane's rectangle alone. Control bounds are in window
  // coordinates, not relative to the embedder, so the embedded check box keeps its place.
  SetControlBounds(control(1), &moved);
  GetControlBounds(control(2), &after);
  EXPECT_EQ(before.top, after.top);
  EXPECT_EQ(before.left, after.left);
  GetControlBounds(control(1), &after);
  EXPECT_EQ(4, after.right);
}

TEST_F(NibTest, EmbedControlMovesASubtreeIntoAnotherWindowKeepingCoordinates) {
  WindowRef other = nullptr;
  ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Other"), &other));
  ControlID hostID = {FOUR_CC("OTHR"), 1};
  ControlRef host = nullptr;
  ASSERT_EQ(noErr, GetControlByID(other, &hostID, &host));
  // Both references are taken before the move, because control() looks in the old window and would
  // return null afterwards.
  ControlRef pane = control(1), deep = control(11);
  Rect before;
  GetControlBounds(deep, &before);
  ASSERT_EQ(noErr, EmbedControl(pane, host));
  EXPECT_EQ(other, GetControlOwner(pane));
  // Only the pane was passed to EmbedControl, but the owner changes for its whole subtree.
  EXPECT_EQ(other, GetControlOwner(deep));
  EXPECT_EQ(host, PlatformGetControlEmbedder(pane));
  Rect after;
  GetControlBounds(deep, &after);
  EXPECT_EQ(before.top, after.top);
  EXPECT_EQ(before.left, after.left);
  ControlID deepID = {FOUR_CC("TEST"), 11};
  ControlRef found = nullptr;
  // Lookup follows the new owner: the same control is found in the other window, and the old
  // window no longer knows its ID.
  EXPECT_EQ(noErr, GetControlByID(other, &deepID, &found));
  EXPECT_EQ(deep, found);
  EXPECT_EQ(errUnknownControl, GetControlByID(window, &deepID, &found));
  // At this point host holds the pane and the pane holds deep, so embedding host in deep would
  // close a loop in the tree.
  EXPECT_EQ(paramErr, EmbedControl(host, deep)) << "a control cannot go inside its own subtree";
  EXPECT_EQ(errUnknownControl, EmbedControl(nullptr, host));

  // The moved controls now live and die with the other window.
  DisposeWindow(window);
  // Cleared so that TearDown does not dispose of the window again.
  window = nullptr;
  EXPECT_TRUE(IsControlVisible(deep));
  DisposeWindow(other);
  // The reference now names a control that went away with its window; the call must answer false
  // and not treat it as live.
  EXPECT_FALSE(IsControlVisible(deep));
}

TEST_F(NibTest, ControlPropertiesStoreBytesByCreatorAndTag) {
  ControlRef c = control(20);
  // The property's value is the bundle pointer itself, copied as raw bytes. That is why the calls
  // take the addresses of these variables and the size of a pointer.
  CFBundleRef stored = bundle, read = nullptr;
  EXPECT_EQ(errControlPropertyNotFound,
            GetControlProperty(c, FOUR_CC("OPDE"), FOUR_CC("MBND"), sizeof read, nullptr, &read));
  ASSERT_EQ(noErr, SetControlProperty(c, FOUR_CC("OPDE"), FOUR_CC("MBND"), sizeof stored, &stored));
  UInt32 actual = 0;
  ASSERT_EQ(noErr, GetControlProperty(c, FOUR_CC("OPDE"), FOUR_CC("MBND"), sizeof read, &actual, &read));
  EXPECT_EQ(stored, read);
  EXPECT_EQ(sizeof stored, actual);
  // The fill pattern makes a partial write show: two bytes cannot hold the stored pointer, and the
  // first must still be 0xAA after the refusal.
  UInt8 tooSmall[2] = {0xAA, 0xAA};
  EXPECT_EQ(paramErr, GetControlProperty(c, FOUR_CC("OPDE"), FOUR_CC("MBND"), 2, nullptr, tooSmall));
  EXPECT_EQ(0xAA, tooSmall[0]) << "a buffer too small stays untouched";
  // The creator matches and the tag does not, so a property is found only by both together.
  EXPECT_EQ(errControlPropertyNotFound,
            GetControlProperty(c, FOUR_CC("OPDE"), FOUR_CC("XXXX"), sizeof read, nullptr, &read));
  EXPECT_EQ(errUnknownControl, GetControlProperty(nullptr, FOUR_CC("OPDE"), FOUR_CC("MBND"), 8, nullptr, &read));
}

TEST_F(NibTest, ValuesAreClampedToTheirRange) {
  // The popup starts with the range 1 to 3, so 9 becomes 3 and -4 becomes 1. The calls with and
  // without 32Bit in their names work on one shared value, as setting through one and reading
  // through the other shows.
  ControlRef popup = control(4);
  SetControl32BitValue(popup, 9);
  EXPECT_EQ(3, GetControlValue(popup));
  SetControlValue(popup, -4);
  EXPECT_EQ(1, GetControl32BitValue(popup));
  // Raising the maximum makes room for 5, which would have been cut to 3 before. Lowering it to 2
  // then changes the stored value at once, without another set call.
  SetControl32BitMaximum(popup, 5);
  SetControl32BitValue(popup, 5);
  EXPECT_EQ(5, GetControlValue(popup));
  SetControl32BitMaximum(popup, 2);
  EXPECT_EQ(2, GetControlValue(popup)) << "a lower maximum pulls the value down";
}

TEST_F(NibTest, OperationsOnNullDoNothing) {
  EXPECT_EQ(0, GetControlValue(nullptr));
  // These calls return nothing, so the check is simply that the test gets past them.
  SetControlValue(nullptr, 1);
  ShowControl(nullptr);
  HideControl(nullptr);
  Draw1Control(nullptr);
  MoveControl(nullptr, 1, 1);
  Rect r = {7, 7, 7, 7};
  // Returns the pointer it was given even without a control, and leaves the rectangle as it was.
  // Callers must fill it beforehand if they want a known result for a null control.
  EXPECT_EQ(&r, GetControlBounds(nullptr, &r));
  EXPECT_EQ(7, r.top);
  EXPECT_EQ(errUnknownControl, EnableControl(nullptr));
  EXPECT_EQ(errUnknownControl, SetControlVisibility(nullptr, true, false));
  char buffer[4];
  EXPECT_EQ(errUnknownControl, GetControlData(nullptr, 0, kControlEditTextTextTag, 4, buffer, nullptr));
  EXPECT_EQ(errUnknownControl, SetControlData(nullptr, 0, kControlEditTextTextTag, 1, "x"));
  ControlID id;
  EXPECT_EQ(errUnknownControl, GetControlID(nullptr, &id));
  EXPECT_EQ(nullptr, GetControlOwner(nullptr));
  EXPECT_EQ(nullptr, GetWindowPort(nullptr));
  ShowWindow(nullptr);
  DisposeWindow(nullptr);
}

TEST(NibFiles, ReportMissingAndMalformedNibsAndWindows) {
  CFBundleRef bundle = openBundle();
  ASSERT_NE(nullptr, bundle);
  // Used for two tables: in the first the name is that of a nib file, in the second that of a
  // window inside the Toolkit nib.
  struct Row {
    const char *nib;
    OSStatus status;
  } nibs[] = {{"Missing", errNibFileNotFound}, {"Garbage", errNibFileMalformed}, {"NoWindows", errNibFileMalformed}};
  for (const Row &row : nibs) {
    // A nonnull dummy that is never followed. Starting from null would hide a failing call that
    // forgets to clear its result.
    IBNibRef nib = reinterpret_cast<IBNibRef>(1);
    CFStringRef name = CFStringCreateWithCString(nullptr, row.nib, kCFStringEncodingUTF8);
    EXPECT_EQ(row.status, CreateNibReferenceWithCFBundle(bundle, name, &nib)) << row.nib;
    EXPECT_EQ(nullptr, nib) << row.nib;
    CFRelease(name);
  }

  IBNibRef nib = nullptr;
  ASSERT_EQ(noErr, CreateNibReferenceWithCFBundle(bundle, CFSTR("Toolkit"), &nib));
  // A null buffer with no room asks only for the number of windows. Comparing it after all the
  // failed builds shows whether a half-built window was left registered.
  ItemCount windowsBefore = PlatformGetWindows(nullptr, 0);
  Row windows[] = {{"Absent", errNibWindowNotFound},     {"UnknownKind", errNibFileMalformed},
                   {"ShortBounds", errNibFileMalformed}, {"LongSignature", errNibFileMalformed},
                   {"BrokenChild", errNibFileMalformed}, {"NoBounds", errNibFileMalformed},
                   {"NotADict", errNibFileMalformed}};
  for (const Row &row : windows) {
    // The same nonnull dummy as for the nibs, to prove that each failure resets the window
    // reference.
    WindowRef window = reinterpret_cast<WindowRef>(1);
    CFStringRef name = CFStringCreateWithCString(nullptr, row.nib, kCFStringEncodingUTF8);
    EXPECT_EQ(row.status, CreateWindowFromNib(nib, name, &window)) << row.nib;
    EXPECT_EQ(nullptr, window) << row.nib;
    CFRelease(name);
  }
  EXPECT_EQ(windowsBefore, PlatformGetWindows(nullptr, 0)) << "a broken window leaves nothing behind";
  DisposeNibReference(nib);

  // A nib in the development language's folder is found too.
  ASSERT_EQ(noErr, CreateNibReferenceWithCFBundle(bundle, CFSTR("Localized"), &nib));
  WindowRef window = nullptr;
  ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Window"), &window));
  CFStringRef title = nullptr;
  CopyWindowTitleAsCFString(window, &title);
  EXPECT_EQ("From the English folder", TakeUtf8(title));
  DisposeWindow(window);
  DisposeNibReference(nib);
  // The reference was disposed of just above, so the variable is free to take the result of these
  // two failing calls.
  EXPECT_EQ(paramErr, CreateNibReferenceWithCFBundle(nullptr, CFSTR("Toolkit"), &nib));
  CFRelease(bundle);

  EXPECT_EQ(errNibFileNotFound, PlatformCreateNibReferenceFromFile("/nonexistent/x.nib", &nib));
}

}  // namespace

namespace {

// A parsed nib is reused only while its file holds the same bytes: a file
// rewritten in place (same name, same size) gives its new windows, one that
// became unreadable gives an error, and references made before live on.
TEST(NibFiles, AFileThatChangedIsReadAgain) {
  platform_test::TempDir dir("toolkit_nib_test");
  const std::string path = dir.path() + "/Changing.nib";
  // Builds the smallest nib needed here: one window "W" with a title and bounds of 10 by 10. The
  // first piece is made a std::string because two plain character pointers cannot be added.
  auto nibWithTitle = [](const char *title) {
    return std::string(
               "<plist version=\"1.0\"><dict><key>Windows</key><dict><key>W</key><dict>"
               "<key>Title</key><string>") +
           title +
           "</string><key>Bounds</key><array><integer>0</integer><integer>0</integer><integer>10</integer>"
           "<integer>10</integer></array></dict></dict></dict></plist>";
  };
  // Reads the title by building a window from the reference and disposing of it again. The copied
  // string belongs to the caller, so it outlives the window. A failed build gives a marker text
  // that matches no expected title.
  auto titleOf = [](IBNibRef nib) {
    WindowRef window = nullptr;
    if (CreateWindowFromNib(nib, CFSTR("W"), &window) != noErr) return std::string("<no window>");
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(window, &title);
    DisposeWindow(window);
    return TakeUtf8(title);
  };
  platform_test::WriteFileBytes(path, nibWithTitle("First"));
  IBNibRef first = nullptr, again = nullptr, second = nullptr;
  ASSERT_EQ(noErr, PlatformCreateNibReferenceFromFile(path.c_str(), &first));
  // A second reference to the unchanged file; each of the two needs its own DisposeNibReference.
  ASSERT_EQ(noErr, PlatformCreateNibReferenceFromFile(path.c_str(), &again));
  EXPECT_EQ("First", titleOf(again));
  // "Other" has five letters like "First", so the file keeps its path and its length, and only its
  // content can reveal the change.
  platform_test::WriteFileBytes(path, nibWithTitle("Other"));
  ASSERT_EQ(noErr, PlatformCreateNibReferenceFromFile(path.c_str(), &second));
  EXPECT_EQ("Other", titleOf(second));
  // The first reference is asked only after the file was rewritten, so it must not go back to the
  // disk or share the replaced content.
  EXPECT_EQ("First", titleOf(first)) << "a reference keeps the nib it was made from";
  // Cut off in the middle of the opening tag. The earlier good parse must not be handed out in its
  // place.
  platform_test::WriteFileBytes(path, "<plist");
  IBNibRef broken = reinterpret_cast<IBNibRef>(1);
  EXPECT_EQ(errNibFileMalformed, PlatformCreateNibReferenceFromFile(path.c_str(), &broken));
  EXPECT_EQ(nullptr, broken);
  DisposeNibReference(first);
  DisposeNibReference(again);
  DisposeNibReference(second);
}

}  // namespace

namespace {

// tests/fixtures/toolkit/BaseNib.bundle: one base nib, Base.lproj/Form.nib;
// German's table over it (with keys of nothing, a place that is no place,
// texts it leaves to the base); French's whole nib of its own beside a table;
// Japanese's table damaged; Italian's folder without a table; English, the
// development region, without one.  The bundle's language is the first of
// the user's that it has a folder for.
const char kBaseNibBundle[] = TEST_FIXTURES_DIR "/toolkit/BaseNib.bundle";

// What a person gets of the window "Form", as one line per part.
struct FormWindow {
  // The order matters: the expected base form below is initialised by position, so a field
  // inserted or moved here shifts its values.
  std::string title, size, name, nameBounds, pick, items, text, plain, untouched, ok, okBounds;
};

// Gives top, left, bottom, right. "10 10 26 90" is thus a rectangle 16 high and 80 wide.
std::string describe(const Rect &r) {
  return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
         std::to_string(r.right);
}

// Builds the window, copies each checked part into strings and disposes of it, so the result can
// be compared after the nib is gone. As the function returns a value it cannot use ASSERT macros;
// it records the failure and returns a form with empty fields.
FormWindow formWindow(IBNibRef nib) {
  FormWindow form;
  WindowRef window = nullptr;
  if (CreateWindowFromNib(nib, CFSTR("Form"), &window) != noErr) {
    ADD_FAILURE() << "no window Form";
    return form;
  }
  CFStringRef title = nullptr;
  CopyWindowTitleAsCFString(window, &title);
  form.title = TakeUtf8(title);
  form.size = std::to_string(PlatformWindowGetWidth(window)) + "x" + std::to_string(PlatformWindowGetHeight(window));
  // The signature is a parameter because control 6 has a signature of 0, unlike the others looked
  // up here.
  auto find = [window](OSType signature, SInt32 id) {
    ControlID cid = {signature, id};
    ControlRef c = nullptr;
    GetControlByID(window, &cid, &c);
    return c;
  };
  auto bounds = [](ControlRef c) {
    // Zeroed first because GetControlBounds leaves the rectangle alone for a null control; a
    // missing one then reads "0 0 0 0", not random values.
    Rect r = {0, 0, 0, 0};
    GetControlBounds(c, &r);
    return describe(r);
  };
  ControlRef name = find(FOUR_CC("TEST"), 2), pick = find(FOUR_CC("TEST"), 3), ok = find(FOUR_CC("TEST"), 4);
  EXPECT_EQ(PlatformGetControlEmbedder(name), find(FOUR_CC("TEST"), 1)) << "the pane still holds the label";
  form.name = TakeUtf8(PlatformCopyControlTitle(name));
  form.nameBounds = bounds(name);
  form.pick = TakeUtf8(PlatformCopyControlTitle(pick));
  MenuRef menu = PlatformGetControlMenu(pick);
  // Items count from 1 and are joined with commas, as in "One,Two". Without a menu the loop does
  // not run and the text stays empty.
  for (MenuItemIndex i = 1; menu && i <= CountMenuItems(menu); ++i)
    form.items += (i > 1 ? "," : "") + TakeUtf8(PlatformCopyMenuItemText(menu, i));
  form.text = TakeUtf8(PlatformCopyControlDisplayText(find(FOUR_CC("TEST"), 5)));
  form.plain = TakeUtf8(PlatformCopyControlTitle(find(0, 6)));
  // This label has the number 0 and so cannot be picked out by a distinct ID; it is found by its
  // kind among the controls numbered 0.
  for (ControlRef c : platform_test::WindowControls(window))
    if (platform_test::ControlNumber(c) == 0 && std::string(PlatformControlKindName(c)) == "staticText")
      form.untouched = TakeUtf8(PlatformCopyControlTitle(c));
  form.ok = TakeUtf8(PlatformCopyControlTitle(ok));
  form.okBounds = bounds(ok);
  DisposeWindow(window);
  return form;
}

// A bundle's nib in the user's language: the language folder's own nib, or
// the base nib with the language's table over its texts and places; a text
// the table lacks stays the base's, a key that names nothing of the nib is
// passed over, and a damaged table leaves the base nib as it is.
TEST(BaseNibs, TheLanguagesTableStandsOverTheBaseNib) {
  const FormWindow base = {"Form", "200x100", "Name:",     "10 10 26 90", "Pick:",        "One,Two",
                           "abc",  "Plain",   "Untouched", "OK",          "86 120 98 190"};
  // Starts as a copy of the base, so each field not set below is one the table must leave alone.
  // The popup's title stays, and of its two items only the second is translated.
  FormWindow german = base;
  german.title = "Formular";
  // The window grows from 200x100 to 240x120 while the OK button's bounds stay: resizing through
  // the table does not shift other controls.
  german.size = "240x120";
  german.name = "Name des Feldes:";
  german.nameBounds = "10 10 26 150";
  german.items = "One,Zwei";
  german.text = "xyz";
  german.plain = "Schlicht";
  FormWindow french = base;
  french.title = "Formulaire";
  french.ok = "Valider";
  // The first string is the locale, the second the LANGUAGE list of preferred languages, separated
  // by colons, or null for none. The expected form is held by reference, so the forms above must
  // outlive this table.
  const struct {
    const char *lang, *language;
    const FormWindow &want;
    const char *why;
  } rows[] = {
      {"de_DE.UTF-8", nullptr, german, "German's table"},
      {"C", nullptr, base, "the development region: the base nib's own words"},
      {"sv_SE.UTF-8", nullptr, base, "a language the bundle lacks"},
      {"fr_FR.UTF-8", nullptr, french, "a whole nib of a language's own, no table over it"},
      {"ja_JP.UTF-8", nullptr, base, "a damaged table is refused as a whole"},
      {"it_IT.UTF-8", nullptr, base, "a language folder without a table"},
      {"it_IT.UTF-8", "it:de", base, "the bundle's language is Italian: German's table is not asked"},
      {"sv_SE.UTF-8", "sv:de", german, "the first of the user's languages the bundle has"},
  };
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(kBaseNibBundle),
                                                         sizeof kBaseNibBundle - 1, true);
  // Created once, before any row sets its language. The rows pass only if the language is looked
  // up when a nib is opened and not fixed when the bundle is made.
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  ASSERT_NE(nullptr, bundle);
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.lang) + (row.language ? std::string(" LANGUAGE=") + row.language : "") + ": " +
                 row.why);
    // Stays in force to the end of the loop body, so it covers both opening the nib and building
    // its window.
    platform_test::ScopedLang lang(row.lang, nullptr, nullptr, row.language);
    IBNibRef nib = nullptr;
    ASSERT_EQ(noErr, CreateNibReferenceWithCFBundle(bundle, CFSTR("Form"), &nib));
    FormWindow got = formWindow(nib);
    DisposeNibReference(nib);
    // Compared field by field so that a failure names the part that differs.
    EXPECT_EQ(got.title, row.want.title);
    EXPECT_EQ(got.size, row.want.size);
    EXPECT_EQ(got.name, row.want.name);
    EXPECT_EQ(got.nameBounds, row.want.nameBounds);
    EXPECT_EQ(got.pick, row.want.pick);
    EXPECT_EQ(got.items, row.want.items);
    EXPECT_EQ(got.text, row.want.text);
    EXPECT_EQ(got.plain, row.want.plain);
    EXPECT_EQ(got.untouched, row.want.untouched);
    EXPECT_EQ(got.ok, row.want.ok);
    EXPECT_EQ(got.okBounds, row.want.okBounds);
  }
  CFRelease(bundle);
}

// By paths, as a host whose nibs live outside a bundle opens them: no
// table, a missing table and a table that is a folder leave the nib's own
// words; a missing nib is still not found.
TEST(BaseNibs, ATableByPathStandsOverTheNibOrIsPassedOver) {
  const std::string resources = std::string(kBaseNibBundle) + "/Contents/Resources";
  const std::string nibPath = resources + "/Base.lproj/Form.nib";
  // A null table path means that no table was asked for; the other rows name a path that is good,
  // absent, a folder or damaged. Only the good one changes the title, and none of them makes the
  // call fail.
  const struct {
    const char *strings;
    const char *title;
  } rows[] = {{nullptr, "Form"},
              {"/German.lproj/Form.strings", "Formular"},
              {"/German.lproj/None.strings", "Form"},
              {"/German.lproj", "Form"},
              {"/Japanese.lproj/Form.strings", "Form"}};
  for (const auto &row : rows) {
    // A named variable, so that the pointer handed to the call stays valid while it runs. Null is
    // passed on as null and not as an empty path.
    std::string strings = row.strings ? resources + row.strings : std::string();
    IBNibRef nib = nullptr;
    ASSERT_EQ(noErr,
              PlatformCreateNibReferenceFromFiles(nibPath.c_str(), row.strings ? strings.c_str() : nullptr, &nib))
        << strings;
    EXPECT_EQ(formWindow(nib).title, row.title) << strings;
    DisposeNibReference(nib);
  }
  // The table given here exists, but it cannot stand in for a missing nib: the call fails and
  // clears the dummy reference.
  IBNibRef nib = reinterpret_cast<IBNibRef>(1);
  EXPECT_EQ(errNibFileNotFound,
            PlatformCreateNibReferenceFromFiles((resources + "/Base.lproj/None.nib").c_str(),
                                                (resources + "/German.lproj/Form.strings").c_str(), &nib));
  EXPECT_EQ(nullptr, nib);
  EXPECT_EQ(paramErr, PlatformCreateNibReferenceFromFiles(nullptr, nullptr, &nib));
}

}  // namespace
