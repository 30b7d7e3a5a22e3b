// Host/Script/ScriptParser.cpp - the lines of a print-dialog script.
#include "ScriptParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "CupsPassword.h"
#include "HostText.h"
#include "HostSecret.h"
#include "PlatformToolkit.h"

namespace {

struct Token {
  std::string text;
  bool quoted = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words and quoted texts.  Inside quotes a backslash
// escapes a quote or itself; backslash-n and backslash-t stand for a line
// feed and a tab.
bool tokenize(const std::string &line, std::vector<Token> *tokens, std::string *error) {
  std::size_t i = 0, n = line.size();
  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) return true;
    Token token;
    token.text.reserve(n);  // one room, never moved: a password leaves no copy behind
    if (line[i] == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          token.text += c;
          continue;
        }
        if (i >= n) break;
        char e = line[i++];
        switch (e) {
          case '"':
            token.text += '"';
            break;
          case '\\':
            token.text += '\\';
            break;
          case 'n':
            token.text += '\n';
            break;
          case 't':
            token.text += '\t';
            break;
          default:
            *error = std::string("unknown escape \\") + hostEscapeLine(std::string(1, e)) + " in a text";
            return false;
        }
      }
      if (!closed) {
        *error = "a text without its closing quote";
        return false;
      }
      if (i < n && !isBlank(line[i])) {
        *error = "a text must be followed by a blank";
        return false;
      }
    } else {
      while (i < n && !isBlank(line[i])) {
        if (line[i] == '"') {
          *error = "a quote inside a word";
          return false;
        }
        token.text += line[i++];
      }
    }
    tokens->push_back(std::move(token));
    hostWipe(&token.text);
  }
}

bool parseNumber(const Token &token, long long min, long long max, SInt32 *value) {
  if (token.quoted || token.text.empty()) return false;
  const std::string &t = token.text;
  std::size_t start = (t[0] == '-') ? 1 : 0;
  if (start == t.size()) return false;
  for (std::size_t i = start; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  errno = 0;
  long long n = std::strtoll(t.c_str(), nullptr, 10);
  if (errno != 0 || n < min || n > max) return false;
  *value = static_cast<SInt32>(n);
  return true;
}

bool parseId(const Token &token, SInt32 *id) { return parseNumber(token, INT32_MIN, INT32_MAX, id); }

struct VerbShape {
  const char *name;
  ScriptVerb verb;
  const char *usage;  // also says what arguments follow
};

const VerbShape kVerbs[] = {
    {"choose", ScriptVerb::Choose, "choose ID N"},
    {"click", ScriptVerb::Click, "click ID"},
    {"type", ScriptVerb::Type, "type ID \"TEXT\""},
    {"key", ScriptVerb::Key, "key ID NAME"},
    {"press", ScriptVerb::Press, "press KEY"},
    {"paste", ScriptVerb::Paste, "paste ID [\"TEXT\"]"},
    {"copy", ScriptVerb::Copy, "copy ID"},
    {"cut", ScriptVerb::Cut, "cut ID"},
    {"close", ScriptVerb::Close, "close"},
    {"select", ScriptVerb::Select, "select ID START END"},
    {"print", ScriptVerb::Print, "print"},
    {"cancel", ScriptVerb::Cancel, "cancel"},
    {"help", ScriptVerb::Help, "help"},
    {"reopen", ScriptVerb::Reopen, "reopen"},
    {"sync", ScriptVerb::SyncStore, "sync store|load"},
    {"dialog", ScriptVerb::Dialog, "dialog"},
    {"summary", ScriptVerb::Summary, "summary"},
    {"show", ScriptVerb::Show, "show [ID]"},
    {"ticket", ScriptVerb::Ticket, "ticket"},
    {"printer", ScriptVerb::Printer, "printer"},
    {"printers", ScriptVerb::Printers, "printers"},
    {"select-printer", ScriptVerb::SelectPrinter, "select-printer \"NAME\""},
    {"password", ScriptVerb::Password, "password \"TEXT\""},
    {"user", ScriptVerb::User, "user \"NAME\""},
    {"snapshot", ScriptVerb::Snapshot, "snapshot FILE"},
    {"wait-job", ScriptVerb::WaitJob, "wait-job [SECONDS]"},
    {"held", ScriptVerb::Held, "held"},
    {"pages", ScriptVerb::Pages, "pages"},
    {"preview", ScriptVerb::Preview, "preview"},
};

// How long wait-job waits without SECONDS.
const SInt32 kDefaultWaitSeconds = 30;

}  // namespace

