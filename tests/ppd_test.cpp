// The PPD library: opening the PPD that the printer-information ticket
// names, reading main keywords as length-prefixed strings, the distinct
// failures, and the reads the host's `printer` command makes, on small
// fixtures and on real printer descriptions when the machine has any.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <xxhash.h>

#include "PMPrinting.h"
#include "PPDLib.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;

namespace {

// The trailing slash lets a bare file name be appended, and makes kFixtures + "" the folder
// itself, which two tests use as a path that cannot be read as a PPD.
const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/ppd/";

using platform_test::Utf8;

// The first byte is the length and the text follows without a terminator, so the bytes are taken
// by count and a zero byte inside would be kept.
std::string pascalToString(const unsigned char *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

// The inverse of pascalToString: "Manuf" becomes six bytes, 5 and then the letters. The length has
// one byte, so s must be at most 255 bytes long.
std::vector<unsigned char> pascal(const std::string &s) {
  std::vector<unsigned char> p(s.size() + 1);
  p[0] = static_cast<unsigned char>(s.size());
  std::copy(s.begin(), s.end(), p.begin() + 1);
  return p;
}

// A printer-information ticket naming path, released with the holder.
class PrinterInfo {
public:
  // No path at all and an empty path are different tickets: nullopt leaves the item out, while ""
  // stores an item with empty text. The opening-failure test needs both.
  explicit PrinterInfo(const std::optional<std::string> &path) {
    EXPECT_EQ(PlatformTicketCreate(&ticket_), noErr);
    if (path) {
      CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, kPMPPDFilePathKey, kCFStringEncodingUTF8);
      EXPECT_EQ(PMTicketSetCString(ticket_, CFSTR("test"), key, path->c_str(), false), noErr);
      CFRelease(key);
    }
  }
  ~PrinterInfo() { PlatformTicketRelease(ticket_); }
  // A copy would hold the same ticket and release it a second time, so the holder stays the only
  // owner.
  PrinterInfo(const PrinterInfo &) = delete;
  PrinterInfo &operator=(const PrinterInfo &) = delete;
  PMTicketRef ticket() const { return ticket_; }

private:
  PMTicketRef ticket_ = 0;
};

// An open PPD, closed with the holder.
struct OpenPPD {
  // The ticket in info is built before this body opens from it. On destruction the body of the
  // destructor runs first, so the PPD is closed while its ticket still exists.
  explicit OpenPPD(const std::string &path) : info(path) {
    status = ppdOpenCompiledPPDFromTicket(info.ticket(), &ctx, &spec);
  }
  ~OpenPPD() {
    // A failed open leaves no context to close, and the tests of failures keep such holders too.
    if (status == noErr) {
      EXPECT_EQ(ppdCloseCompiledPPDFromTicket(ctx, &spec), noErr);
    }
  }
  // The value of keyword's option 0 as the plug-in reads it, or nullopt
  // when the PPD lacks the keyword.
  std::optional<std::string> mainValue(const std::string &keyword, SInt16 option = 0) {
    std::vector<unsigned char> name = pascal(keyword);
    SInt16 index = ppdGetMainIndex(ctx, name.data());
    // A negative index is the library's answer for a keyword the PPD lacks; it must not go on to
    // the read as an index.
    if (index < 0) return std::nullopt;
    // One length byte and up to 255 bytes of text: the largest value the length byte can describe.
    unsigned char buffer[256];
    OSStatus s = ppdGetInvocationString(ctx, index, option, buffer, sizeof buffer);
    // An option index past the last appearance ends here as well, which is how expectAppearances
    // finds the end of the list.
    if (s != noErr) return std::nullopt;
    return pascalToString(buffer);
  }
  // Since PrinterInfo cannot be copied, this holder cannot be either, and so a context is closed
  // by one holder alone. Tests that pass it on do so by reference.
  PrinterInfo info;
  PPDContext ctx = nullptr;
  FSSpec spec;
  OSStatus status = -1;
};

// Expects keyword's appearances (option indexes 0, 1, ...) to be exactly
// values, in order, with nothing at the index after the last.
void expectAppearances(OpenPPD &ppd, const char *keyword, const std::vector<std::string> &values) {
  SInt16 option = 0;
  for (const std::string &value : values) {
    // The optional is compared with the string directly: a missing appearance is nullopt, which
    // equals no string, so it fails with a message instead of being dereferenced.
    EXPECT_EQ(ppd.mainValue(keyword, option), value) << keyword << " at option " << option;
    option++;
  }
  // After the loop option equals the number of values, so for two values this reads index 2 and an
  // unexpected third appearance would show.
  EXPECT_EQ(ppd.mainValue(keyword, option), std::nullopt) << keyword << " at option " << option;
}

// ---- The fixture table -----------------------------------------------------

TEST(PPDLib, FixtureTable) {
  // In the expected values nullopt means that the PPD lacks the keyword, and "" that the keyword
  // is there with an empty value. The library must keep the two apart, and also keep case and
  // trailing spaces as written.
  struct Case {
    const char *file;
    OSStatus status;
    std::optional<std::string> manufacturer;
    std::optional<std::string> nickname;
  } cases[] = {
      {"orvane.ppd", noErr, "Orvane", "Orvane Test 1000"},
      {"orvane-lowercase.ppd", noErr, "orvane", "orvane Test 1000"},
      {"orvane-trailing-space.ppd", noErr, "Orvane ", "Orvane Test 1000"},
      {"orvane-inc.ppd", noErr, "Orvane Inc", "Orvane Inc Test 1000"},
      {"empty-manufacturer.ppd", noErr, "", "Unnamed Test 1000"},
      {"no-manufacturer.ppd", noErr, std::nullopt, "Nameless Test 1000"},
      {"manufacturer-twice.ppd", noErr, "Orvane", "Orvane Test 1000"},
      {"orvane-crlf.ppd", noErr, "Orvane", "Orvane Test 1000"},
      {"other-maker.ppd", noErr, "Brightline", "Brightline LaserWriter 7"},
      {"utf8-nickname.ppd", noErr, "Orvane",
       "Orvane B\xC3\xBCrodrucker Gr\xC3\xB6\xC3\x9F"
       "e \xC3\x84\xC3\x96\xC3\x9C"},
      {"not-a-ppd.ppd", kPPDNotAPPDErr, std::nullopt, std::nullopt},
      {"does-not-exist.ppd", kPPDFileNotFoundErr, std::nullopt, std::nullopt},
      {"", kPPDFileUnreadableErr, std::nullopt, std::nullopt},  // the fixture folder itself
  };
  for (const Case &c : cases) {
    OpenPPD ppd(kFixtures + c.file);
    ASSERT_EQ(ppd.status, c.status) << c.file;
    if (c.status != noErr) {
      EXPECT_EQ(ppd.ctx, nullptr) << c.file << ": the context must be untouched on failure";
      // Without an open context there is nothing to read the keywords from, so a row that expects
      // a failure ends with the status and the untouched context.
      continue;
    }
    EXPECT_EQ(ppd.mainValue("Manufacturer"), c.manufacturer) << c.file;
    EXPECT_EQ(ppd.mainValue("NickName"), c.nickname) << c.file;
  }
}

TEST(PPDLib, AKeywordGivenTwiceKeepsBothAppearancesInFileOrder) {
  OpenPPD ppd(kFixtures + "manufacturer-twice.ppd");
  ASSERT_EQ(ppd.status, noErr);
  expectAppearances(ppd, "Manufacturer", {"Orvane", "Brightline"});
}

TEST(PPDLib, KeywordsMatchByExactName) {
  OpenPPD ppd(kFixtures + "orvane.ppd");
  ASSERT_EQ(ppd.status, noErr);
  // Each name is a near miss that a looser match would accept: ignoring case, keeping the asterisk
  // of the file's syntax, trimming spaces, or matching a prefix, of which the empty name is the
  // shortest.
  for (const char *absent : {"manufacturer", "*Manufacturer", "Manufacturer ", "Manuf", ""}) {
    std::vector<unsigned char> name = pascal(absent);
    EXPECT_LT(ppdGetMainIndex(ppd.ctx, name.data()), 0) << "\"" << absent << "\"";
  }
  EXPECT_LT(ppdGetMainIndex(ppd.ctx, nullptr), 0);
  EXPECT_EQ(ppd.mainValue("ModelName"), "Orvane Test 1000");
  EXPECT_EQ(ppd.mainValue("ColorDevice"), "False") << "an unquoted value as written";
}

TEST(PPDLib, OptionsAreMainKeywordsWhoseOptionIndexPicksAChoice) {
  OpenPPD ppd(kFixtures + "orvane.ppd");
  ASSERT_EQ(ppd.status, noErr);
  // Option 0 gives the 612 by 792 choice, option 1 the 595 by 842 one, and option 2 must give
  // nothing. The default is no option of PageSize but a main keyword of its own.
  expectAppearances(ppd, "PageSize", {"<</PageSize[612 792]>>setpagedevice", "<</PageSize[595 842]>>setpagedevice"});
  EXPECT_EQ(ppd.mainValue("DefaultPageSize"), "Letter");
}

// ---- Opening failures ------------------------------------------------------

TEST(PPDLib, TicketsThatNameNoPPDFailDistinctly) {
  PrinterInfo noPath(std::nullopt);
  // PrinterInfo can store only a string as the path, so the ticket with an integer under that key
  // is made by hand and released by hand below.
  PMTicketRef intPath = 0;
  ASSERT_EQ(PlatformTicketCreate(&intPath), noErr);
  CFStringRef key = CFStringCreateWithCString(kCFAllocatorDefault, kPMPPDFilePathKey, kCFStringEncodingUTF8);
  ASSERT_EQ(PMTicketSetSInt32(intPath, CFSTR("test"), key, 7, false), noErr);
  CFRelease(key);
  PrinterInfo emptyPath(std::string(""));

  struct Case {
    const char *what;
    PMTicketRef ticket;
    OSStatus expected;
  } cases[] = {
      {"no ticket", 0, kPMInvalidTicket},
      {"no path item", noPath.ticket(), kPPDNoFilePathErr},
      {"path item not a string", intPath, kPPDNoFilePathErr},
      {"empty path", emptyPath.ticket(), kPPDNoFilePathErr},
  };
  for (const Case &c : cases) {
    // A marker that is not null, so that a failing open that merely cleared the context would be
    // noticed too. It is only compared, never followed.
    PPDContext ctx = reinterpret_cast<PPDContext>(0x1);
    EXPECT_EQ(ppdOpenCompiledPPDFromTicket(c.ticket, &ctx, nullptr), c.expected) << c.what;
    EXPECT_EQ(ctx, reinterpret_cast<PPDContext>(0x1)) << c.what << ": the context must be untouched";
  }
  // This ticket has no path either, yet the answer is paramErr: the missing place for the context
  // is reported ahead of what the ticket lacks.
  EXPECT_EQ(ppdOpenCompiledPPDFromTicket(noPath.ticket(), nullptr, nullptr), paramErr);
  PlatformTicketRelease(intPath);

  const OSStatus statuses[] = {kPMInvalidTicket, kPPDNoFilePathErr, kPPDFileNotFoundErr, kPPDFileUnreadableErr,
                               kPPDNotAPPDErr,   kPPDBadIndexErr,   kPPDBadCompiledErr};
  std::vector<OSStatus> sorted(std::begin(statuses), std::end(statuses));
  // adjacent_find compares neighbours only, so equal statuses must first be brought side by side.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "statuses must be distinct";
  for (OSStatus s : statuses) EXPECT_NE(s, noErr);
}

TEST(PPDLib, OpeningZeroesTheFileSpecAndClosingTwiceFailsCleanly) {
  PrinterInfo info(kFixtures + "orvane.ppd");
  PPDContext ctx = nullptr;
  FSSpec spec;
  // Filling the spec with a byte other than zero shows any byte that the open leaves unwritten;
  // fresh memory might be zero by chance.
  std::memset(&spec, 0xAB, sizeof spec);
  ASSERT_EQ(ppdOpenCompiledPPDFromTicket(info.ticket(), &ctx, &spec), noErr);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&spec);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof spec, [](unsigned char b) { return b == 0; }));
  ASSERT_EQ(ppdCloseCompiledPPDFromTicket(ctx, &spec), noErr);

  // Close gets the context and not its address, so ctx still holds the old handle. The calls from
  // here on hand in that closed handle, and each must refuse it.
  EXPECT_EQ(ppdCloseCompiledPPDFromTicket(ctx, &spec), paramErr) << "a second close must not free again";
  std::vector<unsigned char> name = pascal("Manufacturer");
  EXPECT_LT(ppdGetMainIndex(ctx, name.data()), 0) << "a closed context names nothing";
  // The first byte would become the length of any value written, even of an empty one, so finding
  // 9 there afterwards shows that the refused read stored nothing.
  unsigned char buffer[8] = {9};
  EXPECT_EQ(ppdGetInvocationString(ctx, 0, 0, buffer, sizeof buffer), paramErr);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(ppdCloseCompiledPPDFromTicket(nullptr, nullptr), paramErr);
}

