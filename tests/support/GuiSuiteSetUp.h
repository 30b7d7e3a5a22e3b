/*
 * GuiSuiteSetUp.h - what every offscreen GUI test program does once before
 * its first test: the C locale, Qt's offscreen platform, a watchdog on
 * SIGALRM and the Qt application.  Header only, so that only the programs
 * built with the GUI take it in.
 */
#ifndef TESTS_SUPPORT_GUI_SUITE_SET_UP_H
#define TESTS_SUPPORT_GUI_SUITE_SET_UP_H

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiPainter.h"
#include "HostApp.h"
#include "HostOptions.h"

/* Starts the host as its tests start it, with the ticket items given, and
 * opens its Print dialog. */
inline void guiStartDialog(HostApp &app, const std::vector<HostTicketOption> &ticket) {
  HostOptions options = hostDefaultOptions();
  options.ticketItems = ticket;
  std::string error;
  ASSERT_TRUE(app.start(options, &error)) << error;
  ASSERT_TRUE(app.openDialog(&error)) << error;
}

/* The program name the watchdog puts before its message. */
inline const char *&guiWatchdogProgram() {
  static const char *program = "gui test";
  return program;
}

/* SIGALRM handler: a test whose event loop never ends fails the program
 * instead of hanging it.  Does not return. */
inline void guiWatchdog(int) {
  const char *program = guiWatchdogProgram();
  const char message[] = ": a test ran for more than 60 seconds\n";
  (void)!write(2, program, strlen(program));
  (void)!write(2, message, sizeof message - 1);
  _exit(1);
}

/* For SetUpTestSuite: sets LANG=C (LC_ALL and LC_MESSAGES unset) and
 * QT_QPA_PLATFORM=offscreen, installs the watchdog (armed by each test with
 * alarm(60)) under program's name (a string that outlives the run), and
 * makes the Qt application, for pictures (the fixed fonts).  Two kinds of
 * test make it themselves first, as a window's would be (Qt made before the
 * renderer starts keeps its scaling, while guiEnsureApplication makes
 * pictures-only applications unscaled):
 *   scale other than "1": a scaled screen, QT_SCALE_FACTOR=scale (no other
 *     scaling of the caller's environment counts) on an offscreen screen
 *     large enough for the dialog at that scale
 *     (tests/fixtures/gui/large-screen.json);
 *   desktopFont: a desktop whose platform theme names that family as the
 *     application's font, for a window on a display (GuiScreen::Display),
 *     PRINT_DIALOG_FONT unset.
 * False when the application cannot be made. */
inline bool guiSuiteSetUp(const char *program, const char *scale = "1", const char *desktopFont = nullptr) {
  setenv("LANG", "C", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  guiWatchdogProgram() = program;
  std::signal(SIGALRM, guiWatchdog);
  bool scaled = std::strcmp(scale, "1") != 0;
  if ((scaled || desktopFont) && !QApplication::instance()) {
    if (scaled) {
      setenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_FIXTURES_DIR "/gui/large-screen.json", 1);
      setenv("QT_SCALE_FACTOR", scale, 1);
      unsetenv("QT_SCREEN_SCALE_FACTORS");
      unsetenv("QT_ENABLE_HIGHDPI_SCALING");
    }
    static int argc = 1;
    static char name[] = "gui test";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  if (!desktopFont) return guiEnsureApplication(GuiScreen::Offscreen);
  unsetenv("PRINT_DIALOG_FONT");
  QApplication::setFont(QFont(QString::fromUtf8(desktopFont), 10));
  return guiEnsureApplication(GuiScreen::Display);
}

#endif