bool hostKeyCodeForName(const std::string &name, bool numbers, SInt32 *code, UInt32 *modifiers) {
  static const struct {
    const char *name;
    SInt32 code;
    UInt32 modifiers;
  } names[] = {{"backspace", kPlatformBackspaceCharCode, 0},
               {"delete", kPlatformDeleteCharCode, 0},
               {"left", kPlatformLeftArrowCharCode, 0},
               {"right", kPlatformRightArrowCharCode, 0},
               {"up", kPlatformUpArrowCharCode, 0},
               {"down", kPlatformDownArrowCharCode, 0},
               {"home", kPlatformHomeCharCode, 0},
               {"end", kPlatformEndCharCode, 0},
               {"tab", kPlatformTabCharCode, 0},
               {"return", kPlatformReturnCharCode, 0},
               {"enter", kPlatformEnterCharCode, 0},
               {"escape", kPlatformEscapeCharCode, 0},
               {"space", kPlatformSpaceCharCode, 0},
               {"shift-tab", kPlatformTabCharCode, kPlatformShiftModifier},
               {"shift-left", kPlatformLeftArrowCharCode, kPlatformShiftModifier},
               {"shift-right", kPlatformRightArrowCharCode, kPlatformShiftModifier},
               {"shift-home", kPlatformHomeCharCode, kPlatformShiftModifier},
               {"shift-end", kPlatformEndCharCode, kPlatformShiftModifier},
               {"ctrl-a", 'a', kPlatformControlModifier}};
  *modifiers = 0;
  for (const auto &entry : names) {
    if (name == entry.name) {
      *code = entry.code;
      *modifiers = entry.modifiers;
      return true;
    }
  }
  if (!numbers) return false;
  Token token;
  token.text = name;
  if (!name.empty() && name[0] == '-') return false;
  return parseNumber(token, 0, 65535, code);
}

namespace {

// One character of UTF-8 text as its code point; false for more or less.
bool singleCharacter(const std::string &text, SInt32 *code) {
  if (text.empty() || !hostIsUTF8(text)) return false;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return false;
  UInt32 value = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  *code = static_cast<SInt32>(value);
  return true;
}

}  // namespace

ScriptLineRead hostReadScriptLine(std::istream &input, std::string *line, std::size_t maxBytes) {
  line->clear();
  std::streambuf *buffer = input.rdbuf();
  if (!input.good() || !buffer) {
    input.setstate(std::ios::failbit);
    return ScriptLineRead::End;
  }
  for (;;) {
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      input.setstate(std::ios::eofbit);
      if (line->empty()) {
        input.setstate(std::ios::failbit);
        return ScriptLineRead::End;
      }
      return ScriptLineRead::Line;
    }
    if (c == '\n') return ScriptLineRead::Line;
    if (line->size() == maxBytes) return ScriptLineRead::TooLong;
    line->push_back(static_cast<char>(c));
  }
}

