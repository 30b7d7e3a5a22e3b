/*
 * agent_bench.cpp - print-dialog --agent beside the private scheduler of
 * tests/cups/spooler.sh, which scripts/bench runs it under
 * (`spooler.sh run --held --bus --log-level warn -- agent_bench ...`): the
 * queue Held holds every job (job-hold-until-default=indefinite), the
 * queue Orvane does not, both with the same recorder PPD, filter and file
 * device, and a private system bus that the scheduler signals its jobs on.
 *
 *   AgentRelease/direct   lp -d Orvane -o job-accounting-user-id=dave
 *       -o job-account-id=ops-7 FILE, from the start of lp to the job
 *       completed (job-state 9)
 *   AgentRelease/pushed   lp -d Held FILE, the same way, with an agent
 *       running that the scheduler tells of new jobs on the bus; it sets
 *       the default codes of its ticket file and releases the job
 *   AgentRelease/polled   the same with an agent that has no bus
 *       (DBUS_SYSTEM_BUS_ADDRESS names a socket that is not there) and asks
 *       for held jobs every 500 ms; each job is sent after a random pause of
 *       0 to 500 ms, so that it comes at any moment of the agent's interval
 *   AgentIdle             a pushed and a polled agent (default interval,
 *       2000 ms) idle side by side for 60 s: the share of one core each used
 *       (utime + stime from /proc/PID/stat), and their resident memory
 *       (VmRSS, VmHWM) before any job or window
 *   HeadlessHost/cups     print-dialog --no-settings --printer Held --script -
 *       with `summary`: the headless dialog as a client of the same print
 *       server, from spawn to exit, with its peak resident memory
 *   SchedulerLoad/heldJobs  one Get-Jobs request as the agent polls with it
 *       (cupsListHeldJobs: my-jobs, which-jobs pending-held, on a fresh
 *       connection), 2000 in a row with ten held jobs queued; the counter
 *       cupsd_cpu_us is the scheduler's utime + stime per request
 *   SchedulerLoad/heldJobs/keptConnection  the same request on one
 *       connection kept open: the request without the connection's cost
 *
 * An agent is started before the timed region of each repetition and runs
 * across its iterations; one job is released before the first timed one,
 * as an agent of a session has taken jobs before (its first job fetches
 * and compiles the printer's PPD).  Every released job is checked to carry
 * the codes.
 */
#include <benchmark/benchmark.h>

#include <cups/cups.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProcess.h"
#include "CupsJobs.h"

