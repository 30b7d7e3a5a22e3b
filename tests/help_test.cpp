// The help service: registering a bundle's help book, showing pages only
// from inside the book's folder, and finding anchors in the book's pages.
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppleHelp.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TEST_FIXTURES_DIR) / "help";

using platform_test::CFText;
using platform_test::Utf8;

// Expected files go through realpath because the help service reports resolved files: a checkout
// reached through a symbolic link would otherwise compare unequal. For a missing file the result
// is a parenthesised note, which cannot equal an absolute path, so the comparison fails with a
// readable message.
std::string real(const fs::path &p) {
  char buffer[PATH_MAX];
  return realpath(p.c_str(), buffer) != nullptr ? std::string(buffer) : "(no such file: " + p.string() + ")";
}

// One call of the sink's help callback. Equality lets whole vectors be compared, so a missing,
// extra or reordered call fails as surely as a wrong path.
struct Shown {
  std::string book, page, file;
  bool operator==(const Shown &o) const { return book == o.book && page == o.page && file == o.file; }
};
// Found by argument-dependent lookup when GoogleTest prints a failed comparison; without it the
// values would appear as raw bytes.
std::ostream &operator<<(std::ostream &os, const Shown &s) {
  return os << "{" << s.book << ", " << s.page << ", " << s.file << "}";
}

// The userData pointer must be the vector that SetUp put into the sink. The texts are turned into
// std::string here, so a record does not depend on the arguments once the call is over. The
// resolved file must not be null, since a std::string is built from it.
void recordHelp(void *userData, CFStringRef bookName, CFStringRef pagePath, const char *resolvedFile) {
  static_cast<std::vector<Shown> *>(userData)->push_back({Utf8(bookName), Utf8(pagePath), resolvedFile});
}

OSStatus registerBundle(const fs::path &bundle) {
  std::string path = bundle.string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(path.c_str()), static_cast<CFIndex>(path.size()), true);
  OSStatus status = AHRegisterHelpBookWithURL(url);
  // The URL comes from a Create function, so it is owned here and released once. CFRelease must
  // not be given null, hence the test; the status is already held by then.
  if (url != nullptr) CFRelease(url);
  return status;
}

// Makes Contents/Resources and the property list but not the book folder itself, so a test can
// name a folder that is missing or add a link in its place. Both values go into the XML unescaped
// and must not contain characters such as & or <.
void writeInfoPlist(const fs::path &bundle, const std::string &book, const std::string &folder) {
  fs::create_directories(bundle / "Contents" / "Resources");
  std::ofstream out(bundle / "Contents" / "Info.plist");
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      << "<key>CFBundleHelpBookName</key><string>" << book << "</string>\n"
      << "<key>CFBundleHelpBookFolder</key><string>" << folder << "</string>\n"
      << "</dict>\n</plist>\n";
}

class HelpTest : public ::testing::Test {
protected:
  void SetUp() override {
    // An empty path would turn temp_ / "Sample.bundle" into a name relative to the working
    // directory. A fatal failure here skips the test body, though TearDown still runs.
    ASSERT_FALSE(temp_.empty());
    PlatformHelpUnregisterAll();
    PlatformSink sink = {};
    sink.userData = &shown_;
    sink.help = recordHelp;
    PlatformSetSink(&sink);
  }
  void TearDown() override {
    // The sink points at shown_, so it is taken away before the fixture and its vector are
    // destroyed.
    PlatformSetSink(nullptr);
    PlatformHelpUnregisterAll();
  }

  // A copy of the sample bundle in the temporary folder, for tests that
  // add links to it.
  fs::path copySample() {
    fs::path copy = temp_ / "Sample.bundle";
    fs::copy(kFixtures / "Sample.bundle", copy, fs::copy_options::recursive);
    return copy;
  }
  fs::path bookOf(const fs::path &bundle) { return bundle / "Contents/Resources/English.lproj/SampleHelp"; }

  // The tests choose localizations themselves, so LANG, LC_ALL, LC_MESSAGES
  // and LANGUAGE are unset meanwhile.
  platform_test::ScopedLang lang_{nullptr};
  // Must stay above temp_: members are initialised in the order of declaration, and temp_ takes
  // its value from this one.
  platform_test::TempDir tempDir_{"help_test"};
  const fs::path temp_ = tempDir_.path();
  std::vector<Shown> shown_;
};

