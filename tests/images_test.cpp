// Graphics importers, icon families and image sources over the fixtures in
// tests/fixtures/images (made by make_fixtures.py there).  The pattern
// pictures are 6 x 4: three red columns, three blue ones, and a last row
// that is transparent.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "Files.h"
#include "GraphicsImporter.h"
#include "IconServices.h"
#include "ImageIO.h"
#include "MacMemory.h"
#include "PlatformHost.h"
#include "QuickDraw.h"

namespace {

// Pixels are packed as alpha, red, green, blue from the top byte down, so these three are fully
// opaque.
constexpr UInt32 kRed = 0xFFFF0000u;
constexpr UInt32 kBlue = 0xFF0000FFu;
constexpr UInt32 kWhite = 0xFFFFFFFFu;

// An empty name gives the fixtures folder itself, which MissingSpec relies on.
std::string Fixture(const std::string &name) { return std::string(TEST_FIXTURES_DIR) + "/images/" + name; }

// Goes from path to FSRef to FSSpec, asking the catalog for nothing but the spec. The file must
// exist. If it does not, the failure is recorded and a zeroed spec comes back, so the test carries
// on.
FSSpec SpecFor(const std::string &path) {
  FSSpec spec;
  memset(&spec, 0, sizeof spec);
  FSRef ref;
  OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr);
  EXPECT_EQ(noErr, err) << path;
  if (err == noErr) {
    EXPECT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr));
  }
  return spec;
}

// The FSSpec of a file that is not there, in the fixtures folder.
FSSpec MissingSpec(const std::string &name) {
  // A file spec needs the ID of the folder that holds the file, but the folder's own spec carries
  // the ID of its parent. The spec is therefore turned back into a reference, from which the
  // folder's node ID is read.
  FSSpec folder = SpecFor(Fixture(""));
  FSRef ref;
  EXPECT_EQ(noErr, FSpMakeFSRef(&folder, &ref));
  FSCatalogInfo info;
  EXPECT_EQ(noErr, FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr));
  Str255 pname;
  // A Pascal string starts with its length and has no terminator: absent.gif gives 10 followed by
  // ten characters. The name must therefore fit in 255 bytes.
  pname[0] = static_cast<unsigned char>(name.size());
  memcpy(pname + 1, name.data(), name.size());
  FSSpec spec;
  // fnfErr is the wanted result: the folder was found and the file was not, and the spec is still
  // filled in for later calls to fail on.
  EXPECT_EQ(fnfErr, FSMakeFSSpec(0, static_cast<SInt32>(info.nodeID), pname, &spec));
  return spec;
}

// Used in colour checks so that a mismatch prints as eight hex digits, two for each channel,
// instead of a long decimal number.
std::string Hex(UInt32 v) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(v));
  return buffer;
}

// A white port, disposed of at the end of the test.
class Port {
public:
  Port(SInt16 width, SInt16 height) : port_(PlatformPortCreate(width, height)) {
    // A Rect lists top, left, bottom, right, so the height comes before the width.
    Rect all = {0, 0, height, width};
    PlatformPortFillRect(port_, &all, kWhite);
  }
  ~Port() { PlatformPortDispose(port_); }
  CGrafPtr get() const { return port_; }
  // No range check is made, so x and y must lie inside the port. Rows follow each other without
  // gaps: in a port 6 wide, (5, 2) is pixel 2 * 6 + 5 = 17.
  UInt32 at(int x, int y) const {
    SInt16 w, h;
    UInt32 *pixels = PlatformPortGetPixels(port_, &w, &h);
    return pixels[y * w + x];
  }
  // Every pixel, as text rows of R (red), B (blue), . (white), ? (other).
  std::string picture() const {
    SInt16 w, h;
    UInt32 *pixels = PlatformPortGetPixels(port_, &w, &h);
    std::string text;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        UInt32 p = pixels[y * w + x];
        // Colours must match exactly, so a blended or slightly wrong pixel shows as a question
        // mark and fails the comparison.
        text += p == kRed ? 'R' : p == kBlue ? 'B' : p == kWhite ? '.' : '?';
      }
      text += '\n';
    }
    return text;
  }

