// Host/Cups/CupsDestinations.cpp - the destinations of the print server.
#include "CupsDestinations.h"

#include "CupsConfigFiles.h"
#include "HostMessage.h"
#include "HostText.h"
#include "LibcupsOnDemand.h"

#include <cups/cups.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

std::string CupsDestination::fullName() const { return instance.empty() ? name : name + "/" + instance; }

std::string CupsDestination::option(const std::string &optionName) const {
  for (const auto &entry : options)
    if (entry.first == optionName) return entry.second;
  return std::string();
}

CupsQueueState CupsDestination::state() const {
  std::string value = option("printer-state");
  if (value == "4") return CupsQueueState::Processing;
  if (value == "5") return CupsQueueState::Stopped;
  return CupsQueueState::Idle;
}

bool CupsDestination::accepting() const { return option("printer-is-accepting-jobs") != "false"; }

std::string CupsDestination::reason() const {
  if (!stateMessage.empty()) return stateMessage;
  std::string reasons = option("printer-state-reasons");
  return reasons == "none" ? std::string() : reasons;
}

namespace {

// The printer-state-message of every queue, by name, in one request:
// cupsGetDests2 does not ask for it.  Nothing when the request fails (the
// listing goes on without messages).
std::vector<std::pair<std::string, std::string>> stateMessages(http_t *http) {
  static const char *const kWanted[] = {"printer-name", "printer-state-message"};
  ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(sizeof kWanted / sizeof kWanted[0]), nullptr, kWanted);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t *response = cupsDoFileRequest(http, request, "/", nullptr);  // deletes request
  std::vector<std::pair<std::string, std::string>> messages;
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    ippDelete(response);
    return messages;
  }
  std::string name, message;
  auto flush = [&]() {
    if (!name.empty() && !message.empty()) messages.emplace_back(name, message);
    name.clear();
    message.clear();
  };
  for (ipp_attribute_t *attribute = ippFirstAttribute(response); attribute; attribute = ippNextAttribute(response)) {
    const char *attributeName = ippGetName(attribute);
    // A printer's group ends at a separator or another group.
    if (!attributeName || ippGetGroupTag(attribute) != IPP_TAG_PRINTER) {
      flush();
      continue;
    }
    const char *value = ippGetString(attribute, 0, nullptr);
    if (!value) continue;
    if (std::strcmp(attributeName, "printer-name") == 0) name = value;
    if (std::strcmp(attributeName, "printer-state-message") == 0) message = value;
  }
  flush();
  ippDelete(response);
  return messages;
}

// A destination as libcups hands it over.
CupsDestination fromDest(const cups_dest_t &dest) {
  CupsDestination destination;
  destination.name = dest.name;
  destination.instance = dest.instance ? dest.instance : "";
  destination.isDefault = dest.is_default != 0;
  for (int j = 0; j < dest.num_options; ++j)
    destination.options.emplace_back(dest.options[j].name, dest.options[j].value);
  return destination;
}

// The printer-state-message of one queue ("" when it has none, or the
// request fails).
std::string stateMessage(http_t *http, const CupsDestination &destination) {
  std::string uri = destination.option("printer-uri-supported");
  if (uri.empty()) uri = "ipp://localhost/printers/" + destination.name;
  static const char *const kWanted[] = {"printer-state-message"};
  ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr, kWanted);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t *response = cupsDoFileRequest(http, request, "/", nullptr);  // deletes request
  std::string message;
  if (response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    ipp_attribute_t *attribute = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
    const char *value = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    if (value) message = value;
  }
  ippDelete(response);
  return message;
}

// True when an lpoptions file that libcups reads (the system's, the
// user's; regular files alone, as the others are kept from libcups) has a
// line for NAME/INSTANCE ("Dest" or "Default"), matched as libcups matches
// names.
bool instanceInLpoptions(const std::string &name, const std::string &instance) {
  std::vector<std::string> paths = cupsConfigFilePaths();
  for (const std::string &path : paths) {
    if (path.size() < 9 || path.compare(path.size() - 9, 9, "lpoptions") != 0) continue;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
      std::istringstream words(line);
      std::string keyword, dest;
      if (!(words >> keyword >> dest)) continue;
      if (strcasecmp(keyword.c_str(), "Dest") != 0 && strcasecmp(keyword.c_str(), "Default") != 0) continue;
      std::size_t slash = dest.find('/');
      if (slash == std::string::npos) continue;
      if (strcasecmp(dest.substr(0, slash).c_str(), name.c_str()) == 0 &&
          strcasecmp(dest.substr(slash + 1).c_str(), instance.c_str()) == 0)
        return true;
    }
  }
  return false;
}

}  // namespace

