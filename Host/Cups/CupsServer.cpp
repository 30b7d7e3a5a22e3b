// Host/Cups/CupsServer.cpp - the print server and connections to it.
#include "CupsServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CupsDeadline.h"
#include "CupsPassword.h"
#include "LibcupsOnDemand.h"

using Clock = std::chrono::steady_clock;

namespace {

// How often libcups asks whether to go on waiting while nothing comes,
// when it is given a timeout of its own.
constexpr double kLibcupsLook = 0.25;

// How long libcups 2.4 waits by itself for the lines of an answer's header
// on a connection without a timeout of its own: 60 seconds of silence,
// after which it gives up.  An operation with no more time than this needs
// nothing of libcups: the watchdog ends it first.
constexpr int kLibcupsOwnWait = 60;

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

HostMessage cupsSecondsMessage(long n) { return seconds(n); }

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
  // The watchdog gives up on the server.  A timeout of libcups's own would
  // have it poll the socket before every read it makes (a listing of 1,000
  // queues: 387,000 polls, and cupsGetDests2 2.5 times as long), so libcups
  // gets one only when the operation may outlast libcups's own wait for a
  // header line; then it asks keepWaiting whether to go on.
  if (http_ && timeout > kLibcupsOwnWait) useLibcupsTimeout();
}

void CupsConnection::useLibcupsTimeout() {
  if (!http_ || libcupsTimeout_) return;
  httpSetTimeout(http_, kLibcupsLook, keepWaiting, this);
  libcupsTimeout_ = true;
}

bool CupsConnection::stillWaiting() { return watch_ && watch_->stillWaiting(cupsServerTimeout()); }

CupsConnection::~CupsConnection() {
  watchdog_.reset();  // before the connection it watched goes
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
  watch_ = std::make_shared<CupsDeadline>();
  connection_.watch_ = watch_;
  if (!connection_.http_) return;
  watch_->fd = httpGetFd(connection_.http_);
  watch_->upload = kind == Kind::Upload;
  // The first operation's time began with the connecting.
  watch_->start = connection_.used_ ? Clock::now() : connection_.connecting_;
  connection_.used_ = true;
  if (watch_->fd < 0) return;
  // Without a watchdog libcups asks keepWaiting instead.
  if (!connection_.watchdog_) connection_.watchdog_.reset(new CupsWatchdog);
  if (!watch_->begin(*connection_.watchdog_, connection_.http_, cupsServerTimeout())) connection_.useLibcupsTimeout();
}

CupsOperation::~CupsOperation() {
  if (watch_) watch_->end();
}
