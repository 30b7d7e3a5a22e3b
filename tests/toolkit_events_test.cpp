// The event dispatcher: the containment chain, most-recent-first order,
// passing on with eventNotHandledErr, removal, CallNextEventHandler and
// event parameters.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Carbon.h"
#include "PlatformToolkit.h"

namespace {

// Checks how the toolkit routes an event through handlers registered on a control, its embedder,
// its window and the application. The fixture builds an inner pane embedded in an outer one; the
// dispatch tests install handlers that append to one shared log, send a hit to the inner pane and
// compare the log and the returned status. The order of the log therefore stands for the order of
// the calls. Handlers reach their recorders through raw pointers, so a recorder must outlive any
// dispatch that can reach its handler. The last test needs no window and checks how an event
// stores parameters and counts references.
const EventTypeSpec kHit = {kEventClassControl, kEventControlHit};

// A handler that records its name and answers with a fixed result.
struct Recorder {
  // Borrowed from the fixture, whose one log collects the names in call order.
  std::vector<std::string> *log;
  std::string name;
  OSStatus result;
};

OSStatus recordingHandler(EventHandlerCallRef, EventRef, void *userData) {
  auto *r = static_cast<Recorder *>(userData);
  r->log->push_back(r->name);
  return r->result;
}

class EventsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Rect bounds = {0, 0, 100, 100};
    ASSERT_EQ(noErr, CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window));
    Rect paneBounds = {0, 0, 80, 80}, innerBounds = {10, 10, 50, 50};
    ASSERT_EQ(noErr, CreateUserPaneControl(window, &paneBounds, 0, &outer));
    ASSERT_EQ(noErr, CreateUserPaneControl(window, &innerBounds, 0, &inner));
    // Embedding puts outer between inner and the window in the containment chain.
    ASSERT_EQ(noErr, EmbedControl(inner, outer));
    ShowWindow(window);
  }
  void TearDown() override {
    // The application target is not tied to the window, so its handlers would stay registered for
    // later tests and point at recorders that die with this fixture.
    for (EventHandlerRef ref : appHandlers) RemoveEventHandler(ref);
    DisposeWindow(window);
  }

  // Installs a recorder on target; application handlers are removed at the end.
  EventHandlerRef install(EventTargetRef target, const char *name, OSStatus result) {
    // The recorder's address becomes the handler's user data. It lives on the heap, so it stays
    // put while the vectors grow, and owned frees it when the fixture is destroyed, after
    // TearDown.
    recorders.push_back(new Recorder{&log, name, result});
    owned.emplace_back(recorders.back());
    EventHandlerRef ref = nullptr;
    EXPECT_EQ(noErr,
              InstallEventHandler(target, NewEventHandlerUPP(recordingHandler), 1, &kHit, recorders.back(), &ref));
    if (target == GetApplicationEventTarget()) appHandlers.push_back(ref);
    return ref;
  }

  // The control is both the event's direct object and the place where the dispatch starts.
  OSStatus sendHit(ControlRef control) {
    EventRef event = nullptr;
    EXPECT_EQ(noErr, CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event));
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof control, &control);
    OSStatus status = SendEventToEventTarget(event, GetControlEventTarget(control));
    ReleaseEvent(event);
    return status;
  }

  std::string joined() const {
    std::string s;
    for (const auto &entry : log) s += (s.empty() ? "" : " ") + entry;
    return s;
  }

  WindowRef window = nullptr;
  ControlRef outer = nullptr, inner = nullptr;
  std::vector<std::string> log;
  std::vector<Recorder *> recorders;
  std::vector<std::unique_ptr<Recorder>> owned;
  std::vector<EventHandlerRef> appHandlers;
};

TEST_F(EventsTest, TravelsControlEmbedderWindowApplicationMostRecentFirst) {
  // Installed first but runs last: across targets the containment chain decides, and the order of
  // installation counts just within one target.
  install(GetApplicationEventTarget(), "app", eventNotHandledErr);
  install(GetWindowEventTarget(window), "window", eventNotHandledErr);
  install(GetControlEventTarget(outer), "outer", eventNotHandledErr);
  install(GetControlEventTarget(inner), "inner-first", eventNotHandledErr);
  install(GetControlEventTarget(inner), "inner-second", eventNotHandledErr);
  EXPECT_EQ(eventNotHandledErr, sendHit(inner));
  EXPECT_EQ("inner-second inner-first outer window app", joined());
}

