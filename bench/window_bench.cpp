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

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchWindow.h"

namespace {

enum class Start { Cold, Warm };

void runWindow(benchmark::State &state, const std::vector<std::string> &argv, const std::vector<std::string> &extra,
               BenchScratch *scratch, Start start) {
  Display *display = benchDisplay();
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
      double seconds = 0;
      if (!benchTimeToMap(display, argv, extra, &seconds)) {
        state.SkipWithError(("no window was mapped: " + argv[0]).c_str());
        return;
      }
      if (round == rounds - 1) state.SetIterationTime(seconds);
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
  BenchScratch scratch("window_bench");
  std::vector<std::string> extra = scratch.privateEnvironment();
  extra.push_back("QT_QPA_PLATFORM=xcb");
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
