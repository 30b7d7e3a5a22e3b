// Host/Cups/CupsDeadline.cpp - the watchdog of an operation with the print server.
#include "CupsDeadline.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "LibcupsOnDemand.h"

using Clock = CupsDeadline::Clock;

namespace {

// How often the watchdog of an upload looks at the socket for progress.
constexpr auto kUploadLook = std::chrono::milliseconds(100);

// The operation under way on this thread, for a password request to pause.
thread_local std::weak_ptr<CupsDeadline> tCurrent;

// The bytes the socket still holds to send: what the server has not yet
// taken.  -1 when the socket does not say.
int unsentBytes(int fd) {
  int bytes = 0;
  return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

// Ends the operation: it is given up, and the socket shut down so that
// whatever libcups waits on ends at once (a read sees the end, a write
// fails).  The state's mutex is held.
void expire(CupsDeadline *state, Clock::time_point now) {
  state->expired = true;
  state->waited = static_cast<long>(std::lround(std::chrono::duration<double>(now - state->start).count()));
  if (state->fd >= 0) shutdown(state->fd, SHUT_RDWR);
}

void watchOne(CupsDeadline *state, http_t *http, long seconds) {
  const auto limit = std::chrono::seconds(seconds);
  std::unique_lock<std::mutex> lock(state->mutex);
  int unsent = state->upload ? unsentBytes(state->fd) : -1;
  while (!state->done) {
    Clock::time_point deadline = state->start + limit;
    Clock::time_point until = state->upload ? std::min(deadline, Clock::now() + kUploadLook) : deadline;
    if (state->paused) until = Clock::now() + kUploadLook;
    state->wake.wait_until(lock, until);
    if (state->done) break;
    Clock::time_point now = Clock::now();
    if (state->paused) {
      state->start = now;
      continue;
    }
    if (state->upload) {
      int nowUnsent = unsentBytes(state->fd);
      if (nowUnsent != unsent) {
        unsent = nowUnsent;
        state->start = now;
        continue;
      }
    }
    if (now >= state->start + limit) {
      expire(state, now);
      break;
    }
  }
  // libcups connects again by itself after a failed request: a socket it
  // opens for the operation after the end is shut down as well.
  while (!state->done) {
    state->wake.wait_for(lock, std::chrono::milliseconds(20));
    // (The number may be the old one again.)
    int fd = httpGetFd(http);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

bool CupsDeadline::begin(CupsWatchdog &watchdog, http_t *http, long seconds) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    watched = true;
  }
  if (!watchdog.watch(shared_from_this(), http, seconds)) {
    std::lock_guard<std::mutex> lock(mutex);
    watched = false;
    return false;
  }
  tCurrent = weak_from_this();
  return true;
}

void CupsDeadline::end() {
  std::unique_lock<std::mutex> lock(mutex);
  done = true;
  wake.notify_all();
  // As a join did: the watchdog touches nothing of the operation after this.
  wake.wait(lock, [this] { return !watched; });
  lock.unlock();
  tCurrent.reset();
}

bool CupsWatchdog::watch(std::shared_ptr<CupsDeadline> next, http_t *http, long seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&CupsWatchdog::run, this);
    } catch (const std::system_error &) {
      return false;
    }
  }
  next_ = std::move(next);
  http_ = http;
  seconds_ = seconds;
  wake_.notify_all();
  return true;
}

void CupsWatchdog::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || next_; });
    if (!next_) break;  // quit, with no operation handed over
    std::shared_ptr<CupsDeadline> operation = std::move(next_);
    next_.reset();
    http_t *http = http_;
    long seconds = seconds_;
    lock.unlock();
    watchOne(operation.get(), http, seconds);
    {
      std::lock_guard<std::mutex> let(operation->mutex);
      operation->watched = false;
    }
    operation->wake.notify_all();
    operation.reset();
    lock.lock();
  }
}

CupsWatchdog::~CupsWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool CupsDeadline::stillWaiting(long seconds) {
  std::lock_guard<std::mutex> lock(mutex);
  if (expired || done) return false;
  if (paused) return true;
  Clock::time_point now = Clock::now();
  if (!upload && now >= start + std::chrono::seconds(seconds)) {
    expire(this, now);
    return false;
  }
  return true;
}

CupsOperationPause::CupsOperationPause() : deadline_(tCurrent.lock()) {
  if (!deadline_) return;
  std::lock_guard<std::mutex> lock(deadline_->mutex);
  ++deadline_->paused;
  deadline_->wake.notify_all();
}

CupsOperationPause::~CupsOperationPause() {
  if (!deadline_) return;
  std::lock_guard<std::mutex> lock(deadline_->mutex);
  --deadline_->paused;
  deadline_->start = Clock::now();
  deadline_->wake.notify_all();
}
