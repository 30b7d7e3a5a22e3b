// Host/Settings/HostSettings.cpp - every printer's print settings and their file.
#include "HostSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostFiles.h"
#include "HostText.h"
#include "HostTicketKeys.h"

namespace {

const SInt64 kOneTicketFormat = 1;
const SInt64 kPerPrinterFormat = 2;
// How long a save waits for another process's lock before it gives up.
const int kLockWaitSeconds = 5;
// The largest settings file read or written: 64 MiB, some 34,000 printers
// whose entries hold the pane's seven items at their longest (about 1.9 KB
// each), where real use is a few printers and a large site some thousands.
// Anything bigger is not a settings file; a save that would make one is
// refused, so a file this host wrote always loads again.
const long kMaxFileBytes = 64L * 1024 * 1024;

bool isDictionary(CFTypeRef value) { return value && CFGetTypeID(value) == CFDictionaryGetTypeID(); }

// A whole number (not a real) that fits SInt64.
bool integerOf(CFTypeRef value, SInt64 *out) {
  if (!value || CFGetTypeID(value) != CFNumberGetTypeID()) return false;
  CFNumberRef number = static_cast<CFNumberRef>(value);
  return !CFNumberIsFloatType(number) && CFNumberGetValue(number, kCFNumberSInt64Type, out);
}

void releaseAll(std::map<std::string, PMTicketRef> *tickets) {
  for (auto &entry : *tickets) PlatformTicketRelease(entry.second);
  tickets->clear();
}

// A ticket made from one ITEMS dictionary; 0 with the reason.
PMTicketRef ticketOf(CFTypeRef items, const std::string &what, std::string *reason) {
  if (!isDictionary(items)) {
    *reason = hostStatusText(HostStatus::NotADictionary, {what});
    return 0;
  }
  PMTicketRef ticket = 0;
  CFStringRef message = nullptr;
  if (PlatformTicketCreateFromItemsDictionary(static_cast<CFDictionaryRef>(items), &ticket, &message) != noErr) {
    *reason = hostStatusText(HostStatus::NamedProblem, {what, hostStringFromCF(message)});
    if (message) CFRelease(message);
    return 0;
  }
  return ticket;
}

// Whether key's value in the job's ticket belongs to the job alone: key
// has a jobOnlyBy key, and the ticket holds it as an integer other than 0,
// or holds nothing under it and its default is not 0 (the pane asks at
// print time).  Held as another type, it decides nothing: the job's value
// is saved as the ticket holds it.
bool jobOnly(const HostTicketKey &key, PMTicketRef job) {
  if (!key.jobOnlyBy) return false;
  CFStringRef decider = hostCreateCFString(key.jobOnlyBy);
  if (!decider) return true;
  SInt32 value = 0;
  OSStatus status = PMTicketGetSInt32(job, kPMTopLevel, kPMNodeIndexTop, decider, &value);
  CFRelease(decider);
  if (status == kPMKeyNotFound) return hostTicketDeciderDefault(key.jobOnlyBy) != 0;
  return status == noErr && value != 0;
}

// Makes the item under key in `to` what it is in `from`: the same value,
// client and lock, or no item when `from` has none.
bool copyItem(PMTicketRef from, PMTicketRef to, const char *key) {
  CFStringRef keyString = hostCreateCFString(key);
  if (!keyString) return false;
  PlatformTicketRemoveItem(to, keyString);
  bool ok = true;
  for (const PlatformTicketItem &item : hostTicketEntries(from)) {
    if (std::strcmp(item.key, key) != 0) continue;
    CFStringRef client = hostCreateCFString(item.client);
    ok = client && (item.type == kPlatformTicketItemSInt32
                        ? PMTicketSetSInt32(to, client, keyString, item.intValue, item.locked)
                        : PMTicketSetCString(to, client, keyString, item.stringValue, item.locked)) == noErr;
    if (client) CFRelease(client);
    break;
  }
  CFRelease(keyString);
  return ok;
}

const std::size_t kChoicePrefixLength = sizeof kHostChoiceKeyPrefix - 1;

bool isChoiceKey(const char *key) { return std::strncmp(key, kHostChoiceKeyPrefix, kChoicePrefixLength) == 0; }

// The print choices that ticket's items keep, by option name.
std::map<std::string, std::string> choicesIn(PMTicketRef ticket) {
  std::map<std::string, std::string> choices;
  for (const PlatformTicketItem &item : hostTicketEntries(ticket))
    if (item.type == kPlatformTicketItemString && isChoiceKey(item.key) && item.key[kChoicePrefixLength])
      choices[item.key + kChoicePrefixLength] = item.stringValue;
  return choices;
}

// Takes the items that keep print choices out of the ticket.
void removeChoices(PMTicketRef ticket) {
  std::vector<std::string> keys;
  for (const PlatformTicketItem &item : hostTicketEntries(ticket))
    if (isChoiceKey(item.key)) keys.push_back(item.key);
  for (const std::string &key : keys) {
    CFStringRef name = hostCreateCFString(key);
    if (name) PlatformTicketRemoveItem(ticket, name);
    if (name) CFRelease(name);
  }
}

// A copy of ticket with the choices as its items, which the caller
// releases; 0 when memory runs out.
PMTicketRef createWithChoices(PMTicketRef ticket, const std::map<std::string, std::string> &choices) {
  PMTicketRef copy = 0;
  if (PlatformTicketCreateCopy(ticket, &copy) != noErr) return 0;
  for (const auto &choice : choices) {
    CFStringRef key = hostCreateCFString(kHostChoiceKeyPrefix + choice.first);
    bool ok = key && PMTicketSetCString(copy, CFSTR(kHostTicketClient), key, choice.second.c_str(), false) == noErr;
    if (key) CFRelease(key);
    if (!ok) {
      PlatformTicketRelease(copy);
      return 0;
    }
  }
  return copy;
}

// The file's contents as a property list: format 2 with the printers'
// tickets and everyPrinter's (when not 0); NULL when memory runs out.  The
// caller releases it.
CFDictionaryRef createFileContents(const std::map<std::string, PMTicketRef> &printers, PMTicketRef everyPrinter) {
  CFMutableDictionaryRef top =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFMutableDictionaryRef printerDict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  SInt64 version = kPerPrinterFormat;
  CFNumberRef versionNumber = CFNumberCreate(nullptr, kCFNumberSInt64Type, &version);
  bool ok = top && printerDict && versionNumber;
  if (ok) {
    CFDictionarySetValue(top, CFSTR("FormatVersion"), versionNumber);
    CFDictionarySetValue(top, CFSTR("Printers"), printerDict);
  }
  for (auto it = printers.begin(); ok && it != printers.end(); ++it) {
    CFStringRef name = hostCreateCFString(it->first);
    CFDictionaryRef items = PlatformTicketCopyItemsDictionary(it->second);
    ok = name && items;
    if (ok) CFDictionarySetValue(printerDict, name, items);
    if (name) CFRelease(name);
    if (items) CFRelease(items);
  }
  if (ok && everyPrinter) {
    CFDictionaryRef items = PlatformTicketCopyItemsDictionary(everyPrinter);
    ok = items != nullptr;
    if (ok) {
      CFDictionarySetValue(top, CFSTR("EveryPrinter"), items);
      CFRelease(items);
    }
  }
  if (versionNumber) CFRelease(versionNumber);
  if (printerDict) CFRelease(printerDict);
  if (!ok && top) {
    CFRelease(top);
    top = nullptr;
  }
  return top;
}

// Holds an advisory lock on PATH.lock for as long as it lives, so that two
// hosts saving the same settings file take turns.
class SettingsLock {
public:
  // Waits at most waitSeconds for another process's lock.
  SettingsLock(const std::string &path, int waitSeconds) {
    fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
      error_ = std::string(std::strerror(errno));
      return;
    }
    // Asked again every 20 ms: a save holds the lock for milliseconds.
    const long pauses = waitSeconds * 50L;
    for (long pause = 0;; ++pause) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || pause >= pauses) {
        error_ = errno == EWOULDBLOCK
                     ? HostMessage(HostStatus::SettingsLockHeld, {path + ".lock", std::to_string(waitSeconds)})
                     : HostMessage(std::string(std::strerror(errno)));
        close(fd_);
        fd_ = -1;
        return;
      }
      struct timespec wait = {0, 20 * 1000 * 1000};
      nanosleep(&wait, nullptr);
    }
  }
  ~SettingsLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }
  bool held() const { return fd_ >= 0; }
  const HostMessage &error() const { return error_; }