private:
  CGrafPtr port_;
};

// Owns an importer for the length of a test.
struct Importer {
  // Stays null when no importer was found, which tells the destructor that there is nothing to
  // close.
  ComponentInstance gi = nullptr;
  OSErr status;
  // The status is stored and not checked here because several tests expect the opening to fail.
  Importer(const FSSpec &spec, long flags) { status = GetGraphicsImporterForFileWithFlags(&spec, &gi, flags); }
  ~Importer() {
    if (gi) {
      EXPECT_EQ(noErr, CloseComponent(gi));
    }
  }
};

TEST(GraphicsImporter, IsChosenByExtensionAlone) {
  struct Case {
    const char *file;
    OSErr expected;
  } cases[] = {
      {"pattern.gif", noErr},
      {"pattern.png", noErr},
      {"UPPER.GIF", noErr},
      {"really-png.gif", noErr},  // the name says GIF; the contents are not asked
      {"empty.png", noErr},
      {"notes.txt", kGraphicsImportNoImporterErr},
      {"two.icns", kGraphicsImportNoImporterErr},
  };
  for (const Case &c : cases) {
    Importer imp(SpecFor(Fixture(c.file)), kDontUseValidateToFindGraphicsImporter);
    EXPECT_EQ(c.expected, imp.status) << c.file;
    // An importer is handed out exactly when the status is noErr.
    EXPECT_EQ(c.expected == noErr, imp.gi != nullptr) << c.file;
  }
  Importer missing(MissingSpec("absent.gif"), kDontUseValidateToFindGraphicsImporter);
  EXPECT_EQ(fnfErr, missing.status);
  EXPECT_EQ(nullptr, missing.gi);
  // The variable starts as its own address, a non-null value, so the null found afterwards shows
  // that the refused call cleared it.
  ComponentInstance gi = reinterpret_cast<ComponentInstance>(&gi);
  EXPECT_EQ(paramErr, GetGraphicsImporterForFileWithFlags(nullptr, &gi, 1));
  EXPECT_EQ(nullptr, gi);
}

TEST(GraphicsImporter, WithoutTheFlagTheContentsDecide) {
  struct Case {
    const char *file;
    OSErr expected;
  } cases[] = {
      {"really-png.gif", noErr},  // a PNG importer
      {"pattern.gif", noErr},
      {"notes.txt", kGraphicsImportNoImporterErr},
      {"empty.gif", kGraphicsImportNoImporterErr},
      {"wrong-magic.png", kGraphicsImportNoImporterErr},
  };
  for (const Case &c : cases) {
    // With no flag the data has to be recognised. empty.gif is refused here, while an empty file
    // with a picture's extension opens when the flag is given.
    Importer imp(SpecFor(Fixture(c.file)), 0);
    EXPECT_EQ(c.expected, imp.status) << c.file;
  }
  Importer png(SpecFor(Fixture("really-png.gif")), 0);
  Rect bounds;
  ASSERT_EQ(noErr, GraphicsImportGetNaturalBounds(png.gi, &bounds));
  // The width can be read only if a PNG importer was chosen, because the GIF importer picked by
  // name fails on this file.
  EXPECT_EQ(6, bounds.right);
}

TEST(GraphicsImporter, NaturalBoundsAreHeightAndWidthFromZero) {
  struct Case {
    const char *file;
    SInt16 height, width;
  } cases[] = {
      {"pattern.gif", 4, 6},
      {"pattern.png", 4, 6},
      {"rows-interlaced.gif", 9, 3},
      {"offset-frame.gif", 4, 6},  // the logical screen, not the frame
  };
  for (const Case &c : cases) {
    Importer imp(SpecFor(Fixture(c.file)), kDontUseValidateToFindGraphicsImporter);
    ASSERT_EQ(noErr, imp.status) << c.file;
    Rect r;
    ASSERT_EQ(noErr, GraphicsImportGetNaturalBounds(imp.gi, &r)) << c.file;
    EXPECT_EQ(0, r.top) << c.file;
    EXPECT_EQ(0, r.left) << c.file;
    // Bottom holds the height and right the width. The sizes are not square, such as 9 by 3, so
    // swapping the two would be noticed.
    EXPECT_EQ(c.height, r.bottom) << c.file;
    EXPECT_EQ(c.width, r.right) << c.file;
  }
}

