// Host/Script/ScriptParser.h - the lines of a print-dialog script: one
// command a line, its words and "quoted texts" (backslash escapes \" \\ \n
// \t), read a line at a time and at most kScriptMaxLineBytes of one; the
// numbers and key names in them.  Which commands there are, and how each
// one's words parse, is the table of ScriptCommands.h.
#ifndef HOST_SCRIPTPARSER_H
#define HOST_SCRIPTPARSER_H

#include <istream>
#include <string>
#include <vector>

#include "MacTypes.h"

// One verb per command of the language (the table of ScriptCommands.h
// holds each one's row); SyncStore and SyncLoad are `sync store` and `sync
// load`.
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
  WaitJob,   // wait-job [SECONDS]: the agent's (print-dialog --agent)
  Held,      // held: the agent's
  Features,  // features: the Printer Features pane as it shows
  Scroll,    // scroll ROWS: the mouse wheel over the Printer Features' list
  Option,    // option NAME=VALUE: text holds NAME=VALUE, a choice that can be one
  Options,
  Pages,    // pages: the run's documents' page counts
  Preview,  // preview: what the window's preview of each would show
  Pane      // pane [NAME]: text holds NAME, "" to print the pane shown
};

struct ScriptCommandRow;

struct ScriptCommand {
  ScriptVerb verb = ScriptVerb::None;
  const ScriptCommandRow *row = nullptr;  // its row of the command table (ScriptCommands.h); null for None
  bool hasId = false;                     // show: an ID was given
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

// A word of a line, or a text in double quotes (without them).
struct ScriptWord {
  std::string text;
  bool quoted = false;
};

// Splits a line into words and quoted texts, appending them to *words.
// Inside quotes a backslash escapes a quote or itself; backslash-n and
// backslash-t stand for a line feed and a tab.  Returns false with a short
// message in *error for an unknown escape, a text without its closing
// quote, a text not followed by a blank, or a quote inside a word.  Every
// word is made in one room that is never moved (a password leaves no copy
// behind); the caller wipes them.
bool hostSplitScriptLine(const std::string &line, std::vector<ScriptWord> *words, std::string *error);

// An unquoted decimal number from min to max (a leading '-' allowed); false
// for anything else.
bool hostScriptNumber(const ScriptWord &word, long long min, long long max, SInt32 *value);

// One character of UTF-8 text as its code point; false for more or less.
bool hostScriptCharacter(const std::string &text, SInt32 *code);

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
