// The file form of a ticket: an XML property list
//
//   { FormatVersion = 1;
//     Items = { KEY = { Type = "Integer" | "String"; Value = ...;
//                       Client = "..."; Locked = true | false; }; ... }; }
//
// read strictly (any other shape is refused with the reason) and written
// atomically with mode 0600, since it holds accounting codes.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CoreFoundation/CFInternal.h"
#include "PMPrinting.h"
#include "Printing/TicketStore.h"

namespace platform_printing {
namespace {

// Loads tickets from XML property-list files and saves them back. A load runs readFile, the
// CoreFoundation XML parser, parseSettings with parseItem for each record, and lastly
// ticketStoreAdd, so a file refused at any stage creates no ticket. A save copies the items out of
// the table, builds the list with createSettingsPlist, and writes it under a narrowed umask
// followed by a chmod. The key and type names the writer uses must match those the reader checks.
const SInt64 kFormatVersion = 1;
const char *const kTypeInteger = "Integer";
const char *const kTypeString = "String";
// Settings files are a few hundred bytes; anything this big is not one.
const long kMaxFileBytes = 16L * 1024 * 1024;

// The NULL test also covers a missing key, which CFDictionaryGetValue reports as NULL.
bool isString(CFTypeRef v) { return v != nullptr && CFGetTypeID(v) == CFStringGetTypeID(); }
bool isDictionary(CFTypeRef v) { return v != nullptr && CFGetTypeID(v) == CFDictionaryGetTypeID(); }

// A whole number that fits SInt64 (not a real).
bool integerOf(CFTypeRef v, SInt64 *out) {
  if (v == nullptr || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  CFNumberRef n = static_cast<CFNumberRef>(v);
  // Whole numbers only, so a FormatVersion written as the real 1.0 is refused too.
  if (CFNumberIsFloatType(n)) return false;
  return CFNumberGetValue(n, kCFNumberSInt64Type, out) != 0;
}

// Reads the whole file; on failure the status and the message.
OSStatus readFile(const char *path, std::vector<UInt8> *bytes, std::string *message) {
  FILE *f = std::fopen(path, "rb");
  if (f == nullptr) {
    // errno is saved at once, since building the message may change it.
    int err = errno;
    *message = std::string(path) + (err == ENOENT ? ": no such file" : ": cannot open: " + std::string(std::strerror(err)));
    return err == ENOENT ? static_cast<OSStatus>(fnfErr) : static_cast<OSStatus>(ioErr);
  }
  struct stat st;
  // fstat asks about the stream already open, so the file checked is the one read. The size is
  // used as a byte count below, which holds for regular files but not for directories or devices.
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(f);
    *message = std::string(path) + ": not a regular file";
    return ioErr;
  }
  // Tested before the buffer is sized, so an oversized file costs no memory. Exactly 16777216
  // bytes still pass; one more is refused.
  if (st.st_size > kMaxFileBytes) {
    std::fclose(f);
    *message = std::string(path) + ": not a print-settings file: too large";
    return kPMInvalidValue;
  }
  bytes->resize(static_cast<size_t>(st.st_size));
  // An empty file skips the read and returns noErr with no bytes, which leaves it to the
  // property-list parser to judge.
  size_t got = bytes->empty() ? 0 : std::fread(bytes->data(), 1, bytes->size(), f);
  // Getting fewer bytes than fstat promised, as when the file shrinks meanwhile, counts as a
  // failed read. ferror needs the open stream, so it comes before fclose.
  bool failed = std::ferror(f) != 0 || got != bytes->size();
  std::fclose(f);
  if (failed) {
    *message = std::string(path) + ": cannot read";
    return ioErr;
  }
  return noErr;
}

// Checks one item's record and turns it into a TicketItem; the reason
// when it is not one.
bool parseItem(const std::string &key, CFTypeRef record, TicketItem *item, std::string *reason) {
  if (!isDictionary(record)) {
    *reason = "item \"" + key + "\" is not a dictionary";
    return false;
  }
  CFDictionaryRef dict = static_cast<CFDictionaryRef>(record);
  CFTypeRef type = CFDictionaryGetValue(dict, CFSTR("Type"));
  CFTypeRef value = CFDictionaryGetValue(dict, CFSTR("Value"));
  CFTypeRef client = CFDictionaryGetValue(dict, CFSTR("Client"));
  CFTypeRef locked = CFDictionaryGetValue(dict, CFSTR("Locked"));
  // A missing key shows as NULL and an extra one as a count above 4, so an accepted record holds
  // these four and nothing else.
  if (CFDictionaryGetCount(dict) != 4 || !isString(type) || value == nullptr || !isString(client) ||
      locked == nullptr || CFGetTypeID(locked) != CFBooleanGetTypeID()) {
    *reason = "item \"" + key + "\" must hold exactly Type, Value, Client and Locked";
    return false;
  }
  std::string typeName = PlatformCFStringGetCText(static_cast<CFStringRef>(type));
  if (typeName == kTypeInteger) {
    SInt64 n = 0;
    // n is compared only after integerOf has filled it. The bounds are inclusive: -2147483648
    // passes and -2147483649 does not.
    if (!integerOf(value, &n) || n < INT32_MIN || n > INT32_MAX) {
      *reason = "item \"" + key + "\" needs a 32-bit integer Value";
      return false;
    }
    item->type = kPlatformTicketItemSInt32;
    item->intValue = static_cast<SInt32>(n);
  } else if (typeName == kTypeString) {
    if (!isString(value)) {
      *reason = "item \"" + key + "\" needs a string Value";
      return false;
    }
    item->type = kPlatformTicketItemString;
    item->stringValue = PlatformCFStringGetCText(static_cast<CFStringRef>(value));
  } else {
    *reason = "item \"" + key + "\" has the unknown Type \"" + typeName + "\"";
    return false;
  }
  // Only an accepted record gets this far; the refusals above return before they change item.
  item->client = PlatformCFStringGetCText(static_cast<CFStringRef>(client));
  item->locked = CFBooleanGetValue(static_cast<CFBooleanRef>(locked)) != 0;
  return true;
}

// Checks the whole property list; the items, or the reason it is refused.
bool parseSettings(CFPropertyListRef plist, TicketItems *items, std::string *reason) {
  if (!isDictionary(plist)) {
    *reason = "the top level is not a dictionary";
    return false;
  }
  CFDictionaryRef top = static_cast<CFDictionaryRef>(plist);
  SInt64 version = 0;
  // A missing key, a string and a real all end here, so the message is the same for each.
  if (!integerOf(CFDictionaryGetValue(top, CFSTR("FormatVersion")), &version)) {
    *reason = "no FormatVersion";
    return false;
  }
  // Checked ahead of Items, so a file of another version is refused for its version and not for a
  // layout this reader does not know.
  if (version != kFormatVersion) {
    *reason = "FormatVersion " + std::to_string(version) + " is not supported";
    return false;
  }
  CFTypeRef itemsValue = CFDictionaryGetValue(top, CFSTR("Items"));
  if (!isDictionary(itemsValue)) {
    *reason = "no Items dictionary";
    return false;
  }
  // Both keys were found above, so a count of 2 rules out any others.
  if (CFDictionaryGetCount(top) != 2) {
    *reason = "unexpected keys beside FormatVersion and Items";
    return false;
  }
  CFDictionaryRef itemsDict = static_cast<CFDictionaryRef>(itemsValue);
  CFIndex count = CFDictionaryGetCount(itemsDict);
  std::vector<const void *> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  if (count > 0) CFDictionaryGetKeysAndValues(itemsDict, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    std::string key;
    if (!keyFromCFString(static_cast<CFStringRef>(keys[static_cast<size_t>(i)]), &key)) {
      *reason = "an item key is empty or not a string";
      return false;
    }
    TicketItem item;
    // One bad record refuses the whole file; the caller then drops the items gathered so far.
    if (!parseItem(key, values[static_cast<size_t>(i)], &item, reason)) return false;
    (*items)[key] = std::move(item);
  }
  return true;
}

// Builds the property list of a ticket's items; NULL when short of memory.
CFMutableDictionaryRef createSettingsPlist(const TicketItems &items) {
  CFMutableDictionaryRef top =
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFMutableDictionaryRef itemsDict =
      CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SInt64 version = kFormatVersion;
  CFNumberRef versionNumber = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &version);
  bool ok = top != nullptr && itemsDict != nullptr && versionNumber != nullptr;
  if (ok) {
    CFDictionarySetValue(top, CFSTR("FormatVersion"), versionNumber);
    // top retains itemsDict and does not copy it, so the records added in the loop below show up
    // under Items.
    CFDictionarySetValue(top, CFSTR("Items"), itemsDict);
  }
  for (auto it = items.begin(); ok && it != items.end(); ++it) {
    const TicketItem &item = it->second;
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, it->first.c_str(), kCFStringEncodingUTF8);
    CFStringRef client = CFStringCreateWithCString(kCFAllocatorDefault, item.client.c_str(), kCFStringEncodingUTF8);
    CFTypeRef value =
        item.type == kPlatformTicketItemSInt32
            ? static_cast<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &item.intValue))
            : static_cast<CFTypeRef>(
                  CFStringCreateWithCString(kCFAllocatorDefault, item.stringValue.c_str(), kCFStringEncodingUTF8));
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    // ok also guards the next turn of the loop, so the first failed creation stops it once this
    // turn's objects have been released.
    ok = key != nullptr && client != nullptr && value != nullptr && record != nullptr;
    if (ok) {
      CFDictionarySetValue(record, CFSTR("Type"),
                           item.type == kPlatformTicketItemSInt32 ? CFSTR("Integer") : CFSTR("String"));
      CFDictionarySetValue(record, CFSTR("Value"), value);
      CFDictionarySetValue(record, CFSTR("Client"), client);
      CFDictionarySetValue(record, CFSTR("Locked"), item.locked ? kCFBooleanTrue : kCFBooleanFalse);
      CFDictionarySetValue(itemsDict, key, record);
    }
    for (CFTypeRef made : {static_cast<CFTypeRef>(key), static_cast<CFTypeRef>(client), value,
                           static_cast<CFTypeRef>(record)})
      if (made != nullptr) CFRelease(made);
  }
  // Only the creation references go here; on success top still holds both objects.
  if (versionNumber != nullptr) CFRelease(versionNumber);
  if (itemsDict != nullptr) CFRelease(itemsDict);
  // A half-built list is dropped, and the references top holds go with it, so NULL is the only
  // sign of failure.
  if (!ok && top != nullptr) {
    CFRelease(top);
    top = nullptr;
  }
  return top;
}

}  // namespace
}  // namespace platform_printing

