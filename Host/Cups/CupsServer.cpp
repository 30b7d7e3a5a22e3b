// Host/Cups/CupsServer.cpp - the print server and connections to it.
#include "CupsServer.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <linux/sockios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "CupsPassword.h"
#include "LibcupsOnDemand.h"

using Clock = std::chrono::steady_clock;

struct CupsConnection::Watch {
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  int paused = 0;
  bool expired = false;
  long waited = 0;
  int fd = -1;
  bool upload = false;
  Clock::time_point start;  // when the time began: the operation's start, or the last progress of an upload
  std::thread thread;
};

namespace {

// How often the watchdog of an upload looks at the socket for progress.
constexpr auto kUploadLook = std::chrono::milliseconds(100);

// The operation under way on this thread, for a password request to pause.
thread_local std::weak_ptr<CupsConnection::Watch> tCurrent;

// How often libcups asks whether to go on waiting while nothing comes.
constexpr double kLibcupsLook = 0.25;

// The bytes the socket still holds to send: what the server has not yet
// taken.  -1 when the socket does not say.
int unsentBytes(int fd) {
  int bytes = 0;
  return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

// Ends the operation: it is given up, and the socket shut down so that
// whatever libcups waits on ends at once (a read sees the end, a write
// fails).  The state's mutex is held.
void expire(CupsConnection::Watch *state, Clock::time_point now) {
  state->expired = true;
  state->waited = static_cast<long>(std::lround(std::chrono::duration<double>(now - state->start).count()));
  if (state->fd >= 0) shutdown(state->fd, SHUT_RDWR);
}

void watch(CupsConnection::Watch *state, http_t *http, long seconds) {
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

// libcups's question after kLibcupsLook seconds of quiet: go on waiting
// while the operation has time (the watchdog ends a trickle).
int keepWaiting(http_t *, void *data) {
  auto *connection = static_cast<CupsConnection *>(data);
  return connection->stillWaiting() ? 1 : 0;
}

HostMessage seconds(long n) {
  return n == 1 ? HostMessage(HostStatus::OneSecond) : HostMessage(HostStatus::Seconds, {std::to_string(n)});
}

}  // namespace

std::string cupsServerName() { return cupsServer(); }

std::string cupsUnreachableReason() { return cupsUnreachableReasonMessage().english(); }

HostMessage cupsUnreachableReasonMessage() {
  const char *server = cupsServer();
  if (server[0] == '/') {
    struct stat info;
    if (stat(server, &info) != 0) return HostMessage(HostStatus::SocketMissing);
    if (!S_ISSOCK(info.st_mode)) return HostMessage(HostStatus::NotASocket);
    return HostMessage(HostStatus::NothingListens);
  }
  char port[16];
  std::snprintf(port, sizeof port, "%d", ippPort());
  http_addrlist_t *addresses = httpAddrGetList(server, AF_UNSPEC, port);
  if (!addresses) return HostMessage(HostStatus::HostDoesNotResolve);
  httpAddrFreeList(addresses);
  return HostMessage(HostStatus::NoAnswerOnPort, {std::string(port)});
}

bool cupsReadServerTimeout(int *seconds, std::string *error) {
  *seconds = kCupsTimeoutDefault;
  const char *value = std::getenv("PRINT_DIALOG_CUPS_TIMEOUT");
  if (!value) return true;
  bool digits = *value != '\0';
  for (const char *c = value; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
  long number = digits ? std::strtol(value, nullptr, 10) : 0;
  if (!digits || std::strlen(value) > 9 || number < kCupsTimeoutMin || number > kCupsTimeoutMax) {
    if (error) {
      std::string shown;
      for (const char *c = value; *c && shown.size() < 40; ++c)
        shown += (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) ? '?' : *c;
      *error = hostStatusText(HostStatus::TimeoutValue,
                              {shown, std::to_string(kCupsTimeoutMin), std::to_string(kCupsTimeoutMax)});
    }
    return false;
  }
  *seconds = static_cast<int>(number);
  return true;
}

int cupsServerTimeout() {
  int seconds = kCupsTimeoutDefault;
  if (!cupsReadServerTimeout(&seconds, nullptr)) return kCupsTimeoutDefault;
  return seconds;
}

CupsConnection::CupsConnection() {
  connecting_ = Clock::now();
  if (!libcupsLoad(&loadProblem_)) return;
  cupsUsePasswordAnswers();
  int timeout = cupsServerTimeout();
  http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeout * 1000, nullptr);
  if (http_) httpSetTimeout(http_, kLibcupsLook, keepWaiting, this);
}

bool CupsConnection::stillWaiting() {
  if (!watch_) return false;
  std::lock_guard<std::mutex> lock(watch_->mutex);
  if (watch_->expired || watch_->done) return false;
  Clock::time_point now = Clock::now();
  if (watch_->paused) return true;
  if (!watch_->upload && now >= watch_->start + std::chrono::seconds(cupsServerTimeout())) {
    expire(watch_.get(), now);
    return false;
  }
  return true;
}

CupsConnection::~CupsConnection() {
  if (http_) {
    cupsForgetPasswords(http_);
    httpClose(http_);
  }
}

bool CupsConnection::reconnect() {
  if (!http_) return false;
  return httpReconnect2(http_, cupsServerTimeout() * 1000, nullptr) == 0;
}

HostMessage CupsConnection::unreachableMessage() const {
  if (!loadProblem_.empty()) return HostMessage(HostStatus::ServerCannotBeAsked, {loadProblem_});
  return HostMessage(HostStatus::ServerUnreachable, {cupsServerName(), cupsUnreachableReasonMessage()});
}

bool CupsConnection::timedOut() const {
  if (watch_) {
    std::lock_guard<std::mutex> lock(watch_->mutex);
    if (watch_->expired) return true;
  }
  return http_ && httpError(http_) == ETIMEDOUT;
}

HostMessage CupsConnection::noAnswerMessage() const {
  long waited = cupsServerTimeout();
  bool upload = false;
  if (watch_) {
    std::lock_guard<std::mutex> lock(watch_->mutex);
    if (watch_->expired) waited = watch_->waited;
    upload = watch_->upload;
  }
  if (upload) return HostMessage(HostStatus::NoProgress, {cupsServerName(), seconds(waited)});
  return HostMessage(HostStatus::NoAnswer, {cupsServerName(), seconds(waited)});
}

bool CupsConnection::closedByServer() const {
  if (!http_ || timedOut()) return false;
  int err = httpError(http_);
  if (err == EPIPE || err == ECONNRESET || err == ENOTCONN) return true;
  int fd = httpGetFd(http_);
  if (fd < 0) return true;
  char byte;
  ssize_t got = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN));
}