TEST(GraphicsImporter, DrawsAtTheDestinationKeepingTransparency) {
  for (const char *file : {"pattern.gif", "pattern.png"}) {
    Importer imp(SpecFor(Fixture(file)), kDontUseValidateToFindGraphicsImporter);
    ASSERT_EQ(noErr, imp.status);
    Port port(10, 7);
    ASSERT_EQ(noErr, GraphicsImportSetGWorld(imp.gi, port.get(), nullptr));
    // Top 2, left 3, bottom 6, right 9 is 4 rows by 6 columns, the natural size, so nothing is
    // scaled. Only rows 2 to 4 are coloured, since the picture's last row is transparent and
    // leaves row 5 white.
    Rect dest = {2, 3, 6, 9};
    ASSERT_EQ(noErr, GraphicsImportSetDestRect(imp.gi, &dest));
    ASSERT_EQ(noErr, GraphicsImportDraw(imp.gi));
    EXPECT_EQ(std::string("..........\n"
                          "..........\n"
                          "...RRRBBB.\n"
                          "...RRRBBB.\n"
                          "...RRRBBB.\n"
                          "..........\n"
                          "..........\n"),
              port.picture())
        << file;
  }
}

TEST(GraphicsImporter, ScalesToADestinationOfAnotherSizeAndClipsToThePort) {
  Importer imp(SpecFor(Fixture("pattern.png")), kDontUseValidateToFindGraphicsImporter);
  ASSERT_EQ(noErr, imp.status);
  Port port(14, 6);
  ASSERT_EQ(noErr, GraphicsImportSetGWorld(imp.gi, port.get(), nullptr));
  // Twice the natural size, starting left of the port: the first two
  // source columns fall outside.
  Rect dest = {-2, -4, 6, 8};
  // The rectangle is 12 wide and 8 high. Port column x shows source column (x + 4) / 2, so columns
  // 0 and 1 show red column 2, and columns 2 to 7 show the blue ones. Port row y shows source row
  // (y + 2) / 2, so rows 4 and 5 fall on the transparent row 3 and stay white.
  ASSERT_EQ(noErr, GraphicsImportSetDestRect(imp.gi, &dest));
  ASSERT_EQ(noErr, GraphicsImportDraw(imp.gi));
  EXPECT_EQ(std::string("RRBBBBBB......\n"
                        "RRBBBBBB......\n"
                        "RRBBBBBB......\n"
                        "RRBBBBBB......\n"
                        "..............\n"
                        "..............\n"),
            port.picture());

  // Half the width, a third of the height.
  Port small(4, 2);
  // The same importer is pointed at a second port, so both the port and the rectangle are replaced
  // before it draws again.
  ASSERT_EQ(noErr, GraphicsImportSetGWorld(imp.gi, small.get(), nullptr));
  // Three columns stand for six. The expected RBB matches source columns 1, 3 and 5, found from
  // the pixel centres as (x + 0.5) * 2. Sampling from the left edges would take columns 0, 2 and 4
  // and give RRB.
  Rect half = {0, 0, 1, 3};
  ASSERT_EQ(noErr, GraphicsImportSetDestRect(imp.gi, &half));
  ASSERT_EQ(noErr, GraphicsImportDraw(imp.gi));
  EXPECT_EQ(std::string("RBB.\n....\n"), small.picture());
}

