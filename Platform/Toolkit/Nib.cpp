// Nib files: XML property lists that describe windows and their controls
// (the format is in NIB_FORMAT.md beside this file).  A nib reference
// holds the parsed file and, for a base nib, the language's strings table
// whose texts (and places) stand over the nib's; each CreateWindowFromNib
// builds a fresh model.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <cstdio>
#include <cstring>

#include "Files/RegularFile.h"
#include "ToolkitInternal.h"

using toolkit::ControlKind;

namespace {

// The value under key (a literal: it is made a constant string once) when
// it has the wanted type, else nullptr; *wrong is set when the key is
// present with another type.
CFTypeRef valueOfType(CFDictionaryRef dict, const char *key, CFTypeID type, bool *wrong) {
  CFTypeRef value = CFDictionaryGetValue(dict, __CFStringMakeConstantString(key));
  if (value && CFGetTypeID(value) != type) {
    *wrong = true;
    return nullptr;
  }
  return value;
}

// The key of an object's property in a nib's strings table:
// "<window>.<property>" for a window, "<window>.<signature>-<id>.<property>"
// for a control with a signature, "<window>.<id>.<property>" for one with a
// number only; a control with neither has no key ("").
std::string objectKey(const std::string &window, OSType signature, SInt32 id) {
  if (signature == 0 && id == 0) return std::string();
  std::string key = window + ".";
  if (signature != 0) {
    for (int shift = 24; shift >= 0; shift -= 8) key += char((signature >> shift) & 0xFF);
    key += "-";
  }
  return key + std::to_string(id);
}

// "top left bottom right", four integers of a Rect apart by blanks.
bool parseBounds(const std::string &text, Rect *out) {
  long v[4];
  const char *at = text.c_str();
  for (long &value : v) {
    while (*at == ' ') ++at;
    char *end = nullptr;
    errno = 0;
    value = std::strtol(at, &end, 10);
    if (end == at || errno || value < SHRT_MIN || value > SHRT_MAX) return false;
    at = end;
    if (*at && *at != ' ') return false;
  }
  while (*at == ' ') ++at;
  if (*at) return false;
  *out = Rect{SInt16(v[0]), SInt16(v[1]), SInt16(v[2]), SInt16(v[3])};
  return true;
}

class NibReader {
public:
  bool broken = false;
  // The language's table over a base nib (borrowed), or NULL.
  CFDictionaryRef strings = nullptr;
  // The window being built: the first part of every key.
  std::string windowName;

  // The table's text for the property of the object of prefix, when it has
  // one (an object without a key has none).
  bool localized(const std::string &prefix, const std::string &property, std::string *out) const {
    if (!strings || prefix.empty()) return false;
    CFOwned<CFStringRef> k(PlatformCFStringCreateWithUTF8(prefix + "." + property));
    const void *value = nullptr;
    if (!k || !CFDictionaryGetValueIfPresent(strings, k.get(), &value) || CFGetTypeID(value) != CFStringGetTypeID())
      return false;
    *out = PlatformCFStringGetCText(static_cast<CFStringRef>(value));
    return true;
  }

  // The table's place for the object of prefix over *bounds; a value that
  // is no place is passed over.
  void localizedBounds(const std::string &prefix, Rect *bounds) const {
    std::string text;
    if (localized(prefix, "Bounds", &text)) parseBounds(text, bounds);
  }

  bool string(CFDictionaryRef dict, const char *key, std::string *out) {
    auto value = static_cast<CFStringRef>(valueOfType(dict, key, CFStringGetTypeID(), &broken));
    if (!value) return false;
    *out = PlatformCFStringGetCText(value);
    return true;
  }

  bool integer(CFDictionaryRef dict, const char *key, SInt32 *out) {
    auto value = static_cast<CFNumberRef>(valueOfType(dict, key, CFNumberGetTypeID(), &broken));
    if (!value) return false;
    if (!CFNumberGetValue(value, kCFNumberSInt32Type, out)) broken = true;
    return !broken;
  }

