// Strings: creation from encodings, constant strings, C-string copies into
// fixed buffers, truncation at character boundaries, comparison, format.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace {

using platform_test::Utf8;

TEST(CFString, ConstantStringsAreInternedAndImmortal) {
  CFStringRef a = CFSTR("Accounting");
  CFStringRef b = CFSTR("Accounting");
  // Compares pointers: equal constant text gives one shared object.
  EXPECT_EQ(a, b);
  EXPECT_EQ(CFGetTypeID(a), CFStringGetTypeID());
  CFIndex before = CFGetRetainCount(a);
  CFRetain(a);
  CFRelease(a);
  // On an ordinary string this would be one release too many. A constant ignores the count, so the
  // text can still be read below.
  CFRelease(a);  // one release more than retains: still alive
  EXPECT_EQ(CFGetRetainCount(a), before);
  EXPECT_EQ(Utf8(a), "Accounting");

  CFStringRef made = CFStringCreateWithCString(nullptr, "Accounting", kCFStringEncodingUTF8);
  // A created string is a separate object even when a constant has the same text. Equality and
  // hash go by content, so either one finds the same dictionary entry.
  EXPECT_NE(made, a);
  EXPECT_TRUE(CFEqual(made, a));
  EXPECT_EQ(CFHash(made), CFHash(a));
  EXPECT_EQ(CFGetRetainCount(made), 1);
  CFRelease(made);
}

struct BytesCase {
  const char *name;
  // Kept as a vector with its own length, because UTF-16 input contains zero bytes that would end
  // a C string early.
  std::vector<UInt8> bytes;
  CFStringEncoding encoding;
  const char *expectUTF8;  // nullptr: creation must fail
};

