/*
 * script_fuzz.cpp - the host's script language and its quoting of output.
 *
 * The input is a script: each line is parsed as print-dialog parses the
 * lines of --script.  A refused line must come with a message; a key
 * command that parses has a code of 16 bits and known modifier keys.  The
 * line, its text and the message all go through the quoting that every
 * output line uses, which must never let a control character, DEL or a
 * byte that is not UTF-8 out raw.
 */
#include <stdint.h>

#include <string>

#include "FuzzSupport.h"
#include "HostText.h"
#include "PlatformToolkit.h"
#include "ScriptCommands.h"
#include "ScriptParser.h"

namespace {

/* Quoted text reaches a terminal: nothing in it may command one. */
void checkQuoted(const std::string &text) {
  std::string quoted = hostQuote(text);
  if (!hostIsUTF8(quoted)) fuzzFail("quoted text is not UTF-8");
  for (size_t i = 0; i < quoted.size(); i++) {
    unsigned char c = (unsigned char)quoted[i];
    if ((c < 0x20 && c != '\t') || c == 0x7F) fuzzFail("quoted text holds a control character");
    /* C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8. */
    if (c == 0xC2 && i + 1 < quoted.size() && (unsigned char)quoted[i + 1] <= 0x9F)
      fuzzFail("quoted text holds a C1 control character");
  }
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') fuzzFail("quoted text is not in quotes");
}

void checkCommand(const ScriptCommand &command) {
  const UInt32 kKnownModifiers = kPlatformShiftModifier | kPlatformControlModifier;
  switch (command.verb) {
    case ScriptVerb::Key:
    case ScriptVerb::Press:
      if (command.first < 0 || command.first > 0xFFFF) fuzzFail("a key code out of 16 bits");
      if (command.modifiers & ~kKnownModifiers) fuzzFail("a key with unknown modifiers");
      break;
    default:
      break;
  }
  checkQuoted(command.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string script(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) end = script.size();
    std::string line = script.substr(start, end - start);
    ScriptCommand command;
    std::string error;
    if (hostParseScriptLine(line, &command, &error)) {
      checkCommand(command);
    } else {
      if (error.empty()) fuzzFail("a refused line came without a message");
      checkQuoted(error);
    }
    checkQuoted(line);
    start = end + 1;
  }
  return 0;
}
