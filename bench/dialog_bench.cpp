/*
 * dialog_bench.cpp - the Print dialog's costs as the host pays them, with
 * the built bundle loaded through its Info.plist.
 *
 *   DialogLife/example/cold, .../warm, DialogLife/largest/cold, .../warm
 *       one Print dialog in a running host, as an application opens one
 *       after another: the printer's PPD checked (one stat) and, cold,
 *       compiled again (its file changed since the last dialog and the
 *       cache of compiled PPDs without an entry: one libcups parse and the
 *       entry written), the session, Prologue, Initialize with the PPD,
 *       Open, the pane shown, then the dialog cancelled and closed.  The
 *       host is started (bundles, extension) before, and stopped after.
 *       "largest" is the largest PPD of the machine's openprinting-ppds
 *       package, extracted by scripts/bench and named by
 *       ACCOUNTING_BENCH_LARGE_PPD; without it the case is skipped with a
 *       message.
 *   DialogLife/largest/cold/features, .../warm/features  the same, with
 *       the data of a "Printer Features" pane made ready once the dialog is
 *       up: the UI options of the printer's compiled PPD opened (their
 *       section checked) and a marking of their defaults made, then let go.
 *   HostStart/largest/cold, .../warm  the host's whole start of its first
 *       dialog and its end: bundles loaded through their Info.plist
 *       (dlopen, factory, interface), the PPD compiled (cold: no entry in
 *       the cache; warm: the entry read), the dialog opened as above; then
 *       everything closed and unloaded again.
 *   LibcupsParse/example, LibcupsParse/largest  what one libcups parse of
 *       the same PPD costs: ppdOpenFile, ppdFindAttr of Manufacturer,
 *       ppdClose.
 *   PPDCompile/largest, PPDCacheHit/largest  what the PPD alone costs: its
 *       compile through the cache with no entry (the parse, the compiled
 *       form built, the PPD hashed, the entry written), and its entry read
 *       from the cache (the PPD read and hashed, the entry read and
 *       checked).
 *   ColdStartPairs/largest  the first dialog on the largest PPD, cold, and
 *       one libcups parse of it, in pairs: each iteration times one parse
 *       and one host start to its first dialog open (bundles loaded, the
 *       PPD compiled with no entry in the cache; the end, in which the
 *       cache entry's write is joined, is not timed), one right after the
 *       other, the order turned round at each pair, and keeps the pair's
 *       ratio.  The counters: ratio_median and ratio_q25, the median and
 *       the lower quartile of the repetition's ratios, and ratio_of_minima,
 *       its fastest dialog over its fastest parse; the time is the
 *       dialog's.  Two runs a few milliseconds apart see the same load,
 *       which medians of runs seconds apart need not.
 *   Keystroke        one key through the code field's filter and into the
 *       field (a character, then a backspace, in turn).
 *   ControlHit       one click on a radio button: the hit, the handler and
 *       setControls.
 *   SyncStore, SyncLoad  Sync pane to ticket, ticket to pane.
 */
#include <benchmark/benchmark.h>

#include <cups/ppd.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostOptions.h"
#include "HostPPDCache.h"
#include "PMDialogExtension.h"
#include "PPDLib.h"
#include "PlatformToolkit.h"

namespace {

HostOptions optionsFor(const std::string &ppd, const std::string &cacheFolder = std::string()) {
  HostOptions options = hostDefaultOptions();
  options.pluginDir = ACCOUNTING_PLUGIN_DIR;
  options.resourcesDir = HOST_RESOURCES_DIR;
  options.ppdPath = ppd;
  options.ppdCacheFolder = cacheFolder;
  return options;
}

/* Standard error goes to /dev/null while it lives: the pane writes its
 * diagnostic lines on every load from the ticket. */
class QuietStderr {
public:
  QuietStderr() : saved_(dup(2)) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 2);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }

private:
  int saved_;
};

/* A cache folder of the benchmark's own, removed at the end. */
class ScratchCache {
public:
  ScratchCache() {
    char pattern[] = "/tmp/dialog_bench.XXXXXX";
    if (mkdtemp(pattern)) path_ = std::string(pattern) + "/compiled";
  }
  ~ScratchCache() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
  }
  const std::string &path() const { return path_; }
  void empty() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

private:
  std::string path_;
};

enum class Cache { Cold, Warm };
enum class Features { Without, Ready };

