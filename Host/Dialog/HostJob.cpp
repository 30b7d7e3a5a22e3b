// Host/Dialog/HostJob.cpp - sending the printed job to a CUPS queue.
#include "HostJob.h"

#include "CupsHold.h"
#include "CupsSubmit.h"
#include "HostSecret.h"
#include "HostText.h"
#include "HostTicketKeys.h"

#include <thread>

namespace {

// A job to a printer of the pane's maker went through the pane: it is not
// held for its codes again (a hold for the accounting agent, indefinite,
// gives way to no-hold), but keeps a time of day that lpoptions or the
// instance name, as lp's job would.
void releaseFromHoldForCodes(std::vector<std::pair<std::string, std::string>> *options) {
  for (auto &option : *options) {
    if (option.first != "job-hold-until") continue;
    option.second = cupsPaneJobHold(option.second);
    return;
  }
  options->emplace_back("job-hold-until", cupsPaneJobHold(""));
}

}  // namespace

void hostBuildJobRequest(const HostPrinter &printer, const HostJobContent &content, PMTicketRef settings,
                         CupsJobRequest *request) {
  *request = CupsJobRequest();
  request->options.reserve(kHostTicketKeyCount);  // no copy left behind by a move
  request->queue = printer.destination.name;
  request->destinationOptions = printer.destination.options;
  if (printer.isPanesMaker()) releaseFromHoldForCodes(&request->destinationOptions);
  request->choices = content.options;
  if (printer.isPanesMaker())
    for (auto &option : request->choices)
      if (option.first == "job-hold-until") option.second = cupsPaneJobHold(option.second);
  request->documents = content.documents;
  request->title = content.title;
  std::vector<HostTicketItem> items = hostTicketItems(settings);
  for (const HostTicketItem &item : items)
    if (item.key == kHostKeyAccounting) request->accounting = item.isInteger && item.intValue > 1;
  for (const HostTicketKey &key : kHostTicketKeys) {
    for (const HostTicketItem &item : items) {
      if (item.key != key.name) continue;
      std::string value = item.isInteger ? std::to_string(item.intValue) : item.text;
      // The saved codes are no business of a job that asks for none.
      if (key.isCode() && !request->accounting) value.clear();
      request->options.emplace_back(item.key, value);
      hostWipe(&value);
    }
  }
  for (HostTicketItem &item : items) hostWipe(&item.text);
}

void hostWipeJobRequest(CupsJobRequest *request) {
  for (auto &option : request->options) hostWipe(&option.second);
}

bool hostSubmitJob(const HostPrinter &printer, const HostJobContent &content, PMTicketRef settings, std::string *job,
                   HostMessage *error, const std::function<void()> &beside) {
  CupsJobRequest request;
  hostBuildJobRequest(printer, content, settings, &request);
  std::thread besideThread;
  if (beside) besideThread = std::thread(beside);
  CupsJobResult result = submitCupsJob(request);
  if (besideThread.joinable()) besideThread.join();
  hostWipeJobRequest(&request);  // the codes are sent: no copy stays
  if (!result.ok) {
    *error = result.message.empty() ? HostMessage(HostStatus::CannotPrintTo, {request.queue}) : result.message;
    return false;
  }
  *job = request.queue + "-" + std::to_string(result.jobId);
  return true;
}
