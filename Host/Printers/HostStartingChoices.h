// Host/Printers/HostStartingChoices.h - the choices a Print dialog starts
// with on a printer, and the command line's -o options.
#ifndef HOST_HOSTSTARTINGCHOICES_H
#define HOST_HOSTSTARTINGCHOICES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HostPrintChoices.h"
#include "HostPrinters.h"

// The choices of a dialog on the printer, each over the one before:
//  1. the PPD's defaults, read from the compiled PPD: media from
//     DefaultPageSize, InputSlot from DefaultInputSlot, and sides from the
//     default of the PPD's duplex option, which libcups finds as the first
//     of Duplex, JCLDuplex, EFDuplex, EFDuplexing and KD03Duplex, its
//     choices None and False giving one-sided, DuplexNoTumble, LongEdge
//     and Top two-sided-long-edge, DuplexTumble, ShortEdge and Bottom
//     two-sided-short-edge (without a duplex option, no sides);
//  2. the destination's options as lp takes them (the server's defaults
//     and the lpoptions of the destination and of its instance), those
//     that are choices: the standard ones (HostPrintChoices::standardNames)
//     and the PPD's options (HostFeatures, matched without regard to case);
//  3. the printer's kept choices (HostSettings::keptChoices);
//  4. the command line's -o options, any name.
// A PPD option goes in under the name that carries it, with the PPD's
// keywords (HostFeatures::choiceFor: PageSize as media, the duplex option
// as sides); one whose value is none of its choices stays as it is given,
// unless another name carries it (then it is left out).  The other PPD
// options' defaults are no choices: the Printer Features pane shows them.
// None of them is touched.  *choices is cleared first.
void hostStartChoices(const HostPrinter &printer, const std::map<std::string, std::string> &kept,
                      const std::vector<std::pair<std::string, std::string>> &commandLine, HostPrintChoices *choices);

// The PPD defaults of step 1 alone (sorted by name), for a compiled PPD:
// read once for the run (HostKeptFeatures.h).
std::map<std::string, std::string> hostPPDChoiceDefaults(const HostCompiledPPD &compiled);

// The -o arguments as lp takes them, in order (each one or more options,
// cupsParseOptionText; a later value of a name wins), into *options.
// False with a one-line message naming the option when one cannot be a
// choice (HostPrintChoices::problem) or libcups cannot be loaded.
bool hostParsePrintOptions(const std::vector<std::string> &texts,
                           std::vector<std::pair<std::string, std::string>> *options, std::string *error);

#endif
