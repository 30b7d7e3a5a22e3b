// Host/Agent/HostAgent.h - print-dialog --agent: the session's agent that
// gives every application's prints the pane.
//
// A job that an application sent to an Orvane queue that holds its jobs
// (job-hold-until "indefinite") is an application's press of Print.  The
// agent opens a Print dialog for the job's printer with that printer's
// saved settings and presses Print as the application's dialog would; the
// pane decides, through its own event handling, whether the job goes and
// with which codes.  What it decides reaches the job through HostJobTarget:
// the codes are set and the job released in one request, or the job is
// cancelled.
#ifndef HOST_AGENT_HOSTAGENT_H
#define HOST_AGENT_HOSTAGENT_H

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CupsJobs.h"
#include "HostDialog.h"
#include "PlatformHost.h"

class AgentWatch;
class HostApp;
class HostOutput;

// How often the agent asks the server for the user's held jobs when the
// server cannot tell it of new ones (a remote server, no system bus):
// PRINT_DIALOG_AGENT_INTERVAL in milliseconds (100 to 600000), else 2000.
int hostAgentPollInterval();

// The line that names a held job: held: QUEUE-ID "TITLE".
std::string hostHeldLine(const CupsJob &job);

class HostAgent : public HostJobTarget {
public:
  // How the agent meets the person: with a script's lines (headless, the
  // prompt and the dialog worked by the script), in windows (a display),
  // or not at all (no display: a job that needs a person waits for an
  // agent that has one).
  enum class Face { Script, Window, None };

  HostAgent(HostApp &app, HostOutput &output, Face face);
  ~HostAgent() override;
  HostAgent(const HostAgent &) = delete;
  HostAgent &operator=(const HostAgent &) = delete;

  // Takes the lock of the user's agent for this print server and starts
  // watching it.  False when another agent holds the lock (*running set,
  // *error the line that says so) or the lock cannot be taken.
  bool start(bool *running, std::string *error);

  // Without a script: takes the held jobs, then each new one as it comes,
  // until SIGTERM or SIGINT; returns the exit status (0).
  int run();

  // wait-job: waits up to seconds for the next job to take and takes it;
  // returns when the pane has finished with it or needs the person (the
  // prompt or the dialog is the front window).  False on a timeout.
  bool waitJob(int seconds);
  // `held`: the user's held jobs that the agent would take, oldest first.
  bool heldJobs(std::vector<CupsJob> *jobs, std::string *error);
  // After each script command: a job whose dialog has ended is done.
  void afterInput();
  // The job being worked on, while its prompt or dialog is up; NULL else.
  const CupsJob *current() const { return hasCurrent_ ? &current_ : nullptr; }
  // While the job's prompt or dialog waits for the person: true when the
  // job is still held (not cancelled or released elsewhere, its queue
  // still there); false after closing them with a line that says why.
  bool checkCurrent();

  // HostJobTarget
  bool send(const HostPrinter &printer, PMTicketRef settings, std::string *job, HostMessage *error) override;
  void cancelled() override;
  std::string caption() const override;

  // Set by SIGTERM and SIGINT.
  static bool stopRequested();
  static void installSignalHandlers();

private:
  enum class Outcome { Done, NeedsPerson, Waits };
  // The jobs to take now: the user's held jobs on Orvane queues, oldest
  // first, none taken before.
  void collect(std::vector<CupsJob> *jobs);
  // The jobs of held that the agent takes, appended to *jobs.
  void takeableOf(const std::vector<CupsJob> &held, std::vector<CupsJob> *jobs);
  bool takeable(const CupsJob &job, int *printerIndex);
  Outcome take(const CupsJob &job, int printerIndex);
  // Presses Print on the open dialog.  probe: no window may come up (a
  // modal run is refused at once, and what the pane shows is not shown);
  // *windowWanted tells whether the pane wanted one.
  void press(bool probe, bool *promptSeen, bool *windowWanted);
  Outcome settle(bool promptSeen);
  Outcome inWindow(bool pressFirst);
  void finish(const std::string &line);
  void closeDialog();
  // Waits at most milliseconds for jobs to take, into the backlog; true
  // when it has some.
  bool waitForWork(int milliseconds);
  // Takes the backlog's oldest job that can still be taken; false when
  // none can.
  bool takeNext();
  static OSStatus pump(void *userData);

  HostApp &app_;
  HostOutput &output_;
  Face face_;
  int lockFd_ = -1;
  std::unique_ptr<AgentWatch> watch_;
  std::string serverProblem_;     // why the server could not be asked last time, "" when it could
  std::vector<CupsJob> backlog_;  // found, not yet taken, oldest first
  // Told of with no document yet: when first seen, when to look next, and
  // the gap to that look.
  struct AwaitedJob {
    long long since;
    long long next;
    long long gap;
  };
  std::map<int, AwaitedJob> awaitingDocuments_;
  std::time_t startedAt_ = 0;  // when the agent started
  std::set<int> done_;         // jobs taken (released, cancelled, or waiting for an agent with a display)
  CupsJob current_;
  bool hasCurrent_ = false;
  // The pump in front of the host's while the agent presses Print.
  PlatformInputPump nextPump_ = nullptr;
  void *nextPumpData_ = nullptr;
  bool probing_ = false;
  bool promptSeen_ = false;
  bool windowWanted_ = false;
};

#endif