CupsLookUp cupsLookUpDestination(const std::string &fullName, CupsDestination *destination, std::string *error) {
  *destination = CupsDestination();
  CupsConnection connection;
  if (!connection.http()) {
    *error = connection.unreachable();
    return CupsLookUp::Unreachable;
  }
  CupsOperation operation(connection);
  // The default's name first, then the destination by name: libcups's
  // lookup of the default (a null name) reads every lpoptions line into the
  // array it hands back, the instances of other destinations too, which
  // freeing the one destination leaks.
  std::string wanted = fullName;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const char *defaultName = fullName.empty() ? cupsGetDefault2(connection.http()) : nullptr;
#pragma GCC diagnostic pop
  if (fullName.empty() && defaultName) wanted = defaultName;
  std::size_t slash = wanted.find('/');
  std::string name = wanted.substr(0, slash);
  std::string instance = slash == std::string::npos ? std::string() : wanted.substr(slash + 1);
  cups_dest_t *dest =
      wanted.empty() ? nullptr
                     : cupsGetNamedDest(connection.http(), name.c_str(), instance.empty() ? nullptr : instance.c_str());
  if (!dest) {
    if (connection.timedOut()) {
      *error = connection.noAnswer();
      return CupsLookUp::Unreachable;
    }
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
      *error = connection.unreachable();
      return CupsLookUp::Unreachable;
    }
    return CupsLookUp::Missing;
  }
  *destination = fromDest(*dest);
  cupsFreeDests(1, dest);
  if (fullName.empty()) destination->isDefault = true;
  if (!destination->instance.empty() && !instanceInLpoptions(destination->name, destination->instance)) {
    *destination = CupsDestination();
    return CupsLookUp::Missing;
  }
  if (destination->state() == CupsQueueState::Stopped || !destination->accepting())
    destination->stateMessage = stateMessage(connection.http(), *destination);
  return CupsLookUp::Found;
}

bool cupsListDestinations(std::vector<CupsDestination> *destinations, std::string *error) {
  destinations->clear();
  CupsConnection connection;
  if (!connection.http()) {
    *error = connection.unreachable();
    return false;
  }
  // The listing is one operation: its requests share the time.
  CupsOperation operation(connection);
  cups_dest_t *dests = nullptr;
  int count = cupsGetDests2(connection.http(), &dests);
  // No destination and a request that failed: the server is not there, or
  // does not answer.  (A server that answers but has none gives an empty
  // list.)
  if (count == 0 && (connection.timedOut() || cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)) {
    cupsFreeDests(count, dests);
    *error = connection.timedOut() ? connection.noAnswer() : connection.unreachable();
    return false;
  }
  for (int i = 0; i < count; ++i) destinations->push_back(fromDest(dests[i]));
  cupsFreeDests(count, dests);
  if (count > 0) {
    for (const auto &entry : stateMessages(connection.http()))
      for (CupsDestination &destination : *destinations)
        if (strcasecmp(destination.name.c_str(), entry.first.c_str()) == 0) destination.stateMessage = entry.second;
  }
  // The default as lp picks it: LPDEST, PRINTER and the lpoptions default
  // mark it in the list; where lpoptions name no default, the list marks
  // none, and the server's (or the variables') default is asked for.
  bool marked = false;
  for (const CupsDestination &destination : *destinations) marked = marked || destination.isDefault;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const char *fallback = marked ? nullptr : cupsGetDefault2(connection.http());
#pragma GCC diagnostic pop
  for (CupsDestination &destination : *destinations)
    if (fallback && destination.instance.empty() && strcasecmp(destination.name.c_str(), fallback) == 0)
      destination.isDefault = true;
  std::stable_sort(destinations->begin(), destinations->end(), [](const CupsDestination &a, const CupsDestination &b) {
    int byName = strcasecmp(a.name.c_str(), b.name.c_str());
    return byName != 0 ? byName < 0 : strcasecmp(a.instance.c_str(), b.instance.c_str()) < 0;
  });
  return true;
}

const CupsDestination *cupsFindDestination(const std::vector<CupsDestination> &destinations,
                                           const std::string &fullName) {
  std::size_t slash = fullName.find('/');
  std::string name = fullName.substr(0, slash);
  std::string instance = slash == std::string::npos ? std::string() : fullName.substr(slash + 1);
  for (const CupsDestination &destination : destinations)
    if (strcasecmp(destination.name.c_str(), name.c_str()) == 0 &&
        strcasecmp(destination.instance.c_str(), instance.c_str()) == 0)
      return &destination;
  return nullptr;
}

std::string cupsNoSuchDestination(const std::vector<CupsDestination> &destinations, const std::string &fullName) {
  std::string names;
  for (const CupsDestination &destination : destinations) names += (names.empty() ? "" : ", ") + destination.fullName();
  if (names.empty()) return hostStatusText(HostStatus::NoSuchDestination, {hostQuoteCut(fullName), cupsServerName()});
  return hostStatusText(HostStatus::NoSuchDestinationHas, {hostQuoteCut(fullName), cupsServerName(), names});
}

bool cupsParseOptionText(const std::string &text, std::vector<std::pair<std::string, std::string>> *options,
                         std::string *error) {
  std::string reason;
  if (!libcupsLoad(&reason)) {
    *error = hostStatusText(HostStatus::OptionsUnreadable, {reason});
    return false;
  }
  cups_option_t *parsed = nullptr;
  int count = cupsParseOptions(text.c_str(), 0, &parsed);
  for (int i = 0; i < count; ++i) {
    bool replaced = false;
    for (auto &option : *options) {
      if (option.first != parsed[i].name) continue;
      option.second = parsed[i].value;
      replaced = true;
    }
    if (!replaced) options->emplace_back(parsed[i].name, parsed[i].value);
  }
  cupsFreeOptions(count, parsed);
  return true;
}
