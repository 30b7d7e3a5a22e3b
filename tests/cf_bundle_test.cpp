// Bundles: opening directories, the registry by identifier, info values,
// resources and localized strings chosen by LANG and the development region.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include "CoreFoundation.h"
#include "platform_test_util.h"

namespace {

using platform_test::ScopedLang;
using platform_test::Utf8;

// TEST_FIXTURES_DIR has to be a string literal supplied by the build, since the base-localization
// test further down also pastes it directly onto another literal.
const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/cf";

// Returns a reference the caller must release, or null when no bundle can be made of the path. The
// string and the URL are temporary and released here. No file check happens in this helper, so the
// tests can pass missing or unsuitable paths and look at the null.
CFBundleRef openBundle(const std::string &path) {
  CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true);
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  CFRelease(p);
  return bundle;
}

// Borrows the URL, so the caller still has to release it. A null URL becomes the text "<NULL>",
// which lets a failed lookup show up as an ordinary string mismatch and lets tables expect a miss.
std::string pathOf(CFURLRef url) {
  if (!url) return "<NULL>";
  CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
  std::string out = Utf8(path);
  CFRelease(path);
  return out;
}

// Opens Localized.bundle afresh for each test and holds one reference to it. A test that releases
// that reference itself must set bundle_ to null, or TearDown would release it a second time.
class CFBundleTest : public ::testing::Test {
protected:
  void SetUp() override {
    bundle_ = openBundle(kFixtures + "/Localized.bundle");
    // A fatal failure here makes gtest skip the test body, so the bodies can use bundle_
    // unchecked. TearDown still runs in that case, which is why it tests for null.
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
  // An exact count, so adding a key to the fixture's Info.plist means changing this number too.
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bundle_)), 3);
  // Compares pointers: the registry must hand back the very object already open, not an equal one.
  // The result is borrowed and is not released.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("test.cf.Localized")), bundle_);
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("test.cf.None")), nullptr);

  // The same directory, even spelt differently, is the same bundle.
  CFBundleRef again = openBundle(kFixtures + "/./Localized.bundle/");
  EXPECT_EQ(again, bundle_);
  // One reference belongs to the fixture and one to again. The lookup by identifier above must not
  // have added its own, or the count would be 3.
  EXPECT_EQ(CFGetRetainCount(bundle_), 2);
  CFRelease(again);

  // Gives up the fixture's only remaining reference. The lookup that follows then shows that the
  // registry itself does not keep a bundle alive.
  CFRelease(bundle_);
  bundle_ = nullptr;
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(CFSTR("test.cf.Localized")), nullptr) << "gone after the last release";
}

TEST_F(CFBundleTest, URLsOfTheBundleAndItsResources) {
  char real[4096];
  // The expected paths are built on the resolved directory, because the bundle reports its URLs
  // without symbolic links or dot segments. Comparing with kFixtures directly would fail wherever
  // the fixtures are reached through a link.
  ASSERT_NE(realpath((kFixtures + "/Localized.bundle").c_str(), real), nullptr);
  std::string root = real;
  CFURLRef url = CFBundleCopyBundleURL(bundle_);
  CFURLRef resources = CFBundleCopyResourcesDirectoryURL(bundle_);
  EXPECT_EQ(pathOf(url), root);
  EXPECT_EQ(pathOf(resources), root + "/Contents/Resources");
  CFRelease(url);
  CFRelease(resources);

  // The name may carry its extension, with a null type, or leave it to the type: both picture rows
  // find the same file. A file inside a subfolder is found only when subDir names it, as the two
  // inner rows show. The Panel rows show the language choice: de_DE reaches de.lproj, while fr_FR
  // has no folder and lands in English.lproj.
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
  // The rows share one open bundle while LANG changes between them, so the language has to be
  // worked out at lookup time. A choice remembered from the first row would break the German ones.
  for (const Case &c : cases) {
    ScopedLang lang(c.lang);
    CFURLRef found = CFBundleCopyResourceURL(bundle_, c.name, c.type, c.subDir);
    // An empty expectation turns into the text pathOf gives for null. Otherwise "Sub/inner.txt"
    // becomes the resolved root, then /Contents/Resources/Sub/inner.txt.
    std::string expect = c.expect.empty() ? "<NULL>" : root + "/Contents/Resources/" + c.expect;
    EXPECT_EQ(pathOf(found), expect) << Utf8(c.name) << " with LANG=" << c.lang;
    if (found) CFRelease(found);
  }
}