// Must follow kFixtures, which is initialised first only because it stands earlier in the same
// source file.
const fs::path kSample = kFixtures / "Sample.bundle";

// ---- Pages ---------------------------------------------------------------

TEST_F(HelpTest, APageOfARegisteredBookIsShownWithItsResolvedFile) {
  ASSERT_EQ(registerBundle(kSample), noErr);
  ASSERT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("Mac_topics/M_accounting_dialog.htm"), nullptr), noErr);
  std::vector<Shown> expected = {{"Sample Help", "Mac_topics/M_accounting_dialog.htm",
                                  real(bookOf(kSample) / "Mac_topics/M_accounting_dialog.htm")}};
  EXPECT_EQ(shown_, expected);

  char *folder = PlatformHelpCopyBookFolder(CFSTR("Sample Help"));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(std::string(folder), real(bookOf(kSample)));
  // The folder's text belongs to the caller and was allocated for std::free.
  std::free(folder);
}

// Two errors are kept apart: a path that stays inside but names no file (missing, a folder, empty)
// is not found, while one that is absolute or has a ".." is outside the book. From SampleHelp,
// "../../secret.html" leads to Contents/Resources/secret.html, and
// "Mac_topics/../../../secret.html" leads to the same file.
TEST_F(HelpTest, PathsThatLeadNowhereOrOutsideTheBookAreRefused) {
  ASSERT_EQ(registerBundle(kSample), noErr);
  const std::string inside = real(bookOf(kSample) / "index.html");
  struct Case {
    std::string path;
    OSStatus expected;
  } cases[] = {
      {"index.html", noErr},
      {"./Mac_topics/./codes.html", noErr},
      {"Mac_topics/missing.htm", kPlatformHelpPageNotFoundErr},
      {"Mac_topics", kPlatformHelpPageNotFoundErr},
      {"Mac_topics/", kPlatformHelpPageNotFoundErr},
      {"", kPlatformHelpPageNotFoundErr},
      {"../../secret.html", kPlatformHelpOutsideBookErr},
      {"Mac_topics/../../../secret.html", kPlatformHelpOutsideBookErr},
      {"Mac_topics/../index.html", kPlatformHelpOutsideBookErr},  // no ".." at all, even one that stays inside
      {"/etc/passwd", kPlatformHelpOutsideBookErr},
      {inside, kPlatformHelpOutsideBookErr},  // absolute, though it names a page of the book
  };
  for (const Case &c : cases) {
    // Cleared for each case, so the count below is 1 or 0 for this path alone; a refused page must
    // not reach the sink.
    shown_.clear();
    CFText path(c.path);
    EXPECT_EQ(AHGotoPage(CFSTR("Sample Help"), path, nullptr), c.expected) << "\"" << c.path << "\"";
    EXPECT_EQ(shown_.size(), c.expected == noErr ? 1u : 0u) << "\"" << c.path << "\"";
  }
}

TEST_F(HelpTest, SymbolicLinksCountByWhereTheyEnd) {
  fs::path bundle = copySample();
  fs::path book = bookOf(bundle);
  // A relative target counts from the folder holding the link, so this one ends at
  // Contents/Resources/secret.html, two levels above the book.
  fs::create_symlink("../../secret.html", book / "leak.html");
  // Here the link is a folder in the middle of the path "etc/passwd", not its last part.
  fs::create_symlink("/etc", book / "etc");
  fs::create_symlink("Mac_topics/codes.html", book / "codes-link.html");
  ASSERT_EQ(registerBundle(bundle), noErr);

  struct Case {
    const char *path;
    OSStatus expected;
  } cases[] = {
      {"leak.html", kPlatformHelpOutsideBookErr},
      {"etc/passwd", kPlatformHelpOutsideBookErr},
      {"codes-link.html", noErr},
  };
  for (const Case &c : cases) {
    shown_.clear();
    CFText path(c.path);
    EXPECT_EQ(AHGotoPage(CFSTR("Sample Help"), path, nullptr), c.expected) << c.path;
    EXPECT_EQ(shown_.size(), c.expected == noErr ? 1u : 0u) << c.path;
  }
  // The loop clears the records before each case, so what is left comes from the last one. The
  // accepted link must therefore stay last in the table.
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].file, real(book / "Mac_topics/codes.html")) << "the file shown is the link's target";
}