namespace {

using Clock = std::chrono::steady_clock;

const int kPolledIntervalMs = 500;
const int kIdleSeconds = 60;
const int kLoadRequests = 2000;
const char kUserCode[] = "dave";
const char kAccountCode[] = "ops-7";

std::string env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// What spooler.sh tells its command.
struct Spooler {
  std::string dir = env("CUPS_TEST_DIR");
  std::string held = env("CUPS_TEST_HELD");
  std::string direct = env("CUPS_TEST_RECORDER");
  std::string otherHeld = env("CUPS_TEST_OTHER_HELD");
  std::string records = env("CUPS_TEST_RECORDS");
  std::string bus = env("DBUS_SYSTEM_BUS_ADDRESS");
  bool ok() const { return !dir.empty() && !held.empty() && !direct.empty() && !records.empty() && !bus.empty(); }
};

const Spooler &spooler() {
  static Spooler s;
  return s;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string program(const std::string &name) {
  std::stringstream path(env("PATH"));
  std::string folder;
  while (std::getline(path, folder, ':'))
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return "/usr/bin/" + name;
}

// Runs argv to its end; its exit status, -1 when it did not run.
int runToEnd(const std::vector<std::string> &argv, const std::vector<std::string> &extra, const std::string &output,
             struct rusage *usage = nullptr) {
  pid_t pid = benchSpawnTo(argv, extra, "", output, "");
  if (pid < 0) return -1;
  int status = 0;
  struct rusage ignored;
  if (wait4(pid, &status, 0, usage ? usage : &ignored) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The job's number from lp's "request id is QUEUE-ID (1 file(s))"; 0 when
// lp failed.
int submit(const std::string &queue, const std::vector<std::string> &options, const std::string &scratch) {
  static const std::string lp = program("lp");
  std::vector<std::string> argv = {lp, "-d", queue};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(scratch + "/page.txt");
  if (runToEnd(argv, {}, scratch + "/lp.out") != 0) return 0;
  std::string said = readFile(scratch + "/lp.out");
  std::string prefix = "request id is " + queue + "-";
  std::size_t at = said.find(prefix);
  return at == std::string::npos ? 0 : std::atoi(said.c_str() + at + prefix.size());
}

// utime + stime of a process, in clock ticks; -1 when it is gone.
long long cpuTicks(pid_t pid) {
  std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::atoll(field.c_str());
    if (n == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

// A line "NAME: N kB" of /proc/PID/status, in kB; -1 when missing.
long statusKilobytes(pid_t pid, const std::string &name) {
  std::istringstream lines(readFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(lines, line))
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

// Job states over IPP on one connection of the benchmark's own.
class JobStates {
public:
  JobStates() {
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
  }
  ~JobStates() {
    if (http_) httpClose(http_);
  }
  JobStates(const JobStates &) = delete;
  JobStates &operator=(const JobStates &) = delete;
  // job-state (3 pending ... 9 completed); -1 when it cannot be asked.
  int state(int id) {
    if (!http_) return -1;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t *response = cupsDoRequest(http_, request, "/jobs/");
    int value = -1;
    if (ipp_attribute_t *a = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr)
      value = ippGetInteger(a, 0);
    ippDelete(response);
    return value;
  }

private:
  http_t *http_ = nullptr;
};

// Waits for the job to end: its recorded options file (written by the
// queue's filter) is waited for without asking, then its state is asked
// every 0.25 ms until it is completed.  False when it ends otherwise or
// not within 30 s.
bool waitCompleted(int id, JobStates &states) {
  static int watch = -1;
  if (watch < 0) {
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, spooler().records.c_str(), IN_MOVED_TO | IN_CREATE);
  }
  std::string file = spooler().records + "/job-" + std::to_string(id) + ".options";
  auto deadline = Clock::now() + std::chrono::seconds(30);
  struct stat info;
  while (stat(file.c_str(), &info) != 0) {
    if (Clock::now() > deadline) return false;
    struct pollfd ready = {watch, POLLIN, 0};
    poll(&ready, 1, 20);
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
  }
  for (;;) {
    int state = states.state(id);
    if (state == IPP_JSTATE_COMPLETED) return true;
    if (state >= IPP_JSTATE_CANCELED || state < 0 || Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
}

// The job's filter was handed both codes.
bool carriesCodes(int id) {
  std::string options = readFile(spooler().records + "/job-" + std::to_string(id) + ".options");
  return options.find(std::string("job-accounting-user-id=") + kUserCode) != std::string::npos &&
         options.find(std::string("job-account-id=") + kAccountCode) != std::string::npos;
}

// A scratch folder with the document, the default codes' ticket file and
// the agent's runtime folder.
class Scratch : public BenchScratch {
public:
  explicit Scratch(const std::string &name) : BenchScratch(name) {
    std::ofstream(path() + "/page.txt") << "a page\n";
    std::string ticket = path() + "/defaults.ticket";
    std::ofstream(ticket) << "com.orvane.Act.jopt.On=3\ncom.orvane.Act.jopt.Prm=0\n"
                          << "com.orvane.Act.jopt.UID=\"" << kUserCode << "\"\n"
                          << "com.orvane.Act.jopt.AID=\"" << kAccountCode << "\"\n";
    chmod(ticket.c_str(), 0600);
    mkdir((path() + "/run").c_str(), 0700);
  }
};

// print-dialog --agent without a script or a display, with the default
// codes of the scratch folder's ticket file.
class Agent {
public:
  enum Mode { Pushed, Polled };
  // intervalMs 0: the default interval.
  Agent(const Scratch &scratch, Mode mode, int intervalMs) : scratch_(scratch) {
    std::vector<std::string> extra = {"XDG_RUNTIME_DIR=" + scratch.path() + "/run",
                                      "XDG_CACHE_HOME=" + scratch.path() + "/cache",
                                      "XDG_CONFIG_HOME=" + scratch.path() + "/config",
                                      "DISPLAY=",
                                      "WAYLAND_DISPLAY=",
                                      "PRINT_DIALOG_AGENT_INTERVAL=" + (intervalMs ? std::to_string(intervalMs) : "")};
    if (mode == Polled) extra.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + scratch.path() + "/no-bus.sock");
    pid_ = benchSpawnTo(
        {PRINT_DIALOG_EXE, "--agent", "--no-settings", "--ticket-file", scratch.path() + "/defaults.ticket"}, extra, "",
        scratch.path() + "/agent.out", scratch.path() + "/agent.err");
    // Up when it has said how it watches the server.
    std::string expected = mode == Pushed ? "told of new jobs by the print server"
                                          : "for held jobs every " + std::to_string(intervalMs ? intervalMs : 2000);
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      std::string said = readFile(scratch.path() + "/agent.err");
      if (said.find(expected) != std::string::npos) {
        up_ = true;
        break;
      }
      if (waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;  // it ended
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!up_) problem_ = "the agent did not start as expected: " + readFile(scratch.path() + "/agent.err");
  }
  ~Agent() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Agent(const Agent &) = delete;
  Agent &operator=(const Agent &) = delete;
  bool up() const { return up_; }
  const std::string &problem() const { return problem_; }
  pid_t pid() const { return pid_; }

private:
  const Scratch &scratch_;
  pid_t pid_ = -1;
  bool up_ = false;
  std::string problem_;
};

enum class Release { Direct, Pushed, Polled };

void AgentRelease(benchmark::State &state, Release how) {
  if (!spooler().ok()) {
    state.SkipWithError("run under tests/cups/spooler.sh run --held --bus");
    return;
  }
  Scratch scratch("agent_bench");
  JobStates states;
  std::unique_ptr<Agent> agent;
  std::string queue = spooler().held;
  std::vector<std::string> options;
  if (how == Release::Direct) {
    queue = spooler().direct;
    options = {"-o", std::string("job-accounting-user-id=") + kUserCode, "-o",
               std::string("job-account-id=") + kAccountCode};
  } else {
    agent.reset(new Agent(scratch, how == Release::Pushed ? Agent::Pushed : Agent::Polled,
                          how == Release::Polled ? kPolledIntervalMs : 0));
    if (!agent->up()) {
      state.SkipWithError(agent->problem().c_str());
      return;
    }
  }
  // The first job, not timed: the agent fetches and compiles the PPD.
  int first = submit(queue, options, scratch.path());
  if (!first || !waitCompleted(first, states) || !carriesCodes(first)) {
    state.SkipWithError("the first job did not complete with its codes");
    return;
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause(0, kPolledIntervalMs - 1);
  for (auto _ : state) {
    if (how == Release::Polled) std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
    auto start = Clock::now();
    int id = submit(queue, options, scratch.path());
    bool completed = id && waitCompleted(id, states);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!completed || !carriesCodes(id)) {
      state.SkipWithError(("job " + std::to_string(id) + " did not complete with its codes").c_str());
      break;
    }
  }
  if (agent) {
    // What the agent holds after releasing jobs (no window: a headless
    // dialog each).
    state.counters["agent_rss_kb"] = double(statusKilobytes(agent->pid(), "VmRSS"));
    state.counters["agent_hwm_kb"] = double(statusKilobytes(agent->pid(), "VmHWM"));
  }
}

void AgentIdle(benchmark::State &state) {
  if (!spooler().ok()) {
    state.SkipWithError("run under tests/cups/spooler.sh run --held --bus");
    return;
  }
  Scratch pushedScratch("agent_bench"), polledScratch("agent_bench");
  Agent pushed(pushedScratch, Agent::Pushed, 0), polled(polledScratch, Agent::Polled, 0);
  if (!pushed.up() || !polled.up()) {
    state.SkipWithError((pushed.problem() + polled.problem()).c_str());
    return;
  }
  // Settled: the start's listing done, the polled agent's first poll.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const Agent *agents[] = {&pushed, &polled};
  const char *names[] = {"pushed", "polled"};
  long long before[2];
  for (int i = 0; i < 2; ++i) {
    before[i] = cpuTicks(agents[i]->pid());
    state.counters[std::string("rss_kb_") + names[i]] = double(statusKilobytes(agents[i]->pid(), "VmRSS"));
    state.counters[std::string("hwm_kb_") + names[i]] = double(statusKilobytes(agents[i]->pid(), "VmHWM"));
  }
  auto start = Clock::now();
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  for (int i = 0; i < 2; ++i) {
    long long after = cpuTicks(agents[i]->pid());
    if (before[i] < 0 || after < 0) {
      state.SkipWithError("an agent ended while idle");
      return;
    }
    double cpu = double(after - before[i]) * tick;
    state.counters[std::string("cpu_ms_") + names[i]] = cpu * 1000;
    state.counters[std::string("cpu_pct_") + names[i]] = cpu / seconds * 100;
  }
}

void HeadlessHostCups(benchmark::State &state) {
  if (!spooler().ok()) {
    state.SkipWithError("run under tests/cups/spooler.sh run --held --bus");
    return;
  }
  Scratch scratch("agent_bench");
  std::string script = scratch.path() + "/summary.script";
  std::ofstream(script) << "summary\n";
  std::vector<std::string> argv = {PRINT_DIALOG_EXE, "--no-settings", "--printer", spooler().held, "--script", "-"};
  std::vector<std::string> extra = {"XDG_CACHE_HOME=" + scratch.path() + "/cache",
                                    "XDG_CONFIG_HOME=" + scratch.path() + "/config", "DISPLAY=", "WAYLAND_DISPLAY="};
  auto run = [&](double *seconds, long *peak) {
    auto start = Clock::now();
    pid_t pid = benchSpawnTo(argv, extra, script, "", "");
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *peak = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  double seconds = 0;
  long peak = 0, most = 0;
  // The first run fetches the PPD and fills the cache of compiled PPDs.
  if (!run(&seconds, &peak)) {
    state.SkipWithError("print-dialog does not run on the private scheduler");
    return;
  }
  for (auto _ : state) {
    if (!run(&seconds, &peak)) {
      state.SkipWithError("print-dialog failed");
      break;
    }
    state.SetIterationTime(seconds);
    most = std::max(most, peak);
  }
  state.counters["peak_rss_kb"] = double(most);
}

// The scheduler of spooler.sh: the cupsd whose command line names the
// test folder's configuration.
pid_t schedulerPid() {
  DIR *proc = opendir("/proc");
  pid_t found = -1;
  std::string conf = spooler().dir + "/conf/cupsd.conf";
  while (struct dirent *entry = proc ? readdir(proc) : nullptr) {
    pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::string line = readFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find("cupsd ") != std::string::npos && line.find(conf) != std::string::npos) found = pid;
  }
  if (proc) closedir(proc);
  return found;
}

// The agent's Get-Jobs request (Host/Cups/CupsJobs.cpp) made with libcups
// on a connection kept open: what the request costs without the
// connection's own.
bool listHeldJobs(http_t *http) {
  static const char *const attributes[] = {
      "job-id",         "job-name",          "job-printer-uri",    "job-originating-user-name",
      "job-state",      "job-state-reasons", "job-hold-until",     "job-accounting-user-id",
      "job-account-id", "time-at-creation",  "number-of-documents"};
  ipp_t *request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "pending-held");
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                int(sizeof attributes / sizeof attributes[0]), nullptr, attributes);
  ipp_t *response = cupsDoRequest(http, request, "/");
  bool ok = response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
  ippDelete(response);
  return ok;
}

void SchedulerLoad(benchmark::State &state, bool keptConnection) {
  pid_t cupsd = spooler().ok() ? schedulerPid() : -1;
  if (cupsd < 0) {
    state.SkipWithError("run under tests/cups/spooler.sh run --held --bus");
    return;
  }
  // A few jobs queued: five of the user's and five of another user's,
  // held on another maker's queue (no agent takes them).
  Scratch scratch("agent_bench");
  for (int n = 0; n < 5; ++n) {
    submit(spooler().otherHeld, {}, scratch.path());
    submit(spooler().otherHeld, {"-U", "someone-else"}, scratch.path());
  }
  std::vector<CupsJob> jobs;
  std::string error;
  if (!cupsListHeldJobs(&jobs, &error) || jobs.size() != 5) {
    state.SkipWithError(("the held jobs are not listed: " + error).c_str());
    return;
  }
  http_t *http = keptConnection ? httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                               HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr)
                                : nullptr;
  long long before = cpuTicks(cupsd);
  for (auto _ : state) {
    if (keptConnection ? !http || !listHeldJobs(http) : !cupsListHeldJobs(&jobs, &error)) {
      state.SkipWithError(("Get-Jobs failed: " + error).c_str());
      break;
    }
  }
  long long after = cpuTicks(cupsd);
  double tick = 1.0 / double(sysconf(_SC_CLK_TCK));
  state.counters["cupsd_cpu_us"] =
      double(after - before) * tick * 1e6 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (http) httpClose(http);
  runToEnd({program("cancel"), "-a", spooler().otherHeld}, {}, "");
}

}  // namespace

BENCHMARK_CAPTURE(AgentRelease, direct, Release::Direct)
    ->Name("AgentRelease/direct")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgentRelease, pushed, Release::Pushed)
    ->Name("AgentRelease/pushed")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AgentRelease, polled, Release::Polled)
    ->Name("AgentRelease/polled")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HeadlessHostCups)->Name("HeadlessHost/cups")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SchedulerLoad, fresh, false)
    ->Name("SchedulerLoad/heldJobs")
    ->Iterations(kLoadRequests)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SchedulerLoad, kept, true)
    ->Name("SchedulerLoad/heldJobs/keptConnection")
    ->Iterations(kLoadRequests)
    ->Unit(benchmark::kMicrosecond);
// Once: 60 s, the two agents side by side.
BENCHMARK(AgentIdle)->Name("AgentIdle")->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
