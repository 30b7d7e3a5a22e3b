// Graphics importers: one object per file, decoding it on first need and
// drawing it into a port at a destination rectangle.

#include "GraphicsImporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "Files/FilePaths.h"
#include "Files/RegularFile.h"
#include "ImageDecoding.h"
#include "PlatformHost.h"
#include "QuickDraw.h"

using platform_images::DecodedImage;
using platform_images::DecodeStatus;
using platform_images::ImageFormat;

// Creates an importer for a GIF or PNG file, keeps its port and destination settings, and paints
// the picture, decoding the pixels only when bounds or drawing first need them. Creation settles
// just the format; natural bounds, an unset destination and drawing all go through one cached
// decode. Each new record enters a mutex-guarded set, and the calls that take an importer look it
// up there before touching its fields. Closing takes the record out of that set first and then
// frees it.
struct ComponentInstanceRecord {
  std::string path;
  ImageFormat format = ImageFormat::Unknown;
  bool decodeTried = false;
  OSErr decodeResult = noErr;
  DecodedImage image;
  CGrafPtr port = nullptr;
  // Tells "no destination given" apart from an empty rectangle that was set on purpose.
  bool destSet = false;
  Rect dest = {0, 0, 0, 0};
};

namespace {

// The importers alive now, so that a stale or foreign pointer is refused
// instead of followed.
std::mutex gLiveMutex;
std::unordered_set<ComponentInstance> &LiveImporters() {
  // Never destroyed: releases may come from other objects' destructors
  // while the process exits.
  static auto *live = new std::unordered_set<ComponentInstance>;
  return *live;
}

bool IsLive(ComponentInstance ci) {
  if (!ci) return false;
  std::lock_guard<std::mutex> lock(gLiveMutex);
  return LiveImporters().count(ci) != 0;
}

// Decodes once; later calls give the first call's result.
OSErr EnsureDecoded(ComponentInstanceRecord *gi) {
  if (!gi->decodeTried) {
    // Set before the attempt, so a failure is remembered too: a file missing at the first decode
    // stays fnfErr for this importer even if it appears later.
    gi->decodeTried = true;
    DecodeStatus status = platform_images::DecodeFile(gi->path, gi->format, &gi->image);
    if (status == DecodeStatus::Ok)
      gi->decodeResult = noErr;
    else if (status == DecodeStatus::Unreadable)
      gi->decodeResult = fnfErr;
    else
      gi->decodeResult = kGraphicsImportBadDataErr;
  }
  return gi->decodeResult;
}

Rect NaturalBounds(const ComponentInstanceRecord *gi) {
  // Rect order is top, left, bottom, right, so a 640 by 480 picture gives {0, 0, 480, 640}. The
  // casts lose nothing because the decoder refuses sides over 32767. Call it only after a
  // successful decode; before that both sides are 0.
  Rect r = {0, 0, static_cast<SInt16>(gi->image.height), static_cast<SInt16>(gi->image.width)};
  return r;
}

}  // namespace

extern "C" {

PLATFORM_API OSErr GetGraphicsImporterForFileWithFlags(const FSSpec *theFile, ComponentInstance *gi, long flags) {
  if (!gi) return paramErr;
  *gi = nullptr;
  // From here on each failure leaves the caller with a null importer, since *gi is filled in only
  // at the very end.
  if (!theFile) return paramErr;
  std::string path;
  OSErr err = platform_files::SpecPath(theFile, &path);
  if (err != noErr) return err;

  platform_files::NodeKind kind;
  if (!platform_files::KindOfPath(path, &kind) || platform_files::KindIsFolder(kind)) return fnfErr;
  ImageFormat format;
  // With the flag, the contents are not looked at: PNG data named .gif still gets an importer, and
  // the mismatch shows at the first decode as kGraphicsImportBadDataErr.
  if (flags & kDontUseValidateToFindGraphicsImporter) {
    // The real name decides, not a short stand-in that the FSSpec may carry.
    format = platform_images::FormatFromName(path.substr(path.rfind('/') + 1));
  } else {
    // Only the signature is read.
    platform_files::FileResult result;
    int fd = platform_files::OpenRegularFile(path, -1, &result, nullptr);
    if (fd < 0)
      return result == platform_files::FileResult::NotRegular ? static_cast<OSErr>(kGraphicsImportNoImporterErr)
                                                              : static_cast<OSErr>(fnfErr);
    char buffer[8];
    // Eight bytes hold the PNG signature, and GIF needs six. A short file or a failed read passes
    // on fewer bytes or none, which ends as Unknown.
    ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    format = platform_images::FormatFromBytes(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0));
  }
  if (format == ImageFormat::Unknown) return kGraphicsImportNoImporterErr;

  if (PlatformAllocationFails()) return memFullErr;
  ComponentInstanceRecord *record = new (std::nothrow) ComponentInstanceRecord();
  if (!record) return memFullErr;
  record->path = path;
  record->format = format;
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    LiveImporters().insert(record);
  }
  *gi = record;
  return noErr;
}

