// Host/Printers/HostKeptFeatures.h - what the run's dialogs read of a
// compiled PPD, read once per compiled PPD and shared: its options as the
// Printer Features pane offers them (HostFeatures) and the defaults a
// dialog's choices start from (hostPPDChoiceDefaults).  A later dialog on
// the same printer, or one back on a printer looked at before, reads none
// of it again.
#ifndef HOST_HOSTKEPTFEATURES_H
#define HOST_HOSTKEPTFEATURES_H

#include <map>
#include <memory>
#include <string>

#include "HostFeatures.h"
#include "HostPPDCache.h"

// The options of compiled, made the first time they are asked for and
// kept for the last kHostKeptFeatures compiled PPDs asked about (each
// held, so that its address names the same bytes: a compiled PPD does not
// change).  An empty compiled PPD has none (a HostFeatures of nothing).
// The cache is under a lock and the options are never changed once made;
// the compiled PPD's references, like every platform object's, are the
// business of the thread that holds it (the dialogs' thread).
const std::size_t kHostKeptFeatures = 4;
std::shared_ptr<const HostFeatures> hostKeptFeatures(const HostCompiledPPD &compiled);

// The PPD's defaults that a dialog's choices start from
// (hostPPDChoiceDefaults, which gives these), kept the same way.
std::map<std::string, std::string> hostKeptChoiceDefaults(const HostCompiledPPD &compiled);

#endif
