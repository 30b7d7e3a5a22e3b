// XML property lists: read with expat into core-services objects (from
// bytes or a file) and written back as XML bytes, which the host's atomic
// writer puts in files.
#include <expat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CFInternal.h"

namespace {

// Deeper nesting than this is refused, so that neither reading nor writing
// nor freeing a hostile file can exhaust the stack.
constexpr size_t kMaxDepth = 512;

// A new element needs a row in kElements, a decision in holdsText and, if it holds text, a case in
// makeTextValue; without that case its NULL result carries no error and the value is dropped
// silently.
enum class Element { Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date };

struct ElementName {
  const char *name;
  Element element;
};

// Names are matched with strcmp, so case matters: <Dict> is an unknown element.
const ElementName kElements[] = {{"plist", Element::Plist}, {"dict", Element::Dict},     {"array", Element::Array},
                                 {"key", Element::Key},     {"string", Element::String}, {"integer", Element::Integer},
                                 {"real", Element::Real},   {"true", Element::True},     {"false", Element::False},
                                 {"data", Element::Data},   {"date", Element::Date}};

// Defined by exclusion: a new container element must be added here, or startElement will refuse
// its children and characterData will collect its text.
bool holdsText(Element e) { return e != Element::Plist && e != Element::Dict && e != Element::Array; }

// One open element. The owned pointers are plain ones and Frame has no destructor, so moving a
// frame copies them and releases nothing; whoever takes a frame off the stack must release or pass
// on what it holds.
struct Frame {
  Element element;
  std::string name;
  CFTypeRef container = nullptr;     // owned: the dict or array being filled
  CFStringRef pendingKey = nullptr;  // owned: a dict's key waiting for its value
  bool hasValue = false;             // a plist element's one value was seen
  std::string text;
};

// The state behind expat's callbacks, which receive it as user data. It owns everything built so
// far, so a parse that stops halfway gives up its open containers, waiting keys and root through
// the destructor.
struct Reader {
  XML_Parser xml = nullptr;
  std::vector<Frame> stack;
  CFTypeRef root = nullptr;
  // Empty means no failure, so a message stored here must not be empty.
  std::string error;

  ~Reader() {
    for (Frame &f : stack) {
      if (f.container) CFRelease(f.container);
      if (f.pendingKey) CFRelease(f.pendingKey);
    }
    if (root) CFRelease(root);
  }

  bool failed() const { return !error.empty(); }

  // Only the first failure is kept, since later ones are usually its consequences. The line number
  // comes from the parser, so this may be called only while xml is alive.
  void fail(const std::string &message) {
    if (failed()) return;
    error = "line " + std::to_string(XML_GetCurrentLineNumber(xml)) + ": " + message;
    XML_StopParser(xml, XML_FALSE);
  }
};

// Strips the four XML white-space characters at both ends: for " 42\n", b is 1 and e is 2, which
// gives "42". Text of white space alone gives an empty string.
std::string trimmed(const std::string &text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  size_t e = text.find_last_not_of(" \t\r\n");
  return text.substr(b, e - b + 1);
}

// Takes decimal or 0x hexadecimal with an optional sign, so "-0x10" gives -16. The sign is handled
// here and strtoull sees only the magnitude, which lets the whole SInt64 range through. On false,
// *out is untouched.
bool parseInteger(const std::string &raw, SInt64 *out) {
  std::string text = trimmed(raw);
  if (text.empty()) return false;
  const char *s = text.c_str();
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  // A lone sign, or "0x" with no digits, ends here.
  if (!*s) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would make
  // a good number look too large.
  errno = 0;
  char *end = nullptr;
  unsigned long long magnitude = strtoull(s, &end, base);
  // strtoull would skip white space and take a second sign itself.
  if (*end || errno == ERANGE || *s == '-' || *s == '+' || std::isspace(static_cast<unsigned char>(*s))) return false;
  if (negative) {
    // The negative side reaches one further than the positive: 9223372036854775808 is allowed here
    // and becomes INT64_MIN directly, because its magnitude does not fit in SInt64 and could not
    // be cast and negated.
    if (magnitude > 9223372036854775808ull) return false;
    *out = magnitude == 9223372036854775808ull ? INT64_MIN : -static_cast<SInt64>(magnitude);
  } else {
    if (magnitude > 9223372036854775807ull) return false;
    *out = static_cast<SInt64>(magnitude);
  }
  return true;
}

// Accepts whatever strtod does, including the "nan", "inf" and "-inf" that writeValue produces.
bool parseReal(const std::string &raw, double *out) {
  std::string text = trimmed(raw);
  if (text.empty()) return false;
  char *end = nullptr;
  *out = strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5x" leaves end on the x and is
  // refused. With no number at all, end stays at the start, which is not the terminator because
  // text is not empty.
  return *end == '\0';
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Collects six bits per digit and emits a byte whenever eight are ready. For "TQ==", T is 19 and Q
// is 16, so buffer is 19 * 64 + 16 = 1232 with 12 bits; 1232 >> 4 gives the byte 77, and the four
// bits left over are dropped at the end.
bool decodeBase64(const std::string &text, std::vector<UInt8> *out) {
  unsigned buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    // Writers often break base64 over indented lines, so white space may stand anywhere, even
    // between the digits of one group.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    int v = base64Value(c);
    // Once a '=' has been seen, only more '=' or white space may follow.
    if (v < 0 || padding) return false;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out->push_back(static_cast<UInt8>(buffer >> bits));
      // Keeps just the bits not yet emitted, at most six, so the next shift cannot overflow
      // buffer.
      buffer &= (1u << bits) - 1;
    }
  }
  return true;
}

