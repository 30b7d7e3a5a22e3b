/*
 * BenchWindow.h - what the window benchmarks share: the X display named by
 * DISPLAY (scripts/bench starts a private Xvfb), watched for top-level
 * windows mapped on its root, and the time from a program's start to the
 * map of its first top-level window.
 */
#ifndef BENCH_BENCHWINDOW_H
#define BENCH_BENCHWINDOW_H

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchProcess.h"

/* The display, watched for windows mapped on its root; NULL without one. */
inline Display *benchDisplay() {
  static Display *display = [] {
    Display *d = XOpenDisplay(nullptr);
    if (d) {
      XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
      XSync(d, False);
    }
    return d;
  }();
  return display;
}

/* Waits for the MapNotify of a top-level window, at most timeout; true and
 * the time it came in *when, or false. */
inline bool benchWaitForMap(Display *display, std::chrono::milliseconds timeout,
                            std::chrono::steady_clock::time_point *when) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && event.xmap.event == DefaultRootWindow(display)) {
        *when = std::chrono::steady_clock::now();
        return true;
      }
    }
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  return false;
}

/* Starts argv with extra in its environment (benchSpawn), waits at most 20 s
 * for its first top-level window's map, then ends it (SIGTERM).  The
 * seconds from the start to the map in *seconds; false when no window came. */
inline bool benchTimeToMap(Display *display, const std::vector<std::string> &argv,
                           const std::vector<std::string> &extra, double *seconds) {
  XSync(display, False);
  while (XPending(display)) {
    XEvent drop;
    XNextEvent(display, &drop);
  }
  auto began = std::chrono::steady_clock::now(), mapped = began;
  pid_t pid = benchSpawn(argv, extra);
  bool ok = pid > 0 && benchWaitForMap(display, std::chrono::seconds(20), &mapped);
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  *seconds = std::chrono::duration<double>(mapped - began).count();
  return ok;
}

#endif
