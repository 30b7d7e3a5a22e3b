// The image import manager: the two keys per file, the class-wide caches
// and their once-only lookups.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Carbon.h"
#include "ImageImportManager.h"

namespace fs = std::filesystem;

namespace {

// A folder tree under a fresh temporary folder, removed at the end.
class TempTree {
public:
  TempTree() {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array. Its
    // result points into this local array, which is why base_ keeps a copy.
    char pattern[] = "/tmp/image_import_manager_test.XXXXXX";
    const char *made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    base_ = made ? made : "/tmp";
  }
  ~TempTree() {
    // The overload taking an error code reports a failed removal there instead of throwing, which
    // a destructor must not do.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  fs::path path(const std::string &relative) const { return fs::path(base_) / relative; }
  // The stream does not create folders, so the parents are made first. Binary mode keeps the bytes
  // as given, and the stream's destructor flushes and closes the file before the method returns,
  // so a manager built next finds it complete.
  void write(const std::string &relative, const std::string &bytes) const {
    fs::create_directories(path(relative).parent_path());
    std::ofstream out(path(relative), std::ios::binary);
    out << bytes;
  }
  void copy(const std::string &relative, const fs::path &from) const {
    fs::create_directories(path(relative).parent_path());
    fs::copy_file(from, path(relative), fs::copy_options::overwrite_existing);
  }
  void mkdir(const std::string &relative) const { fs::create_directories(path(relative)); }
  // The path must exist by now, so tests build the tree first and ask for the reference last. A
  // failure is recorded with the path but does not stop the test.
  FSRef ref(const std::string &relative) const {
    FSRef ref;
    memset(&ref, 0, sizeof(ref));
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path(relative).c_str()), &ref, NULL), noErr)
        << path(relative);
    return ref;
  }

private:
  std::string base_;
};

// The tests that check a decoded size expect this picture to be 32 by 32.
const fs::path kGoodGif = fs::path(SOURCE_DIR) / "Resources" / "Accounting-On.gif";

// The copied bytes belong to the caller and are freed here. A NULL copy becomes an empty string.
std::string utf8(CFStringRef string) {
  char *bytes = PlatformStringCopyUTF8(string);
  std::string result = bytes ? bytes : "";
  free(bytes);
  return result;
}

// A NULL dictionary and an empty one both give an empty set, so tests that must tell them apart
// check the pointer itself. The set also makes comparisons independent of the dictionary's own
// order.
std::set<std::string> keysOf(CFDictionaryRef dict) {
  std::set<std::string> keys;
  if (dict == NULL) return keys;
  CFIndex count = CFDictionaryGetCount(dict);
  std::vector<const void *> raw((size_t)count);
  // The keys are borrowed from the dictionary, so they are not released here.
  CFDictionaryGetKeysAndValues(dict, raw.data(), NULL);
  for (const void *key : raw) keys.insert(utf8(static_cast<CFStringRef>(key)));
  return keys;
}

// The result is borrowed from the class-wide index and must not be used after the manager is gone.
// An absent key gives NULL, and the index itself must exist when this is called.
const FSSpec *specFor(const char *key) {
  CFStringRef cfKey = CFStringCreateWithCString(NULL, key, kCFStringEncodingUTF8);
  const FSSpec *spec = static_cast<const FSSpec *>(CFDictionaryGetValue(ImageImportManager::fsSpecs, cfKey));
  CFRelease(cfKey);
  return spec;
}

// A well-formed icon family: the header and one 12-byte element.
std::string iconFamilyBytes() {
  // Both lengths are big-endian and include their own headers: 20 is the 8-byte family header plus
  // the element, and 12 is the element's 4-byte type, 4-byte length and the data bytes 1 to 4.
  const unsigned char bytes[] = {'i', 'c', 'n', 's', 0, 0, 0, 20, 'T', 'E', 'S', 'T', 0, 0, 0, 12, 1, 2, 3, 4};
  // The size is passed explicitly because the zero bytes inside the data would end a C string
  // early.
  return std::string(reinterpret_cast<const char *>(bytes), sizeof(bytes));
}

}  // namespace