  bool boolean(CFDictionaryRef dict, const char *key, bool *out) {
    auto value = static_cast<CFBooleanRef>(valueOfType(dict, key, CFBooleanGetTypeID(), &broken));
    if (!value) return false;
    *out = CFBooleanGetValue(value) != 0;
    return true;
  }

  CFArrayRef array(CFDictionaryRef dict, const char *key) {
    return static_cast<CFArrayRef>(valueOfType(dict, key, CFArrayGetTypeID(), &broken));
  }

  // Four characters into a code; "    " (or no key) means none (0).
  bool fourCharCode(CFDictionaryRef dict, const char *key, OSType *out) {
    std::string text;
    if (!string(dict, key, &text)) return false;
    if (text.size() != 4) {
      broken = true;
      return false;
    }
    *out = FOUR_CC(text.c_str());
    if (*out == FOUR_CC("    ")) *out = 0;
    return true;
  }

  bool rect(CFDictionaryRef dict, const char *key, Rect *out) {
    CFArrayRef values = array(dict, key);
    if (!values) return false;
    SInt32 v[4];
    if (CFArrayGetCount(values) != 4) broken = true;
    for (CFIndex i = 0; !broken && i < 4; ++i) {
      auto number = static_cast<CFNumberRef>(CFArrayGetValueAtIndex(values, i));
      if (CFGetTypeID(number) != CFNumberGetTypeID() || !CFNumberGetValue(number, kCFNumberSInt32Type, &v[i]) ||
          v[i] < SHRT_MIN || v[i] > SHRT_MAX)
        broken = true;
    }
    if (broken) return false;
    *out = Rect{SInt16(v[0]), SInt16(v[1]), SInt16(v[2]), SInt16(v[3])};
    return true;
  }

  bool readKind(CFDictionaryRef dict, ControlKind *out) {
    static const struct {
      const char *name;
      ControlKind kind;
    } kKinds[] = {{"userPane", ControlKind::UserPane},       {"popupButton", ControlKind::PopupButton},
                  {"staticText", ControlKind::StaticText},   {"editText", ControlKind::EditText},
                  {"radioButton", ControlKind::RadioButton}, {"checkBox", ControlKind::CheckBox},
                  {"pushButton", ControlKind::PushButton}};
    std::string name;
    if (!string(dict, "Kind", &name)) return false;
    for (const auto &entry : kKinds)
      if (name == entry.name) {
        *out = entry.kind;
        return true;
      }
    broken = true;
    return false;
  }

