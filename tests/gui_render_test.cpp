// Tests of the Qt renderer, offscreen: the Print dialog of print-dialog with
// the built Accounting pane in it (HostApp, the plug-in loaded through its
// Info.plist), drawn into its port, and checked where a fault would show:
// the picture follows the mode, hidden controls leave nothing, concealing
// fields show no character of their text, the pane sits in the middle of
// the space the host reserved.  Also the window's input mapping.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <Qt>

#include "GuiInput.h"
#include "GuiPainted.h"
#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "HostApp.h"
#include "HostTicketOptions.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

const QRgb kBackground = kPlatformWindowBackground;

// A copy of the window's pixels after a full draw with the renderer.
QImage render(WindowRef window) {
  PlatformDrawWindow(window);
  return guiPortImage(GetWindowPort(window)).copy();
}

int countPixels(const QImage &image, const QRect &area, bool (*test)(QRgb)) {
  int count = 0;
  QRect clipped = area.intersected(image.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (test(image.pixel(x, y))) ++count;
  return count;
}

bool notBackground(QRgb pixel) { return pixel != kBackground; }

int differingPixels(const QImage &a, const QImage &b, const QRect &area) {
  int count = 0;
  QRect clipped = area.intersected(a.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++count;
  return count;
}

std::vector<ControlRef> controlsOf(WindowRef window) { return platform_test::WindowControls(window); }
bool isSeen(ControlRef control) { return platform_test::IsSeen(control); }
SInt32 numberOf(ControlRef control) { return platform_test::ControlNumber(control); }

class GuiRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_render_test")); }

  void SetUp() override {
    alarm(60);
    HostOptions options = hostDefaultOptions();
    for (const HostTicketOption &item : ticket_) options.ticketItems.push_back(item);
    std::string error;
    ASSERT_TRUE(app_.start(options, &error)) << error;
    ASSERT_TRUE(app_.openDialog(&error)) << error;
  }

  void TearDown() override {
    PlatformSetInputPump(nullptr, nullptr);
    app_.stop();
    alarm(0);
  }

  HostDialog &dialog() { return *app_.dialog(); }
  WindowRef window() { return app_.dialog()->window(); }
  ControlRef control(SInt32 id) { return app_.dialog()->findControl(id); }

  std::vector<HostTicketOption> ticket_;
  HostApp app_;
};

TEST_F(GuiRender, PictureDiffersBetweenOffAndOn) {
  ControlRef picture = control(101);
  ASSERT_NE(picture, nullptr);
  QRect area = guiControlRect(picture);
  QImage off = render(window());
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  ASSERT_EQ(guiControlRect(control(101)), area) << "the picture moved with the mode";
  QImage on = render(window());

  EXPECT_GT(countPixels(off, area, notBackground), area.width() * area.height() / 10) << "no off picture drawn";
  EXPECT_GT(countPixels(on, area, notBackground), area.width() * area.height() / 10) << "no on picture drawn";
  int changed = differingPixels(off, on, area);
  EXPECT_GT(changed, area.width() * area.height() / 10)
      << "got " << changed << " changed pixels of " << area.width() * area.height() << " in the picture's area";
}

// Every control that is not seen leaves its area as bare background, except
// where a seen control (not a mere container) covers it; shown in the other
// mode, the same controls do paint there, so the check can fail.
TEST_F(GuiRender, HiddenControlsLeaveNoPixelsOfTheirOwn) {
  struct Case {
    SInt32 mode;           // the accounting popup's item
    SInt32 hiddenControl;  // one that this mode hides and the other shows
  } cases[] = {{3, 91}, {1, 200}, {1, 302}, {1, 202}, {1, 203}};

  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", control " + std::to_string(c.hiddenControl));
    int otherMode = c.mode == 1 ? 3 : 1;
    ASSERT_EQ(dialog().choose(100, otherMode), HostInput::Done);
    ASSERT_TRUE(isSeen(control(c.hiddenControl))) << "shown in mode " << otherMode;
    QImage shown = render(window());
    QRect shownArea = guiControlRect(control(c.hiddenControl));
    ASSERT_GT(countPixels(shown, shownArea, notBackground), 0) << "a seen control must paint something";

    ASSERT_EQ(dialog().choose(100, c.mode), HostInput::Done);
    ASSERT_FALSE(isSeen(control(c.hiddenControl)));
    QImage image = render(window());

    std::vector<ControlRef> controls = controlsOf(window());
    std::vector<QRect> cover;
    for (ControlRef other : controls) {
      bool container = false;
      for (ControlRef inner : controls) container = container || PlatformGetControlEmbedder(inner) == other;
      if (isSeen(other) && !container) cover.push_back(guiControlRect(other));
    }
    QRect area = guiControlRect(control(c.hiddenControl));
    int checked = 0, painted = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        bool covered = false;
        for (const QRect &r : cover) covered = covered || r.contains(x, y);
        if (covered) continue;
        ++checked;
        if (image.pixel(x, y) != kBackground) ++painted;
      }
    }
    EXPECT_GE(checked, 100) << "too little of the hidden control's area is free to check";
    EXPECT_EQ(painted, 0) << "pixels painted where only the hidden control lies, of " << checked;
  }
}