// Three files give six keys. The folder part is only the file's immediate parent, so C.gif, four
// folders down, is Deeper/C.gif and not a longer path. Folders get no keys of their own, empty or
// not.
TEST(ImageImportManagerTest, IndexesEveryFileUnderItsNameAndItsFolderSlashName) {
  TempTree tree;
  tree.copy("Res/A.gif", kGoodGif);
  tree.copy("Res/Sub/B.gif", kGoodGif);
  tree.copy("Res/Sub/Deep/Deeper/C.gif", kGoodGif);
  tree.mkdir("Res/Empty");
  {
    // The manager lives in an inner block so that its destructor has run by the time the index is
    // checked for NULL below.
    ImageImportManager manager(tree.ref("Res"));
    std::set<std::string> expected = {"A.gif", "Res/A.gif", "B.gif", "Sub/B.gif", "C.gif", "Deeper/C.gif"};
    EXPECT_EQ(keysOf(ImageImportManager::fsSpecs), expected);
    // The caches start empty: nothing is made before it is asked for.
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 0);
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::icons), 0);
    EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::images), 0);
  }
  EXPECT_EQ(ImageImportManager::fsSpecs, nullptr);
}

TEST(ImageImportManagerTest, SameNamedFilesTheLaterVisitedWinsTheBareName) {
  TempTree tree;
  // Siblings are visited in name order: Res/Logo.gif, then Res/Other/Logo.gif.
  tree.copy("Res/Logo.gif", kGoodGif);
  tree.copy("Res/Other/Logo.gif", kGoodGif);
  ImageImportManager manager(tree.ref("Res"));

  // Two files give three keys rather than four, because both claim Logo.gif.
  std::set<std::string> expected = {"Logo.gif", "Res/Logo.gif", "Other/Logo.gif"};
  EXPECT_EQ(keysOf(ImageImportManager::fsSpecs), expected);
  const FSSpec *bare = specFor("Logo.gif");
  const FSSpec *inRes = specFor("Res/Logo.gif");
  const FSSpec *inOther = specFor("Other/Logo.gif");
  ASSERT_TRUE(bare && inRes && inOther);
  EXPECT_EQ(memcmp(bare, inOther, sizeof(FSSpec)), 0) << "Logo.gif should lead to Other/Logo.gif";
  // FSSpec is packed: copy the folder IDs out before comparing them.
  SInt32 resFolder = inRes->parID, otherFolder = inOther->parID;
  // The two files have the same name, so the parent folder ID is what tells their specs apart.
  // Without this check the comparison above would also pass if every key led to one file.
  EXPECT_NE(resFolder, otherFolder);
}

// This needs a case-sensitive temporary folder. Where case is ignored, the second copy would
// overwrite the first and the index would hold two keys instead of four.
TEST(ImageImportManagerTest, KeysAreExactAndCaseSensitive) {
  TempTree tree;
  tree.copy("Res/Icon.gif", kGoodGif);
  tree.copy("Res/icon.gif", kGoodGif);
  ImageImportManager manager(tree.ref("Res"));

  std::set<std::string> expected = {"Icon.gif", "Res/Icon.gif", "icon.gif", "Res/icon.gif"};
  EXPECT_EQ(keysOf(ImageImportManager::fsSpecs), expected);
  EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("Icon.gif")), nullptr);
  EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("icon.gif")), nullptr);
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("ICON.gif")), nullptr);
  // The folder part of a key is matched by case as well: Res is indexed, res is not.
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("res/Icon.gif")), nullptr);
}

// Expects all three lookups of the files A.gif and A.icns to give NULL.
static void expectNoLookupOfA(const char *when) {
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("A.gif")), nullptr) << when;
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("A.icns")), nullptr) << when;
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("A.gif")), nullptr) << when;
}

