/*
 * GuiWindowRun.h - the fixture of the tests that run print-dialog's window
 * in-process on Qt's offscreen platform: hostRunGui runs the Print dialog
 * of HostApp (the built pane loaded through its Info.plist) while a timer
 * plays a person's mouse and keys into the windows with QtTest, one step
 * per tick.  Each program's fixture derives from it and makes the Qt
 * application in its SetUpTestSuite (guiSuiteSetUp).  Header only, so that
 * only the programs built with the GUI take it in.
 */
#ifndef TESTS_SUPPORT_GUI_WINDOW_RUN_H
#define TESTS_SUPPORT_GUI_WINDOW_RUN_H

#include <gtest/gtest.h>

#include <QApplication>
#include <QObject>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "GuiSuiteSetUp.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostTicketOptions.h"
#include "PlatformToolkit.h"

/* The shown top-level window titled title, else NULL. */
inline QWidget *shownWindow(const QString &title) {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->windowTitle() == title) return widget;
  return nullptr;
}

/* The text of an edit-text field (up to 127 bytes). */
inline std::string fieldText(ControlRef field) {
  char buffer[128] = {0};
  GetControlData(field, kControlEntireControlPart, kControlEditTextTextTag, sizeof buffer - 1, buffer, nullptr);
  return buffer;
}

class GuiWindowRun : public ::testing::Test {
protected:
  void SetUp() override { alarm(60); }
  void TearDown() override {
    app_.stop();
    if (out_) std::fclose(out_);
    alarm(0);
  }

  void start(std::vector<HostTicketOption> ticket) { guiStartDialog(app_, ticket); }

  // Runs the window; each tick of a timer runs the next step that is ready
  // (a step returns false while what it needs has not appeared yet).
  int run(std::vector<std::function<bool()>> steps) {
    out_ = std::tmpfile();
    HostOutput output(out_, stderr);
    std::size_t next = 0;
    // Each tick is a timer of its own, armed before the step runs: a step
    // may block in a nested event loop (a popup menu, the prompt), and Qt
    // never fires a timer again while its last timeout is being handled.
    // The ticks die with their context when the run is over.  The window's
    // drawing runs timers too, so a tick can come in the middle of a step:
    // the next step waits for the one running unless that one waits for a
    // person in a menu or a modal window.
    QObject context;
    bool busy = false;
    std::function<void()> tick = [&] {
      QTimer::singleShot(10, &context, tick);
      if (next >= steps.size()) return;
      if (busy && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) return;
      std::size_t step = next++;
      bool outer = busy;
      busy = true;
      if (!steps[step]()) next = step;
      busy = outer;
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

  HostApp app_;
  FILE *out_ = nullptr;
  std::size_t stepsDone_ = 0;
};

#endif