// Makes the value of a text element; NULL with reader->error set when the
// text is not valid for the element.
CFTypeRef makeTextValue(Reader *reader, const Frame &f) {
  switch (f.element) {
    case Element::Key:
    case Element::String:
    // A date is kept as its text in a string object, so writing it back gives <string>, not
    // <date>. Text in these three elements is not trimmed: white space in a key or string is part
    // of it.
    case Element::Date: {
      std::u16string chars;
      PlatformUTF8ToUTF16(f.text.data(), f.text.size(), &chars);  // expat hands out valid UTF-8
      CFStringRef s = PlatformCFStringCreateWithUTF16(std::move(chars));
      if (!s) reader->fail("out of memory");
      return s;
    }
    case Element::Integer: {
      SInt64 v;
      if (!parseInteger(f.text, &v)) {
        reader->fail("<integer> holds \"" + trimmed(f.text) + "\", not an integer");
        return nullptr;
      }
      CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
      if (!n) reader->fail("out of memory");
      return n;
    }
    case Element::Real: {
      double v;
      if (!parseReal(f.text, &v)) {
        reader->fail("<real> holds \"" + trimmed(f.text) + "\", not a number");
        return nullptr;
      }
      CFNumberRef n = CFNumberCreate(nullptr, kCFNumberDoubleType, &v);
      if (!n) reader->fail("out of memory");
      return n;
    }
    case Element::True:
    case Element::False:
      // Both <true/> and <true> </true> pass; other text is an error rather than being ignored.
      if (!trimmed(f.text).empty()) {
        reader->fail("<" + f.name + "> must be empty");
        return nullptr;
      }
      return f.element == Element::True ? kCFBooleanTrue : kCFBooleanFalse;
    case Element::Data: {
      std::vector<UInt8> bytes;
      if (!decodeBase64(f.text, &bytes)) {
        reader->fail("<data> is not valid base64");
        return nullptr;
      }
      CFDataRef d = CFDataCreate(nullptr, bytes.data(), static_cast<CFIndex>(bytes.size()));
      if (!d) reader->fail("out of memory");
      return d;
    }
    default:
      return nullptr;
  }
}

