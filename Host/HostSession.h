// Host/HostSession.h - the print session the host hands to the dialog
// extension: the printer-information ticket naming the printer's PPD, and
// the print-settings ticket of the job the dialog is making.
#ifndef HOST_HOSTSESSION_H
#define HOST_HOSTSESSION_H

#include <string>

#include "PMPrinting.h"

class HostSession {
public:
  HostSession() = default;
  ~HostSession() { release(); }
  HostSession(const HostSession &) = delete;
  HostSession &operator=(const HostSession &) = delete;

  // Makes the session for a printer described by the PPD at ppdPath (which
  // the host has checked), with settings as its print-settings ticket
  // (borrowed: it must outlive the session).  False with a one-line message
  // in *error, and nothing made, when the platform runs out of memory.
  bool create(const std::string &ppdPath, PMTicketRef settings, std::string *error);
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
