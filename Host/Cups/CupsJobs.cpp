// Host/Cups/CupsJobs.cpp - the user's held jobs: Get-Jobs, Get-Job-Attributes,
// Set-Job-Attributes and Cancel-Job.
#include "CupsJobs.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "CupsPassword.h"
#include "CupsServer.h"
#include "HostSecret.h"
#include "HostText.h"
#include "HostTicketKeys.h"

namespace {

// What the agent asks of a job: these, with the codes' attributes after
// job-hold-until.
const char *const kJobAttributes[] = {"job-id",    "job-name",          "job-printer-uri", "job-originating-user-name",
                                      "job-state", "job-state-reasons", "job-hold-until"};
// These go at the end of the requested list. The order is free, since readJob matches each
// attribute by its name.
const char *const kLaterJobAttributes[] = {"time-at-creation", "number-of-documents"};

// The requested-attributes of Get-Jobs and Get-Job-Attributes.
std::vector<const char *> requestedAttributes() {
  std::vector<const char *> names(std::begin(kJobAttributes), std::end(kJobAttributes));
  // A key takes part only when it is a code and has an IPP attribute. isCodeAttribute and
  // CupsJob::hasEveryCode apply the same test and must stay in step with this one: a code not
  // asked for here would never reach CupsJob::codes, and the job would seem to lack it.
  for (const HostTicketKey &key : kHostTicketKeys)
    if (key.isCode() && key.ippAttribute) names.push_back(key.ippAttribute);
  names.insert(names.end(), std::begin(kLaterJobAttributes), std::end(kLaterJobAttributes));
  return names;
}

void addRequestedAttributes(ipp_t *request) {
  std::vector<const char *> names = requestedAttributes();
  // libcups copies the keywords, as the tag carries no constant flag, so the local vector may go
  // when this returns.
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(names.size()),
                nullptr, names.data());
}

bool isCodeAttribute(const std::string &name) {
  for (const HostTicketKey &key : kHostTicketKeys)
    if (key.isCode() && key.ippAttribute && name == key.ippAttribute) return true;
  return false;
}

// The first value only. An absent attribute and one whose value is not a string both give "", so
// callers cannot tell them from an empty value.
std::string stringOf(ipp_attribute_t *attribute) {
  const char *value = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
  return value ? value : "";
}

std::string stateKeyword(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
      return "pending";
    case IPP_JSTATE_HELD:
      // CupsJob::heldIndefinitely compares with this exact spelling, so a change here would make
      // every job look as if it were not waiting.
      return "pending-held";
    case IPP_JSTATE_PROCESSING:
      return "processing";
    case IPP_JSTATE_STOPPED:
      return "processing-stopped";
    case IPP_JSTATE_CANCELED:
      return "canceled";
    case IPP_JSTATE_ABORTED:
      return "aborted";
    case IPP_JSTATE_COMPLETED:
      return "completed";
    default:
      return "unknown";
  }
}

// Fills *job from the attributes of one job, from *attribute up to the next
// group separator; *attribute is left after them.
void readJob(ipp_t *response, ipp_attribute_t **attribute, CupsJob *job) {
  *job = CupsJob();
  // The caller must stand on an attribute of the job group. Standing anywhere else, or at the end,
  // the job keeps its defaults, with id 0.
  for (; *attribute && ippGetGroupTag(*attribute) == IPP_TAG_JOB; *attribute = ippNextAttribute(response)) {
    const char *name = ippGetName(*attribute);
    // An attribute may have no name, and a std::string cannot be built from NULL.
    if (!name) continue;
    std::string attributeName = name;
    if (attributeName == "job-id") {
      job->id = ippGetInteger(*attribute, 0);
    } else if (attributeName == "job-name") {
      // A long title comes back as more than one value: the first is its
      // start.
      job->title = stringOf(*attribute);
    } else if (attributeName == "job-printer-uri") {
      std::string uri = stringOf(*attribute);
      std::size_t slash = uri.find_last_of('/');
      job->queue = slash == std::string::npos ? uri : uri.substr(slash + 1);
    } else if (attributeName == "job-originating-user-name") {
      job->owner = stringOf(*attribute);
    } else if (attributeName == "job-state") {
      job->state = stateKeyword(ippGetInteger(*attribute, 0));
    } else if (attributeName == "job-state-reasons") {
      // The reasons are a set of keywords, so job-incoming may stand at any position among them.
      for (int i = 0; i < ippGetCount(*attribute); ++i) {
        const char *reason = ippGetString(*attribute, i, nullptr);
        if (reason && std::strcmp(reason, "job-incoming") == 0) job->incoming = true;
      }
    } else if (attributeName == "job-hold-until") {
      job->holdUntil = stringOf(*attribute);
    } else if (isCodeAttribute(attributeName)) {
      // Only the attribute's name is kept, not the code itself. An empty value counts as no code.
      if (!stringOf(*attribute).empty()) job->codes.insert(attributeName);
    } else if (attributeName == "number-of-documents") {
      // When the server leaves this out, documents stays 0 and heldIndefinitely is false.
      job->documents = ippGetInteger(*attribute, 0);
    } else if (attributeName == "time-at-creation") {
      job->created = ippGetInteger(*attribute, 0);
    }
  }
}

