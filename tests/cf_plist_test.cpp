// XML property lists: round trips of every type, the reading of a
// hand-written file, clear errors for malformed input, and atomic files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace {

using platform_test::ReadFileBytes;
using platform_test::TempDir;
using platform_test::Utf8;
using platform_test::WriteFileBytes;

// Text for failure messages. CFCopyDescription hands over a reference, so it is released once Utf8
// has copied the characters out.
std::string describe(CFTypeRef value) {
  CFStringRef d = CFCopyDescription(value);
  std::string out = Utf8(d);
  CFRelease(d);
  return out;
}

// The caller owns the result. CFDataCreate copies the bytes, so the string need not outlive the
// call; an empty string gives data of length 0.
CFDataRef dataOf(const std::string &text) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(text.data()), static_cast<CFIndex>(text.size()));
}

// Returns a list the caller must release, or null. *error is overwritten on each call and is empty
// when the parser sets no message; the null check is needed because Utf8 turns a null string into
// "<NULL>", which would look like an error text.
CFPropertyListRef parse(const std::string &xml, std::string *error) {
  CFDataRef data = dataOf(xml);
  CFStringRef message = nullptr;
  CFPropertyListRef result = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &message);
  CFRelease(data);
  *error = message ? Utf8(message) : "";
  if (message) CFRelease(message);
  return result;
}

// A dictionary holding every kind of value, nested.
CFMutableDictionaryRef makeEverything() {
  // The caller owns the dictionary. The CFType callbacks make each container retain what is put in
  // it, which is what lets this function release its own references at the end.
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // "plain" has to stay the first key added and "inner" the last: the round trip test checks the
  // order of the keys by these two.
  CFDictionarySetValue(d, CFSTR("plain"), CFSTR("hello"));
  // The & and < cannot stand as they are in XML text. The carriage return is the subtle one: an
  // XML parser turns a literal \r\n into \n, so it survives only if it is written as a character
  // reference.
  CFDictionarySetValue(d, CFSTR("escapes"), CFSTR("a & b < c > d \"q\" 'a' \t tab\nnew line\r\nreturn"));
  // The sequence starting with F0 is a four-byte one, a character beyond U+FFFF that takes two
  // units in UTF-16; the others here take two or three bytes. Both a key and a value leave ASCII.
  CFDictionarySetValue(d, CFSTR("non-ascii \xC3\xA9"), CFSTR("\xE2\x82\xAC \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"));
  CFDictionarySetValue(d, CFSTR("empty"), CFSTR(""));
  // Spaces at either end belong to the key and the value. A reader may skip white space between
  // elements but must not trim it inside <key> or <string>.
  CFDictionarySetValue(d, CFSTR("  spaced  "), CFSTR("  kept  "));
  // INT64_MIN is here because its magnitude does not fit a signed 64-bit integer, so reading the
  // digits first and negating afterwards would overflow. It must stay at index 3, where the round
  // trip test looks for it.
  SInt64 integers[] = {0, -1, 2147483647, INT64_MIN, INT64_MAX};
  CFMutableArrayRef ints = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (SInt64 v : integers) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt64Type, &v);
    CFArrayAppendValue(ints, n);
    CFRelease(n);
  }
  CFDictionarySetValue(d, CFSTR("integers"), ints);
  // 0.1 has no exact binary form and comes back equal only if enough digits are written (17
  // significant ones always suffice for a double). 2.0 has no fraction and must still be read as a
  // real; the round trip test expects it at index 4.
  double reals[] = {1.5, -0.25, 0.1, 1e300, 2.0};
  CFMutableArrayRef rs = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (double v : reals) {
    CFNumberRef n = CFNumberCreate(nullptr, kCFNumberDoubleType, &v);
    CFArrayAppendValue(rs, n);
    CFRelease(n);
  }
  CFDictionarySetValue(d, CFSTR("reals"), rs);
  CFDictionarySetValue(d, CFSTR("yes"), kCFBooleanTrue);
  CFDictionarySetValue(d, CFSTR("no"), kCFBooleanFalse);
  std::vector<UInt8> bytes;
  // Each byte value occurs once. The three lengths cover the endings of base64, which works in
  // groups of three bytes: 256 = 85 * 3 + 1 leaves one byte and ends in "==", 2 bytes end in "=",
  // and 0 bytes give no text at all.
  for (int i = 0; i < 256; i++) bytes.push_back(static_cast<UInt8>(i));
  CFDataRef all = CFDataCreate(nullptr, bytes.data(), 256);
  CFDataRef two = CFDataCreate(nullptr, bytes.data(), 2);
  CFDataRef none = CFDataCreate(nullptr, nullptr, 0);
  CFDictionarySetValue(d, CFSTR("data"), all);
  CFDictionarySetValue(d, CFSTR("data2"), two);
  CFDictionarySetValue(d, CFSTR("data0"), none);
  CFMutableDictionaryRef inner =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFMutableDictionaryRef emptyDict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFMutableArrayRef emptyArray = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFMutableArrayRef nested = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(nested, emptyDict);
  CFArrayAppendValue(nested, emptyArray);
  // The same array object is also the value of "integers". XML has no shared references, so it is
  // written twice and read back as two arrays with equal content.
  CFArrayAppendValue(nested, ints);
  CFDictionarySetValue(inner, CFSTR("nested"), nested);
  CFDictionarySetValue(d, CFSTR("inner"), inner);
  // Gives up the reference from each Create call above; the containers keep theirs, so releasing
  // the returned dictionary frees the whole tree. An object added to this function needs a place
  // in this list, unless it is a constant.
  for (CFTypeRef o : {CFTypeRef(ints), CFTypeRef(rs), CFTypeRef(all), CFTypeRef(two), CFTypeRef(none), CFTypeRef(inner),
                      CFTypeRef(emptyDict), CFTypeRef(emptyArray), CFTypeRef(nested)})
    CFRelease(o);
  return d;
}

