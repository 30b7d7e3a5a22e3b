// Host/Agent/AgentBus.cpp - the scheduler's job signals on the system bus,
// and dbus:// subscriptions for one job.
#include "AgentBus.h"

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "HostMessage.h"
#include "LibcupsOnDemand.h"

namespace {

// The scheduler's own signals (no subscription needed), and its dbus
// notifier's.
const char kSpoolerPath[] = "/com/redhat/PrinterSpooler";
const char kSpoolerInterface[] = "com.redhat.PrinterSpooler";
const char kNotifierPath[] = "/org/cups/cupsd/Notifier";
const char kNotifierInterface[] = "org.cups.cupsd.Notifier";

// The bus delivers only what these rules select, and handle() then tests path, interface and
// member again. The third rule names no member, so every notifier signal arrives and handle()
// sorts out the job ones. The paths and interfaces repeat the constants above, so a change to one
// needs the same change to the other.
const char *const kMatchRules[] = {
    "type='signal',path='/com/redhat/PrinterSpooler',interface='com.redhat.PrinterSpooler',member='JobQueuedLocal'",
    "type='signal',path='/com/redhat/PrinterSpooler',interface='com.redhat.PrinterSpooler',member='JobStartedLocal'",
    "type='signal',path='/org/cups/cupsd/Notifier',interface='org.cups.cupsd.Notifier'",
};

// libdbus's own default for the system bus.
const char kDefaultSystemBus[] = "unix:path=/var/run/dbus/system_bus_socket";

// A dispatch() reads at most this many times before it returns, so that a
// flood of messages cannot keep the caller from its other work; what is
// left stays in the socket, which poll() then reports readable again.
const int kMaxReadsPerDispatch = 64;

// libdbus, loaded at the first open(): print-dialog does not link it,
// since it brings libsystemd and libgcrypt, whose loading would cost every
// start of the host (about 0.5 ms) while only the agent needs the bus.
struct Libdbus {
  // Each pointer takes its type from the declaration in dbus.h, so calls through it are checked
  // like direct ones. decltype does not evaluate its operand, so naming the function here creates
  // no link dependency.
  decltype(&::dbus_error_init) error_init = nullptr;
  decltype(&::dbus_error_free) error_free = nullptr;
  decltype(&::dbus_error_is_set) error_is_set = nullptr;
  decltype(&::dbus_connection_open_private) connection_open_private = nullptr;
  decltype(&::dbus_connection_set_exit_on_disconnect) connection_set_exit_on_disconnect = nullptr;
  decltype(&::dbus_bus_register) bus_register = nullptr;
  decltype(&::dbus_bus_add_match) bus_add_match = nullptr;
  decltype(&::dbus_connection_close) connection_close = nullptr;
  decltype(&::dbus_connection_unref) connection_unref = nullptr;
  decltype(&::dbus_connection_get_unix_fd) connection_get_unix_fd = nullptr;
  decltype(&::dbus_connection_read_write) connection_read_write = nullptr;
  decltype(&::dbus_connection_pop_message) connection_pop_message = nullptr;
  decltype(&::dbus_connection_get_is_connected) connection_get_is_connected = nullptr;
  decltype(&::dbus_message_unref) message_unref = nullptr;
  decltype(&::dbus_message_get_type) message_get_type = nullptr;
  decltype(&::dbus_message_is_signal) message_is_signal = nullptr;
  decltype(&::dbus_message_get_member) message_get_member = nullptr;
  decltype(&::dbus_message_has_path) message_has_path = nullptr;
  decltype(&::dbus_message_has_interface) message_has_interface = nullptr;
  decltype(&::dbus_message_has_member) message_has_member = nullptr;
  decltype(&::dbus_message_get_args_valist) message_get_args_valist = nullptr;

