// Print sessions and tickets: typed items with client and locked flag,
// reads that fail cleanly, string reads cut at a character boundary, the
// handle table, the write fault seam, copies and the dictionary form of
// the items that settings files keep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "PMPrinting.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace {

// Passed to most writes below through client_, and expected back in the items' client field.
const char *const kClient = "com.pmvendor.printingmanager";

using platform_test::CFText;
using platform_test::Utf8;

// One item as the enumeration reports it, copied out of the ticket.
struct Item {
  std::string key;
  PlatformTicketItemType type;
  SInt32 intValue;
  std::string stringValue;
  std::string client;
  bool locked;
  // Compares each field of Item, but Item has none for a data object: two data items that differ
  // only in their bytes are equal here.
  bool operator==(const Item &o) const {
    return key == o.key && type == o.type && intValue == o.intValue && stringValue == o.stringValue &&
           client == o.client && locked == o.locked;
  }
};

// Lets gtest print the items when two lists differ. Only integers print as numbers; an item of
// another type prints its string in quotes.
std::ostream &operator<<(std::ostream &os, const Item &i) {
  os << i.key << "=";
  if (i.type == kPlatformTicketItemSInt32)
    os << i.intValue;
  else
    os << '"' << i.stringValue << '"';
  return os << " client=" << i.client << " locked=" << i.locked;
}

std::vector<Item> itemsOf(PMTicketRef ticket) {
  std::vector<Item> items;
  // Called with no array, the function just returns the number of items, which sizes the vector
  // for the second call.
  std::vector<PlatformTicketItem> raw(PlatformTicketGetItems(ticket, nullptr, 0));
  // The second call must count the same items, or the list would be cut or padded.
  EXPECT_EQ(PlatformTicketGetItems(ticket, raw.data(), raw.size()), raw.size());
  // stringValue is null for items that are not strings; it becomes "" because a std::string cannot
  // be made from null.
  for (const PlatformTicketItem &r : raw)
    items.push_back(
        {r.key, r.type, r.intValue, r.stringValue != nullptr ? r.stringValue : "", r.client, r.locked != 0});
  return items;
}

class TicketTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(PlatformTicketCreate(&ticket_), noErr);
    // 0 must never be a real handle, since the tests pass it to mean no ticket.
    ASSERT_NE(ticket_, 0);
  }
  void TearDown() override {
    // The fault setting is not part of the ticket and would outlast it, so a test that ends early
    // must not leave it on for the next one.
    PlatformTicketFailWritesAfter(-1);
    // A test that has released the ticket itself sets ticket_ to 0 first.
    PlatformTicketRelease(ticket_);
  }
  PMTicketRef ticket_ = 0;
  CFText client_{kClient};
};

// ---- Reads ---------------------------------------------------------------

