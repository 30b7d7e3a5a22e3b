// Icon Services: reading icon family files and making icon references
// from icon family data.  Every length in the data is checked before it is
// trusted.

#include "IconServices.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "Files/FilePaths.h"
#include "ImageDecoding.h"
#include "MacMemory.h"
#include "PlatformHost.h"

// Loads icon family data from a file into a handle, and turns family data in memory into counted
// icon references whose elements can be looked up by type. Both routes run the same structural
// check first, so the loop that splits a family into elements can follow the lengths without
// checking again. A new reference joins a mutex-guarded set of live ones. Acquiring and releasing
// change its count under that mutex, and the release that brings it to zero removes the reference
// and frees it with its copied data.
struct OpaqueIconRef {
  struct Element {
    OSType type;
    // The payload alone, without the element's 8-byte header.
    std::vector<UInt8> data;
  };
  // The first owner is the caller that receives the new reference.
  UInt16 owners = 1;
  std::vector<Element> elements;
};

namespace {

constexpr size_t kMaxIconFileBytes = 16u << 20;
// A 4-byte type and a 4-byte length, for the family and for each element alike; the lengths
// include this header.
constexpr size_t kHeaderBytes = 8;

UInt32 BigEndian32(const UInt8 *p) {
  return (static_cast<UInt32>(p[0]) << 24) | (static_cast<UInt32>(p[1]) << 16) | (static_cast<UInt32>(p[2]) << 8) |
         p[3];
}

// The length that the family's header declares, when the whole family is
// well formed within size bytes: the magic, a declared length that fits,
// and elements that exactly fill it.  0 otherwise.
size_t CheckedFamilyLength(const UInt8 *data, size_t size) {
  if (!data || size < kHeaderBytes || BigEndian32(data) != kIconFamilyType) return 0;
  size_t declared = BigEndian32(data + 4);
  // Bytes after the declared length are tolerated, but the returned length leaves them out.
  if (declared < kHeaderBytes || declared > size) return 0;
  size_t at = kHeaderBytes;
  while (at < declared) {
    if (declared - at < kHeaderBytes) return 0;
    size_t length = BigEndian32(data + at + 4);
    // The minimum keeps the loop moving, as a length of 0 would never advance it. Comparing with
    // what remains avoids overflow: in a family of 28 bytes, a first element of 20 ends exactly at
    // 28, while one of 24 exceeds the 20 left and is refused.
    if (length < kHeaderBytes || length > declared - at) return 0;
    at += length;
  }
  return declared;
}

std::mutex gLiveMutex;
std::unordered_set<IconRef> &LiveIcons() {
  // Never destroyed: releases may come from other objects' destructors
  // while the process exits.
  static auto *live = new std::unordered_set<IconRef>;
  return *live;
}

bool IsLive(IconRef ref) {
  if (!ref) return false;
  std::lock_guard<std::mutex> lock(gLiveMutex);
  return LiveIcons().count(ref) != 0;
}

}  // namespace

