// Host/Support/HostOutput.h - the lines print-dialog writes in script mode.
#ifndef HOST_HOSTOUTPUT_H
#define HOST_HOSTOUTPUT_H

#include <cstdio>
#include <string>
#include <vector>

#include "Controls.h"

// Writes whole lines to standard output and messages to standard error,
// each flushed at once so that they keep their order with what the
// extension itself writes.
class HostOutput {
public:
  HostOutput(std::FILE *out = stdout, std::FILE *err = stderr) : out_(out), err_(err) {}

  // One line on standard output; the line end is added.
  void line(const std::string &text);
  // "print-dialog: MESSAGE" on standard error, one line: whatever in
  // MESSAGE could command a terminal is escaped (hostEscapeLine).
  void error(const std::string &message);
  // "print-dialog: SCRIPT: line N: MESSAGE" on standard error.
  void scriptError(const std::string &script, int lineNumber, const std::string &message);

  // Installs the platform sink that prints what the platform shows a
  // person as it happens: beep, alert: "TEXT", notice: "HEADER" "MESSAGE",
  // help: "BOOK" "PAGE".  removeSink() takes it out again.
  void installSink();
  static void removeSink();

private:
  std::FILE *out_;
  std::FILE *err_;
};

// The window's controls, depth first in the order they were made (the
// order the toolkit draws them in); none for NULL.
std::vector<ControlRef> hostWindowControls(WindowRef window);

// The number of a control's ID (what scripts and `show` call it); 0 for
// none.
SInt32 hostControlNumber(ControlRef control);

// The first of the window's controls (as hostWindowControls orders them)
// whose ID has that number, whatever its signature; NULL for none.
ControlRef hostFindControl(WindowRef window, SInt32 id);

// The `control` line of show for one control:
// control ID: KIND visible=0/1 enabled=0/1 value=N text="TEXT" bounds=T,L,B,R focus=0/1
std::string hostControlLine(ControlRef control);

#endif
