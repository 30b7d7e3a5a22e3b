// Objects, numbers, booleans, data, arrays, dictionaries, UUIDs and URLs:
// ownership through the callbacks, equality, order and conversions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace {

using platform_test::Utf8;

// Exercises the basic object types through their public calls, with retain counts as the main
// evidence of who owns what. makeString gives a string with exactly one reference owned by the
// caller, so a later count shows how many containers hold it. Containers are tried both with the
// type callbacks, which retain and compare by value, and with null callbacks, which store bare
// pointers and compare addresses. The larger dictionary tests keep a plain C++ model of the
// expected content beside the real one and compare the two at the end. The last test makes
// creation fail on purpose.
CFStringRef makeString(const char *text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8); }

TEST(CFObjects, TypeIDsAreDistinctAndDescribeThemselves) {
  // A new object type belongs in this list. The loop below compares each pair once, and the
  // message names the two positions that clash.
  std::vector<CFTypeID> ids = {CFStringGetTypeID(), CFNumberGetTypeID(), CFBooleanGetTypeID(),
                               CFDataGetTypeID(),   CFArrayGetTypeID(),  CFDictionaryGetTypeID(),
                               CFUUIDGetTypeID(),   CFURLGetTypeID(),    CFBundleGetTypeID()};
  for (size_t i = 0; i < ids.size(); i++)
    for (size_t k = i + 1; k < ids.size(); k++) EXPECT_NE(ids[i], ids[k]) << i << " and " << k;
  // Zero is the answer for a null object, so it must not be used as the ID of a real type.
  EXPECT_EQ(CFGetTypeID(nullptr), 0u);
  EXPECT_FALSE(CFEqual(CFSTR("1"), nullptr));
  EXPECT_EQ(CFAllocatorGetDefault(), kCFAllocatorDefault);

  // A Copy call, so the text is owned here and released, although the boolean it describes is a
  // constant.
  CFStringRef description = CFCopyDescription(kCFBooleanFalse);
  EXPECT_EQ(Utf8(description), "false");
  CFRelease(description);
}

TEST(CFNumbers, GetValueConvertsAndReportsExactness) {
  // Only the source field that fromType selects is read; the other is filler. Out-of-range values
  // are clamped and reported as inexact: 1 << 40 is 1099511627776, above 2147483647, so INT32_MAX
  // is stored and the call returns false. The real 2.75 is cut to 2 and also returns false.
  struct Case {
    const char *name;
    CFNumberType fromType;
    SInt64 fromInteger;
    double fromReal;
    SInt32 expect;
    bool exact;
  } cases[] = {
      {"int32 in range", kCFNumberSInt32Type, -123, 0, -123, true},
      {"int64 in range", kCFNumberSInt64Type, 2147483647, 0, 2147483647, true},
      {"int64 too big", kCFNumberSInt64Type, 1LL << 40, 0, INT32_MAX, false},
      {"int64 too small", kCFNumberSInt64Type, -(1LL << 40), 0, INT32_MIN, false},
      {"real integral", kCFNumberDoubleType, 0, 12.0, 12, true},
      {"real fraction", kCFNumberDoubleType, 0, 2.75, 2, false},
      {"real huge", kCFNumberDoubleType, 0, 1e300, INT32_MAX, false},
  };
  for (const Case &c : cases) {
    // CFNumberCreate reads as many bytes as the type says, so the 32-bit case needs a real 32-bit
    // variable to point at, not the wider field of the table.
    SInt32 from32 = static_cast<SInt32>(c.fromInteger);
    const void *from = c.fromType == kCFNumberSInt32Type   ? static_cast<const void *>(&from32)
                       : c.fromType == kCFNumberSInt64Type ? static_cast<const void *>(&c.fromInteger)
                                                           : static_cast<const void *>(&c.fromReal);
    CFNumberRef n = CFNumberCreate(nullptr, c.fromType, from);
    ASSERT_NE(n, nullptr) << c.name;
    // No row expects 0, so a conversion that reported its result but wrote nothing would be caught
    // by the check of the value.
    SInt32 got = 0;
    // False means the value was not represented exactly, not that nothing was stored; the next
    // check reads the output in both cases.
    EXPECT_EQ(static_cast<bool>(CFNumberGetValue(n, kCFNumberSInt32Type, &got)), c.exact) << c.name;
    EXPECT_EQ(got, c.expect) << c.name;
    EXPECT_EQ(static_cast<bool>(CFNumberIsFloatType(n)), c.fromType == kCFNumberDoubleType) << c.name;
    CFRelease(n);
  }
}