/* What a Printer Features pane needs before it shows: the UI options of the
 * printer's compiled PPD, opened (their section checked), and a marking of
 * their defaults; false when they do not open. */
bool featuresReady(const HostApp &app) {
  PlatformPPDOptionsRef options = nullptr;
  if (PlatformPPDOptionsOpen(app.printer().compiled.get(), &options, nullptr) != noErr) return false;
  PlatformPPDMarkingRef marking = PlatformPPDMarkingCreate(options);
  benchmark::DoNotOptimize(PlatformPPDMarkingGetMarked(marking, 0));
  PlatformPPDMarkingRelease(marking);
  PlatformPPDOptionsClose(options);
  return marking != nullptr;
}

bool openAndClose(const HostOptions &options, benchmark::State &state) {
  HostApp app;
  std::string error;
  if (!app.start(options, &error) || !app.openDialog(&error)) {
    state.SkipWithError(("the dialog does not open: " + error).c_str());
    return false;
  }
  benchmark::DoNotOptimize(app.dialog()->window());
  app.stop();
  return true;
}

void runHostStart(benchmark::State &state, const std::string &ppd, Cache cache) {
  ScratchCache folder;
  HostOptions options = optionsFor(ppd, folder.path());
  QuietStderr quiet;
  if (cache == Cache::Warm && !openAndClose(options, state)) return;
  for (auto _ : state) {
    if (cache == Cache::Cold) {
      state.PauseTiming();
      folder.empty();
      state.ResumeTiming();
    }
    if (!openAndClose(options, state)) break;
  }
}

/* Dialogs one after another in one running host.  Warm, on the PPD as it
 * is; cold, on a copy of it whose modification time changes before each
 * dialog, with the cache emptied, so that each dialog compiles it anew. */
void runDialogLifeWith(benchmark::State &state, const std::string &ppd, Cache cache, Features features) {
  ScratchCache folder;
  std::string printerPPD = ppd;
  if (cache == Cache::Cold) {
    printerPPD = std::filesystem::path(folder.path()).parent_path().string() + "/printer.ppd";
    std::error_code ec;
    if (!std::filesystem::copy_file(ppd, printerPPD, ec)) {
      state.SkipWithError(("cannot copy " + ppd).c_str());
      return;
    }
  }
  QuietStderr quiet;
  HostApp app;
  std::string error;
  if (!app.start(optionsFor(printerPPD, folder.path()), &error) || !app.openDialog(&error)) {
    state.SkipWithError(("the dialog does not open: " + error).c_str());
    return;
  }
  app.dialog()->pressCancel();
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
  for (auto _ : state) {
    if (cache == Cache::Cold) {
      state.PauseTiming();
      folder.empty();
      ++times[1].tv_sec;
      utimensat(AT_FDCWD, printerPPD.c_str(), times, 0);
      state.ResumeTiming();
    }
    if (!app.openDialog(&error)) {
      state.SkipWithError(("the dialog does not open: " + error).c_str());
      break;
    }
    benchmark::DoNotOptimize(app.dialog()->window());
    if (features == Features::Ready && !featuresReady(app)) {
      state.SkipWithError("the printer's UI options do not open");
      break;
    }
    app.dialog()->pressCancel();
  }
  app.stop();
}

void runDialogLife(benchmark::State &state, const std::string &ppd, Cache cache) {
  runDialogLifeWith(state, ppd, cache, Features::Without);
}

/* The largest PPD that scripts/bench names; "" (and the case skipped, its
 * loop run out) without it. */
std::string largestPPD(benchmark::State &state) {
  const char *ppd = getenv("ACCOUNTING_BENCH_LARGE_PPD");
  if (ppd == NULL || *ppd == '\0' || access(ppd, R_OK) != 0) {
    state.SkipWithError(
        "no largest PPD: install openprinting-ppds and run scripts/bench "
        "(it sets ACCOUNTING_BENCH_LARGE_PPD)");
    for (auto _ : state) {
    }
    return std::string();
  }
  return ppd;
}

const std::string kExamplePPD = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";

void DialogLifeExampleCold(benchmark::State &state) { runDialogLife(state, kExamplePPD, Cache::Cold); }
void DialogLifeExampleWarm(benchmark::State &state) { runDialogLife(state, kExamplePPD, Cache::Warm); }

/* run on the largest PPD, when scripts/bench names one. */
void onLargest(benchmark::State &state, void (*run)(benchmark::State &, const std::string &, Cache), Cache cache) {
  std::string ppd = largestPPD(state);
  if (!ppd.empty()) run(state, ppd, cache);
}

