// Host/Agent/AgentBus.h - what the local scheduler says on the system bus
// about jobs, for the agent that releases held jobs, and the leased dbus://
// subscriptions that make it say more about one job.
//
// The local scheduler (CUPS 2.4) sends, with no subscription, the signal
// com.redhat.PrinterSpooler.JobQueuedLocal (printer, job id, owner) on the
// system bus for every new job, and JobStartedLocal (the same arguments)
// when a job starts printing.  A dbus:// subscription makes the scheduler
// run its dbus notifier, which sends org.cups.cupsd.Notifier signals
// (JobState, JobCompleted, JobStopped, ...) for the subscribed events.
// Host/CUPS.md, "What the agent hears", says what is sent when.
//
// The signals name no server and anyone on the bus may send them: an event
// is a reason to ask the print server about a job, never a fact to act on
// by itself.  And the scheduler lets one dbus notifier send at a time, so
// the signals of a subscription are lost while the notifier of another
// subscription is running: the agent also asks for a followed job now and
// then.
//
// Use from a poll() loop:
//
//   AgentBus bus;
//   if (!bus.open(&why)) ... poll the server instead, say why ...
//   bus.dispatch(&events);              // once after open(): see below
//   for (;;) {
//     pollfd p = {bus.fd(), POLLIN, 0};  // fd() is -1 once the bus is gone
//     poll(&p, 1, timeout);
//     if (p.revents) bus.dispatch(&events);
//     if (!bus.connected()) ... poll the server instead, open() again later ...
//   }
//
// The contract: whenever fd() is readable (or hung up), call dispatch();
// call it once right after open() too, since signals that arrived while
// open() waited for the bus's answers are already read into memory and the
// descriptor will not say so.  dispatch() never blocks and leaves nothing
// read but not handed out, so the descriptor being quiet means there is
// nothing to hand out; nothing ever needs a timer to drain it.
#ifndef HOST_AGENT_AGENTBUS_H
#define HOST_AGENT_AGENTBUS_H

#include <cups/cups.h>

#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;

struct AgentBusEvent {
  enum Kind {
    JobQueued,  // JobQueuedLocal: a new job (it may still be waiting for its documents)
    JobChanged  // a job's state changed: JobStartedLocal or a notifier signal
  };
  Kind kind = JobQueued;
  std::string printer;  // the queue's name
  int jobId = 0;
  std::string owner;    // the job's user; empty for notifier signals, which do not name it
  std::string state;    // JobChanged: the job's state, "pending", "processing", "canceled", "completed", ...
  std::string reasons;  // notifier signals: the job's job-state-reasons, comma-separated ("job-canceled-by-user")
  std::string signal;  // the signal's member name: "JobQueuedLocal", "JobStartedLocal", "JobState", "JobCompleted", ...
};

// The system bus's address: DBUS_SYSTEM_BUS_ADDRESS when set and not
// empty, else the standard socket, as libdbus has it.
std::string agentSystemBusAddress();

class AgentBus {
public:
  AgentBus() = default;
  ~AgentBus();
  AgentBus(const AgentBus &) = delete;
  AgentBus &operator=(const AgentBus &) = delete;

  // Connects to the system bus (agentSystemBusAddress(), read afresh at
  // each call) on a connection of its own and asks it for the scheduler's
  // job signals.  False, with one line in *why ("the system bus
  // unix:path=... cannot be reached (REASON)"), when there is no bus or it
  // refuses; an open connection is closed first.  The process is never
  // ended by the bus going away.  libdbus-1.so.3 is loaded at the first
  // call, not linked (it brings libsystemd and libgcrypt, whose loading
  // would cost every start of the host); one that cannot be loaded is
  // such a reason too.
  bool open(std::string *why);
  // Closes the connection; connected() is then false.
  void close();

  // The descriptor to poll for reading; -1 when not connected.
  int fd() const;
  // True from a successful open() until the bus goes away or close().
  bool connected() const;

  // Reads what has arrived, without blocking, and appends an event for
  // each job signal of the scheduler in it, in the order sent; other
  // messages are dropped.  Finds out when the bus has gone (connected()
  // turns false).
  void dispatch(std::vector<AgentBusEvent> *events);

private:
  void handle(DBusMessage *message, std::vector<AgentBusEvent> *events);

  DBusConnection *connection_ = nullptr;
  bool connected_ = false;
};

// The job state keyword for an IPP job-state value (3 "pending" to 9
// "completed"); the number as text for any other.
std::string agentJobStateName(int state);

// Subscriptions that make the scheduler's dbus notifier signal the state
// changes of jobs (notify-events job-state-changed, which covers a job's
// release, its start, its stop and its end), made on the connection the
// caller gives (CupsConnection::http()) as the user libcups names.
// printerUri is the printer's ("ipp://localhost/printers/QUEUE").  On
// failure: 0 or false and one line in *error, "cannot follow job 42:
// REASON", "cannot follow the jobs of ipp://...: REASON", "cannot renew
// subscription 7: REASON", "cannot cancel subscription 7: REASON", the
// reason as the server words it (MaxSubscriptions reached, a subscription
// that has ended, ...).
//
// The scheduler gives a subscription for one job no lease: it lasts until
// the job ends or it is cancelled, and cannot be renewed ("Job
// subscriptions cannot be renewed."), so one left by an agent that was
// killed lasts as long as its held job.  A subscription for the jobs of a
// printer is leased: it ends leaseSeconds (at least 1) after it was made
// or last renewed, and its signals name every job of the printer.
int agentSubscribeJob(http_t *http, const std::string &printerUri, int jobId, std::string *error);
int agentSubscribePrinterJobs(http_t *http, const std::string &printerUri, int leaseSeconds, std::string *error);
bool agentRenewSubscription(http_t *http, const std::string &printerUri, int subscriptionId, int leaseSeconds,
                            std::string *error);
bool agentCancelSubscription(http_t *http, const std::string &printerUri, int subscriptionId, std::string *error);

#endif
