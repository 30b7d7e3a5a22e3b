// Host/Cups/CupsJobs.h - the user's jobs on the print server that wait
// for their accounting codes: listed, looked at one by one, released with
// the codes in one request, or cancelled.
//
// A job held indefinitely (job-hold-until "indefinite", by the queue's
// default or the user's lpoptions) stays in the queue until its owner
// releases it.  Set-Job-Attributes with the codes and job-hold-until
// "no-hold" sets both and lets the job go in one request, so a job never
// prints without its codes and never loses them.
#ifndef HOST_CUPS_CUPSJOBS_H
#define HOST_CUPS_CUPSJOBS_H

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "CupsSubmit.h"

// A job as the server describes it.
struct CupsJob {
  int id = 0;
  std::string queue;      // the last part of job-printer-uri
  std::string title;      // the first job-name value ("" when it has none)
  std::string owner;      // job-originating-user-name
  std::string state;      // job-state as a keyword: pending-held, pending, processing, canceled, ...
  std::string holdUntil;  // job-hold-until ("" when it has none)
  // The IPP attributes of the codes (HostTicketKeys.h) that the job
  // carries, not empty: job-accounting-user-id, job-account-id.
  std::set<std::string> codes;
  bool incoming = false;    // job-state-reasons has job-incoming: its documents are still arriving
  int documents = 0;        // number-of-documents: none yet for a job made by Create-Job
  std::time_t created = 0;  // time-at-creation

  // "QUEUE-ID", as a job is named to a person.
  std::string name() const { return queue + "-" + std::to_string(id); }
  // Held until its owner releases it: pending-held, job-hold-until
  // "indefinite", its documents there.  (A job made by Create-Job is held
  // before its first document comes; released then, it would print
  // nothing and end aborted.)
  bool heldIndefinitely() const {
    return state == "pending-held" && holdUntil == "indefinite" && !incoming && documents > 0;
  }
  // It carries every code already (both, the user and the account code),
  // from its application or lp -o.
  bool hasEveryCode() const;
};

// The jobs of the requesting user (cupsUser()) that are held
// (which-jobs pending-held), oldest first.  False with a one-line reason
// naming the server when it cannot be asked or does not answer in time.
bool cupsListHeldJobs(std::vector<CupsJob> *jobs, std::string *error);

// One job, by its number.  False with a one-line reason when the server
// cannot be asked or has no such job (*gone is then set).
bool cupsGetJob(int id, CupsJob *job, bool *gone, std::string *error);
// The same with the reason as a message, for a window.
bool cupsGetJob(int id, CupsJob *job, bool *gone, HostMessage *error);

// Releases the held job with the request's settings and codes: its ticket
// keys as text attributes and, with accounting on, the codes' attributes,
// exactly as cupsJobAttributes() makes them for a new job, with
// job-hold-until "no-hold", in one Set-Job-Attributes request.  A request
// with no options releases the job as it is.  False with a one-line
// reason naming the job (a code the server's words quote masked).
bool cupsReleaseJob(const CupsJob &job, const CupsJobRequest &request, std::string *error);
// The same with the reason as a message, for a window (the server's words
// in it as they are).
bool cupsReleaseJob(const CupsJob &job, const CupsJobRequest &request, HostMessage *error);

// Cancels the job.  False with a one-line reason naming it.
bool cupsCancelJob(const CupsJob &job, std::string *error);
// The same with the reason as a message, for a window.
bool cupsCancelJob(const CupsJob &job, HostMessage *error);

#endif