TEST_F(GuiRender, PaneIsCentredInTheReservedArea) {
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  QRect reserved = guiControlRect(control(kHostReservedPaneID));
  QRect pane = guiControlRect(control(50));
  EXPECT_LE(std::abs((pane.left() - reserved.left()) - (reserved.right() - pane.right())), 1)
      << "pane " << pane.left() << ".." << pane.right() << " in " << reserved.left() << ".." << reserved.right();
  EXPECT_LE(std::abs((pane.top() - reserved.top()) - (reserved.bottom() - pane.bottom())), 1)
      << "pane " << pane.top() << ".." << pane.bottom() << " in " << reserved.top() << ".." << reserved.bottom();

  // What is painted in the reserved area is the pane's, and spans it; the
  // popup of panes above the pane reaches over the area's top edge, where
  // the centred pane leaves room.
  QImage image = render(window());
  QRect panes = guiControlRect(control(kHostPanePopupID));
  EXPECT_FALSE(panes.intersects(pane)) << "the popup of panes covers the pane";
  QRect painted;
  for (int y = reserved.top(); y <= reserved.bottom(); ++y)
    for (int x = reserved.left(); x <= reserved.right(); ++x)
      if (image.pixel(x, y) != kBackground && !panes.contains(x, y)) painted |= QRect(x, y, 1, 1);
  ASSERT_FALSE(painted.isNull()) << "nothing painted in the reserved area";
  EXPECT_TRUE(pane.contains(painted)) << "painted " << painted.left() << "," << painted.top() << " to "
                                      << painted.right() << "," << painted.bottom() << " outside the pane";
  EXPECT_LE(painted.left() - pane.left(), 12) << "got the leftmost paint at " << painted.left();
  EXPECT_LE(pane.right() - painted.right(), 12) << "got the rightmost paint at " << painted.right();
}

TEST_F(GuiRender, DefaultButtonIsMarked) {
  ControlRef print = control(kHostPrintButtonID), cancel = control(kHostCancelButtonID);
  QImage before = render(window());
  ASSERT_EQ(SetWindowDefaultButton(window(), cancel), noErr);
  QImage after = render(window());
  EXPECT_GT(differingPixels(before, after, guiControlRect(print)), 0) << "Print looks the same without the mark";
  EXPECT_GT(differingPixels(before, after, guiControlRect(cancel)), 0) << "Cancel looks the same with the mark";
}

TEST_F(GuiRender, DisabledControlsLookDisabled) {
  // Under general accounting with the codes asked for at Print, the
  // default-code labels and fields are shown but disabled.
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  ControlRef label = control(301);
  ASSERT_TRUE(isSeen(label));
  ASSERT_FALSE(IsControlEnabled(label));
  QImage disabled = render(window());
  EnableControl(label);
  QImage enabled = render(window());
  EXPECT_GT(differingPixels(disabled, enabled, guiControlRect(label)), 0) << "a disabled label looks enabled";
}

// Where the popup's menu part begins: scanning in from the right edge of its
// bounds, the last column of the unbroken run of painted columns (the menu
// part is framed and filled across its width).
int menuPartLeft(const QImage &image, const QRect &bounds) {
  auto painted = [&](int x) {
    return countPixels(image, QRect(x, bounds.top(), 1, bounds.height()), notBackground) > 0;
  };
  int x = bounds.right();
  while (x > bounds.left() && painted(x - 1)) --x;
  return x;
}

