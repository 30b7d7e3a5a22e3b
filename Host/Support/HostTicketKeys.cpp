// Host/Support/HostTicketKeys.cpp - finding a key's row.
#include "HostTicketKeys.h"

// The result points into the constant table, so it stays valid for the whole run and is never
// freed.
const HostTicketKey *hostTicketKey(const std::string &name) {
  for (const HostTicketKey &key : kHostTicketKeys)
    if (name == key.name) return &key;
  return nullptr;
}

long hostTicketDeciderDefault(const char *decider) {
  const HostTicketKey *row = hostTicketKey(decider);
  return row ? row->integerDefault : 1;
}
