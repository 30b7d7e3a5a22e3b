/*
 * window_bench.cpp - from exec to the mapped Print dialog: each iteration
 * starts a program on the X display named by DISPLAY (scripts/bench starts
 * a private Xvfb) and times it from posix_spawn to the X server's MapNotify
 * of its first top-level window, then ends it.
 *
 *   Window/bare            bare_dialog: a bare Qt dialog with the same widgets
 *   Window/host/cold       print-dialog --gui on the largest PPD
 *       (ACCOUNTING_BENCH_LARGE_PPD), its cache of compiled PPDs emptied
 *       before each start
 *   Window/host/warm       the same with the compiled PPD in the cache
 *   Window/host/example    the same on the example PPD, warm
 *
 * Without a display, or (for the host's largest cases) without the largest
 * PPD, a case is skipped with a message.
 */
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// The display, watched for windows mapped on its root; NULL without one.
Display *watchedDisplay() {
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

// Waits for the MapNotify of a top-level window, at most timeout; the time
// it came, or nothing.
bool waitForMap(Display *display, std::chrono::milliseconds timeout, Clock::time_point *when) {
  Clock::time_point end = Clock::now() + timeout;
  while (Clock::now() < end) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect && event.xmap.event == DefaultRootWindow(display)) {
        *when = Clock::now();
        return true;
      }
    }
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  return false;
}

pid_t spawn(const std::vector<std::string> &argv, const std::vector<std::string> &extra) {
  // The environment with extra's NAME=VALUE in place of the same names.
  std::vector<std::string> envStrings;
  for (char **e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string &x : extra)
      replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) envStrings.push_back(entry);
  }
  for (const std::string &e : extra) envStrings.push_back(e);
  std::vector<char *> env, args;
  for (std::string &e : envStrings) env.push_back(&e[0]);
  env.push_back(nullptr);
  std::vector<std::string> argStrings = argv;
  for (std::string &a : argStrings) args.push_back(&a[0]);
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

class Scratch {
public:
  Scratch() {
    char pattern[] = "/tmp/window_bench.XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }
  void emptyCache() {
    std::error_code ec;
    std::filesystem::remove_all(path_ + "/cache", ec);
  }

private:
  std::string path_;
};

enum class Start { Cold, Warm };

void runWindow(benchmark::State &state, const std::vector<std::string> &argv, const std::vector<std::string> &extra,
               Scratch *scratch, Start start) {
  Display *display = watchedDisplay();
  if (!display) {
    state.SkipWithError("no X display (scripts/bench runs this under Xvfb)");
    for (auto _ : state) {
    }
    return;
  }
  bool first = true;
  for (auto _ : state) {
    if (scratch && (start == Start::Cold || first)) scratch->emptyCache();
    // A warm start's cache is filled by a start that is not timed.
    int rounds = (start == Start::Warm && first) ? 2 : 1;
    first = false;
    for (int round = 0; round < rounds; ++round) {
      XSync(display, False);
      while (XPending(display)) {
        XEvent drop;
        XNextEvent(display, &drop);
      }
      Clock::time_point began = Clock::now(), mapped;
      pid_t pid = spawn(argv, extra);
      bool ok = pid > 0 && waitForMap(display, std::chrono::seconds(20), &mapped);
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
      if (!ok) {
        state.SkipWithError(("no window was mapped: " + argv[0]).c_str());
        return;
      }
      if (round == rounds - 1) state.SetIterationTime(std::chrono::duration<double>(mapped - began).count());
    }
  }
}

void WindowBare(benchmark::State &state) { runWindow(state, {BARE_DIALOG_EXE}, {}, nullptr, Start::Warm); }

void runHost(benchmark::State &state, const std::string &ppd, Start start) {
  if (ppd.empty() || access(ppd.c_str(), R_OK) != 0) {
    state.SkipWithError("no largest PPD: install openprinting-ppds and run scripts/bench");
    for (auto _ : state) {
    }
    return;
  }
  Scratch scratch;
  std::vector<std::string> extra = {"HOME=" + scratch.path(), "XDG_CACHE_HOME=" + scratch.path() + "/cache",
                                    "XDG_CONFIG_HOME=" + scratch.path() + "/config",
                                    "CUPS_SERVER=" + scratch.path() + "/no-cups.sock", "QT_QPA_PLATFORM=xcb"};
  runWindow(state, {PRINT_DIALOG_EXE, "--no-settings", "--ppd", ppd, "--gui"}, extra, &scratch, start);
}

std::string largest() {
  const char *ppd = std::getenv("ACCOUNTING_BENCH_LARGE_PPD");
  return ppd ? ppd : "";
}

void WindowHostCold(benchmark::State &state) { runHost(state, largest(), Start::Cold); }
void WindowHostWarm(benchmark::State &state) { runHost(state, largest(), Start::Warm); }
void WindowHostExample(benchmark::State &state) {
  runHost(state, std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd", Start::Warm);
}

}  // namespace

BENCHMARK(WindowBare)->Name("Window/bare")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowHostCold)->Name("Window/host/cold")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowHostWarm)->Name("Window/host/warm")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowHostExample)->Name("Window/host/example")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
