// What the agent hears of the scheduler on the system bus (Host/Agent/
// AgentBus.h): the signal of a new job, the notifier's signals for a job
// it follows through a dbus:// subscription, and the leases of those
// subscriptions.  Runs beside the private scheduler and system bus of
// tests/cups/spooler.sh run --bus; jobs are submitted with lp and changed
// with lp -i and cancel, as a user would.
#include "AgentBus.h"
#include "CupsServer.h"
#include "CupsSubmit.h"

#include <cups/cups.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

std::string printerUri(const std::string &queue) { return "ipp://localhost/printers/" + queue; }

// Runs a command line; its standard output and error.
std::string run(const std::string &command, int *status = nullptr) {
  std::string output;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int raw = pclose(pipe);
  if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// lp -d QUEUE with the host's test page; the job's number, 0 on failure.
int lp(const std::string &queue) {
  std::string output = run("lp -d '" + queue + "' '" + defaultDocumentPath() + "'");
  std::string prefix = "request id is " + queue + "-";
  size_t at = output.find(prefix);
  EXPECT_NE(at, std::string::npos) << "lp: " << output;
  return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + prefix.size());
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
  ScopedEnvironment(const char *name, const std::string &value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char *name_;
  bool had_ = false;
  std::string old_;
};

// Waits on the bus's descriptor as the agent's poll() loop does, handing
// what arrives to dispatch(), until done() holds for the events so far
// or ten seconds have gone by (false).
bool waitFor(AgentBus &bus, std::vector<AgentBusEvent> *events,
             const std::function<bool(const std::vector<AgentBusEvent> &)> &done) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done(*events)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || bus.fd() < 0) return false;
    pollfd p = {bus.fd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) bus.dispatch(events);
  }
  return true;
}

std::vector<AgentBusEvent> eventsOf(const std::vector<AgentBusEvent> &events, int jobId) {
  std::vector<AgentBusEvent> found;
  for (const AgentBusEvent &event : events)
    if (event.jobId == jobId) found.push_back(event);
  return found;
}

bool hasSignal(const std::vector<AgentBusEvent> &events, int jobId, const std::string &signal) {
  for (const AgentBusEvent &event : events)
    if (event.jobId == jobId && event.signal == signal) return true;
  return false;
}

std::string describe(const std::vector<AgentBusEvent> &events) {
  std::string text;
  for (const AgentBusEvent &e : events)
    text += "\n  " + e.signal + " " + e.printer + "-" + std::to_string(e.jobId) + " owner=" + e.owner +
            " state=" + e.state + " reasons=" + e.reasons;
  return text.empty() ? " (none)" : text;
}

// The connections on the private bus, counted through the bus itself.
// The scheduler's dbus notifier is a process of its own that connects
// for each subscription with events to send; only one of them sends at a
// time, so a test waits for the last one to have gone before it follows
// another job.
class BusPeers {
public:
  BusPeers() {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(agentSystemBusAddress().c_str(), &error);
    if (connection_ && !dbus_bus_register(connection_, &error)) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
      connection_ = nullptr;
    }
    dbus_error_free(&error);
  }
  ~BusPeers() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
  }

  // The unique names on the bus (":1.4"), -1 when it cannot be asked.
  int count() const {
    if (!connection_) return -1;
    DBusMessage *call = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "ListNames");
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection_, call, 5000, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    if (!reply) return -1;
    char **names = nullptr;
    int n = 0, unique = 0;
    if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &n, DBUS_TYPE_INVALID)) {
      for (int i = 0; i < n; ++i) unique += names[i][0] == ':';
      dbus_free_string_array(names);
    }
    dbus_message_unref(reply);
    return unique;
  }

  // Waits (at most ten seconds) until no more than `count` are connected.
  bool waitForAtMost(int count) const {
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (this->count() > count) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

private:
  DBusConnection *connection_ = nullptr;
};

// One subscription's attributes as the scheduler holds them.
struct SubscriptionRecord {
  bool found = false;
  int jobId = 0, lease = 0;
  std::string recipient, events;
};