TEST(CFString, CreateWithBytesDecodesEachEncoding) {
  // The failing UTF-8 rows each break one rule of the encoding. C0 80 spends two bytes on U+0000,
  // ED A0 80 would be the surrogate U+D800, and F4 90 80 80 would be U+110000, just past the last
  // code point. The odd-length UTF-16 row has 3 bytes, which leaves half a unit over.
  const BytesCase cases[] = {
      {"utf8", {'c', 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, kCFStringEncodingUTF8, "c\xC3\xA9\xE2\x82\xAC"},
      {"utf8 four bytes", {0xF0, 0x9F, 0x98, 0x80}, kCFStringEncodingUTF8, "\xF0\x9F\x98\x80"},
      {"ascii", {'a', 'b'}, kCFStringEncodingASCII, "ab"},
      {"macroman", {0x8E, 0xA5, 'x'}, kCFStringEncodingMacRoman, "\xC3\xA9\xE2\x80\xA2x"},
      {"utf16 le bom", {0xFF, 0xFE, 'h', 0, 0xE9, 0}, kCFStringEncodingUTF16, "h\xC3\xA9"},
      {"utf16 be bom", {0xFE, 0xFF, 0, 'h', 0, 0xE9}, kCFStringEncodingUTF16, "h\xC3\xA9"},
      {"utf16 odd length", {'h', 0, 'i'}, kCFStringEncodingUTF16, nullptr},
      {"utf8 overlong", {0xC0, 0x80}, kCFStringEncodingUTF8, nullptr},
      {"utf8 surrogate", {0xED, 0xA0, 0x80}, kCFStringEncodingUTF8, nullptr},
      {"utf8 cut short", {'a', 0xE2, 0x82}, kCFStringEncodingUTF8, nullptr},
      {"utf8 past U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, kCFStringEncodingUTF8, nullptr},
      {"utf8 lone continuation", {0x80}, kCFStringEncodingUTF8, nullptr},
      {"ascii high byte", {'a', 0xE9}, kCFStringEncodingASCII, nullptr},
      {"unknown encoding", {'a'}, 0x7777, nullptr},
  };
  for (const BytesCase &c : cases) {
    // The final false says the bytes are not an external representation. A byte order mark in
    // UTF-16 input still picks the byte order and is left out of the text, as the two "bom" rows
    // show.
    CFStringRef s =
        CFStringCreateWithBytes(nullptr, c.bytes.data(), static_cast<CFIndex>(c.bytes.size()), c.encoding, false);
    if (!c.expectUTF8) {
      EXPECT_EQ(s, nullptr) << c.name << " gave \"" << Utf8(s) << "\", expected failure";
    } else {
      EXPECT_EQ(Utf8(s), c.expectUTF8) << c.name;
    }
    // The guard matters because failure rows are meant to give null.
    if (s) CFRelease(s);
  }
}

TEST(CFString, CharactersAndLengthsCountUTF16Units) {
  // D83D DE00 is one emoji as a surrogate pair, so these four units hold three characters.
  const UniChar chars[] = {'a', 0xD83D, 0xDE00, 0xE9};
  CFStringRef s = CFStringCreateWithCharacters(nullptr, chars, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CFStringGetLength(s), 4);
  EXPECT_EQ(CFStringGetCharacterAtIndex(s, 1), 0xD83D);
  EXPECT_EQ(CFStringGetCharacterAtIndex(s, 9), 0) << "out of range";
  UniChar back[2] = {0, 0};
  // The range starts in the middle of the pair. Units are copied exactly as asked, with no
  // rounding to whole characters.
  CFStringGetCharacters(s, CFRangeMake(2, 2), back);
  EXPECT_EQ(back[0], 0xDE00);
  EXPECT_EQ(back[1], 0xE9);
  // Going to UTF-8 joins the pair into one four-byte sequence, not two sequences of three bytes.
  EXPECT_EQ(Utf8(s), "a\xF0\x9F\x98\x80\xC3\xA9");
  CFStringRef copy = CFStringCreateCopy(nullptr, s);
  EXPECT_TRUE(CFEqual(copy, s));
  // Balances the create call whether the copy is a new object or the same one retained.
  CFRelease(copy);
  CFRelease(s);
}

TEST(CFString, GetCStringFailsWithoutOverrunWhenTooSmall) {
  CFStringRef s = CFSTR("caf\xC3\xA9");  // 5 bytes in UTF-8
  // The size includes the terminating zero: 5 bytes of text need a buffer of 6, so 5 is the
  // largest size that must fail.
  struct Case {
    CFIndex size;
    bool fits;
  } cases[] = {{6, true}, {5, false}, {1, false}, {64, true}};
  for (const Case &c : cases) {
    char buffer[80];
    // Fills the buffer with a marker, so that any byte written beyond the stated size shows up in
    // the loop below.
    memset(buffer, '#', sizeof buffer);
    Boolean ok = CFStringGetCString(s, buffer, c.size, CFStringGetSystemEncoding());
    EXPECT_EQ(ok, c.fits) << "size " << c.size;
    // A failed copy leaves an empty string and not the part that would have fitted, so even at
    // size 1 the buffer can be read as a C string.
    EXPECT_STREQ(buffer, c.fits ? "caf\xC3\xA9" : "") << "size " << c.size;
    for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; i++)
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past a buffer of " << c.size;
  }
  char small[8];
  // There is room enough in 8 bytes; the call fails because one character has no ASCII form.
  EXPECT_FALSE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingASCII)) << "no ASCII for e-acute";
  // MacRoman holds the same letter in one byte, 8E, so the result is 4 bytes and a terminator.
  EXPECT_TRUE(CFStringGetCString(s, small, sizeof small, kCFStringEncodingMacRoman));
  EXPECT_STREQ(small, "caf\x8E");
  EXPECT_EQ(CFStringGetSystemEncoding(), kCFStringEncodingUTF8);
}

