// Application-modal runs, standard alerts, beeps and length-prefixed
// string comparison.

#include <algorithm>

#include "PlatformHost.h"
#include "ToolkitInternal.h"

using toolkit::liveWindow;
using toolkit::state;

// Pumps input until QuitAppModalLoopForWindow sets the window's flag, the window is disposed of,
// or the pump fails; a pump error is returned as it is.
PLATFORM_API OSStatus RunAppModalLoopForWindow(WindowRef inWindow) {
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  // A handler may dispose of the window during the loop; this reference keeps its fields valid for
  // the cleanup below.
  toolkit::Keep keep(inWindow);
  ShowWindow(inWindow);
  auto &modal = state().modalStack;
  modal.push_back(inWindow);
  ++inWindow->modalRuns;
  // Runs of one window can nest. The outer run's pending quit is put aside here and restored
  // afterwards, so the inner run neither ends early nor ends the outer one.
  const bool outerQuit = inWindow->quitRequested;
  inWindow->quitRequested = false;
  OSStatus status = noErr;
  while (!inWindow->quitRequested && !inWindow->disposed) {
    status = PlatformPumpInput();
    if (status != noErr) break;
  }
  // Disposal without a quit request is an error; a quit followed by disposal still returns noErr.
  if (status == noErr && !inWindow->quitRequested) status = errInvalidWindowRef;
  inWindow->quitRequested = outerQuit;
  --inWindow->modalRuns;
  // Searches from the back to drop this window's innermost entry: in A, B, A the last A goes. The
  // entry may already be gone.
  auto it = std::find(modal.rbegin(), modal.rend(), inWindow);
  if (it != modal.rend()) modal.erase(std::next(it).base());
  return status;
}

PLATFORM_API OSStatus QuitAppModalLoopForWindow(WindowRef inWindow) {
  if (!liveWindow(inWindow) || inWindow->modalRuns == 0) return errInvalidWindowRef;
  inWindow->quitRequested = true;
  return noErr;
}

// The alert retains both strings until DisposeDialog, which RunStandardAlert calls itself.
PLATFORM_API OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                                          const AlertStdCFStringAlertParamRec *, DialogRef *outAlert) {
  if (outAlert) *outAlert = nullptr;
  if (!error || !outAlert) return paramErr;
  auto *alert = new OpaqueDialogPtr;
  alert->type = alertType;
  alert->message = static_cast<CFStringRef>(CFRetain(error));
  alert->explanation = explanation ? static_cast<CFStringRef>(CFRetain(explanation)) : nullptr;
  *outAlert = alert;
  return noErr;
}

PLATFORM_API void DisposeDialog(DialogRef theDialog) {
  if (!theDialog) return;
  CFRelease(theDialog->message);
  if (theDialog->explanation) CFRelease(theDialog->explanation);
  delete theDialog;
}

PLATFORM_API OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP, DialogItemIndex *outItemHit) {
  if (!inAlert) return paramErr;
  const PlatformSink *sink = PlatformGetSink();
  if (sink && sink->alert) sink->alert(sink->userData, inAlert->type, inAlert->message, inAlert->explanation);
  // The alert is used up here, so the caller must not run or dispose of it again.
  DisposeDialog(inAlert);
  if (outItemHit) *outItemHit = kAlertStdAlertOKButton;
  return noErr;
}

PLATFORM_API void SysBeep(SInt16) {
  toolkit::State &s = state();
  // While a hold is on, beeps are only counted.
  if (s.beepHold > 0) {
    ++s.heldBeeps;
    return;
  }
  const PlatformSink *sink = PlatformGetSink();
  if (sink && sink->beep) sink->beep(sink->userData);
}

// Byte 0 holds the length and the text starts at byte 1. A null string sorts before a non-null
// one.
PLATFORM_API SInt16 PLstrcmp(ConstStr255Param str1, ConstStr255Param str2) {
  if (str1 == str2) return 0;
  if (!str1 || !str2) return str1 ? 1 : -1;
  const int n = std::min(str1[0], str2[0]);
  for (int i = 1; i <= n; ++i)
    if (str1[i] != str2[i]) return str1[i] < str2[i] ? -1 : 1;
  // The common part is equal, so the shorter sorts first: "ab" against "abc" gives -1.
  if (str1[0] == str2[0]) return 0;
  return str1[0] < str2[0] ? -1 : 1;
}