SubscriptionRecord readSubscription(int id) {
  SubscriptionRecord record;
  ipp_t *ipp = ippNewRequest(IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri("Held").c_str());
  ippAddInteger(ipp, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", id);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, ipp, "/");
  if (response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    record.found = true;
    if (ipp_attribute_t *a = ippFindAttribute(response, "notify-job-id", IPP_TAG_INTEGER))
      record.jobId = ippGetInteger(a, 0);
    if (ipp_attribute_t *a = ippFindAttribute(response, "notify-lease-duration", IPP_TAG_INTEGER))
      record.lease = ippGetInteger(a, 0);
    if (ipp_attribute_t *a = ippFindAttribute(response, "notify-recipient-uri", IPP_TAG_URI))
      record.recipient = ippGetString(a, 0, nullptr);
    if (ipp_attribute_t *a = ippFindAttribute(response, "notify-events", IPP_TAG_KEYWORD))
      for (int i = 0; i < ippGetCount(a); ++i)
        record.events += (i ? "," : "") + std::string(ippGetString(a, i, nullptr));
  }
  ippDelete(response);
  return record;
}

// A dbus-daemon of the test's own, stopped at the latest with the object.
class OwnBus {
public:
  explicit OwnBus(const std::string &configPath) {
    int address[2];
    if (pipe(address) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(address[0]);
      std::string printAddress = "--print-address=" + std::to_string(address[1]);
      std::string configFile = "--config-file=" + configPath;
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execlp("dbus-daemon", "dbus-daemon", configFile.c_str(), "--nofork", printAddress.c_str(), (char *)nullptr);
      _exit(127);
    }
    ::close(address[1]);
    char line[512];
    // The bus is up once it has said where.
    up_ = pid_ > 0 && read(address[0], line, sizeof line) > 0;
    ::close(address[0]);
  }
  ~OwnBus() { stop(); }
  bool up() const { return up_; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

private:
  pid_t pid_ = 0;
  bool up_ = false;
};

class AgentBusTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = environment("CUPS_TEST_DIR");
    if (dir_.empty() || environment("CUPS_SERVER").empty() || environment("DBUS_SYSTEM_BUS_ADDRESS").empty())
      FAIL() << "run this program through tests/cups/spooler.sh run --bus, which starts the private scheduler and "
                "system bus";
  }
  std::string dir_;
};

}  // namespace

// lp to a holding queue is heard once, with the queue, the job and its
// owner; the held jobs do not start.  The second job is the mark that
// everything the scheduler sent for the first has arrived: it sends its
// signals in order.
TEST_F(AgentBusTest, HeldJobIsHeardOnceWithItsQueueAndOwner) {
  AgentBus bus;
  std::string why;
  ASSERT_TRUE(bus.open(&why)) << why;
  EXPECT_TRUE(bus.connected());
  EXPECT_GE(bus.fd(), 0);
  std::vector<AgentBusEvent> events;
  bus.dispatch(&events);

  auto start = Clock::now();
  int held = lp("Held");
  ASSERT_GT(held, 0);
  ASSERT_TRUE(waitFor(bus, &events, [&](const auto &e) { return !eventsOf(e, held).empty(); }))
      << "nothing heard of job " << held << ":" << describe(events);
  std::cout << "JobQueuedLocal heard "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
            << " ms after lp started\n";
  int other = lp("OtherHeld");
  ASSERT_GT(other, 0);
  ASSERT_TRUE(waitFor(bus, &events, [&](const auto &e) { return !eventsOf(e, other).empty(); }))
      << "nothing heard of job " << other << ":" << describe(events);

  struct Expected {
    int jobId;
    const char *queue;
  };
  for (const Expected &expected : {Expected{held, "Held"}, Expected{other, "OtherHeld"}}) {
    std::vector<AgentBusEvent> heard = eventsOf(events, expected.jobId);
    ASSERT_EQ(heard.size(), 1u) << "job " << expected.jobId << ":" << describe(events);
    EXPECT_EQ(heard[0].kind, AgentBusEvent::JobQueued);
    EXPECT_EQ(heard[0].signal, "JobQueuedLocal");
    EXPECT_EQ(heard[0].printer, expected.queue);
    EXPECT_EQ(heard[0].owner, cupsUser());
  }
  run("cancel Held-" + std::to_string(held) + " OtherHeld-" + std::to_string(other));
}