TEST(GraphicsImporter, InterlacedRowsAndOffsetFramesLandInPlace) {
  Importer rows(SpecFor(Fixture("rows-interlaced.gif")), kDontUseValidateToFindGraphicsImporter);
  ASSERT_EQ(noErr, rows.status);
  Port port(3, 9);
  ASSERT_EQ(noErr, GraphicsImportSetGWorld(rows.gi, port.get(), nullptr));
  // No destination was set, so the picture is drawn at its natural bounds, which fill this port
  // exactly.
  ASSERT_EQ(noErr, GraphicsImportDraw(rows.gi));
  for (int y = 0; y < 9; ++y) {
    // Each row has a grey of its own, from 40 in row 0 to 200 in row 8, so a misplaced row is
    // noticed. An interlaced GIF of nine rows stores row 8 second. Drawn in stored order, row 1
    // would show 200 instead of 60.
    UInt32 grey = static_cast<UInt32>(20 * y + 40);
    UInt32 expected = 0xFF000000u | grey << 16 | grey << 8 | grey;
    EXPECT_EQ(Hex(expected), Hex(port.at(1, y))) << "row " << y;
  }

  Importer offset(SpecFor(Fixture("offset-frame.gif")), kDontUseValidateToFindGraphicsImporter);
  ASSERT_EQ(noErr, offset.status);
  // The port has the size of the logical screen. The frame covers only columns 3 and 4 of rows 1
  // and 2, and the screen around it must be left undrawn.
  Port screen(6, 4);
  ASSERT_EQ(noErr, GraphicsImportSetGWorld(offset.gi, screen.get(), nullptr));
  ASSERT_EQ(noErr, GraphicsImportDraw(offset.gi));
  EXPECT_EQ(std::string("......\n"
                        "...RR.\n"
                        "...RR.\n"
                        "......\n"),
            screen.picture());
}

TEST(GraphicsImporter, DrawsIntoTheCurrentPortWhenNoneIsSet) {
  Importer imp(SpecFor(Fixture("pattern.gif")), kDontUseValidateToFindGraphicsImporter);
  ASSERT_EQ(noErr, imp.status);
  // The current port is shared state, so it is cleared first. Otherwise a port left by other code
  // would let the first draw succeed.
  SetPort(nullptr);
  EXPECT_EQ(kGraphicsImportNoPortErr, GraphicsImportDraw(imp.gi));
  Port port(6, 4);
  SetPort(port.get());
  EXPECT_EQ(noErr, GraphicsImportDraw(imp.gi));
  // Cleared again before the Port goes out of scope, so that the current port does not refer to a
  // disposed one.
  SetPort(nullptr);
  EXPECT_EQ(kRed, port.at(0, 0));
  EXPECT_EQ(kBlue, port.at(5, 2));
  EXPECT_EQ(kWhite, port.at(5, 3));
}

TEST(GraphicsImporter, DamagedFilesFailCleanlyAndDrawNothing) {
  const char *files[] = {"empty.gif",       "empty.png",       "truncated.gif",  "truncated.png",
                         "wrong-magic.gif", "wrong-magic.png", "really-png.gif", "bad-pixels.png"};
  for (const char *file : files) {
    Importer imp(SpecFor(Fixture(file)), kDontUseValidateToFindGraphicsImporter);
    // Opening succeeds for every file because the flag makes the name decide. That is also why
    // really-png.gif counts as damaged here: a GIF importer is given PNG data.
    ASSERT_EQ(noErr, imp.status) << file;
    Port port(8, 8);
    ASSERT_EQ(noErr, GraphicsImportSetGWorld(imp.gi, port.get(), nullptr));
    // Four distinct values, so that a partial write to the rectangle by the failing call would
    // show in the comparison.
    Rect r = {1, 2, 3, 4};
    Rect untouched = r;
    EXPECT_EQ(kGraphicsImportBadDataErr, GraphicsImportGetNaturalBounds(imp.gi, &r)) << file;
    EXPECT_EQ(0, memcmp(&r, &untouched, sizeof r)) << file;
    EXPECT_EQ(kGraphicsImportBadDataErr, GraphicsImportDraw(imp.gi)) << file;
    // Finding nothing but dots and line ends means that every pixel is still white, so no part of
    // a damaged picture was drawn before the error.
    EXPECT_EQ(std::string::npos, port.picture().find_first_not_of(".\n")) << file;
  }
}

