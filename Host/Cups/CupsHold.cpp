// Host/Cups/CupsHold.cpp - the user's lpoptions that hold a destination's
// jobs, and the hold of a job that went through the pane.
#include "CupsHold.h"

#include <cups/cups.h>
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "CupsDestinations.h"
#include "CupsServer.h"

namespace {

const char kHoldOption[] = "job-hold-until";
const char kIndefinite[] = "indefinite";

// A number of exactly two digits (one for the hour) up to max.
bool twoDigits(const std::string &text, bool oneAllowed, int max) {
  if (text.empty() || text.size() > 2 || (text.size() == 1 && !oneAllowed)) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return std::atoi(text.c_str()) <= max;
}

// The value of an option of a libcups destination; nullopt when it has none.
std::optional<std::string> optionOf(const cups_dest_t &dest) {
  for (int i = 0; i < dest.num_options; ++i)
    if (std::strcmp(dest.options[i].name, kHoldOption) == 0) return std::string(dest.options[i].value);
  return std::nullopt;
}

bool sameName(const char *a, const std::string &b) { return strcasecmp(a, b.c_str()) == 0; }

// LPDEST and PRINTER out of the environment while it lives: libcups marks
// the destination they name as the default, and would write it so.
class WithoutDefaultVariables {
public:
  WithoutDefaultVariables() {
    for (Saved &saved : saved_) {
      const char *value = std::getenv(saved.name);
      if (value) saved.value = value;
      unsetenv(saved.name);
    }
  }
  ~WithoutDefaultVariables() {
    for (const Saved &saved : saved_)
      if (saved.value) setenv(saved.name, saved.value->c_str(), 1);
  }
  WithoutDefaultVariables(const WithoutDefaultVariables &) = delete;
  WithoutDefaultVariables &operator=(const WithoutDefaultVariables &) = delete;

private:
  struct Saved {
    const char *name;
    std::optional<std::string> value;
  } saved_[2] = {{"LPDEST", std::nullopt}, {"PRINTER", std::nullopt}};
};

// The destinations with the user's lpoptions, as libcups reads them on the
// connection; false with *error when the server cannot be asked.
bool readDests(const CupsConnection &connection, cups_dest_t **dests, int *count, std::string *error) {
  *dests = nullptr;
  *count = cupsGetDests2(connection.http(), dests);
  if (*count == 0 && (connection.timedOut() || cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)) {
    *error = connection.timedOut() ? connection.noAnswer() : connection.unreachable();
    return false;
  }
  return true;
}

cups_dest_t *findDest(cups_dest_t *dests, int count, const std::string &name, const std::string &instance) {
  for (int i = 0; i < count; ++i) {
    bool sameInstance = dests[i].instance ? sameName(dests[i].instance, instance) : instance.empty();
    if (sameName(dests[i].name, name) && sameInstance) return &dests[i];
  }
  return nullptr;
}

}  // namespace

bool cupsHoldNamesATime(const std::string &value) {
  static const char *const kNamedTimes[] = {"day-time", "evening", "night", "second-shift", "third-shift", "weekend"};
  for (const char *named : kNamedTimes)
    if (value == named) return true;
  // HH:MM or HH:MM:SS.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t colon; (colon = value.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(value.substr(start, colon - start));
  parts.push_back(value.substr(start));
  if (parts.size() != 2 && parts.size() != 3) return false;
  if (!twoDigits(parts[0], true, 23)) return false;
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (!twoDigits(parts[i], false, 59)) return false;
  return true;
}

std::string cupsPaneJobHold(const std::string &destinationValue) {
  return cupsHoldNamesATime(destinationValue) ? destinationValue : "no-hold";
}

bool cupsSetHoldJobs(const std::string &fullName, bool hold, bool *heldNow, std::string *error) {
  *heldNow = false;
  WithoutDefaultVariables withoutDefaults;
  // The destination as --printer finds it, refused the same way.
  std::vector<CupsDestination> destinations;
  if (!cupsListDestinations(&destinations, error)) {
    *error = hostStatusText(HostStatus::HoldCannotFindPrinter, {fullName, *error});
    return false;
  }
  const CupsDestination *found = cupsFindDestination(destinations, fullName);
  if (!found) {
    *error = cupsNoSuchDestination(destinations, fullName);
    return false;
  }
  std::string name = found->name, instance = found->instance;

  CupsConnection connection;
  if (!connection.http()) {
    *error = connection.unreachable();
    return false;
  }
  cups_dest_t *dests = nullptr;
  int count = 0;
  if (!readDests(connection, &dests, &count, error)) return false;
  cups_dest_t *target = findDest(dests, count, name, instance);
  if (!target) {
    cupsFreeDests(count, dests);
    *error = hostStatusText(HostStatus::PrinterWent, {fullName, cupsServerName()});
    return false;
  }
  // The destination takes along its instances that had the same hold:
  // libcups writes an instance's line with every option it read for it,
  // the destination's too, so each instance keeps its own copy.
  std::optional<std::string> before = optionOf(*target);
  std::vector<cups_dest_t *> changed{target};
  if (instance.empty()) {
    for (int i = 0; i < count; ++i)
      if (dests[i].instance && sameName(dests[i].name, name) && optionOf(dests[i]) == before)
        changed.push_back(&dests[i]);
  }
  for (cups_dest_t *dest : changed) {
    dest->num_options = hold ? cupsAddOption(kHoldOption, kIndefinite, dest->num_options, &dest->options)
                             : cupsRemoveOption(kHoldOption, dest->num_options, &dest->options);
  }
  errno = 0;
  bool saved = cupsSetDests2(connection.http(), count, dests) == 0;
  int savedErrno = errno;
  cupsFreeDests(count, dests);
  if (!saved) {
    std::string reason = connection.timedOut() ? connection.noAnswer()
                         : cupsLastError() > IPP_STATUS_OK_CONFLICTING
                             ? std::string(cupsLastErrorString())
                             : std::string(std::strerror(savedErrno ? savedErrno : EIO));
    *error = hostStatusText(HostStatus::LpoptionsNotSaved, {fullName, reason});
    return false;
  }

  // What lp's jobs to the destination get now, read afresh as lp reads it
  // (its line of lpoptions over the server's defaults; an instance does not
  // read its destination's line there).
  cups_dest_t *now = cupsGetNamedDest(connection.http(), name.c_str(), instance.empty() ? nullptr : instance.c_str());
  *heldNow = now && optionOf(*now) == std::optional<std::string>(kIndefinite);
  cupsFreeDests(now ? 1 : 0, now);
  return true;
}