// Tallybox accounting, as a saved setting selects it: the pane then shows
// the codes popup, which has no title, beside the titled accounting popup.
class GuiRenderTallybox : public GuiRender {
protected:
  GuiRenderTallybox() { ticket_.push_back(intOption("com.orvane.Act.jopt.On", 2)); }
};

// A titled popup shows its title at the left, a clear gap, then the menu
// part where the window opens the menu; an untitled one is all menu part.
TEST_F(GuiRenderTallybox, PopupTitleIsDrawnLeftOfTheMenuPart) {
  ASSERT_EQ(dialog().click(300), HostInput::Done);  // default codes: the codes popup can be reached
  ASSERT_TRUE(isSeen(control(92)));
  QImage image = render(window());

  QRect titled = guiControlRect(control(100));
  int left = menuPartLeft(image, titled);
  EXPECT_EQ(left, guiPopupMenuRect(control(100)).left()) << "the menu opens elsewhere than the menu part is drawn";
  ASSERT_GT(left - titled.left(), 30) << "got the menu part at " << left << ", the bounds at " << titled.left();
  QRect label(titled.left(), titled.top(), left - titled.left() - 3, titled.height());
  EXPECT_GT(countPixels(image, label, notBackground), 20) << "no title drawn left of the menu part";
  QRect gap(left - 3, titled.top(), 3, titled.height());
  EXPECT_EQ(countPixels(image, gap, notBackground), 0) << "the title runs into the menu part";

  QRect untitled = guiControlRect(control(92));
  EXPECT_EQ(menuPartLeft(image, untitled), untitled.left()) << "an untitled popup is not all menu part";
  EXPECT_EQ(guiPopupMenuRect(control(92)), untitled);
}

// ---- Fields in a window of their own ------------------------------------

class GuiField : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(guiEnsureApplication(GuiScreen::Offscreen));
  }
  void SetUp() override {
    Rect bounds = {0, 0, 40, 200};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window_), noErr);
    ShowWindow(window_);
  }
  void TearDown() override { DisposeWindow(window_); }

  // A field at a fixed place holding utf8, concealing or not.
  ControlRef makeField(const char *utf8, bool concealing) {
    if (field_) DisposeControl(field_);
    field_ = nullptr;
    Rect bounds = {10, 10, 30, 190};
    CFStringRef text = CFStringCreateWithCString(nullptr, utf8, kCFStringEncodingUTF8);
    EXPECT_EQ(CreateEditTextControl(window_, &bounds, text, concealing, false, nullptr, &field_), noErr);
    if (text) CFRelease(text);
    return field_;
  }
  QImage fieldImage() { return render(window_).copy(guiControlRect(field_)); }

  WindowRef window_ = nullptr;
  ControlRef field_ = nullptr;
};

// A concealing field looks the same for every text of the same number of
// characters (bytes do not count), focused or not, so no character of the
// text can show; an open field with the same texts looks different.
TEST_F(GuiField, ConcealingFieldShowsNoCharacterOfItsText) {
  const char *texts[] = {"WWWW", "iiii", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "M.|M"};
  for (bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    std::vector<QImage> concealed, open;
    for (const char *text : texts) {
      for (bool concealing : {true, false}) {
        makeField(text, concealing);
        if (focused) SetKeyboardFocus(window_, field_, kControlFocusNextPart);
        (concealing ? concealed : open).push_back(fieldImage());
      }
    }
    for (std::size_t i = 1; i < concealed.size(); ++i) {
      EXPECT_TRUE(concealed[i] == concealed[0])
          << "concealed \"" << texts[i] << "\" looks unlike concealed \"" << texts[0] << "\"";
      EXPECT_FALSE(open[i] == open[0]) << "open \"" << texts[i] << "\" looks like open \"" << texts[0] << "\"";
    }
    makeField("", true);
    if (focused) SetKeyboardFocus(window_, field_, kControlFocusNextPart);
    EXPECT_FALSE(fieldImage() == concealed[0]) << "four bullets look like an empty field";
  }
}