TEST(GraphicsImporter, ForeignAndClosedImportersAreRefused) {
  ComponentInstance gi = nullptr;
  FSSpec spec = SpecFor(Fixture("pattern.gif"));
  ASSERT_EQ(noErr, GetGraphicsImporterForFileWithFlags(&spec, &gi, kDontUseValidateToFindGraphicsImporter));
  ASSERT_EQ(noErr, CloseComponent(gi));
  // gi keeps its old value after the close, so this and the calls below pass an instance that no
  // longer exists and expect an error code.
  EXPECT_EQ(kGraphicsImportBadInstanceErr, CloseComponent(gi));
  EXPECT_EQ(kGraphicsImportBadInstanceErr, CloseComponent(nullptr));
  Rect r;
  EXPECT_EQ(kGraphicsImportBadInstanceErr, GraphicsImportGetNaturalBounds(gi, &r));
  EXPECT_EQ(kGraphicsImportBadInstanceErr, GraphicsImportDraw(gi));
  EXPECT_EQ(kGraphicsImportBadInstanceErr, GraphicsImportSetGWorld(gi, nullptr, nullptr));
  // The bottom, 4, lies above the top, 5, so the rectangle is invalid.
  Rect bad = {5, 5, 4, 6};
  // Opened only after the checks on the closed instance, since a new importer might be given the
  // same address and make the old value valid again.
  Importer imp(SpecFor(Fixture("pattern.gif")), kDontUseValidateToFindGraphicsImporter);
  EXPECT_EQ(paramErr, GraphicsImportSetDestRect(imp.gi, &bad));
  ASSERT_EQ(noErr, GraphicsImportGetDestRect(imp.gi, &r));
  // The refused rectangle left the earlier one in place, which is still the natural 4 by 6.
  EXPECT_EQ(4, r.bottom);
  EXPECT_EQ(6, r.right);
}

// ---- Icons ----