// ---- Reading values into a length-prefixed buffer --------------------------

TEST(PPDLib, ValuesAreCutToTheBufferAtACharacterBoundary) {
  OpenPPD ppd(kFixtures + "utf8-nickname.ppd");
  ASSERT_EQ(ppd.status, noErr);
  const std::string nick =
      "Orvane B\xC3\xBCrodrucker Gr\xC3\xB6\xC3\x9F"
      "e \xC3\x84\xC3\x96\xC3\x9C";
  std::vector<unsigned char> name = pascal("NickName");
  SInt16 index = ppdGetMainIndex(ppd.ctx, name.data());
  ASSERT_GE(index, 0);
  // "Orvane B" is 8 bytes and u-umlaut takes bytes 9 and 10 of the value.
  struct Case {
    // The size counts the length byte. Size 10 leaves room for 9 bytes of text, but the ninth is
    // only the first half of the u-umlaut, so 8 are kept; size 11 leaves 10 and the letter fits.
    // Size 1 holds the length byte alone and gives an empty string, which is still a success.
    SInt32 bufferSize;
    size_t kept;
  } cases[] = {{1, 0}, {2, 1}, {9, 8}, {10, 8}, {11, 10}, {40, nick.size()}, {300, nick.size()}};
  for (const Case &c : cases) {
    unsigned char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(ppdGetInvocationString(ppd.ctx, index, 0, buffer, c.bufferSize), noErr) << c.bufferSize;
    EXPECT_EQ(pascalToString(buffer), nick.substr(0, c.kept)) << "bufferSize " << c.bufferSize;
    // Checks the guard bytes from the first one outside the stated size. For size 300 the buffer
    // has no bytes beyond it and the loop does not run.
    for (size_t i = static_cast<size_t>(c.bufferSize); i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past bufferSize " << c.bufferSize;
  }
}

TEST(PPDLib, AValueLongerThan255BytesStopsAtTheLastWholeCharacter) {
  OpenPPD ppd(kFixtures + "long-value.ppd");
  ASSERT_EQ(ppd.status, noErr);
  // mainValue reads into 256 bytes, so here the limit comes from what a length byte can count and
  // not from a small buffer.
  std::optional<std::string> note = ppd.mainValue("OrvaneNote");
  ASSERT_TRUE(note.has_value());
  // "Orvane " (7 bytes), 100 two-byte letters, a line break, then more of
  // them: 255 bytes would split a letter, so 254 are kept.
  std::string expected = "Orvane ";
  for (int i = 0; i < 100; ++i) expected += "\xC3\xA9";
  expected += "\n";
  // The count adds up as 7 + 200 + 1 = 208 bytes up to the line break, and 23 letters of two bytes
  // bring it to 254; a 24th would need 256.
  for (int i = 0; i < 23; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(note->size(), 254u);
  EXPECT_EQ(*note, expected);
}

TEST(PPDLib, BadIndexesAndBuffersFailWithTheBufferUntouched) {
  OpenPPD ppd(kFixtures + "orvane.ppd");
  ASSERT_EQ(ppd.status, noErr);
  std::vector<unsigned char> name = pascal("Manufacturer");
  SInt16 index = ppdGetMainIndex(ppd.ctx, name.data());
  ASSERT_GE(index, 0);
  // Each row spoils one argument and leaves the others valid, so the status can be laid to that
  // argument. Bad indexes and bad buffer sizes have different statuses.
  struct Case {
    const char *what;
    SInt16 mainIndex, optionIndex;
    SInt32 bufferSize;
    OSStatus expected;
  } cases[] = {
      {"negative main index", -1, 0, 256, kPPDBadIndexErr},
      {"main index past the end", 0x7FFF, 0, 256, kPPDBadIndexErr},
      {"negative option index", index, -1, 256, kPPDBadIndexErr},
      {"option index past the end", index, 1, 256, kPPDBadIndexErr},
      {"buffer size 0", index, 0, 0, paramErr},
      {"negative buffer size", index, 0, -5, paramErr},
  };
  for (const Case &c : cases) {
    unsigned char buffer[256];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ppdGetInvocationString(ppd.ctx, c.mainIndex, c.optionIndex, buffer, c.bufferSize), c.expected) << c.what;
    // The length byte is the one that any stored value would have to change, so checking it is
    // enough to show that no value was stored.
    EXPECT_EQ(buffer[0], '#') << c.what;
  }
  EXPECT_EQ(ppdGetInvocationString(ppd.ctx, index, 0, nullptr, 256), paramErr);
}

// ---- The compiled form --------------------------------------------------------

// The compiled form of a fixture.
std::string compiledBytes(const std::string &file) {
  // Starts as null so that a failed compile can be told by the pointer. The caller then gets an
  // empty string, which the tests below rule out before they use the bytes.
  CFDataRef data = nullptr;
  EXPECT_EQ(PlatformPPDCompileFile((kFixtures + file).c_str(), &data, nullptr), noErr) << file;
  if (data == nullptr) return std::string();
  // The string takes its own copy of the bytes, so the data can be released before returning.
  std::string bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data)));
  CFRelease(data);
  return bytes;
}

