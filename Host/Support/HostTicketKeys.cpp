// Host/Support/HostTicketKeys.cpp - finding a key's row, and the two rules
// that a row's deciding keys drive.
#include "HostTicketKeys.h"

namespace {

// The default of the integer key that decides, from its own row; 1 (the
// safe side: conceal, keep out of the settings) for a key without one.
long deciderDefault(const char *decider) {
  const HostTicketKey *row = hostTicketKey(decider);
  return row ? row->integerDefault : 1;
}

}  // namespace

const HostTicketKey *hostTicketKey(const std::string &name) {
  for (const HostTicketKey &key : kHostTicketKeys)
    if (name == key.name) return &key;
  return nullptr;
}

bool hostTicketKeyConcealed(const HostTicketKey &key, const std::vector<HostTicketItem> &items) {
  if (!key.concealedBy) return false;
  for (const HostTicketItem &item : items) {
    // An item of another type than an integer is no setting to show a code by.
    if (item.key == key.concealedBy) return !(item.isInteger && item.intValue == 0);
  }
  return deciderDefault(key.concealedBy) != 0;
}

bool hostTicketKeyJobOnly(const HostTicketKey &key, PMTicketRef job) {
  if (!key.jobOnlyBy) return false;
  CFStringRef decider = hostCreateCFString(key.jobOnlyBy);
  if (!decider) return true;
  SInt32 value = 0;
  OSStatus status = PMTicketGetSInt32(job, kPMTopLevel, kPMNodeIndexTop, decider, &value);
  CFRelease(decider);
  if (status == kPMKeyNotFound) return deciderDefault(key.jobOnlyBy) != 0;
  // An item of another type decides nothing: the value is saved as the ticket holds it.
  return status == noErr && value != 0;
}