void DialogLifeLargestCold(benchmark::State &state) { onLargest(state, runDialogLife, Cache::Cold); }
void DialogLifeLargestWarm(benchmark::State &state) { onLargest(state, runDialogLife, Cache::Warm); }
void DialogLifeLargestColdFeatures(benchmark::State &state) {
  std::string ppd = largestPPD(state);
  if (!ppd.empty()) runDialogLifeWith(state, ppd, Cache::Cold, Features::Ready);
}
void DialogLifeLargestWarmFeatures(benchmark::State &state) {
  std::string ppd = largestPPD(state);
  if (!ppd.empty()) runDialogLifeWith(state, ppd, Cache::Warm, Features::Ready);
}
void HostStartLargestCold(benchmark::State &state) { onLargest(state, runHostStart, Cache::Cold); }
void HostStartLargestWarm(benchmark::State &state) { onLargest(state, runHostStart, Cache::Warm); }

// libcups marks its PPD parser deprecated; it is what is measured here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void runLibcupsParse(benchmark::State &state, const std::string &ppd) {
  for (auto _ : state) {
    ppd_file_t *file = ppdOpenFile(ppd.c_str());
    if (file == nullptr) {
      state.SkipWithError(("libcups cannot parse " + ppd).c_str());
      break;
    }
    benchmark::DoNotOptimize(ppdFindAttr(file, "Manufacturer", nullptr));
    ppdClose(file);
  }
}
#pragma GCC diagnostic pop

void LibcupsParseExample(benchmark::State &state) { runLibcupsParse(state, kExamplePPD); }

/* One libcups parse as LibcupsParse makes it; false when it fails. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
bool parseOnce(const std::string &ppd) {
  ppd_file_t *file = ppdOpenFile(ppd.c_str());
  if (file == nullptr) return false;
  benchmark::DoNotOptimize(ppdFindAttr(file, "Manufacturer", nullptr));
  ppdClose(file);
  return true;
}
#pragma GCC diagnostic pop

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[size_t(q * double(values.size() - 1) + 0.5)];
}

void ColdStartPairs(benchmark::State &state) {
  std::string ppd = largestPPD(state);
  if (ppd.empty()) return;
  ScratchCache folder;
  HostOptions options = optionsFor(ppd, folder.path());
  QuietStderr quiet;
  using Clock = std::chrono::steady_clock;
  std::vector<double> ratios, parses, dialogs;
  bool parseFirst = true;
  for (auto _ : state) {
    folder.empty();
    double parse = 0, dialog = 0;
    for (int turn = 0; turn < 2; ++turn) {
      Clock::time_point began = Clock::now();
      if ((turn == 0) == parseFirst) {
        if (!parseOnce(ppd)) {
          state.SkipWithError(("libcups cannot parse " + ppd).c_str());
          return;
        }
        parse = std::chrono::duration<double>(Clock::now() - began).count();
      } else {
        // To the dialog open; its end (the extension unloaded, the cache
        // entry's write joined) is not timed.
        HostApp app;
        std::string error;
        if (!app.start(options, &error) || !app.openDialog(&error)) {
          state.SkipWithError(("the dialog does not open: " + error).c_str());
          return;
        }
        benchmark::DoNotOptimize(app.dialog()->window());
        dialog = std::chrono::duration<double>(Clock::now() - began).count();
        app.stop();
      }
    }
    parseFirst = !parseFirst;
    ratios.push_back(dialog / parse);
    parses.push_back(parse);
    dialogs.push_back(dialog);
    state.SetIterationTime(dialog);
  }
  state.counters["ratio_median"] = quantile(ratios, 0.5);
  state.counters["ratio_q25"] = quantile(ratios, 0.25);
  state.counters["ratio_of_minima"] = quantile(dialogs, 0) / quantile(parses, 0);
}

void runCache(benchmark::State &state, Cache cache) {
  std::string ppd = largestPPD(state);
  if (ppd.empty()) return;
  ScratchCache folder;
  HostPPDCache compiledCache(folder.path());
  std::string error;
  HostCompiledPPD primed;
  if (cache == Cache::Warm) compiledCache.compiled(ppd, &primed, &error);
  for (auto _ : state) {
    if (cache == Cache::Cold) {
      state.PauseTiming();
      folder.empty();
      state.ResumeTiming();
    }
    HostCompiledPPD compiled;
    if (!compiledCache.compiled(ppd, &compiled, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

void PPDCompileLargest(benchmark::State &state) { runCache(state, Cache::Cold); }
void PPDCacheHitLargest(benchmark::State &state) { runCache(state, Cache::Warm); }

void LibcupsParseLargest(benchmark::State &state) {
  std::string ppd = largestPPD(state);
  if (!ppd.empty()) runLibcupsParse(state, ppd);
}

/* A dialog with the pane open under general accounting with default codes,
 * so both code fields and both radio buttons take input. */
