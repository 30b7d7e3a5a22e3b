// Host/HostJob.cpp - sending the printed job to a CUPS queue.
#include "HostJob.h"

#include "CupsSubmit.h"
#include "HostText.h"
#include "HostTicketKeys.h"

namespace {

// The order here is the order in which the options reach the job, whatever order the ticket holds
// its items in.
const char *const kJobKeys[] = {kHostKeyAccounting,  kHostKeyPrompt,   kHostKeyConcealUser, kHostKeyConcealAccount,
                                kHostKeyAccountType, kHostKeyUserCode, kHostKeyAccountCode};

}  // namespace

// Resets the whole request first, so nothing from an earlier use of the same object survives.
// Ticket items whose key is not in kJobKeys are left out.
void hostBuildJobRequest(const HostPrinter &printer, const std::string &documentPath, PMTicketRef settings,
                         CupsJobRequest *request) {
  *request = CupsJobRequest();
  request->queue = printer.destination.name;
  request->destinationOptions = printer.destination.options;
  request->documentPath = documentPath;
  std::vector<HostTicketItem> items = hostTicketItems(settings);
  for (const char *key : kJobKeys) {
    for (const HostTicketItem &item : items) {
      if (item.key != key) continue;
      std::string value = item.isInteger ? std::to_string(item.intValue) : item.text;
      request->options.emplace_back(item.key, value);
      // Only an integer item can turn accounting on: 2 does, while 1, 0 or the text "2" leave it
      // off.
      if (item.key == kHostKeyAccounting) request->accounting = item.isInteger && item.intValue > 1;
      if (item.key == kHostKeyUserCode) request->userCode = value;
      if (item.key == kHostKeyAccountCode) request->accountCode = value;
    }
  }
  // With accounting off the two code fields are emptied, though the codes stay in options if the
  // ticket holds them. This has to follow the loop, because the codes are collected whatever the
  // accounting value is.
  if (!request->accounting) {
    request->userCode.clear();
    request->accountCode.clear();
  }
}

bool hostSubmitJob(const HostPrinter &printer, const std::string &documentPath, PMTicketRef settings, std::string *job,
                   std::string *error) {
  CupsJobRequest request;
  hostBuildJobRequest(printer, documentPath, settings, &request);
  // On success the queue and job number are joined, so queue "office" and job 42 give "office-42".
  CupsJobResult result = submitCupsJob(request);
  if (!result.ok) {
    *error = result.error.empty() ? "cannot print to " + request.queue : result.error;
    return false;
  }
  *job = request.queue + "-" + std::to_string(result.jobId);
  return true;
}