TEST(CFPropertyList, EveryTypeRoundTripsThroughXML) {
  CFMutableDictionaryRef original = makeEverything();
  CFDataRef xml = CFPropertyListCreateXMLData(nullptr, original);
  ASSERT_NE(xml, nullptr);
  std::string text(reinterpret_cast<const char *>(CFDataGetBytePtr(xml)), static_cast<size_t>(CFDataGetLength(xml)));
  // rfind with position 0 can match only at the very start, so this is a "starts with" test. The
  // <plist> line must directly follow the XML declaration, with no DOCTYPE between them.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n", 0), 0u) << text;
  CFStringRef error = nullptr;
  CFPropertyListRef back = CFPropertyListCreateFromXMLData(nullptr, xml, kCFPropertyListImmutable, &error);
  ASSERT_NE(back, nullptr) << Utf8(error);
  EXPECT_EQ(error, nullptr);
  // CFEqual compares the content through all levels, not the addresses, since every container read
  // back is a new object.
  EXPECT_TRUE(CFEqual(back, original)) << "wrote:\n" << text << "\nread back: " << describe(back);

  // Integers stay integers and reals stay reals, keys keep their order.
  CFDictionaryRef d = static_cast<CFDictionaryRef>(back);
  // Values from CFDictionaryGetValue are borrowed: they are not released here and stay valid only
  // until back is released.
  CFArrayRef ints = static_cast<CFArrayRef>(CFDictionaryGetValue(d, CFSTR("integers")));
  CFArrayRef reals = static_cast<CFArrayRef>(CFDictionaryGetValue(d, CFSTR("reals")));
  // Index 3 is INT64_MIN and index 4 of the reals is 2.0. The kind is checked apart from CFEqual
  // because an integer 2 in place of 2.0 would have the same numeric value.
  EXPECT_FALSE(CFNumberIsFloatType(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(ints, 3))));
  EXPECT_TRUE(CFNumberIsFloatType(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(reals, 4))));
  // CFDictionaryGetKeysAndValues fills the buffer without being told its size, so it must have
  // room for the full count beforehand. The null argument leaves out the values.
  std::vector<const void *> keys(static_cast<size_t>(CFDictionaryGetCount(d)));
  CFDictionaryGetKeysAndValues(d, keys.data(), nullptr);
  EXPECT_EQ(Utf8(keys.front()), "plain");
  EXPECT_EQ(Utf8(keys.back()), "inner");
  CFRelease(back);
  CFRelease(xml);
  CFRelease(original);
}