TEST_F(CFBundleTest, LocalizedStringsComeFromTheBundlesOneLanguage) {
  // A null table means Localizable. The Regional key separates region from language: de_DE finds
  // "Regional (DE)", but de_AT, which shares only the German language, gets its fallback value.
  // Base is answered from outside the language folders, so German and C agree on it. The Enabled
  // row keeps its leading space and ignores the value given, because the key exists. In the Other
  // table the last two bytes are é in UTF-8, so text beyond ASCII is covered as well.
  struct Case {
    const char *lang;  // nullptr: LANG unset
    CFStringRef key, value, table;
    const char *expect;
  } cases[] = {
      {"de_DE.UTF-8", CFSTR("Regional"), nullptr, nullptr, "Regional (DE)"},
      {"de_DE.UTF-8", CFSTR("Hello"), nullptr, nullptr, "Hallo"},
      {"de_DE.UTF-8", CFSTR("OnlyGerman"), nullptr, nullptr, "Nur Deutsch"},
      // Only the German tables answer a German user: a key they lack is the
      // value given, else the key, never the English text.
      {"de_DE.UTF-8", CFSTR("OnlyEnglish"), nullptr, nullptr, "OnlyEnglish"},
      {"de_DE.UTF-8", CFSTR("OnlyEnglish"), CFSTR("given"), nullptr, "given"},
      {"de_DE.UTF-8", CFSTR("Base"), nullptr, nullptr, "from Resources"},
      {"C", CFSTR("OnlyEnglish"), nullptr, nullptr, "English only"},
      {"C", CFSTR("OnlyGerman"), nullptr, nullptr, "OnlyGerman"},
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
    // The expectation above does not stop the loop, so a null result has to be tolerated here for
    // the remaining rows to run.
    if (got) CFRelease(got);
  }
}

