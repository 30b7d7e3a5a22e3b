// File references and folder walks: the walk's order and limits, FSRef and
// FSSpec round trips (long and non-ASCII names), parents, errors, and the
// bridge to file URLs.  Every test works in a fresh folder tree of its own.

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "Files.h"

namespace {

// A temporary folder removed with everything in it at the end of a test.
class TempTree {
public:
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array. If it
  // fails, root_ stays empty, which the destructor tests before it deletes anything.
  TempTree() {
    char pattern[] = "/tmp/files_test.XXXXXX";
    const char *made = mkdtemp(pattern);
    root_ = made ? made : "";
  }
  // FTW_DEPTH hands over a folder's contents before the folder itself, so remove() finds each
  // folder already empty. FTW_PHYS has links removed rather than followed, which matters for trees
  // holding a link to "..". A nonzero result from remove() ends the deletion early.
  ~TempTree() {
    if (!root_.empty())
      nftw(
          root_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
          FTW_DEPTH | FTW_PHYS);
  }
  const std::string &root() const { return root_; }
  std::string path(const std::string &rel) const { return root_ + "/" + rel; }
  // A failed ASSERT returns from this helper alone, not from the test that called it; the same
  // goes for file() and link(). A caller that must not go on has to check HasFatalFailure().
  void folder(const std::string &rel) const { ASSERT_EQ(0, mkdir(path(rel).c_str(), 0755)) << rel; }
  void file(const std::string &rel, const std::string &contents = "x") const {
    std::ofstream out(path(rel), std::ios::binary);
    out << contents;
    ASSERT_TRUE(out.good()) << rel;
  }
  // The target is stored as written and is resolved from the link's own folder: link("..",
  // "real/up") points at the root of the tree, not at its parent.
  void link(const std::string &target, const std::string &rel) const {
    ASSERT_EQ(0, symlink(target.c_str(), path(rel).c_str())) << rel;
  }

private:
  std::string root_;
};

// ASSERT macros need a void function, so a failure here is recorded with EXPECT and the test runs
// on. Zeroing the record first gives it defined bytes even then.
FSRef RefFor(const std::string &path) {
  FSRef ref;
  memset(&ref, 0, sizeof ref);
  EXPECT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr)) << path;
  return ref;
}

// An error becomes text such as "<error -50>", so a comparison with an expected path fails and
// shows the code.
std::string PathOf(const FSRef &ref) {
  UInt8 buffer[4096];
  OSErr err = FSRefMakePath(&ref, buffer, sizeof buffer);
  return err == noErr ? std::string(reinterpret_cast<char *>(buffer)) : "<error " + std::to_string(err) + ">";
}

// The length counts UTF-16 units, not characters, and the text is taken by that count rather than
// up to a terminator. A surrogate pair counts as two.
std::u16string UniOf(const HFSUniStr255 &name) {
  return std::u16string(reinterpret_cast<const char16_t *>(name.unicode), name.length);
}

// The name is a Pascal string: byte 0 holds the length and the text starts at byte 1.
std::string SpecName(const FSSpec &spec) {
  return std::string(reinterpret_cast<const char *>(spec.name + 1), spec.name[0]);
}

// What a walk reported, one line per item: "level name [/]".
struct Visit {
  // Items directly inside the folder being walked are at level 1.
  ItemCount level;
  std::string path;
  bool folder;
  bool hadSpec;
  bool hadName;
  std::u16string name;
  // Stays all zero when the walk passed no FSSpec; check hadSpec before using it.
  FSSpec spec;
  UInt64 size;
};

struct Recorder {
  std::vector<Visit> visits;
  size_t stopAfter = 0;  // 0: never stop
};

// The filter handed to FSIterateContainer, with a Recorder as its data. It copies what it is
// given, so a test can look at the visits after the walk has ended. Returning true asks the walk
// to stop. The count is tested after the push, so the item that stops the walk is recorded too:
// stopAfter 3 leaves three visits.
Boolean Record(Boolean containerChanged, ItemCount level, const FSCatalogInfo *info, const FSRef *ref,
               const FSSpec *spec, const HFSUniStr255 *name, void *data) {
  EXPECT_FALSE(containerChanged);
  Recorder *r = static_cast<Recorder *>(data);
  Visit v{level,
          PathOf(*ref),
          (info->nodeFlags & kFSNodeIsDirectoryMask) != 0,
          spec != nullptr,
          name != nullptr,
          name ? UniOf(*name) : std::u16string(),
          {},
          info->dataLogicalSize};
  if (spec) v.spec = *spec;
  r->visits.push_back(v);
  return r->stopAfter != 0 && r->visits.size() >= r->stopAfter;
}