using namespace platform_printing;

// Loads a print-settings file into a new ticket; see PMPrinting.h.
extern "C" PLATFORM_API OSStatus PlatformTicketCreateFromFile(const char *path, PMTicketRef *outTicket,
                                                              CFStringRef *error) {
  if (path == nullptr || outTicket == nullptr) {
    PlatformSetError(error, "no print-settings file named");
    return paramErr;
  }
  std::vector<UInt8> bytes;
  std::string message;
  OSStatus status = readFile(path, &bytes, &message);
  if (status != noErr) {
    PlatformSetError(error, message);
    return status;
  }

  CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
  if (data == nullptr) {
    PlatformSetError(error, std::string(path) + ": out of memory");
    return memFullErr;
  }
  // The parser may leave an owned string here, so it is released on both the failing and the
  // successful path.
  CFStringRef parseError = nullptr;
  CFPropertyListRef plist =
      CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable, &parseError);
  CFRelease(data);
  if (plist == nullptr) {
    std::string why = parseError != nullptr ? PlatformCFStringGetCText(parseError) : "not a property list";
    if (parseError != nullptr) CFRelease(parseError);
    PlatformSetError(error, std::string(path) + ": not a print-settings file: " + why);
    return kPMInvalidValue;
  }
  if (parseError != nullptr) CFRelease(parseError);

  TicketItems items;
  std::string reason;
  bool ok = parseSettings(plist, &items, &reason);
  // parseItem copied text and numbers out of the list, so items no longer needs it; releasing
  // before the test of ok covers both outcomes.
  CFRelease(plist);
  if (!ok) {
    PlatformSetError(error, std::string(path) + ": not a print-settings file: " + reason);
    return kPMInvalidValue;
  }
  // Adding comes last, so a handle is used up only for a file that was accepted in full.
  PMTicketRef ticket = ticketStoreAdd(std::move(items));
  if (ticket == 0) {
    PlatformSetError(error, std::string(path) + ": no ticket handles left");
    return memFullErr;
  }
  *outTicket = ticket;
  return noErr;
}

