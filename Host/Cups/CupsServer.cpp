// Host/Cups/CupsServer.cpp - the print server and connections to it.
#include "CupsServer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CupsPassword.h"
#include "LibcupsOnDemand.h"

namespace {

const int kDefaultTimeoutSeconds = 30;

// Gives up a request that waits longer than the timeout (libcups asks
// again at each timeout; 0 ends the wait).
int giveUp(http_t *, void *) { return 0; }

}  // namespace

std::string cupsServerName() { return cupsServer(); }

// Works out the reason afterwards by probing again, without connecting: a server starting with '/'
// is checked as a socket file, any other is looked up by name. Whatever passes these checks is
// reported as not listening or not answering.
std::string cupsUnreachableReason() {
  const char *server = cupsServer();
  if (server[0] == '/') {
    struct stat info;
    if (stat(server, &info) != 0) return "the socket does not exist";
    if (!S_ISSOCK(info.st_mode)) return "not a socket";
    return "nothing listens on the socket";
  }
  char port[16];
  std::snprintf(port, sizeof port, "%d", ippPort());
  http_addrlist_t *addresses = httpAddrGetList(server, AF_UNSPEC, port);
  if (!addresses) return "the host name does not resolve";
  httpAddrFreeList(addresses);
  return std::string("no answer on port ") + port;
}

int cupsServerTimeout() {
  const char *value = std::getenv("PRINT_DIALOG_CUPS_TIMEOUT");
  if (!value || !*value) return kDefaultTimeoutSeconds;
  char *end = nullptr;
  errno = 0;
  long seconds = std::strtol(value, &end, 10);
  // Text after the number also selects the default, so "45s" gives 30. The limit of 3600 keeps the
  // constructor's conversion to milliseconds at 3,600,000 or less, well within an int.
  if (errno != 0 || *end != '\0' || seconds < 1 || seconds > 3600) return kDefaultTimeoutSeconds;
  return static_cast<int>(seconds);
}

CupsConnection::CupsConnection() {
  // Loading comes first because everything below calls into libcups; a failure leaves its reason
  // for unreachable().
  if (!libcupsLoad(&loadProblem_)) return;
  cupsUsePasswordAnswers();
  int timeout = cupsServerTimeout();
  // The connect timeout is in milliseconds, while httpSetTimeout below takes seconds for the
  // requests that follow.
  http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeout * 1000, nullptr);
  if (http_) httpSetTimeout(http_, timeout, giveUp, nullptr);
}

CupsConnection::~CupsConnection() {
  if (http_) httpClose(http_);
}

std::string CupsConnection::unreachable() const {
  // Tested first, since naming the server needs libcups itself.
  if (!loadProblem_.empty()) return "the print server cannot be asked: " + loadProblem_;
  return "the print server " + cupsServerName() + " cannot be reached (" + cupsUnreachableReason() + ")";
}

// False without a connection, so callers then report unreachable() instead of noAnswer().
bool CupsConnection::timedOut() const { return http_ && httpError(http_) == ETIMEDOUT; }

std::string CupsConnection::noAnswer() const {
  int seconds = cupsServerTimeout();
  return "no answer from the print server " + cupsServerName() + " (after " + std::to_string(seconds) +
         (seconds == 1 ? " second)" : " seconds)");
}
