// UUIDs: parsed from and printed as strings, compared by their bytes, and
// process-wide constant UUIDs per byte pattern.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "CFInternal.h"

// Wraps 16 bytes in a CF object and converts them to and from the hyphenated text form. Text
// enters through parseUUID and leaves through uuidText, while equality and hash work on the bytes,
// so the letter case of the source text makes no difference. CFUUIDCreateFromUUIDBytes makes a new
// object at each call; CFUUIDGetConstantUUIDWithBytes looks in a table under a lock and returns
// the same object for the same bytes.
struct __CFUUID : CFRuntimeBase {
  CFUUIDBytes bytes;
};

namespace {

using ByteArray = std::array<UInt8, 16>;

ByteArray toArray(const CFUUIDBytes &bytes) {
  ByteArray a;
  // Relies on CFUUIDBytes being 16 bytes laid out in order, so that index 0 is the first byte
  // printed.
  memcpy(a.data(), &bytes, a.size());
  return a;
}

bool uuidEqual(const CFRuntimeBase *a, const CFRuntimeBase *b) {
  return memcmp(&static_cast<const __CFUUID *>(a)->bytes, &static_cast<const __CFUUID *>(b)->bytes,
                sizeof(CFUUIDBytes)) == 0;
}

CFHashCode uuidHash(const CFRuntimeBase *obj) {
  ByteArray a = toArray(static_cast<const __CFUUID *>(obj)->bytes);
  CFHashCode h = 1469598103934665603ull;
  // Each byte is mixed in before the multiplication, so the order of the bytes matters as well as
  // their values.
  for (UInt8 b : a) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return h;
}

std::string uuidText(const CFUUIDBytes &bytes) {
  ByteArray b = toArray(bytes);
  // 32 digits, 4 hyphens and the terminating NUL make 37.
  char text[37];
  snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2],
           b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string uuidDescribe(const CFRuntimeBase *obj) { return uuidText(static_cast<const __CFUUID *>(obj)->bytes); }

int hexValue(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", either case, nothing around it.
bool parseUUID(std::u16string_view text, CFUUIDBytes *out) {
  if (text.size() != 36) return false;
  ByteArray bytes{};
  size_t n = 0;
  for (size_t i = 0; i < 36;) {
    // The groups between the hyphens have even lengths, so a pair of digits does not straddle one.
    // The last pair starts at 34, which keeps i + 1 inside the 36 characters, and the 32 digits
    // fill exactly 16 bytes.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      i++;
      continue;
    }
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    // "7F" gives 7 << 4 | 15, which is 127.
    bytes[n++] = static_cast<UInt8>(hi << 4 | lo);
    i += 2;
  }
  // Reached after the whole text has passed, so a failed parse leaves out as it was.
  memcpy(out, bytes.data(), sizeof *out);
  return true;
}

struct ConstantUUIDs {
  std::mutex lock;
  std::map<ByteArray, __CFUUID *> table;
};

// Never destroyed: the constants stay reachable until the process ends.
ConstantUUIDs &constantUUIDs() {
  static ConstantUUIDs *uuids = new ConstantUUIDs;
  return *uuids;
}

}  // namespace

extern const CFRuntimeClass kCFUUIDClass = {"CFUUID", CFRuntimeDelete<__CFUUID>, uuidEqual, uuidHash, uuidDescribe};

extern "C" {

CFTypeID CFUUIDGetTypeID(void) { return kCFRuntimeUUIDTypeID; }

CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr) {
  CFUUIDBytes bytes;
  // The type is checked before the string is read. The temporary UTF-16 string lives until the end
  // of this expression, long enough for the view that parseUUID takes of it.
  if (!CFRuntimeIsA(uuidStr, kCFRuntimeStringTypeID) || !parseUUID(PlatformCFStringGetUTF16(uuidStr), &bytes))
    return nullptr;
  return CFUUIDCreateFromUUIDBytes(alloc, bytes);
}

CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef, CFUUIDBytes bytes) {
  __CFUUID *uuid = CFRuntimeCreate<__CFUUID>(kCFRuntimeUUIDTypeID);
  if (uuid) uuid->bytes = bytes;
  return uuid;
}

CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef, UInt8 byte0, UInt8 byte1, UInt8 byte2, UInt8 byte3,
                                         UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7, UInt8 byte8, UInt8 byte9,
                                         UInt8 byte10, UInt8 byte11, UInt8 byte12, UInt8 byte13, UInt8 byte14,
                                         UInt8 byte15) {
  ByteArray key = {byte0, byte1, byte2,  byte3,  byte4,  byte5,  byte6,  byte7,
                   byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15};
  ConstantUUIDs &uuids = constantUUIDs();
  // Held over both the search and the insertion; otherwise two threads could each make an object
  // for the same bytes.
  std::lock_guard<std::mutex> guard(uuids.lock);
  auto found = uuids.table.find(key);
  if (found != uuids.table.end()) return found->second;
  // Constants never fail on the allocation fault seam: callers do not
  // check them.
  __CFUUID *uuid = new __CFUUID;
  uuid->typeID = kCFRuntimeUUIDTypeID;
  // The table hands this pointer to later callers as well, so the object must outlast the caller
  // that first asked for it.
  uuid->retainCount = kCFRuntimeImmortal;
  memcpy(&uuid->bytes, key.data(), sizeof uuid->bytes);
  uuids.table.emplace(key, uuid);
  return uuid;
}

CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid) {
  // A missing or foreign object gives 16 zero bytes, as there is no other way to report it here.
  if (!CFRuntimeIsA(uuid, kCFRuntimeUUIDTypeID)) return CFUUIDBytes{};
  return uuid->bytes;
}

CFStringRef CFUUIDCreateString(CFAllocatorRef, CFUUIDRef uuid) {
  if (!CFRuntimeIsA(uuid, kCFRuntimeUUIDTypeID)) return nullptr;
  return PlatformCFStringCreateWithUTF8(uuidText(uuid->bytes));
}

}  // extern "C"
