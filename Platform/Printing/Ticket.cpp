// Tickets: the table of handles, typed items with their client and locked
// flag (integers, strings, data), the readers and writers the plug-in calls and the host-side
// enumeration.
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>

#include "CoreFoundation/CFInternal.h"
#include "PMPrinting.h"
#include "Printing/TicketStore.h"

namespace platform_printing {
namespace {

// Keeps tickets in one process-wide table that maps an integer handle to typed items, so callers
// hold handles and not pointers. The setters build a complete TicketItem and pass it to storeItem,
// which alone applies the locked flag and the write fault count; the PMTicket readers go through
// findForRead, while the ticketStore functions take ready-made key bytes. gTableLock guards the
// table, the handle counter and the fault count, and it is not recursive, so a function that takes
// it must not be called with it held.
struct Ticket {
  TicketItems items;
};

// Everything runs on the dialog's thread as a rule; the lock only keeps a
// stray call from another thread from corrupting the table.
std::mutex gTableLock;
std::map<SInt32, std::unique_ptr<Ticket>> gTable;
// Handles start at 1 and only go up, so 0 is free to mean failure and a released handle is not
// given to a later ticket.
SInt32 gNextHandle = 1;
long gWritesBeforeFault = -1;

Ticket *findLocked(PMTicketRef ticket) {
  auto it = gTable.find(ticket);
  return it == gTable.end() ? nullptr : it->second.get();
}

// True when the write fault seam says this write must fail; counts the
// write otherwise.
bool writeMustFailLocked() {
  if (gWritesBeforeFault < 0) return false;
  // The count stays at 0 once it gets there: with 2 set, two writes pass and the third and later
  // ones fail until the seam is set again.
  if (gWritesBeforeFault == 0) return true;
  --gWritesBeforeFault;
  return false;
}

// Shared end of the three setters. The key and client are converted before the lock is taken. The
// checks run key, ticket, locked item, fault count, so a write refused for an earlier reason does
// not use up the count.
OSStatus storeItem(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, TicketItem item) {
  std::string keyBytes;
  if (!keyFromCFString(key, &keyBytes)) return paramErr;
  item.client = PlatformCFStringGetCText(clientID);

  std::lock_guard<std::mutex> lock(gTableLock);
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return kPMInvalidTicket;
  auto it = t->items.find(keyBytes);
  if (it != t->items.end() && it->second.locked) return kPlatformTicketItemLockedErr;
  if (writeMustFailLocked()) return kPMGeneralError;
  // Replaces the whole item, type, client and locked flag included, so a string may take the place
  // of an unlocked integer.
  t->items[keyBytes] = std::move(item);
  return noErr;
}

// Finds the top-level item under key for a reader; the status as the
// header gives it.
OSStatus findForRead(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex, CFStringRef key,
                     PlatformTicketItemType type, const TicketItem **found) {
  // The caller holds gTableLock; the pointer left in found refers into the table and is good only
  // until that lock is released.
  if (nodeType != kPMTopLevel || nodeIndex != kPMNodeIndexTop) return paramErr;
  std::string keyBytes;
  if (!keyFromCFString(key, &keyBytes)) return paramErr;
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return kPMInvalidTicket;
  auto it = t->items.find(keyBytes);
  if (it == t->items.end()) return kPMKeyNotFound;
  // Reading a string item as an integer gives kPMInvalidValue, which tells it apart from a key
  // that is not there.
  if (it->second.type != type) return kPMInvalidValue;
  *found = &it->second;
  return noErr;
}

}  // namespace

// An empty conversion result counts as failure, which keeps empty keys out of storeItem; out is
// left alone in that case.
bool keyFromCFString(CFStringRef key, std::string *out) {
  std::string bytes = PlatformCFStringGetCText(key);
  if (bytes.empty()) return false;
  *out = std::move(bytes);
  return true;
}

PMTicketRef ticketStoreAdd(TicketItems items) {
  auto ticket = std::make_unique<Ticket>();
  ticket->items = std::move(items);
  std::lock_guard<std::mutex> lock(gTableLock);
  // Stopping here keeps the increment below from overflowing; the last handle given out is
  // 2147483646.
  if (gNextHandle == std::numeric_limits<SInt32>::max()) return 0;
  SInt32 handle = gNextHandle++;
  gTable[handle] = std::move(ticket);
  return handle;
}

// Copies the whole map under the lock, so that callers can convert or save the items afterwards
// without holding it.
bool ticketStoreCopyItems(PMTicketRef ticket, TicketItems *out) {
  std::lock_guard<std::mutex> lock(gTableLock);
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return false;
  *out = t->items;
  return true;
}

// The reference is taken while the lock still keeps the item alive; the caller owns it and must
// release it.
OSStatus ticketStoreCopyData(PMTicketRef ticket, const std::string &key, CFDataRef *out) {
  std::lock_guard<std::mutex> lock(gTableLock);
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return kPMInvalidTicket;
  auto it = t->items.find(key);
  if (it == t->items.end()) return kPMKeyNotFound;
  if (it->second.type != kPlatformTicketItemData) return kPMInvalidValue;
  *out = static_cast<CFDataRef>(CFRetain(it->second.data.get()));
  return noErr;
}

OSStatus ticketStoreCopyString(PMTicketRef ticket, const std::string &key, std::string *out) {
  std::lock_guard<std::mutex> lock(gTableLock);
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return kPMInvalidTicket;
  auto it = t->items.find(key);
  if (it == t->items.end()) return kPMKeyNotFound;
  if (it->second.type != kPlatformTicketItemString) return kPMInvalidValue;
  *out = it->second.stringValue;
  return noErr;
}

}  // namespace platform_printing

