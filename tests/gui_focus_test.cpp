// Tests of the focus a person sees, offscreen: every control the focus
// chain reaches in the Print dialog and in the prompt looks different with
// the focus and without it, and the application's own widgets (a message
// box) show the focus of their button from the moment they appear.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <QMessageBox>
#include <QAbstractButton>
#include <QTest>

#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "HostApp.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

QImage render(WindowRef window) {
  PlatformDrawWindow(window);
  return guiPortImage(GetWindowPort(window)).copy();
}

int differingPixels(const QImage &a, const QImage &b, const QRect &area) {
  int count = 0;
  QRect clipped = area.intersected(a.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y)
    for (int x = clipped.left(); x <= clipped.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++count;
  return count;
}

ControlRef focusOf(WindowRef window) {
  ControlRef focused = nullptr;
  GetKeyboardFocus(window, &focused);
  return focused;
}

// Walks the window's focus chain once with Tab and checks, for each control
// it reaches, that the control's pixels change when the focus moves onto it
// and when it moves off again.  Returns the kinds reached (and their
// numbers in *ids).
std::set<PlatformControlKind> walkFocusChain(HostDialog &dialog, WindowRef window, std::set<SInt32> *ids = nullptr) {
  std::set<PlatformControlKind> kinds;
  ClearKeyboardFocus(window);
  QImage previous = render(window);
  ControlRef first = nullptr;
  for (int step = 0; step < 40; ++step) {
    ControlRef before = focusOf(window);
    dialog.pressKey(kPlatformTabCharCode);
    ControlRef focused = focusOf(window);
    if (!focused || focused == first) break;
    if (!first) first = focused;
    kinds.insert(PlatformControlGetKind(focused));
    QImage now = render(window);
    const SInt32 id = platform_test::ControlNumber(focused);
    if (ids) ids->insert(id);
    EXPECT_GT(differingPixels(previous, now, guiControlRect(focused)), 0)
        << "control " << id << " looks the same with the focus as without";
    if (before) {
      EXPECT_GT(differingPixels(previous, now, guiControlRect(before)), 0)
          << "control " << platform_test::ControlNumber(before) << " still looks focused after Tab";
    }
    previous = now;
  }
  return kinds;
}

class GuiFocus : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_focus_test")); }

  void SetUp() override {
    alarm(60);
    guiStartDialog(app_, {});
  }

  void TearDown() override {
    PlatformSetInputPump(nullptr, nullptr);
    app_.stop();
    alarm(0);
  }

  HostDialog &dialog() { return *app_.dialog(); }
  WindowRef window() { return app_.dialog()->window(); }

  HostApp app_;
};

// Under general accounting the chain holds every kind of control the
// dialog has: popups, radio buttons, fields, check boxes and push buttons
// (the default one included).
TEST_F(GuiFocus, EveryControlTheFocusReachesShowsIt) {
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  std::set<PlatformControlKind> kinds;
  // Codes asked for at Print (the concealment boxes), then default codes
  // (the fields).
  for (SInt32 radio : {200, 300}) {
    SCOPED_TRACE(radio);
    ASSERT_EQ(dialog().click(radio), HostInput::Done);
    for (PlatformControlKind kind : walkFocusChain(dialog(), window())) kinds.insert(kind);
  }
  const std::set<PlatformControlKind> want = {kPlatformPopupButton, kPlatformRadioButton, kPlatformEditText,
                                              kPlatformCheckBox, kPlatformPushButton};
  EXPECT_EQ(kinds, want);
}

// Each standard pane's controls are in the chain while it is shown (after
// the Printer popup and the popup of panes), and show the focus; a hidden
// pane's are not.
TEST_F(GuiFocus, TheStandardPanesControlsTakeAndShowTheFocus) {
  const struct {
    const char *pane;
    std::set<SInt32> controls;
  } panes[] = {{"copies", {22, 23, 25, 26, 27, 29}},
               {"layout", {41, 42, 43, 44}},
               {"paper", {61, 63, 64}},
               {"features", {1001}},  // the example printer's paper size, the one option it shows
               {"summary", {}}};
  for (const auto &pane : panes) {
    SCOPED_TRACE(pane.pane);
    ASSERT_EQ(dialog().choosePane(dialog().paneIndex(pane.pane)), HostInput::Done);
    // Their order is a choice of more than one page per sheet.
    if (std::string(pane.pane) == "layout") {
      ASSERT_EQ(dialog().choose(41, 2), HostInput::Done);
    }
    std::set<SInt32> ids;
    walkFocusChain(dialog(), window(), &ids);
    std::set<SInt32> want = pane.controls;
    want.insert({1, 8, 4, 5, 6});
    EXPECT_EQ(ids, want);
  }
}

// The prompt is painted by the same renderer: its fields and buttons show
// the focus as Tab walks them.
TEST_F(GuiFocus, ThePromptShowsItsFocus) {
  ASSERT_EQ(dialog().choose(100, 3), HostInput::Done);
  struct Steps {
    HostDialog *dialog;
    int calls = 0;
    std::set<PlatformControlKind> kinds;
  } steps{&dialog(), 0, {}};
  PlatformSetInputPump(
      [](void *data) -> OSStatus {
        Steps *s = static_cast<Steps *>(data);
        HostDialog &d = *s->dialog;
        switch (s->calls++) {
          case 0:
            s->kinds = walkFocusChain(d, d.frontWindow());
            return noErr;
          case 1:
            d.click(1001);  // Cancel: nothing prints
            return noErr;
          default:
            return eventLoopQuitErr;
        }
      },
      &steps);
  dialog().pressPrint();
  ASSERT_GE(steps.calls, 2) << "the prompt's modal run ended early";
  EXPECT_TRUE(steps.kinds.count(kPlatformEditText)) << "no field of the prompt took the focus";
  EXPECT_TRUE(steps.kinds.count(kPlatformPushButton)) << "no button of the prompt took the focus";
}

// A message box's focused button carries the focus frame as soon as the
// box is up, before any Tab: its pixels change when the focus leaves it.
TEST(GuiFocusWidgets, AMessageBoxShowsTheFocusOfItsButton) {
  ASSERT_TRUE(guiSuiteSetUp("gui_focus_test"));
  QMessageBox box(QMessageBox::Information, QStringLiteral("Accounting"), QStringLiteral("A message."),
                  QMessageBox::Ok);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  QAbstractButton *ok = box.button(QMessageBox::Ok);
  ASSERT_NE(ok, nullptr);
  ok->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(ok->hasFocus());
  QImage focused = ok->grab().toImage();
  ok->clearFocus();
  ASSERT_FALSE(ok->hasFocus());
  QImage unfocused = ok->grab().toImage();
  ASSERT_EQ(focused.size(), unfocused.size());
  EXPECT_GT(differingPixels(focused, unfocused, focused.rect()), 0)
      << "the message box's OK looks the same with the focus as without";
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiFocus, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
