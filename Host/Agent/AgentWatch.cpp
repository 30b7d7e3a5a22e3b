// Host/Agent/AgentWatch.cpp - waiting for held jobs and for a stop.
#include "AgentWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

int gStopPipe[2] = {-1, -1};
volatile std::sig_atomic_t gStop = 0;

void onStopSignal(int) {
  gStop = 1;
  if (gStopPipe[1] >= 0) {
    int saved = errno;
    ssize_t ignored = write(gStopPipe[1], "x", 1);
    (void)ignored;
    errno = saved;
  }
}

}  // namespace

long long agentNowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct AgentWatch::Bus {};

AgentWatch::~AgentWatch() { delete bus_; }

void AgentWatch::start(int intervalMs, std::string *how) {
  intervalMs_ = intervalMs;
  pushed_ = false;
  *how = "asking the print server for held jobs every " + std::to_string(intervalMs_) + " ms";
}

bool AgentWatch::wait(int milliseconds, std::vector<int> *jobIds) {
  jobIds->clear();
  long long now = agentNowMs();
  if (firstWait_) {
    firstWait_ = false;
    nextPollMs_ = now + intervalMs_;
    return true;
  }
  long long deadline = now + (milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    if (stopRequested()) return false;
    now = agentNowMs();
    if (!pushed_ && now >= nextPollMs_) {
      nextPollMs_ = now + intervalMs_;
      return true;
    }
    if (now >= deadline) return false;
    long long until = deadline;
    if (!pushed_ && nextPollMs_ < until) until = nextPollMs_;
    struct pollfd fds[1] = {{stopDescriptor(), POLLIN, 0}};
    int ready = poll(fds, fds[0].fd >= 0 ? 1 : 0, static_cast<int>(until - now));
    if (ready < 0 && errno != EINTR) return false;
  }
}

int AgentWatch::stopDescriptor() { return gStopPipe[0]; }

void AgentWatch::installSignalHandlers() {
  if (gStopPipe[0] < 0 && pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0) gStopPipe[0] = gStopPipe[1] = -1;
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read of the script's next line ends, and so does the
  // script.
  action.sa_flags = 0;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool AgentWatch::stopRequested() { return gStop != 0; }