TEST(CFString, TruncatedCopyCutsAtCharacterBoundaries) {
  // "a" (1 byte), "é" (2), "€" (3), "😀" (4): 10 bytes in all.
  CFStringRef s = CFSTR("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // One byte of each size goes to the terminator. At size 6 there is room for 5 bytes: "a" and "é"
  // take 3, and "€" would make 6, so the copy stops at 3. At size 7 it fits exactly. The emoji
  // needs all 10 bytes and so a size of 11.
  struct Case {
    CFIndex size;
    const char *expect;
  } cases[] = {{1, ""},
               {2, "a"},
               {3, "a"},
               {4, "a\xC3\xA9"},
               {6, "a\xC3\xA9"},
               {7, "a\xC3\xA9\xE2\x82\xAC"},
               {10, "a\xC3\xA9\xE2\x82\xAC"},
               {11, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
               {80, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}};
  for (const Case &c : cases) {
    char buffer[96];
    memset(buffer, '#', sizeof buffer);
    CFIndex stored = PlatformStringGetCStringTruncated(s, buffer, c.size);
    EXPECT_STREQ(buffer, c.expect) << "size " << c.size;
    // The result counts the bytes stored without the terminator, so size 6 gives 3.
    EXPECT_EQ(stored, static_cast<CFIndex>(strlen(c.expect))) << "size " << c.size;
    for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; i++)
      ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past a buffer of " << c.size;
  }
  char untouched = '#';
  // With size 0 there is no room even for a terminator, so the buffer must not be touched at all.
  EXPECT_EQ(PlatformStringGetCStringTruncated(s, &untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
}

TEST(CFString, CompareOrdersByUnitsWithOptionalCaseFolding) {
  // Without options the unit values decide: 'A' is 0x41 and 'a' is 0x61, so "ABC" comes first.
  // When one string is the start of the other, the shorter is less. The accented row shows that
  // case folding reaches beyond ASCII.
  struct Case {
    CFStringRef a, b;
    CFOptionFlags options;
    CFComparisonResult expect;
  } cases[] = {
      {CFSTR("abc"), CFSTR("abc"), 0, kCFCompareEqualTo},
      {CFSTR("abc"), CFSTR("abd"), 0, kCFCompareLessThan},
      {CFSTR("abc"), CFSTR("ab"), 0, kCFCompareGreaterThan},
      {CFSTR("ABC"), CFSTR("abc"), 0, kCFCompareLessThan},
      {CFSTR("ABC"), CFSTR("abc"), kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {CFSTR("\xC3\x89t\xC3\xA9"), CFSTR("\xC3\xA9T\xC3\x89"), kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {CFSTR(""), CFSTR("a"), 0, kCFCompareLessThan},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CFStringCompare(c.a, c.b, c.options), c.expect) << Utf8(c.a) << " vs " << Utf8(c.b);
}

TEST(CFString, FormatHandlesObjectsAndPrintfConversions) {
  SInt32 seven = 7;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
  // The arguments pass through varargs, so their types must match the conversions; hence 5L, 1LL
  // and size_t(9). Narrow conversions keep the low bits: 70000 - 65536 = 4464 for %hd and 258 -
  // 256 = 2 for %hhu. Width for %@ counts characters, not bytes: "été" is 3 long, so [%6@] adds 3
  // spaces although its UTF-8 form has 5 bytes. A lone percent at the end stands for itself.
  struct Case {
    CFStringRef result;
    const char *expect;
  } cases[] = {
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@/%@"), CFSTR("Resources"), CFSTR("A.gif")),
       "Resources/A.gif"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%d|%5d|%-4d|%03d]"), 42, 42, 42, 7), "[42|   42|42  |007]"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%ld %lld %zu %u"), -5L, 1LL << 40, size_t(9), 4000000000u),
       "-5 1099511627776 9 4000000000"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%x %X %o %#x"), 255, 255, 8, 16), "ff FF 10 0x10"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%.2f %g %e"), 3.14159, 0.5, 1500.0), "3.14 0.5 1.500000e+03"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%s|%5s|%c|%%"), "caf\xC3\xA9", "ab", 'Z'),
       "caf\xC3\xA9|   ab|Z|%"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@ %@ %@"), number, kCFBooleanTrue, nullptr), "7 true (null)"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("[%6@][%-6@]"), CFSTR("\xC3\xA9t\xC3\xA9"), CFSTR("ab")),
       "[   \xC3\xA9t\xC3\xA9][ab    ]"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%*d|%.*s|%C"), 4, 9, 2, "abcdef", 0xE9), "   9|ab|\xC3\xA9"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%ls|%hd|%hhu"), L"wide", 70000, 258), "wide|4464|2"},
      {CFStringCreateWithFormat(nullptr, nullptr, CFSTR("100%")), "100%"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Utf8(c.result), c.expect);
    if (c.result) CFRelease(c.result);
  }
  CFRelease(number);
}