// The first call has to come before the registration: its book name is right, so only the missing
// registration can explain the error. Afterwards "sample help" still fails, as names are matched
// with their case.
TEST_F(HelpTest, AnUnknownBookOrAMissingArgumentIsAnError) {
  EXPECT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("index.html"), nullptr), kPlatformHelpBookNotFoundErr)
      << "nothing registered yet";
  ASSERT_EQ(registerBundle(kSample), noErr);
  EXPECT_EQ(AHGotoPage(CFSTR("sample help"), CFSTR("index.html"), nullptr), kPlatformHelpBookNotFoundErr);
  EXPECT_EQ(AHGotoPage(nullptr, CFSTR("index.html"), nullptr), paramErr);
  EXPECT_EQ(AHGotoPage(CFSTR("Sample Help"), nullptr, nullptr), paramErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Other Help"), CFSTR("accounting")), kPlatformHelpBookNotFoundErr);
  EXPECT_EQ(PlatformHelpCopyBookFolder(CFSTR("Other Help")), nullptr);
  EXPECT_TRUE(shown_.empty());
}

// ---- Registration --------------------------------------------------------

TEST_F(HelpTest, RegistrationFailuresAreDistinct) {
  writeInfoPlist(temp_ / "NoFolder.bundle", "No Folder Help", "Missing");
  writeInfoPlist(temp_ / "UpAndOut.bundle", "Up Help", "../..");
  writeInfoPlist(temp_ / "Absolute.bundle", "Absolute Help", "/tmp");
  writeInfoPlist(temp_ / "LinkOut.bundle", "Link Help", "Book");
  // The target exists, so the refusal comes from where the link ends and not from a missing
  // folder.
  fs::create_symlink(temp_, temp_ / "LinkOut.bundle/Contents/Resources/Book");
  // This bundle is a folder without an Info.plist, while Nowhere.bundle is never created; both
  // give paramErr.
  fs::create_directories(temp_ / "Bare.bundle");

  struct Case {
    fs::path bundle;
    OSStatus expected;
  } cases[] = {
      {kFixtures / "NoBook.bundle", kPlatformHelpNoBookErr},
      {temp_ / "NoFolder.bundle", kPlatformHelpPageNotFoundErr},
      {temp_ / "UpAndOut.bundle", kPlatformHelpOutsideBookErr},
      {temp_ / "Absolute.bundle", kPlatformHelpOutsideBookErr},
      {temp_ / "LinkOut.bundle", kPlatformHelpOutsideBookErr},
      {temp_ / "Bare.bundle", paramErr},
      {temp_ / "Nowhere.bundle", paramErr},
  };
  for (const Case &c : cases) EXPECT_EQ(registerBundle(c.bundle), c.expected) << c.bundle;
  EXPECT_EQ(AHRegisterHelpBookWithURL(nullptr), paramErr);
  // A refused registration must leave no entry behind, not merely return an error.
  for (const char *book : {"No Folder Help", "Up Help", "Absolute Help", "Link Help"}) {
    CFText name(book);
    EXPECT_EQ(PlatformHelpCopyBookFolder(name), nullptr) << book << " must not be registered";
  }
}

TEST_F(HelpTest, RegisteringAgainIsFineAndTheLatestFolderWins) {
  ASSERT_EQ(registerBundle(kSample), noErr);
  ASSERT_EQ(registerBundle(kSample), noErr);
  // The copy carries the same book name in its Info.plist but lies in another folder, so the
  // page's resolved file tells which registration is in force.
  fs::path copy = copySample();
  ASSERT_EQ(registerBundle(copy), noErr);
  ASSERT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("index.html"), nullptr), noErr);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].file, real(bookOf(copy) / "index.html"));
}

// The bundle is registered anew after each change of language, so the test does not settle whether
// a page call alone would notice the change. The records are never cleared and hold the German,
// English and German files in that order.
TEST_F(HelpTest, TheBookFolderFollowsTheLanguage) {
  setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_EQ(registerBundle(kSample), noErr);
  ASSERT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("index.html"), nullptr), noErr);
  setenv("LANG", "fr_FR.UTF-8", 1);  // no French book: the development region's
  ASSERT_EQ(registerBundle(kSample), noErr);
  ASSERT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("index.html"), nullptr), noErr);
  // LANG still says French here, so getting the German book shows that LANGUAGE is read first.
  setenv("LANGUAGE", "de", 1);  // the list before the locale, as gettext reads it
  ASSERT_EQ(registerBundle(kSample), noErr);
  ASSERT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("index.html"), nullptr), noErr);
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[0].file, real(kSample / "Contents/Resources/de.lproj/SampleHelp/index.html"));
  EXPECT_EQ(shown_[1].file, real(bookOf(kSample) / "index.html"));
  EXPECT_EQ(shown_[2].file, real(kSample / "Contents/Resources/de.lproj/SampleHelp/index.html"));
}

