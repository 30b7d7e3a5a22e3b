/*
 * image_fuzz.cpp - the image importers: GIF and PNG through the graphics
 * importer and the image source, icon files through Icon Services.
 *
 * The first byte picks the kind (0 GIF, 1 PNG, 2 icon file); the rest is
 * the file.  Each importer is asked for its bounds and drawn into a small
 * port; each decoded image must have pixels when it has an area.
 */
#include <stdint.h>
#include <stdlib.h>

#include "CoreFoundation.h"
#include "FuzzSupport.h"
#include "GraphicsImporter.h"
#include "IconServices.h"
#include "ImageIO.h"
#include "MacMemory.h"
#include "QuickDraw.h"

static void drawWithImporter(const FSSpec *spec, long flags, CGrafPtr port) {
  ComponentInstance importer = NULL;
  if (GetGraphicsImporterForFileWithFlags(spec, &importer, flags) != noErr) {
    if (importer != NULL) fuzzFail("a failed importer lookup handed out an importer");
    return;
  }
  Rect bounds = {0, 0, 0, 0};
  if (GraphicsImportGetNaturalBounds(importer, &bounds) == noErr &&
      (bounds.bottom < bounds.top || bounds.right < bounds.left))
    fuzzFail("an importer gave inverted natural bounds");
  GraphicsImportSetGWorld(importer, port, NULL);
  GraphicsImportDraw(importer);
  /* Drawn again, scaled into a part of the port and past its edge. */
  Rect dest = {-3, 5, 20, 90};
  GraphicsImportSetDestRect(importer, &dest);
  GraphicsImportDraw(importer);
  if (CloseComponent(importer) != noErr) fuzzFail("a live importer does not close");
}

static void decodeWithImageSource(const std::string &path) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(NULL, reinterpret_cast<const UInt8 *>(path.c_str()),
                                                         (CFIndex)path.size(), false);
  if (url == NULL) return;
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, NULL);
  CFRelease(url);
  if (source == NULL) return;
  size_t count = CGImageSourceGetCount(source);
  CGImageRef image = count > 0 ? CGImageSourceCreateImageAtIndex(source, 0, NULL) : NULL;
  if (image != NULL) {
    if (CGImageGetWidth(image) > 0 && CGImageGetHeight(image) > 0 && PlatformImageGetPixels(image) == NULL)
      fuzzFail("a decoded image with an area has no pixels");
    CGImageRelease(image);
  }
  CFRelease(source);
}

static void readIcon(const FSSpec *spec, const uint8_t *bytes, size_t size) {
  IconFamilyHandle family = NULL;
  if (ReadIconFile(spec, &family) == noErr) {
    if (family == NULL || *family == NULL) fuzzFail("an icon file read without data");
    IconRef icon = NULL;
    if (GetIconRefFromIconFamilyPtr(*family, GetHandleSize((Handle)family), &icon) != noErr)
      fuzzFail("icon data that ReadIconFile accepted makes no IconRef");
    ItemCount elements = PlatformIconRefGetElementCount(icon);
    (void)elements;
    ReleaseIconRef(icon);
    DisposeHandle((Handle)family);
  } else if (family != NULL) {
    fuzzFail("a refused icon file handed out a handle");
  }

  /* The same bytes straight from memory. */
  IconRef direct = NULL;
  if (GetIconRefFromIconFamilyPtr(reinterpret_cast<const IconFamilyResource *>(bytes), (Size)size, &direct) == noErr) {
    UInt16 owners = 0;
    if (GetIconRefOwners(direct, &owners) != noErr || owners != 1) fuzzFail("a new IconRef does not have one owner");
    ReleaseIconRef(direct);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  if (size < 1) return 0;
  static const char *const kNames[] = {"input.gif", "input.png", "input.icns"};
  int kind = bytes[0] % 3;
  std::string path = fuzzWriteScratchFile(kNames[kind], bytes + 1, size - 1);
  FSSpec spec;
  if (!fuzzSpecForPath(path, &spec)) fuzzFail("the scratch file cannot be named");

  if (kind == 2) {
    readIcon(&spec, bytes + 1, size - 1);
    return 0;
  }
  CGrafPtr port = PlatformPortCreate(64, 48);
  if (port == NULL) return 0;
  drawWithImporter(&spec, kDontUseValidateToFindGraphicsImporter, port);
  drawWithImporter(&spec, 0, port);
  PlatformPortDispose(port);
  decodeWithImageSource(path);
  return 0;
}