// A followed job is heard when it is released (it starts and completes)
// and when it is cancelled, through a subscription for the job.  One for
// the jobs of its printer hears the release but not the cancellation of a
// held job (the scheduler names no printer for a job that has not
// started): there, a released job after it marks that everything sent
// has arrived.
TEST_F(AgentBusTest, FollowedJobIsHeardWhenReleasedOrCancelled) {
  struct Case {
    const char *name;
    bool printerWide;                 // agentSubscribePrinterJobs, else agentSubscribeJob
    std::string command;              // what is done to Held-ID
    std::vector<std::string> states;  // the states heard, in order
    std::string lastReasons;          // job-state-reasons with the last one
    bool starts;                      // JobStartedLocal too
  };
  const std::string resume = "lp -i Held-ID -H resume";
  const std::vector<std::string> released = {"pending", "processing", "completed"};
  const Case cases[] = {
      {"job, released", false, "lp -i Held-ID -H resume", released, "job-completed-successfully", true},
      {"job, cancelled", false, "cancel Held-ID", {"canceled"}, "job-canceled-by-user", false},
      {"printer, released", true, "lp -i Held-ID -H resume", released, "job-completed-successfully", true},
      {"printer, cancelled", true, "cancel Held-ID", {}, "", false},
  };
  AgentBus bus;
  std::string why;
  ASSERT_TRUE(bus.open(&why)) << why;
  std::vector<AgentBusEvent> events;
  bus.dispatch(&events);
  BusPeers peers;
  int quiet = peers.count();  // the scheduler, the agent's bus and this one
  ASSERT_GT(quiet, 0);
  CupsConnection connection;
  ASSERT_NE(connection.http(), nullptr) << connection.unreachable();

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peers.waitForAtMost(quiet)) << "a notifier of an earlier subscription is still connected";
    int job = lp("Held");
    ASSERT_GT(job, 0);
    std::string error;
    int subscription = c.printerWide ? agentSubscribePrinterJobs(connection.http(), printerUri("Held"), 60, &error)
                                     : agentSubscribeJob(connection.http(), printerUri("Held"), job, &error);
    ASSERT_GT(subscription, 0) << error;
    std::string command = c.command;
    command.replace(command.find("ID"), 2, std::to_string(job));
    int status = 0;
    std::string output = run(command, &status);
    ASSERT_EQ(status, 0) << command << ": " << output;
    int last = job;
    if (c.states.empty()) {
      last = lp("Held");
      ASSERT_GT(last, 0);
      output = run("lp -i Held-" + std::to_string(last) + " -H resume", &status);
      ASSERT_EQ(status, 0) << output;
    }
    ASSERT_TRUE(waitFor(bus, &events, [&](const auto &e) { return hasSignal(e, last, "JobCompleted"); }))
        << "the end of job " << last << " was not heard:" << describe(events);

    std::vector<std::string> states;
    AgentBusEvent lastEvent;
    for (const AgentBusEvent &event : eventsOf(events, job)) {
      if (event.kind != AgentBusEvent::JobChanged || event.signal == "JobStartedLocal") continue;
      EXPECT_EQ(event.printer, "Held");
      EXPECT_TRUE(event.owner.empty()) << "the notifier does not name the owner";
      if (states.empty() || states.back() != event.state) states.push_back(event.state);
      lastEvent = event;
    }
    EXPECT_EQ(states, c.states) << describe(eventsOf(events, job));
    EXPECT_EQ(lastEvent.reasons, c.lastReasons);
    EXPECT_EQ(hasSignal(events, job, "JobStartedLocal"), c.starts) << describe(eventsOf(events, job));
    if (c.printerWide) {
      // The printer's subscription outlives the job, until cancelled.
      EXPECT_TRUE(readSubscription(subscription).found);
      EXPECT_TRUE(agentCancelSubscription(connection.http(), printerUri("Held"), subscription, &error)) << error;
    } else {
      // The job's subscription ended with the job.
      EXPECT_FALSE(readSubscription(subscription).found);
    }
    EXPECT_FALSE(readSubscription(subscription).found);
  }
}

