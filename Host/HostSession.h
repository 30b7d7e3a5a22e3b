// Host/HostSession.h - the print session the host hands to the dialog
// extension: the printer-information ticket naming the PPD and the
// print-settings ticket, kept in a file between runs.
#ifndef HOST_HOSTSESSION_H
#define HOST_HOSTSESSION_H

#include <string>
#include <vector>

#include "HostOptions.h"
#include "PMPrinting.h"

// The client name under which the host writes print settings, the same as
// the dialog extensions use, so items from the command line look as a saved
// ticket would hold them.
#define kHostTicketClient "com.pmvendor.printingmanager"

// Loads the print-settings file at path into a new ticket (*ticket, which
// the caller releases with PlatformTicketRelease).  A file that does not
// exist gives an empty ticket and *existed false.  A file that cannot be
// read, or is not a print-settings file, is refused: false with a one-line
// message naming it in *error, *ticket untouched, and the file left alone.
bool hostLoadSettings(const std::string &path, PMTicketRef *ticket, bool *existed, std::string *error);

// Saves the ticket to path atomically; on failure the old file stays as it
// was and *error names the file.
bool hostSaveSettings(PMTicketRef ticket, const std::string &path, std::string *error);

// Puts the items of the command line into the ticket, in order.  False,
// with a message naming the item, when the ticket refuses one.
bool hostApplyTicketOptions(PMTicketRef ticket, const std::vector<HostTicketOption> &items, std::string *error);

// What the PPD library reads from the printer's PPD: the main keywords
// "Manufacturer" and "NickName", each "" when the PPD lacks it.
struct HostPrinterInfo {
  std::string manufacturer;
  std::string nickName;
};

class HostSession {
public:
  HostSession() = default;
  ~HostSession() { release(); }
  HostSession(const HostSession &) = delete;
  HostSession &operator=(const HostSession &) = delete;

  // Checks the PPD, loads the settings file (when options name one) and
  // applies the command line's ticket items, then makes the session with
  // both tickets in it.  False with a one-line message in *error, and
  // nothing made, when the PPD cannot be opened, the settings file is
  // refused, or the platform runs out of memory.
  bool create(const HostOptions &options, std::string *error);
  void release();

  PMPrintSession session() const { return session_; }
  PMTicketRef printerInfo() const { return printerInfo_; }
  PMTicketRef settings() const { return settings_; }
  const std::string &settingsPath() const { return settingsPath_; }

  // Reads the printer's manufacturer and model name through the PPD
  // library, as a printing system reads the PPD from the ticket.
  bool readPrinterInfo(HostPrinterInfo *info, std::string *error) const;

  // Saves the print-settings ticket to the settings file; true (and nothing
  // written) when no file was named.
  bool saveSettings(std::string *error) const;

private:
  PMPrintSession session_ = nullptr;
  PMTicketRef printerInfo_ = 0;
  PMTicketRef settings_ = 0;
  std::string settingsPath_;
};

#endif
