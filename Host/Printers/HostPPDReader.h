// Host/Printers/HostPPDReader.h - reads of a printer's compiled PPD through
// the PPD library, as the pane opens it: its main keywords' first values,
// an option's default, and which of the options libcups maps `sides` to
// the PPD has.
#ifndef HOST_HOSTPPDREADER_H
#define HOST_HOSTPPDREADER_H

#include <string>

#include "HostPPDCache.h"
#include "PPDLib.h"

class HostPPDReader {
public:
  // Opens compiled; a reader of nothing when it cannot be opened.
  explicit HostPPDReader(const HostCompiledPPD &compiled);
  ~HostPPDReader();
  HostPPDReader(const HostPPDReader &) = delete;
  HostPPDReader &operator=(const HostPPDReader &) = delete;

  // It could be opened.
  explicit operator bool() const { return ppd_ != nullptr; }
  bool has(const std::string &keyword) const { return index(keyword) >= 0; }
  // The first value of a main keyword; "" when the PPD lacks it.
  std::string value(const std::string &keyword) const;
  // An option's default: DefaultKEYWORD, when the PPD has the option too.
  std::string optionDefault(const std::string &keyword) const;
  // The first of the options libcups maps `sides` to (Duplex, JCLDuplex,
  // EFDuplex, EFDuplexing, KD03Duplex) that the PPD has; "" for none.
  std::string duplexOption() const;

private:
  SInt16 index(const std::string &keyword) const;

  PMTicketRef ticket_ = 0;
  PPDContext ppd_ = nullptr;
  FSSpec spec_;
};

#endif
