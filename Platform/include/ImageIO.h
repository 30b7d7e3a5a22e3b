/*
 * ImageIO.h - image sources: decoding picture files into images.
 *
 * The service can be switched off at run time with
 * PlatformImageIOSetPresent(false), standing for a system on which it is
 * not installed and its weakly linked symbols stay unresolved.  Callers
 * must check PlatformImageIOIsPresent() before using a CGImageSource call:
 * while the service is absent, calling one ends the process with a
 * message naming it (abort), as a call through an unresolved weak symbol
 * would.  Images already made stay usable: the CGImage calls work
 * whether the service is there or not.
 *
 * A CGImageSourceRef is a core-services object, released with CFRelease.
 * A CGImageRef holds decoded ARGB pixels with a reference count: retained
 * with CGImageRetain, released with CGImageRelease (NULL is ignored).
 * GIF (first frame) and PNG files are understood, chosen by their
 * contents.
 */
#ifndef PLATFORM_IMAGEIO_H
#define PLATFORM_IMAGEIO_H

#include "CoreFoundation.h"
#include "MacTypes.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct CGImage *CGImageRef;
typedef struct CGImageSource *CGImageSourceRef;

typedef enum {
  kCGImageStatusUnexpectedEOF = -5,
  kCGImageStatusInvalidData = -4,
  kCGImageStatusUnknownType = -3,
  kCGImageStatusReadingHeader = -2,
  kCGImageStatusIncomplete = -1,
  kCGImageStatusComplete = 0
} CGImageSourceStatus;

/* Whether the service is there.  It is, unless switched off (SetPresent
 * switches it on or off). */
PLATFORM_API Boolean PlatformImageIOIsPresent(void);
PLATFORM_API void PlatformImageIOSetPresent(Boolean present);

PLATFORM_API CFTypeID CGImageSourceGetTypeID(void);
/* Reads and decodes the file at url (a file URL); options are ignored.
 * Returns a source owned by the caller (CFRelease) even when the file is
 * missing or damaged: its status tells.  NULL for a NULL url or when
 * memory runs out. */
PLATFORM_API CGImageSourceRef CGImageSourceCreateWithURL(CFURLRef url, CFDictionaryRef options);
/* kCGImageStatusComplete when the image can be taken; otherwise why not
 * (no such file or an unreadable one: kCGImageStatusReadingHeader;
 * kCGImageStatusUnknownType, kCGImageStatusInvalidData,
 * kCGImageStatusUnexpectedEOF). */
PLATFORM_API CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef isrc);
/* 1 for a complete source, else 0. */
PLATFORM_API size_t CGImageSourceGetCount(CGImageSourceRef isrc);
/* The image at index (only 0), owned by the caller (CGImageRelease); NULL
 * when the source is not complete or index is out of range. */
PLATFORM_API CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef isrc, size_t index, CFDictionaryRef options);

/* Adds a reference and returns image; drops one, the last freeing the
 * image.  NULL and pointers that are no live image are ignored (Retain
 * then returns NULL). */
PLATFORM_API CGImageRef CGImageRetain(CGImageRef image);
PLATFORM_API void CGImageRelease(CGImageRef image);
PLATFORM_API size_t CGImageGetWidth(CGImageRef image);
PLATFORM_API size_t CGImageGetHeight(CGImageRef image);
/* Platform side: the pixels, 0xAARRGGBB row after row (borrowed). */
PLATFORM_API const UInt32 *PlatformImageGetPixels(CGImageRef image);

PLATFORM_EXTERN_C_END

#endif
