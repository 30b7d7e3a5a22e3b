// Host/Agent/AgentWatch.h - how the agent learns of new held jobs without
// waste: told by the print server where it can tell (pushed), else by
// asking at an interval (polled); and woken at once by SIGTERM or SIGINT.
#ifndef HOST_AGENT_AGENTWATCH_H
#define HOST_AGENT_AGENTWATCH_H

#include <string>
#include <vector>

class AgentWatch {
public:
  AgentWatch() = default;
  ~AgentWatch();
  AgentWatch(const AgentWatch &) = delete;
  AgentWatch &operator=(const AgentWatch &) = delete;

  // Starts watching: pushed when the server is this machine's scheduler
  // and the system bus is there, else polled every intervalMs.  *how gets
  // one line on which it is.
  void start(int intervalMs, std::string *how);
  bool pushed() const { return pushed_; }

  // Waits at most milliseconds (or until a stop was asked for).  True
  // when the held jobs are to be listed now: the first call, a poll
  // that is due, a bus that went or came back, the slow look that checks
  // the bus; *jobIds gets the jobs the bus told of meanwhile (new ones,
  // and ones whose state changed).  *how gets a line when the way of
  // watching changed, else "".
  bool wait(int milliseconds, std::vector<int> *jobIds, std::string *how);

  // A listing found a held job that the bus never told of: this server's
  // signals do not reach the bus, and it is polled from now on.  *how
  // gets the line that says so.
  void notHeard(std::string *how);
  // Whether the bus told of the job since the start.
  bool heard(int jobId) const;

  // The descriptor a stop request makes readable (for an event loop that
  // waits elsewhere, such as a window's).
  static int stopDescriptor();
  // Makes SIGTERM and SIGINT ask for a stop; stopRequested() then says so.
  static void installSignalHandlers();
  static bool stopRequested();

private:
  bool openBus(std::string *how);

  bool pushed_ = false;
  bool busUsable_ = true;  // false once this server's jobs were found not heard on it
  bool firstWait_ = true;
  int intervalMs_ = 2000;
  long long nextPollMs_ = 0;    // polled: the next listing; pushed: the next slow look
  long long nextBusTryMs_ = 0;  // polled for want of a bus: when to try it again
  struct Bus;
  Bus *bus_ = nullptr;
};

// Milliseconds on the monotonic clock.
long long agentNowMs();

#endif
