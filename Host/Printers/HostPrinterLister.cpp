// Host/Printers/HostPrinterLister.cpp - the destinations listed on a
// thread of their own.
#include "HostPrinterLister.h"

#include <cups/cups.h>

#include <string>

#include "CupsConfigFiles.h"
#include "CupsPassword.h"

namespace {

// The listing thread gives up every password request.
const char *noPassword(const char *, http_t *, const char *, const char *, void *) { return nullptr; }

bool sameListing(const std::vector<CupsDestination> &a, const std::vector<CupsDestination> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].instance != b[i].instance || a[i].isDefault != b[i].isDefault ||
        a[i].options != b[i].options || a[i].stateMessage != b[i].stateMessage)
      return false;
  return true;
}

}  // namespace

void HostPrinterLister::start(std::chrono::milliseconds interval, std::function<void()> ready) {
  stop();
  stopping_ = false;
  fresh_ = false;
  listing_.clear();
  ready_ = std::move(ready);
  // libcups's settings of this thread, for the other one.
  std::string server = cupsServer(), user = cupsUser();
  thread_ = std::thread(&HostPrinterLister::run, this, interval, std::move(server), std::move(user));
}

void HostPrinterLister::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool HostPrinterLister::take(std::vector<CupsDestination> *listing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fresh_) return false;
  *listing = listing_;
  fresh_ = false;
  return true;
}

void HostPrinterLister::run(std::chrono::milliseconds interval, std::string server, std::string user) {
  cupsGuardConfigFilesOnThisThread();
  cupsSetServer(server.c_str());
  cupsSetUser(user.c_str());
  // The host's callback is installed for the thread first (a connection
  // installs it once per thread), then replaced: nobody is asked here.
  cupsUsePasswordAnswers();
  cupsSetPasswordCB2(noPassword, nullptr);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    lock.unlock();
    std::vector<CupsDestination> listing;
    std::string error;
    bool listed = cupsListDestinations(&listing, &error);
    lock.lock();
    if (stopping_) break;
    if (listed && !sameListing(listing, listing_)) {
      listing_ = std::move(listing);
      fresh_ = true;
      lock.unlock();
      if (ready_) ready_();
      lock.lock();
    }
    wake_.wait_for(lock, interval, [this] { return stopping_; });
  }
}
