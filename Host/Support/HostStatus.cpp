// Host/Support/HostStatus.cpp - the message table: each status's pattern and
// exit status.
#include "HostStatus.h"

#include <cstring>

namespace {

const int kFail = 1;   // a failure
const int kUsage = 2;  // a bad argument or script
const int kNone = kHostNoExit;

#define ROW(name, exit, pattern) {HostStatus::name, #name, exit, false, pattern}
#define INTERNAL(name, exit, pattern) {HostStatus::name, #name, exit, true, pattern}

// clang-format off
const HostStatusRow kRows[] = {
  // Support/
  ROW(FolderInTheWay, kFail, "cannot make the folder %@: a file of that name is in the way"),
  ROW(FolderCannotBeMade, kFail, "cannot make the folder %@: %@"),
  ROW(PathProblem, kFail, "%@: %@"),
  ROW(CannotWrite, kFail, "cannot write %@: %@"),
  ROW(WillNotReplace, kFail, "will not replace %@: %@"),
  ROW(ReplaceSymbolicLink, kNone, "it is a symbolic link"),
  ROW(ReplaceNotRegularFile, kNone, "it is not a regular file"),
  ROW(ReplaceAnotherUsersFile, kNone, "it belongs to another user"),
  INTERNAL(SnapshotNoPixels, kFail, "%@: the window has no pixels to write"),
  INTERNAL(SnapshotNotAPNG, kFail, "%@: cannot be written as a PNG"),
  INTERNAL(SnapshotNoWindow, kFail, "%@: no window to take a picture of"),
  ROW(OptionGivenTwice, kUsage, "%@ given twice"),
  ROW(EmptyArgument, kUsage, "an empty argument"),
  ROW(UnexpectedArgument, kUsage, "unexpected argument: %@"),
  ROW(UnknownOption, kUsage, "unknown option: %@"),
  ROW(OptionNeedsValue, kUsage, "%@ needs a value"),
  ROW(TicketIntNeedsPair, kUsage, "%@ needs KEY=N, got: %@"),
  ROW(TicketStringNeedsPair, kUsage, "%@ needs KEY=TEXT, got: %@"),
  ROW(OptionNotUTF8, kUsage, "%@ needs UTF-8 text: the KEY or the value is not UTF-8"),
  ROW(OptionKeyControl, kUsage, "%@ needs a KEY without control characters"),
  ROW(TicketIntNotANumber, kUsage, "--ticket-int needs a signed 32-bit decimal number, got: %@"),
  ROW(ScriptAndGui, kUsage, "--script and --gui exclude each other"),
  ROW(AgentTakesFromTheJob, kUsage, "--agent takes the printer, the documents and the title from each held job"),
  ROW(HoldAndNoHold, kUsage, "--hold-jobs and --no-hold-jobs exclude each other"),
  ROW(SettingsAndNoSettings, kUsage, "--settings and --no-settings exclude each other"),
};
// clang-format on

#undef ROW
#undef INTERNAL

const std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

const HostStatusRow *hostStatusRow(HostStatus status) {
  std::size_t at = static_cast<std::size_t>(status);
  // The rows are in the order of the enumeration; a search where one is
  // missing or out of place.
  if (at < kRowCount && kRows[at].status == status) return &kRows[at];
  for (const HostStatusRow &row : kRows)
    if (row.status == status) return &row;
  return nullptr;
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
