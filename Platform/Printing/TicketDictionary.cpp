// The dictionary form of a ticket's items, as a settings file keeps them:
//
//   { KEY = { Type = "Integer" | "String"; Value = ...;
//             Client = "..."; Locked = true | false; }; ... }
//
// read strictly (any other shape is refused with the reason).
#include <string>
#include <vector>

#include "CoreFoundation/CFInternal.h"
#include "PMPrinting.h"
#include "Printing/TicketStore.h"

namespace platform_printing {
namespace {

// Turns a ticket's items into a CoreFoundation dictionary and back, and duplicates tickets. Going
// out, ticketStoreCopyItems takes a snapshot that createItemsDictionary converts. Coming in,
// parseItems hands each record to parseItem, and ticketStoreAdd sees the result only once every
// record has passed, so a refused dictionary leaves no ticket behind. What the writer puts into a
// record has to stay readable by parseItem.
const char *const kTypeInteger = "Integer";
const char *const kTypeString = "String";

// CFDictionaryGetValue gives NULL for a missing key and CFGetTypeID needs a real object, so NULL
// is tested first.
bool isString(CFTypeRef v) { return v != nullptr && CFGetTypeID(v) == CFStringGetTypeID(); }
bool isDictionary(CFTypeRef v) { return v != nullptr && CFGetTypeID(v) == CFDictionaryGetTypeID(); }

// A whole number that fits SInt64 (not a real).
bool integerOf(CFTypeRef v, SInt64 *out) {
  if (v == nullptr || CFGetTypeID(v) != CFNumberGetTypeID()) return false;
  CFNumberRef n = static_cast<CFNumberRef>(v);
  // A real is refused even when it has no fraction, so 3.0 does not pass for 3.
  if (CFNumberIsFloatType(n)) return false;
  return CFNumberGetValue(n, kCFNumberSInt64Type, out) != 0;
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
  // Four non-null lookups plus a count of 4 leave no room for other keys, so a fifth key is
  // refused just as a missing one is. Locked has to be a CFBoolean; the number 1 does not do.
  if (CFDictionaryGetCount(dict) != 4 || !isString(type) || value == nullptr || !isString(client) ||
      locked == nullptr || CFGetTypeID(locked) != CFBooleanGetTypeID()) {
    *reason = "item \"" + key + "\" must hold exactly Type, Value, Client and Locked";
    return false;
  }
  std::string typeName = PlatformCFStringGetCText(static_cast<CFStringRef>(type));
  if (typeName == kTypeInteger) {
    SInt64 n = 0;
    // Read as 64 bits first so that the range test sees the true value: 2147483648 is refused here
    // instead of being changed by the cast below.
    if (!integerOf(value, &n) || n < INT32_MIN || n > INT32_MAX) {
      *reason = "item \"" + key + "\" needs a 32-bit integer Value";
      return false;
    }
    item->type = kPlatformTicketItemSInt32;
    item->intValue = static_cast<SInt32>(n);
  } else if (typeName == kTypeString) {
    item->type = kPlatformTicketItemString;
    if (isString(value)) {
      item->stringValue = PlatformCFStringGetCText(static_cast<CFStringRef>(value));
    } else if (CFGetTypeID(value) == CFDataGetTypeID()) {
      // Text that XML cannot hold comes as its UTF-8 bytes.
      CFDataRef data = static_cast<CFDataRef>(value);
      std::string bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                        static_cast<size_t>(CFDataGetLength(data)));
      // A NUL is valid UTF-8 but would cut the text short wherever it is passed on through
      // c_str().
      if (!PlatformUTF8IsValid(bytes.data(), bytes.size()) || bytes.find('\0') != std::string::npos) {
        *reason = "item \"" + key + "\" holds bytes that are not UTF-8 text";
        return false;
      }
      item->stringValue = std::move(bytes);
    } else {
      *reason = "item \"" + key + "\" needs a string Value";
      return false;
    }
  } else {
    *reason = "item \"" + key + "\" has the unknown Type \"" + typeName + "\"";
    return false;
  }
  item->client = PlatformCFStringGetCText(static_cast<CFStringRef>(client));
  item->locked = CFBooleanGetValue(static_cast<CFBooleanRef>(locked)) != 0;
  return true;
}

// Checks a whole items dictionary; the items, or the reason it is refused.
bool parseItems(CFDictionaryRef itemsDict, TicketItems *items, std::string *reason) {
  CFIndex count = CFDictionaryGetCount(itemsDict);
  std::vector<const void *> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  // The arrays receive borrowed pointers, good while itemsDict lives, so nothing in them is
  // released here.
  if (count > 0) CFDictionaryGetKeysAndValues(itemsDict, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) {
    std::string key;
    CFTypeRef keyObject = keys[static_cast<size_t>(i)];
    if (!isString(keyObject) || !keyFromCFString(static_cast<CFStringRef>(keyObject), &key)) {
      *reason = "an item key is empty or not a string";
      return false;
    }
    TicketItem item;
    // The first bad record ends the parse. Items already added stay in the map, so the caller must
    // discard it on false.
    if (!parseItem(key, values[static_cast<size_t>(i)], &item, reason)) return false;
    (*items)[key] = std::move(item);
  }
  return true;
}

// Builds the items dictionary of a ticket's items; NULL when short of memory.
CFMutableDictionaryRef createItemsDictionary(const TicketItems &items) {
  CFMutableDictionaryRef itemsDict = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                               &kCFTypeDictionaryValueCallBacks);
  // Once ok turns false the loop stops, and the cleanup at the end drops the half-filled
  // dictionary.
  bool ok = itemsDict != nullptr;
  for (auto it = items.begin(); ok && it != items.end(); ++it) {
    const TicketItem &item = it->second;
    if (item.type == kPlatformTicketItemData) continue;  // not part of the dictionary form
    CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, it->first.c_str(), kCFStringEncodingUTF8);
    CFStringRef client = CFStringCreateWithCString(kCFAllocatorDefault, item.client.c_str(), kCFStringEncodingUTF8);
    // Text that XML cannot hold (control characters, U+FFFE, U+FFFF) goes
    // as its UTF-8 bytes, which the reader turns back into the text.
    CFTypeRef value =
        item.type == kPlatformTicketItemSInt32
            ? static_cast<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &item.intValue))
        : PlatformXMLCanHold(item.stringValue)
            ? static_cast<CFTypeRef>(
                  CFStringCreateWithCString(kCFAllocatorDefault, item.stringValue.c_str(), kCFStringEncodingUTF8))
            : static_cast<CFTypeRef>(CFDataCreate(kCFAllocatorDefault,
                                                  reinterpret_cast<const UInt8 *>(item.stringValue.data()),
                                                  static_cast<CFIndex>(item.stringValue.size())));
    CFMutableDictionaryRef record = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                                              &kCFTypeDictionaryValueCallBacks);
    // All four objects are made before any is checked, so one test and one release loop cover each
    // combination of failures.
    ok = key != nullptr && client != nullptr && value != nullptr && record != nullptr;
    if (ok) {
      // These literals must match kTypeInteger and kTypeString; CFSTR takes only a string literal,
      // so the constants cannot be used here.
      CFDictionarySetValue(record, CFSTR("Type"),
                           item.type == kPlatformTicketItemSInt32 ? CFSTR("Integer") : CFSTR("String"));
      CFDictionarySetValue(record, CFSTR("Value"), value);
      CFDictionarySetValue(record, CFSTR("Client"), client);
      CFDictionarySetValue(record, CFSTR("Locked"), item.locked ? kCFBooleanTrue : kCFBooleanFalse);
      CFDictionarySetValue(itemsDict, key, record);
    }
    // The dictionaries retain what they are given, so the creation references are dropped on
    // success as well as on failure.
    for (CFTypeRef made :
         {static_cast<CFTypeRef>(key), static_cast<CFTypeRef>(client), value, static_cast<CFTypeRef>(record)})
      if (made != nullptr) CFRelease(made);
  }
  if (!ok && itemsDict != nullptr) {
    CFRelease(itemsDict);
    itemsDict = nullptr;
  }
  return itemsDict;
}

}  // namespace
}  // namespace platform_printing

