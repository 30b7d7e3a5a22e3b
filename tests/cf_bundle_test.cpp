// Bundles: opening directories, the registry by identifier, info values,
// resources and localized strings chosen by LANG and the development region.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CoreFoundation.h"
#include "platform_test_util.h"

namespace {

using platform_test::ScopedLang;
using platform_test::Utf8;

const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/cf";

CFBundleRef openBundle(const std::string &path) {
  CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  CFRelease(p);
  return bundle;
}

std::string pathOf(CFURLRef url) {
  if (!url) return "<NULL>";
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  std::string out = Utf8(path);
  CFRelease(path);
  return out;
}

class CFBundleTest : public ::testing::Test {
protected:
  void SetUp() override {
    bundle_ = openBundle(kFixtures + "/Localized.bundle");
    ASSERT_NE(bundle_, nullptr);
  }
  void TearDown() override {
    if (bundle_) CFRelease(bundle_);
  }
  CFBundleRef bundle_ = nullptr;
};

TEST_F(CFBundleTest, InfoValuesAndIdentifierRegistry) {
  EXPECT_EQ(Utf8(CFBundleGetIdentifier(bundle_)), "test.cf.Localized");
  EXPECT_EQ(Utf8(CFBundleGetDevelopmentRegion(bundle_)), "English");
  EXPECT_EQ(Utf8(CFBundleGetValueForInfoDictionaryKey(bundle_, CFSTR("CFBundleHelpBookName"))), "Test Help");
  EXPECT_EQ(CFBundleGetValueForInfoDictionaryKey(bundle_, CFSTR("Missing")), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle_)), 3);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("test.cf.Localized")), bundle_);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("test.cf.None")), nullptr);

  // The same directory, even spelt differently, is the same bundle.
  CFBundleRef again = openBundle(kFixtures + "/./Localized.bundle/");
  EXPECT_EQ(again, bundle_);
  EXPECT_EQ(CFGetRetainCount(bundle_), 2);
  CFRelease(again);

  CFRelease(bundle_);
  bundle_ = nullptr;
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("test.cf.Localized")), nullptr) << "gone after the last release";
}

TEST_F(CFBundleTest, URLsOfTheBundleAndItsResources) {
  char real[4096];
  ASSERT_NE(realpath((kFixtures + "/Localized.bundle").c_str(), real), nullptr);
  std::string root = real;
  CFURLRef url = CFBundleCopyBundleURL(bundle_);
  CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle_);
  EXPECT_EQ(pathOf(url), root);
  EXPECT_EQ(pathOf(resources), root + "/Contents/Resources");
  CFRelease(url);
  CFRelease(resources);

  struct Case {
    const char *lang;
    CFStringRef name, type, subDir;
    std::string expect;  // relative to Resources; "" for none
  } cases[] = {
      {"C", CFSTR("picture"), CFSTR("gif"), nullptr, "picture.gif"},
      {"C", CFSTR("picture.gif"), nullptr, nullptr, "picture.gif"},
      {"C", CFSTR("Panel"), CFSTR("nib"), nullptr, "English.lproj/Panel.nib"},
      {"de_DE.UTF-8", CFSTR("Panel"), CFSTR("nib"), nullptr, "de.lproj/Panel.nib"},
      {"fr_FR.UTF-8", CFSTR("Panel"), CFSTR("nib"), nullptr, "English.lproj/Panel.nib"},
      {"C", CFSTR("inner"), CFSTR("txt"), CFSTR("Sub"), "Sub/inner.txt"},
      {"C", CFSTR("inner"), CFSTR("txt"), nullptr, ""},
      {"C", CFSTR("absent"), CFSTR("gif"), nullptr, ""},
  };
  for (const Case &c : cases) {
    ScopedLang lang(c.lang);
    CFURLRef found = CFBundleCopyResourceURL(bundle_, c.name, c.type, c.subDir);
    std::string expect = c.expect.empty() ? "<NULL>" : root + "/Contents/Resources/" + c.expect;
    EXPECT_EQ(pathOf(found), expect) << Utf8(c.name) << " with LANG=" << c.lang;
    if (found) CFRelease(found);
  }
}

