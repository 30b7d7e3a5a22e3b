// Host/HostSession.cpp - the print session and its two tickets.
#include "HostSession.h"

#include "HostText.h"
#include "PPDLib.h"

namespace {

// The value of one main keyword, "" when the PPD lacks it.
std::string mainKeywordValue(PPDContext ppd, const char *keyword) {
  // The PPD library takes a Pascal string: the length in byte 0, then the characters, with no
  // terminator. "NickName" gives name[0] = 8 and its letters in name[1] to name[8]. The keyword
  // must not exceed 255 characters, the most that the length byte can count.
  Str255 name;
  std::size_t length = std::char_traits<char>::length(keyword);
  name[0] = static_cast<unsigned char>(length);
  for (std::size_t i = 0; i < length; ++i) name[i + 1] = static_cast<unsigned char>(keyword[i]);
  SInt16 index = ppdGetMainIndex(ppd, name);
  if (index < 0) return std::string();
  Str255 value;
  // A value that cannot be fetched gives the same empty string as a missing keyword, so callers
  // cannot tell the two apart.
  if (ppdGetInvocationString(ppd, index, 0, value, sizeof(value)) != noErr) return std::string();
  return std::string(reinterpret_cast<const char *>(value + 1), value[0]);
}

// Takes the message out of a platform error string and releases it.
std::string takeMessage(CFStringRef message, const std::string &fallback) {
  // This function owns the message from here on and the caller must not release it. The text is
  // copied out before CFRelease, and an empty text counts as no message, so the user never gets a
  // blank error.
  if (!message) return fallback;
  std::string text = hostStringFromCF(message);
  CFRelease(message);
  return text.empty() ? fallback : text;
}

} // namespace

// Gives the caller a ticket to release, either read from the file or fresh and empty. On failure
// *ticket and *existed are left as they were.
bool hostLoadSettings(const std::string &path, PMTicketRef *ticket, bool *existed, std::string *error) {
  CFStringRef message = nullptr;
  PMTicketRef loaded = 0;
  OSStatus status = PlatformTicketCreateFromFile(path.c_str(), &loaded, &message);
  if (status == noErr) {
    *ticket = loaded;
    *existed = true;
    return true;
  }
  // Only a missing file leads to an empty ticket. Any other failure is reported, so that a file
  // which exists but cannot be read is not taken for empty settings and later overwritten by a
  // save.
  if (status == fnfErr) {
    if (message) CFRelease(message);
    PMTicketRef fresh = 0;
    if (PlatformTicketCreate(&fresh) != noErr) {
      *error = "cannot make a print-settings ticket: out of memory";
      return false;
    }
    *ticket = fresh;
    *existed = false;
    return true;
  }
  *error = takeMessage(message, path + ": cannot be read (status " + std::to_string(status) + ")");
  return false;
}

bool hostSaveSettings(PMTicketRef ticket, const std::string &path, std::string *error) {
  CFStringRef message = nullptr;
  OSStatus status = PlatformTicketWriteToFile(ticket, path.c_str(), &message);
  if (status == noErr) {
    if (message) CFRelease(message);
    return true;
  }
  *error = takeMessage(message, path + ": cannot be written (status " + std::to_string(status) + ")");
  return false;
}

// Stores the items in order and stops at the first failure. Items before it stay in the ticket, so
// a caller that gets false should discard the ticket, as HostSession::create does through
// release().
bool hostApplyTicketOptions(PMTicketRef ticket, const std::vector<HostTicketOption> &items, std::string *error) {
  for (const HostTicketOption &item : items) {
    CFStringRef key = hostCreateCFString(item.key);
    if (!key) {
      *error = "cannot store " + item.key + ": out of memory";
      return false;
    }
    OSStatus status = item.isInteger
                          ? PMTicketSetSInt32(ticket, CFSTR(kHostTicketClient), key, item.intValue, false)
                          : PMTicketSetCString(ticket, CFSTR(kHostTicketClient), key, item.text.c_str(), false);
    // Released before the status is looked at, so both outcomes free the key.
    CFRelease(key);
    if (status != noErr) {
      *error = "cannot store " + item.key + " in the print settings (status " + std::to_string(status) + ")";
      return false;
    }
  }
  return true;
}