TEST_F(EventsTest, AnyOtherResultEndsTheDispatchAndIsReturned) {
  const OSStatus results[] = {noErr, paramErr, 1234};
  // An error code such as paramErr ends the dispatch just as noErr does. The window's handler
  // would log its name if the event got past outer.
  for (OSStatus result : results) {
    log.clear();
    EventHandlerRef w = install(GetWindowEventTarget(window), "window", eventNotHandledErr);
    EventHandlerRef o = install(GetControlEventTarget(outer), "outer", result);
    EXPECT_EQ(result, sendHit(inner)) << "handler result " << result;
    EXPECT_EQ("outer", joined()) << "handler result " << result;
    // Each round leaves the targets empty, so the next one meets just its own pair of handlers.
    RemoveEventHandler(w);
    RemoveEventHandler(o);
  }
}

TEST_F(EventsTest, HandlersOnlySeeTheirEventTypes) {
  static const EventTypeSpec draw = {kEventClassControl, kEventControlDraw};
  // If a hit reached this handler, its name would show in the log and its noErr would change the
  // status.
  Recorder drawOnly{&log, "draw", noErr};
  EventHandlerRef ref = nullptr;
  ASSERT_EQ(noErr, InstallEventHandler(GetControlEventTarget(inner), recordingHandler, 1, &draw, &drawOnly, &ref));
  install(GetControlEventTarget(inner), "hit", eventNotHandledErr);
  EXPECT_EQ(eventNotHandledErr, sendHit(inner));
  EXPECT_EQ("hit", joined());
}

TEST_F(EventsTest, RemovedHandlersNoLongerRun) {
  EventHandlerRef a = install(GetControlEventTarget(inner), "a", eventNotHandledErr);
  install(GetControlEventTarget(inner), "b", eventNotHandledErr);
  EXPECT_EQ(noErr, RemoveEventHandler(a));
  EXPECT_EQ(paramErr, RemoveEventHandler(a)) << "a second removal must be refused";
  sendHit(inner);
  EXPECT_EQ("b", joined());
}

// Removes another registration while the dispatch is under way.
struct Remover {
  std::vector<std::string> *log;
  EventHandlerRef victim;
};
// Passes the event on, so that the dispatch goes as far as the target where the victim was
// registered.
OSStatus removingHandler(EventHandlerCallRef, EventRef, void *userData) {
  auto *r = static_cast<Remover *>(userData);
  r->log->push_back("remover");
  RemoveEventHandler(r->victim);
  return eventNotHandledErr;
}

TEST_F(EventsTest, AHandlerRemovedDuringTheDispatchIsSkipped) {
  // The window comes after inner in the chain, so the victim is still due when the remover takes
  // it out.
  EventHandlerRef victim = install(GetWindowEventTarget(window), "victim", eventNotHandledErr);
  Remover remover{&log, victim};
  EventHandlerRef ref = nullptr;
  ASSERT_EQ(noErr, InstallEventHandler(GetControlEventTarget(inner), removingHandler, 1, &kHit, &remover, &ref));
  EXPECT_EQ(eventNotHandledErr, sendHit(inner));
  EXPECT_EQ("remover", joined());
}

// Wraps the rest of the chain between two log entries. Its own noErr, not the nested status, is
// what the sender gets.
OSStatus callingNext(EventHandlerCallRef call, EventRef event, void *userData) {
  auto *log = static_cast<std::vector<std::string> *>(userData);
  log->push_back("before");
  OSStatus next = CallNextEventHandler(call, event);
  log->push_back("after:" + std::to_string(next));
  return noErr;
}

TEST_F(EventsTest, CallNextEventHandlerRunsTheRestOfTheChainFirst) {
  install(GetWindowEventTarget(window), "window", eventNotHandledErr);
  // The 7 ends the nested dispatch at outer, so the window's handler does not run, and comes back
  // to callingNext as next.
  install(GetControlEventTarget(outer), "outer", 7);
  EventHandlerRef ref = nullptr;
  ASSERT_EQ(noErr, InstallEventHandler(GetControlEventTarget(inner), callingNext, 1, &kHit, &log, &ref));
  EXPECT_EQ(noErr, sendHit(inner));
  EXPECT_EQ("before outer after:7", joined());
}

