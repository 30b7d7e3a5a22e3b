// Image sources and images.  The service can be switched off at run time to
// stand for a system that lacks it; images already made stay usable.  Its
// image-source calls are then unresolved weak symbols: calling one ends
// the process, as a call through a null address would.

#include "ImageIO.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "CoreFoundation/CFInternal.h"
#include "ImageDecoding.h"

using platform_images::DecodedImage;
using platform_images::DecodeStatus;

// The count starts at 1 for whoever creates the image, and it is read and changed only while
// gImagesMutex is held. The pixels are filled in before the image is registered and are not
// changed afterwards.
struct CGImage {
  long retainCount = 1;
  DecodedImage pixels;
};

// The source has its own count in the CF runtime, separate from the image's, so either may outlive
// the other.
struct CGImageSource : CFRuntimeBase {
  CGImageSourceStatus status = kCGImageStatusReadingHeader;
  CGImageRef image = nullptr;  // owned; set when complete
};

namespace {

// Only the image-source calls consult this flag. Retaining, releasing and measuring an image
// ignore it, which is what keeps existing images usable after a switch-off.
std::atomic<bool> gPresent{true};

// Guards both the set of live images and the retainCount of each image in it.
std::mutex gImagesMutex;
// Membership is tested by address before an image is dereferenced, so a null or already freed
// pointer is turned away without touching its memory.
std::unordered_set<CGImageRef> &LiveImages() {
  // Never destroyed: releases may come from other objects' destructors
  // while the process exits.
  static auto *live = new std::unordered_set<CGImageRef>;
  return *live;
}

// Gives up the source's own reference. The image is null when decoding failed, which
// CGImageRelease ignores, and an image that a caller has retained survives the source.
void FinalizeSource(CFRuntimeBase *obj) {
  CGImageSource *source = static_cast<CGImageSource *>(obj);
  CGImageRelease(source->image);
  delete source;
}

std::string DescribeSource(const CFRuntimeBase *obj) {
  const CGImageSource *source = static_cast<const CGImageSource *>(obj);
  return "<CGImageSource status " + std::to_string(static_cast<int>(source->status)) + ">";
}

const CFRuntimeClass kSourceClass = {"CGImageSource", FinalizeSource, nullptr, nullptr, DescribeSource};

CFTypeID SourceTypeID() {
  static const CFTypeID id = CFRuntimeRegisterClass(&kSourceClass);
  return id;
}

// Unreadable and empty files leave the source at the header stage because no content was seen.
// Damaged and oversized ones leave the switch and share the invalid-data result below it.
CGImageSourceStatus StatusOf(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok:
      return kCGImageStatusComplete;
    case DecodeStatus::Unreadable:
    case DecodeStatus::Empty:
      return kCGImageStatusReadingHeader;
    case DecodeStatus::UnknownType:
      return kCGImageStatusUnknownType;
    case DecodeStatus::Truncated:
      return kCGImageStatusUnexpectedEOF;
    case DecodeStatus::Damaged:
    case DecodeStatus::TooLarge:
      break;
  }
  return kCGImageStatusInvalidData;
}

CGImageSource *LiveSource(CGImageSourceRef isrc) { return CFRuntimeIsA(isrc, SourceTypeID()) ? isrc : nullptr; }

// Where the service is absent its symbols do not resolve: a caller that
// did not check PlatformImageIOIsPresent() first jumps to address 0.  Here
// it is stopped with a message naming the call.
void RequirePresent(const char *function) {
  if (gPresent.load()) return;
  fprintf(stderr, "%s called while ImageIO is absent (an unresolved weak symbol)\n", function);
  fflush(stderr);
  abort();
}

}  // namespace

