// Print sessions and tickets: typed items with client and locked flag,
// reads that fail cleanly, string reads cut at a character boundary, the
// handle table, the write fault seam and the print-settings file form.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PMPrinting.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;

namespace {

const char *const kClient = "com.pmvendor.printingmanager";

using platform_test::CFText;
using platform_test::ReadFileBytes;
using platform_test::Utf8;
using platform_test::WriteFileBytes;

// One item as the enumeration reports it, copied out of the ticket.
struct Item {
  std::string key;
  PlatformTicketItemType type;
  SInt32 intValue;
  std::string stringValue;
  std::string client;
  bool locked;
  bool operator==(const Item &o) const {
    return key == o.key && type == o.type && intValue == o.intValue && stringValue == o.stringValue &&
           client == o.client && locked == o.locked;
  }
};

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
  ItemCount count = PlatformTicketGetItemCount(ticket);
  for (ItemCount i = 0; i < count; ++i) {
    PlatformTicketItem raw;
    if (PlatformTicketGetItemAtIndex(ticket, i, &raw) != noErr) {
      ADD_FAILURE() << "item " << i << " of " << count << " could not be read";
      break;
    }
    items.push_back({raw.key, raw.type, raw.intValue, raw.stringValue != nullptr ? raw.stringValue : "",
                     raw.client, raw.locked != 0});
  }
  return items;
}

class TicketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PlatformTicketCreate(&ticket_), noErr);
    ASSERT_NE(ticket_, 0);
  }
  void TearDown() override {
    PlatformTicketFailWritesAfter(-1);
    PlatformTicketRelease(ticket_);
  }
  PMTicketRef ticket_ = 0;
  CFText client_{kClient};
};

// ---- Reads ---------------------------------------------------------------

TEST_F(TicketTest, IntegerReadsFailCleanly) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), 3, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("com.orvane.Act.jopt.UID"), "501", false), noErr);
  PMTicketRef released = 0;
  ASSERT_EQ(PlatformTicketCreate(&released), noErr);
  PlatformTicketRelease(released);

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
    SInt32 value = -777;
    OSStatus status = PMTicketGetSInt32(c.ticket, c.nodeType, c.nodeIndex, c.key, &value);
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_EQ(value, status == noErr ? 3 : -777) << c.what << ": value after the read";
  }
  EXPECT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.On"), nullptr), paramErr);
}

TEST_F(TicketTest, StringReadsFailCleanly) {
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
    std::strcpy(buffer, "untouched");
    OSStatus status = PMTicketGetCString(c.ticket, c.nodeType, 0, c.key, c.bufferSize, c.encoding, buffer);
    EXPECT_EQ(status, c.expected) << c.what;
    EXPECT_STREQ(buffer, c.text) << c.what;
  }
  EXPECT_EQ(PMTicketGetCString(ticket_, 0, 0, CFSTR("com.orvane.Act.jopt.UID"), 80, utf8Encoding, nullptr),
            paramErr);
}

TEST_F(TicketTest, StringReadsCutAtACharacterBoundaryWithTheNulInside) {
  // "ab", then e-acute (2 bytes), a CJK ideograph (3 bytes) and an emoji
  // (4 bytes): 11 bytes in all.
  const std::string value = "ab\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80";
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("code"), value.c_str(), false), noErr);
  struct Case {
    UInt32 bufferSize;
    size_t keptBytes;
  } cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 4}, {8, 7}, {11, 7}, {12, 11}, {16, 11}};
  for (const Case &c : cases) {
    char buffer[16];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(PMTicketGetCString(ticket_, 0, 0, CFSTR("code"), c.bufferSize, kCFStringEncodingUTF8, buffer), noErr)
        << "bufferSize " << c.bufferSize;
    EXPECT_EQ(std::string(buffer), value.substr(0, c.keptBytes)) << "bufferSize " << c.bufferSize;
    EXPECT_LT(std::strlen(buffer), c.bufferSize) << "the NUL must lie inside the buffer";
    // Nothing beyond bufferSize is written.
    for (size_t i = c.bufferSize; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], '#') << "byte " << i << " past bufferSize " << c.bufferSize << " was written";
  }
}

