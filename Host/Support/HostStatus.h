// Host/Support/HostStatus.h - every error, refusal and notice the host writes,
// one status each, with its English pattern and the exit status it gives.
#ifndef HOST_HOSTSTATUS_H
#define HOST_HOSTSTATUS_H

#include <cstddef>

// One status per sentence of the host's.  Its pattern (hostStatusPattern)
// is the English text, with "%@" for each part, and the key of the host's
// strings table; a HostMessage made of a status and its parts says it.
// docs/BAD_INPUT.md names the status each bad input gives.
enum class HostStatus {
#define HOST_STATUS(name, exit, pattern) name,
#define HOST_STATUS_INTERNAL(name, exit, pattern) name,
#include "HostStatuses.def"
#undef HOST_STATUS
#undef HOST_STATUS_INTERNAL
  Count  // not a status: how many there are
};

const std::size_t kHostStatusCount = static_cast<std::size_t>(HostStatus::Count);

// The exit status of a status that ends the run by itself: 1 a failure, 2
// a bad argument or script; kHostNoExit for one that does not (a part of
// another sentence, a notice, a refusal the run goes on after).
const int kHostNoExit = 0;

struct HostStatusRow {
  HostStatus status;
  const char *name;     // the enumerator's name, as docs/BAD_INPUT.md writes it
  int exitStatus;       // 1, 2 or kHostNoExit
  bool internal;        // no row of docs/BAD_INPUT.md names it (see hostStatusRow)
  const char *pattern;  // the English text, "%@" for each part; the strings table's key
};

// A status is internal when docs/BAD_INPUT.md has no row for it: a fault of
// the host, its build or the system (out of memory, its own bundle or nib
// broken), a fallback for a platform call that gives no reason, or a
// refusal that no row covers yet.  The test host_status_test checks that
// every other status is named by a row, and an internal one by none.
//
// The row of status (the enumeration and the table are made of one list,
// HostStatuses.def); nullptr for Count.
const HostStatusRow *hostStatusRow(HostStatus status);

// The English pattern of status ("" without a row).
const char *hostStatusPattern(HostStatus status);

// The status whose pattern is pattern; false when no status has it.
bool hostStatusOfPattern(const char *pattern, HostStatus *status);

// Every row, in the order of the enumeration.
const HostStatusRow *hostStatusRows(std::size_t *count);

#endif
