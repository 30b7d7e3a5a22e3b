/*
 * PrintDialogRun.h - the built print-dialog run as a person runs it, for
 * the tests that look at the whole program: its arguments, its script on
 * standard input, its environment; its exit status and what it wrote.
 */
#ifndef TESTS_SUPPORT_PRINTDIALOGRUN_H
#define TESTS_SUPPORT_PRINTDIALOGRUN_H

#include <string>
#include <utility>
#include <vector>

struct PrintDialogStart {
  PrintDialogStart(std::vector<std::string> args, std::string script = "", std::string folder = "",
                   std::vector<std::string> environment = {}, int seconds = 60, bool scriptNamed = false)
      : args(std::move(args)),
        script(std::move(script)),
        folder(std::move(folder)),
        environment(std::move(environment)),
        seconds(seconds),
        scriptNamed(scriptNamed) {}

  std::vector<std::string> args;  // after the program's name
  std::string script;             // standard input, from a file of the folder
  // Where it runs, and where its standard input and outputs are kept; ""
  // for a temporary folder, removed afterwards.
  std::string folder;
  // Changes to the environment after the usual ones, in order: "NAME=VALUE"
  // sets NAME, "NAME" alone unsets it.  The usual ones keep the run away
  // from this machine's printers, the user's files and the display:
  // LANG=C, HOME the folder, CUPS_SERVER a socket of the folder that
  // nothing listens on; LC_ALL, LC_MESSAGES, LANGUAGE, DISPLAY and
  // WAYLAND_DISPLAY unset.
  std::vector<std::string> environment;
  int seconds;  // then it is killed, and the run has not finished
  // The script's file is also named with --script FILE (after args, unless
  // they name a --script of their own), so that script errors name it.
  bool scriptNamed;
};

struct PrintDialogRun {
  bool finished = false;   // false: killed when its time was up
  bool signalled = false;  // it crashed
  int status = -1;         // its exit status; -1 when it did not exit
  std::string out;         // standard output
  std::string err;         // standard error
};

PrintDialogRun runPrintDialog(const PrintDialogStart &start);

#endif