// Builds the parts in the order they depend on each other: PPD check, printer ticket, settings
// ticket, then the session that refers to both. Each failure after the first ticket is attempted
// calls release(), so a false return leaves the object empty. The release() at the top lets create
// be called again without leaking the previous session.
bool HostSession::create(const HostOptions &options, std::string *error) {
  release();

  CFStringRef message = nullptr;
  // Checked before any ticket is made, so a bad PPD is reported here with its own reason and
  // nothing needs undoing.
  OSStatus status = PlatformPPDCheckFile(options.ppdPath.c_str(), &message);
  if (status != noErr) {
    *error = takeMessage(message, "the PPD " + options.ppdPath + " cannot be opened");
    return false;
  }
  if (message) CFRelease(message);

  // The PPD travels as a path inside this ticket, and readPrinterInfo later opens the PPD through
  // the ticket.
  if (PlatformTicketCreate(&printerInfo_) != noErr ||
      PMTicketSetCString(printerInfo_, CFSTR(kHostTicketClient), CFSTR(kPMPPDFilePathKey),
                         options.ppdPath.c_str(), false) != noErr) {
    *error = "cannot make the printer-information ticket";
    release();
    return false;
  }

  // An empty settings path means a job with no file behind it: the ticket starts empty and
  // saveSettings has nothing to write.
  if (!options.settingsPath.empty()) {
    bool existed = false;
    if (!hostLoadSettings(options.settingsPath, &settings_, &existed, error)) {
      release();
      return false;
    }
  } else if (PlatformTicketCreate(&settings_) != noErr) {
    *error = "cannot make the print-settings ticket";
    release();
    return false;
  }
  settingsPath_ = options.settingsPath;
  // Applied after the file is loaded, so command-line items are set on top of the stored ones.
  // They are part of settings_ from then on, and saveSettings writes them with the rest.
  if (!hostApplyTicketOptions(settings_, options.ticketItems, error)) {
    release();
    return false;
  }

  if (PlatformPrintSessionCreate(&session_) != noErr ||
      PlatformSessionSetTicket(session_, CFSTR(kPMPrinterInfoTicketKey), printerInfo_) != noErr ||
      PlatformSessionSetTicket(session_, CFSTR(kPMPrintSettingsTicketKey), settings_) != noErr) {
    *error = "cannot make the print session";
    release();
    return false;
  }
  return true;
}

// The session goes before the tickets it was given. Each handle is reset once released, so a
// second call, or the destructor after a failed create, does nothing more.
void HostSession::release() {
  if (session_) PlatformPrintSessionRelease(session_);
  session_ = nullptr;
  if (printerInfo_) PlatformTicketRelease(printerInfo_);
  printerInfo_ = 0;
  if (settings_) PlatformTicketRelease(settings_);
  settings_ = 0;
  settingsPath_.clear();
}

// Needs a session that create has made, as it works from the printer ticket. On failure *info is
// untouched, while a keyword the PPD lacks just gives an empty field.
bool HostSession::readPrinterInfo(HostPrinterInfo *info, std::string *error) const {
  PPDContext ppd = nullptr;
  FSSpec spec;
  OSStatus status = ppdOpenCompiledPPDFromTicket(printerInfo_, &ppd, &spec);
  if (status != noErr) {
    *error = takeMessage(PlatformPPDCopyErrorString(status), "the PPD cannot be opened");
    return false;
  }
  info->manufacturer = mainKeywordValue(ppd, "Manufacturer");
  info->nickName = mainKeywordValue(ppd, "NickName");
  // Takes the same spec that the open call filled in, so spec must be kept until here. Both values
  // were already copied into strings.
  ppdCloseCompiledPPDFromTicket(ppd, &spec);
  return true;
}

bool HostSession::saveSettings(std::string *error) const {
  // Having no settings file counts as success, so callers need not check for one first.
  if (settingsPath_.empty()) return true;
  return hostSaveSettings(settings_, settingsPath_, error);
}
