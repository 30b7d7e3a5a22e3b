/*
 * BenchProcess.h - what the process benchmarks share: starting a program
 * with more environment, its standard streams on files, and a scratch
 * folder for its home and caches.
 */
#ifndef BENCH_BENCHPROCESS_H
#define BENCH_BENCHPROCESS_H

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char **environ;

/* Starts argv[0] with argv, this process's environment with extra's
 * NAME=VALUE in place of the same names, standard input from the file
 * input (or /dev/null), standard output and error to the files output and
 * errors (made or emptied; /dev/null when empty).  The child's pid, or -1. */
inline pid_t benchSpawnTo(const std::vector<std::string> &argv, const std::vector<std::string> &extra,
                          const std::string &input, const std::string &output, const std::string &errors) {
  std::vector<std::string> envStrings;
  for (char **e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string &x : extra) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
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
  posix_spawn_file_actions_addopen(&actions, 1, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

/* The same with its output to /dev/null. */
inline pid_t benchSpawn(const std::vector<std::string> &argv, const std::vector<std::string> &extra,
                        const std::string &input = std::string()) {
  return benchSpawnTo(argv, extra, input, std::string(), std::string());
}

/* A process run to its end: whether it exited with status 0, the seconds
 * from its spawn to its exit, and its peak resident memory (ru_maxrss). */
struct BenchFinished {
  bool ok = false;
  double seconds = 0;
  long peakKilobytes = 0;
};

/* Runs argv as benchSpawn does and waits for its end. */
inline BenchFinished benchRun(const std::vector<std::string> &argv, const std::vector<std::string> &extra,
                              const std::string &input = std::string()) {
  BenchFinished finished;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = benchSpawn(argv, extra, input);
  if (pid < 0) return finished;
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) return finished;
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  finished.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  finished.peakKilobytes = usage.ru_maxrss;
  return finished;
}

/* A folder /tmp/NAME.XXXXXX of the benchmark's own, removed at the end. */
class BenchScratch {
public:
  explicit BenchScratch(const std::string &name) {
    std::string pattern = "/tmp/" + name + ".XXXXXX";
    if (mkdtemp(&pattern[0])) path_ = pattern;
  }
  ~BenchScratch() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchScratch(const BenchScratch &) = delete;
  BenchScratch &operator=(const BenchScratch &) = delete;
  const std::string &path() const { return path_; }
  /* The environment that keeps a print-dialog run off the user's own
   * home, settings, caches and printers. */
  std::vector<std::string> privateEnvironment() const { return serverEnvironment(path_ + "/no-cups.sock"); }
  /* The same with the print server server (CUPS_SERVER). */
  std::vector<std::string> serverEnvironment(const std::string &server) const {
    return {"HOME=" + path_, "XDG_CACHE_HOME=" + path_ + "/cache", "XDG_CONFIG_HOME=" + path_ + "/config",
            "CUPS_SERVER=" + server};
  }
  void emptyCache() {
    std::error_code ec;
    std::filesystem::remove_all(path_ + "/cache", ec);
  }

private:
  std::string path_;
};

#endif
