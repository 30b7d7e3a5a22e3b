// Host/Script/ScriptParser.h - the lines of a print-dialog script: one
// command a line, its words and "quoted texts" (backslash escapes \" \\ \n
// \t), read a line at a time and at most kScriptMaxLineBytes of one.
#ifndef HOST_SCRIPTPARSER_H
#define HOST_SCRIPTPARSER_H

#include <istream>
#include <string>

#include "MacTypes.h"

// One verb per command of the language (the parser's table holds each
// one's words and usage line); SyncStore and SyncLoad are `sync store` and
// `sync load`.
enum class ScriptVerb {
  None,  // a blank line or a comment
  Choose,
  Click,
  Type,
  Key,
  Paste,
  Select,
  Print,
  Cancel,
  Help,
  Reopen,
  SyncStore,
  SyncLoad,
  Dialog,
  Summary,
  Show,
  Ticket,
  Printer,
  Printers,
  SelectPrinter,
  Password,
  User,
  Snapshot,
  Press,
  Copy,
  Cut,
  Close,
  WaitJob,  // wait-job [SECONDS]: the agent's (print-dialog --agent)
  Held,     // held: the agent's
  Pages,    // pages: the run's documents' page counts
  Preview   // preview: what the window's preview of each would show
};

struct ScriptCommand {
  ScriptVerb verb = ScriptVerb::None;
  bool hasId = false;    // show: an ID was given
  SInt32 id = 0;         // click, choose, type, key, paste, copy, cut, select, show: the control's number
  SInt32 first = 0;      // choose: the item; select: START; key, press: the character code; wait-job: SECONDS
                         // (0 to 86400, 30 when none is given)
  SInt32 second = 0;     // select: END
  UInt32 modifiers = 0;  // key, press: the modifier keys held (kPlatformShiftModifier ...)
  bool hasText = false;  // paste: a TEXT was given (else the clipboard is pasted)
  std::string text;      // type, paste: TEXT (UTF-8); snapshot: FILE; select-printer: NAME; password: TEXT; user: NAME
                         // (1 to kCupsMostUserBytes bytes, no control character, no ':'); a password or a code:
                         // the caller wipes it once used
};

// Parses one line (without its line end).  Blank lines and lines whose
// first non-blank character is '#' give ScriptVerb::None.  Returns false
// with a short message in *error (e.g. `unknown command: "jump"`, the word
// quoted and cut as hostQuoteCut does, `usage: click ID`, `unknown key:
// "f13"`) for anything else that is not a command of the language;
// *command is then unspecified.  The words it split the line into are
// wiped however the parse ends: they may be a password or a code.
bool hostParseScriptLine(const std::string &line, ScriptCommand *command, std::string *error);

// The longest line a script may have: far more than any command needs,
// little enough that a stream without line ends (`--script /dev/zero`)
// is refused before it costs memory.
const std::size_t kScriptMaxLineBytes = 1024 * 1024;

enum class ScriptLineRead { Line, End, TooLong };

// Reads the next line of input into *line (without its line end), never
// holding more than maxBytes of it: Line, End when input has ended before
// a line began, TooLong when the line holds more than maxBytes bytes (the
// rest of it is not read).
ScriptLineRead hostReadScriptLine(std::istream &input, std::string *line, std::size_t maxBytes = kScriptMaxLineBytes);

// The character code and modifiers a key NAME stands for: backspace 8,
// delete 127, left 28, right 29, up 30, down 31, home 1, end 4, tab 9,
// return 13, enter 3, escape 27, space 32; shift-tab, shift-left,
// shift-right, shift-home and shift-end with the Shift modifier, ctrl-a
// ('a' with the Control modifier).  With numbers (for `key`), also a
// decimal code from 0 to 65535.  False for anything else.
bool hostKeyCodeForName(const std::string &name, bool numbers, SInt32 *code, UInt32 *modifiers);

#endif
