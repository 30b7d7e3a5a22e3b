// Drawing ports: erasing and filling clipped to the port, alpha blending
// of images, the dirty mark, and drawing a window's controls through draw
// events and the painter.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Carbon.h"
#include "PlatformToolkit.h"

namespace {

// The port tests make small offscreen ports, fill them with known colours, and read the pixels
// back to see where clipping and blending put them. The window tests share a fixture that builds a
// 60 by 40 window with a pane holding a picture control and a text field. A drawing pass reaches
// the picture through an installed draw handler and the field through a painter callback. Both
// callbacks write to one DrawLog, which the tests then compare for order, identity and current
// port. Code that changes the current port puts the former one back before the test ends.
const UInt32 kRed = 0xFFFF0000u;

// Fixed eight-digit form, so a failed comparison prints alpha, red, green and blue as readable
// byte pairs; the 16-byte buffer holds the digits and the terminator.
std::string hex(UInt32 v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%08X", v);
  return buffer;
}

// The port's width is the row stride. There is no range check, so x and y must lie inside the
// port.
UInt32 pixel(CGrafPtr port, int x, int y) {
  SInt16 width = 0;
  UInt32 *pixels = PlatformPortGetPixels(port, &width, nullptr);
  return pixels[y * width + x];
}

TEST(Ports, StartWithTheBackgroundAndKnowTheirSize) {
  CGrafPtr port = PlatformPortCreate(4, 3);
  SInt16 w = 0, h = 0;
  ASSERT_NE(nullptr, PlatformPortGetPixels(port, &w, &h));
  EXPECT_EQ(4, w);
  EXPECT_EQ(3, h);
  // The last pixel, index 2 * 4 + 3 = 11, shows that the background reaches the far corner.
  EXPECT_EQ(hex(kPlatformWindowBackground), hex(pixel(port, 3, 2)));
  Rect bounds;
  GetPortBounds(port, &bounds);
  EXPECT_EQ(3, bounds.bottom);
  EXPECT_EQ(4, bounds.right);
  PlatformPortDispose(port);
  // w still holds 4 from the call above, so reading 0 afterwards proves the size is written for a
  // null port too.
  EXPECT_EQ(nullptr, PlatformPortGetPixels(nullptr, &w, &h));
  EXPECT_EQ(0, w);
}

TEST(Ports, EraseRectPaintsTheCurrentPortClippedToIt) {
  CGrafPtr port = PlatformPortCreate(4, 4);
  // The result of a null rectangle is not looked at here: the full fill that follows makes the
  // port red either way.
  PlatformPortFillRect(port, nullptr, kRed);
  Rect all = {0, 0, 4, 4};
  PlatformPortFillRect(port, &all, kRed);
  // Cleared after the fills, so that the dirty mark checked below can come from EraseRect alone.
  PlatformPortSetDirty(port, false);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(port);
  // Rect fields run top, left, bottom, right, with bottom and right exclusive.
  Rect partly = {-5, 2, 2, 100};  // rows 0-1, columns 2-3 inside the port
  EraseRect(&partly);
  SetPort(saved);
  EXPECT_TRUE(PlatformPortIsDirty(port));
  // R is red left untouched, B is erased to the background, and a '?' in a row means some other
  // colour got in.
  const char *expected[] = {"RRBB", "RRBB", "RRRR", "RRRR"};
  for (int y = 0; y < 4; ++y) {
    std::string row;
    for (int x = 0; x < 4; ++x)
      row += pixel(port, x, y) == kRed ? 'R' : pixel(port, x, y) == kPlatformWindowBackground ? 'B' : '?';
    EXPECT_EQ(expected[y], row) << "row " << y;
  }
  Rect outside = {10, 10, 20, 20};
  PlatformPortSetDirty(port, false);
  PlatformPortFillRect(port, &outside, 0xFF00FF00u);
  EXPECT_FALSE(PlatformPortIsDirty(port)) << "nothing inside the port changed";
  PlatformPortDispose(port);
}

TEST(Ports, EraseRectWithoutACurrentPortDoesNothing) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  CGrafPtr port = PlatformPortCreate(2, 2);
  // The port is made current and then disposed of, which must clear the current port and not leave
  // it dangling.
  SetPort(port);
  PlatformPortDispose(port);
  // A non-null start value, so that null afterwards can only have been written by GetPort.
  GrafPtr now = reinterpret_cast<GrafPtr>(1);
  GetPort(&now);
  EXPECT_EQ(nullptr, now) << "a disposed port stops being current";
  Rect r = {0, 0, 2, 2};
  EraseRect(&r);
  SetPort(saved);
}