// The user's languages as gettext reads them, matched against the
// localizations the pane and the host ship.
TEST(CFBundleLocalizations, ChosenFromTheLocaleAsGettextReadsIt) {
  // The list mixes language names with locale codes, and the answer must come back in the spelling
  // offered: zh_HK yields "zh_TW", de_CH yields "German". English is deliberately not first, so a
  // row expecting English cannot be satisfied by simply taking the first entry, which is Dutch.
  const char *offered[] = {"Dutch",  "English", "French", "German", "Italian", "Japanese",
                           "Korean", "Spanish", "pt_BR",  "zh_CN",  "zh_TW"};
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const char *name : offered) {
    CFStringRef string = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    CFArrayAppendValue(array, string);
    // The array was created with kCFTypeArrayCallBacks and retains what it is given, so the local
    // reference can go at once.
    CFRelease(string);
  }
  const struct {
    const char *lang, *lcAll, *lcMessages, *language;  // nullptr: unset
    const char *expect;
  } rows[] = {
      // LANG alone: territory, codeset and modifier do not matter.
      {"de_DE.UTF-8", nullptr, nullptr, nullptr, "German"},
      {"de_CH.UTF-8", nullptr, nullptr, nullptr, "German"},
      {"de_AT.ISO-8859-15@euro", nullptr, nullptr, nullptr, "German"},
      {"fr_CA.UTF-8", nullptr, nullptr, nullptr, "French"},
      {"es_MX.UTF-8", nullptr, nullptr, nullptr, "Spanish"},
      {"it_IT.UTF-8", nullptr, nullptr, nullptr, "Italian"},
      {"nl_BE.UTF-8", nullptr, nullptr, nullptr, "Dutch"},
      {"ja_JP.UTF-8", nullptr, nullptr, nullptr, "Japanese"},
      {"ko_KR.UTF-8", nullptr, nullptr, nullptr, "Korean"},
      {"en_GB.UTF-8", nullptr, nullptr, nullptr, "English"},
      // Brazilian Portuguese is not Portugal's.
      {"pt_BR.UTF-8", nullptr, nullptr, nullptr, "pt_BR"},
      {"pt_PT.UTF-8", nullptr, nullptr, nullptr, "English"},
      // Chinese by script: Traditional in Taiwan, Hong Kong, Macau.
      {"zh_CN.UTF-8", nullptr, nullptr, nullptr, "zh_CN"},
      {"zh_SG.UTF-8", nullptr, nullptr, nullptr, "zh_CN"},
      {"zh", nullptr, nullptr, nullptr, "zh_CN"},
      {"zh_TW.UTF-8", nullptr, nullptr, nullptr, "zh_TW"},
      {"zh_HK.UTF-8", nullptr, nullptr, nullptr, "zh_TW"},
      {"zh_MO", nullptr, nullptr, nullptr, "zh_TW"},
      // A language the bundle lacks, and the C locale: the development language.
      {"sv_SE.UTF-8", nullptr, nullptr, nullptr, "English"},
      {"C", nullptr, nullptr, nullptr, "English"},
      {"C.UTF-8", nullptr, nullptr, nullptr, "English"},
      {"POSIX", nullptr, nullptr, nullptr, "English"},
      {nullptr, nullptr, nullptr, nullptr, "English"},
      // LC_ALL before LC_MESSAGES before LANG; empty values do not count.
      {"de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8", nullptr, "French"},
      {"de_DE.UTF-8", nullptr, "ja_JP.UTF-8", nullptr, "Japanese"},
      {"de_DE.UTF-8", "", "", nullptr, "German"},
      {"de_DE.UTF-8", "C", nullptr, nullptr, "English"},
      {nullptr, nullptr, "ko_KR.UTF-8", nullptr, "Korean"},
      // LANGUAGE, a colon list, wins over the locale, but only when the
      // locale is not C; a C entry ends the list; none matching gives the
      // development language, not the locale's.
      {"de_DE.UTF-8", nullptr, nullptr, "fr", "French"},
      {"de_DE.UTF-8", nullptr, nullptr, "sv:ko:ja", "Korean"},
      {"de_DE.UTF-8", nullptr, nullptr, "sv", "English"},
      {"de_DE.UTF-8", nullptr, nullptr, "", "German"},
      {"de_DE.UTF-8", nullptr, nullptr, "sv::it", "Italian"},
      {"de_DE.UTF-8", nullptr, nullptr, "sv:C:fr", "English"},
      {"ja_JP.UTF-8", nullptr, nullptr, "pt_BR:fr", "pt_BR"},
      {"ja_JP.UTF-8", nullptr, nullptr, "zh_HK.UTF-8", "zh_TW"},
      {"C", nullptr, nullptr, "fr", "English"},
      {nullptr, nullptr, nullptr, "fr", "English"},
      {"de_DE.UTF-8", "POSIX", nullptr, "fr", "English"},
  };
  for (const auto &row : rows) {
    // The arguments go in the order LANG, LC_ALL, LC_MESSAGES, LANGUAGE, the same as the row's
    // fields. All four are given each time, null meaning unset, so that the settings of the
    // machine running the test cannot decide a row.
    platform_test::ScopedLang scope(row.lang, row.lcAll, row.lcMessages, row.language);
    CFArrayRef chosen = CFBundleCopyPreferredLocalizationsFromArray(array);
    ASSERT_NE(chosen, nullptr);
    // Only the best match is compared here; the order of further matches is the next test's
    // subject. The count is checked first because an empty array has no element 0.
    std::string first = CFArrayGetCount(chosen) > 0 ? Utf8(CFArrayGetValueAtIndex(chosen, 0)) : "(none)";
    // Each variable that may be null is replaced by a text, since streaming a null char pointer is
    // undefined.
    EXPECT_EQ(first, row.expect) << "LANG=" << (row.lang ? row.lang : "(unset)")
                                 << " LC_ALL=" << (row.lcAll ? row.lcAll : "(unset)")
                                 << " LC_MESSAGES=" << (row.lcMessages ? row.lcMessages : "(unset)")
                                 << " LANGUAGE=" << (row.language ? row.language : "(unset)");
    CFRelease(chosen);
  }
  CFRelease(array);
}