// Cuts the root and the slash after it from each path. With root "/tmp/t" (6 characters) the cut
// is at 7, so "/tmp/t/a/z.gif" at level 2 becomes "2 a/z.gif". The prefix isn't checked, so the
// visits must come from a walk of this same tree.
std::vector<std::string> Lines(const TempTree &tree, const std::vector<Visit> &visits) {
  std::vector<std::string> lines;
  for (const Visit &v : visits) {
    std::string rel = v.path.substr(tree.root().size() + 1);
    lines.push_back(std::to_string(v.level) + " " + rel + (v.folder ? "/" : ""));
  }
  return lines;
}

// One string with a line per item lets a failed comparison show which lines differ.
std::string Join(const std::vector<std::string> &lines) {
  std::string all;
  for (const std::string &line : lines) all += line + "\n";
  return all;
}

// A small tree with files at several depths, an empty folder, and names
// whose byte order differs from a case-blind order.
void MakeSmallTree(const TempTree &t) {
  t.file("b.txt");
  t.file("C.txt");
  t.folder("a");
  t.file("a/z.gif");
  t.folder("a/deep");
  t.folder("a/deep/deeper");
  t.file("a/deep/deeper/x.png");
  t.folder("empty");
}

// Byte order puts "C.txt" (0x43) before "a" (0x61) and "b.txt"; a case-blind order would put it
// last of the three. A folder's contents come straight after the folder and before its next
// sibling.
TEST(FolderWalk, VisitsDepthFirstWithSiblingsInByteOrder) {
  TempTree t;
  MakeSmallTree(t);
  Recorder r;
  FSRef top = RefFor(t.root());
  // A maxLevels of 0 means no limit: the walk must reach the file at level 4.
  ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNodeFlags, true, true, Record, &r));
  std::vector<std::string> expected = {"1 C.txt",   "1 a/",    "2 a/deep/", "3 a/deep/deeper/", "4 a/deep/deeper/x.png",
                                       "2 a/z.gif", "1 b.txt", "1 empty/"};
  EXPECT_EQ(Join(expected), Join(Lines(t, r.visits)));
}

// A folder at the last level is still reported but not entered. With maxLevels 2, "a/deep/" is
// listed while "a/deep/deeper/" is not. The tree is four levels deep, so 4 gives the same list as
// no limit.
TEST(FolderWalk, MaxLevelsLimitsTheDepth) {
  struct Case {
    ItemCount maxLevels;
    std::vector<std::string> expected;
  } cases[] = {
      {1, {"1 C.txt", "1 a/", "1 b.txt", "1 empty/"}},
      {2, {"1 C.txt", "1 a/", "2 a/deep/", "2 a/z.gif", "1 b.txt", "1 empty/"}},
      {3, {"1 C.txt", "1 a/", "2 a/deep/", "3 a/deep/deeper/", "2 a/z.gif", "1 b.txt", "1 empty/"}},
      {4,
       {"1 C.txt", "1 a/", "2 a/deep/", "3 a/deep/deeper/", "4 a/deep/deeper/x.png", "2 a/z.gif", "1 b.txt",
        "1 empty/"}},
  };
  TempTree t;
  MakeSmallTree(t);
  FSRef top = RefFor(t.root());
  for (const Case &c : cases) {
    Recorder r;
    // No catalog information is asked for, yet the expected lines carry a slash after folders. The
    // walk must therefore fill in the directory flag even for kFSCatInfoNone.
    ASSERT_EQ(noErr, FSIterateContainer(&top, c.maxLevels, kFSCatInfoNone, false, false, Record, &r));
    EXPECT_EQ(Join(c.expected), Join(Lines(t, r.visits))) << "maxLevels " << c.maxLevels;
  }
}