TEST(CFNumbers, EqualValuesCompareEqualAcrossTypes) {
  SInt32 three = 3;
  double threeReal = 3.0, half = 0.5;
  CFNumberRef a = CFNumberCreate(nullptr, kCFNumberSInt32Type, &three);
  CFNumberRef b = CFNumberCreate(nullptr, kCFNumberDoubleType, &threeReal);
  CFNumberRef c = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
  EXPECT_TRUE(CFEqual(a, b));
  // Objects that compare equal must hash alike, or a dictionary keyed by numbers could miss 3 when
  // it was stored as 3.0.
  EXPECT_EQ(CFHash(a), CFHash(b));
  EXPECT_FALSE(CFEqual(a, c));
  float f = 0;
  // The value 0.5 has an exact binary form, so narrowing it to float loses nothing, and both the
  // true result and the strict comparison hold.
  EXPECT_TRUE(CFNumberGetValue(c, kCFNumberFloat32Type, &f));
  EXPECT_EQ(f, 0.5f);
  // An unknown number type is refused with null; the library cannot tell how many bytes to read.
  EXPECT_EQ(CFNumberCreate(nullptr, static_cast<CFNumberType>(99), &three), nullptr);
  CFRelease(a);
  CFRelease(b);
  CFRelease(c);
}

TEST(CFBooleansAndData, BehaveAsValues) {
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
  CFRelease(kCFBooleanTrue);  // immortal: releasing does not free it
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));

  UInt8 bytes[] = {0, 1, 2, 255};
  CFDataRef d = CFDataCreate(nullptr, bytes, 4);
  bytes[0] = 9;  // the data keeps its own copy
  ASSERT_EQ(CFDataGetLength(d), 4);
  EXPECT_EQ(CFDataGetBytePtr(d)[0], 0);
  EXPECT_EQ(CFDataGetBytePtr(d)[3], 255);
  // A null source pointer is fine with length 0. The object still hands out a non-null byte
  // pointer, so callers need not treat empty data as a special case.
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  EXPECT_EQ(CFDataGetLength(empty), 0);
  EXPECT_NE(CFDataGetBytePtr(empty), nullptr);
  EXPECT_FALSE(CFEqual(d, empty));
  CFRelease(d);
  CFRelease(empty);
}

TEST(CFArrays, TypeCallBacksRetainOnAppendAndReleaseOnRemoval) {
  CFStringRef s = makeString("element");
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFArrayAppendValue(array, s);
  CFArrayAppendValue(array, s);
  // One reference is the caller's and two belong to the array, because appending the same object
  // twice retains it twice.
  EXPECT_EQ(CFGetRetainCount(s), 3);
  EXPECT_EQ(CFArrayGetCount(array), 2);
  // Removing index 0 moves the second entry down, so index 0 is still valid afterwards and index 1
  // is past the end.
  CFArrayRemoveValueAtIndex(array, 0);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 0), s);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 1), nullptr) << "past the end";
  EXPECT_EQ(CFArrayGetValueAtIndex(array, -1), nullptr);
  CFArrayRemoveValueAtIndex(array, 5);  // out of range: nothing happens
  EXPECT_EQ(CFArrayGetCount(array), 1);
  CFRelease(array);
  EXPECT_EQ(CFGetRetainCount(s), 1) << "destroying the array released its element";
  CFRelease(s);
}

TEST(CFArrays, NullCallBacksStorePlainPointers) {
  // Plain integers on the stack: they are not CF objects, so the type callbacks would try to
  // retain memory that has no object header. Null callbacks leave them alone, and the array must
  // not outlive them.
  int values[3] = {1, 2, 3};
  const void *pointers[] = {&values[0], &values[1], &values[2]};
  CFArrayRef array = CFArrayCreate(nullptr, pointers, 3, nullptr);
  ASSERT_EQ(CFArrayGetCount(array), 3);
  EXPECT_EQ(CFArrayGetValueAtIndex(array, 2), &values[2]);
  // Without callbacks the search compares addresses, so it finds the element by its pointer and
  // not by the number stored there.
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(0, 3), &values[1]), 1);
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(0, 1), &values[1]), kCFNotFound);
  // Location plus length would overflow here, as 1 + LONG_MAX does not fit. The end has to be
  // limited against the count without forming that sum.
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(1, LONG_MAX), &values[2]), 2)
      << "a range past the end stops at the end";
  EXPECT_EQ(CFArrayGetFirstIndexOfValue(array, CFRangeMake(5, 1), &values[2]), kCFNotFound);
  CFRelease(array);
}

