// The status picture: which file the draw handler picks, what it leaves
// alone, and where the picture lands in the window's port.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Accounting.h"
#include "ImageImportManager.h"
#include "PaneFixture.h"
#include "PlatformToolkit.h"
#include "StatusPicture.h"

namespace fs = std::filesystem;

namespace {

// The tests cover the window's port with a marker colour, trigger a draw, and compare the port
// with pictures decoded from the same files. A draw is triggered by handing a made-up event to the
// handler, through Draw1Control, or by calling DrawImage directly. The fixture copies the two
// picture files to a temporary folder, loads a window from a nib, and makes its port current. A
// test picks the picture folder by calling indexFolder before it draws; without that call there is
// no manager. The last test needs none of this and checks the placement arithmetic alone.
const UInt32 kMarker = 0xFF00C000u;  // painted over the whole port before each draw

// Decoded pixels of one of the bundle's picture files.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<UInt32> pixels;
};

// Gives a Picture of width 0 and no pixels when the file cannot be read, which SetUp catches
// through its width checks.
Picture decode(const fs::path &file) {
  Picture picture;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(NULL, reinterpret_cast<const UInt8 *>(file.c_str()),
                                                         (CFIndex)file.native().size(), false);
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, NULL);
  CGImageRef image = source ? CGImageSourceCreateImageAtIndex(source, 0, NULL) : NULL;
  if (image != NULL) {
    picture.width = (int)CGImageGetWidth(image);
    picture.height = (int)CGImageGetHeight(image);
    const UInt32 *pixels = PlatformImageGetPixels(image);
    // Copied out before the image is released, so the Picture does not depend on the image's
    // memory.
    picture.pixels.assign(pixels, pixels + picture.width * picture.height);
    CGImageRelease(image);
  }
  // CFRelease must not be given NULL, hence the checks on both references.
  if (source) CFRelease(source);
  if (url) CFRelease(url);
  return picture;
}

class StatusPictureTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/status_picture_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    tempDir_ = pattern;
    fs::create_directories(tempDir_ / "Resources");
    fs::create_directories(tempDir_ / "Empty");
    for (const char *name : {"Accounting-On.gif", "Accounting-Off.gif"})
      fs::copy_file(fs::path(SOURCE_DIR) / "Resources" / name, tempDir_ / "Resources" / name);
    onPicture_ = decode(tempDir_ / "Resources" / "Accounting-On.gif");
    offPicture_ = decode(tempDir_ / "Resources" / "Accounting-Off.gif");
    // Also guards the comparisons: mismatches would read past the end of an empty pixel vector.
    ASSERT_EQ(onPicture_.width, 32);
    ASSERT_EQ(offPicture_.width, 32);

    std::string bundlePath = std::string(TEST_FIXTURES_DIR) + "/status_picture/Picture.bundle";
    CFURLRef bundleURL = CFURLCreateFromFileSystemRepresentation(
        NULL, reinterpret_cast<const UInt8 *>(bundlePath.c_str()), (CFIndex)bundlePath.size(), true);
    bundle_ = CFBundleCreate(NULL, bundleURL);
    CFRelease(bundleURL);
    ASSERT_NE(bundle_, nullptr);
    IBNibRef nib = NULL;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(bundle_, CFSTR("Picture"), &nib), noErr);
    ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Picture"), &window_), noErr);
    DisposeNibReference(nib);
    ShowWindow(window_);
    picture_ = control(101);
    small_ = control(102);
    other_ = control(103);
    ASSERT_TRUE(picture_ && small_ && other_);

    memset(&context_, 0, sizeof(context_));
    // Set explicitly because the zero left by memset is a mode that shows the "on" picture, as
    // TheModeChoosesThePicture checks.
    context_.acctEnabled = kAccountingOff;
    context_.iconRef = picture_;
    paintMarker();
    // The handler and DrawImage are called as for a draw event, which has
    // the window's port current.
    GetPort(&savedPort_);
    SetPort(GetWindowPort(window_));
  }

  void TearDown() override {
    // Done before the window is disposed of, so the current port is not one that is about to go
    // away.
    SetPort(savedPort_);
    delete manager_;
    if (window_) DisposeWindow(window_);
    if (bundle_) CFRelease(bundle_);
    // The error_code form of remove_all reports a failed removal here, where it is ignored,
    // instead of throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(tempDir_, ignored);
  }

  // found starts as NULL, so a control that is not in the window shows up in SetUp's assertion.
  ControlRef control(SInt32 number) {
    ControlID id = {kAccountingSignature, number};
    ControlRef found = NULL;
    GetControlByID(window_, &id, &found);
    return found;
  }

  // Call it at most once per test: manager_ is overwritten, and TearDown deletes only the last
  // one. A failed ASSERT leaves just this helper, with manager_ still NULL.
  void indexFolder(const char *folder) {
    FSRef ref;
    std::string path = (tempDir_ / folder).string();
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, NULL), noErr);
    manager_ = new ImageImportManager(ref);
  }

  void paintMarker() {
    CGrafPtr port = GetWindowPort(window_);
    Rect all = {0, 0, PlatformWindowGetHeight(window_), PlatformWindowGetWidth(window_)};
    PlatformPortFillRect(port, &all, kMarker);
  }

  // Row first, then column, in the order of Rect's fields. Nothing checks the range, so both must
  // lie inside the window's port.
  UInt32 pixel(int v, int h) {
    SInt16 width = 0;
    UInt32 *pixels = PlatformPortGetPixels(GetWindowPort(window_), &width, NULL);
    return pixels[v * width + h];
  }

  // How many pixels of picture, drawn with its top-left at (top, left),
  // differ from the port; limited to the rows and columns given.
  int mismatches(const Picture &picture, int top, int left, int rows, int columns) {
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x)
        if (pixel(top + y, left + x) != picture.pixels[y * picture.width + x]) ++wrong;
    // A result of 0 means an exact match. The rows and columns asked for must not exceed the
    // picture's own size, since the index is not checked.
    return wrong;
  }

  // Pixels inside r that are not colour.
  int notColour(const Rect &r, UInt32 colour) {
    int wrong = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h)
        if (pixel(v, h) != colour) ++wrong;
    return wrong;
  }

  OSStatus sendToHandler(UInt32 eventClass, UInt32 eventKind, ControlRef target) {
    EventRef event = makeControlEvent(eventClass, eventKind, target);
    // The handler is called directly, without dispatch, so its own status comes back unaltered;
    // the context travels as the user data.
    OSStatus status = AccountingDrawEventHandler(NULL, event, &context_);
    ReleaseEvent(event);
    return status;
  }

  fs::path tempDir_;
  Picture onPicture_, offPicture_;
  CFBundleRef bundle_ = NULL;
  WindowRef window_ = NULL;
  ControlRef picture_ = NULL, small_ = NULL, other_ = NULL;
  AccountingContext context_;
  // Owned by the fixture and NULL until indexFolder runs. The context is not given a pointer to
  // it.
  ImageImportManager *manager_ = NULL;
  GrafPtr savedPort_ = NULL;
};