using namespace platform_printing;

extern "C" PLATFORM_API OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex,
                                                   CFStringRef key, SInt32 *value) {
  if (value == nullptr) return paramErr;
  std::lock_guard<std::mutex> lock(gTableLock);
  const TicketItem *item = nullptr;
  OSStatus status = findForRead(ticket, nodeType, nodeIndex, key, kPlatformTicketItemSInt32, &item);
  if (status != noErr) return status;
  *value = item->intValue;
  return noErr;
}

extern "C" PLATFORM_API OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef clientID, CFStringRef key,
                                                   SInt32 value, Boolean locked) {
  TicketItem item;
  item.type = kPlatformTicketItemSInt32;
  item.intValue = value;
  item.locked = locked != 0;
  return storeItem(ticket, clientID, key, std::move(item));
}

extern "C" PLATFORM_API OSStatus PMTicketGetCString(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex,
                                                    CFStringRef key, UInt32 bufferSize, CFStringEncoding encoding,
                                                    char *buffer) {
  if (buffer == nullptr || bufferSize == 0) return paramErr;
  if (encoding != kCFStringEncodingUTF8 && encoding != kCFStringEncodingASCII) return paramErr;
  std::lock_guard<std::mutex> lock(gTableLock);
  const TicketItem *item = nullptr;
  OSStatus status = findForRead(ticket, nodeType, nodeIndex, key, kPlatformTicketItemString, &item);
  if (status != noErr) return status;
  const std::string &text = item->stringValue;
  // The whole text is checked, even a part that would not fit, and buffer is not touched when a
  // non-ASCII byte turns up.
  if (encoding == kCFStringEncodingASCII) {
    for (unsigned char c : text)
      if (c >= 0x80) return kPMInvalidValue;
  }
  // The terminator goes to buffer[length], so the length must stay below bufferSize. A shortened
  // text still returns noErr.
  size_t length = PlatformUTF8FitLength(text.data(), text.size(), bufferSize);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return noErr;
}

extern "C" PLATFORM_API OSStatus PMTicketSetCString(PMTicketRef ticket, CFStringRef clientID, CFStringRef key,
                                                    const char *value, Boolean locked) {
  if (value == nullptr) return kPMInvalidValue;
  size_t length = std::strlen(value);
  if (!PlatformUTF8IsValid(value, length)) return kPMInvalidValue;
  TicketItem item;
  item.type = kPlatformTicketItemString;
  item.stringValue.assign(value, length);
  item.locked = locked != 0;
  return storeItem(ticket, clientID, key, std::move(item));
}