TEST(CFBundleLocalizations, PreferredLocalizationsInOrderAndTheFallbacks) {
  // Builds an array the caller owns and must release; the strings inside are kept alive by the
  // array alone.
  auto arrayOf = [](std::initializer_list<const char *> names) {
    CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
    for (const char *name : names) {
      CFStringRef string = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
      CFArrayAppendValue(array, string);
      CFRelease(string);
    }
    return array;
  };
  // Joins the names with commas in array order, so one comparison covers both content and order. A
  // null array and an empty one both give an empty string.
  auto joined = [](CFArrayRef array) {
    std::string out;
    for (CFIndex i = 0; array && i < CFArrayGetCount(array); ++i)
      out += (i ? "," : "") + Utf8(CFArrayGetValueAtIndex(array, i));
    return out;
  };
  // The order is chosen to differ from the expected results: German stands before de, and de
  // before de_CH, yet a Swiss German user must get de_CH,de,German. The result therefore follows
  // the user's preference, not the order offered.
  CFMutableArrayRef offered = arrayOf({"fr", "German", "de", "de_CH", "en"});
  CFMutableArrayRef noEnglish = arrayOf({"fr", "it"});
  CFMutableArrayRef empty = arrayOf({});
  {
    platform_test::ScopedLang scope("de_CH.UTF-8", nullptr, nullptr, nullptr);
    CFArrayRef chosen = CFBundleCopyPreferredLocalizationsFromArray(offered);
    EXPECT_EQ(joined(chosen), "de_CH,de,German") << "the region's folder first, then the language's";
    CFRelease(chosen);
  }
  {
    // LANGUAGE replaces the locale's own language, so fr comes first although LANG is German. The
    // plain de entry brings in de and German but not de_CH, because a language without a region
    // does not select a regional folder.
    platform_test::ScopedLang scope("de_DE.UTF-8", nullptr, nullptr, "fr:de");
    CFArrayRef chosen = CFBundleCopyPreferredLocalizationsFromArray(offered);
    EXPECT_EQ(joined(chosen), "fr,de,German");
    CFRelease(chosen);
  }
  {
    // The C locale falls back to English, and the code "en" counts as English just as the full
    // name does. Only when neither is offered does the first entry win.
    platform_test::ScopedLang scope("C", nullptr, nullptr, nullptr);
    CFArrayRef chosen = CFBundleCopyPreferredLocalizationsFromArray(offered);
    EXPECT_EQ(joined(chosen), "en");
    CFRelease(chosen);
    chosen = CFBundleCopyPreferredLocalizationsFromArray(noEnglish);
    EXPECT_EQ(joined(chosen), "fr") << "no English: the first one offered";
    CFRelease(chosen);
    chosen = CFBundleCopyPreferredLocalizationsFromArray(empty);
    EXPECT_EQ(joined(chosen), "");
    CFRelease(chosen);
  }
  EXPECT_EQ(CFBundleCopyPreferredLocalizationsFromArray(nullptr), nullptr);
  CFRelease(offered);
  CFRelease(noEnglish);
  CFRelease(empty);
}

TEST_F(CFBundleTest, LocalizationsAreTheLanguageFolders) {
  CFArrayRef names = CFBundleCopyBundleLocalizations(bundle_);
  ASSERT_NE(names, nullptr);
  std::string list;
  for (CFIndex i = 0; i < CFArrayGetCount(names); ++i) list += (i ? "," : "") + Utf8(CFArrayGetValueAtIndex(names, i));
  // The names are expected in byte order, capitals before lowercase, and German and de are listed
  // separately although they mean the same language.
  EXPECT_EQ(list, "English,German,de,de_DE");
  CFRelease(names);
  EXPECT_EQ(CFBundleCopyBundleLocalizations(nullptr), nullptr);
}