TEST_F(GuiField, FocusedFieldShowsSelectionAndInsertionPoint) {
  makeField("abcdef", false);
  QImage unfocused = fieldImage();
  SetKeyboardFocus(window_, field_, kControlFocusNextPart);
  PlatformSelect(field_, 6, 6);
  QImage caretAtEnd = fieldImage();
  PlatformSelect(field_, 0, 0);
  QImage caretAtStart = fieldImage();
  PlatformSelect(field_, 1, 4);
  QImage selected = fieldImage();
  EXPECT_FALSE(caretAtEnd == unfocused) << "the focused field shows no insertion point or focus";
  EXPECT_FALSE(caretAtEnd == caretAtStart) << "the insertion point does not move";
  EXPECT_FALSE(selected == caretAtStart) << "the selection does not show";
}

// A text longer than the field: the focused field scrolls to keep its
// insertion point in view; without the focus it shows the text's start.
TEST_F(GuiField, AnUnfocusedFieldShowsTheStartOfALongText) {
  const std::string start = "START", tail(60, 'x');
  makeField((start + tail).c_str(), false);
  QImage unfocused = fieldImage();
  makeField(("OTHER" + tail).c_str(), false);
  EXPECT_FALSE(fieldImage() == unfocused) << "the start of the text is not what shows";
  SetKeyboardFocus(window_, field_, kControlFocusNextPart);  // the insertion point at the end
  QImage focusedAtEnd = fieldImage();
  makeField((start + tail).c_str(), false);
  SetKeyboardFocus(window_, field_, kControlFocusNextPart);
  EXPECT_TRUE(fieldImage() == focusedAtEnd) << "a focused field at its end shows the end, not the start";
  ClearKeyboardFocus(window_);
  EXPECT_TRUE(fieldImage() == unfocused) << "the field that lost the focus shows its start again";
}

TEST_F(GuiField, ClickOffsetsAreCharacterBoundaries) {
  makeField("a\xC3\xA9z", false);  // 'a', e-acute (two bytes), 'z'
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(field_, &bounds);
  EXPECT_EQ(guiFieldOffsetAt(field_, bounds.left - 50), 0);
  EXPECT_EQ(guiFieldOffsetAt(field_, bounds.right - 2), 4) << "past the text: its end, in bytes";
  std::vector<SInt32> seen;
  for (int x = bounds.left; x < bounds.right; ++x) {
    SInt32 offset = guiFieldOffsetAt(field_, x);
    EXPECT_NE(offset, 2) << "an offset inside the two-byte character at x=" << x;
    if (seen.empty() || seen.back() != offset) seen.push_back(offset);
  }
  EXPECT_EQ(seen, (std::vector<SInt32>{0, 1, 3, 4})) << "offsets do not rise through every boundary";
}

// ---- Texts too long for their controls -------------------------------------

// Each control of tests/fixtures/gui/long-texts.nib has a text far wider
// than its bounds: the renderer ends it in an ellipsis (a static text its
// last line that fits, a single word too long for a line broken), so each
// text drawn lies whole inside the control, not cut at an edge, and the
// text still runs into the right half of its control: shortened, not
// dropped.
TEST(GuiLongText, EndsInAnEllipsisInsideItsControl) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(guiEnsureApplication(GuiScreen::Offscreen));
  IBNibRef nib = nullptr;
  ASSERT_EQ(PlatformCreateNibReferenceFromFile(TEST_FIXTURES_DIR "/gui/long-texts.nib", &nib), noErr);
  WindowRef window = nullptr;
  ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Long"), &window), noErr);
  DisposeNibReference(nib);
  std::vector<ControlRef> controls = controlsOf(window);
  ASSERT_EQ(controls.size(), 7u);
  for (ControlRef control : controls) {
    SCOPED_TRACE(std::string(PlatformControlKindName(control)) + " " + std::to_string(numberOf(control)));
    std::vector<std::string> cut = guiTextsCutOff(control);
    EXPECT_TRUE(cut.empty()) << cut.front();
    std::vector<GuiDrawnText> drawn = guiDrawnTexts(control);
    ASSERT_FALSE(drawn.empty()) << "no text drawn";
    EXPECT_TRUE(drawn.back().text.endsWith(QChar(0x2026))) << drawn.back().text.toStdString();
    EXPECT_GT(drawn.back().rect.right(), guiControlRect(control).center().x()) << "the text stops short";
  }
  DisposeWindow(window);
}

