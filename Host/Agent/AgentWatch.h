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
  // that is due, a bus that came back; *jobIds gets the jobs the server
  // told of meanwhile (pushed).
  bool wait(int milliseconds, std::vector<int> *jobIds);

  // The descriptor a stop request makes readable (for an event loop that
  // waits elsewhere, such as a window's).
  static int stopDescriptor();
  // Makes SIGTERM and SIGINT ask for a stop; stopRequested() then says so.
  static void installSignalHandlers();
  static bool stopRequested();

private:
  bool pushed_ = false;
  bool firstWait_ = true;
  int intervalMs_ = 2000;
  long long nextPollMs_ = 0;
  struct Bus;
  Bus *bus_ = nullptr;
};

// Milliseconds on the monotonic clock.
long long agentNowMs();

#endif
