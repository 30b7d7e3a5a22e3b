/*
 * many_bench.cpp - an office print server with many queues: print-dialog
 * beside the tools and dialogs it is measured against, on private
 * schedulers of 1, 100 and 1,000 queues (tests/cups/spooler.sh --queues N:
 * "Office", the default destination, an Orvane printer, and Floor-0001...,
 * mostly Orvane printers, every 25th another maker's).  scripts/bench runs
 * it as
 *
 *   bench/with-servers.sh 1 100 1000 -- many_bench ...
 *
 * which names each scheduler's socket in MANY_BENCH_SERVER_N, on the
 * display of the private Xvfb it starts.  Each iteration is one process,
 * timed from posix_spawn to its exit (or, for a window, to the X server's
 * MapNotify of its first top-level window), with a home, settings and
 * caches of the benchmark's own and CUPS_SERVER naming that scheduler:
 *
 *   ManyPrint/host/N       print-dialog --printer Office --script F
 *       Document.ps, the script `print` (the queue's PPD fetched and
 *       compiled before, by an untimed run)
 *   ManyPrint/lp/N         lp -d Office Document.ps
 *   ManyPrintPairs/1       the two above at 1 queue in pairs, one right
 *       after the other (which goes first alternates), each iteration one
 *       pair timed by the print's time; the counters ratio_median and
 *       ratio_q25 are the median and lower quartile of the pairs' ratios
 *       (the print / lp -d), host_ms and lp_ms the median of each.  Two
 *       figures taken milliseconds apart see the same load of the machine,
 *       which a ratio of two medians taken seconds apart does not
 *   ManyList/host/warm/N   print-dialog --list-printers, every queue's PPD
 *       fetched and compiled before
 *   ManyList/host/cold/N   the same with the cache folder emptied before
 *       each run (no fetched PPD, no compiled one)
 *   ManyList/lpstat/N      lpstat -e
 *   ManyList/libcups/N     ppd_fetch_all: cupsGetDests2, then cupsGetPPD3
 *       and ppdOpenFile of every queue's PPD, on one connection
 *   ManyWindow/host/N      print-dialog --gui on the default destination,
 *       its PPD fetched and compiled before
 *   ManyWindow/gtk/N       gtk_print_dialog: GTK's GtkPrintUnixDialog
 *       (which lists the queues after its window is mapped)
 *   ManyWindow/bare        bare_dialog, as window_bench's Window/bare
 *
 * A case whose scheduler is not named, or (the windows) without a display,
 * is skipped with a message.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchWindow.h"

namespace {

const std::string kDocument = std::string(HOST_RESOURCES_DIR) + "/Document.ps";
const int kSizes[] = {1, 100, 1000};

std::string serverOf(int queues) {
  const char *server = std::getenv(("MANY_BENCH_SERVER_" + std::to_string(queues)).c_str());
  return server ? server : "";
}

void skip(benchmark::State &state, const std::string &why) {
  state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
}

/* One scheduler's client: a scratch home and the environment that points
 * a run at the scheduler and nowhere else (no session bus either: GTK and
 * Qt would otherwise look for one, or start one). */
struct Client {
  BenchScratch scratch{"many_bench"};
  std::vector<std::string> environment;
  explicit Client(const std::string &server) {
    environment = scratch.serverEnvironment(server);
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + scratch.path() + "/no-bus");
    environment.push_back("QT_QPA_PLATFORM=xcb");
    environment.push_back("NO_AT_BRIDGE=1");
    environment.push_back("GDK_BACKEND=x11");
    environment.push_back("LANG=C");
  }
  std::string file(const std::string &name, const std::string &text) const {
    std::string path = scratch.path() + "/" + name;
    if (FILE *f = fopen(path.c_str(), "w")) {
      fputs(text.c_str(), f);
      fclose(f);
    }
    return path;
  }
};

enum class Cache { Cold, Warm };

/* A process case: argv run once untimed (warm: to fill the caches), then
 * once per iteration, the cache folder emptied before each (cold). */