TEST_F(TicketTest, IntegerReadsFailCleanly) {
  // One item of each type, so that the integer read can be tried on both.
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), 3, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("com.orvane.Act.jopt.UID"), "501", false), noErr);
  // Gives a handle that was valid once, as opposed to 0 and to a number that was never issued.
  PMTicketRef released = 0;
  ASSERT_EQ(PlatformTicketCreate(&released), noErr);
  PlatformTicketRelease(released);

  // Each failing row differs from the first in one respect, so its status can be traced to that
  // one cause.
  struct Case {
    const char *what;
    PMTicketRef ticket;
    UInt32 nodeType, nodeIndex;
    CFStringRef key;
    OSStatus expected;
  } cases[] = {
      {"present", ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.On"), noErr},
      {"missing key", ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.Prm"), kPMKeyNotFound},
      {"string item", ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.UID"), kPMInvalidValue},
      {"no ticket", 0, 0, 0, CFSTR("com.orvane.Act.jopt.On"), kPMInvalidTicket},
      {"released ticket", released, 0, 0, CFSTR("com.orvane.Act.jopt.On"), kPMInvalidTicket},
      {"never issued", 0x7FFF0000, 0, 0, CFSTR("com.orvane.Act.jopt.On"), kPMInvalidTicket},
      {"node type 1", ticket_, 1, 0, CFSTR("com.orvane.Act.jopt.On"), paramErr},
      {"node index 1", ticket_, 0, 1, CFSTR("com.orvane.Act.jopt.On"), paramErr},
      {"NULL key", ticket_, 0, 0, nullptr, paramErr},
  };
  for (const Case &c : cases) {
    // Neither the stored 3 nor a plain 0, so any write to the output on a failed read would show.
    SInt32 value = -777;
    OSStatus status = PMTicketGetSInt32(c.ticket, c.nodeType, c.nodeIndex, c.key, &value);
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_EQ(value, status == noErr ? 3 : -777) << c.what << ": value after the read";
  }
  // Has no output to compare, so it stands outside the table.
  EXPECT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.On"), nullptr), paramErr);
}

TEST_F(TicketTest, StringReadsFailCleanly) {
  // Three items for three causes: text that is plain ASCII, an item of the wrong type, and text
  // with a character that ASCII lacks. With ASCII asked, the first reads normally and the last
  // must fail rather than lose its accent.
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("com.orvane.Act.jopt.UID"), "501", false), noErr);
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), 2, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("accent"), "caf\xC3\xA9", false), noErr);
  const CFStringEncoding utf8Encoding = CFStringGetSystemEncoding();

  struct Case {
    const char *what;
    PMTicketRef ticket;
    UInt32 nodeType;
    CFStringRef key;
    UInt32 bufferSize;
    CFStringEncoding encoding;
    OSStatus expected;
    const char *text;  // what the buffer holds afterwards
  } cases[] = {
      {"present", ticket_, 0, CFSTR("com.orvane.Act.jopt.UID"), 80, utf8Encoding, noErr, "501"},
      {"ASCII asked, ASCII held", ticket_, 0, CFSTR("com.orvane.Act.jopt.UID"), 80, kCFStringEncodingASCII, noErr,
       "501"},
      {"missing key", ticket_, 0, CFSTR("com.orvane.Act.jopt.AID"), 80, utf8Encoding, kPMKeyNotFound, "untouched"},
      {"integer item", ticket_, 0, CFSTR("com.orvane.Act.jopt.On"), 80, utf8Encoding, kPMInvalidValue, "untouched"},
      {"no ticket", 0, 0, CFSTR("com.orvane.Act.jopt.UID"), 80, utf8Encoding, kPMInvalidTicket, "untouched"},
      {"node type 2", ticket_, 2, CFSTR("com.orvane.Act.jopt.UID"), 80, utf8Encoding, paramErr, "untouched"},
      {"buffer size 0", ticket_, 0, CFSTR("com.orvane.Act.jopt.UID"), 0, utf8Encoding, paramErr, "untouched"},
      {"ASCII asked, accent held", ticket_, 0, CFSTR("accent"), 80, kCFStringEncodingASCII, kPMInvalidValue,
       "untouched"},
      {"UTF-16 asked", ticket_, 0, CFSTR("accent"), 80, kCFStringEncodingUTF16, paramErr, "untouched"},
  };
  for (const Case &c : cases) {
    char buffer[80];
    // Text rather than zeroes, so that even a lone NUL written by a failed read would be noticed.
    std::strcpy(buffer, "untouched");
    // The size comes from the row, not from the array: the row with size 0 still has a real
    // 80-byte buffer behind it, so only the stated size can cause the refusal.
    OSStatus status = PMTicketGetCString(c.ticket, c.nodeType, 0, c.key, c.bufferSize, c.encoding, buffer);
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_STREQ(buffer, c.text) << c.what;
  }
  // All else in this call is valid, so the status can come only from the missing buffer.
  EXPECT_EQ(PMTicketGetCString(ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.UID"), 80, utf8Encoding, nullptr), paramErr);
}

TEST_F(TicketTest, StringReadsCutAtACharacterBoundaryWithTheNulInside) {
  // "ab", then e-acute (2 bytes), a CJK ideograph (3 bytes) and an emoji
  // (4 bytes): 11 bytes in all.
  const std::string value = "ab\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80";
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("code"), value.c_str(), false), noErr);
  struct Case {
    UInt32 bufferSize;
    // Characters end after 1, 2, 4, 7 and 11 bytes, and one byte of the buffer goes to the NUL.
    // Size 7 leaves room for 6 bytes, which would split the ideograph, so 4 are kept; size 8
    // leaves 7 and the ideograph fits. Size 11 leaves 10, one short of the emoji's end, so 7 are
    // kept, and size 12 holds the whole text.
    size_t keptBytes;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 4}, {8, 7}, {11, 7}, {12, 11}, {16, 11}};
  for (const Case &c : cases) {
    char buffer[16];
    // Filled anew for each size, so that a byte written beyond the limit can be told from what was
    // there.
    std::memset(buffer, '#', sizeof buffer);
    // Cutting counts as success: even size 1, which holds only the NUL, returns noErr.
    ASSERT_EQ(PMTicketGetCString(ticket_, 0, 0, CFSTR("code"), c.bufferSize, kCFStringEncodingUTF8, buffer), noErr)
        << "bufferSize " << c.bufferSize;
    // Reads up to the first NUL, so this also fails if the terminator is in the wrong place.
    EXPECT_EQ(std::string(buffer), value.substr(0, c.keptBytes)) << "bufferSize " << c.bufferSize;
    EXPECT_LT(std::strlen(buffer), c.bufferSize) << "the NUL must lie inside the buffer";
    // Nothing beyond bufferSize is written.
    for (size_t i = c.bufferSize; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], '#') << "byte " << i << " past bufferSize " << c.bufferSize << " was written";
  }
}