TEST_F(StatusPictureTest, TheModeChoosesThePicture) {
  indexFolder("Resources");
  struct Case {
    SInt32 acctEnabled;
    bool on;
  } cases[] = {{kAccountingOff, false}, {kAccountingTallybox, true}, {kAccountingGeneral, true}, {0, true}, {4, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE("acctEnabled " + std::to_string(c.acctEnabled));
    // Repainted for each case, so a picture left by the case before cannot pass for a fresh draw.
    paintMarker();
    context_.acctEnabled = c.acctEnabled;
    EXPECT_EQ(sendToHandler(kEventClassControl, kEventControlDraw, picture_), noErr);
    const Picture &expected = c.on ? onPicture_ : offPicture_;
    const Picture &notExpected = c.on ? offPicture_ : onPicture_;
    EXPECT_EQ(mismatches(expected, 10, 20, 32, 32), 0);
    // Over 100 of the 1024 pixels must differ from the other picture; otherwise the two would be
    // too alike for the match above to prove which was chosen.
    EXPECT_GT(mismatches(notExpected, 10, 20, 32, 32), 100);
  }
}

TEST_F(StatusPictureTest, TheHandlerWiredOnTheControlDrawsThroughDraw1Control) {
  indexFolder("Resources");
  InstallEventHandler(GetControlEventTarget(picture_), NewEventHandlerUPP(AccountingDrawEventHandler), 1, drawEvents,
                      &context_, NULL);
  context_.acctEnabled = kAccountingGeneral;
  Draw1Control(picture_);
  EXPECT_EQ(mismatches(onPicture_, 10, 20, 32, 32), 0);
  // No marker is painted in between, so the exact match below also shows that nothing of the first
  // picture remains.
  context_.acctEnabled = kAccountingOff;
  Draw1Control(picture_);
  EXPECT_EQ(mismatches(offPicture_, 10, 20, 32, 32), 0);
}

TEST_F(StatusPictureTest, OtherEventsAndOtherControlsAreNotHandledAndDrawNothing) {
  indexFolder("Resources");
  struct Case {
    const char *what;
    UInt32 eventClass, eventKind;
    ControlRef target;
    // With both this and the target NULL, a bare comparison of the two would match; the handler
    // must still decline such an event.
    ControlRef iconRef;  // the context's picture control
  } cases[] = {
      {"draw of another user pane", kEventClassControl, kEventControlDraw, other_, picture_},
      {"draw without a control", kEventClassControl, kEventControlDraw, NULL, picture_},
      {"draw without a control, no picture control", kEventClassControl, kEventControlDraw, NULL, NULL},
      {"hit of the picture control", kEventClassControl, kEventControlHit, picture_, picture_},
      {"command", kEventClassCommand, kEventProcessCommand, picture_, picture_},
      {"key release", kEventClassKeyboard, kEventRawKeyUp, picture_, picture_},
  };
  Rect window = {0, 0, PlatformWindowGetHeight(window_), PlatformWindowGetWidth(window_)};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    context_.iconRef = c.iconRef;
    // eventNotHandledErr tells the event system that the event is still open to other handlers.
    EXPECT_EQ(sendToHandler(c.eventClass, c.eventKind, c.target), eventNotHandledErr);
    EXPECT_EQ(notColour(window, kMarker), 0) << "the port was painted";
  }
}

TEST_F(StatusPictureTest, MissingPictureFilesLeaveTheAreaErasedAndTheDrawHandled) {
  indexFolder("Empty");
  context_.acctEnabled = kAccountingGeneral;
  EXPECT_EQ(sendToHandler(kEventClassControl, kEventControlDraw, picture_), noErr);
  Rect area = {10, 20, 42, 52};
  EXPECT_EQ(notColour(area, kPlatformWindowBackground), 0);
  // Row 9 is just above the area, and (42, 52) is the first pixel diagonally past its lower right
  // corner.
  EXPECT_EQ(pixel(9, 20), kMarker) << "only the control's area is erased";
  EXPECT_EQ(pixel(42, 52), kMarker);
}

TEST_F(StatusPictureTest, WithoutAManagerTheAreaIsErasedAndTheDrawHandled) {
  // indexFolder is not called in this test, so no manager exists when the handler runs.
  context_.acctEnabled = kAccountingOff;
  EXPECT_EQ(sendToHandler(kEventClassControl, kEventControlDraw, picture_), noErr);
  Rect area = {10, 20, 42, 52};
  EXPECT_EQ(notColour(area, kPlatformWindowBackground), 0);
}

TEST_F(StatusPictureTest, APictureLargerThanItsControlIsDrawnAtFullSizeFromTheTopLeft) {
  indexFolder("Resources");
  // The handler draws only for the control named in the context, so the small one has to take the
  // picture control's place.
  context_.iconRef = small_;  // 16 x 16 at (50, 60)
  context_.acctEnabled = kAccountingGeneral;
  EXPECT_EQ(sendToHandler(kEventClassControl, kEventControlDraw, small_), noErr);
  EXPECT_EQ(mismatches(onPicture_, 50, 60, 32, 32), 0) << "neither scaled nor clipped to the control";
  EXPECT_EQ(pixel(49, 60), kMarker);
  EXPECT_EQ(pixel(50, 59), kMarker);
  // The picture is 32 rows high from row 50, so row 82 is the first one below it; the two checks
  // before look just above and just left of it.
  EXPECT_EQ(pixel(82, 60), kMarker);
}