  // Loads libdbus-1.so.3 once; false with the loader's reason.
  bool load(std::string *reason) {
    // The outcome is settled once for the process: after a failure, later calls return the same
    // recorded reason and do not try the library again.
    std::call_once(once, [this] {
      void *library = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
      if (!library) {
        const char *why = dlerror();
        problem = hostStatusText(
            HostStatus::LibraryNotLoaded,
            {std::string(kLibrary), why ? HostMessage(std::string(why)) : HostMessage(HostStatus::NoReasonGiven)});
        return;
      }
      handle = library;
      bool ok = true;
      // The chain stops at the first symbol that is not found, so missing holds that one name and
      // the pointers after it stay null. If dbus_bus_register is absent, for instance,
      // bus_add_match is never looked up and load() returns false.
      ok = ok && find(&error_init, "dbus_error_init");
      ok = ok && find(&error_free, "dbus_error_free");
      ok = ok && find(&error_is_set, "dbus_error_is_set");
      ok = ok && find(&connection_open_private, "dbus_connection_open_private");
      ok = ok && find(&connection_set_exit_on_disconnect, "dbus_connection_set_exit_on_disconnect");
      ok = ok && find(&bus_register, "dbus_bus_register");
      ok = ok && find(&bus_add_match, "dbus_bus_add_match");
      ok = ok && find(&connection_close, "dbus_connection_close");
      ok = ok && find(&connection_unref, "dbus_connection_unref");
      ok = ok && find(&connection_get_unix_fd, "dbus_connection_get_unix_fd");
      ok = ok && find(&connection_read_write, "dbus_connection_read_write");
      ok = ok && find(&connection_pop_message, "dbus_connection_pop_message");
      ok = ok && find(&connection_get_is_connected, "dbus_connection_get_is_connected");
      ok = ok && find(&message_unref, "dbus_message_unref");
      ok = ok && find(&message_get_type, "dbus_message_get_type");
      ok = ok && find(&message_is_signal, "dbus_message_is_signal");
      ok = ok && find(&message_get_member, "dbus_message_get_member");
      ok = ok && find(&message_has_path, "dbus_message_has_path");
      ok = ok && find(&message_has_interface, "dbus_message_has_interface");
      ok = ok && find(&message_has_member, "dbus_message_has_member");
      ok = ok && find(&message_get_args_valist, "dbus_message_get_args_valist");
      if (!ok) problem = hostStatusText(HostStatus::LibraryLacks, {std::string(kLibrary), missing});
    });
    // An empty problem is the success flag. It is written only inside call_once, which also makes
    // the write visible to other threads that come through here, so no further lock is needed.
    if (problem.empty()) return true;
    *reason = problem;
    return false;
  }

private:
  // Function is deduced from the member passed in, so the cast from dlsym's untyped pointer
  // follows the member's declared type.
  template <typename Function>
  bool find(Function *function, const char *name) {
    *function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!*function) missing = name;
    return *function != nullptr;
  }

  static constexpr const char *kLibrary = "libdbus-1.so.3";
  std::once_flag once;
  // Never passed to dlclose, so the function pointers stay valid until the process ends.
  void *handle = nullptr;
  std::string problem, missing;
};

// One table for all AgentBus objects. Only open() loads it; the other methods reach for its
// pointers only once a connection exists, which implies that the load succeeded.
Libdbus gDbus;

// dbus_message_get_args through the loaded library.
dbus_bool_t getArgs(DBusMessage *message, DBusError *error, int firstType, ...) {
  // A variadic call cannot pass its arguments on to another variadic function, hence the va_list
  // form. The caller's list is pairs of type and address and must end with DBUS_TYPE_INVALID,
  // which is where libdbus stops reading.
  va_list arguments;
  va_start(arguments, firstType);
  dbus_bool_t done = gDbus.message_get_args_valist(message, error, firstType, arguments);
  va_end(arguments);
  return done;
}

