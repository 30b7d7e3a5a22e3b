// Host/Support/HostOutput.cpp - the lines print-dialog writes in script mode.
#include "HostOutput.h"

#include "HostMessage.h"
#include "HostText.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

namespace {

// The userData is the HostOutput that installSink() registered, so that object has to outlive the
// sink.
HostOutput *outputOf(void *userData) { return static_cast<HostOutput *>(userData); }

void sinkBeep(void *userData) { outputOf(userData)->line("beep"); }

void sinkAlert(void *userData, SInt16, CFStringRef message, CFStringRef explanation) {
  std::string text = hostStringFromCF(message);
  std::string more = hostStringFromCF(explanation);
  // An alert is one string; an explanation, when there is one, is its
  // second paragraph.
  if (!more.empty()) text += "\n" + more;
  // Message and explanation are quoted as one string, whereas sinkNotice quotes its two parts
  // separately.
  outputOf(userData)->line("alert: " + hostQuote(text));
}

void sinkNotice(void *userData, SInt16, CFStringRef header, CFStringRef message) {
  outputOf(userData)->line("notice: " + hostQuote(hostStringFromCF(header)) + " " +
                           hostQuote(hostStringFromCF(message)));
}

// The last argument is left unnamed because the line reports only the book and the page.
void sinkHelp(void *userData, CFStringRef bookName, CFStringRef pagePath, const char *) {
  outputOf(userData)->line("help: " + hostQuote(hostStringFromCF(bookName)) + " " +
                           hostQuote(hostStringFromCF(pagePath)));
}

}  // namespace

void HostOutput::line(const std::string &text) {
  // The text goes out as it stands, without escaping, so callers quote the parts that come from
  // elsewhere.
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

void HostOutput::error(const std::string &message) {
  // line() flushes by itself; this flush covers what other code wrote to the same stream, so that
  // it comes before the message.
  std::fflush(out_);
  // A path, a name or a server's words in the message could hold anything:
  // nothing that could command a terminal goes out raw.
  std::fprintf(err_, "print-dialog: %s\n", hostEscapeLine(message).c_str());
  std::fflush(err_);
}

void HostOutput::scriptError(const std::string &script, int lineNumber, const std::string &message) {
  // Going through error() gives the line its prefix, escaping and flushes; the three parts are
  // plain strings and so count as words from outside.
  error(hostStatusText(HostStatus::AtLine, {script, std::to_string(lineNumber), message}));
}

void HostOutput::installSink() {
  PlatformSink sink;
  sink.userData = this;
  sink.beep = sinkBeep;
  sink.alert = sinkAlert;
  sink.notice = sinkNotice;
  sink.help = sinkHelp;
  PlatformSetSink(&sink);
}

// This needs no object: it clears the platform's sink whichever HostOutput installed it.
void HostOutput::removeSink() { PlatformSetSink(nullptr); }

std::vector<ControlRef> hostWindowControls(WindowRef window) {
  // The first call, without a buffer, only asks for the count; the second fills the list, which is
  // then set to the count that call returned.
  std::vector<ControlRef> controls(PlatformWindowGetControls(window, nullptr, 0));
  if (!controls.empty()) controls.resize(PlatformWindowGetControls(window, controls.data(), controls.size()));
  return controls;
}

SInt32 hostControlNumber(ControlRef control) {
  // A failed lookup and an ID whose number is 0 give the same result, so 0 does not identify a
  // control.
  ControlID id = {0, 0};
  return GetControlID(control, &id) == noErr ? id.id : 0;
}

ControlRef hostFindControl(WindowRef window, SInt32 id) {
  if (!window) return nullptr;
  // Numbers may repeat in a window; the first control in list order wins.
  for (ControlRef control : hostWindowControls(window)) {
    if (hostControlNumber(control) == id) return control;
  }
  return nullptr;
}

std::string hostControlLine(ControlRef control) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  CFStringRef shown = PlatformCopyControlDisplayText(control);
  std::string text = hostStringFromCF(shown);
  // The text was obtained by a Copy call, so it is released here once converted; CFRelease must
  // not be given NULL.
  if (shown) CFRelease(shown);
  // Starting from null makes the line say focus=0 when the window has no focused control to
  // report.
  ControlRef focus = nullptr;
  GetKeyboardFocus(GetControlOwner(control), &focus);
  return "control " + std::to_string(hostControlNumber(control)) + ": " + PlatformControlKindName(control) +
         " visible=" + (IsControlVisible(control) ? "1" : "0") + " enabled=" + (IsControlEnabled(control) ? "1" : "0") +
         " value=" + std::to_string(GetControl32BitValue(control)) + " text=" + hostQuote(text) +
         " bounds=" + std::to_string(bounds.top) + "," + std::to_string(bounds.left) + "," +
         std::to_string(bounds.bottom) + "," + std::to_string(bounds.right) +
         " focus=" + (focus == control ? "1" : "0");
}