TEST(Ports, ImagesBlendByAlphaAndClip) {
  // Alpha 0x80 is 128 of 255. Over white, half blue leaves 255 * 127 / 255 = 127 (0x7F) of red and
  // green, while blue becomes 128 + 127 = 255.
  struct Row {
    UInt32 dst, src, want;
  } rows[] = {
      {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu},  // opaque source replaces
      {0xFF102030u, 0x00FFFFFFu, 0xFF102030u},  // transparent source leaves
      {0xFF000000u, 0x80FF0000u, 0xFF800000u},  // half red over black
      {0xFFFFFFFFu, 0x800000FFu, 0xFF7F7FFFu},  // half blue over white
      {0x00000000u, 0x80FF0000u, 0x80FF0000u},  // over nothing keeps its colour
  };
  for (const Row &row : rows) {
    CGrafPtr port = PlatformPortCreate(1, 1);
    Rect all = {0, 0, 1, 1};
    PlatformPortFillRect(port, &all, row.dst);
    PlatformPortDrawImage(port, 0, 0, &row.src, 1, 1);
    EXPECT_EQ(hex(row.want), hex(pixel(port, 0, 0))) << hex(row.src) << " over " << hex(row.dst);
    PlatformPortDispose(port);
  }

  // A 3x3 image at (-1, 2) on a 3x3 port: only its right 2 columns and top
  // row land, at x 0-1, y 2.
  CGrafPtr port = PlatformPortCreate(3, 3);
  std::vector<UInt32> image(9);
  // The pixels are opaque, so they land unchanged, and the low byte is the source index: finding 1
  // at x 0 shows that source column 0 was clipped away at x -1.
  for (int i = 0; i < 9; ++i) image[i] = 0xFF000000u | UInt32(i);
  PlatformPortDrawImage(port, -1, 2, image.data(), 3, 3);
  EXPECT_EQ(hex(0xFF000001u), hex(pixel(port, 0, 2)));
  EXPECT_EQ(hex(0xFF000002u), hex(pixel(port, 1, 2)));
  EXPECT_EQ(hex(kPlatformWindowBackground), hex(pixel(port, 2, 2)));
  EXPECT_EQ(hex(kPlatformWindowBackground), hex(pixel(port, 0, 1)));
  PlatformPortDispose(port);
}

// Records draws and checks the port each sees as current.
struct DrawLog {
  std::vector<std::string> entries;
  CGrafPtr expectedPort = nullptr;
  // Combined with &=, so a single draw under the wrong port keeps it false for the rest of the
  // test.
  bool portWasCurrent = true;
};
// drawHandler is installed without user data and finds the log here, so this must be set before a
// control draws.
DrawLog *gLog = nullptr;

std::string idOf(ControlRef control) {
  ControlID id = {0, 0};
  GetControlID(control, &id);
  return std::to_string(id.id);
}

OSStatus drawHandler(EventHandlerCallRef, EventRef event, void *) {
  ControlRef control = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
  GrafPtr current = nullptr;
  GetPort(&current);
  gLog->portWasCurrent &= current == gLog->expectedPort;
  gLog->entries.push_back("draw " + idOf(control));
  Rect bounds;
  GetControlBounds(control, &bounds);
  // Leaves a mark in the pixels, so the tests can tell that the handler drew into the window's
  // port and not only that it ran.
  PlatformPortFillRect(current, &bounds, kRed);
  return noErr;
}

// Unlike drawHandler, this gets its log through the data pointer registered with it, and it also
// checks the port it is handed.
void painter(ControlRef control, CGrafPtr port, void *data) {
  auto *log = static_cast<DrawLog *>(data);
  GrafPtr current = nullptr;
  GetPort(&current);
  log->portWasCurrent &= current == port && port == log->expectedPort;
  log->entries.push_back(std::string("paint ") + PlatformControlKindName(control) + " " + idOf(control));
}

class WindowDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    gLog = &log;
    Rect bounds = {100, 100, 140, 160};  // 40 high, 60 wide
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window));
    log.expectedPort = GetWindowPort(window);
    Rect paneBounds = {0, 0, 40, 60}, pictureBounds = {10, 10, 20, 20}, fieldBounds = {25, 5, 35, 55};
    CreateUserPaneControl(window, &paneBounds, 0, &pane);
    CreateUserPaneControl(window, &pictureBounds, 0, &picture);
    CreateEditTextControl(window, &fieldBounds, CFSTR("x"), false, false, nullptr, &field);
    // Both controls sit inside the pane, so hiding the pane must keep them from drawing as well.
    EmbedControl(picture, pane);
    EmbedControl(field, pane);
    ControlID pictureID = {FOUR_CC("TEST"), 101}, fieldID = {FOUR_CC("TEST"), 302};
    SetControlID(picture, &pictureID);
    SetControlID(field, &fieldID);
    static const EventTypeSpec draw = {kEventClassControl, kEventControlDraw};
    InstallEventHandler(GetControlEventTarget(picture), drawHandler, 1, &draw, nullptr, nullptr);
  }
  void TearDown() override {
    // The painter was given the address of this fixture's log, so it is unregistered before the
    // log goes away.
    PlatformSetControlPainter(nullptr, nullptr);
    DisposeWindow(window);
    gLog = nullptr;
  }
  DrawLog log;
  WindowRef window = nullptr;
  ControlRef pane = nullptr, picture = nullptr, field = nullptr;
};

TEST_F(WindowDrawing, DrawsUserPanesThroughEventsAndOthersThroughThePainter) {
  PlatformSetControlPainter(painter, &log);
  GrafPtr before = nullptr;
  GetPort(&before);
  PlatformDrawWindow(window);
  GrafPtr after = reinterpret_cast<GrafPtr>(1);
  GetPort(&after);
  EXPECT_EQ(before, after) << "the current port is restored";
  // The pane is a user pane too, but it has no draw handler and so leaves no entry.
  EXPECT_EQ((std::vector<std::string>{"draw 101", "paint editText 302"}), log.entries);
  EXPECT_TRUE(log.portWasCurrent) << "the window's port is current while controls draw";
  // Column 15, row 15 lies inside the picture's bounds, which drawHandler fills; column 30, row 5
  // is outside both the picture and the field.
  EXPECT_EQ(hex(kRed), hex(pixel(GetWindowPort(window), 15, 15)));
  EXPECT_EQ(hex(kPlatformWindowBackground), hex(pixel(GetWindowPort(window), 30, 5)));

  // Hidden controls, or controls in a hidden pane, are not drawn.
  log.entries.clear();
  HideControl(field);
  PlatformDrawWindow(window);
  EXPECT_EQ(std::vector<std::string>{"draw 101"}, log.entries);
  log.entries.clear();
  HideControl(pane);
  PlatformDrawWindow(window);
  // Drawing one control directly must respect a hidden parent just as the window pass does.
  Draw1Control(picture);
  EXPECT_TRUE(log.entries.empty()) << "got " << log.entries.size() << " draws";
  EXPECT_EQ(hex(kPlatformWindowBackground), hex(pixel(GetWindowPort(window), 15, 15))) << "the port was erased";
}

TEST_F(WindowDrawing, WithoutAPainterOnlyUserPanesDraw) {
  PlatformDrawWindow(window);
  EXPECT_EQ(std::vector<std::string>{"draw 101"}, log.entries);
  log.entries.clear();
  Draw1Control(picture);
  Draw1Control(field);
  EXPECT_EQ(std::vector<std::string>{"draw 101"}, log.entries);
  EXPECT_TRUE(log.portWasCurrent);
}

TEST_F(WindowDrawing, StateChangesMarkThePortDirty) {
  CGrafPtr port = GetWindowPort(window);
  // Raised first, so that the value 4 set below lies within the control's range.
  SetControl32BitMaximum(picture, 5);
  // Order matters: "show" is a change only because "hide" ran before it, and it leaves the field
  // shown for the last check.
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"hide", [&] { HideControl(field); }},
      {"show", [&] { ShowControl(field); }},
      {"disable", [&] { DisableControl(field); }},
      {"text", [&] { SetControlData(field, 0, kControlEditTextTextTag, 2, "ab"); }},
      {"bounds", [&] { MoveControl(pane, 3, 3); }},
      {"value", [&] { SetControl32BitValue(picture, 4); }},
  };
  for (const auto &change : changes) {
    PlatformPortSetDirty(port, false);
    change.second();
    EXPECT_TRUE(PlatformPortIsDirty(port)) << change.first;
  }
  PlatformPortSetDirty(port, false);
  ShowControl(field);
  EXPECT_FALSE(PlatformPortIsDirty(port)) << "showing a shown control changes nothing";
}

}  // namespace
