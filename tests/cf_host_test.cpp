// What the host installs (sink, input pump), the fault seams, user notices
// and the Memory Manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CoreFoundation.h"
#include "MacMemory.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace {

using platform_test::Utf8;

// One notice is shown while the sink is installed and one after it is removed, so a final count of
// 1 shows that the second never reached the callback.
TEST(PlatformHost, NoticesGoToTheInstalledSink) {
  struct Seen {
    int calls = 0;
    std::string header, message;
  } seen;
  PlatformSink sink = {};
  sink.userData = &seen;
  // The lambda captures nothing, which lets it convert to a plain function pointer; its state
  // arrives through userData instead.
  sink.notice = [](void *userData, SInt16, CFStringRef header, CFStringRef message) {
    Seen *s = static_cast<Seen *>(userData);
    s->calls++;
    s->header = Utf8(header);
    s->message = Utf8(message);
  };
  PlatformSetSink(&sink);
  sink.userData = nullptr;  // the platform keeps its own copy
  ASSERT_NE(PlatformGetSink(), nullptr);
  EXPECT_EQ(PlatformGetSink()->userData, &seen);
  EXPECT_EQ(CFUserNotificationDisplayNotice(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr,
                                            CFSTR("Accounting"), CFSTR("Enter both codes."), CFSTR("OK")),
            0);
  // userData points at a local of this test, so the sink has to go before the test returns.
  PlatformSetSink(nullptr);
  EXPECT_EQ(PlatformGetSink(), nullptr);
  EXPECT_EQ(CFUserNotificationDisplayNotice(0, 0, nullptr, nullptr, nullptr, CFSTR("dropped"), CFSTR("x"), nullptr), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.header, "Accounting");
  EXPECT_EQ(seen.message, "Enter both codes.");
}

TEST(PlatformHost, InputPumpRunsUntilItRunsDry) {
  EXPECT_EQ(PlatformPumpInput(), eventLoopQuitErr) << "no pump installed";
  int left = 2;
  PlatformSetInputPump(
      [](void *userData) -> OSStatus {
        int *n = static_cast<int *>(userData);
        // The count is tested before it is lowered: with left at 2 the calls see 2, 1 and 0,
        // giving noErr, noErr and eofErr.
        return (*n)-- > 0 ? OSStatus(noErr) : OSStatus(eofErr);
      },
      &left);
  EXPECT_EQ(PlatformPumpInput(), noErr);
  EXPECT_EQ(PlatformPumpInput(), noErr);
  EXPECT_EQ(PlatformPumpInput(), eofErr);
  PlatformSetInputPump(nullptr, nullptr);
  EXPECT_EQ(PlatformPumpInput(), eventLoopQuitErr);
}

// A seam set to n lets n operations succeed and fails those after; -1 switches it off. With 3,
// calls 0 to 2 give '1' and calls 3 and 4 give '0', hence "11100". Both seams are asked in turn
// within one loop, so a shared counter would give "11000" for the allocations.
TEST(PlatformHost, FaultSeamsCountOperations) {
  struct Case {
    long after;
    const char *expect;  // 1 = the operation succeeds, 0 = it fails
  } cases[] = {{-1, "11111"}, {0, "00000"}, {1, "10000"}, {3, "11100"}};
  for (const Case &c : cases) {
    std::string allocations, writes;
    PlatformFailAllocationsAfter(c.after);
    PlatformFailFileWritesAfter(c.after);
    for (int i = 0; i < 5; i++) {
      allocations += PlatformAllocationFails() ? '0' : '1';
      writes += PlatformFileWriteFails() ? '0' : '1';
    }
    PlatformFailAllocationsAfter(-1);
    PlatformFailFileWritesAfter(-1);
    EXPECT_EQ(allocations, c.expect) << "after " << c.after;
    EXPECT_EQ(writes, c.expect) << "after " << c.after;
  }
  EXPECT_FALSE(PlatformAllocationFails());
}

TEST(MacMemory, PointersAndHandles) {
  Ptr p = NewPtrClear(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MemError(), noErr);
  for (int i = 0; i < 16; i++) ASSERT_EQ(p[i], 0);
  DisposePtr(p);
  Ptr empty = NewPtr(0);
  EXPECT_NE(empty, nullptr) << "a zero-byte block still exists";
  DisposePtr(empty);
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(MemError(), paramErr);

  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(*h, nullptr);
  EXPECT_EQ(GetHandleSize(h), 0);
  SetHandleSize(h, 5);
  EXPECT_EQ(MemError(), noErr);
  ASSERT_EQ(GetHandleSize(h), 5);
  memcpy(*h, "abcde", 5);
  HLock(h);
  Ptr lockedAt = *h;
  SetHandleSize(h, 3);  // shrinking a locked handle keeps it in place
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, lockedAt);
  // The refused request leaves the size at 3, and the same request succeeds once the handle is
  // unlocked.
  SetHandleSize(h, 4096);  // growing it would move it
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(h), 3);
  HUnlock(h);
  SetHandleSize(h, 4096);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 4096);
  EXPECT_EQ(std::string(*h, 3), "abc") << "contents survive a move";
  // Offset 4000 lies well past the 3 bytes that were kept, so it falls in the part added by
  // growing.
  EXPECT_EQ((*h)[4000], 0) << "new bytes are zero";
  DisposeHandle(h);
  EXPECT_EQ(MemError(), noErr);
}

TEST(MacMemory, AllocationsHonourTheFaultSeam) {
  PlatformFailAllocationsAfter(1);
  Ptr first = NewPtr(8);
  Ptr second = NewPtr(8);
  // MemError reports on the latest Memory Manager call, so it is saved before NewHandle replaces
  // it.
  OSErr secondError = MemError();
  Handle h = NewHandle(8);
  OSErr handleError = MemError();
  // The seam is global state, so it is switched off before the checks, where a failure could
  // otherwise leave it set for later tests.
  PlatformFailAllocationsAfter(-1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(secondError, memFullErr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(handleError, memFullErr);
  DisposePtr(first);
}

}  // namespace