// The full walk has eight items: C.txt, a, deep, deeper, x.png, z.gif, b.txt, empty. Stopping at 3
// or 4 falls on a folder that must then not be entered. Stopping at 5 falls on x.png, with three
// nested folders to leave without reporting z.gif or b.txt. A walk stopped by its filter still
// returns noErr.
TEST(FolderWalk, FilterReturningTrueStopsTheWholeWalk) {
  TempTree t;
  MakeSmallTree(t);
  FSRef top = RefFor(t.root());
  // Stopping deep inside a folder must not go on with the folder's siblings.
  for (size_t stopAfter : {1u, 3u, 4u, 5u, 8u}) {
    Recorder r;
    r.stopAfter = stopAfter;
    ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNone, false, false, Record, &r));
    EXPECT_EQ(stopAfter, r.visits.size()) << "stop after " << stopAfter;
  }
}

TEST(FolderWalk, PassesSpecAndNameOnlyWhenAskedAndSizesWhenAsked) {
  TempTree t;
  t.file("five.bin", "12345");
  FSRef top = RefFor(t.root());

  Recorder without;
  ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNodeFlags, false, false, Record, &without));
  ASSERT_EQ(1u, without.visits.size());
  EXPECT_FALSE(without.visits[0].hadSpec);
  EXPECT_FALSE(without.visits[0].hadName);
  // The size must read as zero when it was not asked for, not as the file's real size or leftover
  // bytes.
  EXPECT_EQ(0u, without.visits[0].size);

  Recorder with;
  ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNodeFlags | kFSCatInfoDataSizes, true, true, Record, &with));
  ASSERT_EQ(1u, with.visits.size());
  EXPECT_TRUE(with.visits[0].hadSpec);
  EXPECT_EQ(u"five.bin", with.visits[0].name);
  EXPECT_EQ("five.bin", SpecName(with.visits[0].spec));
  EXPECT_EQ(5u, with.visits[0].size);
}

// A link takes the directory flag from its target, so "to-folder" and "real/up" get a slash
// although nothing below them is listed. A link whose target does not exist is still reported, as
// a plain item.
TEST(FolderWalk, SymbolicLinksAreReportedButNeverEntered) {
  TempTree t;
  t.folder("real");
  t.file("real/inside.txt");
  t.link("..", "real/up");  // would loop if followed
  t.link("real", "to-folder");
  t.link("real/inside.txt", "to-file");
  t.link("nowhere", "dangling");
  Recorder r;
  FSRef top = RefFor(t.root());
  ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNodeFlags, false, false, Record, &r));
  std::vector<std::string> expected = {"1 dangling", "1 real/",   "2 real/inside.txt",
                                       "2 real/up/", "1 to-file", "1 to-folder/"};
  EXPECT_EQ(Join(expected), Join(Lines(t, r.visits)));
}

// Siblings sort by their raw bytes, here 'c' (0x63), 'r' (0x72), then 0xF0, which fixes the
// indexes used below.
TEST(FolderWalk, NamesAreGivenInUTF16EvenWhenNotUTF8) {
  TempTree t;
  t.file("caf\xC3\xA9.gif");       // é
  t.file("\xF0\x9F\x98\x80.png");  // U+1F600, a surrogate pair
  t.file("raw\xFF\xFE.bin");       // not UTF-8
  Recorder r;
  FSRef top = RefFor(t.root());
  ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNodeFlags, true, true, Record, &r));
  ASSERT_EQ(3u, r.visits.size());
  EXPECT_EQ(u"caf\u00E9.gif", r.visits[0].name);
  // Bytes that do not form UTF-8 each become the UTF-16 unit of the same value: 0xFF gives U+00FF
  // and 0xFE gives U+00FE.
  EXPECT_EQ(u"raw\u00FF\u00FE.bin", r.visits[1].name);
  EXPECT_EQ(u"\U0001F600.png", r.visits[2].name);
  // Each one leads back to its file.
  for (const Visit &v : r.visits) {
    FSRef ref;
    ASSERT_EQ(noErr, FSpMakeFSRef(&v.spec, &ref)) << v.path;
    EXPECT_EQ(v.path, PathOf(ref));
  }
}