TEST(CFString, CopyUTF8GivesAHeapCopy) {
  char *text = PlatformStringCopyUTF8(CFSTR("\xC3\xA9"));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "\xC3\xA9");
  // The copy is plain heap memory, given back with free and not with CFRelease.
  free(text);
  EXPECT_EQ(PlatformStringCopyUTF8(nullptr), nullptr);
}

TEST(CFString, CreationHonoursTheAllocationFaultSeamButConstantsDoNot) {
  // Lets one more allocation succeed and fails those after it: "one" is made, "two" and the
  // formatted string are not.
  PlatformFailAllocationsAfter(1);
  CFStringRef first = CFStringCreateWithCString(nullptr, "one", kCFStringEncodingUTF8);
  CFStringRef second = CFStringCreateWithCString(nullptr, "two", kCFStringEncodingUTF8);
  // This text appears nowhere else in the file, so the constant is made here, while allocations
  // fail, and is not an older one found again.
  CFStringRef constant = CFSTR("a constant made while allocations fail");
  CFStringRef formatted = CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%d"), 1);
  // Switched off before any check, so that a failed ASSERT cannot leave allocations failing for
  // the tests that follow.
  PlatformFailAllocationsAfter(-1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(formatted, nullptr);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(CFStringGetLength(constant), 38);
  if (first) CFRelease(first);
  CFStringRef after = CFStringCreateWithCString(nullptr, "three", kCFStringEncodingUTF8);
  EXPECT_NE(after, nullptr) << "the seam switched off again";
  if (after) CFRelease(after);
}

// A string of UTF-16 units, which may hold lone surrogates.
CFStringRef MakeUTF16(const std::u16string &units) {
  // The length is passed explicitly, so empty text and zero units work. The caller releases the
  // result.
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(units.data()),
                                      static_cast<CFIndex>(units.size()));
}

std::u16string UnitsOf(CFStringRef s) {
  // A visible marker in place of a crash when a string could not be made.
  if (!s) return u"<NULL>";
  std::u16string units(static_cast<size_t>(CFStringGetLength(s)), u'\0');
  // Reads unit by unit and not through UTF-8, which has no valid form for a lone surrogate.
  for (size_t i = 0; i < units.size(); i++) units[i] = CFStringGetCharacterAtIndex(s, static_cast<CFIndex>(i));
  return units;
}

// Units as hex, so a failure shows exactly which units differ.
std::string Hex(const std::u16string &units) {
  std::string out;
  char buf[8];
  for (char16_t u : units) {
    // Four digits, a space and the terminator take 6 of the 8 bytes.
    snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
    out += buf;
  }
  return out;
}

// The same format with every %@ written as %-@: no padding, so the text is
// the same, but the format is no longer plain joining.
std::u16string LeftAligned(const std::u16string &format) {
  std::u16string out;
  // "%@/%@" becomes "%-@/%-@". The scan looks only at neighbouring characters, so a test format
  // must not put @ right after an escaped percent: "%%@" would gain a dash in its text. "%%%@%%"
  // is fine, because the third percent does start a conversion.
  for (size_t i = 0; i < format.size(); i++) {
    out.push_back(format[i]);
    if (format[i] == u'%' && i + 1 < format.size() && format[i + 1] == u'@') out.push_back(u'-');
  }
  return out;
}