// A printer-information ticket holding bytes as its compiled PPD (and, when
// given, naming a PPD file too).
class CompiledInfo {
public:
  // The bytes may be damaged or empty on purpose: they are stored as they are, and it is the open
  // that has to judge them. CFDataCreate copies them, so the string need not outlive the call.
  explicit CompiledInfo(const std::string &bytes, const char *path = nullptr) {
    EXPECT_EQ(PlatformTicketCreate(&ticket_), noErr);
    CFDataRef data =
        CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()));
    EXPECT_EQ(PMTicketSetCFData(ticket_, CFSTR("test"), CFSTR(kPMCompiledPPDKey), data, false), noErr);
    CFRelease(data);
    if (path) {
      EXPECT_EQ(PMTicketSetCString(ticket_, CFSTR("test"), CFSTR(kPMPPDFilePathKey), path, false), noErr);
    }
  }
  ~CompiledInfo() { PlatformTicketRelease(ticket_); }
  PMTicketRef ticket() const { return ticket_; }

private:
  PMTicketRef ticket_ = 0;
};

// Opens and closes a context of its own on every call, which lets the parse-count test count one
// open per call. A ticket that does not open and a keyword that is absent both give nullopt.
std::optional<std::string> valueFrom(PMTicketRef ticket, const std::string &keyword, SInt16 option = 0) {
  PPDContext ctx = nullptr;
  if (ppdOpenCompiledPPDFromTicket(ticket, &ctx, nullptr) != noErr) return std::nullopt;
  std::vector<unsigned char> name = pascal(keyword);
  SInt16 index = ppdGetMainIndex(ctx, name.data());
  unsigned char buffer[256];
  std::optional<std::string> value;
  if (index >= 0 && ppdGetInvocationString(ctx, index, option, buffer, sizeof buffer) == noErr)
    value = pascalToString(buffer);
  EXPECT_EQ(ppdCloseCompiledPPDFromTicket(ctx, nullptr), noErr);
  return value;
}

