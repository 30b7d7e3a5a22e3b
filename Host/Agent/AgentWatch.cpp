// Host/Agent/AgentWatch.cpp - waiting for held jobs and for a stop.
#include "AgentWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <set>

#include "AgentBus.h"
#include "CupsServer.h"

namespace {

// Pushed, the held jobs are still listed now and then: a job the bus did
// not tell of shows that this server's signals do not reach it.
const int kPushedLookMs = 30000;
// Polled for want of a bus, the bus is tried again this often.
const int kBusRetryMs = 30000;

// The scheduler of this machine signals its jobs on the system bus; a
// server elsewhere does not.
bool serverIsLocal() {
  std::string server = cupsServerName();
  if (!server.empty() && server[0] == '/') return true;
  std::size_t colon = server.rfind(':');
  std::string host = colon == std::string::npos || server.find(':') != colon ? server : server.substr(0, colon);
  return host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]";
}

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

struct AgentWatch::Bus {
  AgentBus bus;
  std::set<int> heard;
  std::vector<int> pending;  // told of by the bus, not handed out yet
};

AgentWatch::~AgentWatch() { delete bus_; }

bool AgentWatch::openBus(std::string *how) {
  if (!bus_) bus_ = new Bus;
  std::string why;
  if (!busUsable_ || !serverIsLocal() || !bus_->bus.open(&why)) {
    pushed_ = false;
    *how = hostStatusText(!busUsable_       ? HostStatus::PollingEvery
                          : serverIsLocal() ? HostStatus::PollingEveryBecause
                                            : HostStatus::PollingEveryRemote,
                          {cupsServerName(), std::to_string(intervalMs_), why});
    return false;
  }
  // What came while the bus was asked for the signals.
  std::vector<AgentBusEvent> events;
  bus_->bus.dispatch(&events);
  for (const AgentBusEvent &event : events) {
    bus_->heard.insert(event.jobId);
    bus_->pending.push_back(event.jobId);
  }
  pushed_ = true;
  *how = hostStatusText(HostStatus::PushedOnBus, {cupsServerName()});
  return true;
}

void AgentWatch::start(int intervalMs, std::string *how) {
  intervalMs_ = intervalMs;
  openBus(how);
}

void AgentWatch::notHeard(std::string *how) {
  how->clear();
  if (!pushed_) return;
  busUsable_ = false;
  bus_->bus.close();
  pushed_ = false;
  nextPollMs_ = agentNowMs() + intervalMs_;
  *how = hostStatusText(HostStatus::BusSilentPolling, {cupsServerName(), std::to_string(intervalMs_)});
}

bool AgentWatch::heard(int jobId) const { return bus_ && bus_->heard.count(jobId); }

bool AgentWatch::wait(int milliseconds, std::vector<int> *jobIds, std::string *how) {
  jobIds->clear();
  how->clear();
  long long now = agentNowMs();
  if (firstWait_) {
    firstWait_ = false;
    nextPollMs_ = now + (pushed_ ? kPushedLookMs : intervalMs_);
    nextBusTryMs_ = now + kBusRetryMs;
    return true;
  }
  long long deadline = now + (milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    if (stopRequested()) return false;
    if (pushed_ && !bus_->pending.empty()) {
      jobIds->swap(bus_->pending);
      return false;
    }
    now = agentNowMs();
    if (now >= nextPollMs_) {
      nextPollMs_ = now + (pushed_ ? kPushedLookMs : intervalMs_);
      return true;
    }
    if (!pushed_ && busUsable_ && serverIsLocal() && now >= nextBusTryMs_) {
      nextBusTryMs_ = now + kBusRetryMs;
      std::string line;
      if (openBus(&line)) {
        *how = line;
        nextPollMs_ = now + kPushedLookMs;
        return true;  // what came while it was away
      }
    }
    if (now >= deadline) return false;
    long long until = deadline;
    if (nextPollMs_ < until) until = nextPollMs_;
    if (!pushed_ && busUsable_ && nextBusTryMs_ < until) until = nextBusTryMs_;
    struct pollfd fds[2] = {{stopDescriptor(), POLLIN, 0}, {pushed_ ? bus_->bus.fd() : -1, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(until - now));
    if (ready < 0 && errno != EINTR) return false;
    if (pushed_ && fds[1].revents) {
      std::vector<AgentBusEvent> events;
      bus_->bus.dispatch(&events);
      for (const AgentBusEvent &event : events) {
        bus_->heard.insert(event.jobId);
        bus_->pending.push_back(event.jobId);
      }
      if (!bus_->bus.connected()) {
        // The bus went: polled until it is back, and listed now.
        pushed_ = false;
        nextPollMs_ = now + intervalMs_;
        nextBusTryMs_ = now + kBusRetryMs;
        *how = hostStatusText(HostStatus::BusGonePolling, {cupsServerName(), std::to_string(intervalMs_)});
        return true;
      }
    }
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
