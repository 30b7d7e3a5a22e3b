// Host/Printers/HostSession.h - the print session the host hands to the dialog
// extension: the printer-information ticket with the printer's compiled PPD
// (and its file's path), and the print-settings ticket of the job the
// dialog is making.
#ifndef HOST_HOSTSESSION_H
#define HOST_HOSTSESSION_H

#include <string>

#include "HostPPDCache.h"
#include "PMPrinting.h"

class HostSession {
public:
  HostSession() = default;
  ~HostSession() { release(); }
  HostSession(const HostSession &) = delete;
  HostSession &operator=(const HostSession &) = delete;

  // Makes the session for a printer described by the PPD at ppdPath,
  // compiled as compiled, with settings as its print-settings ticket
  // (borrowed: it must outlive the session).  False with a one-line message
  // in *error, and nothing made, when the platform runs out of memory.
  bool create(const std::string &ppdPath, const HostCompiledPPD &compiled, PMTicketRef settings, std::string *error);
  void release();

  PMPrintSession session() const { return session_; }
  PMTicketRef printerInfo() const { return printerInfo_; }
  PMTicketRef settings() const { return settings_; }

private:
  PMPrintSession session_ = nullptr;
  PMTicketRef printerInfo_ = 0;
  PMTicketRef settings_ = 0;
};

#endif