// ---- Writes --------------------------------------------------------------

TEST_F(TicketTest, WritesRecordClientLockedFlagAndType) {
  // A negative value, so that a lost sign would show.
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), -5, false), noErr);
  // Without a client the write still succeeds, and the item reports "" as its client.
  ASSERT_EQ(PMTicketSetCString(ticket_, nullptr, CFSTR("com.orvane.Act.jopt.AID"), "x\xC3\xA9", true), noErr);
  ASSERT_EQ(PMTicketSetSInt32(ticket_, CFSTR("other.client"), CFSTR("a.first"), 7, true), noErr);

  // Listed by key, not in the order of writing: "a.first" was written last but comes first, and
  // AID sorts before On.
  std::vector<Item> expected = {
      {"a.first", kPlatformTicketItemSInt32, 7, "", "other.client", true},
      {"com.orvane.Act.jopt.AID", kPlatformTicketItemString, 0, "x\xC3\xA9", "", true},
      {"com.orvane.Act.jopt.On", kPlatformTicketItemSInt32, -5, "", kClient, false},
  };
  EXPECT_EQ(itemsOf(ticket_), expected) << "items are listed sorted by key";

  // Asked for fewer, it fills that many and still counts them all.
  PlatformTicketItem two[3];
  // Marks the slot just past the two that are offered, to show whether the call stays within its
  // limit.
  two[2].key = "untouched";
  // Two slots are filled but 3 is returned, so a caller can see that its array was too small.
  EXPECT_EQ(PlatformTicketGetItems(ticket_, two, 2), 3u);
  EXPECT_STREQ(two[0].key, expected[0].key.c_str());
  EXPECT_STREQ(two[2].key, "untouched");
  // An invalid ticket counts as having no items; the function has no status to report it with.
  EXPECT_EQ(PlatformTicketGetItems(0, two, 3), 0u);
  EXPECT_EQ(PlatformTicketGetItems(ticket_, nullptr, 0), 3u);
}

TEST_F(TicketTest, AWriteReplacesAnUnlockedItemOfEitherType) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 1, false), noErr);
  // Same key, but another type and another client, so each of these must be replaced and not
  // merged.
  ASSERT_EQ(PMTicketSetCString(ticket_, CFSTR("second"), CFSTR("k"), "now a string", false), noErr);
  SInt32 value = 99;
  // The key exists, so the error is about the type and not kPMKeyNotFound.
  EXPECT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("k"), &value), kPMInvalidValue);
  EXPECT_EQ(value, 99);
  // One item, not two: the key alone identifies it, whatever its type or client.
  std::vector<Item> expected = {{"k", kPlatformTicketItemString, 0, "now a string", "second", false}};
  EXPECT_EQ(itemsOf(ticket_), expected);
}

