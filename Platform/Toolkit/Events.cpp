// Events, handler registrations and the one dispatcher that walks the
// containment chain: the control, each embedder, the window, the
// application.

#include <algorithm>
#include <cstring>

#include "ToolkitInternal.h"

using toolkit::Keep;
using toolkit::state;

// The position a handler was called from, so that CallNextEventHandler can
// run the rest of the dispatch.
struct OpaqueEventHandlerCallRef {
  // Points into the running dispatch, and the record itself is a local of runFrom, so a call ref
  // is valid only until its handler returns.
  struct Dispatch *dispatch;
  size_t targetIndex;
  size_t handlerIndex;  // the next handler to try on that target
  // Set once the handler has run the rest of the dispatch, so that the rest runs at most once for
  // each handler call.
  bool nextCalled;
};

// One dispatch: the chain and the handlers each target had when the
// dispatch began (later installations wait for the next event).
struct Dispatch {
  EventRef event;
  std::vector<EventTargetRef> chain;
  // Runs parallel to chain: handlers[i] belongs to chain[i].
  std::vector<std::vector<EventHandlerRef>> handlers;  // most recent first
};

namespace {

bool handles(EventHandlerRef handler, EventRef event) {
  for (const EventTypeSpec &type : handler->types)
    if (type.eventClass == event->eventClass && type.eventKind == event->eventKind) return true;
  return false;
}

// Tries handlers from the given position until one returns something other than
// eventNotHandledErr. Both dispatchEvent, from 0, 0, and CallNextEventHandler, from the middle,
// enter here.
OSStatus runFrom(Dispatch &dispatch, size_t targetIndex, size_t handlerIndex) {
  // The handler index applies to the first target only; each later target starts again at its
  // newest handler.
  for (; targetIndex < dispatch.chain.size(); ++targetIndex, handlerIndex = 0) {
    const auto &list = dispatch.handlers[targetIndex];
    for (; handlerIndex < list.size(); ++handlerIndex) {
      EventHandlerRef handler = list[handlerIndex];
      // The flag is read at the moment of the call, because an earlier handler in this dispatch
      // may have removed this one after the lists were copied.
      if (handler->removed || !handles(handler, dispatch.event)) continue;
      // The position passed on is one past this handler, so that calling the next handler does not
      // re-enter the current one.
      OpaqueEventHandlerCallRef call = {&dispatch, targetIndex, handlerIndex + 1, false};
      OSStatus result = handler->proc(&call, dispatch.event, handler->userData);
      // A handler that ran the rest itself has the final word.
      if (call.nextCalled || result != eventNotHandledErr) return result;
    }
  }
  return eventNotHandledErr;
}

}  // namespace

