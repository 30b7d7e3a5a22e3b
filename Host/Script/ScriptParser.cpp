// Host/Script/ScriptParser.cpp - the lines of a print-dialog script.
#include "ScriptParser.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "HostMessage.h"
#include "HostText.h"
#include "HostSecret.h"
#include "PlatformToolkit.h"

namespace {

// A carriage return counts as a blank, so a CR LF line end does not become part of the last word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

// On false, the words split before the error are still in *tokens, so the caller has to wipe them
// then too.
bool hostSplitScriptLine(const std::string &line, std::vector<ScriptWord> *tokens, std::string *error) {
  std::size_t i = 0, n = line.size();
  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) return true;
    ScriptWord token;
    // The line's length is enough for any word in it, since an escape turns two characters into
    // one.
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
        // A backslash that ends the line leaves the loop with closed still false, and so gives the
        // error for an unclosed text.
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
            *error = hostStatusText(HostStatus::UnknownEscapeInText, {hostEscapeLine(std::string(1, e))});
            return false;
        }
      }
      if (!closed) {
        *error = hostStatusText(HostStatus::TextUnclosed);
        return false;
      }
      // `"a"b` is refused here, while `""` passes as an empty quoted word.
      if (i < n && !isBlank(line[i])) {
        *error = hostStatusText(HostStatus::TextNeedsBlank);
        return false;
      }
    } else {
      // Outside quotes a backslash is an ordinary character.
      while (i < n && !isBlank(line[i])) {
        if (line[i] == '"') {
          *error = hostStatusText(HostStatus::QuoteInWord);
          return false;
        }
        token.text += line[i++];
      }
    }
    tokens->push_back(std::move(token));
    // Moving a short string copies its characters out of the object, so the source is wiped as
    // well.
    hostWipe(&token.text);
  }
}

bool hostScriptNumber(const ScriptWord &token, long long min, long long max, SInt32 *value) {
  // A quoted "5" is a text, not a number.
  if (token.quoted || token.text.empty()) return false;
  const std::string &t = token.text;
  std::size_t start = (t[0] == '-') ? 1 : 0;
  if (start == t.size()) return false;
  for (std::size_t i = start; i < t.size(); ++i) {
    // The digits are checked first because strtoll alone would accept leading blanks or a '+' and
    // stop quietly at trailing letters.
    if (t[i] < '0' || t[i] > '9') return false;
  }
  // strtoll sets errno on overflow but does not reset it on success, so an old value would look
  // like a failure.
  errno = 0;
  long long n = std::strtoll(t.c_str(), nullptr, 10);
  // The caller's min and max must lie within SInt32, or the cast below could change the number.
  if (errno != 0 || n < min || n > max) return false;
  *value = static_cast<SInt32>(n);
  return true;
}

// Names match exactly, case included, and are tried before numbers. A numeric code carries no
// modifiers.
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
               {"page-up", kPlatformPageUpCharCode, 0},
               {"page-down", kPlatformPageDownCharCode, 0},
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
  ScriptWord token;
  token.text = name;
  // Without this, "-0" would pass the range check as code 0.
  if (!name.empty() && name[0] == '-') return false;
  return hostScriptNumber(token, 0, 65535, code);
}

bool hostScriptCharacter(const std::string &text, SInt32 *code) {
  if (text.empty() || !hostIsUTF8(text)) return false;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  // The text is known to be UTF-8 by now, so the first byte alone tells the character's length; a
  // longer text, such as "ab", holds more than one character and is refused.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return false;
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four bytes.
  // For C3 A9, C3 gives 3, and (3 << 6) | 0x29 is 0xE9.
  UInt32 value = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  *code = static_cast<SInt32>(value);
  return true;
}

ScriptLineRead hostReadScriptLine(std::istream &input, std::string *line, std::size_t maxBytes) {
  line->clear();
  std::streambuf *buffer = input.rdbuf();
  // A last line without a line feed sets eofbit, so the call after it ends here.
  if (!input.good() || !buffer) {
    input.setstate(std::ios::failbit);
    return ScriptLineRead::End;
  }
  for (;;) {
    // Reading straight from the stream buffer bypasses the istream's own bookkeeping, so the state
    // bits are set by hand below.
    int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      input.setstate(std::ios::eofbit);
      // Only an empty rest means End; an empty line that has its line feed is still a Line.
      if (line->empty()) {
        input.setstate(std::ios::failbit);
        return ScriptLineRead::End;
      }
      return ScriptLineRead::Line;
    }
    if (c == '\n') return ScriptLineRead::Line;
    // The line feed is tested first, so a line of exactly maxBytes bytes is accepted. The byte
    // that goes over the limit is already taken from the stream and is dropped.
    if (line->size() == maxBytes) return ScriptLineRead::TooLong;
    line->push_back(static_cast<char>(c));
  }
}