TEST_F(EventsTest, InstallationRejectsMissingArguments) {
  // Starts as a non-null value, so the check below shows that a refused installation writes null
  // into it.
  EventHandlerRef ref = reinterpret_cast<EventHandlerRef>(1);
  EXPECT_EQ(paramErr, InstallEventHandler(nullptr, recordingHandler, 1, &kHit, nullptr, &ref));
  EXPECT_EQ(nullptr, ref);
  EXPECT_EQ(paramErr, InstallEventHandler(GetWindowEventTarget(window), nullptr, 1, &kHit, nullptr, &ref));
  EXPECT_EQ(paramErr, InstallEventHandler(GetWindowEventTarget(window), recordingHandler, 1, nullptr, nullptr, &ref));
  EXPECT_EQ(nullptr, GetControlEventTarget(nullptr));
  EXPECT_EQ(nullptr, GetWindowEventTarget(nullptr));
  EXPECT_EQ(paramErr, SendEventToEventTarget(nullptr, GetWindowEventTarget(window)));
}

TEST_F(EventsTest, DisposingAControlRemovesItsHandlers) {
  EventHandlerRef ref = install(GetControlEventTarget(inner), "inner", noErr);
  DisposeControl(inner);
  // The registration went with the control, so the old control reference gives no target and
  // removing the handler by hand is refused.
  EXPECT_EQ(nullptr, GetControlEventTarget(inner));
  EXPECT_EQ(paramErr, RemoveEventHandler(ref));
  ControlRef found = nullptr;
  EXPECT_EQ(1u, PlatformWindowGetControls(window, &found, 1)) << "only the outer pane is left";
  EXPECT_EQ(outer, found);
}

TEST(EventParameters, StoreCopyAndReportTheirTypesAndSizes) {
  EventRef event = nullptr;
  ASSERT_EQ(noErr, CreateEvent(nullptr, kEventClassCommand, kEventProcessCommand, 0, 0, &event));
  EXPECT_EQ(UInt32(kEventClassCommand), GetEventClass(event));
  EXPECT_EQ(UInt32(kEventProcessCommand), GetEventKind(event));
  HICommand command = {};
  command.commandID = FOUR_CC("help");
  ASSERT_EQ(noErr, SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command));

  HICommand got = {};
  EventParamType type = 0;
  ByteCount size = 0;
  EXPECT_EQ(noErr, GetEventParameter(event, kEventParamDirectObject, typeHICommand, &type, sizeof got, &size, &got));
  EXPECT_EQ(UInt32(typeHICommand), type);
  EXPECT_EQ(sizeof(HICommand), size);
  EXPECT_EQ(FOUR_CC("help"), got.commandID);

  // A short buffer gets the first bytes only; the full size is reported.
  UInt32 prefix[2] = {0xFFFFFFFF, 0xFFFFFFFF};
  // Eight bytes cover the first two 32-bit words of HICommand, and the command ID is the second,
  // hence prefix[1].
  EXPECT_EQ(noErr, GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, 8, &size, prefix));
  EXPECT_EQ(FOUR_CC("help"), prefix[1]);
  EXPECT_EQ(sizeof(HICommand), size);

  ControlRef control = nullptr;
  // A wrong type and an absent parameter give different errors: the direct object exists as an
  // HICommand, while no key code was set.
  EXPECT_EQ(eventParameterTypeMismatchErr, GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr,
                                                             sizeof control, nullptr, &control));
  EXPECT_EQ(eventParameterNotFoundErr,
            GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, 4, nullptr, prefix));
  // With typeWildCard, no buffer and a size of 0, the call is a pure query for the stored type and
  // length.
  EXPECT_EQ(noErr, GetEventParameter(event, kEventParamDirectObject, typeWildCard, &type, 0, &size, nullptr));
  EXPECT_EQ(UInt32(typeHICommand), type);

  // Creation gives one reference and RetainEvent a second, so two releases are needed.
  EXPECT_EQ(event, RetainEvent(event));
  ReleaseEvent(event);
  EXPECT_EQ(UInt32(kEventClassCommand), GetEventClass(event)) << "still alive after one of two releases";
  ReleaseEvent(event);
  EXPECT_EQ(0u, GetEventClass(nullptr));
}

}  // namespace