TEST(CFArrays, EqualityComparesElements) {
  // Two separate objects with the same text, so the arrays can only be equal if the elements are
  // compared by value.
  CFStringRef a1 = makeString("a"), a2 = makeString("a");
  const void *one[] = {a1, CFSTR("b")};
  const void *two[] = {a2, CFSTR("b")};
  CFArrayRef x = CFArrayCreate(nullptr, one, 2, &kCFTypeArrayCallBacks);
  CFArrayRef y = CFArrayCreate(nullptr, two, 2, &kCFTypeArrayCallBacks);
  // Built from the same elements but one shorter, which checks that a common beginning is not
  // enough for equality.
  CFArrayRef z = CFArrayCreate(nullptr, two, 1, &kCFTypeArrayCallBacks);
  EXPECT_TRUE(CFEqual(x, y));
  EXPECT_FALSE(CFEqual(x, z));
  // The copy starts as a, b. Setting index 1 gives a, c, and inserting at 0 gives first, a, c,
  // which is why c is then looked for at index 2. The original x is not touched.
  CFMutableArrayRef copy = CFArrayCreateMutableCopy(nullptr, 0, x);
  CFArraySetValueAtIndex(copy, 1, CFSTR("c"));
  CFArrayInsertValueAtIndex(copy, 0, CFSTR("first"));
  EXPECT_EQ(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(copy, 0))), "first");
  EXPECT_EQ(Utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(copy, 2))), "c");
  EXPECT_EQ(CFGetRetainCount(a1), 3) << "held by the caller, x and the copy";
  CFArrayRemoveAllValues(copy);
  // Emptying the copy returns only its own reference; the caller and x still hold the string.
  EXPECT_EQ(CFGetRetainCount(a1), 2);
  // The objects have different reference types, so each is converted to CFTypeRef to fit in one
  // list.
  for (CFTypeRef o : {CFTypeRef(x), CFTypeRef(y), CFTypeRef(z), CFTypeRef(copy), CFTypeRef(a1), CFTypeRef(a2)})
    CFRelease(o);
}

TEST(CFDictionaries, TypeKeysAreRetainedAndFoundByEquality) {
  // Keys use the type callbacks and values use none, so a pointer to a local integer can be stored
  // as a value.
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, nullptr);
  CFStringRef key = makeString("A.gif");
  int payload = 5;
  CFDictionarySetValue(d, key, &payload);  // plain pointer value, never retained
  EXPECT_EQ(CFGetRetainCount(key), 2);
  CFStringRef probe = makeString("A.gif");
  EXPECT_EQ(CFDictionaryGetValue(d, probe), &payload) << "found with another, equal string";
  EXPECT_TRUE(CFDictionaryContainsKey(d, probe));
  EXPECT_FALSE(CFDictionaryContainsKey(d, CFSTR("a.gif"))) << "keys are case-sensitive";

  // A stored NULL value is present, with NULL as its value.
  CFDictionarySetValue(d, CFSTR("failed"), nullptr);
  // Starts out non-null, so reading null afterwards proves that the call wrote the stored value
  // and did not merely leave the variable alone.
  const void *value = &payload;
  EXPECT_TRUE(CFDictionaryGetValueIfPresent(d, CFSTR("failed"), &value));
  EXPECT_EQ(value, nullptr);
  EXPECT_TRUE(CFDictionaryContainsKey(d, CFSTR("failed")));
  // The return value is what separates a missing key from a key stored with null;
  // CFDictionaryGetValue would give null for both.
  EXPECT_FALSE(CFDictionaryGetValueIfPresent(d, CFSTR("absent"), &value));

  // The lookup uses the equal string probe, but the reference given back is that of the stored
  // key. The entry named "failed" is the one that remains.
  CFDictionaryRemoveValue(d, probe);
  EXPECT_EQ(CFGetRetainCount(key), 1) << "removal released the key";
  EXPECT_EQ(CFDictionaryGetCount(d), 1);
  CFRelease(d);
  CFRelease(key);
  CFRelease(probe);
}