// ---- Anchors -------------------------------------------------------------

TEST_F(HelpTest, AnchorsAreFoundByNameOrIdInTheBooksPages) {
  ASSERT_EQ(registerBundle(kSample), noErr);
  struct Case {
    const char *anchor;
    OSStatus expected;
    const char *page;
  } cases[] = {
      {"accounting", noErr, "Mac_topics/M_accounting_dialog.htm"},  // <A NAME="...">
      {"codes", noErr, "Mac_topics/codes.html"},                    // id='...'
      {"modes", noErr, "Mac_topics/M_accounting_dialog.htm"},       // id=... unquoted, the first of two pages
      {"Accounting", kPlatformHelpAnchorNotFoundErr, nullptr},      // values match exactly
      {"commented", kPlatformHelpAnchorNotFoundErr, nullptr},       // inside a comment
      {"textonly", kPlatformHelpAnchorNotFoundErr, nullptr},        // not in a page
      {"secret", kPlatformHelpAnchorNotFoundErr, nullptr},          // outside the book
      {"title", kPlatformHelpAnchorNotFoundErr, nullptr},           // a class, not a name or id
      {"", kPlatformHelpAnchorNotFoundErr, nullptr},
  };
  for (const Case &c : cases) {
    shown_.clear();
    CFText anchor(c.anchor);
    EXPECT_EQ(AHLookupAnchor(CFSTR("Sample Help"), anchor), c.expected) << c.anchor;
    // A null page marks a failing lookup. The loop must go on before the expected record is built,
    // because c.page is used there as a string.
    if (c.page == nullptr) {
      EXPECT_TRUE(shown_.empty()) << c.anchor;
      continue;
    }
    // A successful lookup shows the page itself, and the sink gets its path relative to the book.
    std::vector<Shown> expected = {{"Sample Help", c.page, real(bookOf(kSample) / c.page)}};
    EXPECT_EQ(shown_, expected) << c.anchor;
  }
  EXPECT_EQ(AHLookupAnchor(CFSTR("Sample Help"), nullptr), paramErr);
  EXPECT_EQ(AHLookupAnchor(nullptr, CFSTR("accounting")), paramErr);
}

TEST_F(HelpTest, AnchorsBehindLinksThatLeaveTheBookAreNotFound) {
  fs::path bundle = copySample();
  fs::create_symlink("../../secret.html", bookOf(bundle) / "leak.html");
  // This link leads to Contents/Resources, which holds secret.html and also the book's own folder.
  // A search that followed it would leave the book and could come round to the same link again.
  fs::create_symlink("../..", bookOf(bundle) / "up");
  ASSERT_EQ(registerBundle(bundle), noErr);
  EXPECT_EQ(AHLookupAnchor(CFSTR("Sample Help"), CFSTR("secret")), kPlatformHelpAnchorNotFoundErr);
  EXPECT_TRUE(shown_.empty());
}

// The recorded page is the plain path, with no "#codes" added to it.
TEST_F(HelpTest, GotoPageWithAnAnchorShowsThePage) {
  ASSERT_EQ(registerBundle(kSample), noErr);
  ASSERT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("Mac_topics/codes.html"), CFSTR("codes")), noErr);
  std::vector<Shown> expected = {
      {"Sample Help", "Mac_topics/codes.html", real(bookOf(kSample) / "Mac_topics/codes.html")}};
  EXPECT_EQ(shown_, expected);
}

TEST_F(HelpTest, WithoutASinkPagesAreStillResolved) {
  // Undoes what SetUp installed, so only the status can tell a resolved page from a refused one,
  // and shown_ stays empty even after the success.
  PlatformSetSink(nullptr);
  ASSERT_EQ(registerBundle(kSample), noErr);
  EXPECT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("index.html"), nullptr), noErr);
  EXPECT_EQ(AHGotoPage(CFSTR("Sample Help"), CFSTR("../../secret.html"), nullptr), kPlatformHelpOutsideBookErr);
  EXPECT_TRUE(shown_.empty());
}

}  // namespace
