/*
 * PlatformHost.h - what the host installs into the platform, and the fault
 * seams that tests use.
 *
 * The sink receives what the platform shows a person: beeps, alerts,
 * notices and help pages.  Script mode prints them as lines; the GUI shows
 * real dialogs.  With no sink installed they are dropped.
 *
 * The input pump is how modal runs get input: RunAppModalLoopForWindow
 * calls it until QuitAppModalLoopForWindow.  Each call delivers (or waits
 * for) one unit of input and returns noErr; a pump that has run dry returns
 * a non-zero status, which ends the modal run with that status.
 */
#ifndef PLATFORM_PLATFORMHOST_H
#define PLATFORM_PLATFORMHOST_H

#include "CoreFoundation.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct PlatformSink {
  void *userData;
  void (*beep)(void *userData);
  /* A standard alert: its level (0 stop, 1 note, 2 caution, 3 plain: the
   * alert's type) and its message text (explanation may be NULL). */
  void (*alert)(void *userData, SInt16 level, CFStringRef message, CFStringRef explanation);
  /* A notice: its level (as for an alert: the low bits of its flags), its
   * header and message. */
  void (*notice)(void *userData, SInt16 level, CFStringRef header, CFStringRef message);
  /* A help page: the book's name, the page as asked for, and the file it
   * resolved to inside the book's folder. */
  void (*help)(void *userData, CFStringRef bookName, CFStringRef pagePath, const char *resolvedFile);
} PlatformSink;

/* Installs a copy of *sink; NULL removes it. */
PLATFORM_API void PlatformSetSink(const PlatformSink *sink);
PLATFORM_API const PlatformSink *PlatformGetSink(void);

typedef OSStatus (*PlatformInputPump)(void *userData);
/* Installs the input pump used by modal runs; NULL removes it (a modal run
 * without a pump returns at once with eventLoopQuitErr). */
PLATFORM_API void PlatformSetInputPump(PlatformInputPump pump, void *userData);
/* The pump installed now and its user data (NULL, NULL for none), so that
 * a host may put one of its own in front of it for a while. */
PLATFORM_API void PlatformGetInputPump(PlatformInputPump *pump, void **userData);
PLATFORM_API OSStatus PlatformPumpInput(void);

/* Fault seams.  After n more successful operations every further one
 * fails; n < 0 switches the fault off (the default). */
PLATFORM_API void PlatformFailAllocationsAfter(long n);
PLATFORM_API void PlatformFailFileWritesAfter(long n);
/* True when the next allocation, or file write, must fail; counts it.  The
 * host's atomic writer (Host/HostFiles.h) asks before it writes. */
PLATFORM_API Boolean PlatformAllocationFails(void);
PLATFORM_API Boolean PlatformFileWriteFails(void);

PLATFORM_EXTERN_C_END

#endif