TEST(CFDictionaries, SetValueReplacesAndTypeValuesAreOwned) {
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFStringRef first = makeString("first"), second = makeString("second");
  CFDictionarySetValue(d, CFSTR("k"), first);
  EXPECT_EQ(CFGetRetainCount(first), 2);
  // The new value is retained and the old one released, while the entry count stays at 1 because
  // the key is already there.
  CFDictionarySetValue(d, CFSTR("k"), second);
  EXPECT_EQ(CFDictionaryGetCount(d), 1);
  EXPECT_EQ(CFDictionaryGetValue(d, CFSTR("k")), second);
  EXPECT_EQ(CFGetRetainCount(first), 1) << "the replaced value was released";
  EXPECT_EQ(CFGetRetainCount(second), 2);
  CFDictionarySetValue(d, CFSTR("k"), second);  // the same value again
  // Storing the value already held must leave the count as it was: one reference for the caller,
  // one for the dictionary.
  EXPECT_EQ(CFGetRetainCount(second), 2);
  CFRelease(d);
  EXPECT_EQ(CFGetRetainCount(second), 1);
  CFRelease(first);
  CFRelease(second);
}

TEST(CFDictionaries, KeysAndValuesComeInInsertionOrder) {
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  std::vector<std::string> expect;
  // Because 7919 and 1000 share no factor, the 300 names are all different. They run 0, 919, 838
  // and so on, so neither the text nor the numbers rise with the position.
  for (int i = 0; i < 300; i++) {
    // Keys whose hashes do not follow the insertion order.
    std::string name = std::to_string((i * 7919) % 1000) + "-key";
    CFStringRef key = makeString(name.c_str());
    CFDictionarySetValue(d, key, key);
    CFRelease(key);
    expect.push_back(name);
  }
  // Replacing keeps a key's place; removing takes it out.
  CFDictionarySetValue(d, CFSTR("0-key"), CFSTR("replaced"));
  // Position 5 holds "595-key", since 5 * 7919 is 39595. The same entry is erased from the
  // expected list, so the entries behind it must close up without changing order.
  CFStringRef removed = makeString(expect[5].c_str());
  CFDictionaryRemoveValue(d, removed);
  CFRelease(removed);
  expect.erase(expect.begin() + 5);

  CFIndex count = CFDictionaryGetCount(d);
  ASSERT_EQ(count, static_cast<CFIndex>(expect.size()));
  // The call fills both buffers without being told their size, so they are sized from the count
  // first.
  std::vector<const void *> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
  for (size_t i = 0; i < expect.size(); i++)
    ASSERT_EQ(Utf8(static_cast<CFStringRef>(keys[i])), expect[i]) << "position " << i;
  EXPECT_EQ(Utf8(static_cast<CFStringRef>(values[0])), "replaced");

  std::vector<std::string> applied;
  // The callback captures nothing, since only such a lambda converts to a plain function pointer.
  // The vector reaches it through the context argument, and iteration must follow the same order
  // as the arrays above.
  CFDictionaryApplyFunction(
      d,
      [](const void *key, const void *, void *context) {
        static_cast<std::vector<std::string> *>(context)->push_back(Utf8(static_cast<CFStringRef>(key)));
      },
      &applied);
  EXPECT_EQ(applied, expect);
  CFRelease(d);
}

TEST(CFDictionaries, NullKeyCallBacksComparePointers) {
  // With null callbacks on both sides the dictionary owns nothing, so the strings must stay alive
  // until it has been released.
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  CFStringRef a = makeString("same"), b = makeString("same");
  CFDictionarySetValue(d, a, a);
  CFDictionarySetValue(d, b, b);
  EXPECT_EQ(CFDictionaryGetCount(d), 2) << "equal strings, different keys";
  EXPECT_EQ(CFGetRetainCount(a), 1) << "plain pointers are not retained";
  EXPECT_EQ(CFDictionaryGetValue(d, b), b);
  CFRelease(d);
  CFRelease(a);
  CFRelease(b);
}