// libdbus's message, on one line.
std::string oneLine(const DBusError &error) {
  std::string text =
      error.message ? error.message : (error.name ? error.name : hostStatusText(HostStatus::NoReasonGiven));
  for (char &c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Compares three characters: "JobCompleted" passes, "PrinterStopped" does not, and a message
// without a member is refused before strncmp sees a null pointer.
bool isJobNotification(const char *member) { return member && std::strncmp(member, "Job", 3) == 0; }

}  // namespace

std::string agentSystemBusAddress() {
  const char *address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // A variable that is set but empty counts as unset.
  return address && *address ? address : kDefaultSystemBus;
}

std::string agentJobStateName(int state) {
  static const char *const kNames[] = {"pending",  "pending-held", "processing", "processing-stopped",
                                       "canceled", "aborted",      "completed"};
  // IPP numbers the job states from 3 (pending) to 9 (completed), so state 5 reads index 2,
  // "processing". A number outside that range is returned as digits: 0 gives "0".
  if (state >= IPP_JSTATE_PENDING && state <= IPP_JSTATE_COMPLETED) return kNames[state - IPP_JSTATE_PENDING];
  return std::to_string(state);
}

AgentBus::~AgentBus() { close(); }

void AgentBus::close() {
  // libdbus requires a private connection to be closed before its last reference is dropped. Since
  // the pointer is cleared afterwards, a second close(), or the destructor after a close(), does
  // nothing.
  if (connection_) {
    gDbus.connection_close(connection_);
    gDbus.connection_unref(connection_);
  }
  connection_ = nullptr;
  connected_ = false;
}

// Any earlier connection is closed first, so a failed open() leaves the object closed, not on its
// old connection. The members are set only at the end, once the bus has accepted the registration
// and every match rule; until then the connection is a local that each failure path must release.
bool AgentBus::open(std::string *why) {
  close();
  std::string address = agentSystemBusAddress();
  std::string reason;
  if (!gDbus.load(&reason)) {
    *why = hostStatusText(HostStatus::BusUnreachable, {address, reason});
    return false;
  }
  DBusError error;
  gDbus.error_init(&error);
  // A connection of its own, not libdbus's shared one: it is closed at
  // will, and its messages are nobody else's.
  DBusConnection *connection = gDbus.connection_open_private(address.c_str(), &error);
  if (!connection) {
    *why = hostStatusText(HostStatus::BusUnreachable, {address, oneLine(error)});
    gDbus.error_free(&error);
    return false;
  }
  // With this flag on, libdbus would end the whole process when the bus goes away. With it off,
  // the loss shows up as a Disconnected signal, which handle() records in connected_.
  gDbus.connection_set_exit_on_disconnect(connection, FALSE);
  std::string problem;
  // Registration is the Hello call that gives the connection its name on the bus. The bus accepts
  // nothing else before it, so it has to precede the match rules.
  if (!gDbus.bus_register(connection, &error)) {
    problem = hostStatusText(HostStatus::BusRefusedConnection, {address, oneLine(error)});
  } else {
    for (const char *rule : kMatchRules) {
      // Passing an error makes libdbus wait for the bus's answer, so a refused rule is noticed
      // here. The loop must stop at the first refusal, because an error that is already set may
      // not be handed to another call.
      gDbus.bus_add_match(connection, rule, &error);
      if (gDbus.error_is_set(&error)) {
        problem = hostStatusText(HostStatus::BusRefusedSignals, {address, oneLine(error)});
        break;
      }
    }
  }
  // Comes after the problem text is built, since oneLine() reads strings that this call frees. It
  // is harmless on an error that was never set.
  gDbus.error_free(&error);
  if (!problem.empty()) {
    gDbus.connection_close(connection);
    gDbus.connection_unref(connection);
    *why = problem;
    return false;
  }
  connection_ = connection;
  connected_ = true;
  return true;
}

// Gives -1 when there is no live connection; poll() skips negative descriptors. The number belongs
// to the current connection, so it must be asked for again after each open().
int AgentBus::fd() const {
  int fd = -1;
  if (!connected_ || !gDbus.connection_get_unix_fd(connection_, &fd)) return -1;
  return fd;
}

// Turns false when dispatch() notices the loss, while the dead connection itself is kept until
// close() or the next open().
bool AgentBus::connected() const { return connected_; }

// Appends to events without clearing it. A lost connection is not reported here: the caller learns
// of it from connected() afterwards.
void AgentBus::dispatch(std::vector<AgentBusEvent> *events) {
  if (!connection_ || !connected_) return;
  // The usual end is a round that yields no message. If the first read brings three signals, they
  // are handled, a second read finds nothing and the loop stops. A message that has only partly
  // arrived also ends it; libdbus keeps that part until poll() reports the rest.
  for (int read = 0; read < kMaxReadsPerDispatch; ++read) {
    // One read of what the socket holds, without waiting; then every
    // message that is complete is handed out, so none is left in memory
    // where poll() cannot see it.
    bool alive = gDbus.connection_read_write(connection_, 0);
    bool any = false;
    while (DBusMessage *message = gDbus.connection_pop_message(connection_)) {
      any = true;
      handle(message, events);
      gDbus.message_unref(message);
    }
    // Checked after the queue is drained, so signals received just before the connection broke are
    // still delivered.
    if (!alive || !gDbus.connection_get_is_connected(connection_)) connected_ = false;
    if (!connected_ || !any) break;
  }
}

// Adds at most one event per message. The message is borrowed: dispatch() releases it, and the
// strings that getArgs() yields point into it, so they are valid only during this call.
void AgentBus::handle(DBusMessage *message, std::vector<AgentBusEvent> *events) {
  if (gDbus.message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) return;
  // libdbus makes this signal itself inside the process, so no match rule is needed to receive it.
  if (gDbus.message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    connected_ = false;
    return;
  }
  const char *member = gDbus.message_get_member(message);
  DBusError error;
  gDbus.error_init(&error);
  AgentBusEvent event;
  dbus_uint32_t jobId = 0;
  if (gDbus.message_has_path(message, kSpoolerPath) && gDbus.message_has_interface(message, kSpoolerInterface) &&
      (gDbus.message_has_member(message, "JobQueuedLocal") || gDbus.message_has_member(message, "JobStartedLocal"))) {
    // (printer, job id, owner)
    const char *printer = nullptr, *owner = nullptr;
    // Arguments of other types, or too few of them, make this fail, and the signal is dropped
    // without an event.
    if (!getArgs(message, &error, DBUS_TYPE_STRING, &printer, DBUS_TYPE_UINT32, &jobId, DBUS_TYPE_STRING, &owner,
                 DBUS_TYPE_INVALID)) {
      gDbus.error_free(&error);
      return;
    }
    bool queued = gDbus.message_has_member(message, "JobQueuedLocal");
    event.kind = queued ? AgentBusEvent::JobQueued : AgentBusEvent::JobChanged;
    event.printer = printer;
    event.owner = owner;
    // Only the started signal implies a state; for a queued job none is filled in here.
    if (!queued) event.state = agentJobStateName(IPP_JSTATE_PROCESSING);
  } else if (gDbus.message_has_path(message, kNotifierPath) &&
             gDbus.message_has_interface(message, kNotifierInterface) && isJobNotification(member)) {
    // (text, printer-uri, printer-name, printer-state,
    // printer-state-reasons, printer-is-accepting-jobs, job-id, job-state,
    // job-state-reasons, job-name, job-impressions-completed); the first
    // nine are what is needed.
    const char *text = nullptr, *printerUri = nullptr, *printer = nullptr, *printerReasons = nullptr,
               *reasons = nullptr;
    dbus_uint32_t printerState = 0, jobState = 0;
    dbus_bool_t accepting = FALSE;
    // Arguments beyond the listed ones are ignored, while a signal with fewer than nine is
    // dropped.
    if (!getArgs(message, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_STRING, &printerUri, DBUS_TYPE_STRING, &printer,
                 DBUS_TYPE_UINT32, &printerState, DBUS_TYPE_STRING, &printerReasons, DBUS_TYPE_BOOLEAN, &accepting,
                 DBUS_TYPE_UINT32, &jobId, DBUS_TYPE_UINT32, &jobState, DBUS_TYPE_STRING, &reasons,
                 DBUS_TYPE_INVALID)) {
      gDbus.error_free(&error);
      return;
    }
    event.kind = AgentBusEvent::JobChanged;
    event.printer = printer;
    // The wire value is unsigned, and one above INT_MAX would not fit the int parameter. It
    // becomes 0, which is no IPP state and so comes out as "0"; a normal 9 comes out as
    // "completed".
    event.state = agentJobStateName(jobState > INT_MAX ? 0 : static_cast<int>(jobState));
    event.reasons = reasons;
  } else {
    return;
  }
  // Job numbers start at 1, so 0 names no job. Whatever passes here fits the int, and each event
  // pushed has a positive jobId.
  if (jobId == 0 || jobId > INT_MAX) return;
  event.jobId = static_cast<int>(jobId);
  event.signal = member;
  events->push_back(event);
}

// ---- dbus:// subscriptions ---------------------------------------------------

namespace {

// ippNewRequest has already put in the charset and language, which IPP wants first, followed by
// the target URI. Callers append their own attributes after these, then hand the request to ask(),
// which consumes it.
ipp_t *subscriptionRequest(ipp_op_t operation, const std::string &printerUri) {
  ipp_t *ipp = ippNewRequest(operation);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri.c_str());
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return ipp;
}

// Sends the request (and deletes it); the answer when the server did
// what was asked, else nullptr and the reason.
ipp_t *ask(http_t *http, ipp_t *ipp, std::string *reason) {
  ipp_t *response = cupsDoFileRequest(http, ipp, "/", nullptr);
  // Success covers the statuses 0 to 2, up to successful-ok-conflicting. The next one,
  // successful-ok-ignored-subscriptions, counts as a failure because the subscription was not
  // made. A failed request can still carry a response, so it is deleted here; ippDelete accepts
  // null.
  if (!response || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    *reason = cupsLastErrorString();
    if (reason->empty()) *reason = ippErrorString(cupsLastError());
    ippDelete(response);
    return nullptr;
  }
  return response;
}

// Each operation calls this before building its request, so a failed load of libcups returns
// before any ipp call. A null connection is refused because libcups would take it to mean the
// default server.
bool canAsk(http_t *http, const std::string &what, std::string *error) {
  std::string reason;
  if (!libcupsLoad(&reason)) {
    *error = hostStatusText(HostStatus::NamedProblem, {what, reason});
    return false;
  }
  if (!http) {
    *error = hostStatusText(HostStatus::NamedProblem, {what, HostMessage(HostStatus::NoConnection)});
    return false;
  }
  return true;
}

}  // namespace

