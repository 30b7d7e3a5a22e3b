// Host/Agent/HostAgent.cpp - the agent: held jobs taken one at a time,
// each decided by the pane in a Print dialog of its own.
#include "HostAgent.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "AgentWatch.h"
#include "CupsServer.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostJob.h"
#include "HostOutput.h"
#include "HostText.h"
#include "PlatformToolkit.h"

namespace {

// A job the bus told of before its first document came is looked at again
// soon, then less often (the gap doubles up to the last), for this long
// (after that the regular looks find it).  The signal comes with
// Create-Job, and lp's Send-Document follows within a millisecond or two:
// the first look comes soon after, so that a job is not kept waiting for
// its look; an upload that takes longer costs a look every 100 ms.
const long long kDocumentFirstLookMs = 2;
const long long kDocumentLookMs = 100;
const long long kDocumentWaitMs = 30000;
// How much of a job's title the windows of its dialog show.
const std::size_t kCaptionTitleChars = 60;
const int kDefaultIntervalMs = 2000;

// The folder of the user's agent locks: $XDG_RUNTIME_DIR (private to the
// user, gone with the session), else a folder of the user's own in /tmp,
// made private and checked to be that.
bool lockFolder(std::string *folder, std::string *error) {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    *folder = runtime;
    return true;
  }
  *folder = "/tmp/print-dialog-" + std::to_string(getuid());
  if (mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
    *error = hostStatusText(HostStatus::AgentFolderNotMade, {*folder, std::string(std::strerror(errno))});
    return false;
  }
  struct stat info;
  if (lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
      (info.st_mode & 077) != 0) {
    *error = hostStatusText(HostStatus::NotAPrivateFolder, {*folder});
    return false;
  }
  return true;
}

// A stop asked for, or a fault, ends a modal run with this.
const OSStatus kAgentStopErr = eventLoopQuitErr;

// The sink while the agent presses Print to find out what the pane wants:
// nothing the pane would show is shown.
void quietBeep(void *) {}
void quietAlert(void *, SInt16, CFStringRef, CFStringRef) {}
void quietNotice(void *, SInt16, CFStringRef, CFStringRef) {}
void quietHelp(void *, CFStringRef, CFStringRef, const char *) {}

}  // namespace

int hostAgentPollInterval() {
  const char *value = std::getenv("PRINT_DIALOG_AGENT_INTERVAL");
  if (!value || !*value) return kDefaultIntervalMs;
  char *end = nullptr;
  long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 100 || ms > 600000) return kDefaultIntervalMs;
  return static_cast<int>(ms);
}

HostAgent::HostAgent(HostApp &app, HostOutput &output, Face face)
    : app_(app), output_(output), face_(face), watch_(new AgentWatch) {}

HostAgent::~HostAgent() {
  closeDialog();
  if (lockFd_ >= 0) close(lockFd_);
}

bool HostAgent::stopRequested() { return AgentWatch::stopRequested(); }
void HostAgent::installSignalHandlers() { AgentWatch::installSignalHandlers(); }

bool HostAgent::start(bool *running, std::string *error) {
  *running = false;
  std::string folder;
  if (!lockFolder(&folder, error)) return false;
  // One agent per user and print server: the server's name (a socket's
  // path or host:port) hashed into the lock's name.
  std::string server = cupsServerName() + ":" + std::to_string(ippPort());
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(server.data(), server.size())));
  std::string path = folder + "/print-dialog-agent-" + hash + ".lock";
  lockFd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd_ < 0) {
    *error = hostStatusText(HostStatus::AgentLockNotOpened, {path, std::string(std::strerror(errno))});
    return false;
  }
  if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(lockFd_);
    lockFd_ = -1;
    if (err == EWOULDBLOCK) {
      *running = true;
      *error = hostStatusText(HostStatus::AgentRunning, {cupsServerName()});
    } else {
      *error = hostStatusText(HostStatus::CannotLock, {path, std::string(std::strerror(err))});
    }
    return false;
  }
  std::string how;
  watch_->start(hostAgentPollInterval(), &how);
  output_.error(how);
  startedAt_ = std::time(nullptr);
  return true;
}