// Hands a finished value (owned) to the element that holds it.
void attachValue(Reader *reader, CFTypeRef value) {
  // No open element means the value was itself the document's outermost element: a bare <dict> is
  // accepted without <plist> around it.
  if (reader->stack.empty()) {
    if (reader->root) {
      // The value belongs to this function from the call on, so the refusing paths must release it
      // too.
      CFRelease(value);
      reader->fail("more than one top-level value");
      return;
    }
    reader->root = value;
    return;
  }
  Frame &parent = reader->stack.back();
  switch (parent.element) {
    case Element::Plist:
      if (parent.hasValue) {
        CFRelease(value);
        reader->fail("<plist> holds more than one value");
        return;
      }
      parent.hasValue = true;
      if (reader->root) CFRelease(reader->root);
      reader->root = value;
      return;
    case Element::Dict:
      // pendingKey is set here, because startElement refuses a value in a dict that has no key
      // waiting. If a key occurs twice in one dict, the later value replaces the earlier.
      CFDictionarySetValue(static_cast<CFMutableDictionaryRef>(const_cast<void *>(parent.container)), parent.pendingKey,
                           value);
      // The dictionary has its own references to key and value through the CFType callbacks, so
      // the reader's are dropped. Clearing pendingKey is what allows the next <key>.
      CFRelease(parent.pendingKey);
      parent.pendingKey = nullptr;
      CFRelease(value);
      return;
    case Element::Array:
      CFArrayAppendValue(static_cast<CFMutableArrayRef>(const_cast<void *>(parent.container)), value);
      CFRelease(value);
      return;
    default:
      CFRelease(value);
      return;
  }
}

// Enforces the nesting rules before anything is built, which lets endElement and attachValue rely
// on them: a key sits directly in a dict, and a dict's value always follows its key. Attributes
// are ignored.
void XMLCALL startElement(void *userData, const XML_Char *name, const XML_Char **) {
  Reader *reader = static_cast<Reader *>(userData);
  if (reader->failed()) return;
  const ElementName *known = nullptr;
  for (const ElementName &e : kElements)
    if (strcmp(e.name, name) == 0) known = &e;
  if (!known) return reader->fail("unknown element <" + std::string(name) + ">");
  // The count includes <plist> itself: 512 elements may be open at once and the 513th is refused.
  if (reader->stack.size() >= kMaxDepth) return reader->fail("nesting is too deep");
  Element element = known->element;

  if (!reader->stack.empty()) {
    Frame &parent = reader->stack.back();
    // Text elements have no children, so <string><true/></string> fails here.
    if (holdsText(parent.element)) return reader->fail("<" + std::string(name) + "> inside <" + parent.name + ">");
    if (element == Element::Plist) return reader->fail("<plist> inside <" + parent.name + ">");
    if (parent.element == Element::Dict) {
      if (element == Element::Key && parent.pendingKey)
        return reader->fail("key \"" + PlatformCFStringGetUTF8(parent.pendingKey) + "\" has no value");
      if (element != Element::Key && !parent.pendingKey)
        return reader->fail("<" + std::string(name) + "> in <dict> without a <key>");
    } else if (element == Element::Key) {
      return reader->fail("<key> outside <dict>");
    }
  } else if (element == Element::Key) {
    return reader->fail("<key> outside <dict>");
  } else if (reader->root) {
    return reader->fail("more than one top-level value");
  }

  Frame frame;
  frame.element = element;
  frame.name = name;
  if (element == Element::Dict) {
    frame.container =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (!frame.container) return reader->fail("out of memory");
  } else if (element == Element::Array) {
    frame.container = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    if (!frame.container) return reader->fail("out of memory");
  }
  // Pushed only when complete. The early returns above leave nothing owned in the local frame,
  // which would not release it.
  reader->stack.push_back(std::move(frame));
}