// What is in the tree now, read with the system's own calls: the lines a
// full walk should give, siblings in byte order, folders entered.
void ListNow(const TempTree &t, const std::string &rel, ItemCount level, std::vector<std::string> *lines) {
  // An empty rel stands for the root itself; path("") would add a trailing slash.
  std::string dir = rel.empty() ? t.root() : t.path(rel);
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (struct dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order. std::string compares chars as unsigned bytes, so names starting
  // with 0xC3 sort after the ASCII ones, as the walk is expected to do.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string child = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    // lstat does not follow links, so a link to a folder would be listed without a slash, unlike
    // in the walk. Trees compared through this helper should hold no such links.
    bool folder = lstat(t.path(child).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    lines->push_back(std::to_string(level) + " " + child + (folder ? "/" : ""));
    if (folder) ListNow(t, child, level + 1, lines);
  }
}

// Each visit's record, name and reference lead back to the item walked.
void ExpectVisitsLeadBack(const std::vector<Visit> &visits, const std::string &when) {
  // The walk must have been asked for both specs and names, and each file must contain its own
  // last path component; otherwise the checks below fail for correct references.
  for (const Visit &v : visits) {
    FSRef fromSpec;
    ASSERT_EQ(noErr, FSpMakeFSRef(&v.spec, &fromSpec)) << when << ": " << v.path;
    EXPECT_EQ(v.path, PathOf(fromSpec)) << when;
    UInt8 path[4096];
    ASSERT_EQ(noErr, PlatformFSpMakePath(&v.spec, path, sizeof path)) << when << ": " << v.path;
    EXPECT_EQ(v.path, reinterpret_cast<char *>(path)) << when;
    // The name field has 64 bytes, one of them the length, so 63 is the longest name it can hold.
    EXPECT_LE(v.spec.name[0], 63) << when << ": " << v.path;
    HFSUniStr255 name;
    // A fresh reference made from the path gives a name to compare that does not come from the
    // walk.
    FSRef byPath = RefFor(v.path);
    ASSERT_EQ(noErr, FSGetFileDirName(&byPath, &name)) << when << ": " << v.path;
    EXPECT_EQ(UniOf(name), v.name) << when << ": " << v.path;
    if (!v.folder) {
      std::ifstream in(v.path, std::ios::binary);
      std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(v.path.substr(v.path.rfind('/') + 1), contents) << when << ": the FSSpec led to another file";
    }
  }
}

// The rounds build on each other: each changes the tree the one before left behind, within one
// process. Anything remembered about names or items from an earlier walk must not show up in a
// later one.
TEST(FolderWalk, AWalkAfterChangesVisitsWhatIsThereNow) {
  TempTree t;
  // Both long names are 76 bytes and differ first at byte 72, so cutting them at 63 bytes would
  // make them equal.
  const std::string longA = std::string(70, 'p') + "-a.gif";  // over 63 bytes, same start as longB
  const std::string longB = std::string(70, 'p') + "-b.gif";
  const std::string accented = "\xC3\xA9t\xC3\xA9.png";
  const std::string longAccented = "\xC3\xBC" + std::string(80, 'w') + ".jpg";
  // Each file holds its own name, so a record that leads to the wrong file shows.
  auto put = [&t](const std::string &rel) { t.file(rel, rel.substr(rel.rfind('/') + 1)); };
  // remove() takes a folder only when it is empty. "renamed" can go in the last round because
  // "sub/new/inner" was removed before the folder was moved.
  auto gone = [&t](const std::string &rel) { ASSERT_EQ(0, remove(t.path(rel).c_str())) << rel; };
  auto move = [&t](const std::string &from, const std::string &to) {
    ASSERT_EQ(0, rename(t.path(from).c_str(), t.path(to).c_str())) << from << " -> " << to;
  };
  struct Round {
    const char *name;
    std::function<void()> change;
  };
  const Round rounds[] = {
      {"first walk",
       [&] {
         t.folder("sub");
         // Several names share their first eight bytes or are prefixes of others. Once
         // "abcdefgh01" is added, the order is abcdefg, abcdefgh0, abcdefgh01, abcdefgh1.
         for (const char *n : {"abcdefgh1", "abcdefgh0", "abcdefg", "ab", "z.txt", "sub/one", "sub/two"}) put(n);
         put(longA);
         put("sub/" + accented);
       }},
      {"after adding",
       [&] {
         put(longB);
         put(accented);
         put("sub/" + longAccented);
         put("abcdefgh01");
         t.folder("sub/new");
         put("sub/new/inner");
       }},
      {"after removing",
       [&] {
         gone("abcdefgh0");
         gone(longA);
         gone("sub/" + accented);
         gone("sub/new/inner");
       }},
      {"after renaming",
       [&] {
         move(longB, longA);  // a long name takes the place of a removed one
         move("ab",
              "\xC3\xA0"
              "b");
         move("sub/one", "sub/" + accented);
         move("sub/" + longAccented, longAccented);  // out to the parent folder
         move("sub/new", "renamed");
       }},
      {"after removing and re-adding names",
       [&] {
         gone("z.txt");
         put("z.txt");
         put("abcdefgh0");
       }},
      {"after a file became a folder and a folder a file",
       [&] {
         gone("z.txt");
         t.folder("z.txt");
         put("z.txt/inside");
         gone("renamed");
         put("renamed");
       }},
  };
  // The one reference to the root is made before any change and must stay good through all the
  // rounds.
  FSRef top = RefFor(t.root());
  for (const Round &round : rounds) {
    round.change();
    // A failed ASSERT inside a change leaves just that lambda, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    // The contents of renamed files still hold their old names.
    std::vector<std::string> now;
    ListNow(t, "", 1, &now);
    // ListNow gives an empty list if the folder can't be opened; this keeps two empty lists from
    // passing as a match.
    ASSERT_GE(now.size(), 8u) << round.name;
    for (const std::string &line : now) {
      // Drops the level: "2 sub/one" becomes "sub/one". put() then rewrites the file with its
      // present name. It overwrites files that exist already, so the list in now stays right for
      // the comparison with the walk.
      std::string rel = line.substr(line.find(' ') + 1);
      if (rel.back() != '/') put(rel);
    }
    Recorder r;
    ASSERT_EQ(noErr, FSIterateContainer(&top, 0, kFSCatInfoNodeFlags, true, true, Record, &r)) << round.name;
    EXPECT_EQ(Join(now), Join(Lines(t, r.visits))) << round.name;
    ExpectVisitsLeadBack(r.visits, round.name);
  }
}

TEST(FolderWalk, RefusesWhatIsNotAReadableFolder) {
  TempTree t;
  t.file("plain.txt");
  Recorder r;
  FSRef file = RefFor(t.path("plain.txt"));
  EXPECT_EQ(dirNFErr, FSIterateContainer(&file, 0, kFSCatInfoNone, false, false, Record, &r));
  FSRef zero;
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(errFSBadFSRef, FSIterateContainer(&zero, 0, kFSCatInfoNone, false, false, Record, &r));
  FSRef top = RefFor(t.root());
  EXPECT_EQ(paramErr, FSIterateContainer(&top, 0, kFSCatInfoNone, false, false, nullptr, &r));
  EXPECT_EQ(paramErr, FSIterateContainer(nullptr, 0, kFSCatInfoNone, false, false, Record, &r));
  // None of the refused calls may have reached the filter.
  EXPECT_TRUE(r.visits.empty());
}

// These records must have no padding: FSSpec is 2 + 4 + 64 = 70 bytes, and HFSUniStr255 is 2 + 255
// * 2 = 512. Comparing whole records with memcmp, as other tests do, relies on this too.
TEST(FileReferences, RecordsHaveTheirFixedSizes) {
  EXPECT_EQ(80u, sizeof(FSRef));
  EXPECT_EQ(70u, sizeof(FSSpec));
  EXPECT_EQ(512u, sizeof(HFSUniStr255));
}

TEST(FileReferences, SpecAndRefRoundTripForShortLongAndNonASCIINames) {
  TempTree t;
  const std::string longName = std::string(96, 'L') + ".gif";  // 100 bytes
  const std::string names[] = {"short.gif", longName, "\xC3\xBC" + std::string(70, 'u') + ".png", "na\xC3\xAFve"};
  for (const std::string &name : names) {
    t.file(name, name);
    FSRef ref = RefFor(t.path(name));
    FSSpec spec;
    HFSUniStr255 uni;
    ASSERT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &uni, &spec, nullptr)) << name;
    EXPECT_LE(spec.name[0], 63) << name;
    if (name.size() <= 63) {
      EXPECT_EQ(name, SpecName(spec));
    } else if (name.find('.') != std::string::npos) {
      // A stand-in keeps a short extension, so the kind of file still shows.
      EXPECT_EQ(name.substr(name.rfind('.')), SpecName(spec).substr(SpecName(spec).rfind('.'))) << SpecName(spec);
    }

    FSRef back;
    ASSERT_EQ(noErr, FSpMakeFSRef(&spec, &back)) << name;
    EXPECT_EQ(noErr, FSCompareFSRefs(&ref, &back)) << name;
    EXPECT_EQ(t.path(name), PathOf(back));
    HFSUniStr255 backName;
    ASSERT_EQ(noErr, FSGetFileDirName(&back, &backName));
    EXPECT_EQ(UniOf(uni), UniOf(backName));

    // Naming the file by its folder and real name gives the same record.
    FSSpec made;
    // A Str255 holds up to 255 bytes, so the full 100-byte name fits here although it doesn't fit
    // in the FSSpec.
    Str255 pname;
    pname[0] = static_cast<unsigned char>(name.size());
    memcpy(pname + 1, name.data(), name.size());
    ASSERT_EQ(noErr, FSMakeFSSpec(spec.vRefNum, spec.parID, pname, &made)) << name;
    EXPECT_EQ(0, memcmp(&spec, &made, sizeof spec)) << name;
  }
}