ipp_t *newRequest(ipp_op_t operation, const char *uri) {
  ipp_t *ipp = ippNewRequest(operation);
  // Get-Jobs is addressed to a printer, the other operations here to a job.
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, operation == IPP_OP_GET_JOBS ? "printer-uri" : "job-uri", nullptr,
               uri);
  // The same cupsUser() that cupsListHeldJobs compares each owner with.
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return ipp;
}

std::string jobURI(int id) { return "ipp://localhost/jobs/" + std::to_string(id); }

// The request's response, or NULL with *error set: the server could not
// be reached, did not answer in time, closed the connection, or refused
// (its words, with the codes of codes masked).
ipp_t *ask(ipp_t *request, const char *resource, const CupsJobRequest *codes, HostMessage *error) {
  // Takes over the request on every path, so callers must not delete it; a response that is
  // returned is theirs to delete. codes is NULL for requests that carry none.
  CupsConnection connection;
  if (!connection.http()) {
    // Nothing was sent, so the request has to be deleted here; further down cupsDoFileRequest does
    // it.
    ippDelete(request);
    *error = connection.unreachableMessage();
    return nullptr;
  }
  // However it ends, the codes are wiped from the connection's buffers
  // before it closes.
  struct WipeCodes {
    // Declared after the connection, so it is destroyed before it, while the HTTP buffers still
    // exist. Every return below passes through it.
    const CupsConnection &connection;
    const CupsJobRequest *codes;
    ~WipeCodes() {
      if (codes) cupsWipeCodesFromConnection(connection.http(), *codes);
    }
  } wipeCodes{connection, codes};
  cupsBeginPasswordRequests();
  ipp_t *response;
  {
    // The one give-up rule: the request has the timeout, however the
    // server behaves.
    CupsOperation operation(connection);
    response = cupsDoFileRequest(connection.http(), request, resource, nullptr);  // deletes request
  }
  // A response alone is not success, as a refusal has one too. The statuses up to this one are
  // IPP's successful ones.
  if (response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) return response;
  ippDelete(response);
  if (connection.timedOut()) {
    *error = connection.noAnswerMessage();
  } else if (connection.closedByServer()) {
    *error = connection.closedMessage();
  } else if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) {
    *error = connection.unreachableMessage();
  } else {
    HostMessage password = cupsPasswordFailureMessage(cupsPasswordHistory());
    // A password failure takes precedence over these words. When libcups has no text, the status's
    // own name or description stands in.
    const char *message = cupsLastErrorString();
    std::string words = message && *message ? message : ippErrorString(cupsLastError());
    *error = !password.empty() ? password : HostMessage(codes ? cupsMaskCodes(words, *codes) : words);
  }
  // cupsGetJob reads cupsLastError() after this returns, so another libcups request on the way out
  // would replace the status it tests.
  return nullptr;
}

}  // namespace

bool CupsJob::hasEveryCode() const {
  // With two codes in the table, a job that carries just one gives false.
  for (const HostTicketKey &key : kHostTicketKeys)
    if (key.isCode() && key.ippAttribute && !codes.count(key.ippAttribute)) return false;
  return true;
}

bool cupsListHeldJobs(std::vector<CupsJob> *jobs, std::string *error) {
  jobs->clear();
  // A URI without a queue asks for the jobs of all queues.
  ipp_t *request = newRequest(IPP_OP_GET_JOBS, "ipp://localhost/");
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "pending-held");
  addRequestedAttributes(request);
  HostMessage why;
  ipp_t *response = ask(request, "/", nullptr, &why);
  if (!response) {
    *error = hostStatusText(HostStatus::HeldJobsNotListed, {why});
    return false;
  }
  std::string user = cupsUser();
  // No step in the loop header: readJob moves attribute past the job it reads, and the branch
  // below steps over the other groups and separators. Stepping here as well would skip attributes.
  for (ipp_attribute_t *attribute = ippFirstAttribute(response); attribute;) {
    if (ippGetGroupTag(attribute) != IPP_TAG_JOB) {
      attribute = ippNextAttribute(response);
      continue;
    }
    CupsJob job;
    readJob(response, &attribute, &job);
    // my-jobs already asks for the user's own; a server that ignores it
    // must not hand another user's job over.
    if (job.id > 0 && job.owner == user) jobs->push_back(job);
  }
  ippDelete(response);
  // Jobs 12 and 9 created in the same second come out as 9, 12. A job without time-at-creation has
  // 0 and comes first.
  std::stable_sort(jobs->begin(), jobs->end(), [](const CupsJob &a, const CupsJob &b) {
    return a.created != b.created ? a.created < b.created : a.id < b.id;
  });
  return true;
}