// ---- Writes --------------------------------------------------------------

TEST_F(TicketTest, WritesRecordClientLockedFlagAndType) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), -5, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, nullptr, CFSTR("com.orvane.Act.jopt.AID"), "x\xC3\xA9", true), noErr);
  ASSERT_EQ(PMTicketSetSInt32(ticket_, CFSTR("other.client"), CFSTR("a.first"), 7, true), noErr);

  std::vector<Item> expected = {
      {"a.first", kPlatformTicketItemSInt32, 7, "", "other.client", true},
      {"com.orvane.Act.jopt.AID", kPlatformTicketItemString, 0, "x\xC3\xA9", "", true},
      {"com.orvane.Act.jopt.On", kPlatformTicketItemSInt32, -5, "", kClient, false},
  };
  EXPECT_EQ(itemsOf(ticket_), expected) << "items are listed sorted by key";

  PlatformTicketItem item;
  item.key = "untouched";
  EXPECT_EQ(PlatformTicketGetItemAtIndex(ticket_, 3, &item), paramErr);
  EXPECT_STREQ(item.key, "untouched");
  EXPECT_EQ(PlatformTicketGetItemAtIndex(0, 0, &item), kPMInvalidTicket);
  EXPECT_EQ(PlatformTicketGetItemCount(0), 0u);
}

TEST_F(TicketTest, AWriteReplacesAnUnlockedItemOfEitherType) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 1, false), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, CFSTR("second"), CFSTR("k"), "now a string", false), noErr);
  SInt32 value = 99;
  EXPECT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("k"), &value), kPMInvalidValue);
  EXPECT_EQ(value, 99);
  std::vector<Item> expected = {{"k", kPlatformTicketItemString, 0, "now a string", "second", false}};
  EXPECT_EQ(itemsOf(ticket_), expected);
}

TEST_F(TicketTest, ALockedItemRefusesWritesButCanBeRemoved) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 1, true), noErr);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 2, false), kPlatformTicketItemLockedErr);
  EXPECT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("k"), "2", false), kPlatformTicketItemLockedErr);
  SInt32 value = 0;
  ASSERT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("k"), &value), noErr);
  EXPECT_EQ(value, 1);

  EXPECT_EQ(PlatformTicketRemoveItem(ticket_, CFSTR("k")), noErr);
  EXPECT_EQ(PlatformTicketRemoveItem(ticket_, CFSTR("k")), kPMKeyNotFound);
  EXPECT_EQ(PMTicketGetSInt32(ticket_, 0, 0, CFSTR("k"), &value), kPMKeyNotFound);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 2, false), noErr);
}

TEST_F(TicketTest, BadWritesChangeNothing) {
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
      {"bytes that are not UTF-8", PMTicketSetCString(ticket_, client_, CFSTR("k"), "caf\xE9", false),
       kPMInvalidValue},
      {"cut UTF-8 sequence", PMTicketSetCString(ticket_, client_, CFSTR("k"), "ab\xE6\xBC", false), kPMInvalidValue},
  };
  for (const Case &c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_EQ(PlatformTicketGetItemCount(ticket_), 0u);
}

TEST_F(TicketTest, HandlesAreNeverReused) {
  PMTicketRef first = 0, second = 0;
  ASSERT_EQ(PlatformTicketCreate(&first), noErr);
  ASSERT_EQ(PMTicketSetSInt32(first, client_, CFSTR("k"), 1, false), noErr);
  PlatformTicketRelease(first);
  ASSERT_EQ(PlatformTicketCreate(&second), noErr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(PlatformTicketIsValid(first));
  EXPECT_TRUE(PlatformTicketIsValid(second));
  EXPECT_EQ(PMTicketSetSInt32(first, client_, CFSTR("k"), 1, false), kPMInvalidTicket);
  PlatformTicketRelease(first);  // a stale handle is ignored
  EXPECT_TRUE(PlatformTicketIsValid(second));
  PlatformTicketRelease(second);
  EXPECT_EQ(PlatformTicketCreate(nullptr), paramErr);
}

TEST_F(TicketTest, WriteFaultSeamFailsWritesAfterTheGivenCount) {
  PlatformTicketFailWritesAfter(1);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("first"), 1, false), noErr);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("second"), 2, false), kPMGeneralError);
  EXPECT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("third"), "3", false), kPMGeneralError);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("first"), 9, false), kPMGeneralError);
  std::vector<Item> expected = {{"first", kPlatformTicketItemSInt32, 1, "", kClient, false}};
  EXPECT_EQ(itemsOf(ticket_), expected) << "failed writes must change nothing";

  PlatformTicketFailWritesAfter(-1);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("second"), 2, false), noErr);
  PlatformTicketFailWritesAfter(0);
  EXPECT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("second"), 3, false), kPMGeneralError);
}