TEST(CFDictionaries, GrowthRemovalsAndReinsertionsKeepLookupsAndOrder) {
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // Large enough to force the table to grow several times. The removals and reinsertions that
  // follow then work on a table that has already been rebuilt.
  const int kKeys = 3000;
  auto nameOf = [](int i) { return "key/" + std::to_string(i); };
  // Values are kept here so that the later checks can compare object addresses, and so that their
  // retain counts can be read once the dictionary is gone.
  std::vector<CFStringRef> values;  // value i is "v<i>", owned here
  for (int i = 0; i < kKeys; i++) {
    values.push_back(makeString(("v" + std::to_string(i)).c_str()));
    CFStringRef key = makeString(nameOf(i).c_str());
    CFDictionarySetValue(d, key, values[static_cast<size_t>(i)]);
    CFRelease(key);
  }
  // What the dictionary should hold, in order: (key number, value number).
  std::vector<std::pair<int, int>> expect;
  // The model is filled with the survivors of the coming removal: keys divisible by 3 are left
  // out, which leaves 2000 of 3000 in their original order.
  for (int i = 0; i < kKeys; i++)
    if (i % 3 != 0) expect.push_back({i, i});
  for (int i = 0; i < kKeys; i += 3) {
    CFStringRef key = makeString(nameOf(i).c_str());
    CFDictionaryRemoveValue(d, key);
    CFRelease(key);
  }
  // Every sixth key comes back, at the end, in the order it is put back.
  for (int i = 0; i < kKeys; i += 6) {
    CFStringRef key = makeString(nameOf(i).c_str());
    // Returning keys get a value from the other end of the list, so key 6 now holds v2993. A stale
    // entry left over from before the removal would show the wrong value.
    CFDictionarySetValue(d, key, values[static_cast<size_t>(kKeys - 1 - i)]);
    CFRelease(key);
    // A key put back counts as new and goes to the end. The 500 returning keys bring the expected
    // total to 2500.
    expect.push_back({i, kKeys - 1 - i});
  }
  // Replacing a value keeps the key where it is.
  for (auto &e : expect)
    if (e.first % 5 == 1) {
      CFStringRef key = makeString(nameOf(e.first).c_str());
      // The entry is taken by reference, so the model changes together with the dictionary; key 1,
      // for example, moves from v1 to v2. The remainder keeps the index inside the list of values.
      e.second = (e.second + 1) % kKeys;
      CFDictionarySetValue(d, key, values[static_cast<size_t>(e.second)]);
      CFRelease(key);
    }

  ASSERT_EQ(CFDictionaryGetCount(d), static_cast<CFIndex>(expect.size()));
  std::vector<const void *> keys(expect.size()), got(expect.size());
  CFDictionaryGetKeysAndValues(d, keys.data(), got.data());
  for (size_t k = 0; k < expect.size(); k++) {
    ASSERT_EQ(Utf8(static_cast<CFStringRef>(keys[k])), nameOf(expect[k].first)) << "position " << k;
    ASSERT_EQ(got[k], values[static_cast<size_t>(expect[k].second)])
        << "position " << k << " value " << Utf8(static_cast<CFStringRef>(got[k])) << ", expected v"
        << expect[k].second;
  }
  // An index from key number to value number, with -1 for a key that should be missing. It turns
  // the ordered model into a direct lookup.
  std::vector<int> present(kKeys, -1);
  for (const auto &e : expect) present[static_cast<size_t>(e.first)] = e.second;
  // Runs 50 past the last key so that names which were never stored are tried as well as removed
  // ones.
  for (int i = 0; i < kKeys + 50; i++) {
    CFStringRef key = makeString(nameOf(i).c_str());
    const void *value = nullptr;
    Boolean found = CFDictionaryGetValueIfPresent(d, key, &value);
    // The bounds test comes first because the index vector has no place for the extra 50 numbers.
    bool shouldFind = i < kKeys && present[static_cast<size_t>(i)] >= 0;
    ASSERT_EQ(found != 0, shouldFind) << nameOf(i);
    if (shouldFind) {
      ASSERT_EQ(value, values[static_cast<size_t>(present[static_cast<size_t>(i)])]) << nameOf(i);
    }
    EXPECT_EQ(CFDictionaryContainsKey(d, key) != 0, shouldFind) << nameOf(i);
    CFRelease(key);
  }
  CFRelease(d);
  for (CFStringRef v : values) {
    // After the release, only the reference taken by makeString is left. A higher count would mean
    // that a replaced or removed entry was not let go.
    EXPECT_EQ(CFGetRetainCount(v), 1) << "values are released with the dictionary";
    CFRelease(v);
  }
}