TEST(FileReferences, LongNamesWithTheSameStartGetDistinctStandIns) {
  TempTree t;
  const std::string first = std::string(80, 'n') + "-one.gif";
  const std::string second = std::string(80, 'n') + "-two.gif";
  t.file(first, "first");
  t.file(second, "second");
  FSSpec a, b;
  // Both references and both records are made before either path is looked up, so making the
  // second must not disturb the first.
  FSRef ra = RefFor(t.path(first)), rb = RefFor(t.path(second));
  ASSERT_EQ(noErr, FSGetCatalogInfo(&ra, kFSCatInfoNone, nullptr, nullptr, &a, nullptr));
  ASSERT_EQ(noErr, FSGetCatalogInfo(&rb, kFSCatInfoNone, nullptr, nullptr, &b, nullptr));
  EXPECT_NE(SpecName(a), SpecName(b));
  UInt8 path[4096];
  ASSERT_EQ(noErr, PlatformFSpMakePath(&a, path, sizeof path));
  EXPECT_EQ(t.path(first), reinterpret_cast<char *>(path));
  ASSERT_EQ(noErr, PlatformFSpMakePath(&b, path, sizeof path));
  EXPECT_EQ(t.path(second), reinterpret_cast<char *>(path));
}

TEST(FileReferences, ParentsLeadUpToTheRootWhoseParentIsAllZero) {
  TempTree t;
  t.folder("p");
  t.file("p/child.txt");
  FSRef ref = RefFor(t.path("p/child.txt"));
  FSRef parent;
  ASSERT_EQ(noErr, FSGetParentRef(&ref, &parent));
  EXPECT_EQ(t.path("p"), PathOf(parent));
  HFSUniStr255 name;
  ASSERT_EQ(noErr, FSGetFileDirName(&parent, &name));
  EXPECT_EQ(u"p", UniOf(name));

  // Climbing ends at "/", whose parent is all zero.
  FSRef at = ref;
  int steps = 0;
  for (;;) {
    FSRef up;
    ASSERT_EQ(noErr, FSGetParentRef(&at, &up));
    FSRef zero;
    memset(&zero, 0, sizeof zero);
    // The call succeeds even at the top, so the all-zero record, not an error, marks the end.
    // Breaking before the assignment leaves at on "/".
    if (memcmp(&up, &zero, sizeof up) == 0) break;
    at = up;
    // A bound on the climb, so parents that form a loop fail the test rather than hang it.
    ASSERT_LT(++steps, 64) << "no end to the parents";
  }
  EXPECT_EQ("/", PathOf(at));
  ASSERT_EQ(noErr, FSGetFileDirName(&at, &name));
  EXPECT_EQ(u"/", UniOf(name));
  FSSpec rootSpec;
  ASSERT_EQ(noErr, FSGetCatalogInfo(&at, kFSCatInfoNone, nullptr, nullptr, &rootSpec, nullptr));
  FSRef back;
  ASSERT_EQ(noErr, FSpMakeFSRef(&rootSpec, &back));
  EXPECT_EQ("/", PathOf(back));
}