bool HostAgent::takeable(const CupsJob &job, int *printerIndex) {
  *printerIndex = -1;
  if (done_.count(job.id) || !job.heldIndefinitely() || job.owner != cupsUser()) return false;
  int index = app_.printers().find(job.queue);
  if (index < 0) {
    // A queue added since the agent listed them (not while a dialog is
    // open on one of them).
    std::string error;
    if ((app_.dialog() && app_.dialog()->isOpen()) || !app_.rediscoverPrinters(&error)) return false;
    index = app_.printers().find(job.queue);
    if (index < 0) {
      done_.insert(job.id);  // its queue is gone
      return false;
    }
  }
  // Its PPD as the dialog reads it (fetched and compiled once, through
  // the caches); the printer of an open dialog stays as it is.
  std::string error;
  if (!app_.printers().prepare(index, &error)) {
    output_.error(hostStatusText(HostStatus::JobProblem, {job.name(), error}));
    done_.insert(job.id);
    return false;
  }
  if (!app_.printers().all()[std::size_t(index)].isPanesMaker()) return false;
  *printerIndex = index;
  return true;
}

void HostAgent::collect(std::vector<CupsJob> *jobs) {
  jobs->clear();
  std::vector<CupsJob> held;
  std::string error;
  if (!cupsListHeldJobs(&held, &error)) {
    // Said once while the server stays away; it is asked again at the
    // next poll (or when the bus tells of a job).
    if (error != serverProblem_) output_.error(hostStatusText(HostStatus::AskingAgainLater, {error}));
    serverProblem_ = error;
    return;
  }
  if (!serverProblem_.empty()) output_.error(hostStatusText(HostStatus::ServerAnswersAgain, {cupsServerName()}));
  serverProblem_.clear();
  takeableOf(held, jobs);
}

void HostAgent::takeableOf(const std::vector<CupsJob> &held, std::vector<CupsJob> *jobs) {
  for (const CupsJob &job : held) {
    int index = -1;
    if (takeable(job, &index)) jobs->push_back(job);
  }
}

bool HostAgent::heldJobs(std::vector<CupsJob> *jobs, std::string *error) {
  jobs->clear();
  std::vector<CupsJob> held;
  if (!cupsListHeldJobs(&held, error)) return false;
  takeableOf(held, jobs);
  return true;
}

std::string hostHeldLine(const CupsJob &job) {
  return "held: " + job.name() + " " + hostQuote(hostDisplayText(job.title));
}

std::string HostAgent::caption() const {
  if (!hasCurrent_) return std::string();
  // The title is another application's text: plain, its controls shown,
  // cut to what a title bar holds.
  return "\u201C" + hostOutsideText(current_.title, kCaptionTitleChars) + "\u201D (" + current_.name() + ")";
}

void HostAgent::finish(const std::string &line) {
  if (!line.empty()) output_.line(line);
  if (hasCurrent_) done_.insert(current_.id);
  hasCurrent_ = false;
  app_.setJobTarget(nullptr);
}

void HostAgent::closeDialog() {
  if (HostDialog *dialog = app_.dialog()) dialog->close(noErr);
}

OSStatus HostAgent::pump(void *userData) {
  HostAgent *agent = static_cast<HostAgent *>(userData);
  agent->promptSeen_ = true;
  if (agent->probing_) {
    // The pane wants a window: it is found out, not shown.
    agent->windowWanted_ = true;
    return kAgentStopErr;
  }
  if (AgentWatch::stopRequested() || !agent->hasCurrent_) return kAgentStopErr;
  if (agent->face_ == Face::Script && !agent->checkCurrent()) return kAgentStopErr;
  return agent->nextPump_ ? agent->nextPump_(agent->nextPumpData_) : kAgentStopErr;
}

