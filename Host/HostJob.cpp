// Host/HostJob.cpp - sending the printed job to a CUPS queue.
#include "HostJob.h"

#include "CupsSubmit.h"
#include "HostText.h"

// Weak, so that print-dialog still links where the CUPS submission is not
// built in; hostSubmitJob then reports that.
CupsJobResult submitCupsJob(const CupsJobRequest &request) __attribute__((weak));

namespace {

const char *const kJobKeys[] = {
    "com.orvane.Act.jopt.On", "com.orvane.Act.jopt.Prm", "com.orvane.Act.jopt.CU",  "com.orvane.Act.jopt.CA",
    "com.orvane.Act.jopt.AT", "com.orvane.Act.jopt.UID", "com.orvane.Act.jopt.AID",
};

} // namespace

void hostBuildJobRequest(const HostOptions &options, PMTicketRef settings, CupsJobRequest *request) {
  *request = CupsJobRequest();
  request->queue = options.cupsQueue;
  request->documentPath = options.documentPath;
  std::vector<HostTicketItem> items = hostTicketItems(settings);
  for (const char *key : kJobKeys) {
    for (const HostTicketItem &item : items) {
      if (item.key != key) continue;
      std::string value = item.isInteger ? std::to_string(item.intValue) : item.text;
      request->options.emplace_back(item.key, value);
      if (item.key == kJobKeys[0]) request->accounting = item.isInteger && item.intValue > 1;
      if (item.key == kJobKeys[5]) request->userCode = value;
      if (item.key == kJobKeys[6]) request->accountCode = value;
    }
  }
  if (!request->accounting) {
    request->userCode.clear();
    request->accountCode.clear();
  }
}

bool hostSubmitJob(const HostOptions &options, PMTicketRef settings, std::string *job, std::string *error) {
  if (!submitCupsJob) {
    *error = "cannot print to " + options.cupsQueue + ": this print-dialog was built without CUPS submission";
    return false;
  }
  CupsJobRequest request;
  hostBuildJobRequest(options, settings, &request);
  CupsJobResult result = submitCupsJob(request);
  if (!result.ok) {
    *error = result.error.empty() ? "cannot print to " + options.cupsQueue : result.error;
    return false;
  }
  *job = options.cupsQueue + "-" + std::to_string(result.jobId);
  return true;
}
