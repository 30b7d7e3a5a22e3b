// .strings tables: "key" = "value"; lines with comments and escapes, in
// UTF-8 or UTF-16 (with a byte-order mark), read into a dictionary.
#include <cstring>

#include "CFInternal.h"

namespace {

// Turns a table's raw bytes into a CFDictionary in two stages: decodeTable makes UTF-16 text of
// them, and TableParser then walks that text from front to back. parse is the driver: it calls
// skipSpace before each token and readToken for the token itself, and stores an entry once its ';'
// has been seen. The methods share pos, line and error; one that returns false has left its
// message in error through fail, and PlatformStringsTableCreateFromData then drops the half-filled
// table. The parser refers to the text without copying it, so the text must outlive the parser.
struct TableParser {
  const std::u16string &text;
  size_t pos = 0;
  int line = 1;
  std::string error;

  explicit TableParser(const std::u16string &t) : text(t) {}

  bool atEnd() const { return pos >= text.size(); }
  // Gives 0 past the end, so callers can compare without a bounds check. A NUL character in the
  // text reads as 0 too, which is why the end itself is tested with atEnd.
  char16_t peek(size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : 0; }

  // Code that moves pos directly must know that no newline is there, or count it as the escaped
  // newline in readToken does; otherwise messages name the wrong line.
  void advance() {
    if (text[pos] == '\n') line++;
    pos++;
  }

  bool fail(const std::string &message) {
    if (error.empty()) error = "line " + std::to_string(line) + ": " + message;
    return false;
  }

  // Skips white space and both kinds of comment; false for a comment that
  // never ends.
  bool skipSpace() {
    while (!atEnd()) {
      char16_t c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xFEFF) {
        advance();
      } else if (c == '/' && peek(1) == '*') {
        int startLine = line;
        pos += 2;
        while (!atEnd() && !(peek() == '*' && peek(1) == '/')) advance();
        if (atEnd()) {
          // The scan has run to the end of the text, but the message should name the line where
          // the comment began.
          line = startLine;
          return fail("comment is not closed");
        }
        pos += 2;
      } else if (c == '/' && peek(1) == '/') {
        while (!atEnd() && peek() != '\n') advance();
      } else {
        break;
      }
    }
    return true;
  }

  // The slash is a bare character, so a//b is one word. A comment is recognised where skipSpace
  // looks, which is before a token and not inside one.
  static bool isBareChar(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == ':' || c == '/' || c == '-';
  }

  static int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // A quoted string with its escapes, or a bare word.
  bool readToken(const char *what, std::u16string *out) {
    out->clear();
    if (atEnd()) return fail(std::string("expected ") + what + " at the end of the table");
    if (peek() != '"') {
      if (!isBareChar(peek())) return fail(std::string("expected ") + what);
      while (!atEnd() && isBareChar(peek())) out->push_back(text[pos++]);
      return true;
    }
    int startLine = line;
    pos++;
    for (;;) {
      if (atEnd()) {
        line = startLine;
        return fail("string is not closed");
      }
      char16_t c = peek();
      if (c == '"') {
        pos++;
        return true;
      }
      if (c != '\\') {
        out->push_back(c);
        advance();
        continue;
      }
      pos++;
      // A backslash was the last character: the check at the top of the loop then reports the open
      // string.
      if (atEnd()) continue;
      char16_t e = peek();
      pos++;
      switch (e) {
        case 'n':
          out->push_back('\n');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 'a':
          out->push_back('\a');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'v':
          out->push_back('\v');
          break;
        case 'U':
        case 'u': {
          // Up to four hex digits: one UTF-16 unit.
          unsigned value = 0;
          int digits = 0;
          while (digits < 4 && hexValue(peek()) >= 0) {
            value = value * 16 + static_cast<unsigned>(hexValue(peek()));
            pos++;
            digits++;
          }
          if (digits == 0) return fail("\\U without hex digits");
          out->push_back(static_cast<char16_t>(value));
          break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7': {
          unsigned value = e - '0';
          // The first digit is already in value, so at most two more are taken: \101 goes 1, 8,
          // 65, the letter A.
          for (int digits = 1; digits < 3 && peek() >= '0' && peek() <= '7'; digits++)
            value = value * 8 + (text[pos++] - '0');
          out->push_back(static_cast<char16_t>(value));
          break;
        }
        case '\n':
          line++;
          out->push_back('\n');
          break;
        default:
          // \" \\ \' and any other character stand for themselves.
          out->push_back(e);
          break;
      }
    }
  }

  bool parse(CFMutableDictionaryRef table) {
    std::u16string key, value;
    for (;;) {
      if (!skipSpace()) return false;
      if (atEnd()) return true;
      if (!readToken("a key", &key)) return false;
      if (!skipSpace()) return false;
      if (peek() == '=') {
        pos++;
        if (!skipSpace() || !readToken("a value", &value)) return false;
        if (!skipSpace()) return false;
      } else {
        // A key on its own stands for itself.
        value = key;
      }
      // A table that ends without its last ';' is caught here as well, since peek gives 0 there.
      if (peek() != ';') return fail("expected ';' after the entry for \"" + PlatformUTF16ToUTF8(key) + "\"");
      pos++;
      CFOwned<CFStringRef> k(PlatformCFStringCreateWithUTF16(key));
      CFOwned<CFStringRef> v(PlatformCFStringCreateWithUTF16(value));
      if (!k || !v) return fail("out of memory");
      // Setting replaces what is there, so a key that occurs twice keeps its last value.
      CFDictionarySetValue(table, k.get(), v.get());
    }
  }
};

// The text of the table's bytes: UTF-16 after a byte-order mark, else UTF-8.
bool decodeTable(const UInt8 *bytes, size_t length, std::u16string *text) {
  // The mark tells the byte order: FF FE 41 00 and FE FF 00 41 both give "A". It stays in the
  // bytes passed on, and the final argument, true, says that it may be there.
  if (length >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    CFOwned<CFStringRef> s(
        CFStringCreateWithBytes(nullptr, bytes, static_cast<CFIndex>(length), kCFStringEncodingUTF16, true));
    if (!s) return false;
    *text = PlatformCFStringGetUTF16(s.get());
    return true;
  }
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    length -= 3;
  }
  return PlatformUTF8ToUTF16(reinterpret_cast<const char *>(bytes), length, text);
}

}  // namespace

extern "C" {

CFDictionaryRef PlatformStringsTableCreateFromData(CFDataRef data, CFStringRef *errorString) {
  // Cleared first, so that the caller finds no stale error after a success. The dictionary
  // returned is the caller's to release.
  if (errorString) *errorString = nullptr;
  if (!CFRuntimeIsA(data, kCFRuntimeDataTypeID)) {
    PlatformSetError(errorString, "no strings data");
    return nullptr;
  }
  std::u16string text;
  if (!decodeTable(CFDataGetBytePtr(data), static_cast<size_t>(CFDataGetLength(data)), &text)) {
    PlatformSetError(errorString, "the strings table is neither UTF-8 nor UTF-16 with a byte-order mark");
    return nullptr;
  }
  CFMutableDictionaryRef table =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  if (!table) {
    PlatformSetError(errorString, "out of memory");
    return nullptr;
  }
  TableParser parser(text);
  if (!parser.parse(table)) {
    CFRelease(table);
    PlatformSetError(errorString, parser.error);
    return nullptr;
  }
  return table;
}

}  // extern "C"
