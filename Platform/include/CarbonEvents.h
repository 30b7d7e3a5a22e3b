/*
 * CarbonEvents.h - events, event targets and handlers.
 *
 * An event has a class, a kind and typed parameters.  It is sent to an
 * event target and travels up a containment chain: a control, each control
 * that embeds it, its window, then the application.  On each target the
 * most recently installed handler runs first.  A handler that returns
 * eventNotHandledErr passes the event on; any other result ends the
 * dispatch and becomes its result.
 *
 * Procedure pointers ("UPPs") are plain function pointers; making and
 * disposing of them costs nothing.
 */
#ifndef PLATFORM_CARBONEVENTS_H
#define PLATFORM_CARBONEVENTS_H

#include "CoreFoundation.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct OpaqueControlRef *ControlRef;
typedef struct OpaqueWindowPtr *WindowRef;
typedef struct OpaqueMenuRef *MenuRef;
typedef UInt16 MenuItemIndex;

typedef struct OpaqueEventRef *EventRef;
typedef struct OpaqueEventTargetRef *EventTargetRef;
typedef struct OpaqueEventHandlerRef *EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef *EventHandlerCallRef;

typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef double EventTime;
typedef UInt32 EventAttributes;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void *inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;

typedef struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
} EventTypeSpec;

/* A command: what a push button or a menu item asks the application to do. */
typedef struct HICommand {
  UInt32 attributes;
  UInt32 commandID;
  struct {
    MenuRef menuRef;
    MenuItemIndex menuItemIndex;
  } menu;
} HICommand;

enum { kHICommandFromMenu = 1u << 0, kHICommandFromControl = 1u << 1, kHICommandFromWindow = 1u << 2 };

/* Command IDs of the standard buttons (four-character codes). */
enum {
  kHICommandOK = 0x6F6B2020,     /* 'ok  ' */
  kHICommandCancel = 0x6E6F7421, /* 'not!' */
  kHICommandAppHelp = 0x61686C70 /* 'ahlp' */
};

/* Event classes and kinds. */
enum {
  kEventClassControl = 0x636E746C,  /* 'cntl' */
  kEventClassCommand = 0x636D6473,  /* 'cmds' */
  kEventClassKeyboard = 0x6B657962, /* 'keyb' */
  kEventClassWindow = 0x77696E64    /* 'wind' */
};
enum { kEventControlHit = 1, kEventControlDraw = 4 };
enum { kEventProcessCommand = 1, kEventCommandProcess = 1 };
enum { kEventRawKeyDown = 1, kEventRawKeyUp = 3 };

/* Parameter names. */
enum {
  kEventParamDirectObject = 0x2D2D2D2D,    /* '----' */
  kEventParamControlPart = 0x63707274,     /* 'cprt' */
  kEventParamKeyMacCharCodes = 0x6B636872, /* 'kchr' */
  kEventParamKeyCode = 0x6B636F64,         /* 'kcod' */
  kEventParamKeyModifiers = 0x6B6D6F64,    /* 'kmod' */
  kEventParamKeyUnicodes = 0x6B756E69      /* 'kuni' */
};

/* Parameter types. */
enum {
  typeControlRef = 0x6374726C,      /* 'ctrl' */
  typeWindowRef = 0x77696E64,       /* 'wind' */
  typeHICommand = 0x68636D64,       /* 'hcmd' */
  typeControlPartCode = 0x63707274, /* 'cprt' */
  typeChar = 0x54455854,            /* 'TEXT' */
  typeUInt32 = 0x6D61676E,          /* 'magn' */
  typeUnicodeText = 0x75747874,     /* 'utxt' */
  typeWildCard = 0x2A2A2A2A         /* '****': any type, in GetEventParameter */
};

/* A parameter exists but holds another type than the one asked for. */
enum { eventParameterTypeMismatchErr = -9871 };

/* ---- Handlers --------------------------------------------------------- */

/* Returns the procedure itself; nothing to dispose of. */
PLATFORM_API EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine);
PLATFORM_API void DisposeEventHandlerUPP(EventHandlerUPP userUPP);

/* Installs handler on target for numTypes event types from list.  The
 * registration is stored in *outRef when outRef is given; it lasts until
 * RemoveEventHandler or until the target goes away.  paramErr for a NULL
 * target or handler, or a NULL list with numTypes > 0. */
PLATFORM_API OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                                          const EventTypeSpec *list, void *userData, EventHandlerRef *outRef);
/* Removes a registration; safe during a dispatch (a removed handler is not
 * called again).  paramErr for a registration that no longer exists. */
PLATFORM_API OSStatus RemoveEventHandler(EventHandlerRef handlerRef);
/* Runs the rest of the dispatch (the handlers after the current one, up the
 * chain) and returns its result; the calling handler's result then ends the
 * dispatch.  eventNotHandledErr when nothing further handles it. */
PLATFORM_API OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);

#define InstallControlEventHandler(control, handler, numTypes, list, userData, outRef) \
  InstallEventHandler(GetControlEventTarget(control), (handler), (numTypes), (list), (userData), (outRef))
#define InstallWindowEventHandler(window, handler, numTypes, list, userData, outRef) \
  InstallEventHandler(GetWindowEventTarget(window), (handler), (numTypes), (list), (userData), (outRef))
#define InstallApplicationEventHandler(handler, numTypes, list, userData, outRef) \
  InstallEventHandler(GetApplicationEventTarget(), (handler), (numTypes), (list), (userData), (outRef))

/* ---- Targets ---------------------------------------------------------- */

/* Borrowed; NULL for a NULL or disposed control or window.  The
 * application's target, the end of every chain, is never NULL. */
PLATFORM_API EventTargetRef GetControlEventTarget(ControlRef control);
PLATFORM_API EventTargetRef GetWindowEventTarget(WindowRef window);
PLATFORM_API EventTargetRef GetApplicationEventTarget(void);

/* ---- Events ----------------------------------------------------------- */

/* Makes an event with no parameters, retain count 1; release it with
 * ReleaseEvent.  paramErr when outEvent is NULL. */
PLATFORM_API OSStatus CreateEvent(CFAllocatorRef allocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                                  EventAttributes inAttributes, EventRef *outEvent);
/* Adds a reference and returns the event; ReleaseEvent drops one and frees
 * the event at the last. */
PLATFORM_API EventRef RetainEvent(EventRef inEvent);
PLATFORM_API void ReleaseEvent(EventRef inEvent);
/* 0 for a NULL event. */
PLATFORM_API UInt32 GetEventClass(EventRef inEvent);
PLATFORM_API UInt32 GetEventKind(EventRef inEvent);

/* Copies a parameter into outData: at most inBufferSize bytes, the full
 * size reported in *outActualSize.  inDesiredType must match the stored
 * type (or be typeWildCard).  eventParameterNotFoundErr when absent,
 * eventParameterTypeMismatchErr for another type, paramErr for a NULL
 * event; outData is untouched on failure.  outActualType and
 * outActualSize may be NULL. */
PLATFORM_API OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                                        EventParamType *outActualType, ByteCount inBufferSize, ByteCount *outActualSize,
                                        void *outData);
/* Stores a copy of inSize bytes under inName, replacing what was there.
 * paramErr for a NULL event or missing data. */
PLATFORM_API OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType,
                                        ByteCount inSize, const void *inData);

/* Dispatches inEvent along the chain that starts at inTarget and returns
 * the result of the handler that consumed it, or eventNotHandledErr.
 * paramErr for a NULL event or target. */
PLATFORM_API OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

PLATFORM_EXTERN_C_END

#endif