  // Builds one control (and what it embeds) into window, inside container
  // when given.  False when the description is broken.
  bool control(CFTypeRef description, WindowRef window, ControlRef container) {
    if (CFGetTypeID(description) != CFDictionaryGetTypeID()) return false;
    auto dict = static_cast<CFDictionaryRef>(description);
    ControlKind kind;
    Rect bounds;
    if (!readKind(dict, &kind) || !rect(dict, "Bounds", &bounds)) return false;
    ControlID id = {0, 0};
    fourCharCode(dict, "Signature", &id.signature);
    integer(dict, "ID", &id.id);
    const std::string key = objectKey(windowName, id.signature, id.id);
    localizedBounds(key, &bounds);
    ControlRef c = toolkit::createControl(window, kind, bounds);
    if (container) toolkit::embedInto(c, container);

    c->id = id;
    string(dict, "Title", &c->title);
    localized(key, "Title", &c->title);
    std::string text;
    const bool haveText = string(dict, "Text", &text);
    if ((localized(key, "Text", &text) || haveText) && kind == ControlKind::EditText) toolkit::setFieldText(c, text);
    bool flag;
    if (boolean(dict, "Password", &flag) && kind == ControlKind::EditText) c->password = flag;
    if (boolean(dict, "Visible", &flag)) c->visible = flag;
    if (boolean(dict, "Enabled", &flag)) c->enabled = flag;
    fourCharCode(dict, "Command", &c->command);
    if (boolean(dict, "Default", &flag) && flag) window->defaultButton = c;
    if (boolean(dict, "Cancel", &flag) && flag) window->cancelButton = c;

    if (kind == ControlKind::PopupButton) {
      c->menu = toolkit::createMenu();
      if (CFArrayRef items = array(dict, "Items")) {
        for (CFIndex i = 0; i < CFArrayGetCount(items); ++i) {
          CFTypeRef item = CFArrayGetValueAtIndex(items, i);
          if (CFGetTypeID(item) != CFStringGetTypeID()) {
            broken = true;
            break;
          }
          std::string itemText = PlatformCFStringGetCText(static_cast<CFStringRef>(item));
          localized(key, "Items." + std::to_string(i + 1), &itemText);
          c->menu->items.push_back({itemText, 0});
        }
      }
      const SInt32 count = SInt32(c->menu->items.size());
      c->minimum = count > 0 ? 1 : 0;
      c->maximum = count;
      c->value = c->minimum;
    }
    SInt32 number;
    if (integer(dict, "Minimum", &number)) c->minimum = number;
    if (integer(dict, "Maximum", &number)) c->maximum = number;
    if (c->maximum < c->minimum) c->maximum = c->minimum;
    if (integer(dict, "Value", &number)) c->value = number;
    if (c->value < c->minimum) c->value = c->minimum;
    if (c->value > c->maximum) c->value = c->maximum;

    if (CFArrayRef children = array(dict, "Controls"))
      for (CFIndex i = 0; !broken && i < CFArrayGetCount(children); ++i)
        if (!control(CFArrayGetValueAtIndex(children, i), window, c)) broken = true;
    return !broken;
  }
};

// The nibs and strings tables read so far, by path, with the bytes they
// were parsed from: a dialog that opens again, or another window of the
// same nib, reuses the parse while the file holds the same bytes.  What is
// parsed is never changed, so it can be shared.
struct ParsedFile {
  std::string bytes;
  CFTypeRef parsed = nullptr;  // retained
};
std::mutex gParsedFilesMutex;
std::map<std::string, ParsedFile> &parsedFiles() {
  static auto *files = new std::map<std::string, ParsedFile>;  // never destroyed: CF may be gone by then
  return *files;
}

CFTypeRef parsePropertyList(CFDataRef data) { return CFPropertyListCreateFromXMLData(nullptr, data, 0, nullptr); }
CFTypeRef parseStringsTable(CFDataRef data) { return PlatformStringsTableCreateFromData(data, nullptr); }

// The file parsed, or reused; NULL when it cannot be read or parsed,
// *missing when there is no such file.  A nib and a table are told apart
// by the kind the cache keeps them under.
CFTypeRef parsedFile(const char *path, CFTypeRef (*parse)(CFDataRef), bool *missing) {
  std::string bytes, reason;
  platform_files::FileResult result =
      platform_files::ReadRegularFile(path, platform_files::kMaxFileBytes, &bytes, &reason);
  *missing = result == platform_files::FileResult::Missing;
  if (result != platform_files::FileResult::Read) return nullptr;
  std::lock_guard<std::mutex> lock(gParsedFilesMutex);
  ParsedFile &cached = parsedFiles()[std::string(parse == parseStringsTable ? "strings:" : "nib:") + path];
  if (cached.parsed && cached.bytes == bytes) {
    CFRetain(cached.parsed);
    return cached.parsed;
  }
  CFDataRef data =
      CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()));
  CFTypeRef parsed = data ? parse(data) : nullptr;
  if (data) CFRelease(data);
  if (cached.parsed) CFRelease(cached.parsed);
  cached.parsed = parsed;
  cached.bytes = parsed ? std::move(bytes) : std::string();
  if (parsed) CFRetain(parsed);
  return parsed;
}

}  // namespace