extern "C" PLATFORM_API OSStatus PMTicketCopyCFData(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex,
                                                    CFStringRef key, CFDataRef *data) {
  if (data == nullptr) return paramErr;
  std::lock_guard<std::mutex> lock(gTableLock);
  const TicketItem *item = nullptr;
  OSStatus status = findForRead(ticket, nodeType, nodeIndex, key, kPlatformTicketItemData, &item);
  if (status != noErr) return status;
  *data = static_cast<CFDataRef>(CFRetain(item->data.get()));
  return noErr;
}

extern "C" PLATFORM_API OSStatus PMTicketSetCFData(PMTicketRef ticket, CFStringRef clientID, CFStringRef key,
                                                   CFDataRef data, Boolean locked) {
  if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return kPMInvalidValue;
  TicketItem item;
  item.type = kPlatformTicketItemData;
  // Retained, not copied: data objects do not change.
  item.data = RetainedData(data);
  item.locked = locked != 0;
  return storeItem(ticket, clientID, key, std::move(item));
}

extern "C" PLATFORM_API OSStatus PlatformTicketCreate(PMTicketRef *outTicket) {
  if (outTicket == nullptr) return paramErr;
  PMTicketRef handle = ticketStoreAdd(TicketItems());
  if (handle == 0) return memFullErr;
  *outTicket = handle;
  return noErr;
}

extern "C" PLATFORM_API void PlatformTicketRelease(PMTicketRef ticket) {
  // Declared before the lock and so destroyed after it is let go: the ticket's items are freed
  // outside gTableLock.
  std::unique_ptr<Ticket> doomed;
  std::lock_guard<std::mutex> lock(gTableLock);
  auto it = gTable.find(ticket);
  if (it == gTable.end()) return;
  doomed = std::move(it->second);
  gTable.erase(it);
}

extern "C" PLATFORM_API Boolean PlatformTicketIsValid(PMTicketRef ticket) {
  std::lock_guard<std::mutex> lock(gTableLock);
  return findLocked(ticket) != nullptr;
}

// Returns the full item count even when fewer were filled: with 5 items and a max of 2 it fills 2
// and returns 5, and a null out just counts. Items come in byte order of their keys. The pointers
// handed out belong to the table, are not retained, and hold only until the item is replaced or
// removed or the ticket is released.
extern "C" PLATFORM_API ItemCount PlatformTicketGetItems(PMTicketRef ticket, PlatformTicketItem *out, ItemCount max) {
  std::lock_guard<std::mutex> lock(gTableLock);
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return 0;
  ItemCount filled = 0;
  for (auto it = t->items.begin(); out != nullptr && filled < max && it != t->items.end(); ++it, ++filled) {
    PlatformTicketItem &item = out[filled];
    item.key = it->first.c_str();
    item.type = it->second.type;
    item.intValue = it->second.type == kPlatformTicketItemSInt32 ? it->second.intValue : 0;
    item.stringValue = it->second.type == kPlatformTicketItemString ? it->second.stringValue.c_str() : nullptr;
    item.dataValue = it->second.type == kPlatformTicketItemData ? it->second.data.get() : nullptr;
    item.client = it->second.client.c_str();
    item.locked = it->second.locked;
  }
  return t->items.size();
}

// The locked flag and the write fault count are not consulted here; they bear on storeItem only.
extern "C" PLATFORM_API OSStatus PlatformTicketRemoveItem(PMTicketRef ticket, CFStringRef key) {
  std::string keyBytes;
  if (!keyFromCFString(key, &keyBytes)) return paramErr;
  std::lock_guard<std::mutex> lock(gTableLock);
  Ticket *t = findLocked(ticket);
  if (t == nullptr) return kPMInvalidTicket;
  return t->items.erase(keyBytes) == 1 ? noErr : static_cast<OSStatus>(kPMKeyNotFound);
}

extern "C" PLATFORM_API void PlatformTicketFailWritesAfter(long n) {
  std::lock_guard<std::mutex> lock(gTableLock);
  gWritesBeforeFault = n < 0 ? -1 : n;
}