void HostAgent::press(bool probe, bool *promptSeen, bool *windowWanted) {
  HostDialog *dialog = app_.dialog();
  probing_ = probe;
  promptSeen_ = windowWanted_ = false;
  PlatformGetInputPump(&nextPump_, &nextPumpData_);
  PlatformSetInputPump(pump, this);
  const PlatformSink *shown = PlatformGetSink();
  PlatformSink saved = shown ? *shown : PlatformSink{};
  if (probe) {
    PlatformSink quiet = {nullptr, quietBeep, quietAlert, quietNotice, quietHelp};
    PlatformSetSink(&quiet);
  }
  dialog->pressPrint();
  if (probe) PlatformSetSink(shown ? &saved : nullptr);
  PlatformSetInputPump(nextPump_, nextPumpData_);
  probing_ = false;
  *promptSeen = promptSeen_;
  *windowWanted = windowWanted_;
}

// What came of a press of Print that the person saw (or the script
// worked): the job released, the prompt cancelled, or the dialog wanted.
HostAgent::Outcome HostAgent::settle(bool promptSeen) {
  HostDialog *dialog = app_.dialog();
  HostPrintReport report;
  if (dialog && dialog->takePrintReport(&report)) {
    hostWritePrintReport(output_, report);
    if (report.saveFailed) output_.error(report.saveError);
    if (report.jobFailed) {
      // The job could not be released (gone, or the server refused): it
      // stays as the server has it.
      output_.error(report.jobError);
      closeDialog();
      finish("");
      return Outcome::Done;
    }
  }
  if (!dialog || !dialog->isOpen()) {
    finish("");
    return Outcome::Done;
  }
  if (!hasCurrent_) {
    // Gone elsewhere while its prompt was up; said already.
    closeDialog();
    return Outcome::Done;
  }
  if (AgentWatch::stopRequested()) {
    // Ended while the prompt was up: the job waits for the next agent.
    closeDialog();
    hasCurrent_ = false;
    app_.setJobTarget(nullptr);
    return Outcome::Waits;
  }
  if (promptSeen) {
    // The prompt's Cancel: the pane has shown its alert, and the job is
    // not to print.
    std::string error;
    CupsJob job = current_;
    closeDialog();
    if (cupsCancelJob(job, &error)) {
      finish("cancelled: " + job.name());
    } else {
      output_.error(error);
      finish("");
    }
    return Outcome::Done;
  }
  // The pane refused the press (its notice said why): the dialog, for the
  // person to put it right.
  dialog->setOnScreen(true);
  return Outcome::NeedsPerson;
}

HostAgent::Outcome HostAgent::inWindow(bool pressFirst) {
  struct Hooks {
    static void first(void *data) {
      auto *self = static_cast<HostAgent *>(data);
      bool promptSeen = false, windowWanted = false;
      self->press(false, &promptSeen, &windowWanted);
      self->settle(promptSeen);
    }
    static void tick(void *data) {
      auto *self = static_cast<HostAgent *>(data);
      if (!AgentWatch::stopRequested()) {
        self->checkCurrent();
        return;
      }
      // Ended while its window is up: the job waits for the next agent.  A
      // prompt ends at its next input (the pump refuses it); a dialog now.
      HostDialog *dialog = self->app_.dialog();
      if (dialog && dialog->isOpen() && !dialog->modalWindowUp()) {
        self->closeDialog();
        self->hasCurrent_ = false;
        self->app_.setJobTarget(nullptr);
      }
    }
  };
  HostGuiRunHooks hooks = {pressFirst ? Hooks::first : nullptr, Hooks::tick, this};
  if (!pressFirst) app_.dialog()->setOnScreen(true);
  hostRunWindow(app_, output_, &hooks);
  // The run ends with the dialog: printed (released), cancelled, or closed
  // because the job went elsewhere.
  HostDialog *dialog = app_.dialog();
  if (dialog && dialog->isOpen()) closeDialog();
  if (hasCurrent_) finish("");
  return Outcome::Done;
}