TEST(PPDLib, ACompiledPPDOpensFromTheTicketWithoutAParse) {
  std::string bytes = compiledBytes("orvane.ppd");
  ASSERT_FALSE(bytes.empty());
  // The path names another printer's PPD: what opens is the compiled one.
  CompiledInfo info(bytes, (kFixtures + "other-maker.ppd").c_str());
  // Taken after the compile above, so that any parse made there is not counted. Only differences
  // are compared, as other tests in the same process parse files as well.
  unsigned long parses = PlatformPPDGetParseCount();
  EXPECT_EQ(valueFrom(info.ticket(), "Manufacturer"), "Orvane");
  EXPECT_EQ(valueFrom(info.ticket(), "NickName"), "Orvane Test 1000");
  EXPECT_EQ(valueFrom(info.ticket(), "PageSize", 1), "<</PageSize[595 842]>>setpagedevice");
  EXPECT_EQ(valueFrom(info.ticket(), "Absent"), std::nullopt);
  EXPECT_EQ(PlatformPPDGetParseCount(), parses) << "opening a compiled PPD parses nothing";

  // The control for the count above: opening by path must raise it by one, or an unchanged count
  // would prove nothing.
  PrinterInfo pathOnly(kFixtures + "orvane.ppd");
  EXPECT_EQ(valueFrom(pathOnly.ticket(), "Manufacturer"), "Orvane");
  EXPECT_EQ(PlatformPPDGetParseCount(), parses + 1) << "a ticket that only names the file: one parse";
}