namespace toolkit {

// A control takes precedence over a window, and with neither the target is the application's.
// dispatchEvent relies on this kind to find the next link.
void initTarget(OpaqueEventTargetRef *target, ControlRef control, WindowRef window) {
  target->kind = control ? OpaqueEventTargetRef::Control
                         : (window ? OpaqueEventTargetRef::Window : OpaqueEventTargetRef::Application);
  target->control = control;
  target->window = window;
}

void removeAllHandlers(EventTargetRef target) {
  std::vector<EventHandlerRef> list;
  // The target's list is emptied before any record is released. Marking each record as removed
  // also stops a dispatch in progress that still has it in its copied list.
  list.swap(target->handlers);
  for (EventHandlerRef handler : list) {
    handler->removed = true;
    state().handlers.erase(handler);
    release(handler);
  }
}

// Works in three steps: collect the chain, copy and retain its handlers, then run them. For a
// button in a pane the chain is button, pane, window, application. It is fixed before the first
// handler runs, so later re-embedding does not change the route.
OSStatus dispatchEvent(EventRef event, EventTargetRef start) {
  Dispatch dispatch;
  dispatch.event = event;
  std::vector<RefCounted *> kept;
  // The chain, with every object on it kept alive for the whole dispatch.
  EventTargetRef target = start;
  while (target) {
    dispatch.chain.push_back(target);
    if (target->kind == OpaqueEventTargetRef::Control) {
      ControlRef control = target->control;
      kept.push_back(control);
      // An embedder comes before the window; a control without a window goes straight to the
      // application.
      if (control->embedder)
        target = &control->embedder->target;
      else
        target = control->window ? &control->window->target : &state().applicationTarget;
    } else if (target->kind == OpaqueEventTargetRef::Window) {
      kept.push_back(target->window);
      target = &state().applicationTarget;
    } else {
      target = nullptr;
    }
  }
  // The retains must come before any handler is called, since a handler may dispose of the control
  // or window it was called for. The application target is not in kept, as it lives in the toolkit
  // state.
  for (RefCounted *object : kept) retain(object);
  for (EventTargetRef t : dispatch.chain) {
    // Installation appends to the target's list, so reading it backwards puts the newest handler
    // first.
    std::vector<EventHandlerRef> list(t->handlers.rbegin(), t->handlers.rend());
    // Without this reference, a handler that removes itself or another could free a record that
    // runFrom still reads.
    for (EventHandlerRef handler : list) retain(handler);
    dispatch.handlers.push_back(std::move(list));
  }
  OSStatus result = runFrom(dispatch, 0, 0);
  // References are given back only after runFrom is finished with the lists, one release for each
  // retain above.
  for (auto &list : dispatch.handlers)
    for (EventHandlerRef handler : list) release(handler);
  for (RefCounted *object : kept) release(object);
  return result;
}

// Sends synchronously and returns the handlers' result, or eventNotHandledErr if none took the
// event. The direct object is the control reference itself, hence the address of the pointer.
OSStatus sendControlEvent(ControlRef control, UInt32 eventClass, UInt32 eventKind) {
  EventRef event = nullptr;
  CreateEvent(nullptr, eventClass, eventKind, 0, 0, &event);
  SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(ControlRef), &control);
  OSStatus result = dispatchEvent(event, &control->target);
  ReleaseEvent(event);
  return result;
}

OSStatus sendCommand(EventTargetRef target, UInt32 commandID, UInt32 attributes) {
  HICommand command;
  // Clears the fields that are not set below, since the whole structure is copied into the event.
  std::memset(&command, 0, sizeof command);
  command.attributes = attributes;
  command.commandID = commandID;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventProcessCommand, 0, 0, &event);
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  OSStatus result = dispatchEvent(event, target);
  ReleaseEvent(event);
  return result;
}

}  // namespace toolkit

// The UPP is the plain procedure pointer, so nothing is allocated here and disposing of one has
// nothing to free.
PLATFORM_API EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine) { return userRoutine; }

PLATFORM_API void DisposeEventHandlerUPP(EventHandlerUPP) {}

// Each call makes its own record, even for a procedure already installed on the target, so that
// procedure then runs once per record. With numTypes 0 the list may be null, and the handler
// matches no event.
PLATFORM_API OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                                          const EventTypeSpec *list, void *userData, EventHandlerRef *outRef) {
  if (outRef) *outRef = nullptr;
  if (!target || !handler || (numTypes > 0 && !list)) return paramErr;
  auto *record = new OpaqueEventHandlerRef;
  record->target = target;
  record->proc = handler;
  record->types.assign(list, list + numTypes);
  record->userData = userData;
  target->handlers.push_back(record);
  // The set of installed records is what RemoveEventHandler checks a reference against.
  state().handlers.insert(record);
  if (outRef) *outRef = record;
  return noErr;
}

PLATFORM_API OSStatus RemoveEventHandler(EventHandlerRef handlerRef) {
  // The reference is looked up by its value before it is read, so removing the same handler a
  // second time returns paramErr instead of touching the old record.
  if (!handlerRef || !state().handlers.count(handlerRef)) return paramErr;
  state().handlers.erase(handlerRef);
  // A dispatch in progress may still hold this record in its copied list; the flag makes it skip
  // the handler.
  handlerRef->removed = true;
  auto &list = handlerRef->target->handlers;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (*it == handlerRef) {
      list.erase(it);
      break;
    }
  toolkit::release(handlerRef);
  return noErr;
}