// Finishes the innermost element. In <dict><key>a</key><integer>1</integer></dict>, the end of key
// stores "a" in the dict's frame, the end of integer files 1 under it, and the end of dict hands
// the dictionary to whatever encloses it. The name is not needed, since expat itself checks that
// tags match.
void XMLCALL endElement(void *userData, const XML_Char *) {
  Reader *reader = static_cast<Reader *>(userData);
  // After XML_StopParser expat may still report the end of an empty element such as <foo/>. Its
  // frame was never pushed, so popping here would remove its parent's.
  if (reader->failed() || reader->stack.empty()) return;
  Frame frame = std::move(reader->stack.back());
  reader->stack.pop_back();
  switch (frame.element) {
    case Element::Plist:
      if (!frame.hasValue) reader->fail("<plist> holds no value");
      return;
    case Element::Dict:
    case Element::Array:
      if (frame.pendingKey) {
        reader->fail("key \"" + PlatformCFStringGetUTF8(frame.pendingKey) + "\" has no value");
        // The frame has left the stack, so Reader's destructor no longer sees these two objects.
        CFRelease(frame.pendingKey);
        CFRelease(frame.container);
        return;
      }
      attachValue(reader, frame.container);
      return;
    case Element::Key: {
      CFTypeRef key = makeTextValue(reader, frame);
      if (!key) return;
      // The top of the stack is now the enclosing dict, as startElement allows a key nowhere else.
      // The dict's frame takes over the reference.
      reader->stack.back().pendingKey = static_cast<CFStringRef>(key);
      return;
    }
    default: {
      CFTypeRef value = makeTextValue(reader, frame);
      if (value) attachValue(reader, value);
      return;
    }
  }
}

// Text comes without a terminator, and expat may deliver one run in several calls, for instance
// around an entity such as &amp;, so it is gathered here and interpreted only at the end tag.
void XMLCALL characterData(void *userData, const XML_Char *text, int length) {
  Reader *reader = static_cast<Reader *>(userData);
  if (reader->failed()) return;
  if (!reader->stack.empty() && holdsText(reader->stack.back().element)) {
    reader->stack.back().text.append(text, static_cast<size_t>(length));
    return;
  }
  // Between containers only the white space of indentation is allowed.
  for (int i = 0; i < length; i++) {
    if (!strchr(" \t\r\n", text[i])) {
      std::string where = reader->stack.empty() ? "outside any element" : "inside <" + reader->stack.back().name + ">";
      return reader->fail("unexpected text " + where);
    }
  }
}

// Parses XML bytes; NULL with the reason in *error.
CFPropertyListRef readPropertyList(const char *bytes, size_t length, std::string *error) {
  Reader reader;
  // Naming the encoding here overrides the one in the document's XML declaration, so the bytes
  // must be UTF-8 whatever it says.
  reader.xml = XML_ParserCreate("UTF-8");
  if (!reader.xml) {
    *error = "out of memory";
    return nullptr;
  }
  XML_SetUserData(reader.xml, &reader);
  XML_SetElementHandler(reader.xml, startElement, endElement);
  XML_SetCharacterDataHandler(reader.xml, characterData);
  // The whole document goes in as one final piece, so an element left open at its end is reported
  // as an error.
  XML_Status status = XML_Parse(reader.xml, bytes, static_cast<int>(length), XML_TRUE);
  // When fail stopped the parser the status is an error too, but expat would then say only that
  // parsing was aborted; the reader's own message is kept.
  if (status != XML_STATUS_OK && !reader.failed()) {
    reader.error = "line " + std::to_string(XML_GetCurrentLineNumber(reader.xml)) + ": " +
                   XML_ErrorString(XML_GetErrorCode(reader.xml));
  }
  // The line number and error text above come from the parser, so it can be freed only now.
  XML_ParserFree(reader.xml);
  reader.xml = nullptr;
  if (!reader.failed() && !reader.root) reader.error = "no property-list value";
  if (reader.failed()) {
    *error = reader.error;
    return nullptr;
  }
  CFTypeRef root = reader.root;
  // Ownership passes to the caller; without this the destructor would release the value being
  // returned.
  reader.root = nullptr;
  return root;
}

// ---- Writing

// Escapes text for XML; false when it holds a character that XML cannot
// carry at all (control characters other than tab, newline and return).
bool appendEscaped(std::string *out, const std::string &text) {
  for (size_t i = 0; i < text.size(); i++) {
    // Plain char may be signed, and then every byte of a multi-byte UTF-8 sequence would be
    // negative and look like a control character below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      // A bare carriage return would read back as a newline.
      case '\r':
        *out += "&#13;";
        break;
      default:
        if (c < 0x20 && c != '\t' && c != '\n') return false;
        // U+FFFE and U+FFFF are not XML characters either.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
          return false;
        out->push_back(static_cast<char>(c));
    }
  }
  return true;
}

