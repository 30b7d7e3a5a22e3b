// Drawing ports: ARGB pixel buffers in window coordinates, the current
// port, erasing, filling and alpha-blended image drawing.

#include "QuickDraw.h"

#include <algorithm>
#include <vector>

struct OpaqueGrafPtr {
  SInt16 width = 0;
  SInt16 height = 0;
  std::vector<UInt32> pixels;  // made at the first drawing or read: many windows are never drawn
  bool dirty = false;
};

namespace {

// The port's pixels, made (window background) when first needed; NULL for
// a port of no pixels.
UInt32 *pixelsOf(OpaqueGrafPtr *port) {
  size_t count = size_t(port->width) * size_t(port->height);
  if (count == 0) return nullptr;
  if (port->pixels.empty()) port->pixels.assign(count, kPlatformWindowBackground);
  return port->pixels.data();
}

GrafPtr gCurrentPort = nullptr;

// The part of r that lies inside the port, as half-open pixel ranges;
// false when nothing is left.
bool clipToPort(const OpaqueGrafPtr *port, const Rect &r, int *x0, int *y0, int *x1, int *y1) {
  *x0 = std::max<int>(r.left, 0);
  *y0 = std::max<int>(r.top, 0);
  *x1 = std::min<int>(r.right, port->width);
  *y1 = std::min<int>(r.bottom, port->height);
  return *x0 < *x1 && *y0 < *y1;
}

// Source-over blending of one ARGB pixel onto another.
UInt32 blend(UInt32 src, UInt32 dst) {
  const UInt32 sa = src >> 24;
  if (sa == 255) return src;
  if (sa == 0) return dst;
  const UInt32 da = dst >> 24;
  const UInt32 inv = 255 - sa;
  // Output alpha and premultiplied channels, rounded to nearest.
  const UInt32 oa = sa + (da * inv + 127) / 255;
  UInt32 out = oa << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const UInt32 sc = (src >> shift) & 0xFF;
    const UInt32 dc = (dst >> shift) & 0xFF;
    const UInt32 premul = sc * sa * 255 + dc * da * inv;  // scaled by 255*255
    const UInt32 c = oa ? (premul + oa * 255 / 2) / (oa * 255) : 0;
    out |= std::min<UInt32>(c, 255) << shift;
  }
  return out;
}

}  // namespace

PLATFORM_API void SetPort(GrafPtr port) { gCurrentPort = port; }

PLATFORM_API void GetPort(GrafPtr *port) {
  if (port) *port = gCurrentPort;
}

PLATFORM_API void EraseRect(const Rect *r) {
  if (!r || !gCurrentPort) return;
  PlatformPortFillRect(gCurrentPort, r, kPlatformWindowBackground);
}

PLATFORM_API Rect *GetPortBounds(CGrafPtr port, Rect *bounds) {
  if (port && bounds) {
    bounds->top = 0;
    bounds->left = 0;
    bounds->bottom = port->height;
    bounds->right = port->width;
  }
  return bounds;
}

PLATFORM_API CGrafPtr PlatformPortCreate(SInt16 width, SInt16 height) {
  auto *port = new OpaqueGrafPtr;
  port->width = std::max<SInt16>(width, 0);
  port->height = std::max<SInt16>(height, 0);
  port->dirty = true;
  return port;
}

PLATFORM_API void PlatformPortDispose(CGrafPtr port) {
  if (!port) return;
  if (gCurrentPort == port) gCurrentPort = nullptr;
  delete port;
}

PLATFORM_API UInt32 *PlatformPortGetPixels(CGrafPtr port, SInt16 *width, SInt16 *height) {
  if (width) *width = port ? port->width : 0;
  if (height) *height = port ? port->height : 0;
  return port ? pixelsOf(port) : nullptr;
}

PLATFORM_API void PlatformPortFillRect(CGrafPtr port, const Rect *r, UInt32 argb) {
  if (!port || !r) return;
  int x0, y0, x1, y1;
  if (!clipToPort(port, *r, &x0, &y0, &x1, &y1)) return;
  UInt32 *pixels = pixelsOf(port);
  for (int y = y0; y < y1; ++y)
    std::fill(pixels + size_t(y) * port->width + x0, pixels + size_t(y) * port->width + x1, argb);
  port->dirty = true;
}

PLATFORM_API void PlatformPortDrawImage(CGrafPtr port, SInt16 left, SInt16 top, const UInt32 *argb, int width,
                                        int height) {
  if (!port || !argb || width <= 0 || height <= 0) return;
  const int x0 = std::max<int>(left, 0), y0 = std::max<int>(top, 0);
  const int x1 = std::min<long>(long(left) + width, port->width);
  const int y1 = std::min<long>(long(top) + height, port->height);
  if (x0 >= x1 || y0 >= y1) return;
  UInt32 *pixels = pixelsOf(port);
  for (int y = y0; y < y1; ++y) {
    const UInt32 *src = argb + size_t(y - top) * size_t(width) + size_t(x0 - left);
    UInt32 *dst = pixels + size_t(y) * port->width + x0;
    for (int x = x0; x < x1; ++x, ++src, ++dst) *dst = blend(*src, *dst);
  }
  port->dirty = true;
}

PLATFORM_API Boolean PlatformPortIsDirty(CGrafPtr port) { return port && port->dirty; }

PLATFORM_API void PlatformPortSetDirty(CGrafPtr port, Boolean dirty) {
  if (port) port->dirty = dirty != 0;
}
