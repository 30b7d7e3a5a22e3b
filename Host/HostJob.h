// Host/HostJob.h - sending the printed job to the printer's CUPS queue with
// the settings of the print-settings ticket and the destination's options.
#ifndef HOST_HOSTJOB_H
#define HOST_HOSTJOB_H

#include <string>

#include "HostPrinters.h"
#include "PMPrinting.h"

struct CupsJobRequest;

// Builds the request for the printer's queue and the document (""
// for the shipped test page) from the settings ticket: the destination's
// options (its lpoptions and those of its instance, as lp sends them), the
// seven accounting keys that the ticket holds, each as text, in the order
// On, Prm, CU, CA, AT, UID, AID; accounting when com.orvane.Act.jopt.On is
// above 1, with the user and account codes.
void hostBuildJobRequest(const HostPrinter &printer, const std::string &documentPath, PMTicketRef settings,
                         CupsJobRequest *request);

// Submits the job; true with "QUEUE-ID" in *job, or false with a one-line
// reason naming the queue in *error.
bool hostSubmitJob(const HostPrinter &printer, const std::string &documentPath, PMTicketRef settings, std::string *job,
                   std::string *error);

#endif