// Strings and resources follow the same choice: LANGUAGE before LANG,
// LC_ALL before both, a language without a folder falls through.
TEST_F(CFBundleTest, StringsAndResourcesFollowTheUsersLanguages) {
  char real[4096];
  ASSERT_NE(realpath((kFixtures + "/Localized.bundle").c_str(), real), nullptr);
  // Each row expects a string and a nib folder that belong to the same language, so the two
  // lookups cannot drift apart. With "sv:de_AT" there is no Swedish folder and no Austrian one, so
  // de_AT falls back to de. With LC_ALL set to C, LANGUAGE is ignored and English answers.
  const struct {
    const char *lang, *lcAll, *language;
    const char *hello, *panel;
  } rows[] = {{"fr_FR.UTF-8", nullptr, "de", "Hallo", "de.lproj"},
              {"fr_FR.UTF-8", nullptr, "sv:de_AT", "Hallo", "de.lproj"},
              {"fr_FR.UTF-8", "de_DE.UTF-8", nullptr, "Hallo", "de.lproj"},
              {"de_DE.UTF-8", "C", "de", "Hello there", "English.lproj"},
              {"de_DE.UTF-8", nullptr, "fr", "Hello there", "English.lproj"}};
  for (const auto &row : rows) {
    platform_test::ScopedLang scope(row.lang, row.lcAll, nullptr, row.language);
    CFStringRef hello = CFBundleCopyLocalizedString(bundle_, CFSTR("Hello"), nullptr, nullptr);
    EXPECT_EQ(Utf8(hello), row.hello) << row.lang << " " << (row.language ? row.language : "");
    CFRelease(hello);
    CFURLRef panel = CFBundleCopyResourceURL(bundle_, CFSTR("Panel"), CFSTR("nib"), nullptr);
    EXPECT_EQ(pathOf(panel), std::string(real) + "/Contents/Resources/" + row.panel + "/Panel.nib");
    if (panel) CFRelease(panel);
  }
}

// Without a bundle the value is returned, or the key when there is no value. Both results are
// references the caller owns, even though the text equals an argument, so they are released like
// others.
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
  // A missing Info.plist must give an empty dictionary that can still be counted, while the
  // identifier is null.
  EXPECT_EQ(CFDictionaryGetCount(CFBundleGetInfoDictionary(bare)), 0);
  EXPECT_EQ(CFBundleGetIdentifier(bare), nullptr);
  EXPECT_FALSE(CFBundleLoadExecutable(bare)) << "no executable named";
  EXPECT_FALSE(CFBundleIsExecutableLoaded(bare));
  // Asking for a function in a bundle whose executable could not be loaded must give null.
  EXPECT_EQ(CFBundleGetFunctionPointerForName(bare, CFSTR("main")), nullptr);
  // Resource lookup does not depend on Info.plist, so a bare directory still finds its files.
  CFURLRef readme = CFBundleCopyResourceURL(bare, CFSTR("readme"), CFSTR("txt"), nullptr);
  EXPECT_NE(readme, nullptr);
  if (readme) CFRelease(readme);
  CFRelease(bare);

  EXPECT_EQ(openBundle(kFixtures + "/NoSuch.bundle"), nullptr);
  EXPECT_EQ(openBundle(kFixtures + "/plist/sample.plist"), nullptr) << "a file is no bundle";

  platform_test::TempDir temp("cf_bundle_test");
  const std::string &dir = temp.path();
  mkdir((dir + "/Contents").c_str(), 0755);
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before openBundle reads it. The key here has no value after it, which makes the plist
  // malformed.
  std::ofstream(dir + "/Contents/Info.plist") << "<plist><dict><key>a</key></dict></plist>";
  EXPECT_EQ(openBundle(dir), nullptr) << "a malformed Info.plist";
  // Opening the stream again truncates the file, so only the new text remains. This one parses,
  // but its root is a string.
  std::ofstream(dir + "/Contents/Info.plist") << "<plist><string>not a dict</string></plist>";
  EXPECT_EQ(openBundle(dir), nullptr) << "an Info.plist that is no dictionary";
}