using namespace platform_printing;

// Duplicates the items whole, with data items, clients and locked flags, unlike a trip through the
// dictionary form, which leaves data items out. Later writes to one ticket do not show in the
// other.
extern "C" PLATFORM_API OSStatus PlatformTicketCreateCopy(PMTicketRef ticket, PMTicketRef *outTicket) {
  if (outTicket == nullptr) return paramErr;
  TicketItems items;
  if (!ticketStoreCopyItems(ticket, &items)) return kPMInvalidTicket;
  PMTicketRef copy = ticketStoreAdd(std::move(items));
  if (copy == 0) return memFullErr;
  *outTicket = copy;
  return noErr;
}

// The caller owns the result. NULL means an unknown ticket or a lack of memory; a ticket with no
// items, or with data items only, gives an empty dictionary instead.
extern "C" PLATFORM_API CFDictionaryRef PlatformTicketCopyItemsDictionary(PMTicketRef ticket) {
  TicketItems items;
  if (!ticketStoreCopyItems(ticket, &items)) return nullptr;
  return createItemsDictionary(items);
}

extern "C" PLATFORM_API OSStatus PlatformTicketCreateFromItemsDictionary(CFDictionaryRef items, PMTicketRef *outTicket,
                                                                         CFStringRef *error) {
  if (items == nullptr || outTicket == nullptr) {
    PlatformSetError(error, "no items to make a ticket of");
    return paramErr;
  }
  // The declared type does not prove what object was passed, so it is checked before parseItems
  // calls dictionary functions on it.
  if (!isDictionary(items)) {
    PlatformSetError(error, "the items are not a dictionary");
    return kPMInvalidValue;
  }
  TicketItems parsed;
  std::string reason;
  if (!parseItems(items, &parsed, &reason)) {
    PlatformSetError(error, reason);
    return kPMInvalidValue;
  }
  PMTicketRef ticket = ticketStoreAdd(std::move(parsed));
  if (ticket == 0) {
    PlatformSetError(error, "no ticket handles left");
    return memFullErr;
  }
  *outTicket = ticket;
  return noErr;
}