// ---- Sessions ------------------------------------------------------------

TEST_F(TicketTest, SessionStoresTheTicketAsASigned32BitNumber) {
  PMPrintSession session = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&session), noErr);
  CFTypeRef data = reinterpret_cast<CFTypeRef>(0x1);
  EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), kPMKeyNotFound);
  EXPECT_EQ(data, reinterpret_cast<CFTypeRef>(0x1)) << "a failed lookup must leave the output alone";

  ASSERT_EQ(PlatformSessionSetTicket(session, CFSTR(kPMPrintSettingsTicketKey), ticket_), noErr);
  ASSERT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), noErr);
  ASSERT_EQ(CFGetTypeID(data), CFNumberGetTypeID());
  SInt32 handle = 0;
  EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(data), kCFNumberSInt32Type, &handle));
  EXPECT_EQ(handle, ticket_);

  EXPECT_EQ(PlatformSessionSetTicket(session, CFSTR(kPMPrinterInfoTicketKey), 0), kPMInvalidTicket);
  EXPECT_EQ(PMSessionSetDataInSession(session, CFSTR(kPMPrintSettingsTicketKey), nullptr), noErr);
  EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), kPMKeyNotFound);

  PlatformPrintSessionRelease(session);
  EXPECT_EQ(PMSessionGetDataFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &data), kPMInvalidParameter)
      << "a released session must fail, not be used";
  EXPECT_TRUE(PlatformTicketIsValid(ticket_)) << "the session does not own the ticket";
  EXPECT_EQ(PMSessionGetDataFromSession(nullptr, CFSTR("k"), &data), kPMInvalidParameter);
}

TEST_F(TicketTest, SessionRetainsWhatItStoresAndReleasesItAtTheEnd) {
  PMPrintSession session = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&session), noErr);
  SInt32 n = 42;
  CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &n);
  CFIndex before = CFGetRetainCount(number);
  ASSERT_EQ(PMSessionSetDataInSession(session, CFSTR("k"), number), noErr);
  EXPECT_EQ(CFGetRetainCount(number), before + 1);
  ASSERT_EQ(PMSessionSetDataInSession(session, CFSTR("k"), number), noErr);
  EXPECT_EQ(CFGetRetainCount(number), before + 1) << "storing the same value again keeps one reference";
  PlatformPrintSessionRelease(session);
  EXPECT_EQ(CFGetRetainCount(number), before);
  CFRelease(number);
}

// ---- The file form -------------------------------------------------------

class TicketFileTest : public TicketTest {
 protected:
  void SetUp() override {
    TicketTest::SetUp();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    PlatformFailFileWritesAfter(-1);
    TicketTest::TearDown();
  }
  platform_test::TempDir temp_{"ticket_test"};
  const fs::path dir_ = temp_.path();
};

