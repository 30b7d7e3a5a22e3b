// Host/HostJob.h - sending the printed job to a CUPS queue with the
// settings of the print-settings ticket.
#ifndef HOST_HOSTJOB_H
#define HOST_HOSTJOB_H

#include <string>

#include "HostOptions.h"
#include "PMPrinting.h"

struct CupsJobRequest;

// Builds the request for the queue and document of options from the
// settings ticket: the seven accounting keys that the ticket holds, each as
// text, in the order On, Prm, CU, CA, AT, UID, AID; accounting when
// com.orvane.Act.jopt.On is above 1, with the user and account codes.
void hostBuildJobRequest(const HostOptions &options, PMTicketRef settings, CupsJobRequest *request);

// Submits the job; true with "QUEUE-ID" in *job, or false with a one-line
// reason naming the queue in *error (also when this build has no CUPS
// submission).
bool hostSubmitJob(const HostOptions &options, PMTicketRef settings, std::string *job, std::string *error);

#endif
