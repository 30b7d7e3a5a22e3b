// Application-modal runs on the host's input pump, disposal from inside a
// handler, standard alerts, beeps and PLstrcmp.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Carbon.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

namespace {

const char kNibPath[] = TEST_FIXTURES_DIR "/toolkit/Toolkit.bundle/Contents/Resources/Toolkit.nib";
// The dry-pump test expects this exact value back from the modal run, so it has to differ from
// noErr and from the statuses the loop gives by itself, such as eventLoopQuitErr.
const OSStatus kDry = -4242;

// Ends the process when a test runs longer than its limit, so an event
// loop that never ends fails the run instead of hanging it.
class Watchdog {
public:
  explicit Watchdog(int seconds)
      : thread_([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          // The predicate covers a spurious wakeup and a test that finished before the wait began;
          // the result is false only when the time ran out with finished_ still unset.
          if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
            std::fprintf(stderr, "watchdog: test still running after %d s\n", seconds);
            // Leaves without running destructors or exit handlers, since the test's own thread is
            // still stuck and can't unwind.
            std::_Exit(3);
          }
        }) {}
  ~Watchdog() {
    {
      // The inner scope gives the mutex back before the join; holding it there would deadlock,
      // because the waiting thread must retake it to leave its wait.
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  // Stays the last member: the thread starts while the members are being built and at once uses
  // the three above it.
  std::thread thread_;
};

// An input pump that runs one scripted step per call and then runs dry;
// it also stops after a hundred calls whatever the script says.
struct ScriptedPump {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  int calls = 0;
  static OSStatus pump(void *data) {
    auto *self = static_cast<ScriptedPump *>(data);
    // The call is counted before the check, so the dry call counts too, while next moves only when
    // a step runs: two steps and one dry call give calls 3 and next 2.
    if (++self->calls > 100 || self->next >= self->steps.size()) return kDry;
    self->steps[self->next++]();
    return noErr;
  }
};

struct Recorded {
  int beeps = 0;
  std::vector<std::string> alerts;
};

std::string utf8(CFStringRef s) {
  char *bytes = PlatformStringCopyUTF8(s);
  // A null buffer becomes an empty string, which is how an alert without an explanation is
  // recorded as "message|".
  std::string out = bytes ? bytes : "";
  free(bytes);
  return out;
}

// Both windows come from the same nib entry, so they hold controls with equal ids and every lookup
// must name its window. Only the dialog is shown here; the prompt is left for the modal run to
// show.
class ModalTest : public ::testing::Test {
protected:
  void SetUp() override {
    PlatformSink sink = {};
    sink.userData = &recorded;
    // The sink takes plain function pointers, so these lambdas capture nothing and reach the
    // record through userData.
    sink.beep = [](void *data) { ++static_cast<Recorded *>(data)->beeps; };
    sink.alert = [](void *data, SInt16, CFStringRef message, CFStringRef explanation) {
      static_cast<Recorded *>(data)->alerts.push_back(utf8(message) + "|" + utf8(explanation));
    };
    PlatformSetSink(&sink);
    PlatformSetInputPump(ScriptedPump::pump, &pump);
    ASSERT_EQ(noErr, PlatformCreateNibReferenceFromFile(kNibPath, &nib));
    ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Main"), &dialog));
    ASSERT_EQ(noErr, CreateWindowFromNib(nib, CFSTR("Main"), &prompt));
    ShowWindow(dialog);
  }
  void TearDown() override {
    // The prompt is null here when a test has already disposed of it.
    DisposeWindow(prompt);
    DisposeWindow(dialog);
    DisposeNibReference(nib);
    // The host holds pointers to pump and recorded, so both are unhooked before the fixture goes
    // away.
    PlatformSetInputPump(nullptr, nullptr);
    PlatformSetSink(nullptr);
  }
  ControlRef control(WindowRef window, SInt32 id) {
    ControlID cid = {FOUR_CC("TEST"), id};
    ControlRef c = nullptr;
    GetControlByID(window, &cid, &c);
    return c;
  }

  // Declared first, so it is destroyed last and its limit spans SetUp, the test body and TearDown.
  Watchdog watchdog{20};
  Recorded recorded;
  ScriptedPump pump;
  IBNibRef nib = nullptr;
  WindowRef dialog = nullptr, prompt = nullptr;
};

// Ends the prompt's modal run when its OK button is hit.
OSStatus quitOnHit(EventHandlerCallRef, EventRef event, void *userData) {
  ControlRef control = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
  ControlID id = {0, 0};
  GetControlID(control, &id);
  // Other controls in the window send their hits here too; a click on control 2 passes through
  // without ending the run.
  if (id.id == 20) QuitAppModalLoopForWindow(static_cast<WindowRef>(userData));
  return eventNotHandledErr;
}

TEST_F(ModalTest, RunsOnThePumpUntilQuitWithOnlyTheModalWindowTakingInput) {
  static const EventTypeSpec hit = {kEventClassControl, kEventControlHit};
  ASSERT_EQ(noErr, InstallEventHandler(GetWindowEventTarget(prompt), quitOnHit, 1, &hit, prompt, nullptr));
  WindowRef frontDuringRun = nullptr;
  OSStatus dialogClick = noErr, promptClick = noErr;
  // The steps run inside RunAppModalLoopForWindow, so what must be seen during the run is stored
  // in locals and checked afterwards.
  pump.steps = {
      [&] {
        frontDuringRun = PlatformGetFrontWindow();
        dialogClick = PlatformClickControl(control(dialog, 2));
        promptClick = PlatformClickControl(control(prompt, 2));
      },
      [&] { PlatformClickControl(control(prompt, 20)); },
      [&] { ADD_FAILURE() << "the run went on after its quit"; },
  };
  EXPECT_EQ(noErr, RunAppModalLoopForWindow(prompt));
  EXPECT_EQ(2u, pump.next) << "pump steps used";
  EXPECT_EQ(prompt, frontDuringRun);
  EXPECT_TRUE(IsWindowVisible(prompt)) << "the run showed the window";
  EXPECT_EQ(kPlatformUnreachableErr, dialogClick) << "the window behind the modal one takes no input";
  EXPECT_EQ(eventNotHandledErr, promptClick);
  // The refused click must also leave the value alone: the dialog's control stays 0 while its twin
  // in the prompt goes to 1.
  EXPECT_EQ(0, GetControl32BitValue(control(dialog, 2)));
  EXPECT_EQ(1, GetControl32BitValue(control(prompt, 2)));
  EXPECT_EQ(prompt, PlatformGetFrontWindow()) << "shown last, so still in front";
  HideWindow(prompt);
  EXPECT_EQ(dialog, PlatformGetFrontWindow());
  EXPECT_EQ(eventNotHandledErr, PlatformClickControl(control(dialog, 2))) << "input reaches the dialog again";
}

TEST_F(ModalTest, ADryPumpEndsTheRunWithItsStatus) {
  pump.steps = {[] {}, [] {}};
  EXPECT_EQ(kDry, RunAppModalLoopForWindow(prompt));
  EXPECT_EQ(3, pump.calls);
  PlatformSetInputPump(nullptr, nullptr);
  EXPECT_EQ(eventLoopQuitErr, RunAppModalLoopForWindow(prompt)) << "no pump at all";
  EXPECT_EQ(errInvalidWindowRef, RunAppModalLoopForWindow(nullptr));
  EXPECT_EQ(errInvalidWindowRef, QuitAppModalLoopForWindow(prompt)) << "no run is on";
}

// Ends the run and disposes of the window from inside its own handler.
OSStatus disposeOnHit(EventHandlerCallRef, EventRef, void *userData) {
  // userData is the address of the fixture's prompt, so the handler can clear it and TearDown
  // won't dispose of the window a second time.
  auto *window = static_cast<WindowRef *>(userData);
  // Quitting comes first so that the run ends with noErr; disposal alone ends it with
  // errInvalidWindowRef.
  QuitAppModalLoopForWindow(*window);
  DisposeWindow(*window);
  *window = nullptr;
  return eventNotHandledErr;
}

int gApplicationHits = 0;
OSStatus countApplicationHits(EventHandlerCallRef, EventRef, void *) {
  ++gApplicationHits;
  return eventNotHandledErr;
}

TEST_F(ModalTest, AWindowCanBeDisposedOfInsideItsOwnHandler) {
  static const EventTypeSpec hit = {kEventClassControl, kEventControlHit};
  ControlRef pane = control(prompt, 1);
  // The handler sits on control 1 but the click lands on control 2, so the hit has to travel up to
  // reach it.
  ASSERT_EQ(noErr, InstallEventHandler(GetControlEventTarget(pane), disposeOnHit, 1, &hit, &prompt, nullptr));
  EventHandlerRef app = nullptr;
  ASSERT_EQ(noErr, InstallEventHandler(GetApplicationEventTarget(), countApplicationHits, 1, &hit, nullptr, &app));
  gApplicationHits = 0;
  // Keeps the old reference for the checks below, since the handler sets prompt to null.
  WindowRef disposed = prompt;
  OSStatus click = noErr;
  pump.steps = {[&] { click = PlatformClickControl(control(prompt, 2)); }};
  EXPECT_EQ(noErr, RunAppModalLoopForWindow(prompt));
  EXPECT_EQ(nullptr, prompt);
  EXPECT_EQ(eventNotHandledErr, click);
  EXPECT_EQ(1, gApplicationHits) << "the dispatch went on up to the application";
  EXPECT_FALSE(IsWindowVisible(disposed));
  EXPECT_EQ(nullptr, GetWindowPort(disposed));
  EXPECT_EQ(dialog, PlatformGetFrontWindow());
  // The application target outlives this test's windows, so its handler would otherwise go on
  // counting hits in later tests.
  RemoveEventHandler(app);
}

TEST_F(ModalTest, ADisposedWindowWithoutQuitEndsTheRunWithAnError) {
  // No step quits the run. The script holds one step, so a result of kDry would mean the loop had
  // pumped again after the disposal.
  pump.steps = {[&] {
    DisposeWindow(prompt);
    prompt = nullptr;
  }};
  WindowRef window = prompt;
  EXPECT_EQ(errInvalidWindowRef, RunAppModalLoopForWindow(window));
}

TEST_F(ModalTest, StandardAlertsAndBeepsGoToTheSink) {
  DialogRef alert = nullptr;
  ASSERT_EQ(noErr, CreateStandardAlert(kAlertStopAlert, CFSTR("Printing was cancelled."), nullptr, nullptr, &alert));
  DialogItemIndex item = 0;
  // No pump steps are scripted, yet the alert returns at once with the OK button as its item.
  ASSERT_EQ(noErr, RunStandardAlert(alert, nullptr, &item));
  EXPECT_EQ(kAlertStdAlertOKButton, item);
  ASSERT_EQ(noErr, CreateStandardAlert(kAlertNoteAlert, CFSTR("A"), CFSTR("B"), nullptr, &alert));
  RunStandardAlert(alert, nullptr, nullptr);
  EXPECT_EQ((std::vector<std::string>{"Printing was cancelled.|", "A|B"}), recorded.alerts);
  EXPECT_EQ(paramErr, CreateStandardAlert(kAlertStopAlert, nullptr, nullptr, nullptr, &alert));
  // Each call counts as one beep, whatever its argument.
  SysBeep(10);
  SysBeep(1);
  EXPECT_EQ(2, recorded.beeps);
}

TEST(PLstrcmp, ComparesLengthPrefixedStringsByteByByte) {
  struct Row {
    const char *a, *b;
    int sign;
  } rows[] = {{"\003abc", "\003abc", 0}, {"\000", "\000", 0},       {"\003abc", "\003abd", -1},
              {"\003abd", "\003abc", 1}, {"\002ab", "\003abc", -1}, {"\003abc", "\002ab", 1},
              {"\003abX", "\002ab", 1},  {"\001\xFF", "\001a", 1}};
  for (const Row &row : rows) {
    const int got = PLstrcmp(reinterpret_cast<ConstStr255Param>(row.a), reinterpret_cast<ConstStr255Param>(row.b));
    // Only the sign is compared, so the size of a nonzero result is left open.
    EXPECT_EQ(row.sign, (got > 0) - (got < 0)) << "len " << int(row.a[0]) << " vs " << int(row.b[0]);
  }
}

}  // namespace
