/*
 * QuickDraw.h - drawing ports.
 *
 * Every window has a port: an RGBA pixel buffer in window coordinates
 * (0,0 at the top left of the window's content), one UInt32 per pixel in
 * 0xAARRGGBB form, row after row.  QuickDraw calls draw into the current
 * port.  Painting marks the port dirty; the renderer clears the mark when
 * it has shown the pixels.
 */
#ifndef PLATFORM_QUICKDRAW_H
#define PLATFORM_QUICKDRAW_H

#include "MacTypes.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct OpaqueGrafPtr *GrafPtr;
typedef GrafPtr CGrafPtr;
typedef struct OpaqueGDHandle **GDHandle;

/* The window background that EraseRect paints. */
#define kPlatformWindowBackground 0xFFECECECu

PLATFORM_API void SetPort(GrafPtr port);
PLATFORM_API void GetPort(GrafPtr *port);
/* Paints the port's background over r (clipped to the port). */
PLATFORM_API void EraseRect(const Rect *r);
PLATFORM_API Rect *GetPortBounds(CGrafPtr port, Rect *bounds);

/* Platform side: ports are made and disposed of by the toolkit's windows. */
PLATFORM_API CGrafPtr PlatformPortCreate(SInt16 width, SInt16 height);
PLATFORM_API void PlatformPortDispose(CGrafPtr port);
/* Borrowed pointer to the pixels; width and height may be NULL. */
PLATFORM_API UInt32 *PlatformPortGetPixels(CGrafPtr port, SInt16 *width, SInt16 *height);
PLATFORM_API void PlatformPortFillRect(CGrafPtr port, const Rect *r, UInt32 argb);
/* Draws a w x h ARGB image with its top-left corner at (left, top),
 * blending by alpha, clipped to the port. */
PLATFORM_API void PlatformPortDrawImage(CGrafPtr port, SInt16 left, SInt16 top, const UInt32 *argb, int width,
                                        int height);
PLATFORM_API Boolean PlatformPortIsDirty(CGrafPtr port);
PLATFORM_API void PlatformPortSetDirty(CGrafPtr port, Boolean dirty);

PLATFORM_EXTERN_C_END

#endif
