/*
 * process_bench.cpp - print-dialog as a process: what a headless run costs
 * from exec to its end, beside a process that only parses the same PPD
 * with libcups (ppd_parse).  Each iteration is one process, timed from
 * posix_spawn to its exit; its peak resident memory (ru_maxrss) is the
 * counter peak_rss_kb.
 *
 *   HeadlessHost/summary   print-dialog --no-settings --ppd Orvane.ppd
 *       --script - with `summary` on standard input, its compiled PPD in a
 *       warm cache of the benchmark's own
 *   HeadlessHost/summary+poppler  the same with poppler-cpp loaded at the
 *       start (LD_PRELOAD libpoppler-cpp.so.0): what linking it into
 *       print-dialog would cost a run that counts no pages
 *   HeadlessHost/pages     the same run with the three-page PDF fixture as
 *       its document and `pages` on standard input: the PDF module and
 *       poppler loaded on demand, and the count
 *   LibcupsProcess/example  ppd_parse Orvane.ppd
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchProcess.h"

namespace {

const std::string kExamplePPD = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";
const std::string kThreePages = std::string(TEST_FIXTURES_DIR) + "/document/three-pages.pdf";

void runTimed(benchmark::State &state, const std::vector<std::string> &argv, const std::vector<std::string> &extra,
              const std::string &input) {
  long peak = 0;
  for (auto _ : state) {
    BenchFinished finished = benchRun(argv, extra, input);
    if (!finished.ok) {
      state.SkipWithError(("the process failed: " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(finished.seconds);
    peak = std::max(peak, finished.peakKilobytes);
  }
  state.counters["peak_rss_kb"] = double(peak);
}

// print-dialog on the example PPD with command on standard input, document
// as its document ("" none), environment additions more.
void HeadlessRun(benchmark::State &state, const char *command, const std::string &document,
                 const std::vector<std::string> &more) {
  BenchScratch scratch("process_bench");
  std::string script = scratch.path() + "/summary.script";
  FILE *file = fopen(script.c_str(), "w");
  if (file) {
    fputs(command, file);
    fclose(file);
  }
  std::vector<std::string> argv = {PRINT_DIALOG_EXE, "--no-settings", "--ppd", kExamplePPD, "--script", "-"};
  if (!document.empty()) argv.push_back(document);
  std::vector<std::string> extra = scratch.privateEnvironment();
  extra.insert(extra.end(), more.begin(), more.end());
  // The first run warms the cache of compiled PPDs.
  if (!benchRun(argv, extra, script).ok) {
    state.SkipWithError("print-dialog does not run");
    for (auto _ : state) {
    }
    return;
  }
  runTimed(state, argv, extra, script);
}

void HeadlessHost(benchmark::State &state) { HeadlessRun(state, "summary\n", "", {}); }
void HeadlessHostPoppler(benchmark::State &state) {
  HeadlessRun(state, "summary\n", "", {"LD_PRELOAD=libpoppler-cpp.so.0"});
}
void HeadlessPages(benchmark::State &state) { HeadlessRun(state, "pages\n", kThreePages, {}); }

void LibcupsProcess(benchmark::State &state) { runTimed(state, {PPD_PARSE_EXE, kExamplePPD}, {}, ""); }

}  // namespace

BENCHMARK(HeadlessHost)->Name("HeadlessHost/summary")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HeadlessHostPoppler)->Name("HeadlessHost/summary+poppler")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HeadlessPages)->Name("HeadlessHost/pages")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LibcupsProcess)->Name("LibcupsProcess/example")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