TEST_F(TicketTest, ALockedItemRefusesWritesButCanBeRemoved) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 1, true), noErr);
  // Same client and type as the stored item, so the lock alone is the reason for the refusal. The
  // next line shows that a write of the other type does not get round it.
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 2, false), kPlatformTicketItemLockedErr);
  EXPECT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("k"), "2", false), kPlatformTicketItemLockedErr);
  SInt32 value = 0;
  // Confirms that the refused writes left the first value in place.
  ASSERT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("k"), &value), noErr);
  EXPECT_EQ(value, 1);

  // Removal does not look at the lock. The second call shows that the item is really gone.
  EXPECT_EQ(PlatformTicketRemoveItem(ticket_, CFSTR("k")), noErr);
  EXPECT_EQ(PlatformTicketRemoveItem(ticket_, CFSTR("k")), kPMKeyNotFound);
  EXPECT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("k"), &value), kPMKeyNotFound);
  // The lock belonged to the removed item, so the key can be written again.
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 2, false), noErr);
}

TEST_F(TicketTest, BadWritesChangeNothing) {
  // The writes run while the table is being filled, in the order of its rows; the loop below only
  // compares their statuses. All of them have run by the time the items are counted.
  struct Case {
    const char *what;
    OSStatus status;
    OSStatus expected;
  } cases[] = {
      {"int to no ticket", PMTicketSetSInt32(0, client_, CFSTR("k"), 1, false), kPMInvalidTicket},
      {"string to no ticket", PMTicketSetCString(0, client_, CFSTR("k"), "v", false), kPMInvalidTicket},
      {"NULL key", PMTicketSetSInt32(ticket_, client_, nullptr, 1, false), paramErr},
      {"empty key", PMTicketSetSInt32(ticket_, client_, CFSTR(""), 1, false), paramErr},
      {"NULL string", PMTicketSetCString(ticket_, client_, CFSTR("k"), nullptr, false), kPMInvalidValue},
      {"bytes that are not UTF-8", PMTicketSetCString(ticket_, client_, CFSTR("k"), "caf\xE9", false), kPMInvalidValue},
      {"cut UTF-8 sequence", PMTicketSetCString(ticket_, client_, CFSTR("k"), "ab\xE6\xBC", false), kPMInvalidValue},
  };
  // In the byte cases, \xE9 opens a three-byte sequence that never continues, and \xE6\xBC lacks
  // its third byte. Both are refused whole instead of being stored up to the bad byte.
  for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  // Nothing may be left behind, not even an item with an empty value under "k".
  EXPECT_EQ(PlatformTicketGetItems(ticket_, nullptr, 0), 0u);
}

TEST_F(TicketTest, HandlesAreNeverReused) {
  PMTicketRef first = 0, second = 0;
  ASSERT_EQ(PlatformTicketCreate(&first), noErr);
  ASSERT_EQ(PMTicketSetSInt32(first, client_, CFSTR("k"), 1, false), noErr);
  // Released before the second ticket is made, so that a table that reused free handles would give
  // the same number again here.
  PlatformTicketRelease(first);
  ASSERT_EQ(PlatformTicketCreate(&second), noErr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(PlatformTicketIsValid(first));
  EXPECT_TRUE(PlatformTicketIsValid(second));
  // The old handle must fail outright; if it reached the second ticket, a stale owner could change
  // a stranger's items.
  EXPECT_EQ(PMTicketSetSInt32(first, client_, CFSTR("k"), 1, false), kPMInvalidTicket);
  PlatformTicketRelease(first);  // a stale handle is ignored
  // Shows that releasing the stale handle did not take the newer ticket with it.
  EXPECT_TRUE(PlatformTicketIsValid(second));
  PlatformTicketRelease(second);
  // There is nowhere to put a handle, so the call is refused.
  EXPECT_EQ(PlatformTicketCreate(nullptr), paramErr);
}

TEST_F(TicketTest, WriteFaultSeamFailsWritesAfterTheGivenCount) {
  // The number counts the writes that may still succeed: one here, so "first" is stored and each
  // later write fails until the setting changes.
  PlatformTicketFailWritesAfter(1);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("first"), 1, false), noErr);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("second"), 2, false), kPMGeneralError);
  EXPECT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("third"), "3", false), kPMGeneralError);
  // Replacing an existing item counts as a write as well, so "first" keeps its 1 and does not
  // become 9.
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("first"), 9, false), kPMGeneralError);
  std::vector<Item> expected = {{"first", kPlatformTicketItemSInt32, 1, "", kClient, false}};
  EXPECT_EQ(itemsOf(ticket_), expected) << "failed writes must change nothing";

  // -1 switches the faults off, so the write that failed above now succeeds.
  PlatformTicketFailWritesAfter(-1);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("second"), 2, false), noErr);
  // 0 allows no write at all, so the very next one fails.
  PlatformTicketFailWritesAfter(0);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("second"), 3, false), kPMGeneralError);
}