extern "C" {

PLATFORM_API OSErr ReadIconFile(const FSSpec *theFile, IconFamilyHandle *iconFamily) {
  if (!theFile || !iconFamily) return paramErr;
  std::string path;
  OSErr err = platform_files::SpecPath(theFile, &path);
  if (err != noErr) return err;
  std::string bytes;
  bool tooLarge;
  if (!platform_images::ReadWholeFile(path, kMaxIconFileBytes, &bytes, &tooLarge))
    return tooLarge ? static_cast<OSErr>(kIconServicesBadFormatErr) : static_cast<OSErr>(fnfErr);
  size_t length = CheckedFamilyLength(reinterpret_cast<const UInt8 *>(bytes.data()), bytes.size());
  if (length == 0) return kIconServicesBadFormatErr;

  // A non-null handle from the caller is resized and reused; a null one is replaced by a new
  // handle. The data was checked before this, so a malformed file leaves the caller's handle
  // untouched.
  Handle handle = reinterpret_cast<Handle>(*iconFamily);
  if (handle) {
    Size before = GetHandleSize(handle);
    SetHandleSize(handle, static_cast<Size>(length));
    if (MemError() != noErr || GetHandleSize(handle) != static_cast<Size>(length)) {
      // Nothing has been copied yet, so a failed resize only has to ask for the old size back.
      if (GetHandleSize(handle) != before) SetHandleSize(handle, before);
      return memFullErr;
    }
  } else {
    handle = NewHandle(static_cast<Size>(length));
    if (!handle) return memFullErr;
  }
  // The handle is dereferenced only now, because resizing may move its block.
  memcpy(*handle, bytes.data(), length);
  *iconFamily = reinterpret_cast<IconFamilyHandle>(handle);
  return noErr;
}

PLATFORM_API OSErr GetIconRefFromIconFamilyPtr(const IconFamilyResource *iconFamily, Size size, IconRef *theIconRef) {
  if (!theIconRef) return paramErr;
  *theIconRef = nullptr;
  if (!iconFamily || size < 0) return paramErr;
  const UInt8 *data = reinterpret_cast<const UInt8 *>(iconFamily);
  size_t length = CheckedFamilyLength(data, static_cast<size_t>(size));
  if (length == 0) return kIconServicesBadFormatErr;

  if (PlatformAllocationFails()) return memFullErr;
  OpaqueIconRef *ref = new (std::nothrow) OpaqueIconRef();
  if (!ref) return memFullErr;
  for (size_t at = kHeaderBytes; at < length;) {
    size_t elementLength = BigEndian32(data + at + 4);
    // An element of length 8 becomes an empty vector. Repeated types are all kept, in file order.
    ref->elements.push_back(OpaqueIconRef::Element{
        BigEndian32(data + at), std::vector<UInt8>(data + at + kHeaderBytes, data + at + elementLength)});
    at += elementLength;
  }
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    LiveIcons().insert(ref);
  }
  *theIconRef = ref;
  return noErr;
}

PLATFORM_API OSErr AcquireIconRef(IconRef theIconRef) {
  // The lock covers both the lookup and the increment, so a release on another thread cannot free
  // the reference in between.
  std::lock_guard<std::mutex> lock(gLiveMutex);
  if (!theIconRef || !LiveIcons().count(theIconRef)) return kIconServicesBadRefErr;
  // One more owner would wrap the 16-bit count from 65535 to 0.
  if (theIconRef->owners == 0xFFFF) return paramErr;
  ++theIconRef->owners;
  return noErr;
}

PLATFORM_API OSErr ReleaseIconRef(IconRef theIconRef) {
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    if (!theIconRef || !LiveIcons().count(theIconRef)) return kIconServicesBadRefErr;
    // Other owners remain, so the reference stays in the set.
    if (--theIconRef->owners > 0) return noErr;
    LiveIcons().erase(theIconRef);
  }
  delete theIconRef;
  return noErr;
}

PLATFORM_API OSErr GetIconRefOwners(IconRef theIconRef, UInt16 *owners) {
  if (!owners) return paramErr;
  std::lock_guard<std::mutex> lock(gLiveMutex);
  if (!theIconRef || !LiveIcons().count(theIconRef)) return kIconServicesBadRefErr;
  *owners = theIconRef->owners;
  return noErr;
}

PLATFORM_API ItemCount PlatformIconRefGetElementCount(IconRef theIconRef) {
  // A reference that is not live counts as 0, the same answer as for a family without elements.
  if (!IsLive(theIconRef)) return 0;
  return theIconRef->elements.size();
}

PLATFORM_API Boolean PlatformIconRefGetElement(IconRef theIconRef, OSType elementType, const UInt8 **data, Size *size) {
  if (!IsLive(theIconRef)) return false;
  // The first element of the type wins when there are several.
  for (const OpaqueIconRef::Element &element : theIconRef->elements) {
    if (element.type != elementType) continue;
    // The pointer is borrowed from the reference's own storage and is good only until the last
    // release; either output may be null.
    if (data) *data = element.data.data();
    if (size) *size = static_cast<Size>(element.data.size());
    return true;
  }
  return false;
}

}  // extern "C"
