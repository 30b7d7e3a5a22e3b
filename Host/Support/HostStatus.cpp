// Host/Support/HostStatus.cpp - the message table: each status's pattern and
// exit status.
#include "HostStatus.h"

#include <cstring>

namespace {

const int kFail = 1;   // a failure
const int kUsage = 2;  // a bad argument or script
const int kNone = kHostNoExit;

const HostStatusRow kRows[] = {
#define HOST_STATUS(name, exit, pattern) {HostStatus::name, #name, exit, false, pattern},
#define HOST_STATUS_INTERNAL(name, exit, pattern) {HostStatus::name, #name, exit, true, pattern},
#include "HostStatuses.def"
#undef HOST_STATUS
#undef HOST_STATUS_INTERNAL
};

const std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

const HostStatusRow *hostStatusRow(HostStatus status) {
  // The enumeration and the rows are made of the same list, in its order.
  std::size_t at = static_cast<std::size_t>(status);
  return at < kRowCount ? &kRows[at] : nullptr;
}

const char *hostStatusPattern(HostStatus status) {
  const HostStatusRow *row = hostStatusRow(status);
  return row ? row->pattern : "";
}

bool hostStatusOfPattern(const char *pattern, HostStatus *status) {
  for (const HostStatusRow &row : kRows)
    if (std::strcmp(row.pattern, pattern) == 0) {
      *status = row.status;
      return true;
    }
  return false;
}

const HostStatusRow *hostStatusRows(std::size_t *count) {
  *count = kRowCount;
  return kRows;
}