// A bundle with a base localization (tests/fixtures/toolkit/BaseNib.bundle):
// Base.lproj answers for every language without a copy of its own, and is
// no language of the bundle; the nib loader's lookup takes, in the bundle's
// one language, a folder's whole nib or its table over the base nib.
TEST(CFBundleBase, TheBaseLocalizationAnswersForLanguagesWithoutACopy) {
  char real[4096];
  ASSERT_NE(realpath(TEST_FIXTURES_DIR "/toolkit/BaseNib.bundle", real), nullptr);
  // The trailing slash matters: relative() cuts off exactly this many characters, and without it
  // the results would begin with a slash.
  const std::string resources = std::string(real) + "/Contents/Resources/";
  CFBundleRef bundle = openBundle(real);
  ASSERT_NE(bundle, nullptr);
  CFArrayRef names = CFBundleCopyBundleLocalizations(bundle);
  std::string list;
  for (CFIndex i = 0; i < CFArrayGetCount(names); ++i) list += (i ? "," : "") + Utf8(CFArrayGetValueAtIndex(names, i));
  CFRelease(names);
  // Base is absent from the list although Base.lproj exists in the bundle.
  EXPECT_EQ(list, "English,French,German,Italian,Japanese");

  // The resource column is the plain lookup; nib and table come from the lookup that also reports
  // strings. The two differ for "it:fr:de": the plain lookup walks on to French.lproj, while the
  // nib lookup stays with Italian, which has neither nib nor table, and so takes the base nib. For
  // "sv:de" Swedish is not in the bundle, so German is its language and supplies the table.
  const struct {
    const char *lang, *language;
    const char *resource, *nib, *table;  // relative to Resources; "" for none
  } rows[] = {
      {"C", nullptr, "Base.lproj/Form.nib", "Base.lproj/Form.nib", ""},
      {"de_DE.UTF-8", nullptr, "Base.lproj/Form.nib", "Base.lproj/Form.nib", "German.lproj/Form.strings"},
      {"fr_FR.UTF-8", nullptr, "French.lproj/Form.nib", "French.lproj/Form.nib", ""},
      {"sv_SE.UTF-8", "sv:de", "Base.lproj/Form.nib", "Base.lproj/Form.nib", "German.lproj/Form.strings"},
      {"sv_SE.UTF-8", "sv:fr:de", "French.lproj/Form.nib", "French.lproj/Form.nib", ""},
      // Italian is the bundle's language: no table, the base nib; German's
      // table and French's nib are other languages' (a plain resource
      // lookup still goes down the list).
      {"it_IT.UTF-8", "it:de", "Base.lproj/Form.nib", "Base.lproj/Form.nib", ""},
      {"it_IT.UTF-8", "it:fr:de", "French.lproj/Form.nib", "Base.lproj/Form.nib", ""},
      {"ja_JP.UTF-8", nullptr, "Base.lproj/Form.nib", "Base.lproj/Form.nib", "Japanese.lproj/Form.strings"},
  };
  // Takes over the reference and releases it, unlike pathOf, so a lookup can be written straight
  // into the expectation. A null URL gives an empty string. Any other path must start with the
  // resources prefix: .../Contents/Resources/Base.lproj/Form.nib becomes "Base.lproj/Form.nib".
  auto relative = [&resources](CFURLRef url) {
    std::string path = pathOf(url);
    if (url) CFRelease(url);
    return path == "<NULL>" ? std::string() : path.substr(resources.size());
  };
  for (const auto &row : rows) {
    ScopedLang scope(row.lang, nullptr, nullptr, row.language);
    SCOPED_TRACE(std::string(row.lang) + " " + (row.language ? row.language : ""));
    EXPECT_EQ(relative(CFBundleCopyResourceURL(bundle, CFSTR("Form"), CFSTR("nib"), nullptr)), row.resource);
    // Starts as a non-null dummy so that the lookup has to write the out parameter itself, also
    // when there is no table. An untouched dummy would reach relative() and be used as a real URL.
    CFURLRef table = reinterpret_cast<CFURLRef>(1);
    EXPECT_EQ(relative(PlatformBundleCopyResourceURLWithStrings(bundle, CFSTR("Form"), CFSTR("nib"), &table)), row.nib);
    // Must follow the lookup that fills table. The reference handed out there belongs to the
    // caller, and relative() releases it.
    EXPECT_EQ(relative(table), row.table);
  }
  // The dummy is set again so that a failed lookup, too, is seen to clear the out parameter.
  CFURLRef table = reinterpret_cast<CFURLRef>(1);
  EXPECT_EQ(PlatformBundleCopyResourceURLWithStrings(bundle, CFSTR("None"), CFSTR("nib"), &table), nullptr);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(PlatformBundleCopyResourceURLWithStrings(nullptr, CFSTR("Form"), CFSTR("nib"), &table), nullptr);
  CFRelease(bundle);
}

}  // namespace