class OpenDialog {
public:
  explicit OpenDialog(benchmark::State &state) {
    QuietStderr quiet;
    std::string error;
    if (!app_.start(optionsFor(kExamplePPD), &error) || !app_.openDialog(&error)) {
      state.SkipWithError(("the dialog does not open: " + error).c_str());
      return;
    }
    dialog_ = app_.dialog();
    dialog_->choose(100, 3);
    dialog_->click(300);
    if (dialog_->type(302, "alice") != HostInput::Done) {
      state.SkipWithError("the default user code field takes no input");
      dialog_ = nullptr;
    }
  }
  /* The open dialog; NULL when it did not open, after running out the
   * skipped benchmark's loop. */
  HostDialog *dialog(benchmark::State &state) const {
    if (dialog_ == nullptr) {
      for (auto _ : state) {
      }
    }
    return dialog_;
  }

private:
  HostApp app_;
  HostDialog *dialog_ = nullptr;
};

void Keystroke(benchmark::State &state) {
  OpenDialog open(state);
  HostDialog *dialog = open.dialog(state);
  if (dialog == nullptr) return;
  bool add = true;
  for (auto _ : state) {
    dialog->key(302, add ? UInt16('b') : UInt16(kPlatformBackspaceCharCode));
    add = !add;
  }
}

void ControlHit(benchmark::State &state) {
  OpenDialog open(state);
  HostDialog *dialog = open.dialog(state);
  if (dialog == nullptr) return;
  bool prompt = true;
  for (auto _ : state) {
    dialog->click(prompt ? 200 : 300);
    prompt = !prompt;
  }
}

void runSync(benchmark::State &state, Boolean direction) {
  OpenDialog open(state);
  HostDialog *dialog = open.dialog(state);
  if (dialog == nullptr) return;
  dialog->sync(kSyncDirectionSetTickets);
  QuietStderr quiet;
  for (auto _ : state) {
    OSStatus status = noErr;
    dialog->sync(direction, &status);
    benchmark::DoNotOptimize(status);
  }
}

void SyncStore(benchmark::State &state) { runSync(state, kSyncDirectionSetTickets); }

void SyncLoad(benchmark::State &state) { runSync(state, kSyncDirectionSetUserInterface); }

}  // namespace

BENCHMARK(DialogLifeExampleCold)->Name("DialogLife/example/cold")->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogLifeExampleWarm)->Name("DialogLife/example/warm")->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogLifeLargestCold)->Name("DialogLife/largest/cold")->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogLifeLargestWarm)->Name("DialogLife/largest/warm")->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogLifeLargestColdFeatures)->Name("DialogLife/largest/cold/features")->Unit(benchmark::kMicrosecond);
BENCHMARK(DialogLifeLargestWarmFeatures)->Name("DialogLife/largest/warm/features")->Unit(benchmark::kMicrosecond);
BENCHMARK(HostStartLargestCold)->Name("HostStart/largest/cold")->Unit(benchmark::kMicrosecond);
BENCHMARK(HostStartLargestWarm)->Name("HostStart/largest/warm")->Unit(benchmark::kMicrosecond);
BENCHMARK(LibcupsParseExample)->Name("LibcupsParse/example")->Unit(benchmark::kMicrosecond);
BENCHMARK(LibcupsParseLargest)->Name("LibcupsParse/largest")->Unit(benchmark::kMicrosecond);
BENCHMARK(PPDCompileLargest)->Name("PPDCompile/largest")->Unit(benchmark::kMicrosecond);
BENCHMARK(PPDCacheHitLargest)->Name("PPDCacheHit/largest")->Unit(benchmark::kMicrosecond);
BENCHMARK(ColdStartPairs)
    ->Name("ColdStartPairs/largest")
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(ControlHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(SyncStore)->Unit(benchmark::kMicrosecond);
BENCHMARK(SyncLoad)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