PLATFORM_API OSStatus PlatformCreateNibReferenceFromFiles(const char *nibPath, const char *stringsPath,
                                                          IBNibRef *outNibRef) {
  if (outNibRef) *outNibRef = nullptr;
  if (!nibPath || !outNibRef) return paramErr;
  bool missing = false;
  CFTypeRef plist = parsedFile(nibPath, parsePropertyList, &missing);
  // Only a missing file is "not found"; a FIFO or a folder is no nib.
  if (!plist) return missing ? static_cast<OSStatus>(errNibFileNotFound) : static_cast<OSStatus>(errNibFileMalformed);
  CFTypeRef windows = nullptr;
  if (CFGetTypeID(plist) == CFDictionaryGetTypeID())
    windows = CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), CFSTR("Windows"));
  if (!windows || CFGetTypeID(windows) != CFDictionaryGetTypeID()) {
    CFRelease(plist);
    return errNibFileMalformed;
  }
  auto *nib = new OpaqueIBNibRef;
  nib->plist = plist;
  nib->windows = static_cast<CFDictionaryRef>(windows);
  // A table that is missing, no regular file or not a table is refused as a
  // whole, as any strings table is: the nib keeps its own texts.
  if (stringsPath) nib->strings = static_cast<CFDictionaryRef>(parsedFile(stringsPath, parseStringsTable, &missing));
  *outNibRef = nib;
  return noErr;
}

PLATFORM_API OSStatus PlatformCreateNibReferenceFromFile(const char *path, IBNibRef *outNibRef) {
  return PlatformCreateNibReferenceFromFiles(path, nullptr, outNibRef);
}

PLATFORM_API OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef *outNibRef) {
  if (outNibRef) *outNibRef = nullptr;
  if (!inBundle || !inNibName || !outNibRef) return paramErr;
  CFURLRef stringsURL = nullptr;
  CFURLRef url = PlatformBundleCopyResourceURLWithStrings(inBundle, inNibName, CFSTR("nib"), &stringsURL);
  char path[PATH_MAX], stringsPath[PATH_MAX];
  const bool havePath =
      url && CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8 *>(path), sizeof path);
  const bool haveStrings =
      stringsURL &&
      CFURLGetFileSystemRepresentation(stringsURL, true, reinterpret_cast<UInt8 *>(stringsPath), sizeof stringsPath);
  if (url) CFRelease(url);
  if (stringsURL) CFRelease(stringsURL);
  if (!havePath) return errNibFileNotFound;
  return PlatformCreateNibReferenceFromFiles(path, haveStrings ? stringsPath : nullptr, outNibRef);
}

PLATFORM_API void DisposeNibReference(IBNibRef inNibRef) {
  if (!inNibRef) return;
  CFRelease(inNibRef->plist);
  if (inNibRef->strings) CFRelease(inNibRef->strings);
  delete inNibRef;
}

PLATFORM_API OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef *outWindow) {
  if (outWindow) *outWindow = nullptr;
  if (!inNibRef || !inName || !outWindow) return paramErr;
  CFTypeRef description = CFDictionaryGetValue(inNibRef->windows, inName);
  if (!description) return errNibWindowNotFound;
  if (CFGetTypeID(description) != CFDictionaryGetTypeID()) return errNibFileMalformed;
  auto dict = static_cast<CFDictionaryRef>(description);
  NibReader reader;
  reader.strings = inNibRef->strings;
  reader.windowName = PlatformCFStringGetCText(inName);
  Rect bounds;
  std::string title;
  reader.string(dict, "Title", &title);
  reader.localized(reader.windowName, "Title", &title);
  if (!reader.rect(dict, "Bounds", &bounds)) return errNibFileMalformed;
  reader.localizedBounds(reader.windowName, &bounds);
  WindowRef window = toolkit::createWindow(title, bounds);
  if (CFArrayRef controls = reader.array(dict, "Controls"))
    for (CFIndex i = 0; !reader.broken && i < CFArrayGetCount(controls); ++i)
      if (!reader.control(CFArrayGetValueAtIndex(controls, i), window, nullptr)) reader.broken = true;
  if (reader.broken) {
    DisposeWindow(window);
    return errNibFileMalformed;
  }
  *outWindow = window;
  return noErr;
}