TEST_F(TicketFileTest, RoundTripKeepsEveryItemAndTheFileIsPrivate) {
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("com.orvane.Act.jopt.On"), 3, false), noErr);
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("negative"), -2147483647 - 1, true), noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, client_, CFSTR("com.orvane.Act.jopt.UID"), "J\xC3\xBCrgen <&> \"x\"", false),
            noErr);
  ASSERT_EQ(PMTicketSetCString(ticket_, nullptr, CFSTR("empty"), "", false), noErr);
  const fs::path file = dir_ / "settings.plist";

  CFStringRef error = nullptr;
  ASSERT_EQ(PlatformTicketWriteToFile(ticket_, file.c_str(), &error), noErr) << Utf8(error);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "mode " << std::oct << (st.st_mode & 0777);

  PMTicketRef loaded = 0;
  ASSERT_EQ(PlatformTicketCreateFromFile(file.c_str(), &loaded, &error), noErr) << Utf8(error);
  EXPECT_NE(loaded, ticket_);
  EXPECT_EQ(itemsOf(loaded), itemsOf(ticket_));
  EXPECT_EQ(itemsOf(loaded).size(), 4u);
  PlatformTicketRelease(loaded);
}

TEST_F(TicketFileTest, WritingOverAReadableFileMakesItPrivate) {
  const fs::path file = dir_ / "settings.plist";
  WriteFileBytes(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(PlatformTicketWriteToFile(ticket_, file.c_str(), nullptr), noErr);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "mode " << std::oct << (st.st_mode & 0777);
}

const char *const kPlistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

std::string plist(const std::string &body) { return kPlistHead + body + "\n</plist>\n"; }

std::string settings(const std::string &items) {
  return plist("<dict><key>FormatVersion</key><integer>1</integer><key>Items</key><dict>" + items +
               "</dict></dict>");
}

std::string item(const std::string &key, const std::string &type, const std::string &value) {
  return "<key>" + key + "</key><dict><key>Type</key><string>" + type + "</string><key>Value</key>" + value +
         "<key>Client</key><string>c</string><key>Locked</key><false/></dict>";
}

TEST_F(TicketFileTest, AFileOfAnotherShapeIsRefusedWithTheReasonAndLeftAsItWas) {
  struct Case {
    const char *what;
    std::string bytes;
    const char *reason;  // part of the message after "not a print-settings file: "
  } cases[] = {
      {"not XML", "this is not a property list\n", ""},
      {"truncated XML", std::string(kPlistHead) + "<dict><key>FormatVersion</key>", ""},
      {"an array", plist("<array><string>x</string></array>"), "top level is not a dictionary"},
      {"another program's plist", plist("<dict><key>CFBundleName</key><string>X</string></dict>"),
       "no FormatVersion"},
      {"a later format", plist("<dict><key>FormatVersion</key><integer>2</integer><key>Items</key><dict/></dict>"),
       "FormatVersion 2"},
      {"no items", plist("<dict><key>FormatVersion</key><integer>1</integer></dict>"), "no Items"},
      {"extra top-level key",
       plist("<dict><key>FormatVersion</key><integer>1</integer><key>Items</key><dict/><key>X</key><true/></dict>"),
       "unexpected keys"},
      {"item not a dict", settings("<key>k</key><integer>1</integer>"), "item \"k\" is not a dictionary"},
      {"item missing Locked",
       settings("<key>k</key><dict><key>Type</key><string>Integer</string><key>Value</key><integer>1</integer>"
                "<key>Client</key><string>c</string></dict>"),
       "item \"k\" must hold exactly"},
      {"unknown type", settings(item("k", "Real", "<real>1.5</real>")), "unknown Type \"Real\""},
      {"integer given a string", settings(item("k", "Integer", "<string>1</string>")), "32-bit integer"},
      {"integer too large", settings(item("k", "Integer", "<integer>2147483648</integer>")), "32-bit integer"},
      {"string given an integer", settings(item("k", "String", "<integer>1</integer>")), "needs a string"},
  };
  const fs::path file = dir_ / "settings.plist";
  for (const Case &c : cases) {
    WriteFileBytes(file, c.bytes);
    PMTicketRef loaded = 12345;
    CFStringRef error = nullptr;
    OSStatus status = PlatformTicketCreateFromFile(file.c_str(), &loaded, &error);
    EXPECT_NE(status, noErr) << c.what;
    EXPECT_EQ(loaded, 12345) << c.what << ": output must be untouched";
    std::string message = Utf8(error);
    EXPECT_NE(message.find(file.string() + ": not a print-settings file: "), std::string::npos)
        << c.what << ": got \"" << message << "\"";
    EXPECT_NE(message.find(c.reason), std::string::npos)
        << c.what << ": got \"" << message << "\", expected it to mention \"" << c.reason << "\"";
    EXPECT_EQ(ReadFileBytes(file), c.bytes) << c.what << ": the file must be left as it was";
    if (error != nullptr) CFRelease(error);
  }
}

TEST_F(TicketFileTest, AMissingFileIsNamed) {
  const fs::path file = dir_ / "absent.plist";
  PMTicketRef loaded = 12345;
  CFStringRef error = nullptr;
  EXPECT_EQ(PlatformTicketCreateFromFile(file.c_str(), &loaded, &error), fnfErr);
  EXPECT_EQ(loaded, 12345);
  EXPECT_EQ(Utf8(error), file.string() + ": no such file");
  if (error != nullptr) CFRelease(error);
  EXPECT_FALSE(fs::exists(file));

  EXPECT_NE(PlatformTicketCreateFromFile(dir_.c_str(), &loaded, nullptr), noErr) << "a folder is not a file";
  EXPECT_EQ(loaded, 12345);
}

TEST_F(TicketFileTest, AFailedWriteKeepsTheOldFile) {
  const fs::path file = dir_ / "settings.plist";
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 1, false), noErr);
  ASSERT_EQ(PlatformTicketWriteToFile(ticket_, file.c_str(), nullptr), noErr);
  const std::string good = ReadFileBytes(file);

  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 2, false), noErr);
  PlatformFailFileWritesAfter(0);
  CFStringRef error = nullptr;
  EXPECT_NE(PlatformTicketWriteToFile(ticket_, file.c_str(), &error), noErr);
  PlatformFailFileWritesAfter(-1);
  EXPECT_NE(Utf8(error).find(file.string()), std::string::npos) << "got \"" << Utf8(error) << "\"";
  if (error != nullptr) CFRelease(error);
  EXPECT_EQ(ReadFileBytes(file), good);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file may be left behind";
}