// ---- Input mapping ---------------------------------------------------------

TEST_F(GuiRender, ControlUnderTheMouseIsTheTopmostReachableOne) {
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  auto middle = [&](SInt32 id) { return guiControlRect(control(id)).center(); };
  struct Case {
    const char *what;
    QPoint point;
    SInt32 expected;  // 0: none
  } cases[] = {
      {"the accounting popup", middle(100), 100},
      {"the accounting popup's title", QPoint(guiControlRect(control(100)).left() + 4, middle(100).y()), 100},
      {"the Print button", middle(kHostPrintButtonID), kHostPrintButtonID},
      {"a radio button", middle(200), 200},
      {"the picture (a user pane)", middle(101), 0},
      {"the pane's empty corner", guiControlRect(control(50)).topLeft() + QPoint(2, 2), 0},
      {"the hidden no-accounting text", middle(91) + QPoint(0, 14), 0},
      {"outside every control", QPoint(2, 2), 0},
  };
  for (const Case &c : cases) {
    ControlRef hit = guiControlAt(window(), c.point.x(), c.point.y());
    EXPECT_EQ(hit ? numberOf(hit) : 0, c.expected) << c.what << " at " << c.point.x() << "," << c.point.y();
  }
  // A disabled field cannot be reached: the mouse finds nothing there.
  ControlRef field = control(302);
  ASSERT_FALSE(IsControlEnabled(field));
  QPoint inField = middle(302);
  EXPECT_EQ(guiControlAt(window(), inField.x(), inField.y()), nullptr);
}

TEST(GuiKeys, KeysMapToTheToolkitsCharacterCodes) {
  struct Case {
    int key;
    UInt16 code;
  } cases[] = {{Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},      {Qt::Key_Backtab, 9}, {Qt::Key_Return, 13},
               {Qt::Key_Enter, 3},     {Qt::Key_Left, 28},    {Qt::Key_Right, 29},  {Qt::Key_Up, 30},
               {Qt::Key_Down, 31},     {Qt::Key_Delete, 127}, {Qt::Key_A, 0},       {Qt::Key_Escape, 27},
               {Qt::Key_Home, 1},      {Qt::Key_End, 4},      {Qt::Key_Space, 32},  {Qt::Key_F1, 0}};
  for (const Case &c : cases) EXPECT_EQ(guiCharCodeForKey(c.key), c.code) << "Qt key " << c.key;
}

// ---- The prompt --------------------------------------------------------------

// The prompt is drawn by the same renderer inside its modal run: its
// concealing user field shows bullets, never the code typed.
TEST_F(GuiRender, PromptIsRenderedInsideItsModalRun) {
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  struct Steps {
    HostDialog *dialog;
    int calls = 0;
    QImage withCode, withOtherCode;
  } steps{&dialog(), 0, QImage(), QImage()};
  PlatformSetInputPump(
      [](void *data) -> OSStatus {
        Steps *s = static_cast<Steps *>(data);
        HostDialog &d = *s->dialog;
        switch (s->calls++) {
          case 0:
            d.type(501, "WWWWW");
            s->withCode = render(d.frontWindow());
            return noErr;
          case 1:
            for (int i = 0; i < 5; ++i) d.key(501, kPlatformBackspaceCharCode);
            d.type(501, "iiiii");
            s->withOtherCode = render(d.frontWindow());
            return noErr;
          case 2:
            d.click(1001);  // Cancel: nothing prints
            return noErr;
          default:
            return eventLoopQuitErr;
        }
      },
      &steps);
  dialog().pressPrint();
  ASSERT_GE(steps.calls, 3) << "the prompt's modal run ended early";
  ASSERT_FALSE(steps.withCode.isNull());
  WindowRef front = PlatformGetFrontWindow();
  EXPECT_EQ(front, window()) << "the prompt is still up";
  EXPECT_GT(countPixels(steps.withCode, steps.withCode.rect(), notBackground), 0);
  EXPECT_TRUE(steps.withCode == steps.withOtherCode) << "two codes of one length look different in the prompt";
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiRender, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
