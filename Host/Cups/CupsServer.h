// Host/Cups/CupsServer.h - the print server libcups is configured for
// (CUPS_SERVER, ~/.cups/client.conf, else the local scheduler), and
// connections to it that give up when it does not answer.
#ifndef HOST_CUPS_CUPSSERVER_H
#define HOST_CUPS_CUPSSERVER_H

#include <cups/cups.h>

#include <string>

// The server, as cupsServer() names it: a host name, "host:port", or the
// path of the scheduler's local socket.
std::string cupsServerName();

// Why the server cannot be reached: "the socket does not exist", "nothing
// listens on the socket", "no answer on port 631", ...  Found out afresh,
// since libcups leaves no reason.
std::string cupsUnreachableReason();

// How many seconds a request waits for the server to answer before it
// gives up: PRINT_DIALOG_CUPS_TIMEOUT when it is a whole number from 1 to
// 3600, else 30.
int cupsServerTimeout();

// One connection to the server, for as long as it lives.  Every request
// on it gives up after cupsServerTimeout() seconds without an answer.
class CupsConnection {
public:
  CupsConnection();
  ~CupsConnection();
  CupsConnection(const CupsConnection &) = delete;
  CupsConnection &operator=(const CupsConnection &) = delete;

  // NULL when the server cannot be reached (or libcups cannot be loaded);
  // unreachable() says why.
  http_t *http() const { return http_; }
  // "the print server SERVER cannot be reached (REASON)".
  std::string unreachable() const;
  // True when the last request on the connection ended because the server
  // did not answer in time; noAnswer() words it.
  bool timedOut() const;
  // "no answer from the print server SERVER (after N seconds)".
  std::string noAnswer() const;

private:
  http_t *http_ = nullptr;
  std::string loadProblem_;  // why libcups cannot be loaded, if it cannot
};

#endif