TEST(CFPropertyList, ScalarsAndArraysAreListsToo) {
  const void *values[] = {CFSTR("one"), kCFBooleanTrue};
  CFArrayRef array = CFArrayCreate(nullptr, values, 2, &kCFTypeArrayCallBacks);
  // The top-level value need not be a dictionary: a string, an array and a boolean each stand
  // directly inside <plist>.
  for (CFTypeRef value : {CFTypeRef(CFSTR("alone")), CFTypeRef(array), CFTypeRef(kCFBooleanFalse)}) {
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, value);
    ASSERT_NE(xml, nullptr) << describe(value);
    // Null for the error means the caller wants no message; the parser has to accept that.
    CFPropertyListRef back = CFPropertyListCreateFromXMLData(nullptr, xml, 0, nullptr);
    EXPECT_TRUE(CFEqual(back, value)) << describe(value) << " came back as " << describe(back);
    if (back) CFRelease(back);
    CFRelease(xml);
  }
  CFRelease(array);
}

TEST(CFPropertyList, HandWrittenFileReads) {
  CFStringRef error = nullptr;
  std::string path = std::string(TEST_FIXTURES_DIR) + "/cf/plist/sample.plist";
  CFPropertyListRef list = PlatformPropertyListCreateFromFile(path.c_str(), &error);
  ASSERT_NE(list, nullptr) << Utf8(error);
  ASSERT_EQ(CFGetTypeID(list), CFDictionaryGetTypeID());
  CFDictionaryRef d = static_cast<CFDictionaryRef>(list);
  // The expected text holds the bare characters & and <, so entities must have been decoded by the
  // time the value is returned.
  EXPECT_EQ(Utf8(CFDictionaryGetValue(d, CFSTR("Name"))), "Caf\xC3\xA9 & Bar <1>");
  SInt32 count = 0;
  EXPECT_TRUE(
      CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(d, CFSTR("Count"))), kCFNumberSInt32Type, &count));
  EXPECT_EQ(count, 42);
  double ratio = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(d, CFSTR("Ratio"))), kCFNumberDoubleType, &ratio);
  // An exact comparison is sound here because -0.25 is a power of two and has an exact double.
  EXPECT_EQ(ratio, -0.25);
  // Compares pointers, not values: <true/> and <false/> must yield the shared boolean constants.
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("On")), kCFBooleanTrue);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("Off")), kCFBooleanFalse);
  CFDataRef bytes = static_cast<CFDataRef>(CFDictionaryGetValue(d, CFSTR("Bytes")));
  // Asserted, not merely expected, because the next line reads the byte at index 3.
  ASSERT_EQ(CFDataGetLength(bytes), 4);
  EXPECT_EQ(CFDataGetBytePtr(bytes)[3], 0xFF);
  EXPECT_EQ(Utf8(CFDictionaryGetValue(d, CFSTR("When"))), "2005-03-01T12:00:00Z");
  EXPECT_EQ(CFArrayGetCount(static_cast<CFArrayRef>(CFDictionaryGetValue(d, CFSTR("List")))), 3);
  // What is read can be changed by its owner.
  CFDictionarySetValue(const_cast<CFMutableDictionaryRef>(d), CFSTR("Added"), CFSTR("x"));
  // The eight keys looked up above plus "Added" make nine, so the fixture must hold exactly those
  // eight; a key added to it changes this number.
  EXPECT_EQ(CFDictionaryGetCount(d), 9);
  CFRelease(list);
}