PLATFORM_API ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent gi, CGrafPtr port, GDHandle gd) {
  (void)gd;
  if (!IsLive(gi)) return kGraphicsImportBadInstanceErr;
  gi->port = port;
  return noErr;
}

PLATFORM_API ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent gi, Rect *naturalBounds) {
  if (!IsLive(gi)) return kGraphicsImportBadInstanceErr;
  if (!naturalBounds) return paramErr;
  OSErr err = EnsureDecoded(gi);
  if (err != noErr) return err;
  *naturalBounds = NaturalBounds(gi);
  return noErr;
}

PLATFORM_API ComponentResult GraphicsImportSetDestRect(GraphicsImportComponent gi, const Rect *destRect) {
  if (!IsLive(gi)) return kGraphicsImportBadInstanceErr;
  // Only inverted rectangles are refused. An empty one is stored, and drawing then paints nothing
  // and returns noErr.
  if (!destRect || destRect->bottom < destRect->top || destRect->right < destRect->left) return paramErr;
  gi->dest = *destRect;
  gi->destSet = true;
  return noErr;
}

PLATFORM_API ComponentResult GraphicsImportGetDestRect(GraphicsImportComponent gi, Rect *destRect) {
  if (!IsLive(gi)) return kGraphicsImportBadInstanceErr;
  if (!destRect) return paramErr;
  // Without a set destination the answer is the natural bounds, so this call can read the file and
  // fail; a set one is returned without decoding.
  if (!gi->destSet) {
    OSErr err = EnsureDecoded(gi);
    if (err != noErr) return err;
    *destRect = NaturalBounds(gi);
    return noErr;
  }
  *destRect = gi->dest;
  return noErr;
}

PLATFORM_API ComponentResult GraphicsImportDraw(GraphicsImportComponent gi) {
  if (!IsLive(gi)) return kGraphicsImportBadInstanceErr;
  OSErr err = EnsureDecoded(gi);
  if (err != noErr) return err;
  CGrafPtr port = gi->port;
  // The current port stands in for this draw only and is not stored, so a later draw asks again.
  if (!port) GetPort(&port);
  if (!port) return kGraphicsImportNoPortErr;

  const DecodedImage &image = gi->image;
  Rect dest = gi->destSet ? gi->dest : NaturalBounds(gi);
  // Widened because a span can exceed SInt16: from -32768 to 32767 is 65535.
  long dw = static_cast<long>(dest.right) - dest.left;
  long dh = static_cast<long>(dest.bottom) - dest.top;
  if (dw <= 0 || dh <= 0) return noErr;
  // At natural size the decoded pixels are passed on whole, with no resampling and no extra
  // buffer.
  if (dw == image.width && dh == image.height) {
    PlatformPortDrawImage(port, dest.left, dest.top, image.argb.data(), image.width, image.height);
    return noErr;
  }

  // Scaled: only the part of the destination inside the port is computed,
  // each destination pixel taking the source pixel under its centre.
  SInt16 portWidth = 0, portHeight = 0;
  if (!PlatformPortGetPixels(port, &portWidth, &portHeight)) return kGraphicsImportNoPortErr;
  // Clipping first bounds the buffer by the port, not by the destination: with dest from -10 to 90
  // and a port 50 wide, left is 0, right is 50 and 50 columns are computed.
  long left = std::max<long>(dest.left, 0), top = std::max<long>(dest.top, 0);
  long right = std::min<long>(dest.right, portWidth), bottom = std::min<long>(dest.bottom, portHeight);
  if (right <= left || bottom <= top) return noErr;
  long vw = right - left, vh = bottom - top;
  std::vector<UInt32> scaled(static_cast<size_t>(vw * vh));
  for (long y = 0; y < vh; ++y) {
    // The offset counts from dest.top, not from the clipped top, so a partly hidden picture keeps
    // its alignment. Four source rows drawn into two take rows 1*4/4 = 1 and 3*4/4 = 3. The last
    // row gives (2*dh - 1) * height / (2*dh), which stays below height.
    long sy = ((2 * (top + y - dest.top) + 1) * image.height) / (2 * dh);
    const UInt32 *row = &image.argb[static_cast<size_t>(sy * image.width)];
    for (long x = 0; x < vw; ++x) {
      long sx = ((2 * (left + x - dest.left) + 1) * image.width) / (2 * dw);
      scaled[static_cast<size_t>(y * vw + x)] = row[sx];
    }
  }
  PlatformPortDrawImage(port, static_cast<SInt16>(left), static_cast<SInt16>(top), scaled.data(), static_cast<int>(vw),
                        static_cast<int>(vh));
  return noErr;
}

PLATFORM_API OSErr CloseComponent(ComponentInstance ci) {
  {
    std::lock_guard<std::mutex> lock(gLiveMutex);
    // Finding and erasing happen under one lock, so when two threads close the same importer only
    // one gets on to the delete.
    if (!ci || LiveImporters().erase(ci) == 0) return kGraphicsImportBadInstanceErr;
  }
  delete ci;
  return noErr;
}

}  // extern "C"