PLATFORM_API OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
  // Refuses a second call from the same handler call, and any event other than the one being
  // dispatched.
  if (!inCallRef || inCallRef->nextCalled || inEvent != inCallRef->dispatch->event) return eventNotHandledErr;
  // Set before the rest runs; runFrom then takes the calling handler's result as final, even if it
  // is eventNotHandledErr.
  inCallRef->nextCalled = true;
  return runFrom(*inCallRef->dispatch, inCallRef->targetIndex, inCallRef->handlerIndex);
}

PLATFORM_API EventTargetRef GetControlEventTarget(ControlRef control) {
  return toolkit::liveControl(control) ? &control->target : nullptr;
}

PLATFORM_API EventTargetRef GetWindowEventTarget(WindowRef window) {
  return toolkit::liveWindow(window) ? &window->target : nullptr;
}

PLATFORM_API EventTargetRef GetApplicationEventTarget(void) { return &state().applicationTarget; }

// The allocator and attributes are ignored. The caller balances the creation with ReleaseEvent.
PLATFORM_API OSStatus CreateEvent(CFAllocatorRef, UInt32 inClassID, UInt32 inKind, EventTime inWhen, EventAttributes,
                                  EventRef *outEvent) {
  if (!outEvent) return paramErr;
  auto *event = new OpaqueEventRef;
  event->eventClass = inClassID;
  event->eventKind = inKind;
  event->when = inWhen;
  *outEvent = event;
  return noErr;
}

PLATFORM_API EventRef RetainEvent(EventRef inEvent) {
  if (inEvent) ++inEvent->refs;
  return inEvent;
}

PLATFORM_API void ReleaseEvent(EventRef inEvent) {
  if (inEvent && --inEvent->refs == 0) delete inEvent;
}

PLATFORM_API UInt32 GetEventClass(EventRef inEvent) { return inEvent ? inEvent->eventClass : 0; }

PLATFORM_API UInt32 GetEventKind(EventRef inEvent) { return inEvent ? inEvent->eventKind : 0; }

// A null outData asks only for the type and size. The size reported is that of the stored value,
// not of the bytes copied: an 8-byte value read into a 4-byte buffer copies 4, reports 8 and
// returns noErr.
PLATFORM_API OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                                        EventParamType *outActualType, ByteCount inBufferSize, ByteCount *outActualSize,
                                        void *outData) {
  if (!inEvent) return paramErr;
  auto it = inEvent->params.find(inName);
  if (it == inEvent->params.end()) return eventParameterNotFoundErr;
  const auto &param = it->second;
  if (inDesiredType != typeWildCard && inDesiredType != param.type) return eventParameterTypeMismatchErr;
  if (outActualType) *outActualType = param.type;
  if (outActualSize) *outActualSize = param.bytes.size();
  if (outData && !param.bytes.empty())
    std::memcpy(outData, param.bytes.data(), std::min<size_t>(inBufferSize, param.bytes.size()));
  return noErr;
}

PLATFORM_API OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                                        ByteCount inSize, const void *inData) {
  if (!inEvent || (inSize > 0 && !inData)) return paramErr;
  // Finds or creates the entry, so setting a name again replaces both its type and its bytes. The
  // data is copied, and the caller's buffer need not outlive the call.
  auto &param = inEvent->params[inName];
  param.type = inType;
  const UInt8 *bytes = static_cast<const UInt8 *>(inData);
  param.bytes.assign(bytes, bytes + inSize);
  return noErr;
}

PLATFORM_API OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
  if (!inEvent || !inTarget) return paramErr;
  return toolkit::dispatchEvent(inEvent, inTarget);
}
