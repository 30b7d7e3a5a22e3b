// Host/Support/Snapshot.cpp - a picture of a window as a PNG file (libpng).
#include "Snapshot.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "HostFiles.h"
#include "HostMessage.h"
#include "PlatformToolkit.h"

namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string *>(png_get_io_ptr(png))->append(reinterpret_cast<const char *>(data), length);
}

void noFlush(png_structp) {}

}  // namespace

bool hostWritePNG(const UInt32 *pixels, int width, int height, const char *path, std::string *error) {
  if (!pixels || width <= 0 || height <= 0) {
    *error = hostStatusText(HostStatus::SnapshotNoPixels, {std::string(path)});
    return false;
  }
  // A picture may show default codes: it is written like the settings
  // file, never over a link or another user's file.
  if (!hostMayReplace(path, error)) return false;

  // The rows are made before libpng's setjmp: its longjmp then skips no
  // destructor.
  std::vector<png_byte> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0, n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height); i < n; ++i) {
    UInt32 argb = pixels[i];
    rgba[i * 4 + 0] = static_cast<png_byte>(argb >> 16);
    rgba[i * 4 + 1] = static_cast<png_byte>(argb >> 8);
    rgba[i * 4 + 2] = static_cast<png_byte>(argb);
    rgba[i * 4 + 3] = static_cast<png_byte>(argb >> 24);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = &rgba[static_cast<std::size_t>(y) * width * 4];

  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // volatile: it is read after a longjmp back from libpng.
  volatile bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &bytes, appendToString, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (!ok) {
    *error = hostStatusText(HostStatus::SnapshotNotAPNG, {std::string(path)});
    return false;
  }
  return hostWriteFileAtomically(path, bytes, error);
}

bool hostWritePlainSnapshot(WindowRef window, const char *path, std::string *error) {
  if (!window) {
    *error = hostStatusText(HostStatus::SnapshotNoWindow, {std::string(path)});
    return false;
  }
  PlatformDrawWindow(window);
  SInt16 width = 0, height = 0;
  const UInt32 *pixels = PlatformPortGetPixels(GetWindowPort(window), &width, &height);
  return hostWritePNG(pixels, width, height, path, error);
}