TEST(ImageImportManagerTest, LookupsBeforeConstructionAndAfterDestructionGiveNull) {
  TempTree tree;
  tree.copy("Res/A.gif", kGoodGif);
  tree.write("Res/A.icns", iconFamilyBytes());
  // The index is static, so one left behind by an earlier test in the same process would show up
  // here and spoil the checks that follow.
  ASSERT_EQ(ImageImportManager::fsSpecs, nullptr);
  expectNoLookupOfA("before construction");
  {
    ImageImportManager manager(tree.ref("Res"));
    EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("A.gif")), nullptr);
    EXPECT_NE(ImageImportManager::iconForFilename(CFSTR("A.icns")), nullptr);
    EXPECT_NE(ImageImportManager::imageForFilename(CFSTR("A.gif")), nullptr);
    // The NULL name is tried while the index exists, so the result comes from the name and not
    // from a missing index.
    EXPECT_EQ(ImageImportManager::componentForFilename(NULL), nullptr);
  }
  EXPECT_EQ(ImageImportManager::fsSpecs, nullptr);
  EXPECT_EQ(ImageImportManager::components, nullptr);
  EXPECT_EQ(ImageImportManager::icons, nullptr);
  EXPECT_EQ(ImageImportManager::images, nullptr);
  expectNoLookupOfA("after destruction");
}

TEST(ImageImportManagerTest, EachLookupMakesItsObjectOnceAndServesItFromTheCache) {
  TempTree tree;
  tree.copy("Res/A.gif", kGoodGif);
  tree.write("Res/A.icns", iconFamilyBytes());
  ImageImportManager manager(tree.ref("Res"));

  ComponentInstance importer = ImageImportManager::componentForFilename(CFSTR("A.gif"));
  ASSERT_NE(importer, nullptr);
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("A.gif")), importer);
  // The other key of the same file is a separate cache entry.
  ComponentInstance viaFolder = ImageImportManager::componentForFilename(CFSTR("Res/A.gif"));
  EXPECT_NE(viaFolder, nullptr);
  EXPECT_NE(viaFolder, importer);
  // One file asked for by both its keys leaves two entries and two separate importers.
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 2);

  IconRef icon = ImageImportManager::iconForFilename(CFSTR("A.icns"));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("A.icns")), icon);
  UInt16 owners = 0;
  EXPECT_EQ(GetIconRefOwners(icon, &owners), noErr);
  // Still 1 after two lookups: the caller is only lent the icon and must not release it.
  EXPECT_EQ(owners, 1) << "the cache holds the only reference";

  CGImageRef image = ImageImportManager::imageForFilename(CFSTR("A.gif"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("A.gif")), image);
  EXPECT_EQ(CGImageGetWidth(image), 32u);
  EXPECT_EQ(CGImageGetHeight(image), 32u);
}

TEST(ImageImportManagerTest, AFailedImporterSearchIsCachedAndNeverRunAgain) {
  TempTree tree;
  tree.write("Res/notes.txt", "no picture here");
  tree.copy("Res/Late.gif", kGoodGif);
  ImageImportManager manager(tree.ref("Res"));

  // No importer takes a .txt file; the NULL is cached.
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("notes.txt")), nullptr);
  // A plain value lookup gives NULL both for an absent key and for a stored NULL, so the presence
  // of the key is tested separately.
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::components, CFSTR("notes.txt")));
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("notes.txt")), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 1);

  // The file is gone at the first request and back by the second: a second
  // search would now find an importer, the cached failure does not.
  fs::path late = tree.path("Res/Late.gif");
  // The file moves out of Res after the index was built, so its keys are still there and only
  // opening it can fail.
  fs::rename(late, tree.path("Late.gif.away"));
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("Late.gif")), nullptr);
  fs::rename(tree.path("Late.gif.away"), late);
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("Late.gif")), nullptr);
  EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("Res/Late.gif")), nullptr)
      << "the other key, never asked for, still finds the file";
}

// Unlike an indexed file whose search fails, an unknown name leaves no entry, so the counts stay
// at zero after the three lookups.
TEST(ImageImportManagerTest, ANameNotInTheIndexIsNotCached) {
  TempTree tree;
  tree.copy("Res/A.gif", kGoodGif);
  ImageImportManager manager(tree.ref("Res"));

  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("Missing.gif")), nullptr);
  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("Missing.icns")), nullptr);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("Missing.gif")), nullptr);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::components), 0);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::icons), 0);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::images), 0);
}