namespace {

// Create-Job-Subscriptions for one job (jobId) or Create-Printer-
// Subscriptions for the printer's jobs (leaseSeconds); the subscription's
// number, 0 on failure.
int subscribe(http_t *http, const std::string &printerUri, int jobId, int leaseSeconds, const std::string &what,
              std::string *error) {
  // jobId selects the mode: nonzero follows that job and ignores leaseSeconds, 0 follows the whole
  // printer under a lease.
  if (!canAsk(http, what, error)) return 0;
  ipp_t *ipp =
      subscriptionRequest(jobId ? IPP_OP_CREATE_JOB_SUBSCRIPTIONS : IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS, printerUri);
  // The job is named among the subscription's own attributes: named among
  // the operation's, it is ignored and the subscription covers every job
  // of the printer.
  if (jobId) ippAddInteger(ipp, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-job-id", jobId);
  // This recipient scheme makes the scheduler run its dbus notifier, whose signals come back
  // through the bus to AgentBus::handle().
  ippAddString(ipp, IPP_TAG_SUBSCRIPTION, IPP_TAG_URI, "notify-recipient-uri", nullptr, "dbus://");
  ippAddString(ipp, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr, "job-state-changed");
  // Only a printer subscription takes a lease; one for a job ends with the job. In IPP a lease of
  // 0 means it never expires, so 0 and negative values are raised to 1 second.
  if (!jobId)
    ippAddInteger(ipp, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                  leaseSeconds < 1 ? 1 : leaseSeconds);
  std::string reason;
  ipp_t *response = ask(http, ipp, &reason);
  if (!response) {
    *error = hostStatusText(HostStatus::NamedProblem, {what, reason});
    return 0;
  }
  ipp_attribute_t *id = ippFindAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER);
  int subscription = id ? ippGetInteger(id, 0) : 0;
  ippDelete(response);
  // A reply can report success and still carry no usable number. That is treated as a failure, so
  // the caller gets either a positive number or 0 with the error filled in.
  if (subscription <= 0)
    *error = hostStatusText(HostStatus::NamedProblem, {what, HostMessage(HostStatus::NoSubscription)});
  return subscription > 0 ? subscription : 0;
}

}  // namespace