TEST(FileReferences, CatalogInfoTellsFoldersFromFiles) {
  TempTree t;
  t.folder("d");
  t.file("f", "abc");
  FSCatalogInfo info;
  FSRef d = RefFor(t.path("d")), f = RefFor(t.path("f"));
  ASSERT_EQ(noErr, FSGetCatalogInfo(&d, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr));
  EXPECT_EQ(kFSNodeIsDirectoryMask, info.nodeFlags & kFSNodeIsDirectoryMask);
  ASSERT_EQ(noErr, FSGetCatalogInfo(&f, kFSCatInfoNodeFlags | kFSCatInfoDataSizes, &info, nullptr, nullptr, nullptr));
  // info still holds the folder's flags from the call above, so this also checks that the second
  // call clears the directory bit.
  EXPECT_EQ(0, info.nodeFlags & kFSNodeIsDirectoryMask);
  EXPECT_EQ(3u, info.dataLogicalSize);
  Boolean isDirectory = false;
  FSRef again;
  ASSERT_EQ(noErr, FSPathMakeRef(reinterpret_cast<const UInt8 *>(t.path("d").c_str()), &again, &isDirectory));
  EXPECT_TRUE(isDirectory);
}

TEST(FileReferences, PathsAreResolvedByName) {
  TempTree t;
  t.folder("x");
  t.folder("y");
  t.file("y/target");
  FSRef a = RefFor(t.path("x/../y/./target"));
  FSRef b = RefFor(t.path("y/target"));
  EXPECT_EQ(noErr, FSCompareFSRefs(&a, &b));
  EXPECT_EQ(t.path("y/target"), PathOf(a));

  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(t.path("x").c_str()));
  FSRef relative;
  // The working folder belongs to the whole process. The error is kept and the old folder restored
  // before it is checked, because a failing ASSERT would return with the process still inside the
  // temporary tree.
  OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8 *>("../y/target"), &relative, nullptr);
  ASSERT_EQ(0, chdir(cwd));
  ASSERT_EQ(noErr, err);
  EXPECT_EQ(noErr, FSCompareFSRefs(&relative, &b));
}

