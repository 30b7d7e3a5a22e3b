// What the host installs (sink, input pump), the fault seams, and user
// notices, which go to the sink.
#include "CFInternal.h"

namespace {

bool gHasSink = false;
PlatformSink gSink;

PlatformInputPump gPump = nullptr;
void *gPumpUserData = nullptr;

long gAllocationsLeft = -1;
long gFileWritesLeft = -1;

// One step of a fault seam: true when this operation must fail.
bool faultStep(long *left) {
  if (*left < 0) return false;
  if (*left == 0) return true;
  --*left;
  return false;
}

}  // namespace

extern "C" {

void PlatformSetSink(const PlatformSink *sink) {
  gHasSink = sink != nullptr;
  gSink = sink ? *sink : PlatformSink{};
}

const PlatformSink *PlatformGetSink(void) { return gHasSink ? &gSink : nullptr; }

void PlatformSetInputPump(PlatformInputPump pump, void *userData) {
  gPump = pump;
  gPumpUserData = pump ? userData : nullptr;
}

void PlatformGetInputPump(PlatformInputPump *pump, void **userData) {
  if (pump) *pump = gPump;
  if (userData) *userData = gPumpUserData;
}

OSStatus PlatformPumpInput(void) { return gPump ? gPump(gPumpUserData) : OSStatus(eventLoopQuitErr); }

void PlatformFailAllocationsAfter(long n) { gAllocationsLeft = n < 0 ? -1 : n; }
void PlatformFailFileWritesAfter(long n) { gFileWritesLeft = n < 0 ? -1 : n; }
Boolean PlatformAllocationFails(void) { return faultStep(&gAllocationsLeft); }
Boolean PlatformFileWriteFails(void) { return faultStep(&gFileWritesLeft); }

SInt32 CFUserNotificationDisplayNotice(CFTimeInterval, CFOptionFlags flags, CFURLRef, CFURLRef, CFURLRef,
                                       CFStringRef alertHeader, CFStringRef alertMessage, CFStringRef) {
  const PlatformSink *sink = PlatformGetSink();
  if (sink && sink->notice) sink->notice(sink->userData, SInt16(flags & 3), alertHeader, alertMessage);
  return noErr;
}

}  // extern "C"