// A subscription for a printer's jobs goes to dbus://, is leased, takes a
// new lease when renewed, and once cancelled is gone.  One for a job has
// no lease and the scheduler refuses to renew it; it is cancelled all the
// same.
TEST_F(AgentBusTest, SubscriptionsAreLeasedRenewedAndCancelled) {
  CupsConnection connection;
  ASSERT_NE(connection.http(), nullptr) << connection.unreachable();
  const std::string uri = printerUri("Held");
  std::string error;
  int printer = agentSubscribePrinterJobs(connection.http(), uri, 60, &error);
  ASSERT_GT(printer, 0) << error;
  SubscriptionRecord record = readSubscription(printer);
  ASSERT_TRUE(record.found);
  EXPECT_EQ(record.jobId, 0);
  EXPECT_EQ(record.recipient, "dbus://");
  EXPECT_EQ(record.events, "job-state-changed");
  EXPECT_EQ(record.lease, 60);
  EXPECT_TRUE(agentRenewSubscription(connection.http(), uri, printer, 300, &error)) << error;
  EXPECT_EQ(readSubscription(printer).lease, 300);
  EXPECT_TRUE(agentCancelSubscription(connection.http(), uri, printer, &error)) << error;
  EXPECT_FALSE(readSubscription(printer).found);
  error.clear();
  EXPECT_FALSE(agentRenewSubscription(connection.http(), uri, printer, 60, &error));
  EXPECT_EQ(error.rfind("cannot renew subscription " + std::to_string(printer) + ": ", 0), 0u) << error;
  error.clear();
  EXPECT_FALSE(agentCancelSubscription(connection.http(), uri, printer, &error));
  EXPECT_EQ(error.rfind("cannot cancel subscription " + std::to_string(printer) + ": ", 0), 0u) << error;

  int job = lp("Held");
  ASSERT_GT(job, 0);
  int forJob = agentSubscribeJob(connection.http(), uri, job, &error);
  ASSERT_GT(forJob, 0) << error;
  record = readSubscription(forJob);
  ASSERT_TRUE(record.found);
  EXPECT_EQ(record.jobId, job);
  EXPECT_EQ(record.recipient, "dbus://");
  EXPECT_EQ(record.events, "job-state-changed");
  EXPECT_EQ(record.lease, 0);
  error.clear();
  EXPECT_FALSE(agentRenewSubscription(connection.http(), uri, forJob, 60, &error));
  EXPECT_EQ(error, "cannot renew subscription " + std::to_string(forJob) + ": Job subscriptions cannot be renewed.");
  EXPECT_TRUE(agentCancelSubscription(connection.http(), uri, forJob, &error)) << error;
  EXPECT_FALSE(readSubscription(forJob).found);

  // A job the server does not have cannot be followed.
  error.clear();
  EXPECT_EQ(agentSubscribeJob(connection.http(), uri, 99999, &error), 0);
  EXPECT_EQ(error.rfind("cannot follow job 99999: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  run("cancel Held-" + std::to_string(job));
}

// Where there is no bus, open() says so in one line and the agent can
// tell it is not connected.
TEST_F(AgentBusTest, NoBusIsSaidInOneLine) {
  const std::string cases[] = {
      "unix:path=" + dir_ + "/no-bus.sock",  // no socket
      "unix:path=" + dir_ + "/conf",         // a folder
      "no-such-transport:x=1",               // not an address of libdbus
  };
  for (const std::string &address : cases) {
    SCOPED_TRACE(address);
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", address);
    AgentBus agentBus;
    std::string why;
    EXPECT_FALSE(agentBus.open(&why));
    EXPECT_EQ(why.rfind("the system bus " + address + " cannot be reached (", 0), 0u) << why;
    EXPECT_EQ(why.back(), ')') << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_FALSE(agentBus.connected());
    EXPECT_EQ(agentBus.fd(), -1);
    std::vector<AgentBusEvent> events;
    agentBus.dispatch(&events);
    EXPECT_TRUE(events.empty());
  }
}

// A bus that goes away is noticed through the descriptor: poll() wakes,
// dispatch() finds the connection gone, and the process lives on.
TEST_F(AgentBusTest, BusGoingAwayIsNoticed) {
  // A bus of the test's own, with the spooler's configuration on another
  // socket.
  std::ifstream in(dir_ + "/conf/system-bus.conf");
  std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string socket = dir_ + "/bus.sock", own = dir_ + "/own-bus.sock";
  ASSERT_NE(config.find(socket), std::string::npos) << "no system-bus.conf in " << dir_;
  config.replace(config.find(socket), socket.size(), own);
  std::string configPath = dir_ + "/own-bus.conf";
  std::ofstream(configPath) << config;

  OwnBus daemon(configPath);
  ASSERT_TRUE(daemon.up()) << "dbus-daemon did not start";

  {
    ScopedEnvironment bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + own);
    AgentBus agentBus;
    std::string why;
    ASSERT_TRUE(agentBus.open(&why)) << why;
    std::vector<AgentBusEvent> events;
    agentBus.dispatch(&events);
    EXPECT_TRUE(agentBus.connected());
    int fd = agentBus.fd();
    ASSERT_GE(fd, 0);

    daemon.stop();
    pollfd p = {fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "the descriptor did not wake";
    agentBus.dispatch(&events);
    EXPECT_FALSE(agentBus.connected());
    EXPECT_EQ(agentBus.fd(), -1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(agentBus.open(&why));
    EXPECT_EQ(why.rfind("the system bus unix:path=" + own + " cannot be reached (", 0), 0u) << why;
  }
}
