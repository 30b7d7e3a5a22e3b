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
 *   LibcupsProcess/example  ppd_parse Orvane.ppd
 */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

const std::string kExamplePPD = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";

struct Finished {
  bool ok = false;
  double seconds = 0;
  long peakKilobytes = 0;
};

// Runs argv with environment additions extra, standard input from the
// file input (or /dev/null), output to /dev/null; timed from spawn to exit.
Finished runProcess(const std::vector<std::string> &argv, const std::vector<std::string> &extra,
                    const std::string &input) {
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
  posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Finished finished;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return finished;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return finished;
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finished.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  finished.peakKilobytes = usage.ru_maxrss;
  return finished;
}

void runTimed(benchmark::State &state, const std::vector<std::string> &argv, const std::vector<std::string> &extra,
              const std::string &input) {
  long peak = 0;
  for (auto _ : state) {
    Finished finished = runProcess(argv, extra, input);
    if (!finished.ok) {
      state.SkipWithError(("the process failed: " + argv[0]).c_str());
      break;
    }
    state.SetIterationTime(finished.seconds);
    peak = std::max(peak, finished.peakKilobytes);
  }
  state.counters["peak_rss_kb"] = double(peak);
}

// A scratch folder for the host's home and caches, removed at the end.
class Scratch {
public:
  Scratch() {
    char pattern[] = "/tmp/process_bench.XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

void HeadlessHost(benchmark::State &state) {
  Scratch scratch;
  std::string script = scratch.path() + "/summary.script";
  FILE *file = fopen(script.c_str(), "w");
  if (file) {
    fputs("summary\n", file);
    fclose(file);
  }
  std::vector<std::string> argv = {PRINT_DIALOG_EXE, "--no-settings", "--ppd", kExamplePPD, "--script", "-"};
  std::vector<std::string> extra = {"HOME=" + scratch.path(), "XDG_CACHE_HOME=" + scratch.path() + "/cache",
                                    "XDG_CONFIG_HOME=" + scratch.path() + "/config",
                                    "CUPS_SERVER=" + scratch.path() + "/no-cups.sock"};
  // The first run warms the cache of compiled PPDs.
  if (!runProcess(argv, extra, script).ok) {
    state.SkipWithError("print-dialog does not run");
    for (auto _ : state) {
    }
    return;
  }
  runTimed(state, argv, extra, script);
}

void LibcupsProcess(benchmark::State &state) { runTimed(state, {PPD_PARSE_EXE, kExamplePPD}, {}, ""); }

}  // namespace

BENCHMARK(HeadlessHost)->Name("HeadlessHost/summary")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LibcupsProcess)->Name("LibcupsProcess/example")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