TEST(CFDictionaries, NullValueCallBacksKeepValuesUnretainedThroughGrowth) {
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, nullptr);
  // One value shared by every entry makes a stray retain or release during growth easy to spot,
  // because its count has to stay at 1 throughout.
  CFStringRef value = makeString("shared value");
  std::vector<CFStringRef> keys;
  for (int i = 0; i < 2000; i++) {
    keys.push_back(makeString(("k" + std::to_string(i)).c_str()));
    CFDictionarySetValue(d, keys.back(), value);
  }
  // Takes out the 1000 even keys. The next line puts back those divisible by 4, so 1000 odd and
  // 500 even keys remain.
  for (int i = 0; i < 2000; i += 2) CFDictionaryRemoveValue(d, keys[static_cast<size_t>(i)]);
  for (int i = 0; i < 2000; i += 4) CFDictionarySetValue(d, keys[static_cast<size_t>(i)], value);
  EXPECT_EQ(CFGetRetainCount(value), 1) << "values with NULL callbacks are plain pointers";
  EXPECT_EQ(CFDictionaryGetCount(d), 1000 + 500);
  // A remainder of 2 marks the even keys that were removed and not put back, such as 2 and 6;
  // those must give null.
  for (int i = 0; i < 2000; i++)
    EXPECT_EQ(CFDictionaryGetValue(d, keys[static_cast<size_t>(i)]), i % 4 == 2 ? nullptr : value) << i;
  CFRelease(d);
  EXPECT_EQ(CFGetRetainCount(value), 1);
  for (CFStringRef k : keys) {
    EXPECT_EQ(CFGetRetainCount(k), 1) << "keys are released with the dictionary";
    CFRelease(k);
  }
  CFRelease(value);
}

// Many keys whose hashes share their low bits (and so their slots' tags
// and first table positions) are each still found by equality.
TEST(CFDictionaries, KeysThatCollideInHashAreStillFound) {
  CFMutableDictionaryRef d =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The letter comes from the remainder and the number from the quotient by 26, so 27 gives "b1"
  // and no two names are alike.
  std::vector<std::string> names;
  for (int i = 0; i < 20000; i++)
    names.push_back(std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26));
  for (const std::string &n : names) {
    CFStringRef key = makeString(n.c_str());
    CFDictionarySetValue(d, key, key);
    CFRelease(key);
  }
  ASSERT_EQ(CFDictionaryGetCount(d), static_cast<CFIndex>(names.size()));
  // Counts the names whose low eight hash bits match those of the first name, the first one
  // included. It checks that the data really collides, so the lookups above are a meaningful test.
  size_t sameLowBits = 0;
  CFHashCode firstHash = 0;
  for (size_t i = 0; i < names.size(); i++) {
    CFStringRef key = makeString(names[i].c_str());
    if (i == 0) firstHash = CFHash(key);
    if ((CFHash(key) & 0xFF) == (firstHash & 0xFF)) sameLowBits++;
    const void *value = CFDictionaryGetValue(d, key);
    // Stops at the first lost key, because the next line reads the value as a string.
    ASSERT_NE(value, nullptr) << names[i];
    // Each key was stored as its own value, so the text shows that the lookup reached the right
    // entry and not merely one with a similar hash.
    EXPECT_EQ(Utf8(static_cast<CFStringRef>(value)), names[i]);
    CFRelease(key);
  }
  EXPECT_GT(sameLowBits, 10u) << "the keys should share low hash bits for this test to mean anything";
  CFRelease(d);
}