HostMessage CupsConnection::closedMessage() const { return HostMessage(HostStatus::ServerClosed, {cupsServerName()}); }

CupsOperation::CupsOperation(CupsConnection &connection, Kind kind) : connection_(connection) {
  watch_ = std::make_shared<CupsConnection::Watch>();
  connection_.watch_ = watch_;
  if (!connection_.http_) return;
  watch_->fd = httpGetFd(connection_.http_);
  watch_->upload = kind == Kind::Upload;
  // The first operation's time began with the connecting.
  watch_->start = connection_.used_ ? Clock::now() : connection_.connecting_;
  connection_.used_ = true;
  if (watch_->fd < 0) return;
  try {
    watch_->thread = std::thread(watch, watch_.get(), connection_.http_, static_cast<long>(cupsServerTimeout()));
  } catch (const std::system_error &) {
    return;  // libcups's own timeout is left
  }
  tCurrent = watch_;
}

CupsOperation::~CupsOperation() {
  if (!watch_) return;
  {
    std::lock_guard<std::mutex> lock(watch_->mutex);
    watch_->done = true;
  }
  watch_->wake.notify_all();
  if (watch_->thread.joinable()) watch_->thread.join();
  tCurrent.reset();
}

CupsOperationPause::CupsOperationPause() : watch_(tCurrent.lock()) {
  if (!watch_) return;
  std::lock_guard<std::mutex> lock(watch_->mutex);
  ++watch_->paused;
  watch_->wake.notify_all();
}

CupsOperationPause::~CupsOperationPause() {
  if (!watch_) return;
  std::lock_guard<std::mutex> lock(watch_->mutex);
  --watch_->paused;
  watch_->start = Clock::now();
  watch_->wake.notify_all();
}