UInt32 BigEndian(const UInt8 *p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

TEST(IconServices, ReadsAnIconFileIntoAGivenHandleAndMakesAnIconRef) {
  // An empty handle is enough, because ReadIconFile resizes it to the length of the file.
  Handle handle = NewHandle(0);
  ASSERT_NE(nullptr, handle);
  IconFamilyHandle family = reinterpret_cast<IconFamilyHandle>(handle);
  FSSpec spec = SpecFor(Fixture("two.icns"));
  ASSERT_EQ(noErr, ReadIconFile(&spec, &family));
  EXPECT_EQ(reinterpret_cast<IconFamilyHandle>(handle), family);  // filled in place, no new handle
  // 45 is the 8-byte family header, the is32 element with 8 + 16 bytes and the info element with 8
  // + 5. The family's own length field must give the same total.
  ASSERT_EQ(45, GetHandleSize(handle));
  const UInt8 *bytes = reinterpret_cast<const UInt8 *>(*handle);
  EXPECT_EQ(UInt32(kIconFamilyType), BigEndian(bytes));
  EXPECT_EQ(45u, BigEndian(bytes + 4));

  // The next call gets the pointer inside the handle, so the block is locked to keep it from
  // moving until the call is done.
  HLock(handle);
  IconRef icon = nullptr;
  ASSERT_EQ(noErr, GetIconRefFromIconFamilyPtr(*family, GetHandleSize(handle), &icon));
  HUnlock(handle);
  // Disposed of before the icon is examined, so the element checks below would fail if the icon
  // still pointed into the handle.
  DisposeHandle(handle);  // the icon keeps its own copy

  EXPECT_EQ(2u, PlatformIconRefGetElementCount(icon));
  const UInt8 *data = nullptr;
  Size size = 0;
  ASSERT_TRUE(PlatformIconRefGetElement(icon, FOUR_CC("is32"), &data, &size));
  ASSERT_EQ(16, size);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(i, data[i]);
  ASSERT_TRUE(PlatformIconRefGetElement(icon, FOUR_CC("info"), &data, &size));
  EXPECT_EQ("hello", std::string(reinterpret_cast<const char *>(data), static_cast<size_t>(size)));
  EXPECT_FALSE(PlatformIconRefGetElement(icon, FOUR_CC("ic07"), &data, &size));

  UInt16 owners = 0;
  // The new icon has one owner and this adds a second. The two releases below use both up, so a
  // third must be refused.
  ASSERT_EQ(noErr, AcquireIconRef(icon));
  ASSERT_EQ(noErr, GetIconRefOwners(icon, &owners));
  EXPECT_EQ(2, owners);
  EXPECT_EQ(noErr, ReleaseIconRef(icon));
  EXPECT_EQ(noErr, ReleaseIconRef(icon));
  EXPECT_EQ(kIconServicesBadRefErr, ReleaseIconRef(icon));
  EXPECT_EQ(kIconServicesBadRefErr, ReleaseIconRef(nullptr));
}

TEST(IconServices, MakesANewHandleWhenGivenNone) {
  IconFamilyHandle family = nullptr;
  FSSpec spec = SpecFor(Fixture("no-elements.icns"));
  ASSERT_EQ(noErr, ReadIconFile(&spec, &family));
  ASSERT_NE(nullptr, family);
  Handle handle = reinterpret_cast<Handle>(family);
  // A bare 8-byte header is a valid family and gives an icon with no elements.
  EXPECT_EQ(8, GetHandleSize(handle));
  IconRef icon = nullptr;
  ASSERT_EQ(noErr, GetIconRefFromIconFamilyPtr(*family, GetHandleSize(handle), &icon));
  EXPECT_EQ(0u, PlatformIconRefGetElementCount(icon));
  EXPECT_EQ(noErr, ReleaseIconRef(icon));
  // The handle was made by ReadIconFile but belongs to the caller, who has to dispose of it.
  DisposeHandle(handle);
}

TEST(IconServices, MalformedIconFilesAreRefusedAndTheHandleKeepsItsSize) {
  struct Case {
    const char *file;
    OSErr expected;
  } cases[] = {
      {"bad-magic.icns", kIconServicesBadFormatErr},     {"too-long.icns", kIconServicesBadFormatErr},
      {"short-element.icns", kIconServicesBadFormatErr}, {"element-past-end.icns", kIconServicesBadFormatErr},
      {"empty.icns", kIconServicesBadFormatErr},         {"header-only.icns", kIconServicesBadFormatErr},
      {"pattern.png", kIconServicesBadFormatErr},
  };
  for (const Case &c : cases) {
    Handle handle = NewHandle(0);
    IconFamilyHandle family = reinterpret_cast<IconFamilyHandle>(handle);
    FSSpec spec = SpecFor(Fixture(c.file));
    EXPECT_EQ(c.expected, ReadIconFile(&spec, &family)) << c.file;
    // The handle started empty, so any other size would mean that data from a refused file had
    // been left in it.
    EXPECT_EQ(0, GetHandleSize(handle)) << c.file;
    DisposeHandle(handle);
  }
  IconFamilyHandle none = nullptr;
  FSSpec missing = MissingSpec("absent.icns");
  EXPECT_EQ(fnfErr, ReadIconFile(&missing, &none));
  // On failure no handle is made, so there is nothing for the caller to dispose of.
  EXPECT_EQ(nullptr, none);
}

TEST(IconServices, IconRefsCheckTheDataTheyAreGiven) {
  FILE *f = fopen(Fixture("two.icns").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  // The buffer is larger than the file, and the vector is then cut to the count actually read. A
  // fixture that grew past 45 bytes would therefore be caught by the size check below.
  std::vector<UInt8> bytes(64);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  ASSERT_EQ(45u, bytes.size());
  const IconFamilyResource *family = reinterpret_cast<const IconFamilyResource *>(bytes.data());
  // Starts as a non-null value so that the first refused call has something to clear.
  IconRef icon = reinterpret_cast<IconRef>(&icon);
  // A size short of the declared length, and sizes too small for a header.
  for (Size size : {Size(44), Size(7), Size(0), Size(-1)}) {
    // Only the failure and the null result are required here, not a particular error code.
    EXPECT_NE(noErr, GetIconRefFromIconFamilyPtr(family, size, &icon)) << size;
    EXPECT_EQ(nullptr, icon) << size;
  }
  EXPECT_EQ(paramErr, GetIconRefFromIconFamilyPtr(nullptr, 45, &icon));
  ASSERT_EQ(noErr, GetIconRefFromIconFamilyPtr(family, 45, &icon));
  EXPECT_EQ(noErr, ReleaseIconRef(icon));
}

// ---- Image sources ----

CFURLRef URLFor(const std::string &path) {
  // The caller owns the URL and must release it. The length leaves out the terminator, and false
  // says that the path is not a folder.
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
                                                 static_cast<CFIndex>(path.size()), false);
}

TEST(ImageSource, DecodesAPictureIntoAnImageThatOutlivesItsSource) {
  ASSERT_TRUE(PlatformImageIOIsPresent());
  for (const char *file : {"pattern.png", "pattern.gif", "really-png.gif"}) {
    CFURLRef url = URLFor(Fixture(file));
    CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
    // Released as soon as the source exists, so the source has to manage without the caller's
    // reference to the URL.
    CFRelease(url);
    ASSERT_NE(nullptr, source) << file;
    EXPECT_EQ(CGImageSourceGetTypeID(), CFGetTypeID(source));
    ASSERT_EQ(kCGImageStatusComplete, CGImageSourceGetStatus(source)) << file;
    EXPECT_EQ(1u, CGImageSourceGetCount(source));
    // The source holds one picture, so index 1 is already past the end and gives null.
    EXPECT_EQ(nullptr, CGImageSourceCreateImageAtIndex(source, 1, nullptr));
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    // The source goes before the size and pixels are read, so the image must hold its pixels by
    // itself.
    CFRelease(source);
    ASSERT_NE(nullptr, image) << file;
    EXPECT_EQ(6u, CGImageGetWidth(image));
    EXPECT_EQ(4u, CGImageGetHeight(image));
    const UInt32 *pixels = PlatformImageGetPixels(image);
    ASSERT_NE(nullptr, pixels);
    EXPECT_EQ(Hex(kRed), Hex(pixels[0])) << file;
    EXPECT_EQ(Hex(kBlue), Hex(pixels[5])) << file;
    // Pixel 3 * 6 = 18 is the first of the fourth row. Only its alpha is checked, since the colour
    // under a fully transparent pixel does not matter.
    EXPECT_EQ(0u, pixels[3 * 6] >> 24) << file;  // the transparent row
    CGImageRelease(image);
  }
}

// 16-bit samples without a colour space are sRGB like 8-bit ones: mid-grey
// 0x8080 stays 0x80, where a linear reading makes it 0xBA.
TEST(ImageSource, SixteenBitSamplesAreReadAsSRGB) {
  CFURLRef url = URLFor(Fixture("grey16.png"));
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
  CFRelease(url);
  ASSERT_NE(nullptr, source);
  CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
  CFRelease(source);
  ASSERT_NE(nullptr, image);
  const UInt32 *pixels = PlatformImageGetPixels(image);
  ASSERT_NE(nullptr, pixels);
  // The result is exact without rounding: 0x8080 is 0x80 times 257 and 0xFFFF is 0xFF times 257,
  // so both depths stand for the same fraction.
  EXPECT_EQ(Hex(0xFF808080u), Hex(pixels[0]));
  CGImageRelease(image);
}

TEST(ImageSource, StatusTellsWhyThereIsNoImage) {
  struct Case {
    const char *file;
    CGImageSourceStatus expected;
  } cases[] = {
      {"absent.png", kCGImageStatusReadingHeader},    {"empty.png", kCGImageStatusReadingHeader},
      {"notes.txt", kCGImageStatusUnknownType},       {"wrong-magic.png", kCGImageStatusUnknownType},
      {"truncated.png", kCGImageStatusUnexpectedEOF}, {"truncated.gif", kCGImageStatusUnexpectedEOF},
      {"bad-pixels.png", kCGImageStatusInvalidData},  {"huge-chunk.png", kCGImageStatusUnexpectedEOF},
  };
  for (const Case &c : cases) {
    CFURLRef url = URLFor(Fixture(c.file));
    CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
    CFRelease(url);
    // A source is made even for a file that is absent or unreadable. The reason shows only in its
    // status, so a non-null source does not promise an image.
    ASSERT_NE(nullptr, source) << c.file;
    EXPECT_EQ(c.expected, CGImageSourceGetStatus(source)) << c.file;
    EXPECT_EQ(nullptr, CGImageSourceCreateImageAtIndex(source, 0, nullptr)) << c.file;
    CFRelease(source);
  }
}

TEST(ImageSource, AbsentServiceCannotBeCalledAndImagesStayUsable) {
  CFURLRef url = URLFor(Fixture("pattern.png"));
  // The source and the image are made while the service is present, because the checks below need
  // live objects to use once it is gone.
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
  ASSERT_NE(nullptr, source);
  CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
  ASSERT_NE(nullptr, image);

  PlatformImageIOSetPresent(false);
  EXPECT_FALSE(PlatformImageIOIsPresent());
  // Each image-source call is an unresolved weak symbol now.
  EXPECT_DEATH(CGImageSourceCreateWithURL(url, nullptr), "CGImageSourceCreateWithURL called while ImageIO is absent");
  // Each death check runs its call in a child process, so the abort does not end this test, and
  // the child's error output must contain the given text.
  EXPECT_DEATH(CGImageSourceCreateImageAtIndex(source, 0, nullptr), "CGImageSourceCreateImageAtIndex called");
  EXPECT_DEATH(CGImageSourceGetStatus(source), "CGImageSourceGetStatus called");
  EXPECT_DEATH(CGImageSourceGetCount(source), "CGImageSourceGetCount called");
  EXPECT_DEATH(CGImageSourceGetTypeID(), "CGImageSourceGetTypeID called");
  // Called directly and not as a death check: the image calls do not belong to ImageIO and keep
  // working without it.
  EXPECT_EQ(6u, CGImageGetWidth(image));
  PlatformImageIOSetPresent(true);

  EXPECT_TRUE(PlatformImageIOIsPresent());
  // The source made before the switch is still valid once the service is back.
  EXPECT_EQ(kCGImageStatusComplete, CGImageSourceGetStatus(source));
  CFRelease(source);
  CFRelease(url);
  CGImageRelease(image);
  // Releasing a null image does nothing, unlike CFRelease, which must not be given NULL.
  CGImageRelease(nullptr);
  EXPECT_EQ(nullptr, CGImageSourceCreateWithURL(nullptr, nullptr));
}

}  // namespace

