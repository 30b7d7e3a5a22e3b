// Host/ScriptParser.h - the lines of a print-dialog script.
#ifndef HOST_SCRIPTPARSER_H
#define HOST_SCRIPTPARSER_H

#include <string>

#include "MacTypes.h"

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
  Snapshot
};

struct ScriptCommand {
  ScriptVerb verb = ScriptVerb::None;
  bool hasId = false;  // show ID
  SInt32 id = 0;       // the control's number
  SInt32 first = 0;    // choose: the item; select: START; key: the character code
  SInt32 second = 0;   // select: END
  std::string text;    // type, paste: TEXT (UTF-8); snapshot: FILE; select-printer: NAME; password: TEXT
};

// Parses one line (without its line end).  Blank lines and lines whose
// first non-blank character is '#' give ScriptVerb::None.  Returns false
// with a short message in *error (e.g. "unknown command: jump", "usage:
// click ID") for anything else that is not a command of the language;
// *command is then unspecified.
bool hostParseScriptLine(const std::string &line, ScriptCommand *command, std::string *error);

// The character code a `key` NAME stands for: backspace 8, delete 127,
// left 28, right 29, up 30, down 31, tab 9, return 13, or a decimal code
// from 0 to 65535.  False for anything else.
bool hostKeyCodeForName(const std::string &name, SInt32 *code);

#endif
