// Host/Printers/HostPPDReader.cpp - reads of a compiled PPD.
#include "HostPPDReader.h"

#include "HostSettings.h"

HostPPDReader::HostPPDReader(const HostCompiledPPD &compiled) {
  // Each step runs only when the one before it worked. Any failure leaves ppd_ null, which index()
  // checks, so each read then finds nothing.
  if (!compiled || PlatformTicketCreate(&ticket_) != noErr ||
      PMTicketSetCFData(ticket_, CFSTR(kHostTicketClient), CFSTR(kPMCompiledPPDKey), compiled.get(), false) != noErr ||
      ppdOpenCompiledPPDFromTicket(ticket_, &ppd_, &spec_) != noErr)
    ppd_ = nullptr;
}

HostPPDReader::~HostPPDReader() {
  // Closed before the ticket it was opened from is released; a ticket can exist here without an
  // open PPD.
  if (ppd_) ppdCloseCompiledPPDFromTicket(ppd_, &spec_);
  if (ticket_) PlatformTicketRelease(ticket_);
}

std::string HostPPDReader::value(const std::string &keyword) const {
  SInt16 at = index(keyword);
  Str255 text;
  // A null ppd_ never reaches this call, since index() answers -1 for it.
  if (at < 0 || ppdGetInvocationString(ppd_, at, 0, text, sizeof text) != noErr) return std::string();
  return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
}

std::string HostPPDReader::optionDefault(const std::string &keyword) const {
  // A PPD with DefaultDuplex but no Duplex gives "".
  return has(keyword) ? value("Default" + keyword) : std::string();
}

std::string HostPPDReader::duplexOption() const {
  for (const char *duplex : {"Duplex", "JCLDuplex", "EFDuplex", "EFDuplexing", "KD03Duplex"})
    if (has(duplex)) return duplex;
  return std::string();
}

SInt16 HostPPDReader::index(const std::string &keyword) const {
  // The length must fit the one byte in name[0]: 256 would be stored as 0.
  if (!ppd_ || keyword.empty() || keyword.size() > 255) return -1;
  Str255 name;
  name[0] = static_cast<unsigned char>(keyword.size());
  for (std::size_t i = 0; i < keyword.size(); ++i) name[i + 1] = static_cast<unsigned char>(keyword[i]);
  return ppdGetMainIndex(ppd_, name);
}