namespace {

// With the allocation fault seam on, nothing is half made and nothing leaks.
TEST(ImageServices, AllocationFailuresAreReportedNotHidden) {
  // The spec, the icon bytes and the URL are all prepared before allocations start to fail, so
  // that only the three calls under test are affected.
  FSSpec picture = SpecFor(Fixture("pattern.gif"));
  FILE *f = fopen(Fixture("two.icns").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::vector<UInt8> bytes(45);
  ASSERT_EQ(45u, fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  CFURLRef url = URLFor(Fixture("pattern.png"));
  ASSERT_NE(nullptr, url);

  PlatformFailAllocationsAfter(0);
  // Both outputs start as non-null values, so finding null afterwards shows that the failing calls
  // cleared them.
  ComponentInstance gi = reinterpret_cast<ComponentInstance>(&gi);
  OSErr importerStatus = GetGraphicsImporterForFileWithFlags(&picture, &gi, kDontUseValidateToFindGraphicsImporter);
  IconRef icon = reinterpret_cast<IconRef>(&icon);
  OSErr iconStatus = GetIconRefFromIconFamilyPtr(reinterpret_cast<const IconFamilyResource *>(bytes.data()), 45, &icon);
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
  // Normal allocation is restored before anything is checked. The results wait in local variables
  // until then, so that no test macro runs while allocations fail.
  PlatformFailAllocationsAfter(-1);

  EXPECT_EQ(memFullErr, importerStatus);
  EXPECT_EQ(nullptr, gi);
  EXPECT_EQ(memFullErr, iconStatus);
  EXPECT_EQ(nullptr, icon);
  EXPECT_EQ(nullptr, source);
  CFRelease(url);
}

}  // namespace