TEST(CFPropertyList, MalformedInputGivesNullAndAClearError) {
  const struct {
    const char *xml;
    const char *errorPart;
  } cases[] = {
      {"", "line 1"},
      {"<plist><dict><key>a</key><string>x</dict></plist>", "mismatched tag"},
      {"<plist><dict><key>a</key></dict></plist>", "key \"a\" has no value"},
      {"<plist><dict><key>a</key><key>b</key><true/></dict></plist>", "key \"a\" has no value"},
      {"<plist><dict><string>x</string></dict></plist>", "<string> in <dict> without a <key>"},
      {"<plist><array><key>a</key></array></plist>", "<key> outside <dict>"},
      {"<plist><string>a</string><string>b</string></plist>", "more than one value"},
      {"<plist></plist>", "<plist> holds no value"},
      {"<plist><dict>text</dict></plist>", "unexpected text inside <dict>"},
      {"<plist><integer>abc</integer></plist>", "not an integer"},
      {"<plist><integer>99999999999999999999</integer></plist>", "not an integer"},
      {"<plist><integer></integer></plist>", "not an integer"},
      {"<plist><integer>-\t5</integer></plist>", "not an integer"},
      {"<plist><integer>+-5</integer></plist>", "not an integer"},
      {"<plist><real>1.5x</real></plist>", "not a number"},
      {"<plist><true>yes</true></plist>", "<true> must be empty"},
      {"<plist><data>@@@@</data></plist>", "not valid base64"},
      {"<plist><string>a<true/></string></plist>", "<true> inside <string>"},
      {"<plist><widget/></plist>", "unknown element <widget>"},
      {"<plist><array><plist/></array></plist>", "<plist> inside <array>"},
      {"<plist>\n<array>\n<integer>1</integer>\n<integer>x</integer>\n</array></plist>", "line 4"},
  };
  for (const auto &c : cases) {
    std::string error;
    CFPropertyListRef result = parse(c.xml, &error);
    // The streamed text is evaluated only when the check fails, but result is null in the passing
    // case, so the description is still guarded.
    EXPECT_EQ(result, nullptr) << c.xml << " gave " << (result ? describe(result) : "");
    EXPECT_NE(error.find(c.errorPart), std::string::npos)
        << c.xml << "\n  error: \"" << error << "\"\n  expected it to contain: \"" << c.errorPart << "\"";
    if (result) CFRelease(result);
  }
}

TEST(CFPropertyList, DeepNestingIsRefusedNotFollowed) {
  std::string xml = "<plist>";
  // None of the arrays is closed, so the input is malformed anyway. Expecting "too deep" shows
  // that the limit stopped the parser on the way down, before it reached the end of the input and
  // complained of missing tags.
  for (int i = 0; i < 2000; i++) xml += "<array>";
  std::string error;
  EXPECT_EQ(parse(xml, &error), nullptr);
  EXPECT_NE(error.find("too deep"), std::string::npos) << error;
}

TEST(CFPropertyList, ValuesThatAreNoListCannotBeWritten) {
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp"), kCFURLPOSIXPathStyle, true);
  // The array itself could be written; it is the URL inside that cannot. This checks that a
  // failure in an element makes the whole call fail instead of leaving the element out.
  const void *withURL[] = {url};
  CFArrayRef array = CFArrayCreate(nullptr, withURL, 1, &kCFTypeArrayCallBacks);
  CFMutableDictionaryRef numberKey =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The key is a boolean, whatever the variable is called. Keys are written as <key> text, so only
  // strings can serve.
  CFDictionarySetValue(numberKey, kCFBooleanTrue, CFSTR("v"));
  // Below U+0020, XML 1.0 allows only tab, line feed and carriage return, not even as character
  // references, so this string has no XML form.
  CFStringRef control = CFStringCreateWithCString(nullptr, "bell \x07", kCFStringEncodingUTF8);
  for (CFTypeRef bad :
       {CFTypeRef(url), CFTypeRef(array), CFTypeRef(numberKey), CFTypeRef(control), CFTypeRef(nullptr)}) {
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, bad);
    EXPECT_EQ(xml, nullptr) << (bad ? describe(bad) : "NULL");
    if (xml) CFRelease(xml);
  }
  for (CFTypeRef o : {CFTypeRef(url), CFTypeRef(array), CFTypeRef(numberKey), CFTypeRef(control)}) CFRelease(o);
}

// A property list's XML in a file reads back equal to it.  (Files are
// written by the host's one atomic writer, hostWriteFileAtomically.)
TEST(CFPropertyListFile, XMLInAFileReadsBackEqual) {
  TempDir dir("cf_plist_test");
  std::string path = dir.path() + "/settings.plist";
  CFMutableDictionaryRef original = makeEverything();
  CFDataRef xml = CFPropertyListCreateXMLData(nullptr, original);
  ASSERT_NE(xml, nullptr);
  // The length is passed explicitly because the bytes of a CFData are not ended by a zero.
  WriteFileBytes(path, std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(xml)),
                                   static_cast<size_t>(CFDataGetLength(xml))));
  CFRelease(xml);
  CFStringRef error = nullptr;
  CFPropertyListRef back = PlatformPropertyListCreateFromFile(path.c_str(), &error);
  ASSERT_NE(back, nullptr) << Utf8(error);
  EXPECT_TRUE(CFEqual(back, original));
  CFRelease(back);
  CFRelease(original);
}