extern "C" {

PLATFORM_API Boolean PlatformImageIOIsPresent(void) { return gPresent.load(); }

PLATFORM_API void PlatformImageIOSetPresent(Boolean present) { gPresent.store(present != 0); }

PLATFORM_API CFTypeID CGImageSourceGetTypeID(void) {
  RequirePresent("CGImageSourceGetTypeID");
  return SourceTypeID();
}

// A file that cannot be decoded still yields a source, and the caller learns of the failure from
// its status. Null is returned only for a missing URL, an empty path or a failed allocation.
PLATFORM_API CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef options) {
  (void)options;
  RequirePresent("CGImageSourceCreateWithURL");
  if (!url) return nullptr;
  std::string path = PlatformURLGetPath(url);
  if (path.empty()) return nullptr;
  CGImageSource *source = CFRuntimeCreate<CGImageSource>(SourceTypeID());
  if (!source) return nullptr;
  DecodedImage pixels;
  DecodeStatus status = platform_images::DecodeFile(path, platform_images::ImageFormat::Unknown, &pixels);
  source->status = StatusOf(status);
  if (status == DecodeStatus::Ok) {
    CGImage *image = PlatformAllocationFails() ? nullptr : new (std::nothrow) CGImage();
    if (!image) {
      // The source has no image yet, so releasing it here frees the source alone.
      CFRelease(source);
      return nullptr;
    }
    image->pixels = std::move(pixels);
    {
      // The image must be registered before anyone uses it, since retain and release do nothing
      // for one that is not in the set.
      std::lock_guard<std::mutex> lock(gImagesMutex);
      LiveImages().insert(image);
    }
    // The source takes over the initial count of 1, so no retain is needed.
    source->image = image;
  }
  return source;
}

PLATFORM_API CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef isrc) {
  RequirePresent("CGImageSourceGetStatus");
  CGImageSource *source = LiveSource(isrc);
  return source ? source->status : kCGImageStatusInvalidData;
}

PLATFORM_API size_t CGImageSourceGetCount(CGImageSourceRef isrc) {
  RequirePresent("CGImageSourceGetCount");
  CGImageSource *source = LiveSource(isrc);
  return source && source->status == kCGImageStatusComplete ? 1 : 0;
}

PLATFORM_API CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef isrc, size_t index, CFDictionaryRef options) {
  (void)options;
  RequirePresent("CGImageSourceCreateImageAtIndex");
  CGImageSource *source = LiveSource(isrc);
  // A complete status implies a non-null image, because creation returns no source when the image
  // could not be made.
  if (!source || index != 0 || source->status != kCGImageStatusComplete) return nullptr;
  // The caller gets its own reference: the count goes from 1 to 2, back to 1 when the source is
  // finalized, and to 0 at the caller's release.
  return CGImageRetain(source->image);
}

PLATFORM_API CGImageRef CGImageRetain(CGImageRef image) {
  std::lock_guard<std::mutex> lock(gImagesMutex);
  if (!image || !LiveImages().count(image)) return nullptr;
  ++image->retainCount;
  return image;
}

PLATFORM_API void CGImageRelease(CGImageRef image) {
  {
    // The decrement and the removal share one lock, so no other thread can find and retain an
    // image whose count has reached zero. The delete comes after the lock is dropped, as nobody
    // can reach the image by then.
    std::lock_guard<std::mutex> lock(gImagesMutex);
    if (!image || !LiveImages().count(image)) return;
    if (--image->retainCount > 0) return;
    LiveImages().erase(image);
  }
  delete image;
}

PLATFORM_API size_t CGImageGetWidth(CGImageRef image) {
  std::lock_guard<std::mutex> lock(gImagesMutex);
  return image && LiveImages().count(image) ? static_cast<size_t>(image->pixels.width) : 0;
}

PLATFORM_API size_t CGImageGetHeight(CGImageRef image) {
  std::lock_guard<std::mutex> lock(gImagesMutex);
  return image && LiveImages().count(image) ? static_cast<size_t>(image->pixels.height) : 0;
}

// The pointer is borrowed from the image's own storage. The lock covers only the lookup, so the
// caller must hold a reference for as long as it reads the pixels.
PLATFORM_API const UInt32 *PlatformImageGetPixels(CGImageRef image) {
  std::lock_guard<std::mutex> lock(gImagesMutex);
  return image && LiveImages().count(image) ? image->pixels.argb.data() : nullptr;
}

}  // extern "C"
