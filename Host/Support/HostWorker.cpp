// Host/Support/HostWorker.cpp - one thread for the work handed to it.
#include "HostWorker.h"

#include <utility>

void HostWorker::post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    work_.push_back(std::move(work));
  }
  if (!thread_.joinable()) {
    ending_ = false;
    thread_ = std::thread([this] { run(); });
  } else {
    wake_.notify_one();
  }
}

void HostWorker::run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return ending_ || !work_.empty(); });
    if (work_.empty()) return;  // ending, nothing left
    std::function<void()> work = std::move(work_.front());
    work_.pop_front();
    busy_ = true;
    hold.unlock();
    work();
    work = nullptr;  // what it holds goes here, on this thread
    hold.lock();
    busy_ = false;
    if (work_.empty()) idle_.notify_all();
  }
}

void HostWorker::wait() {
  if (!thread_.joinable()) return;
  std::unique_lock<std::mutex> hold(lock_);
  idle_.wait(hold, [this] { return work_.empty() && !busy_; });
}

void HostWorker::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();  // the thread runs what is left before it ends
  ending_ = false;
}