// Whole-file reads refuse what is not a regular file without waiting on
// it (a FIFO with no writer would block an ordinary open for ever), and
// what is larger than asked for.
TEST(CFFileData, OnlyRegularFilesOfTheirSizeAreRead) {
  TempDir dir("cf_file_data_test");
  std::string file = dir.path() + "/file", fifo = dir.path() + "/fifo";
  WriteFileBytes(file, "twelve bytes");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A maxBytes of -1 sets no limit. The file holds 12 bytes: a limit of 12 still reads it, 11
  // refuses it. Only a missing file gives fnfErr; other failures to open, such as a path leading
  // through a regular file, give ioErr like the unsuitable kinds of file.
  struct Case {
    std::string path;
    long maxBytes;
    OSStatus status;
    const char *reason;
  } cases[] = {
      {file, -1, noErr, ""},
      {file, 12, noErr, ""},
      {file, 11, ioErr, "too large (more than 11 bytes)"},
      {dir.path() + "/missing", -1, fnfErr, "cannot open: No such file or directory"},
      {file + "/below", -1, ioErr, "cannot open: Not a directory"},
      {dir.path(), -1, ioErr, "not a regular file"},
      {fifo, -1, ioErr, "not a regular file"},
      {"/dev/null", -1, ioErr, "not a regular file"},
  };
  for (const Case &c : cases) {
    // Both start as null for each case, so nothing left from the case before can satisfy the
    // checks.
    CFDataRef data = nullptr;
    CFStringRef reason = nullptr;
    EXPECT_EQ(PlatformFileCopyData(c.path.c_str(), c.maxBytes, &data, &reason), c.status) << c.path;
    // On success no reason may be set, and Utf8 shows a null string as "<NULL>".
    EXPECT_EQ(Utf8(reason), c.status == noErr ? "<NULL>" : c.reason) << c.path;
    if (c.status == noErr) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), size_t(CFDataGetLength(data))),
                "twelve bytes");
      CFRelease(data);
    } else {
      EXPECT_EQ(data, nullptr) << c.path;
    }
    if (reason) CFRelease(reason);
  }
}

TEST(CFPropertyListFile, ReadErrorsNameTheFile) {
  TempDir dir("cf_plist_test");
  std::string broken = dir.path() + "/broken.plist";
  WriteFileBytes(broken, "<plist>\n<dict>\n<key>a</key>\n</plist>\n");
  // A FIFO nobody writes to, and a file larger than any bundle's (sparse:
  // nothing of it is read).
  std::string fifo = dir.path() + "/fifo.plist", huge = dir.path() + "/huge.plist";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFileBytes(huge, "<plist>");
  // Extends the file to 16777217 bytes, one more than the limit of 16 * 1024 * 1024 = 16777216
  // named in the expected message.
  ASSERT_EQ(truncate(huge.c_str(), 16L * 1024 * 1024 + 1), 0);
  // Every fragment in parts must occur in the message. Failures before parsing read "cannot read
  // PATH: reason", while a parse error starts with the path and the line.
  struct Case {
    std::string path;
    std::vector<std::string> parts;
  } cases[] = {
      {dir.path() + "/missing.plist", {"cannot read " + dir.path() + "/missing.plist", "No such file"}},
      {broken, {broken + ": line 4", "mismatched tag"}},
      {dir.path(), {"cannot read " + dir.path(), "not a regular file"}},
      {fifo, {"cannot read " + fifo + ": not a regular file"}},
      {huge, {"cannot read " + huge + ": too large (more than 16777216 bytes)"}},
  };
  for (const Case &c : cases) {
    CFStringRef error = nullptr;
    CFPropertyListRef list = PlatformPropertyListCreateFromFile(c.path.c_str(), &error);
    EXPECT_EQ(list, nullptr) << c.path;
    std::string message = Utf8(error);
    for (const std::string &part : c.parts)
      EXPECT_NE(message.find(part), std::string::npos) << "error \"" << message << "\" lacks \"" << part << "\"";
    if (error) CFRelease(error);
    if (list) CFRelease(list);
  }
}

}  // namespace
