// Host/Support/HostWorker.h - one thread that runs, in turn, the work handed
// to it, and stays for the next until it is stopped: the host's start hands
// it the loading of its bundles and extension beside the compile of a PPD,
// and then the writes of the cache of compiled PPDs after each dialog, so
// that a run makes one thread for both and a dialog makes none.
#ifndef HOST_HOSTWORKER_H
#define HOST_HOSTWORKER_H

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class HostWorker {
public:
  HostWorker() = default;
  ~HostWorker() { stop(); }
  HostWorker(const HostWorker &) = delete;
  HostWorker &operator=(const HostWorker &) = delete;

  // Hands work to the thread, which is made by the first call (and by the
  // first after stop()); work handed over runs in the order given.
  void post(std::function<void()> work);
  // Returns once everything handed over so far has run.
  void wait();
  // Waits as wait() does, then ends the thread.  Safe to call twice.
  void stop();
  // True while the thread is there (between a post() and stop()).
  bool running() const { return thread_.joinable(); }

private:
  void run();

  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> work_;
  bool busy_ = false, ending_ = false;
};

#endif