// ---- Sessions ------------------------------------------------------------

TEST_F(TicketTest, SessionStoresTheTicketAsASigned32BitNumber) {
  PMPrintSession session = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&session), noErr);
  // A marker that is only compared and never followed as a pointer, so an output that was cleared
  // or set would differ from it.
  CFTypeRef data = reinterpret_cast<CFTypeRef>(0x1);
  EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), kPMKeyNotFound);
  EXPECT_EQ(data, reinterpret_cast<CFTypeRef>(0x1)) << "a failed lookup must leave the output alone";

  ASSERT_EQ(PlatformSessionSetTicket(session, CFSTR(kPMPrintSettingsTicketKey), ticket_), noErr);
  ASSERT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), noErr);
  // The session holds the handle wrapped in a CFNumber, so a reader has to unwrap it before using
  // it as a ticket.
  ASSERT_EQ(CFGetTypeID(data), CFNumberGetTypeID());
  SInt32 handle = 0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(data), kCFNumberSInt32Type, &handle));
  EXPECT_EQ(handle, ticket_);

  // 0 is refused when it is stored, so a reader does not find a number that is no ticket.
  EXPECT_EQ(PlatformSessionSetTicket(session, CFSTR(kPMPrinterInfoTicketKey), 0), kPMInvalidTicket);
  // Storing null removes the entry: the next read reports the key as missing and does not succeed
  // with a null value.
  EXPECT_EQ(PMSessionSetDataInSession(session, CFSTR(kPMPrintSettingsTicketKey), nullptr), noErr);
  EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), kPMKeyNotFound);

  PlatformPrintSessionRelease(session);
  EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), kPMInvalidParameter)
      << "a released session must fail, not be used";
  // The session held only a number, so releasing it leaves the ticket to its creator, here
  // TearDown.
  EXPECT_TRUE(PlatformTicketIsValid(ticket_)) << "the session does not own the ticket";
  EXPECT_EQ(PMSessionGetDataFromSession(nullptr, CFSTR("k"), &data), kPMInvalidParameter);
}

TEST_F(TicketTest, SessionRetainsWhatItStoresAndReleasesItAtTheEnd) {
  PMPrintSession session = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&session), noErr);
  SInt32 n = 42;
  CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n);
  // The starting count is measured, not assumed to be 1, and the checks below are relative to it.
  CFIndex before = CFGetRetainCount(number);
  ASSERT_EQ(PMSessionSetDataInSession(session, CFSTR("k"), number), noErr);
  EXPECT_EQ(CFGetRetainCount(number), before + 1);
  ASSERT_EQ(PMSessionSetDataInSession(session, CFSTR("k"), number), noErr);
  // The second store must balance its retain against a release of the old value, which is the same
  // object. A count of before + 2 would mean a leak.
  EXPECT_EQ(CFGetRetainCount(number), before + 1) << "storing the same value again keeps one reference";
  PlatformPrintSessionRelease(session);
  // The session's reference is gone and only the test's own remains, which the next line gives up.
  EXPECT_EQ(CFGetRetainCount(number), before);
  CFRelease(number);
}

// ---- Data items --------------------------------------------------------------