TEST(CFString, JoiningFormatsGiveTheSameTextAsTheGeneralPath) {
  // Long enough to exercise joining well beyond the short names in the other rows; the second is
  // also outside ASCII.
  const std::u16string longA(150, u'a'), longB(300, u'\u00E9');
  CFStringRef empty = MakeUTF16(u"");
  CFStringRef res = MakeUTF16(u"Resources");
  CFStringRef gif = MakeUTF16(u"A.gif");
  CFStringRef pair = MakeUTF16(u"x\U0001F600y");
  // A high surrogate followed by an ordinary letter. Built in pieces because a string literal
  // cannot name a surrogate by a universal character name.
  CFStringRef loneHigh = MakeUTF16(std::u16string(u"a") + char16_t(0xD83D) + u"b");
  CFStringRef loneLow = MakeUTF16(std::u16string(1, char16_t(0xDE00)));
  CFStringRef bigA = MakeUTF16(longA);
  CFStringRef bigB = MakeUTF16(longB);
  SInt32 seven = 7;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &seven);
  const void *items[] = {CFSTR("q")};
  CFArrayRef array = CFArrayCreate(nullptr, items, 1, &kCFTypeArrayCallBacks);
  // Rows with checkText false hold lone surrogates or an array. They fix no exact text and only
  // require both paths to agree.
  struct Case {
    const char *name;
    std::u16string format;
    std::vector<CFTypeRef> args;  // at most five
    bool checkText;               // expect: the format with each %@ replaced by the argument's units
    std::u16string expect;
  };
  const Case cases[] = {
      {"two names", u"%@/%@", {res, gif}, true, u"Resources/A.gif"},
      {"only literal", u"plain text", {}, true, u"plain text"},
      {"empty format", u"", {}, true, u""},
      {"empty arguments", u"%@%@-%@", {empty, empty, empty}, true, u"-"},
      {"empty literal between", u"%@%@", {res, gif}, true, u"ResourcesA.gif"},
      {"four arguments", u"<%@|%@|%@|%@>", {res, gif, empty, res}, true, u"<Resources|A.gif||Resources>"},
      {"five arguments", u"%@%@%@%@%@", {gif, gif, gif, gif, gif}, true, u"A.gifA.gifA.gifA.gifA.gif"},
      {"percent next to %@", u"%%%@%%", {res}, true, u"%Resources%"},
      {"trailing percent", u"%@ 100%", {res}, true, u"Resources 100%"},
      {"pair in argument", u"[%@]", {pair}, true, u"[x\U0001F600y]"},
      {"pair in format", u"\U0001F600%@\U0001F600", {gif}, true, u"\U0001F600A.gif\U0001F600"},
      {"lone high surrogate argument", u"[%@]", {loneHigh}, false, u""},
      {"lone low surrogate argument", u"%@/%@", {loneLow, gif}, false, u""},
      {"lone surrogate in format", std::u16string(u"%@") + char16_t(0xDC00), {gif}, false, u""},
      {"NULL argument", u"%@/%@", {res, nullptr}, true, u"Resources/(null)"},
      {"number argument", u"%@/%@", {res, number}, true, u"Resources/7"},
      {"array argument", u"%@/%@", {array, res}, false, u""},
      {"long pieces", u"%@/%@", {bigA, bigB}, true, longA + u"/" + longB},
      {"long literal", longB + u"%@", {gif}, true, longB + u"A.gif"},
  };
  for (const Case &c : cases) {
    // Unused slots stay null. All five are passed every time, and the format reads only as many as
    // it has %@ conversions, so the surplus is ignored.
    CFTypeRef a[5] = {};
    for (size_t i = 0; i < c.args.size() && i < 5; i++) a[i] = c.args[i];
    CFStringRef format = MakeUTF16(c.format), general = MakeUTF16(LeftAligned(c.format));
    ASSERT_NE(format, nullptr) << c.name;
    CFStringRef got = CFStringCreateWithFormat(nullptr, nullptr, format, a[0], a[1], a[2], a[3], a[4]);
    CFStringRef want = CFStringCreateWithFormat(nullptr, nullptr, general, a[0], a[1], a[2], a[3], a[4]);
    ASSERT_NE(got, nullptr) << c.name;
    ASSERT_NE(want, nullptr) << c.name;
    EXPECT_EQ(Hex(UnitsOf(got)), Hex(UnitsOf(want))) << c.name << ": joined (got) vs general path (expected)";
    if (c.checkText) {
      EXPECT_EQ(Hex(UnitsOf(got)), Hex(c.expect)) << c.name;
    }
    EXPECT_TRUE(CFEqual(got, want)) << c.name;
    // Equal strings must hash alike however they were built, or a dictionary would miss a key made
    // by the other path.
    EXPECT_EQ(CFHash(got), CFHash(want)) << c.name;
    CFRelease(got);
    CFRelease(want);
    CFRelease(format);
    CFRelease(general);
  }
  // The casts give the list one element type, which the loop needs to deduce it. Objects held by
  // the test are released here; the constant inside the array needs no release.
  for (CFTypeRef s : {(CFTypeRef)empty, (CFTypeRef)res, (CFTypeRef)gif, (CFTypeRef)pair, (CFTypeRef)loneHigh,
                      (CFTypeRef)loneLow, (CFTypeRef)bigA, (CFTypeRef)bigB, (CFTypeRef)number, (CFTypeRef)array})
    CFRelease(s);
}