TEST(CFDictionaries, EqualityAndCopies) {
  const void *keys[] = {CFSTR("x"), CFSTR("y")};
  const void *values[] = {CFSTR("1"), CFSTR("2")};
  CFDictionaryRef a =
      CFDictionaryCreate(nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  // The capacity 0 sets no limit on the copy. It takes over the callbacks along with the entries,
  // and changing y in it must leave the original as it was.
  CFMutableDictionaryRef b = CFDictionaryCreateMutableCopy(nullptr, 0, a);
  EXPECT_TRUE(CFEqual(a, b));
  CFDictionarySetValue(b, CFSTR("y"), CFSTR("3"));
  EXPECT_FALSE(CFEqual(a, b));
  CFDictionaryRemoveAllValues(b);
  EXPECT_EQ(CFDictionaryGetCount(b), 0);
  CFRelease(a);
  CFRelease(b);
}

TEST(CFUUIDs, StringsAndBytesRoundTrip) {
  // The input is in lower case, while the text created below is expected in capitals, so parsing
  // accepts either and printing uses one form.
  CFUUIDRef fromString = CFUUIDCreateFromString(CFAllocatorGetDefault(), CFSTR("bdb091f4-e57f-11d3-b5cc-0050e4603277"));
  ASSERT_NE(fromString, nullptr);
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(fromString);
  // Bytes follow the order of the text: the first pair of digits is byte0 and the last pair is
  // byte15.
  EXPECT_EQ(bytes.byte0, 0xBD);
  EXPECT_EQ(bytes.byte15, 0x77);
  CFUUIDRef fromBytes = CFUUIDCreateFromUUIDBytes(nullptr, bytes);
  // Ordinary creation makes a new object for the same bytes, so these UUIDs must be compared with
  // CFEqual and not by pointer. The constant ones in the next test differ in this.
  EXPECT_NE(fromBytes, fromString);
  EXPECT_TRUE(CFEqual(fromBytes, fromString));
  EXPECT_EQ(CFHash(fromBytes), CFHash(fromString));
  CFStringRef text = CFUUIDCreateString(nullptr, fromBytes);
  EXPECT_EQ(Utf8(text), "BDB091F4-E57F-11D3-B5CC-0050E4603277");
  CFRelease(text);
  CFRelease(fromString);
  CFRelease(fromBytes);

  // The bad forms include missing hyphens, a digit too few or too many, an underscore for a hyphen
  // and the letter G. The form in braces is 36 characters long, like a proper one, so checking the
  // length alone would let it through.
  const char *malformed[] = {"",
                             "BDB091F4E57F11D3B5CC0050E4603277",
                             "BDB091F4-E57F-11D3-B5CC-0050E460327",
                             "BDB091F4-E57F-11D3-B5CC-0050E46032777",
                             "BDB091F4-E57F-11D3-B5CC_0050E4603277",
                             "BDB091G4-E57F-11D3-B5CC-0050E4603277",
                             "{BDB091F4-E57F-11D3-B5CC-0050E46032}"};
  for (const char *m : malformed) {
    CFStringRef s = makeString(m);
    CFUUIDRef u = CFUUIDCreateFromString(nullptr, s);
    EXPECT_EQ(u, nullptr) << "\"" << m << "\" accepted";
    if (u) CFRelease(u);
    CFRelease(s);
  }
}

TEST(CFUUIDs, ConstantUUIDsAreOnePerPatternAndNeverFreed) {
  CFUUIDRef a = IUnknownUUID;
  // Asking for the same sixteen bytes must return the object already made for them, which is what
  // allows constant UUIDs to be compared by pointer.
  CFUUIDRef b = CFUUIDGetConstantUUIDWithBytes(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
  EXPECT_EQ(a, b);
  CFIndex before = CFGetRetainCount(a);
  // Released twice without a matching retain; the count must not move, since other users of the
  // constant hold the same pointer.
  CFRelease(a);
  CFRelease(a);
  EXPECT_EQ(CFGetRetainCount(a), before);
  CFStringRef text = CFUUIDCreateString(nullptr, a);
  EXPECT_EQ(Utf8(text), "00000000-0000-0000-C000-000000000046");
  CFRelease(text);
  CFUUIDRef fromString = CFUUIDCreateFromString(nullptr, CFSTR("00000000-0000-0000-C000-000000000046"));
  EXPECT_TRUE(CFEqual(fromString, a));
  CFRelease(fromString);
  // Only the first byte differs from the pattern above, and that must be enough to get another
  // object.
  EXPECT_NE(a, CFUUIDGetConstantUUIDWithBytes(nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46));
}

TEST(CFURLs, FilePathsRoundTrip) {
  // Double and trailing slashes disappear, so "/tmp//a/dir/" becomes "/tmp/a/dir". The root keeps
  // its slash and is its own last component. The dot that begins ".hidden" starts a name and not
  // an extension.
  struct Case {
    const char *given;
    const char *path;
    const char *last;
    const char *extension;  // nullptr: none
  } cases[] = {
      {"/tmp/a/B.gif", "/tmp/a/B.gif", "B.gif", "gif"},
      {"/tmp//a/dir/", "/tmp/a/dir", "dir", nullptr},
      {"/", "/", "/", nullptr},
      {"/x/.hidden", "/x/.hidden", ".hidden", nullptr},
      {"/x/Accounting.plugin", "/x/Accounting.plugin", "Accounting.plugin", "plugin"},
  };
  for (const Case &c : cases) {
    CFStringRef given = makeString(c.given);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, given, kCFURLPOSIXPathStyle, false);
    ASSERT_NE(url, nullptr) << c.given;
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    CFStringRef last = CFURLCopyLastPathComponent(url);
    CFStringRef extension = CFURLCopyPathExtension(url);
    EXPECT_EQ(Utf8(path), c.path) << c.given;
    EXPECT_EQ(Utf8(last), c.last) << c.given;
    EXPECT_EQ(extension ? Utf8(extension) : std::string("<none>"), c.extension ? c.extension : "<none>") << c.given;
    // The extension is null for some rows, so each object is checked before it is released.
    for (CFTypeRef o : {CFTypeRef(given), CFTypeRef(url), CFTypeRef(path), CFTypeRef(last), CFTypeRef(extension)})
      if (o) CFRelease(o);
  }
}

TEST(CFURLs, RelativePathsAndComponents) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The length 12 counts the bytes of "sub/file.txt" without the terminator and has to change with
  // the text. The test does not create the file; the path is handled as text.
  CFURLRef relative =
      CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>("sub/file.txt"), 12, false);
  UInt8 buffer[4096];
  // Passing true asks for an absolute path, so the working directory is put in front. The expected
  // text adds a slash only if that directory is not the root, which already ends in one.
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(relative, true, buffer, sizeof buffer));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer)),
            std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "sub/file.txt");
  UInt8 tiny[4];
  // Four bytes cannot hold the path, and the call must report failure instead of delivering a
  // shortened one.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(relative, true, tiny, sizeof tiny));

  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, relative);
  CFURLRef sibling = CFURLCreateCopyAppendingPathComponent(nullptr, parent, CFSTR("other.gif"), false);
  CFStringRef siblingPath = CFURLCopyFileSystemPath(sibling, kCFURLPOSIXPathStyle);
  EXPECT_EQ(Utf8(siblingPath), std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "sub/other.gif");
  CFURLRef again = CFURLCreateCopyAppendingPathComponent(nullptr, parent, CFSTR("file.txt"), false);
  // Removing the last component and appending it again must give an equal URL, even though one was
  // made from a relative path and the other from its parent.
  EXPECT_TRUE(CFEqual(again, relative));
  for (CFTypeRef o :
       {CFTypeRef(relative), CFTypeRef(parent), CFTypeRef(sibling), CFTypeRef(siblingPath), CFTypeRef(again)})
    CFRelease(o);
  EXPECT_EQ(CFURLCreateWithFileSystemPath(nullptr, CFSTR(""), kCFURLPOSIXPathStyle, false), nullptr);
}

TEST(CFObjects, CreationFailsWhereTheAllocationSeamSays) {
  // Allows two more creations and makes the following ones fail. The order below therefore
  // matters: the number and the array use up the allowance, and the rest must return null.
  PlatformFailAllocationsAfter(2);
  SInt32 v = 1;
  CFNumberRef n1 = CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
  CFMutableArrayRef a1 = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  CFMutableDictionaryRef d1 = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
  CFDataRef data = CFDataCreate(nullptr, nullptr, 0);
  CFUUIDRef u = CFUUIDCreateFromString(nullptr, CFSTR("BDB091F4-E57F-11D3-B5CC-0050E4603277"));
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, CFSTR("/tmp"), kCFURLPOSIXPathStyle, true);
  // Lifted before the checks, so that reporting a result or running a later test is not hit by the
  // forced failures.
  PlatformFailAllocationsAfter(-1);
  EXPECT_NE(n1, nullptr);
  EXPECT_NE(a1, nullptr);
  EXPECT_EQ(d1, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(u, nullptr);
  EXPECT_EQ(url, nullptr);
  // The checks above do not stop the test, so either object may still be null here.
  if (n1) CFRelease(n1);
  if (a1) CFRelease(a1);
}

}  // namespace