TEST(FileReferences, ErrorsLeaveResultsAlone) {
  TempTree t;
  t.file("here");
  FSRef ref;
  // A recognisable fill lets the memcmp below show that a failed call wrote nothing to the record.
  memset(&ref, 0xAB, sizeof ref);
  FSRef untouched = ref;
  EXPECT_EQ(fnfErr, FSPathMakeRef(reinterpret_cast<const UInt8 *>(t.path("missing").c_str()), &ref, nullptr));
  EXPECT_EQ(0, memcmp(&ref, &untouched, sizeof ref));
  EXPECT_EQ(paramErr, FSPathMakeRef(reinterpret_cast<const UInt8 *>(""), &ref, nullptr));
  EXPECT_EQ(paramErr, FSPathMakeRef(nullptr, &ref, nullptr));

  // References the registry did not make are refused.
  FSRef zero;
  memset(&zero, 0, sizeof zero);
  UInt8 path[4096];
  EXPECT_EQ(errFSBadFSRef, FSRefMakePath(&zero, path, sizeof path));
  FSRef good = RefFor(t.path("here"));
  FSRef tampered = good;
  // Flipping a single bit must be enough for the reference to be refused by each call that takes
  // it.
  tampered.hidden[8] ^= 0x01;
  EXPECT_EQ(errFSBadFSRef, FSRefMakePath(&tampered, path, sizeof path));
  HFSUniStr255 name;
  EXPECT_EQ(errFSBadFSRef, FSGetFileDirName(&tampered, &name));
  FSRef parent;
  EXPECT_EQ(errFSBadFSRef, FSGetParentRef(&tampered, &parent));
  EXPECT_EQ(errFSBadFSRef, FSCompareFSRefs(&good, &tampered));

  // A buffer too small for the path gets an empty string.
  UInt8 small[8];
  memset(small, 'z', sizeof small);
  // The path is 27 characters plus its terminator, far more than 8 bytes. The buffer was filled
  // with 'z', so the zero in front has to come from the call.
  EXPECT_EQ(paramErr, FSRefMakePath(&good, small, sizeof small));
  EXPECT_EQ(0, small[0]);
}

