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

/* Makes the port current; NULL leaves no current port. */
PLATFORM_API void SetPort(GrafPtr port);
/* Stores the current port (NULL when there is none) in *port. */
PLATFORM_API void GetPort(GrafPtr *port);
/* Paints the window background over r in the current port (clipped to the
 * port); nothing when there is no current port. */
PLATFORM_API void EraseRect(const Rect *r);
/* The port's bounds, (0, 0) to its size; returns bounds, untouched for a
 * NULL port. */
PLATFORM_API Rect *GetPortBounds(CGrafPtr port, Rect *bounds);

/* Platform side: ports are made and disposed of by the toolkit's windows.
 * A new port is painted with the window background (negative sizes count
 * as 0); PlatformPortDispose frees it, and it stops being current if it
 * was. */
PLATFORM_API CGrafPtr PlatformPortCreate(SInt16 width, SInt16 height);
PLATFORM_API void PlatformPortDispose(CGrafPtr port);
/* Borrowed pointer to the pixels, valid until the port is disposed of;
 * width and height may be NULL.  NULL, and sizes 0, for a NULL port. */
PLATFORM_API UInt32 *PlatformPortGetPixels(CGrafPtr port, SInt16 *width, SInt16 *height);
/* Replaces the pixels of r (clipped to the port) with argb; marks the port
 * dirty. */
PLATFORM_API void PlatformPortFillRect(CGrafPtr port, const Rect *r, UInt32 argb);
/* Draws a w x h ARGB image with its top-left corner at (left, top),
 * blending by alpha, clipped to the port; marks the port dirty. */
PLATFORM_API void PlatformPortDrawImage(CGrafPtr port, SInt16 left, SInt16 top, const UInt32 *argb, int width,
                                        int height);
/* Whether the port changed since the renderer last cleared the mark. */
PLATFORM_API Boolean PlatformPortIsDirty(CGrafPtr port);
PLATFORM_API void PlatformPortSetDirty(CGrafPtr port, Boolean dirty);

PLATFORM_EXTERN_C_END

#endif
