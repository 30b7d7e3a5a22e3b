// Host/Cups/CupsServer.h - the print server libcups is configured for
// (CUPS_SERVER, ~/.cups/client.conf, else the local scheduler), and
// connections to it that give up when it does not answer.
//
// The one give-up rule: every operation with the server (a listing, a PPD
// fetch, one request of a job) has PRINT_DIALOG_CUPS_TIMEOUT seconds,
// whatever the server does meanwhile (nothing, one byte a second, a stop
// halfway); a request that sends a document has that long without
// progress, so a large document over a slow link still goes.  A watchdog
// beside the operation shuts the socket down when the time is up, since
// libcups's own timeout restarts with every byte that arrives; and the
// connection has no timeout of libcups's own (whose callback has libcups
// poll the socket before every read) unless the operation may outlast
// libcups's own 60 seconds' wait for an answer's header.
#ifndef HOST_CUPS_CUPSSERVER_H
#define HOST_CUPS_CUPSSERVER_H

#include <cups/cups.h>

#include <chrono>
#include <memory>
#include <string>

#include "CupsDeadline.h"
#include "HostMessage.h"

// The server, as cupsServer() names it: a host name, "host:port", or the
// path of the scheduler's local socket.
std::string cupsServerName();

// Why the server cannot be reached: "the socket does not exist", "nothing
// listens on the socket", "no answer on port 631", ...  Found out afresh,
// since libcups leaves no reason.
std::string cupsUnreachableReason();
// The same as a message, for a window in the user's language.
HostMessage cupsUnreachableReasonMessage();

// The smallest and largest value of PRINT_DIALOG_CUPS_TIMEOUT, and its
// value when it is not set.
constexpr int kCupsTimeoutMin = 1, kCupsTimeoutMax = 3600, kCupsTimeoutDefault = 30;

// Reads PRINT_DIALOG_CUPS_TIMEOUT: true with *seconds (kCupsTimeoutDefault
// when it is not set); false with *error naming the value and the range it
// must be in when it is anything but a whole number of seconds from 1 to
// 3600 (empty, 0, -1, 3601, 1.5, abc).  The program refuses a bad value at
// its start (exit status 2).
bool cupsReadServerTimeout(int *seconds, std::string *error);

// "1 second", "N seconds", as the messages name a time waited.
HostMessage cupsSecondsMessage(long seconds);

// The seconds an operation has: the checked value of
// PRINT_DIALOG_CUPS_TIMEOUT (the default for a value the start refused).
int cupsServerTimeout();

// One connection to the server, for as long as it lives.  Each operation
// on it is a CupsOperation; the connection says how the last one ended.
class CupsConnection {
public:
  // Connects, within the timeout.
  CupsConnection();
  ~CupsConnection();
  CupsConnection(const CupsConnection &) = delete;
  CupsConnection &operator=(const CupsConnection &) = delete;

  // NULL when the server cannot be reached (or libcups cannot be loaded);
  // unreachable() says why.
  http_t *http() const { return http_; }
  // "the print server SERVER cannot be reached (REASON)".  Each of these
  // texts is the English of its message, which a window shows in the
  // user's language (HostMessage.h).
  std::string unreachable() const { return unreachableMessage().english(); }
  HostMessage unreachableMessage() const;
  // True when the last operation on the connection was given up because
  // its time ran out; noAnswer() words it with the time it waited.
  bool timedOut() const;
  // "no answer from the print server SERVER (after N seconds)", or for a
  // document "no progress ... for N seconds".
  std::string noAnswer() const { return noAnswerMessage().english(); }
  HostMessage noAnswerMessage() const;
  // True when the server closed the connection before it answered the
  // last request (not a give-up of ours).
  bool closedByServer() const;
  // "the print server SERVER closed the connection".
  std::string closed() const { return closedMessage().english(); }
  HostMessage closedMessage() const;
  // Connects again after the server closed the connection; false when it
  // cannot be had within the timeout.
  bool reconnect();

  // libcups's wait goes on: an operation is under way and has time.
  bool stillWaiting();
  // True when libcups was given a timeout and its callback (stillWaiting)
  // on this connection: only when the timeout is above libcups's own wait
  // of 60 seconds, or no watchdog could be started.
  bool libcupsTimeout() const { return libcupsTimeout_; }

private:
  friend class CupsOperation;
  void useLibcupsTimeout();
  http_t *http_ = nullptr;
  bool libcupsTimeout_ = false;
  std::string loadProblem_;                           // why libcups cannot be loaded, if it cannot
  std::chrono::steady_clock::time_point connecting_;  // when the first operation's time began
  bool used_ = false;                                 // an operation has run
  std::shared_ptr<CupsDeadline> watch_;               // the last operation's, until the next one
  std::unique_ptr<CupsWatchdog> watchdog_;            // watches each operation in turn, from the first
};

// One operation on the connection, from its making to its end.  When its
// time runs out the connection's socket is shut down, so whatever libcups
// waits for ends at once and the request fails; the connection then says
// timedOut().  The first operation's time includes the connecting.  While
// the host asks a person for a password (the print server asked) the clock
// stands still, and the retried request has the whole time again.
class CupsOperation {
public:
  enum class Kind {
    Answer,  // the server has the time to answer in full
    Upload,  // a document goes: the time runs from the last progress of the upload
  };
  explicit CupsOperation(CupsConnection &connection, Kind kind = Kind::Answer);
  ~CupsOperation();
  CupsOperation(const CupsOperation &) = delete;
  CupsOperation &operator=(const CupsOperation &) = delete;

private:
  CupsConnection &connection_;
  std::shared_ptr<CupsDeadline> watch_;
};

#endif