TEST_F(TicketTest, ADataItemHoldsTheDataObjectItselfAndReadsFailCleanly) {
  // Starts with a zero byte and ends with 0xFF, so handling the bytes as a C string or as UTF-8
  // would spoil them.
  const UInt8 bytes[] = {0, 1, 2, 0xFF};
  CFDataRef data = CFDataCreate(nullptr, bytes, sizeof bytes);
  ASSERT_EQ(PMTicketSetCFData(ticket_, client_, CFSTR(kPMCompiledPPDKey), data, true), noErr);
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("number"), 4, false), noErr);

  CFDataRef read = nullptr;
  ASSERT_EQ(PMTicketCopyCFData(ticket_, kPMTopLevel, kPMNodeIndexTop, CFSTR(kPMCompiledPPDKey), &read), noErr);
  EXPECT_EQ(read, data) << "the object itself, not a copy of its bytes";
  // A Copy call hands over a reference even though the object is the same one, so it must be
  // released.
  CFRelease(read);
  PlatformTicketItem item;
  // Room for one of two items: the call returns 2 and fills in the first by key, which the next
  // line checks is the data item.
  ASSERT_EQ(PlatformTicketGetItems(ticket_, &item, 1), 2u);
  EXPECT_EQ(std::string(item.key), kPMCompiledPPDKey);
  EXPECT_EQ(item.type, kPlatformTicketItemData);
  EXPECT_EQ(item.dataValue, data);
  EXPECT_EQ(item.stringValue, nullptr);
  EXPECT_TRUE(item.locked);
  // Refused even though the object is the one already stored: the lock is not about whether the
  // value changes.
  EXPECT_EQ(PMTicketSetCFData(ticket_, client_, CFSTR(kPMCompiledPPDKey), data, false), kPlatformTicketItemLockedErr);

  struct Case {
    const char *what;
    PMTicketRef ticket;
    UInt32 node;
    CFStringRef key;
    OSStatus expected;
  } cases[] = {
      {"no such key", ticket_, kPMTopLevel, CFSTR("absent"), kPMKeyNotFound},
      {"an integer item", ticket_, kPMTopLevel, CFSTR("number"), kPMInvalidValue},
      {"a bad ticket", 0, kPMTopLevel, CFSTR(kPMCompiledPPDKey), kPMInvalidTicket},
      {"another node", ticket_, 1, CFSTR(kPMCompiledPPDKey), paramErr},
  };
  for (const Case &c : cases) {
    // A fresh marker for each row, only compared, so one row's result cannot hide another's.
    CFDataRef untouched = reinterpret_cast<CFDataRef>(0x1);
    EXPECT_EQ(PMTicketCopyCFData(c.ticket, c.node, kPMNodeIndexTop, c.key, &untouched), c.expected) << c.what;
    EXPECT_EQ(untouched, reinterpret_cast<CFDataRef>(0x1)) << c.what;
  }
  EXPECT_EQ(PMTicketCopyCFData(ticket_, kPMTopLevel, kPMNodeIndexTop, CFSTR(kPMCompiledPPDKey), nullptr), paramErr);
  // A null value is a bad value, as with strings, and does not remove the item.
  EXPECT_EQ(PMTicketSetCFData(ticket_, client_, CFSTR("other"), nullptr, false), kPMInvalidValue);
  // A string disguised as data by the cast: the call has to check the object's real type at run
  // time.
  EXPECT_EQ(PMTicketSetCFData(ticket_, client_, CFSTR("other"), reinterpret_cast<CFDataRef>(CFSTR("text")), false),
            kPMInvalidValue);

  // The ticket keeps the object alive, and a copy shares it.
  PMTicketRef copy = 0;
  ASSERT_EQ(PlatformTicketCreateCopy(ticket_, &copy), noErr);
  // Gives up the test's own reference and then the original ticket, so that only the copy can
  // still be keeping the data alive.
  CFRelease(data);
  PlatformTicketRelease(ticket_);
  // Keeps TearDown from being handed the released handle.
  ticket_ = 0;
  ASSERT_EQ(PMTicketCopyCFData(copy, kPMTopLevel, kPMNodeIndexTop, CFSTR(kPMCompiledPPDKey), &read), noErr);
  // Length first, so that the index 3 on the next line is within the data.
  ASSERT_EQ(CFDataGetLength(read), 4);
  EXPECT_EQ(CFDataGetBytePtr(read)[3], 0xFF);
  CFRelease(read);
  PlatformTicketRelease(copy);
}

TEST_F(TicketTest, TheDictionaryFormLeavesDataItemsOut) {
  const UInt8 bytes[] = {7};
  CFDataRef data = CFDataCreate(nullptr, bytes, sizeof bytes);
  ASSERT_EQ(PMTicketSetCFData(ticket_, client_, CFSTR(kPMCompiledPPDKey), data, false), noErr);
  // The ticket has its own reference, so the test can drop this one at once.
  CFRelease(data);
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("number"), 4, false), noErr);
  CFDictionaryRef items = PlatformTicketCopyItemsDictionary(ticket_);
  ASSERT_NE(items, nullptr);
  // Two items were written, but only the number is counted; the next line makes sure that it is
  // the one that stayed.
  EXPECT_EQ(CFDictionaryGetCount(items), 1);
  EXPECT_NE(CFDictionaryGetValue(items, CFSTR("number")), nullptr);
  CFRelease(items);
}