TEST_F(StatusPictureTest, OverlayDrawsWithoutErasingAndNoFileOnlyErases) {
  Rect area = {10, 20, 42, 52};
  // With overlay true and no file there is nothing to do, so the marker must survive.
  DrawImage(NULL, picture_, true);
  EXPECT_EQ(notColour(area, kMarker), 0);
  DrawImage(NULL, picture_, false);
  EXPECT_EQ(notColour(area, kPlatformWindowBackground), 0);
  // The call before erased the area, so the marker has to be put back for the NULL control check
  // to mean anything.
  paintMarker();
  DrawImage(kAccountingOnPicture, NULL, false);
  EXPECT_EQ(notColour(area, kMarker), 0) << "no control, nothing drawn";
}

TEST_F(StatusPictureTest, TheAreaIsErasedInTheCurrentPortAndThePictureDrawnInTheControlsWindow) {
  indexFolder("Resources");
  SInt16 width = PlatformWindowGetWidth(window_), height = PlatformWindowGetHeight(window_);
  // The same size as the window, so the control's coordinates fall inside both ports and either
  // could receive the drawing.
  CGrafPtr current = PlatformPortCreate(width, height);
  Rect all = {0, 0, height, width};
  PlatformPortFillRect(current, &all, kMarker);
  SetPort(current);

  DrawImage(NULL, picture_, false);
  GrafPtr after = NULL;
  GetPort(&after);
  EXPECT_EQ(after, current) << "the current port stays current";
  // Overlay is true so that this call erases nothing, which leaves the effects of erasing and
  // drawing to be told apart by port.
  DrawImage(kAccountingOnPicture, picture_, true);
  // Moves away from the extra port before it is disposed of at the end of the test.
  SetPort(GetWindowPort(window_));

  Rect area = {10, 20, 42, 52};
  UInt32 *pixels = PlatformPortGetPixels(current, NULL, NULL);
  int erased = 0;
  for (int v = area.top; v < area.bottom; ++v)
    for (int h = area.left; h < area.right; ++h)
      if (pixels[v * width + h] == kPlatformWindowBackground) ++erased;
  // Counted after both calls, so 1024 background pixels also show that the picture left no trace
  // in this port.
  EXPECT_EQ(erased, 32 * 32) << "the control's area in the current port";
  EXPECT_EQ(pixels[9 * width + 20], kMarker);
  EXPECT_EQ(mismatches(onPicture_, 10, 20, 32, 32), 0) << "the picture goes to the control's window";
  PlatformPortDispose(current);
}

TEST(StatusPicturePlacement, ThePictureKeepsItsSizeAndTakesTheControlsTopLeftCorner) {
  // The result takes drawRect's top left and adds the natural height and width. For {5, 7, 37, 47}
  // these are 32 and 40, giving bottom 10 + 32 = 42 and right 20 + 40 = 60. In the wrapping case
  // 30000 + 5000 = 35000 does not fit 16 signed bits and becomes 35000 - 65536 = -30536.
  struct Case {
    const char *what;
    Rect drawRect, natural, expected;
  } cases[] = {
      {"natural bounds at 0,0", {10, 20, 42, 52}, {0, 0, 32, 32}, {10, 20, 42, 52}},
      {"natural bounds away from 0,0", {10, 20, 42, 52}, {5, 7, 37, 47}, {10, 20, 42, 60}},
      {"natural bounds above and left of 0,0", {10, 20, 42, 52}, {-3, -4, 13, 12}, {10, 20, 26, 36}},
      {"larger than the control", {50, 60, 66, 76}, {0, 0, 32, 32}, {50, 60, 82, 92}},
      {"bottom past the 16-bit range wraps", {30000, 0, 30010, 10}, {0, 0, 5000, 10}, {30000, 0, -30536, 10}},
  };
  for (const Case &c : cases) {
    Rect got = statusPictureDestRect(c.drawRect, c.natural);
    EXPECT_TRUE(got.top == c.expected.top && got.left == c.expected.left && got.bottom == c.expected.bottom &&
                got.right == c.expected.right)
        << c.what << ": got " << got.top << "," << got.left << "," << got.bottom << "," << got.right << " expected "
        << c.expected.top << "," << c.expected.left << "," << c.expected.bottom << "," << c.expected.right;
  }
}

}  // namespace