private:
  int fd_ = -1;
  HostMessage error_;
};

}  // namespace

bool hostParseSettingsFile(const std::string &bytes, std::map<std::string, PMTicketRef> *printers,
                           PMTicketRef *everyPrinter, std::string *reason) {
  printers->clear();
  *everyPrinter = 0;
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size()));
  if (!data) {
    *reason = hostStatusText(HostStatus::OutOfMemory);
    return false;
  }
  CFStringRef parseError = nullptr;
  CFPropertyListRef plist = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &parseError);
  CFRelease(data);
  if (!plist) {
    *reason = parseError ? hostStringFromCF(parseError) : hostStatusText(HostStatus::NotAPropertyList);
    if (parseError) CFRelease(parseError);
    return false;
  }
  if (parseError) CFRelease(parseError);

  bool ok = false;
  SInt64 version = 0;
  CFDictionaryRef top = static_cast<CFDictionaryRef>(plist);
  if (!isDictionary(plist)) {
    *reason = hostStatusText(HostStatus::TopLevelNotADictionary);
  } else if (!integerOf(CFDictionaryGetValue(top, CFSTR("FormatVersion")), &version)) {
    *reason = hostStatusText(HostStatus::NoFormatVersion);
  } else if (version == kOneTicketFormat) {
    CFTypeRef items = CFDictionaryGetValue(top, CFSTR("Items"));
    if (!isDictionary(items)) {
      *reason = hostStatusText(HostStatus::NoItemsDictionary);
    } else if (CFDictionaryGetCount(top) != 2) {
      *reason = hostStatusText(HostStatus::UnexpectedKeysBesideItems);
    } else {
      *everyPrinter = ticketOf(items, "Items", reason);
      ok = *everyPrinter != 0;
    }
  } else if (version == kPerPrinterFormat) {
    CFTypeRef printerDict = CFDictionaryGetValue(top, CFSTR("Printers"));
    CFTypeRef every = CFDictionaryGetValue(top, CFSTR("EveryPrinter"));
    if (!isDictionary(printerDict)) {
      *reason = hostStatusText(HostStatus::NoPrintersDictionary);
    } else if (CFDictionaryGetCount(top) != (every ? 3 : 2)) {
      *reason = hostStatusText(HostStatus::UnexpectedKeysBesidePrinters);
    } else {
      ok = true;
      if (every) {
        *everyPrinter = ticketOf(every, "EveryPrinter", reason);
        ok = *everyPrinter != 0;
      }
      CFDictionaryRef dict = static_cast<CFDictionaryRef>(printerDict);
      CFIndex count = CFDictionaryGetCount(dict);
      std::vector<const void *> names(static_cast<std::size_t>(count)), values(static_cast<std::size_t>(count));
      if (count > 0) CFDictionaryGetKeysAndValues(dict, names.data(), values.data());
      for (CFIndex i = 0; ok && i < count; ++i) {
        CFTypeRef name = names[static_cast<std::size_t>(i)];
        std::string printer = name && CFGetTypeID(name) == CFStringGetTypeID()
                                  ? hostStringFromCF(static_cast<CFStringRef>(name))
                                  : std::string();
        if (printer.empty()) {
          *reason = hostStatusText(HostStatus::PrinterNameNotAString);
          ok = false;
          break;
        }
        PMTicketRef ticket = ticketOf(values[static_cast<std::size_t>(i)],
                                      hostStatusText(HostStatus::SettingsOfPrinter, {printer}), reason);
        ok = ticket != 0;
        if (ok) (*printers)[printer] = ticket;
      }
    }
  } else {
    *reason = hostStatusText(HostStatus::FormatVersionNotSupported, {std::to_string(version)});
  }
  CFRelease(plist);
  if (!ok) {
    releaseAll(printers);
    if (*everyPrinter) PlatformTicketRelease(*everyPrinter);
    *everyPrinter = 0;
  }
  return ok;
}

