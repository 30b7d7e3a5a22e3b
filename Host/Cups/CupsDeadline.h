// Host/Cups/CupsDeadline.h - the clock of one operation with the print
// server: a watchdog beside the operation shuts the connection's socket
// down when its time is up, since libcups's own timeout restarts with
// every byte that arrives.  An upload's time runs from its last progress.
// While a person is asked for a password (CupsOperationPause) the clock
// stands still.  CupsOperation (CupsServer.h) runs one for each operation,
// watched by its connection's CupsWatchdog: one thread per connection,
// made at its first operation and handed each operation in turn (a thread
// per operation cost a listing of 1,000 queues 1,000 threads).
#ifndef HOST_CUPS_CUPSDEADLINE_H
#define HOST_CUPS_CUPSDEADLINE_H

#include <cups/http.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct CupsWatchdog;

struct CupsDeadline : std::enable_shared_from_this<CupsDeadline> {
  using Clock = std::chrono::steady_clock;

  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  int paused = 0;
  bool expired = false;
  long waited = 0;  // the seconds the operation had when it was given up
  int fd = -1;      // the connection's socket
  bool upload = false;
  Clock::time_point start;  // when the time began: the operation's start, or the last progress of an upload
  bool watched = false;     // the watchdog has the operation and has not let go of it

  // Hands the operation on http, of seconds, to the connection's watchdog
  // (the deadline is owned by a shared_ptr), and makes it the calling
  // thread's operation under way (which a CupsOperationPause stops).  False
  // when no thread can be had: nothing watches then, and libcups must ask
  // stillWaiting().
  bool begin(CupsWatchdog &watchdog, http_t *http, long seconds);
  // The operation is over: the watchdog lets go of it (nothing of it runs
  // after this returns).
  void end();
  // libcups's question while nothing comes: go on waiting while the
  // operation has time; at the end of its time it is given up.
  bool stillWaiting(long seconds);
};

// The thread that watches the operations of one connection, one at a time.
struct CupsWatchdog {
  CupsWatchdog() = default;
  ~CupsWatchdog();  // the thread stops (no operation is under way then)
  CupsWatchdog(const CupsWatchdog &) = delete;
  CupsWatchdog &operator=(const CupsWatchdog &) = delete;
  // Watches operation next; the thread is made the first time.  False when
  // it cannot be had.
  bool watch(std::shared_ptr<CupsDeadline> next, http_t *http, long seconds);

private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<CupsDeadline> next_;
  http_t *http_ = nullptr;
  long seconds_ = 0;
  bool quit_ = false;
  std::thread thread_;
};

// Stops the clock of the operation under way on this thread while it lives
// (a person is asked for a password); the time starts afresh at its end.
class CupsOperationPause {
public:
  CupsOperationPause();
  ~CupsOperationPause();
  CupsOperationPause(const CupsOperationPause &) = delete;
  CupsOperationPause &operator=(const CupsOperationPause &) = delete;

private:
  std::shared_ptr<CupsDeadline> deadline_;
};

#endif