TEST_F(TicketFileTest, WritingABadTicketCreatesNoFile) {
  const fs::path file = dir_ / "settings.plist";
  CFStringRef error = nullptr;
  EXPECT_EQ(PlatformTicketWriteToFile(0, file.c_str(), &error), kPMInvalidTicket);
  EXPECT_NE(Utf8(error).find(file.string()), std::string::npos) << "got \"" << Utf8(error) << "\"";
  if (error != nullptr) CFRelease(error);
  EXPECT_FALSE(fs::exists(file));
}

// Makes dir refuse new entries: by its mode for an ordinary user, by the
// immutable flag for root (whom modes do not stop).  False when neither
// works here.
bool makeUnwritable(const fs::path &dir, bool on) {
  if (geteuid() != 0) return chmod(dir.c_str(), on ? 0555 : 0755) == 0;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

TEST_F(TicketFileTest, AnUnwritableFolderKeepsTheOldFile) {
  const fs::path folder = dir_ / "locked";
  fs::create_directory(folder);
  const fs::path file = folder / "settings.plist";
  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 1, false), noErr);
  ASSERT_EQ(PlatformTicketWriteToFile(ticket_, file.c_str(), nullptr), noErr);
  const std::string good = ReadFileBytes(file);
  if (!makeUnwritable(folder, true)) GTEST_SKIP() << "cannot make a folder unwritable here";
  const bool probeWritten = std::ofstream(folder / "probe").good();
  if (probeWritten) {
    makeUnwritable(folder, false);
    GTEST_SKIP() << "the folder stays writable here";
  }

  ASSERT_EQ(PMTicketSetSInt32(ticket_, client_, CFSTR("k"), 2, false), noErr);
  CFStringRef error = nullptr;
  OSStatus status = PlatformTicketWriteToFile(ticket_, file.c_str(), &error);
  makeUnwritable(folder, false);
  EXPECT_NE(status, noErr);
  EXPECT_NE(Utf8(error).find(file.string()), std::string::npos) << "got \"" << Utf8(error) << "\"";
  if (error != nullptr) CFRelease(error);
  EXPECT_EQ(ReadFileBytes(file), good);
}

}  // namespace