bool cupsGetJob(int id, CupsJob *job, bool *gone, HostMessage *error) {
  *gone = false;
  std::string uri = jobURI(id);
  ipp_t *request = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, uri.c_str());
  addRequestedAttributes(request);
  HostMessage why;
  ipp_t *response = ask(request, "/jobs/", nullptr, &why);
  if (!response) {
    *gone = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    *error = HostMessage(HostStatus::JobNotLookedAt,
                         {std::to_string(id), *gone ? HostMessage(HostStatus::NoSuchJob) : HostMessage(why)});
    return false;
  }
  // The operation attributes come before the job's. If no job group follows, readJob gets NULL and
  // just resets *job.
  ipp_attribute_t *attribute = ippFirstAttribute(response);
  while (attribute && ippGetGroupTag(attribute) != IPP_TAG_JOB) attribute = ippNextAttribute(response);
  readJob(response, &attribute, job);
  ippDelete(response);
  // Falls back to the number asked for, so that a later release or cancel addresses this job.
  if (job->id == 0) job->id = id;
  return true;
}

bool cupsReleaseJob(const CupsJob &job, const CupsJobRequest &request, HostMessage *error) {
  std::vector<CupsJobAttribute> attributes = cupsJobAttributes(request);
  for (const CupsJobAttribute &attribute : attributes) {
    // Checked before anything is sent. The message names the attribute and not its value, so a
    // code does not show in it.
    if (!hostIsUTF8(attribute.value)) {
      *error = HostMessage(HostStatus::JobNotReleased,
                           {job.name(), HostMessage(HostStatus::ValueNotUTF8, {attribute.name})});
      return false;
    }
  }
  std::string uri = jobURI(job.id);
  ipp_t *ipp = newRequest(IPP_OP_SET_JOB_ATTRIBUTES, uri.c_str());
  // The codes and the release in one request: the job never goes without
  // them.
  // By reference: the codes are never copied into libcups's memory, and
  // are wiped here once the request is gone.
  for (const CupsJobAttribute &attribute : attributes) cupsAddJobAttribute(ipp, attribute, true);
  // Added even when attributes is empty, which is how a request without options still releases the
  // job.
  ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "no-hold");
  HostMessage why;
  ipp_t *response = ask(ipp, "/jobs/", &request, &why);
  // Not before ask() returns: the request refers to these strings, and wiping them earlier would
  // send wiped values.
  for (CupsJobAttribute &attribute : attributes) hostWipe(&attribute.value);  // the request is gone
  if (!response) {
    *error = HostMessage(HostStatus::JobNotReleased, {job.name(), why});
    return false;
  }
  ippDelete(response);
  return true;
}

bool cupsCancelJob(const CupsJob &job, HostMessage *error) {
  std::string uri = jobURI(job.id);
  HostMessage why;
  // Success is the status alone; the response is not read.
  ipp_t *response = ask(newRequest(IPP_OP_CANCEL_JOB, uri.c_str()), "/jobs/", nullptr, &why);
  if (!response) {
    *error = HostMessage(HostStatus::JobNotCancelled, {job.name(), why});
    return false;
  }
  ippDelete(response);
  return true;
}

// The English of each, for standard error.
bool cupsGetJob(int id, CupsJob *job, bool *gone, std::string *error) {
  HostMessage reason;
  // The type of &reason picks the HostMessage overload, so this does not call itself. *gone is set
  // there, and *error is written only on failure.
  if (cupsGetJob(id, job, gone, &reason)) return true;
  *error = reason.english();
  return false;
}

bool cupsReleaseJob(const CupsJob &job, const CupsJobRequest &request, std::string *error) {
  HostMessage reason;
  // The server's words have their codes masked in ask() already, so the English text can be passed
  // on as it is.
  if (cupsReleaseJob(job, request, &reason)) return true;
  *error = reason.english();
  return false;
}

bool cupsCancelJob(const CupsJob &job, std::string *error) {
  HostMessage reason;
  if (cupsCancelJob(job, &reason)) return true;
  *error = reason.english();
  return false;
}
