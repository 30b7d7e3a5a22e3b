// Host/Printers/HostSession.cpp - the print session and its two tickets.
#include "HostSession.h"

#include "HostSettings.h"
#include "HostText.h"

bool HostSession::create(const std::string &ppdPath, const HostCompiledPPD &compiled, PMTicketRef settings,
                         std::string *error) {
  // Ends any earlier session first, so a create that fails, even on the path check, leaves the
  // object empty.
  release();
  // The ticket holds the path as text, which must be UTF-8.
  if (!hostIsUTF8(ppdPath)) {
    *error = hostStatusText(HostStatus::PPDPathNotUTF8, {ppdPath});
    return false;
  }
  // The chain stops at its first failure, so an empty compiled PPD is refused before any ticket is
  // created.
  if (!compiled || PlatformTicketCreate(&printerInfo_) != noErr ||
      PMTicketSetCString(printerInfo_, CFSTR(kHostTicketClient), CFSTR(kPMPPDFilePathKey), ppdPath.c_str(), false) !=
          noErr ||
      PMTicketSetCFData(printerInfo_, CFSTR(kHostTicketClient), CFSTR(kPMCompiledPPDKey), compiled.get(), false) !=
          noErr) {
    *error = hostStatusText(HostStatus::SessionTicketNotMade);
    release();
    return false;
  }
  if (PlatformPrintSessionCreate(&session_) != noErr ||
      PlatformSessionSetTicket(session_, CFSTR(kPMPrinterInfoTicketKey), printerInfo_) != noErr ||
      PlatformSessionSetTicket(session_, CFSTR(kPMPrintSettingsTicketKey), settings) != noErr) {
    *error = hostStatusText(HostStatus::SessionNotMade);
    release();
    return false;
  }
  // Kept only once everything has succeeded; after a failure settings() stays 0.
  settings_ = settings;
  return true;
}

// Releases the session before the ticket set in it. Clearing each member makes a repeated call
// harmless, and the borrowed settings ticket is only forgotten, never released.
void HostSession::release() {
  if (session_) PlatformPrintSessionRelease(session_);
  session_ = nullptr;
  if (printerInfo_) PlatformTicketRelease(printerInfo_);
  printerInfo_ = 0;
  settings_ = 0;
}