bool hostParseScriptLine(const std::string &line, ScriptCommand *command, std::string *error) {
  *command = ScriptCommand();
  std::vector<Token> tokens;
  tokens.reserve(line.size() / 2 + 1);
  // The words may be a password or a code: wiped however the parse ends.
  struct Wipe {
    std::vector<Token> &tokens;
    ~Wipe() {
      for (Token &token : tokens) hostWipe(&token.text);
    }
  } wipe{tokens};
  std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos || line[first] == '#') return true;
  if (!tokenize(line, &tokens, error)) return false;

  const VerbShape *shape = nullptr;
  if (!tokens[0].quoted) {
    for (const VerbShape &candidate : kVerbs) {
      if (tokens[0].text == candidate.name) shape = &candidate;
    }
  }
  if (!shape) {
    *error = "unknown command: " + hostQuoteCut(tokens[0].text);
    return false;
  }
  command->verb = shape->verb;
  std::size_t args = tokens.size() - 1;
  auto usage = [&]() {
    *error = std::string("usage: ") + shape->usage;
    return false;
  };

  switch (shape->verb) {
    case ScriptVerb::Print:
    case ScriptVerb::Cancel:
    case ScriptVerb::Help:
    case ScriptVerb::Reopen:
    case ScriptVerb::Dialog:
    case ScriptVerb::Summary:
    case ScriptVerb::Ticket:
    case ScriptVerb::Printer:
    case ScriptVerb::Printers:
    case ScriptVerb::Held:
    case ScriptVerb::Pages:
    case ScriptVerb::Preview:
      return args == 0 ? true : usage();
    case ScriptVerb::WaitJob:
      command->first = kDefaultWaitSeconds;
      if (args == 0) return true;
      return (args == 1 && !tokens[1].quoted && parseNumber(tokens[1], 0, 86400, &command->first)) ? true : usage();
    case ScriptVerb::SelectPrinter:
      if (args != 1 || !tokens[1].quoted || tokens[1].text.empty()) return usage();
      command->text = tokens[1].text;
      return true;
    case ScriptVerb::Password:
      if (args != 1 || !tokens[1].quoted) return usage();
      command->text = tokens[1].text;
      return true;
    case ScriptVerb::User:
      if (args != 1 || !tokens[1].quoted) return usage();
      for (unsigned char c : tokens[1].text) {
        if (c < 0x20 || c == 0x7F || c == ':') {
          *error = "a user name holds no control character and no ':'";
          return false;
        }
      }
      if (tokens[1].text.empty() || tokens[1].text.size() > kCupsMostUserBytes) {
        *error = "a user name has 1 to " + std::to_string(kCupsMostUserBytes) + " bytes";
        return false;
      }
      command->text = tokens[1].text;
      return true;
    case ScriptVerb::SyncStore:
      if (args != 1 || tokens[1].quoted) return usage();
      if (tokens[1].text == "store") return true;
      if (tokens[1].text == "load") {
        command->verb = ScriptVerb::SyncLoad;
        return true;
      }
      return usage();
    case ScriptVerb::Click:
      return (args == 1 && parseId(tokens[1], &command->id)) ? true : usage();
    case ScriptVerb::Show:
      if (args == 0) return true;
      command->hasId = true;
      return (args == 1 && parseId(tokens[1], &command->id)) ? true : usage();
    case ScriptVerb::Choose:
      return (args == 2 && parseId(tokens[1], &command->id) && parseId(tokens[2], &command->first)) ? true : usage();
    case ScriptVerb::Select:
      return (args == 3 && parseId(tokens[1], &command->id) && parseId(tokens[2], &command->first) &&
              parseId(tokens[3], &command->second))
                 ? true
                 : usage();
    case ScriptVerb::Close:
      return args == 0 ? true : usage();
    case ScriptVerb::Copy:
    case ScriptVerb::Cut:
      return (args == 1 && parseId(tokens[1], &command->id)) ? true : usage();
    case ScriptVerb::Press:
      if (args != 1) return usage();
      if ((tokens[1].quoted || !hostKeyCodeForName(tokens[1].text, false, &command->first, &command->modifiers)) &&
          !singleCharacter(tokens[1].text, &command->first)) {
        *error = "unknown key: " + hostQuoteCut(tokens[1].text);
        return false;
      }
      return true;
    case ScriptVerb::Paste:
      if (args == 1) return parseId(tokens[1], &command->id) ? true : usage();
      command->hasText = true;
      [[fallthrough]];
    case ScriptVerb::Type:
      if (args != 2 || !parseId(tokens[1], &command->id) || !tokens[2].quoted) return usage();
      if (!hostIsUTF8(tokens[2].text)) {
        *error = "a text that is not UTF-8";
        return false;
      }
      command->text = tokens[2].text;
      return true;
    case ScriptVerb::Key:
      if (args != 2 || !parseId(tokens[1], &command->id) || tokens[2].quoted) return usage();
      if (!hostKeyCodeForName(tokens[2].text, true, &command->first, &command->modifiers)) {
        *error = "unknown key: " + hostQuoteCut(tokens[2].text);
        return false;
      }
      return true;
    case ScriptVerb::Snapshot:
      if (args != 1 || tokens[1].text.empty()) return usage();
      command->text = tokens[1].text;
      return true;
    case ScriptVerb::SyncLoad:
    case ScriptVerb::None:
      break;
  }
  return usage();
}