void runProcesses(benchmark::State &state, int queues, Cache cache,
                  const std::function<std::vector<std::string>(const Client &)> &command) {
  std::string server = serverOf(queues);
  if (server.empty()) return skip(state, "no scheduler (scripts/bench runs this under bench/with-servers.sh)");
  Client client(server);
  std::vector<std::string> argv = command(client);
  if (!benchRun(argv, client.environment).ok) return skip(state, "the process failed: " + argv[0]);
  for (auto _ : state) {
    if (cache == Cache::Cold) client.scratch.emptyCache();
    BenchFinished finished = benchRun(argv, client.environment);
    if (!finished.ok) {
      state.SkipWithError(("the process failed: " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(finished.seconds);
  }
}

/* A window case: argv started once untimed (its caches filled), then once
 * per iteration to the map of its window. */
void runWindows(benchmark::State &state, const std::string &server, const std::vector<std::string> &argv) {
  Display *display = benchDisplay();
  if (!display) return skip(state, "no X display (scripts/bench runs this under Xvfb)");
  if (server.empty()) return skip(state, "no scheduler (scripts/bench runs this under bench/with-servers.sh)");
  Client client(server);
  double seconds = 0;
  if (!benchTimeToMap(display, argv, client.environment, &seconds))
    return skip(state, "no window was mapped: " + argv[0]);
  for (auto _ : state) {
    if (!benchTimeToMap(display, argv, client.environment, &seconds)) {
      state.SkipWithError(("no window was mapped: " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(seconds);
  }
}

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::size_t(q * double(values.size() - 1) + 0.5)];
}

/* The print and lp -d in pairs: each run once untimed (the caches filled),
 * then one pair an iteration, the first of the pair alternating. */
void runPrintPairs(benchmark::State &state, int queues) {
  std::string server = serverOf(queues);
  if (server.empty()) return skip(state, "no scheduler (scripts/bench runs this under bench/with-servers.sh)");
  Client client(server);
  const std::vector<std::string> host = {
      PRINT_DIALOG_EXE, "--printer", "Office", "--script", client.file("print.script", "print\n"), kDocument};
  const std::vector<std::string> lp = {LP_EXE, "-d", "Office", kDocument};
  for (const auto *argv : {&host, &lp})
    if (!benchRun(*argv, client.environment).ok) return skip(state, "the process failed: " + argv->front());
  std::vector<double> ratios, hosts, lps;
  bool hostFirst = true;
  for (auto _ : state) {
    double seconds[2] = {0, 0};  // the print's, lp's
    for (int turn = 0; turn < 2; ++turn) {
      int which = (turn == 0) == hostFirst ? 0 : 1;
      BenchFinished finished = benchRun(which == 0 ? host : lp, client.environment);
      if (!finished.ok) {
        state.SkipWithError(("the process failed: " + (which == 0 ? host : lp).front()).c_str());
        return;
      }
      seconds[which] = finished.seconds;
    }
    hostFirst = !hostFirst;
    ratios.push_back(seconds[0] / seconds[1]);
    hosts.push_back(seconds[0]);
    lps.push_back(seconds[1]);
    state.SetIterationTime(seconds[0]);
  }
  state.counters["ratio_median"] = quantile(ratios, 0.5);
  state.counters["ratio_q25"] = quantile(ratios, 0.25);
  state.counters["host_ms"] = quantile(hosts, 0.5) * 1e3;
  state.counters["lp_ms"] = quantile(lps, 0.5) * 1e3;
}

/* The iterations of one repetition: a process of about a second (the
 * listings at 1,000 queues today) is run fewer times. */
int iterationsFor(int queues, int few) { return queues >= 1000 ? few : 10; }

void registerCases() {
  auto add = [](const std::string &name, int iterations, std::function<void(benchmark::State &)> run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State &state) { run(state); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
  };
  for (int n : kSizes) {
    std::string size = std::to_string(n);
    add("ManyPrint/host/" + size, iterationsFor(n, 5), [n](benchmark::State &state) {
      runProcesses(state, n, Cache::Warm, [](const Client &client) {
        return std::vector<std::string>{
            PRINT_DIALOG_EXE, "--printer", "Office", "--script", client.file("print.script", "print\n"), kDocument};
      });
    });
    add("ManyPrint/lp/" + size, 10, [n](benchmark::State &state) {
      runProcesses(state, n, Cache::Warm, [](const Client &) {
        return std::vector<std::string>{LP_EXE, "-d", "Office", kDocument};
      });
    });
    if (n == 1) add("ManyPrintPairs/" + size, 40, [n](benchmark::State &state) { runPrintPairs(state, n); });
    add("ManyList/host/warm/" + size, iterationsFor(n, 4), [n](benchmark::State &state) {
      runProcesses(state, n, Cache::Warm, [](const Client &) {
        return std::vector<std::string>{PRINT_DIALOG_EXE, "--list-printers"};
      });
    });
    add("ManyList/host/cold/" + size, iterationsFor(n, 5), [n](benchmark::State &state) {
      runProcesses(state, n, Cache::Cold, [](const Client &) {
        return std::vector<std::string>{PRINT_DIALOG_EXE, "--list-printers"};
      });
    });
    add("ManyList/lpstat/" + size, 10, [n](benchmark::State &state) {
      runProcesses(state, n, Cache::Warm, [](const Client &) { return std::vector<std::string>{LPSTAT_EXE, "-e"}; });
    });
    add("ManyList/libcups/" + size, iterationsFor(n, 5), [n](benchmark::State &state) {
      runProcesses(state, n, Cache::Warm, [](const Client &) { return std::vector<std::string>{PPD_FETCH_ALL_EXE}; });
    });
#ifdef BARE_DIALOG_EXE
    add("ManyWindow/host/" + size, iterationsFor(n, 5), [n](benchmark::State &state) {
      runWindows(state, serverOf(n), {PRINT_DIALOG_EXE, "--gui"});
    });
#endif
#ifdef GTK_PRINT_DIALOG_EXE
    add("ManyWindow/gtk/" + size, iterationsFor(n, 5),
        [n](benchmark::State &state) { runWindows(state, serverOf(n), {GTK_PRINT_DIALOG_EXE}); });
#endif
  }
#ifdef BARE_DIALOG_EXE
  add("ManyWindow/bare", 10, [](benchmark::State &state) { runWindows(state, serverOf(1), {BARE_DIALOG_EXE}); });
#endif
}

}  // namespace

int main(int argc, char **argv) {
  registerCases();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