TEST(FileReferences, SpecsOfMissingItemsAndUnknownFolders) {
  TempTree t;
  t.file("file");
  FSRef top = RefFor(t.root());
  FSCatalogInfo info;
  ASSERT_EQ(noErr, FSGetCatalogInfo(&top, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr));
  const SInt32 dirID = static_cast<SInt32>(info.nodeID);

  FSSpec spec;
  memset(&spec, 0, sizeof spec);
  // The first byte of the literal is the Pascal length, 7 for "missing". The error does not mean
  // an empty result: the record is filled in all the same and can name an item that is yet to be
  // created.
  EXPECT_EQ(fnfErr, FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char *>("\x07missing"), &spec));
  EXPECT_EQ("missing", SpecName(spec));
  const SInt32 parID = spec.parID;  // a copy: the record is packed
  EXPECT_EQ(dirID, parID);
  FSRef ref;
  EXPECT_EQ(fnfErr, FSpMakeFSRef(&spec, &ref));
  UInt8 path[4096];
  // Making the path needs just the folder and the name, so it works where FSpMakeFSRef reports
  // fnfErr.
  ASSERT_EQ(noErr, PlatformFSpMakePath(&spec, path, sizeof path));
  EXPECT_EQ(t.path("missing"), reinterpret_cast<char *>(path));

  // The item's folder must be a known folder.
  EXPECT_EQ(dirNFErr, FSMakeFSSpec(0, 0x7FFFFFF0, reinterpret_cast<const unsigned char *>("\x01x"), &spec));
  FSRef file = RefFor(t.path("file"));
  ASSERT_EQ(noErr, FSGetCatalogInfo(&file, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr));
  // The ID of a known item is not enough: this one belongs to a file, and the parent must be a
  // folder.
  EXPECT_EQ(dirNFErr,
            FSMakeFSSpec(0, static_cast<SInt32>(info.nodeID), reinterpret_cast<const unsigned char *>("\x01x"), &spec));
  // A name must name one item.
  EXPECT_EQ(paramErr, FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char *>("\x04../x"), &spec));
  EXPECT_EQ(paramErr, FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char *>("\x02.."), &spec));
  // An empty name names the folder itself.
  ASSERT_EQ(noErr, FSMakeFSSpec(0, dirID, reinterpret_cast<const unsigned char *>("\x00"), &spec));
  ASSERT_EQ(noErr, FSpMakeFSRef(&spec, &ref));
  EXPECT_EQ(t.root(), PathOf(ref));
}

TEST(FileReferences, FileURLsAndReferencesConvertBothWays) {
  TempTree t;
  t.folder("dir");
  t.file("dir/pic.gif");
  // Core Foundation results from Create and Copy calls belong to the caller, so each one made here
  // is released below.
  CFStringRef pathString = CFStringCreateWithCString(nullptr, t.path("dir/pic.gif").c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, pathString, kCFURLPOSIXPathStyle, false);
  ASSERT_NE(nullptr, url);
  FSRef ref;
  ASSERT_TRUE(CFURLGetFSRef(url, &ref));
  EXPECT_EQ(t.path("dir/pic.gif"), PathOf(ref));

  CFURLRef back = CFURLCreateFromFSRef(nullptr, &ref);
  ASSERT_NE(nullptr, back);
  CFStringRef backPath = CFURLCopyFileSystemPath(back, kCFURLPOSIXPathStyle);
  EXPECT_EQ(kCFCompareEqualTo, CFStringCompare(pathString, backPath, 0));
  CFRelease(backPath);
  CFRelease(back);
  CFRelease(url);
  CFRelease(pathString);

  CFURLRef missing = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(t.path("nope").c_str()), t.path("nope").size(), false);
  ASSERT_NE(nullptr, missing);
  // A URL can be made for an item that isn't there, but a reference can't, so the failure appears
  // at this step.
  EXPECT_FALSE(CFURLGetFSRef(missing, &ref));
  CFRelease(missing);
  FSRef zero;
  memset(&zero, 0, sizeof zero);
  EXPECT_EQ(nullptr, CFURLCreateFromFSRef(nullptr, &zero));
}

}  // namespace