// ---- Copies and the dictionary form ----------------------------------------

TEST_F(TicketTest, ACopyHoldsEveryItemAndLivesOnItsOwn) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), 3, false), noErr);
  // Without a client and locked, so that the comparison below also covers those two fields.
  ASSERT_EQ(PMTicketSetCString(ticket_, nullptr, CFSTR("locked text"), "x", true), noErr);
  PMTicketRef copy = 0;
  ASSERT_EQ(PlatformTicketCreateCopy(ticket_, &copy), noErr);
  EXPECT_NE(copy, ticket_);
  // Compared before either ticket changes, and over type, value, client and lock as well as the
  // keys.
  EXPECT_EQ(itemsOf(copy), itemsOf(ticket_));

  // A change to one is no change to the other, and the lock came along.
  ASSERT_EQ(PMTicketSetSInt32(copy, client_, CFSTR("com.orvane.Act.jopt.On"), 1, false), noErr);
  EXPECT_EQ(PMTicketSetCString(copy, client_, CFSTR("locked text"), "y", false), kPlatformTicketItemLockedErr);
  SInt32 on = 0;
  // The copy now holds 1, so reading 3 here shows that the two do not share their items.
  ASSERT_EQ(PMTicketGetSInt32(ticket_, kPMTopLevel, kPMNodeIndexTop, CFSTR("com.orvane.Act.jopt.On"), &on), noErr);
  EXPECT_EQ(on, 3);
  PlatformTicketRelease(copy);

  // An arbitrary value that must survive the failed copy.
  PMTicketRef untouched = 12345;
  EXPECT_EQ(PlatformTicketCreateCopy(0, &untouched), kPMInvalidTicket);
  EXPECT_EQ(untouched, 12345);
  EXPECT_EQ(PlatformTicketCreateCopy(ticket_, nullptr), paramErr);
}

TEST_F(TicketTest, TheDictionaryFormKeepsEveryItem) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), 3, false), noErr);
  // The lowest 32-bit value, written as a subtraction because 2147483648 alone does not fit an
  // int. It tests the far end of the range that the integer form must keep.
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("negative"), -2147483647 - 1, true), noErr);
  // Holds a non-ASCII letter and the characters that XML must escape, so a slip in the escaping
  // changes the text or breaks the parse.
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("com.orvane.Act.jopt.UID"), "J\xC3\xBCrgen <&> \"x\"", false),
            noErr);
  // Both the text and the client are empty; they must come back as empty strings and the item must
  // not be dropped.
  ASSERT_EQ(PMTicketSetCString(ticket_, nullptr, CFSTR("empty"), "", false), noErr);
  // Text XML cannot hold: control characters, U+FFFE and U+FFFF, a return.
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("unusual"), "a\x01\x1B[2J\xEF\xBF\xBE\xEF\xBF\xBF\r\n", false),
            noErr);

  CFDictionaryRef items = PlatformTicketCopyItemsDictionary(ticket_);
  ASSERT_NE(items, nullptr);
  // Five writes, five entries: locked items are included as well as unlocked ones.
  EXPECT_EQ(CFDictionaryGetCount(items), 5);
  // Through the XML form and back, as a settings file holds it.
  CFDataRef xml = CFPropertyListCreateXMLData(nullptr, items);
  ASSERT_NE(xml, nullptr);
  // Parsing the bytes again gives new objects, so the ticket made below cannot lean on the
  // dictionary it came from.
  CFPropertyListRef reread = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, nullptr);
  ASSERT_NE(reread, nullptr);
  PMTicketRef loaded = 0;
  CFStringRef error = nullptr;
  ASSERT_EQ(PlatformTicketCreateFromItemsDictionary(static_cast<CFDictionaryRef>(reread), &loaded, &error), noErr)
      << Utf8(error);
  EXPECT_NE(loaded, ticket_);
  // Compares the whole lists, so a change in any value, client or lock along the way fails here.
  EXPECT_EQ(itemsOf(loaded), itemsOf(ticket_));
  PlatformTicketRelease(loaded);
  // The list needs a single element type, hence the casts; reread has a fitting one already.
  for (CFTypeRef made : {static_cast<CFTypeRef>(items), static_cast<CFTypeRef>(xml), reread}) CFRelease(made);

  // There is no status to return, so an invalid ticket gives null and not an empty dictionary.
  EXPECT_EQ(PlatformTicketCopyItemsDictionary(0), nullptr);
}

