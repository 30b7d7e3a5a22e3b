// Host/Script/ScriptCommands.h - the commands of the script language, one
// row each: its name, how the words after it parse, how it runs, and its
// lines in the documents (the README's script table, the manual page's
// SCRIPT LANGUAGE), which `print-dialog --script-commands` prints for the
// test that compares them with the committed documents.
#ifndef HOST_SCRIPTCOMMANDS_H
#define HOST_SCRIPTCOMMANDS_H

#include <cstddef>
#include <string>
#include <vector>

#include "ScriptContext.h"
#include "ScriptParser.h"

// When a command may run (ScriptCommandRow::flags).
enum : unsigned {
  kScriptWhileClosed = 1,  // also while no dialog is open
  kScriptAgentOnly = 2,    // only with --agent
  kScriptNotForAgent = 4,  // never with --agent
};

struct ScriptCommandRow {
  const char *name;
  ScriptVerb verb;
  // The usage a script error gives for a line of the command that does not
  // parse (`usage: choose ID N`).
  const char *usage;
  // Reads words[1...] (words[0] is the name) into *command, whose verb is
  // set already.  False for a line of the wrong shape: with *error left
  // empty, the error is the usage; else *error says what is wrong.
  bool (*parse)(const std::vector<ScriptWord> &words, ScriptCommand *command, std::string *error);
  // Runs the parsed command.
  void (*run)(ScriptStep &step);
  unsigned flags;
  // The README's script table: the row's two cells, the commands and what
  // they do; null for a command whose line is an earlier command's.
  const char *readmeCommands;
  const char *readmeEffect;
  // The manual page's entry (.TP, the tag, the text), roff source; null for
  // a command whose entry is an earlier command's.
  const char *manual;
};

// Every command, in the order of the documents.
const ScriptCommandRow *hostScriptCommands(std::size_t *count);

// Parses one line (without its line end).  Blank lines and lines whose
// first non-blank character is '#' give ScriptVerb::None.  Returns false
// with a short message in *error (e.g. `unknown command: "jump"`, the word
// quoted and cut as hostQuoteCut does, `usage: click ID`, `unknown key:
// "f13"`) for anything else that is not a command of the language;
// *command is then unspecified.  The words it split the line into are
// wiped however the parse ends: they may be a password or a code.
bool hostParseScriptLine(const std::string &line, ScriptCommand *command, std::string *error);

// The documents' lines, one after the other as the documents hold them:
// the README's script table without its two heading lines, and the
// manual page's entries of SCRIPT LANGUAGE.
std::string hostScriptCommandsReadme();
std::string hostScriptCommandsManual();

#endif
