// Host/Settings/HostTicketFile.cpp - ticket files and items from standard input.
#include "HostTicketFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostFiles.h"
#include "HostSettings.h"
#include "HostText.h"

namespace {

const long kMaxTicketFileBytes = 1024L * 1024;

// One KEY=VALUE line of a ticket file; false with the reason.
bool parseTicketLine(const std::string &line, HostTicketOption *item, std::string *reason) {
  std::size_t eq = line.find('=');
  if (eq == std::string::npos || eq == 0) {
    *reason = hostStatusText(HostStatus::TicketLineShape);
    return false;
  }
  item->key = line.substr(0, eq);
  for (unsigned char c : item->key) {
    if (c < 0x20 || c == 0x7F) {
      *reason = hostStatusText(HostStatus::TicketKeyControl);
      return false;
    }
  }
  std::string value = line.substr(eq + 1);
  if (value == "-") {
    item->fromStandardInput = true;
    return true;
  }
  if (!value.empty() && value[0] == '"') {
    if (value.size() < 2 || value.back() != '"') {
      *reason = hostStatusText(HostStatus::TextUnclosed);
      return false;
    }
    std::string text;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
      char c = value[i];
      if (c != '\\') {
        text += c;
        continue;
      }
      if (i + 2 >= value.size()) {
        *reason = hostStatusText(HostStatus::TicketTextBackslash);
        return false;
      }
      char e = value[++i];
      if (e == '"' || e == '\\')
        text += e;
      else if (e == 'n')
        text += '\n';
      else if (e == 't')
        text += '\t';
      else {
        *reason = hostStatusText(HostStatus::TicketUnknownEscape, {std::string(1, e)});
        return false;
      }
    }
    item->text = text;
    return true;
  }
  errno = 0;
  char *end = nullptr;
  long long n = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || value[0] == ' ' || value[0] == '+' || errno != 0 || *end != '\0' || n < INT32_MIN ||
      n > INT32_MAX) {
    *reason = hostStatusText(HostStatus::TicketValueShape);
    return false;
  }
  item->isInteger = true;
  item->intValue = static_cast<SInt32>(n);
  return true;
}

}  // namespace

bool hostReadTicketFile(const std::string &path, std::vector<HostTicketOption> *items, std::string *warning,
                        std::string *error) {
  warning->clear();
  std::string bytes;
  int found = hostReadRegularFile(path, kMaxTicketFileBytes, &bytes, error);
  if (found == 0) *error = hostStatusText(HostStatus::NamedProblem, {path, HostMessage(HostStatus::NoSuchFile)});
  if (found <= 0) return false;
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    *warning = hostStatusText(HostStatus::TicketFileOthersRead, {path, std::string(mode)});
  }
  if (!hostIsUTF8(bytes)) {
    *error = hostStatusText(HostStatus::NamedProblem, {path, HostMessage(HostStatus::NotUTF8Text)});
    return false;
  }
  std::vector<HostTicketOption> read;
  std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && bytes[first] == '<') {
    // A settings file of the one-ticket format.
    std::map<std::string, PMTicketRef> printers;
    PMTicketRef every = 0;
    std::string reason;
    if (!hostParseSettingsFile(bytes, &printers, &every, &reason) || !printers.empty() || !every) {
      if (reason.empty()) reason = hostStatusText(HostStatus::MoreThanOneTicket);
      for (auto &entry : printers) PlatformTicketRelease(entry.second);
      if (every) PlatformTicketRelease(every);
      *error = hostStatusText(HostStatus::NotATicketFile, {path, reason});
      return false;
    }
    for (const HostTicketItem &entry : hostTicketItems(every)) {
      HostTicketOption item;
      item.key = entry.key;
      item.isInteger = entry.isInteger;
      item.intValue = static_cast<SInt32>(entry.intValue);
      item.text = entry.text;
      read.push_back(item);
    }
    PlatformTicketRelease(every);
  } else {
    std::size_t start = 0;
    for (int lineNumber = 1; start < bytes.size(); ++lineNumber) {
      std::size_t end = bytes.find('\n', start);
      std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
      start = end == std::string::npos ? bytes.size() : end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::size_t text = line.find_first_not_of(" \t");
      if (text == std::string::npos || line[text] == '#') continue;
      HostTicketOption item;
      std::string reason;
      if (!parseTicketLine(line, &item, &reason)) {
        *error = hostStatusText(HostStatus::AtLine, {path, std::to_string(lineNumber), reason});
        return false;
      }
      read.push_back(item);
    }
  }
  items->insert(items->end(), read.begin(), read.end());
  return true;
}

bool hostResolveTicketOptions(std::vector<HostTicketOption> *items, std::istream *input,
                              std::vector<std::string> *warnings, int *exitStatus, std::string *error) {
  std::vector<HostTicketOption> resolved;
  for (const HostTicketOption &item : *items) {
    if (item.file.empty()) {
      resolved.push_back(item);
      continue;
    }
    std::string warning;
    if (!hostReadTicketFile(item.file, &resolved, &warning, error)) {
      *exitStatus = 1;
      return false;
    }
    if (!warning.empty()) warnings->push_back(warning);
  }
  for (HostTicketOption &item : resolved) {
    if (!item.fromStandardInput) continue;
    if (!input) {
      *error = hostStatusText(HostStatus::StdinValueWhileScript, {item.key});
      *exitStatus = 2;
      return false;
    }
    std::string line;
    if (!std::getline(*input, line)) {
      *error = hostStatusText(HostStatus::StdinEnded, {item.key});
      *exitStatus = 1;
      return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    item.fromStandardInput = false;
    if (!hostIsUTF8(line)) {
      *error = hostStatusText(HostStatus::StdinValueNotUTF8, {item.key});
      *exitStatus = 2;
      return false;
    }
    if (item.isInteger) {
      HostTicketOption number;
      std::string reason;
      if (!parseTicketLine(item.key + "=" + line, &number, &reason) || !number.isInteger) {
        *error = hostStatusText(HostStatus::StdinValueNotANumber, {item.key});
        *exitStatus = 2;
        return false;
      }
      item.intValue = number.intValue;
    } else {
      item.text = line;
    }
    explicit_bzero(&line[0], line.size());
  }
  *items = resolved;
  return true;
}