bool hostApplyTicketOptions(PMTicketRef ticket, const std::vector<HostTicketOption> &items, std::string *error) {
  for (const HostTicketOption &item : items) {
    CFStringRef key = hostCreateCFString(item.key);
    if (!key) {
      *error = hostStatusText(HostStatus::CannotStoreOutOfMemory, {item.key});
      return false;
    }
    OSStatus status = item.isInteger
                          ? PMTicketSetSInt32(ticket, CFSTR(kHostTicketClient), key, item.intValue, false)
                          : PMTicketSetCString(ticket, CFSTR(kHostTicketClient), key, item.text.c_str(), false);
    CFRelease(key);
    if (status != noErr) {
      *error = hostStatusText(HostStatus::CannotStoreItem, {item.key, std::to_string(status)});
      return false;
    }
  }
  return true;
}

bool HostSettings::load(const std::string &path, bool makeFolder, const std::vector<HostTicketOption> &items,
                        std::string *error) {
  clear();
  if (!path.empty()) {
    std::string bytes, reason;
    int found = hostReadRegularFile(path, kMaxFileBytes, &bytes, error);
    if (found < 0) return false;
    if (found > 0 && !hostParseSettingsFile(bytes, &filePrinters_, &fileEveryPrinter_, &reason)) {
      *error = hostStatusText(HostStatus::NotASettingsFile, {path, reason});
      return false;
    }
  }
  path_ = path;
  makeFolder_ = makeFolder;
  items_ = items;
  // The product's own folder holds the codes: it is this user's alone.
  notice_.clear();
  struct stat folder;
  std::string folderPath = hostFolderOf(path);
  if (makeFolder && stat(folderPath.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && folder.st_uid == geteuid() &&
      (folder.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(folder.st_mode & 07777));
    if (chmod(folderPath.c_str(), 0700) == 0) {
      notice_ = hostStatusText(HostStatus::SettingsFolderMadePrivate, {folderPath, std::string(mode)});
    } else {
      notice_ = hostStatusText(HostStatus::SettingsFolderStaysOpen,
                               {folderPath, std::string(mode), std::string(std::strerror(errno))});
    }
  }
  return true;
}

void HostSettings::clear() {
  releaseAll(&saved_);
  committed_.clear();
  choices_.clear();
  releaseAll(&filePrinters_);
  if (fileEveryPrinter_) PlatformTicketRelease(fileEveryPrinter_);
  fileEveryPrinter_ = 0;
  path_.clear();
  items_.clear();
}

bool HostSettings::has(const std::string &printer) const {
  return committed_.count(printer) || filePrinters_.count(printer) || fileEveryPrinter_ || !items_.empty();
}

PMTicketRef HostSettings::saved(const std::string &printer, std::string *error) {
  auto found = saved_.find(printer);
  if (found != saved_.end()) return found->second;
  auto inFile = filePrinters_.find(printer);
  PMTicketRef source = inFile != filePrinters_.end() ? inFile->second : fileEveryPrinter_;
  PMTicketRef ticket = 0;
  OSStatus status = source ? PlatformTicketCreateCopy(source, &ticket) : PlatformTicketCreate(&ticket);
  if (status != noErr) {
    *error = hostStatusText(HostStatus::CannotMakeSettingsOutOfMemory, {printer});
    return 0;
  }
  // The kept print choices are the dialog's, not the pane's (keptChoices).
  removeChoices(ticket);
  if (!hostApplyTicketOptions(ticket, items_, error)) {
    PlatformTicketRelease(ticket);
    return 0;
  }
  saved_[printer] = ticket;
  return ticket;
}

std::map<std::string, std::string> HostSettings::keptChoices(const std::string &printer) const {
  auto kept = choices_.find(printer);
  if (kept != choices_.end()) return kept->second;
  auto inFile = filePrinters_.find(printer);
  return inFile != filePrinters_.end() ? choicesIn(inFile->second) : std::map<std::string, std::string>();
}

bool HostSettings::commit(const std::string &printer, PMTicketRef job, std::string *error,
                          const std::map<std::string, std::string> *choices) {
  HostMessage message;
  if (commit(printer, job, &message, choices)) return true;
  *error = message.english();
  return false;
}

bool HostSettings::commit(const std::string &printer, PMTicketRef job, HostMessage *error,
                          const std::map<std::string, std::string> *choices, PendingWrite *write) {
  if (write) *write = PendingWrite();
  std::string reason;
  PMTicketRef before = saved(printer, &reason);
  PMTicketRef after = 0;
  if (!before || PlatformTicketCreateCopy(job, &after) != noErr) {
    *error = !reason.empty() ? HostMessage(reason) : HostMessage(HostStatus::CannotKeepSettingsOutOfMemory, {printer});
    return false;
  }
  // What belongs to the job alone (the codes typed at print time) stays as
  // it was saved.
  for (const HostTicketKey &key : kHostTicketKeys) {
    if (!jobOnly(key, job) || copyItem(before, after, key.name)) continue;
    PlatformTicketRelease(after);
    *error = HostMessage(HostStatus::CannotKeepSettingsOutOfMemory, {printer});
    return false;
  }
  // The pane's ticket holds no kept choices: they are the dialog's.
  removeChoices(after);
  PlatformTicketRelease(before);
  saved_[printer] = after;
  committed_.insert(printer);
  std::map<std::string, std::string> kept = choices ? *choices : keptChoices(printer);
  choices_[printer] = kept;
  if (path_.empty()) return true;
  if (write) {
    *write = [this, printer, after, kept](HostMessage *failed) { return save(printer, after, kept, failed); };
    return true;
  }
  return save(printer, after, kept, error);
}

bool HostSettings::save(const std::string &printer, PMTicketRef settings,
                        const std::map<std::string, std::string> &choices, HostMessage *error) {
  // The file helpers' own words are messages; a path and a system error
  // in them are words from outside.
  HostMessage failed;
  if (makeFolder_ && !hostMakeFolders(hostFolderOf(path_), &failed)) {
    *error = failed;
    return false;
  }
  std::string reason;
  // A settings file that is a link is written where it leads, so that the
  // link stays and its target does not go stale.
  std::string file = hostFollowLinks(path_);
  // Another user's file is theirs: a new file of this user in its place
  // would lock them out of their settings (root's save included).
  struct stat info;
  if (stat(file.c_str(), &info) == 0 && info.st_uid != geteuid()) {
    *error = HostMessage(HostStatus::AnotherUsersSettings, {path_, std::to_string(info.st_uid)});
    return false;
  }
  SettingsLock lock(file, kLockWaitSeconds);
  if (!lock.held()) {
    *error = HostMessage(HostStatus::CannotWrite, {path_, lock.error()});
    return false;
  }
  // Under the lock no other writer is at work: what temporary files lie
  // beside the file were left by one that was killed, codes and all.
  hostRemoveLeftTemporaryFiles(file);
  // What the file holds now, which another process may have changed since
  // it was loaded.
  std::map<std::string, PMTicketRef> printers;
  PMTicketRef everyPrinter = 0;
  std::string bytes;
  int found = hostReadRegularFile(file, kMaxFileBytes, &bytes, &reason);
  if (found < 0) {
    *error = reason;
    return false;
  }
  if (found > 0 && !hostParseSettingsFile(bytes, &printers, &everyPrinter, &reason)) {
    *error = HostMessage(HostStatus::SettingsFileChanged, {path_, reason});
    return false;
  }
  // The printer's entry: its settings with its kept choices among them.
  PMTicketRef ticket = createWithChoices(settings, choices);
  if (!ticket) {
    releaseAll(&printers);
    if (everyPrinter) PlatformTicketRelease(everyPrinter);
    *error = HostMessage(HostStatus::CannotKeepSettingsOutOfMemory, {printer});
    return false;
  }
  auto own = printers.find(printer);
  if (own != printers.end()) PlatformTicketRelease(own->second);
  printers[printer] = ticket;

  CFDictionaryRef contents = createFileContents(printers, everyPrinter);
  releaseAll(&printers);
  if (everyPrinter) PlatformTicketRelease(everyPrinter);
  CFDataRef xml = contents ? CFPropertyListCreateXMLData(nullptr, contents) : nullptr;
  if (contents) CFRelease(contents);
  if (!xml) {
    *error = HostMessage(HostStatus::SettingsNotAPropertyList, {path_});
    return false;
  }
  if (CFDataGetLength(xml) > kMaxFileBytes) {
    *error = HostMessage(HostStatus::SettingsWouldBeTooLarge,
                         {path_, std::to_string(CFDataGetLength(xml)), std::to_string(kMaxFileBytes)});
    CFRelease(xml);
    return false;
  }
  std::string text(reinterpret_cast<const char *>(CFDataGetBytePtr(xml)),
                   static_cast<std::size_t>(CFDataGetLength(xml)));
  CFRelease(xml);
  if (hostWriteFileAtomically(file, text, &failed)) return true;
  *error = file != path_ ? HostMessage(HostStatus::WhereTheLinkLeads, {failed, path_}) : failed;
  return false;
}