HostAgent::Outcome HostAgent::take(const CupsJob &job, int printerIndex) {
  std::string error;
  if (job.hasEveryCode()) {
    // Its application (or lp -o) gave both codes: it goes as it is.
    CupsJobRequest none;
    done_.insert(job.id);
    if (!cupsReleaseJob(job, none, &error)) {
      output_.error(error);
      return Outcome::Done;
    }
    output_.line("released: " + job.name());
    return Outcome::Done;
  }
  output_.line(hostHeldLine(job));
  if (!app_.choosePrinter(printerIndex, &error)) {
    output_.error(hostStatusText(HostStatus::JobProblem, {job.name(), error}));
    done_.insert(job.id);
    return Outcome::Done;
  }
  if (!app_.reloadSettings(&error)) output_.error(hostStatusText(HostStatus::SettingsReadBeforeUsed, {error}));
  current_ = job;
  hasCurrent_ = true;
  app_.setJobTarget(this);
  bool setUp = app_.settings().has(app_.printer().settingsKey());
  if (!app_.openDialog(&error)) {
    output_.error(hostStatusText(HostStatus::JobProblem, {job.name(), error}));
    finish("");
    return Outcome::Done;
  }
  auto waits = [&](const std::string &why) {
    closeDialog();
    output_.line("waiting: " + job.name() + " (" + why + ")");
    finish("");
    return Outcome::Waits;
  };
  if (!setUp) {
    // A printer never set up: the person sets the pane up once, in the
    // dialog, rather than the job going without codes.
    if (face_ == Face::Script) return Outcome::NeedsPerson;
    if (face_ == Face::None) return waits("the printer's accounting is not set up yet, and there is no display");
    return inWindow(false);
  }
  app_.dialog()->setOnScreen(false);
  bool promptSeen = false, windowWanted = false;
  if (face_ == Face::Script) {
    press(false, &promptSeen, &windowWanted);
    return settle(promptSeen);
  }
  // Headless first: with accounting off or both default codes there, the
  // job goes without a window, and no window library is loaded.
  press(true, &promptSeen, &windowWanted);
  HostDialog *dialog = app_.dialog();
  if (dialog && !dialog->isOpen()) return settle(false);
  if (face_ == Face::None)
    return waits(windowWanted ? "its codes are asked for at Print, and there is no display"
                              : "its default codes are missing, and there is no display");
  // The pane wants the person: the same press again, in a window.
  closeDialog();
  if (!app_.openDialog(&error)) {
    output_.error(hostStatusText(HostStatus::JobProblem, {job.name(), error}));
    finish("");
    return Outcome::Done;
  }
  app_.dialog()->setOnScreen(false);
  return inWindow(true);
}

bool HostAgent::checkCurrent() {
  if (!hasCurrent_) return true;
  CupsJob now;
  bool gone = false;
  std::string error;
  if (!cupsGetJob(current_.id, &now, &gone, &error) && !gone) return true;  // unknown: it stays as it is
  if (!gone && now.state == "pending-held") return true;
  std::string why = gone                                                ? "no longer on the print server"
                    : now.state == "canceled" || now.state == "aborted" ? "cancelled elsewhere"
                                                                        : "released elsewhere";
  std::string line = "gone: " + current_.name() + " (" + why + ")";
  HostDialog *dialog = app_.dialog();
  // A prompt up ends at its next input (the pump refuses it); a dialog
  // goes now.
  bool modal = dialog && dialog->isOpen() && dialog->modalWindowUp();
  finish(line);
  if (!modal) closeDialog();
  return false;
}

bool HostAgent::send(const HostPrinter &printer, PMTicketRef settings, std::string *job, HostMessage *error) {
  if (!hasCurrent_) {
    *error = HostMessage(HostStatus::HeldJobGone);
    return false;
  }
  CupsJobRequest request;
  hostBuildJobRequest(printer, HostJobContent(), settings, &request);
  bool released = cupsReleaseJob(current_, request, error);
  hostWipeJobRequest(&request);  // the codes are sent: no copy stays
  if (!released) return false;
  *job = current_.name();
  done_.insert(current_.id);
  return true;
}

void HostAgent::cancelled() {
  if (!hasCurrent_) return;
  CupsJob job = current_;
  std::string error;
  if (cupsCancelJob(job, &error)) {
    finish("cancelled: " + job.name());
  } else {
    output_.error(error);
    finish("");
  }
}