// Leaves the plist element open; each case adds its dictionary and the closing tag.
const char *const kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// One entry with the four keys Type, Value, Client and Locked. The value goes in as raw XML, so a
// case can pair a type with an element that does not belong to it, such as "Integer" with a string
// element.
std::string item(const std::string &key, const std::string &type, const std::string &value) {
  return "<key>" + key + "</key><dict><key>Type</key><string>" + type + "</string><key>Value</key>" + value +
         "<key>Client</key><string>c</string><key>Locked</key><false/></dict>";
}

TEST_F(TicketTest, ADictionaryOfAnotherShapeIsRefusedWithTheReason) {
  // Each row breaks one rule. The large integer is 2147483648, one more than the 32-bit maximum of
  // 2147483647, so it is the first value that must be refused.
  struct Case {
    const char *what;
    std::string items;  // the inside of the items dictionary
    const char *reason;
  } cases[] = {
      {"item not a dict", "<key>k</key><integer>1</integer>", "item \"k\" is not a dictionary"},
      {"item missing Locked",
       "<key>k</key><dict><key>Type</key><string>Integer</string><key>Value</key><integer>1</integer>"
       "<key>Client</key><string>c</string></dict>",
       "item \"k\" must hold exactly"},
      {"empty key", item("", "Integer", "<integer>1</integer>"), "an item key is empty"},
      {"unknown type", item("k", "Real", "<real>1.5</real>"), "unknown Type \"Real\""},
      {"integer given a string", item("k", "Integer", "<string>1</string>"), "32-bit integer"},
      {"integer too large", item("k", "Integer", "<integer>2147483648</integer>"), "32-bit integer"},
      {"string given an integer", item("k", "String", "<integer>1</integer>"), "needs a string"},
      {"string given bytes that are not UTF-8", item("k", "String", "<data>/w==</data>"), "not UTF-8 text"},
  };
  for (const Case &c : cases) {
    // A good item stands beside the bad one in each case, so the dictionary must be refused as a
    // whole and not loaded in part.
    std::string text = std::string(kPlistHead) + "<dict>" + item("fine", "Integer", "<integer>1</integer>") + c.items +
                       "</dict></plist>";
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(text.data()), CFIndex(text.size()));
    CFPropertyListRef plist = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, nullptr);
    CFRelease(data);
    // The XML itself must parse; otherwise the refusal below would say nothing about the check on
    // the items.
    ASSERT_NE(plist, nullptr) << c.what;
    PMTicketRef loaded = 12345;
    CFStringRef error = nullptr;
    EXPECT_EQ(PlatformTicketCreateFromItemsDictionary(static_cast<CFDictionaryRef>(plist), &loaded, &error),
              kPMInvalidValue)
        << c.what;
    // No half-filled ticket may be handed out, so the marker has to survive.
    EXPECT_EQ(loaded, 12345) << c.what << ": output must be untouched";
    // Looks for a part of the message only, so that the wording around it can change without
    // breaking the test.
    EXPECT_NE(Utf8(error).find(c.reason), std::string::npos)
        << c.what << ": got \"" << Utf8(error) << "\", expected it to mention \"" << c.reason << "\"";
    // The message belongs to the caller.
    if (error != nullptr) CFRelease(error);
    CFRelease(plist);
  }
  PMTicketRef loaded = 12345;
  // A valid object of another type behind a cast, so the type has to be checked before it is read
  // as a dictionary. Passing null for the error shows that the message is optional even when the
  // call fails.
  CFArrayRef notADictionary = CFArrayCreate(nullptr, nullptr, 0, &kCFTypeArrayCallBacks);
  EXPECT_EQ(
      PlatformTicketCreateFromItemsDictionary(reinterpret_cast<CFDictionaryRef>(notADictionary), &loaded, nullptr),
      kPMInvalidValue);
  CFRelease(notADictionary);
  // No dictionary at all is a bad argument and gets paramErr, unlike a dictionary with bad
  // content.
  EXPECT_EQ(PlatformTicketCreateFromItemsDictionary(nullptr, &loaded, nullptr), paramErr);
  EXPECT_EQ(loaded, 12345);
}

}  // namespace