// Copies the four bytes because the offset in the string need not be aligned for a uint32_t. The
// value is in the machine's own byte order, and the caller makes sure that at + 4 is within the
// bytes.
uint32_t wordAt(const std::string &bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Recomputes the main checksum of a changed block (over the header after
// it and the main section, which ends where the header's word at 40 says
// the options section starts), so that the checks behind it are what
// refuses it.
std::string resealed(std::string bytes) {
  // The word at 40 takes bytes 40 to 43, hence the 44. When a test has changed the header, this
  // word is read from the changed block.
  size_t optionsAt = bytes.size() >= 44 ? wordAt(bytes, 40) : 0;
  // A start before 16 or past the end cannot bound the section, so the sum then runs to the end of
  // the block. This also keeps the subtraction below from going under zero for a block of at least
  // 16 bytes.
  if (optionsAt < 16 || optionsAt > bytes.size()) optionsAt = bytes.size();
  // The sum starts at 16 because the checksum itself lies in bytes 8 to 15, where the next line
  // stores it; it cannot cover itself.
  uint64_t sum = XXH3_64bits(bytes.data() + 16, optionsAt - 16);
  std::memcpy(&bytes[8], &sum, sizeof sum);
  return bytes;
}

// Works on its own copy, so good stays whole for the next row, and calls can be nested to change
// two words.
std::string withWord(std::string bytes, size_t at, uint32_t value) {
  std::memcpy(&bytes[at], &value, sizeof value);
  return bytes;
}

TEST(PPDLib, ADamagedCompiledPPDIsRefusedAndNeverRead) {
  const std::string good = compiledBytes("orvane.ppd");
  ASSERT_GT(good.size(), 100u);
  const uint32_t keywords = wordAt(good, 28), optionsAt = wordAt(good, 40);
  // The header is 96 bytes (CompiledPPD.h); the first keyword's record
  // follows, and the main section ends at the options section.
  const size_t header = 96, lookup = header + 16 * size_t(keywords);
  ASSERT_LT(optionsAt, good.size());
  // The damage goes from the outside in. Rows that are not resealed must stop at the length or the
  // checksum; the resealed ones have a valid main checksum and so reach the check they are meant
  // for. The swapped lookup entries both still name a keyword, so only their order is wrong.
  // Keywords count from 0, so the count itself is the first number that names none.
  struct Case {
    const char *what;
    std::string bytes;
    // A part of the message that only the intended check should give. The status is the same for
    // all rows, so without it a row could pass by being refused for another cause.
    const char *reason;
  } cases[] = {
      {"empty", "", "not a compiled PPD"},
      {"a PPD itself", platform_test::ReadFileBytes(kFixtures + "orvane.ppd"), "not a compiled PPD"},
      {"cut short", good.substr(0, good.size() - 1), "length"},
      {"grown", good + "x", "length"},
      {"a byte of a value changed", good.substr(0, optionsAt - 1) + "#" + good.substr(optionsAt), "checksum"},
      {"a byte of a keyword record changed", withWord(good, header + 4, wordAt(good, header + 4) + 1), "checksum"},
      {"another format version", resealed(withWord(good, 16, 1)), "version"},
      {"another byte order", resealed(withWord(good, 20, 0x04030201)), "byte order"},
      {"more keywords than it holds", resealed(withWord(good, 28, keywords + 1)), "add up"},
      {"a name outside it", resealed(withWord(good, header, 0x7FFFFFF0)), "name outside"},
      {"values outside it", resealed(withWord(good, header + 12, 0x7FFFFFF0)), "values outside"},
      {"a lookup naming no keyword", resealed(withWord(good, lookup, keywords)), "names no keyword"},
      {"a lookup out of order",
       resealed(withWord(withWord(good, lookup, wordAt(good, lookup + 4)), lookup + 4, wordAt(good, lookup))),
       "out of order"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CFStringRef error = nullptr;
    EXPECT_EQ(
        PlatformPPDCheckCompiled(reinterpret_cast<const UInt8 *>(c.bytes.data()), CFIndex(c.bytes.size()), &error),
        kPPDBadCompiledErr);
    std::string reason = error ? Utf8(error) : "";
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    if (error) CFRelease(error);
    // The ticket also names a good PPD file, so falling back to it would succeed and be seen. In
    // the empty row the item is there with no bytes, and that too counts as a compiled PPD to
    // refuse, not as a missing one.
    CompiledInfo info(c.bytes, (kFixtures + "orvane.ppd").c_str());
    PPDContext ctx = reinterpret_cast<PPDContext>(0x1);
    EXPECT_EQ(ppdOpenCompiledPPDFromTicket(info.ticket(), &ctx, nullptr), kPPDBadCompiledErr)
        << "refused, not read, and not replaced by the file it names";
    EXPECT_EQ(ctx, reinterpret_cast<PPDContext>(0x1));
  }
  // The undamaged block passes the same check, so the refusals above come from the changes made to
  // it.
  EXPECT_EQ(PlatformPPDCheckCompiled(reinterpret_cast<const UInt8 *>(good.data()), CFIndex(good.size()), nullptr),
            noErr);

  // A byte of the options section changed: the host's check (both
  // checksums) and the options' open refuse it; a reader of the main
  // keywords alone checks only theirs, and reads them.
  std::string options = good;
  // The last byte belongs to the options section, since optionsAt was asserted to be less than the
  // size. Flipping one bit changes the byte whatever it held.
  options[good.size() - 1] ^= 0x01;
  CFStringRef error = nullptr;
  EXPECT_EQ(PlatformPPDCheckCompiled(reinterpret_cast<const UInt8 *>(options.data()), CFIndex(options.size()), &error),
            kPPDBadCompiledErr);
  // The main section is intact here, so the message must name the other checksum.
  EXPECT_NE((error ? Utf8(error) : std::string()).find("options' checksum"), std::string::npos);
  if (error) CFRelease(error);
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(options.data()), CFIndex(options.size()));
  PlatformPPDOptionsRef opened = nullptr;
  EXPECT_EQ(PlatformPPDOptionsOpen(data, &opened, nullptr), kPPDBadCompiledErr);
  CFRelease(data);
  CompiledInfo mainOnly(options);
  EXPECT_EQ(valueFrom(mainOnly.ticket(), "Manufacturer"), "Orvane");

  // A byte of the main section changed: the options' open checks the header
  // and its own section alone, and opens them; the main keywords' reader
  // refuses the block.
  std::string mainChanged = good;
  // The last byte before the options section, and so the end of what the main checksum covers.
  mainChanged[optionsAt - 1] ^= 0x01;
  data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(mainChanged.data()), CFIndex(mainChanged.size()));
  EXPECT_EQ(PlatformPPDOptionsOpen(data, &opened, nullptr), noErr);
  PlatformPPDOptionsClose(opened);
  CFRelease(data);
  CompiledInfo damagedMain(mainChanged);
  PPDContext refused = nullptr;
  EXPECT_EQ(ppdOpenCompiledPPDFromTicket(damagedMain.ticket(), &refused, nullptr), kPPDBadCompiledErr);

  // An item of that key that is no data.
  PMTicketRef text = 0;
  // A string under the compiled key is refused as a bad compiled PPD. The path key behaves
  // otherwise: an integer there counts as no path at all.
  ASSERT_EQ(PlatformTicketCreate(&text), noErr);
  ASSERT_EQ(PMTicketSetCString(text, CFSTR("test"), CFSTR(kPMCompiledPPDKey), "compiled", false), noErr);
  PPDContext ctx = nullptr;
  EXPECT_EQ(ppdOpenCompiledPPDFromTicket(text, &ctx, nullptr), kPPDBadCompiledErr);
  PlatformTicketRelease(text);
}

// ---- Host-side messages ----------------------------------------------------

TEST(PPDLib, CheckFileNamesTheFileAndTheReason) {
  // A FIFO nobody writes to (an ordinary open would wait for ever) and a
  // file larger than any PPD (sparse: nothing of it is read).
  platform_test::TempDir dir("ppd_test");
  const std::string fifo = dir.path() + "/fifo.ppd", huge = dir.path() + "/huge.ppd";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  platform_test::WriteFileBytes(huge, "*PPD-Adobe: \"4.3\"\n");
  // 32 * 1024 * 1024 is 33554432, the limit that the message states, and one byte more is the
  // smallest size that must be refused. The file starts as a PPD does, so its size alone is at
  // fault.
  ASSERT_EQ(truncate(huge.c_str(), 32L * 1024 * 1024 + 1), 0);
  // Each failure must give the path as it was passed, followed by a colon, and then the reason.
  // The folder therefore appears with its trailing slash.
  struct Case {
    std::string path;
    OSStatus expected;
    std::vector<std::string> mentions;
  } cases[] = {
      {kFixtures + "orvane.ppd", noErr, {}},
      {kFixtures + "not-a-ppd.ppd", kPPDNotAPPDErr, {kFixtures + "not-a-ppd.ppd: ", "not a PPD", "line 1"}},
      {kFixtures + "absent.ppd", kPPDFileNotFoundErr, {kFixtures + "absent.ppd: ", "does not exist"}},
      {kFixtures, kPPDFileUnreadableErr, {kFixtures + ": ", "cannot be read"}},
      {fifo, kPPDFileUnreadableErr, {fifo + ": ", "not a regular file"}},
      {huge, kPPDFileUnreadableErr, {huge + ": ", "too large (more than 33554432 bytes)"}},
  };
  for (const Case &c : cases) {
    CFStringRef error = nullptr;
    EXPECT_EQ(PlatformPPDCheckFile(c.path.c_str(), &error), c.expected) << c.path;
    std::string message = error != nullptr ? Utf8(error) : "";
    if (c.expected == noErr) {
      // Success must leave the error null; there would otherwise be a string for the caller to
      // release.
      EXPECT_EQ(error, nullptr) << "got \"" << message << "\"";
    }
    for (const std::string &m : c.mentions)
      EXPECT_NE(message.find(m), std::string::npos) << "got \"" << message << "\", expected \"" << m << "\"";
    if (error != nullptr) CFRelease(error);
  }
}

TEST(PPDLib, EveryStatusHasItsOwnText) {
  std::vector<std::string> texts;
  // The unknown status has to stay last, because its text is looked up with texts.back().
  const OSStatus statuses[] = {kPMInvalidTicket, kPPDNoFilePathErr, kPPDFileNotFoundErr, kPPDFileUnreadableErr,
                               kPPDNotAPPDErr,   kPPDBadIndexErr,   kPPDBadCompiledErr,  -1};
  for (OSStatus s : statuses) {
    CFStringRef text = PlatformPPDCopyErrorString(s);
    ASSERT_NE(text, nullptr);
    texts.push_back(Utf8(text));
    CFRelease(text);
  }
  EXPECT_NE(texts.back().find("-1"), std::string::npos) << "an unknown status shows its number: " << texts.back();
  // Sorting a copy keeps texts in the order of the statuses. Equal texts end up side by side, so
  // one message shared by two statuses is found.
  std::vector<std::string> sorted = texts;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// ---- Real printer descriptions ---------------------------------------------

// The quoted value of the first "*KEYWORD: "..."" line, read without the
// library, as an independent check of what it reports.
std::optional<std::string> grepValue(const fs::path &file, const std::string &keyword) {
  std::ifstream in(file);
  std::string line;
  // getline leaves the carriage return of a CRLF file on the line, hence the optional \r before
  // the end. The keyword goes into the pattern unescaped, so it must be plain letters, and a value
  // that is unquoted or runs over several lines does not match.
  std::regex pattern("^\\*" + keyword + ":\\s*\"([^\"]*)\"\\s*\r?$");
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_match(line, m, pattern)) return m[1].str();
  return std::nullopt;
}

TEST(PPDLib, ReadsManufacturerAndNickNameOfRealPrinterDescriptions) {
  std::vector<fs::path> found;
  for (const char *root : {"/usr/share/ppd", "/usr/share/cups/model"}) {
    // With an error code the walk reports trouble here instead of throwing: a root that is missing
    // is skipped, and an error on the way ends the walk of that root with the files found so far.
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    // Only the last extension counts, so a compressed "x.ppd.gz" has ".gz" and is left out.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file() && it->path().extension() == ".ppd") found.push_back(it->path());
  }
  if (found.empty()) GTEST_SKIP() << "no printer descriptions installed on this machine";
  // Directories are listed in no fixed order. Sorting before the cut to five makes the test read
  // the same files on every run on a machine.
  std::sort(found.begin(), found.end());
  if (found.size() > 5) found.resize(5);
  for (const fs::path &file : found) {
    OpenPPD ppd(file.string());
    ASSERT_EQ(ppd.status, noErr) << file;
    std::optional<std::string> manufacturer = ppd.mainValue("Manufacturer");
    std::optional<std::string> nickname = ppd.mainValue("NickName");
    // A description without a Manufacturer line gives nullopt on both sides and passes; only
    // NickName is required, by the last check.
    EXPECT_EQ(manufacturer, grepValue(file, "Manufacturer")) << file;
    EXPECT_EQ(nickname, grepValue(file, "NickName")) << file;
    EXPECT_TRUE(nickname.has_value() && !nickname->empty()) << file << ": a real PPD has a NickName";
  }
}

}  // namespace
