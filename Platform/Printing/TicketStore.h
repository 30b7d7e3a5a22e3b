/*
 * TicketStore.h - the platform's table of tickets, shared by the ticket
 * calls, the ticket file form and the PPD library (which reads the
 * printer-information ticket's compiled PPD and PPD path).  Handles count
 * up from 1 and are never reused while the process lives.
 */
#ifndef PLATFORM_PRINTING_TICKETSTORE_H
#define PLATFORM_PRINTING_TICKETSTORE_H

#include <map>
#include <string.h>

#include <string>
#include <utility>

#include "PMPrinting.h"

namespace platform_printing {

/* A data object held by a ticket item: copies retain it, the last one
 * releases it.  Data objects cannot change, so copies share the bytes. */
class RetainedData {
public:
  RetainedData() = default;
  explicit RetainedData(CFDataRef data) : data_(data) {
    if (data_ != nullptr) CFRetain(data_);
  }
  RetainedData(const RetainedData &other) : RetainedData(other.data_) {}
  RetainedData &operator=(RetainedData other) {
    std::swap(data_, other.data_);
    return *this;
  }
  ~RetainedData() {
    if (data_ != nullptr) CFRelease(data_);
  }
  CFDataRef get() const { return data_; }

private:
  CFDataRef data_ = nullptr;
};

struct TicketItem {
  TicketItem() = default;
  TicketItem(const TicketItem &) = default;
  TicketItem(TicketItem &&) = default;
  TicketItem &operator=(const TicketItem &) = default;
  TicketItem &operator=(TicketItem &&) = default;
  // A string item may be a code typed at the prompt: its bytes (and the
  // room an older, longer value used) are wiped with it.
  ~TicketItem() {
    stringValue.resize(stringValue.capacity());
    explicit_bzero(&stringValue[0], stringValue.size());
  }
  PlatformTicketItemType type = kPlatformTicketItemSInt32;
  SInt32 intValue = 0;
  std::string stringValue; /* UTF-8, for string items */
  RetainedData data;       /* for data items */
  std::string client;      /* UTF-8, "" when none was named */
  bool locked = false;
};

/* Items sorted by the byte order of their UTF-8 keys. */
using TicketItems = std::map<std::string, TicketItem>;

/* Adds a ticket holding items and returns its handle; 0 when the handles
 * have run out. */
PMTicketRef ticketStoreAdd(TicketItems items);

/* A copy of the ticket's items; false for a bad handle. */
bool ticketStoreCopyItems(PMTicketRef ticket, TicketItems *out);

/* The string item under key: noErr, kPMInvalidTicket, kPMKeyNotFound or
 * kPMInvalidValue (another type).  *out is untouched on failure. */
OSStatus ticketStoreCopyString(PMTicketRef ticket, const std::string &key, std::string *out);

/* The data item under key, retained for the caller (who releases it):
 * noErr, kPMInvalidTicket, kPMKeyNotFound or kPMInvalidValue (another
 * type).  *out is untouched on failure. */
OSStatus ticketStoreCopyData(PMTicketRef ticket, const std::string &key, CFDataRef *out);

/* The UTF-8 bytes of a CF string key; false for NULL, a non-string or an
 * empty string. */
bool keyFromCFString(CFStringRef key, std::string *out);

}  // namespace platform_printing

#endif