// The check matters beyond the message: passed on to subscribe(), a jobId of 0 would select the
// printer mode and follow every job.
int agentSubscribeJob(http_t *http, const std::string &printerUri, int jobId, std::string *error) {
  if (jobId <= 0) {
    *error = hostStatusText(HostStatus::NamedProblem, {HostMessage(HostStatus::FollowJob, {std::to_string(jobId)}),
                                                       HostMessage(HostStatus::NoSuchJob)});
    return 0;
  }
  return subscribe(http, printerUri, jobId, 0, hostStatusText(HostStatus::FollowJob, {std::to_string(jobId)}), error);
}

// The subscription lapses when the lease runs out, so the caller has to keep the returned number
// and call agentRenewSubscription() before then.
int agentSubscribePrinterJobs(http_t *http, const std::string &printerUri, int leaseSeconds, std::string *error) {
  return subscribe(http, printerUri, 0, leaseSeconds, hostStatusText(HostStatus::FollowPrinterJobs, {printerUri}),
                   error);
}

bool agentRenewSubscription(http_t *http, const std::string &printerUri, int subscriptionId, int leaseSeconds,
                            std::string *error) {
  std::string what = hostStatusText(HostStatus::RenewSubscription, {std::to_string(subscriptionId)});
  if (!canAsk(http, what, error)) return false;
  ipp_t *ipp = subscriptionRequest(IPP_OP_RENEW_SUBSCRIPTION, printerUri);
  // The subscription to act on is named among the operation's attributes, while the new lease goes
  // in the subscription group. The groups must be added in this order.
  ippAddInteger(ipp, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscriptionId);
  ippAddInteger(ipp, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                leaseSeconds < 1 ? 1 : leaseSeconds);
  std::string reason;
  ipp_t *response = ask(http, ipp, &reason);
  bool done = response != nullptr;
  // error is written only on failure; on success it keeps what the caller had in it.
  if (!done) *error = hostStatusText(HostStatus::NamedProblem, {what, reason});
  ippDelete(response);
  return done;
}

// Needs the number that one of the subscribe functions returned. If the subscription has already
// ended, the server does not find it and the result is false, which a caller that is merely
// tidying up may want to tolerate.
bool agentCancelSubscription(http_t *http, const std::string &printerUri, int subscriptionId, std::string *error) {
  std::string what = hostStatusText(HostStatus::CancelSubscription, {std::to_string(subscriptionId)});
  if (!canAsk(http, what, error)) return false;
  ipp_t *ipp = subscriptionRequest(IPP_OP_CANCEL_SUBSCRIPTION, printerUri);
  ippAddInteger(ipp, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id", subscriptionId);
  std::string reason;
  ipp_t *response = ask(http, ipp, &reason);
  bool done = response != nullptr;
  if (!done) *error = hostStatusText(HostStatus::NamedProblem, {what, reason});
  ippDelete(response);
  return done;
}