// Turns each three bytes into four digits, with '=' where the last group is short. The single byte
// 77 gives v = 77 << 16, whose top two groups of six bits are 19 and 16, hence "TQ==".
std::string encodeBase64(const UInt8 *bytes, size_t length) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < length; i += 3) {
    unsigned v = static_cast<unsigned>(bytes[i]) << 16;
    if (i + 1 < length) v |= static_cast<unsigned>(bytes[i + 1]) << 8;
    if (i + 2 < length) v |= bytes[i + 2];
    out.push_back(kDigits[(v >> 18) & 63]);
    out.push_back(kDigits[(v >> 12) & 63]);
    out.push_back(i + 1 < length ? kDigits[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < length ? kDigits[v & 63] : '=');
  }
  return out;
}

bool writeValue(std::string *out, CFTypeRef value, size_t depth);

// Writes one text element on a line of its own. When the text cannot be written, the open tag is
// already in *out, so after false the callers must discard the whole output.
bool writeText(std::string *out, const char *element, const std::string &text, size_t depth) {
  out->append(depth, '\t');
  *out += "<";
  *out += element;
  *out += ">";
  if (!appendEscaped(out, text)) return false;
  *out += "</";
  *out += element;
  *out += ">\n";
  return true;
}

// Appends a value and, by recursion, all it contains. Depth is both the number of tabs and the
// limit on recursion, which also stops the walk when an array contains itself. One value that
// cannot be written makes the whole result false.
bool writeValue(std::string *out, CFTypeRef value, size_t depth) {
  if (!value || depth > kMaxDepth) return false;
  CFTypeID type = CFGetTypeID(value);
  // Converting to UTF-8 replaces an unpaired surrogate with U+FFFD, so such a string is written,
  // though not unchanged.
  if (type == CFStringGetTypeID())
    return writeText(out, "string", PlatformCFStringGetUTF8(static_cast<CFStringRef>(value)), depth);
  if (type == CFBooleanGetTypeID()) {
    out->append(depth, '\t');
    *out += CFBooleanGetValue(static_cast<CFBooleanRef>(value)) ? "<true/>\n" : "<false/>\n";
    return true;
  }
  if (type == CFNumberGetTypeID()) {
    CFNumberRef n = static_cast<CFNumberRef>(value);
    char text[64];
    if (CFNumberIsFloatType(n)) {
      double v = 0;
      CFNumberGetValue(n, kCFNumberDoubleType, &v);
      // These are spelled out because printf's forms vary, for instance "-nan"; parseReal reads
      // these spellings. For finite values 17 significant digits are enough to get the same double
      // back: 0.1 is written as 0.10000000000000001.
      if (std::isnan(v))
        snprintf(text, sizeof text, "nan");
      else if (std::isinf(v))
        snprintf(text, sizeof text, "%s", v < 0 ? "-inf" : "inf");
      else
        snprintf(text, sizeof text, "%.17g", v);
      // A whole value such as 3.0 is written as plain "3"; the <real> tag is what keeps it a
      // floating-point number when read.
      return writeText(out, "real", text, depth);
    }
    SInt64 v = 0;
    CFNumberGetValue(n, kCFNumberSInt64Type, &v);
    snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
    return writeText(out, "integer", text, depth);
  }
  if (type == CFDataGetTypeID()) {
    CFDataRef d = static_cast<CFDataRef>(value);
    return writeText(out, "data", encodeBase64(CFDataGetBytePtr(d), static_cast<size_t>(CFDataGetLength(d))), depth);
  }
  if (type == CFArrayGetTypeID()) {
    CFArrayRef a = static_cast<CFArrayRef>(value);
    CFIndex count = CFArrayGetCount(a);
    out->append(depth, '\t');
    if (count == 0) {
      *out += "<array/>\n";
      return true;
    }
    *out += "<array>\n";
    for (CFIndex i = 0; i < count; i++)
      if (!writeValue(out, CFArrayGetValueAtIndex(a, i), depth + 1)) return false;
    out->append(depth, '\t');
    *out += "</array>\n";
    return true;
  }
  if (type == CFDictionaryGetTypeID()) {
    CFDictionaryRef d = static_cast<CFDictionaryRef>(value);
    CFIndex count = CFDictionaryGetCount(d);
    out->append(depth, '\t');
    if (count == 0) {
      *out += "<dict/>\n";
      return true;
    }
    // Filled side by side, so keys[i] belongs to values[i]. The references are borrowed from the
    // dictionary and are not released. Entries come out in the dictionary's own order, not sorted.
    std::vector<const void *> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
    *out += "<dict>\n";
    for (size_t i = 0; i < keys.size(); i++) {
      // <key> can hold only text, so a dictionary with any other kind of key is not a property
      // list.
      if (CFGetTypeID(keys[i]) != CFStringGetTypeID()) return false;
      if (!writeText(out, "key", PlatformCFStringGetUTF8(static_cast<CFStringRef>(keys[i])), depth + 1)) return false;
      if (!writeValue(out, values[i], depth + 1)) return false;
    }
    out->append(depth, '\t');
    *out += "</dict>\n";
    return true;
  }
  // Objects of any other type have no element here.
  return false;
}

