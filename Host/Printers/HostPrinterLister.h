// Host/Printers/HostPrinterLister.h - the print server's destinations,
// listed on a thread of their own while a window runs, so that its event
// loop never waits for the server: at once, then again every few seconds,
// so that a queue that comes or goes while the dialog is open shows.
#ifndef HOST_PRINTERS_HOSTPRINTERLISTER_H
#define HOST_PRINTERS_HOSTPRINTERLISTER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CupsDestinations.h"

class HostPrinterLister {
public:
  HostPrinterLister() = default;
  ~HostPrinterLister() { stop(); }
  HostPrinterLister(const HostPrinterLister &) = delete;
  HostPrinterLister &operator=(const HostPrinterLister &) = delete;

  // Starts the thread.  It takes the calling thread's print server and
  // user (libcups keeps them per thread) and the stand-ins for CUPS's files
  // (cupsGuardConfigFilesOnThisThread), answers no password request (a
  // listing asks for none; a person is asked only on the window's thread),
  // and lists (cupsListDestinations) at once, then every interval.  After
  // a listing that differs from the last one handed over, ready() is
  // called on the thread: take() then has it.  A listing that fails is
  // not handed over (the dialog keeps what it shows).
  void start(std::chrono::milliseconds interval, std::function<void()> ready);
  // Ends the thread: at once between listings, else when the one under
  // way ends (within the server's timeout).
  void stop();
  // The listing handed over last, once: true with it in *listing.
  bool take(std::vector<CupsDestination> *listing);

  // How often the window lists them again.
  static constexpr std::chrono::milliseconds kWindowInterval{3000};

private:
  void run(std::chrono::milliseconds interval, std::string server, std::string user);

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool fresh_ = false;
  std::vector<CupsDestination> listing_;  // the last one listed
  std::function<void()> ready_;
};

#endif
