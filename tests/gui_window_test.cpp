// Tests of print-dialog's window in-process on Qt's offscreen platform:
// hostRunGui runs the Print dialog of HostApp (the built pane loaded
// through its Info.plist) while a timer plays a person's mouse and keys
// into the windows with QtTest, one step per tick.  Pasting through the
// key filter, popup menus without hidden items, closing windows.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostText.h"
#include "HostTicketOptions.h"
#include "PlatformToolkit.h"

namespace {

QWidget *shownWindow(const QString &title) {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->windowTitle() == title) return widget;
  return nullptr;
}

std::string fieldText(ControlRef field) {
  char buffer[128] = {0};
  GetControlData(field, kControlEntireControlPart, kControlEditTextTextTag, sizeof buffer - 1, buffer, nullptr);
  return buffer;
}

class GuiWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_window_test")); }

  void SetUp() override { alarm(60); }
  void TearDown() override {
    app_.stop();
    if (out_) std::fclose(out_);
    alarm(0);
  }

  void start(std::vector<HostTicketOption> ticket) {
    HostOptions options = hostDefaultOptions();
    options.ticketItems = ticket;
    std::string error;
    ASSERT_TRUE(app_.start(options, &error)) << error;
    ASSERT_TRUE(app_.openDialog(&error)) << error;
  }

  // Runs the window; each tick of a timer runs the next step that is ready
  // (a step returns false while what it needs has not appeared yet).
  int run(std::vector<std::function<bool()>> steps) {
    out_ = std::tmpfile();
    HostOutput output(out_, stderr);
    std::size_t next = 0;
    // Each tick is a timer of its own, armed before the step runs: a step
    // may block in a nested event loop (a popup menu, the prompt), and Qt
    // never fires a timer again while its last timeout is being handled.
    // The ticks die with their context when the run is over.
    QObject context;
    std::function<void()> tick = [&] {
      QTimer::singleShot(10, &context, tick);
      if (next >= steps.size()) return;
      std::size_t step = next++;
      if (!steps[step]()) next = step;
    };
    QTimer::singleShot(10, &context, tick);
    int status = hostRunGui(app_, output);
    stepsDone_ = next;
    return status;
  }

  // What the window wrote on its output.
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    std::rewind(out_);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out_)) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      result.push_back(line);
    }
    return result;
  }
  bool wrote(const std::string &line) {
    for (const std::string &l : lines())
      if (l == line) return true;
    return false;
  }

  // The middle of control id of the front window.
  QPoint middleOf(SInt32 id) {
    Rect r = {0, 0, 0, 0};
    GetControlBounds(app_.dialog()->findControl(id), &r);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  std::string ticketString(const char *key) {
    for (const HostTicketItem &i : hostTicketItems(app_.currentTicket()))
      if (i.key == key) return i.text;
    return "(none)";
  }

  HostApp app_;
  FILE *out_ = nullptr;
  std::size_t stepsDone_ = 0;
};

// The default codes are typed and pasted in the pane's fields; the pasted
// delimiter is dropped by the key filter with one beep, a character beyond
// U+FFFF is typed whole, Tab moves to the
// next field, Return presses Print, and the ticket holds what was entered.
TEST_F(GuiWindow, PastedAndTypedCodesReachTheTicket) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 0)});
  QWidget *dialog = nullptr;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(302));
        QApplication::clipboard()->setText("ab:c");
        QTest::keyClick(dialog, Qt::Key_V, Qt::ControlModifier);
        return true;
      },
      [&] {
        EXPECT_EQ(fieldText(app_.dialog()->findControl(302)), "abc") << "after pasting \"ab:c\"";
        QTest::keyClicks(dialog, "d");
        // A character beyond U+FFFF comes as one key event of two units.
        QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80"));
        QApplication::sendEvent(dialog, &emoji);
        QTest::keyClick(dialog, Qt::Key_Tab);
        QTest::keyClicks(dialog, "77");
        QTest::keyClick(dialog, Qt::Key_Return);
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
  EXPECT_TRUE(wrote("beep")) << "no beep for the dropped ':'";
  EXPECT_TRUE(wrote("print: accepted"));
  EXPECT_EQ(ticketString("com.orvane.Act.jopt.UID"), "abcd\xF0\x9F\x98\x80");
  EXPECT_EQ(ticketString("com.orvane.Act.jopt.AID"), "77");
}

// The accounting popup's menu offers Off and general accounting, never the
// hidden Tallybox item; choosing from it changes the mode.
TEST_F(GuiWindow, PopupMenuLeavesHiddenItemsOut) {
  start({});
  QWidget *dialog = nullptr;
  QStringList offered;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(100));
        return true;
      },
      [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return false;
        for (QAction *action : menu->actions()) offered << action->text();
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        return true;
      },
      [&] {
        EXPECT_EQ(GetControl32BitValue(app_.dialog()->findControl(100)), 3);
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 4u);
  EXPECT_EQ(offered, (QStringList{"Off", "General Accounting"}));
}

// Closing the dialog's window is Cancel.
TEST_F(GuiWindow, ClosingTheDialogCancelsIt) {
  start({});
  int status = run({[&] {
    QWidget *dialog = shownWindow("Print");
    if (dialog) dialog->close();
    return dialog != nullptr;
  }});
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(wrote("dialog: cancelled"));
  ASSERT_NE(app_.dialog(), nullptr);
  EXPECT_EQ(app_.dialog()->ending(), HostEnding::Cancelled);
}

// Closing the dialog while the prompt is up ends the program: the prompt's
// modal run gets an error from the pump instead of waiting for ever, and
// nothing prints.
TEST_F(GuiWindow, ClosingTheDialogDuringThePromptEndsTheRun) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 1)});
  QWidget *dialog = nullptr;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(kHostPrintButtonID));
        return true;
      },
      [&] {
        if (!shownWindow("Accounting")) return false;
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
  EXPECT_FALSE(wrote("print: accepted"));
  ASSERT_NE(app_.dialog(), nullptr);
  EXPECT_NE(app_.dialog()->ending(), HostEnding::Printed);
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiWindow, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