TEST_F(CFBundleTest, LocalizedStringsFollowLangThenDevelopmentRegion) {
  struct Case {
    const char *lang;  // nullptr: LANG unset
    CFStringRef key, value, table;
    const char *expect;
  } cases[] = {
      {"de_DE.UTF-8", CFSTR("Regional"), nullptr, nullptr, "Regional (DE)"},
      {"de_DE.UTF-8", CFSTR("Hello"), nullptr, nullptr, "Hallo"},
      {"de_DE.UTF-8", CFSTR("OnlyGerman"), nullptr, nullptr, "Nur Deutsch"},
      {"de_DE.UTF-8", CFSTR("OnlyEnglish"), nullptr, nullptr, "English only"},
      {"de_AT.UTF-8@euro", CFSTR("Hello"), nullptr, nullptr, "Hallo"},
      {"de_AT", CFSTR("Regional"), CFSTR("fallback"), nullptr, "fallback"},
      {"fr_FR.UTF-8", CFSTR("Hello"), nullptr, nullptr, "Hello there"},
      {"C", CFSTR("Enabled"), CFSTR("unused"), nullptr, " Enabled"},
      {nullptr, CFSTR("Hello"), nullptr, nullptr, "Hello there"},
      {"C", CFSTR("Base"), nullptr, nullptr, "from Resources"},
      {"C", CFSTR("Missing"), CFSTR("Fallback"), nullptr, "Fallback"},
      {"C", CFSTR("Missing"), nullptr, nullptr, "Missing"},
      {"C", CFSTR("Missing"), CFSTR(""), nullptr, "Missing"},
      {"C", CFSTR("Other"), nullptr, CFSTR("Other"), "Andere \xC3\xA9"},
      {"C", CFSTR("Hello"), nullptr, CFSTR("Other"), "Hello"},
      {"C", CFSTR("Other"), nullptr, CFSTR("NoSuchTable"), "Other"},
  };
  for (const Case &c : cases) {
    ScopedLang lang(c.lang);
    CFStringRef got = CFBundleCopyLocalizedString(bundle_, c.key, c.value, c.table);
    EXPECT_EQ(Utf8(got), c.expect) << Utf8(c.key) << " with LANG=" << (c.lang ? c.lang : "(unset)") << " table "
                                   << (c.table ? Utf8(c.table) : "Localizable");
    if (got) CFRelease(got);
  }
}

TEST(CFBundle, NullBundleGivesTheFallback) {
  CFStringRef a = CFBundleCopyLocalizedString(nullptr, CFSTR("Key"), CFSTR("Value"), nullptr);
  CFStringRef b = CFBundleCopyLocalizedString(nullptr, CFSTR("Key"), nullptr, nullptr);
  EXPECT_EQ(Utf8(a), "Value");
  EXPECT_EQ(Utf8(b), "Key");
  CFRelease(a);
  CFRelease(b);
}

TEST(CFBundle, DirectoriesWithoutOrWithBrokenInfo) {
  CFBundleRef bare = openBundle(kFixtures + "/Bare.bundle");
  ASSERT_NE(bare, nullptr) << "Info.plist is optional";
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bare)), 0);
  EXPECT_EQ(CFBundleGetIdentifier(bare), nullptr);
  EXPECT_FALSE(CFBundleLoadExecutable(bare)) << "no executable named";
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bare));
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bare, CFSTR("main")), nullptr);
  CFURLRef readme = CFBundleCopyResourceURL(bare, CFSTR("readme"), CFSTR("txt"), nullptr);
  EXPECT_NE(readme, nullptr);
  if (readme) CFRelease(readme);
  CFRelease(bare);

  EXPECT_EQ(openBundle(kFixtures + "/NoSuch.bundle"), nullptr);
  EXPECT_EQ(openBundle(kFixtures + "/plist/sample.plist"), nullptr) << "a file is no bundle";

  platform_test::TempDir temp("cf_bundle_test");
  const std::string &dir = temp.path();
  mkdir((dir + "/Contents").c_str(), 0755);
  std::ofstream(dir + "/Contents/Info.plist") << "<plist><dict><key>a</key></dict></plist>";
  EXPECT_EQ(openBundle(dir), nullptr) << "a malformed Info.plist";
  std::ofstream(dir + "/Contents/Info.plist") << "<plist><string>not a dict</string></plist>";
  EXPECT_EQ(openBundle(dir), nullptr) << "an Info.plist that is no dictionary";
}

}  // namespace
