// Nib files: XML property lists that describe windows and their controls
// (the format is in NIB_FORMAT.md beside this file).  A nib reference
// holds the parsed file; each CreateWindowFromNib builds a fresh model.

#include <climits>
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

class NibReader {
public:
  bool broken = false;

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
    ControlRef c = toolkit::createControl(window, kind, bounds);
    if (container) toolkit::embedInto(c, container);

    fourCharCode(dict, "Signature", &c->id.signature);
    integer(dict, "ID", &c->id.id);
    string(dict, "Title", &c->title);
    std::string text;
    if (string(dict, "Text", &text) && kind == ControlKind::EditText) toolkit::setFieldText(c, text);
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
          c->menu->items.push_back({PlatformCFStringGetCText(static_cast<CFStringRef>(item)), 0});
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

// The nibs read so far, by path, with the bytes they were parsed from: a
// dialog that opens again, or another window of the same nib, reuses the
// parse while the file holds the same bytes.  The property lists are never
// changed, so they can be shared.
struct ParsedNib {
  std::string bytes;
  CFPropertyListRef plist = nullptr;  // retained
};
std::mutex gParsedNibsMutex;
std::map<std::string, ParsedNib> &parsedNibs() {
  static auto *nibs = new std::map<std::string, ParsedNib>;  // never destroyed: CF may be gone by then
  return *nibs;
}

// The file's property list, parsed or reused; NULL when it cannot be read
// or parsed, *missing when there is no such file.
CFPropertyListRef nibPropertyList(const char *path, bool *missing) {
  std::string bytes, reason;
  platform_files::FileResult result =
      platform_files::ReadRegularFile(path, platform_files::kMaxFileBytes, &bytes, &reason);
  *missing = result == platform_files::FileResult::Missing;
  if (result != platform_files::FileResult::Read) return nullptr;
  std::lock_guard<std::mutex> lock(gParsedNibsMutex);
  ParsedNib &parsed = parsedNibs()[path];
  if (parsed.plist && parsed.bytes == bytes) {
    CFRetain(parsed.plist);
    return parsed.plist;
  }
  CFDataRef data =
      CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()));
  CFPropertyListRef plist = data ? CFPropertyListCreateFromXMLData(nullptr, data, 0, nullptr) : nullptr;
  if (data) CFRelease(data);
  if (parsed.plist) CFRelease(parsed.plist);
  parsed.plist = plist;
  parsed.bytes = plist ? std::move(bytes) : std::string();
  if (plist) CFRetain(plist);
  return plist;
}

}  // namespace

PLATFORM_API OSStatus PlatformCreateNibReferenceFromFile(const char *path, IBNibRef *outNibRef) {
  if (outNibRef) *outNibRef = nullptr;
  if (!path || !outNibRef) return paramErr;
  bool missing = false;
  CFPropertyListRef plist = nibPropertyList(path, &missing);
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
  *outNibRef = nib;
  return noErr;
}

PLATFORM_API OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef *outNibRef) {
  if (outNibRef) *outNibRef = nullptr;
  if (!inBundle || !inNibName || !outNibRef) return paramErr;
  CFURLRef url = CFBundleCopyResourceURL(inBundle, inNibName, CFSTR("nib"), nullptr);
  if (!url) return errNibFileNotFound;
  char path[PATH_MAX];
  const bool havePath = CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8 *>(path), sizeof path);
  CFRelease(url);
  if (!havePath) return errNibFileNotFound;
  return PlatformCreateNibReferenceFromFile(path, outNibRef);
}

PLATFORM_API void DisposeNibReference(IBNibRef inNibRef) {
  if (!inNibRef) return;
  CFRelease(inNibRef->plist);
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
  Rect bounds;
  std::string title;
  reader.string(dict, "Title", &title);
  if (!reader.rect(dict, "Bounds", &bounds)) return errNibFileMalformed;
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