// The XML text of a property list; false when it is not one.
bool serialise(CFPropertyListRef propertyList, std::string *out) {
  *out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  // Depth 0 puts the outermost value at the left margin, level with <plist>.
  if (!writeValue(out, propertyList, 0)) return false;
  *out += "</plist>\n";
  return true;
}

}  // namespace

// Runs the writer's own escaping and drops the result, so the answer cannot drift from what
// writeText accepts: "a&b" passes, while text with a byte 0x01 does not.
bool PlatformXMLCanHold(const std::string &text) {
  std::string escaped;
  return appendEscaped(&escaped, text);
}

extern "C" {

CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef, CFDataRef xmlData, CFOptionFlags,
                                                  CFStringRef *errorString) {
  // Cleared first, so that after success the caller does not find an old pointer and take it for
  // an error.
  if (errorString) *errorString = nullptr;
  if (!CFRuntimeIsA(xmlData, kCFRuntimeDataTypeID)) {
    PlatformSetError(errorString, "no XML data");
    return nullptr;
  }
  std::string error;
  CFPropertyListRef result = readPropertyList(reinterpret_cast<const char *>(CFDataGetBytePtr(xmlData)),
                                              static_cast<size_t>(CFDataGetLength(xmlData)), &error);
  if (!result) PlatformSetError(errorString, error);
  // The caller owns the result. Its arrays and dictionaries are the mutable ones the reader
  // filled, whatever options were passed, since those are ignored.
  return result;
}

// NULL means either that the value is not a property list or that the data object could not be
// made; the two are not told apart. Half-written XML stays in the local string and is dropped.
CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef propertyList) {
  std::string xml;
  if (!serialise(propertyList, &xml)) return nullptr;
  return CFDataCreate(alloc, reinterpret_cast<const UInt8 *>(xml.data()), static_cast<CFIndex>(xml.size()));
}

CFPropertyListRef PlatformPropertyListCreateFromFile(const char *path, CFStringRef *errorString) {
  if (errorString) *errorString = nullptr;
  if (!path || !*path) {
    PlatformSetError(errorString, "no property-list file named");
    return nullptr;
  }
  std::string contents, reason;
  if (!PlatformReadFile(path, &contents, &reason)) {
    PlatformSetError(errorString, std::string("cannot read ") + path + ": " + reason);
    return nullptr;
  }
  std::string error;
  CFPropertyListRef result = readPropertyList(contents.data(), contents.size(), &error);
  if (!result) PlatformSetError(errorString, std::string(path) + ": " + error);
  return result;
}

}  // extern "C"