void HostAgent::afterInput() {
  if (!hasCurrent_) return;
  HostDialog *dialog = app_.dialog();
  if (!dialog || !dialog->isOpen()) {
    finish("");
    return;
  }
  checkCurrent();
}

bool HostAgent::waitForWork(int milliseconds) {
  long long deadline = agentNowMs() + milliseconds;
  for (;;) {
    std::vector<CupsJob> found;
    std::vector<int> told;
    std::string how;
    long long now = agentNowMs();
    long long until = deadline;
    // A job told of before its first document: looked at again shortly.
    for (const auto &waiting : awaitingDocuments_) until = std::min(until, waiting.second.next);
    bool scan = watch_->wait(static_cast<int>(until > now ? until - now : 0), &told, &how);
    if (!how.empty()) output_.error(how);
    if (AgentWatch::stopRequested()) return false;
    if (scan) {
      collect(&found);
      for (const CupsJob &job : found) {
        // Pushed, a new held job the bus never told of shows that the
        // server's signals do not come: polled from now on.
        if (watch_->pushed() && !watch_->heard(job.id) && job.created > startedAt_ + 1) {
          watch_->notHeard(&how);
          if (!how.empty()) output_.error(how);
        }
      }
    }
    now = agentNowMs();
    for (auto it = awaitingDocuments_.begin(); it != awaitingDocuments_.end();) {
      AwaitedJob &waiting = it->second;
      bool expired = now - waiting.since > kDocumentWaitMs;
      if (expired || waiting.next <= now) {
        told.push_back(it->first);
        waiting.gap = std::min(waiting.gap * 2, kDocumentLookMs);
        waiting.next = now + waiting.gap;
      }
      it = expired ? awaitingDocuments_.erase(it) : std::next(it);
    }
    // Each job once; none taken already (the signal of a released job's
    // start, for one: nothing more is to be done with it).
    std::sort(told.begin(), told.end());
    told.erase(std::unique(told.begin(), told.end()), told.end());
    told.erase(std::remove_if(told.begin(), told.end(), [this](int id) { return done_.count(id) != 0; }), told.end());
    for (int id : told) {
      CupsJob job;
      bool gone = false;
      std::string error;
      int index = -1;
      if (!cupsGetJob(id, &job, &gone, &error)) continue;
      if (takeable(job, &index)) {
        found.push_back(job);
        awaitingDocuments_.erase(id);
      } else if (job.state == "pending-held" && job.holdUntil == "indefinite" && job.documents == 0 &&
                 !done_.count(id) && !awaitingDocuments_.count(id)) {
        awaitingDocuments_[id] = AwaitedJob{now, now + kDocumentFirstLookMs, kDocumentFirstLookMs};
      }
    }
    for (const CupsJob &job : found) {
      bool known = false;
      for (const CupsJob &waiting : backlog_) known = known || waiting.id == job.id;
      if (!known) backlog_.push_back(job);
    }
    if (!backlog_.empty()) return true;
    if (agentNowMs() >= deadline) return false;
  }
}

bool HostAgent::takeNext() {
  while (!backlog_.empty()) {
    CupsJob job = backlog_.front();
    backlog_.erase(backlog_.begin());
    // Looked at afresh: an earlier job's prompt may have taken a while.
    CupsJob now;
    bool gone = false;
    std::string error;
    int index = -1;
    if (!cupsGetJob(job.id, &now, &gone, &error) || !takeable(now, &index)) continue;
    take(now, index);
    return true;
  }
  return false;
}

bool HostAgent::waitJob(int seconds) {
  long long deadline = agentNowMs() + seconds * 1000LL;
  for (;;) {
    // One at a time, oldest first; the others wait for the next call.
    if (takeNext()) return true;
    long long now = agentNowMs();
    if (!waitForWork(static_cast<int>(deadline > now ? deadline - now : 0))) return false;
  }
}

int HostAgent::run() {
  while (!AgentWatch::stopRequested()) {
    if (!takeNext()) waitForWork(60 * 60 * 1000);
  }
  return 0;
}