TEST(ImageImportManagerTest, DamagedFilesAndAnAbsentImageServiceGiveCachedNulls) {
  TempTree tree;
  // The tag is right but the length is not: the next four bytes, a space and "but", read as
  // 0x20627574, far more than the 19 bytes in the file.
  tree.write("Res/Broken.icns", "icns but not really");
  tree.copy("Res/A.gif", kGoodGif);
  ImageImportManager manager(tree.ref("Res"));

  EXPECT_EQ(ImageImportManager::iconForFilename(CFSTR("Broken.icns")), nullptr);
  EXPECT_TRUE(CFDictionaryContainsKey(ImageImportManager::icons, CFSTR("Broken.icns")));

  // Absent, the image-source calls are unresolved: a lookup that called
  // one would end this test with an abort naming the call.
  PlatformImageIOSetPresent(false);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("A.gif")), nullptr);
  // The switch is not tied to this manager, so later tests depend on its being turned back on
  // here.
  PlatformImageIOSetPresent(true);
  EXPECT_EQ(ImageImportManager::imageForFilename(CFSTR("A.gif")), nullptr) << "the failure stays cached";
  // This key was not asked for while the service was absent, so it has no cached NULL and is
  // decoded now.
  EXPECT_NE(ImageImportManager::imageForFilename(CFSTR("Res/A.gif")), nullptr);
}

TEST(ImageImportManagerTest, ImportersAreChosenByTheNamesExtensionWithoutLookingInside) {
  const fs::path pngNamedGif = fs::path(TEST_FIXTURES_DIR) / "images" / "really-png.gif";
  TempTree tree;
  tree.copy("Res/Really-PNG.gif", pngNamedGif);  // PNG contents, a GIF name
  tree.copy("Res/Picture.txt", kGoodGif);        // GIF contents, no picture's name
  ImageImportManager manager(tree.ref("Res"));

  // The name chose a GIF importer; the PNG inside shows when it decodes.
  ComponentInstance byName = ImageImportManager::componentForFilename(CFSTR("Really-PNG.gif"));
  ASSERT_NE(byName, nullptr);
  Rect bounds = {0, 0, 0, 0};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(byName, &bounds), kGraphicsImportBadDataErr)
      << "an importer chosen by the contents would read the PNG";
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("Picture.txt")), nullptr)
      << "no importer for a .txt name, whatever the file holds";
}

// A zeroed reference names no folder. Construction still completes and leaves an index that exists
// but is empty, unlike the NULL index before construction and after destruction.
TEST(ImageImportManagerTest, AFolderWithoutAFileReferenceGivesAnEmptyIndex) {
  FSRef none;
  memset(&none, 0, sizeof(none));
  ImageImportManager manager(none);
  ASSERT_NE(ImageImportManager::fsSpecs, nullptr);
  EXPECT_EQ(CFDictionaryGetCount(ImageImportManager::fsSpecs), 0);
  EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("Accounting-On.gif")), nullptr);
}

TEST(ImageImportManagerTest, ASecondManagerReplacesTheClassWideIndex) {
  TempTree tree;
  tree.copy("One/A.gif", kGoodGif);
  tree.copy("Two/B.gif", kGoodGif);
  // Declared outside the block, this manager outlives the second one. Its destructor therefore
  // runs when the shared state has already been emptied and has to cope with NULL members.
  ImageImportManager first(tree.ref("One"));
  EXPECT_NE(ImageImportManager::componentForFilename(CFSTR("A.gif")), nullptr);
  {
    ImageImportManager second(tree.ref("Two"));
    std::set<std::string> expected = {"B.gif", "Two/B.gif"};
    EXPECT_EQ(keysOf(ImageImportManager::fsSpecs), expected);
    // An importer for A.gif was cached a moment ago, so NULL here shows that the second manager
    // dropped the old caches along with the old index.
    EXPECT_EQ(ImageImportManager::componentForFilename(CFSTR("A.gif")), nullptr);
  }
  // Destroying either empties the state for every holder.
  EXPECT_EQ(ImageImportManager::fsSpecs, nullptr);
}
