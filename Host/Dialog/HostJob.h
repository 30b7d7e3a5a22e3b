// Host/Dialog/HostJob.h - sending the printed job to the printer's CUPS queue with
// the settings of the print-settings ticket and the destination's options.
#ifndef HOST_HOSTJOB_H
#define HOST_HOSTJOB_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HostMessage.h"
#include "HostPrinters.h"
#include "PMPrinting.h"

struct CupsJobRequest;

// What a job prints: the documents (none: the shipped test page) and the
// job's name ("": the first document's file name), and how: the print's
// choices as lp options (HostPrintChoices: copies, page-ranges, media,
// InputSlot, ...), sent as lp sends them over the destination's options.
struct HostJobContent {
  std::vector<std::string> documents;
  std::string title;
  std::vector<std::pair<std::string, std::string>> options;
};

// Builds the request for the printer's queue and the content from the
// settings ticket: the destination's options (its lpoptions and those of
// its instance, as lp sends them), the content's options over them (as
// the request's choices), the pane's keys that the ticket holds
// (HostTicketKeys.h), each as text, in the order of the table; accounting
// when com.orvane.Act.jopt.On is above 1.  With accounting off the codes
// stay at home: the code keys (UID, AID) go empty, and no accounting
// attribute goes.  A printer whose
// PPD names the pane's maker gets job-hold-until=no-hold, since its job
// went through the pane, unless the destination's options (or the
// content's) hold its jobs until a time of day, which the job keeps
// (cupsPaneJobHold).
void hostBuildJobRequest(const HostPrinter &printer, const HostJobContent &content, PMTicketRef settings,
                         CupsJobRequest *request);

// Submits the job; true with "QUEUE-ID" in *job, or false with a one-line
// reason naming the queue in *error (its English for standard error).
// Wipes the codes and the settings' values of a request that has been
// sent (or given up).
void hostWipeJobRequest(CupsJobRequest *request);

// beside, when given, runs on a thread of its own while the job's requests
// go, once the request is made (settings are not read meanwhile); it has
// ended when this returns.
bool hostSubmitJob(const HostPrinter &printer, const HostJobContent &content, PMTicketRef settings, std::string *job,
                   HostMessage *error, const std::function<void()> &beside = {});

#endif