// Saves a ticket's items to a print-settings file, atomically, mode 0600.
extern "C" PLATFORM_API OSStatus PlatformTicketWriteToFile(PMTicketRef ticket, const char *path,
                                                           CFStringRef *error) {
  if (path == nullptr) {
    PlatformSetError(error, "no print-settings file named");
    return paramErr;
  }
  // A snapshot, so the ticket table is not locked while the file is written.
  TicketItems items;
  if (!ticketStoreCopyItems(ticket, &items)) {
    PlatformSetError(error, std::string(path) + ": no such ticket to save");
    return kPMInvalidTicket;
  }
  CFMutableDictionaryRef plist = createSettingsPlist(items);
  if (plist == nullptr) {
    PlatformSetError(error, std::string(path) + ": out of memory");
    return memFullErr;
  }
  // The temporary file is created under the process's umask; narrowing it
  // for the write makes the file private from its first byte rather than
  // after a chmod.  The host runs this on its only thread.
  mode_t oldMask = umask(077);
  CFStringRef writeError = nullptr;
  OSStatus status = PlatformPropertyListWriteToFile(plist, path, &writeError);
  // Restored before status is looked at, so the returns below do not leave the process with the
  // narrow mask. Under 077 a file asked for with mode 0666 comes out as 0600.
  umask(oldMask);
  CFRelease(plist);
  if (status != noErr) {
    // The writer's message is handed over together with its reference, so the caller releases it
    // and this function must not.
    if (error != nullptr && writeError != nullptr) {
      *error = writeError;
    } else {
      if (writeError != nullptr) CFRelease(writeError);
      PlatformSetError(error, std::string(path) + ": cannot write");
    }
    return status;
  }
  if (writeError != nullptr) CFRelease(writeError);
  // A writer that kept an older file's mode would leave it readable.
  if (chmod(path, 0600) != 0) {
    // The new contents are already in place at this point, so ioErr from here does not mean that
    // the old file survived.
    PlatformSetError(error, std::string(path) + ": cannot make private: " + std::strerror(errno));
    return ioErr;
  }
  return noErr;
}
