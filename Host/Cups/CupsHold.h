// Host/Cups/CupsHold.h - holding jobs until their accounting codes are set:
// the user's lpoptions that hold a destination's jobs (--hold-jobs,
// --no-hold-jobs), and the hold that a job of the Print dialog carries.
//
// A job held indefinitely (job-hold-until=indefinite) waits in its queue
// until its owner sets its codes and releases it.  A queue's default
// (job-hold-until-default, the administrator's) holds the jobs of every
// client; the user's lpoptions hold only the jobs of clients that leave
// the hold to them, such as lp (see Host/CUPS.md).
#ifndef HOST_CUPS_CUPSHOLD_H
#define HOST_CUPS_CUPSHOLD_H

#include <string>

// True when a job-hold-until value names a time of day the scheduler
// releases the job at: day-time, evening, night, second-shift,
// third-shift, weekend, or HH:MM or HH:MM:SS (hours 0 to 23, UTC).
// indefinite, no-hold and anything else name none.
bool cupsHoldNamesATime(const std::string &value);

// The job-hold-until of a job that went through the pane, given the one
// the destination's options name ("" for none): that value when it names
// a time, which the job keeps as lp's would; else no-hold, so that the job
// is never held a second time for its codes.
std::string cupsPaneJobHold(const std::string &destinationValue);

// Sets (hold) or removes (!hold) job-hold-until=indefinite in the user's
// lpoptions for the destination "NAME" or "NAME/INSTANCE", through
// libcups, with every other option and destination kept as they were.
// A destination without an instance takes along its instances that had
// the same job-hold-until (libcups writes each instance's line with the
// options it read for it, its destination's among them).  LPDEST and
// PRINTER are left out, so that the lpoptions default stays what it was.
// *heldNow tells, as lp reads the destination afterwards, whether its jobs
// are held indefinitely now (after a removal: all the same, by the queue's
// default or the system's lpoptions).  False with a one-line message: no
// such destination (as --printer says it), no print server, a file that
// cannot be written.
bool cupsSetHoldJobs(const std::string &fullName, bool hold, bool *heldNow, std::string *error);

#endif