TEST(CFString, StringsRemadeInFreedBlocksKeepTheirTextAndHash) {
  // Kept strings of each length, made once and never freed during the loop.
  std::vector<CFStringRef> kept;
  // Lengths 0, 7, 14 up to 196, which makes 29 strings of different sizes.
  for (int len = 0; len < 200; len += 7) kept.push_back(MakeUTF16(std::u16string(static_cast<size_t>(len), u'k')));
  for (int round = 0; round < 300; round++) {
    // Make a batch, free it, and make a batch of the same sizes with other
    // text, so the second batch reuses the first one's blocks.
    std::vector<CFStringRef> batch;
    // Joining an empty string with the kept one gives the same text in a new object, so it can be
    // compared directly with its source.
    for (size_t i = 0; i < kept.size(); i++)
      batch.push_back(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%@%@"), CFSTR(""), kept[i]));
    for (size_t i = 0; i < batch.size(); i++) {
      ASSERT_TRUE(CFEqual(batch[i], kept[i])) << "round " << round << " length " << CFStringGetLength(kept[i]);
      ASSERT_EQ(CFHash(batch[i]), CFHash(kept[i])) << "round " << round;
      CFRelease(batch[i]);
    }
    for (size_t i = 0; i < kept.size(); i++) {
      // The letter moves from 'A' to 'Z' with the round and is never the 'k' of the kept strings,
      // so leftover text from an earlier round or a kept string would show.
      std::u16string text(static_cast<size_t>(CFStringGetLength(kept[i])), static_cast<char16_t>(u'A' + round % 26));
      CFStringRef other = MakeUTF16(text);
      // Made while other is still alive, so the two cannot share a block, yet their text and hash
      // must agree.
      CFStringRef again = MakeUTF16(text);
      ASSERT_EQ(Hex(UnitsOf(other)), Hex(text)) << "round " << round;
      ASSERT_TRUE(CFEqual(other, again));
      ASSERT_EQ(CFHash(other), CFHash(again));
      // Only the zero-length pair may be equal, since both are empty; at other lengths the letters
      // differ.
      EXPECT_EQ(CFEqual(other, kept[i]), text.empty()) << "round " << round << " length " << text.size();
      CFRelease(other);
      CFRelease(again);
    }
  }
  for (CFStringRef s : kept) {
    // Checks the original letters after all the rounds, which catches a write into a block that
    // was still in use.
    EXPECT_EQ(Hex(UnitsOf(s)), Hex(std::u16string(static_cast<size_t>(CFStringGetLength(s)), u'k')))
        << "a kept string changed while others were freed";
    CFRelease(s);
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Short strings live in the platform's own blocks, not heap blocks of their
// own; the address sanitizer still sees a read of one after its release.
TEST(CFStringBlocksDeathTest, AReleasedShortStringCannotBeReadUnnoticed) {
  // The statement runs in a child process that the sanitizer stops, and the pattern is matched
  // against its error output. Printing the length makes the read count as used. The report says
  // use-after-poison because the block is marked unreadable while the memory around it stays
  // allocated.
  EXPECT_DEATH(
      {
        CFStringRef text = CFStringCreateWithCString(nullptr, "short", kCFStringEncodingUTF8);
        CFRelease(text);
        std::printf("%ld\n", static_cast<long>(CFStringGetLength(text)));
      },
      "use-after-poison");
}
#endif
