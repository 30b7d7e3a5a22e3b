/*
 * ImageDecoding.h - reading GIF and PNG files into ARGB pixels, shared by
 * the graphics importers and the image sources (internal to the platform).
 */
#ifndef PLATFORM_IMAGES_IMAGEDECODING_H
#define PLATFORM_IMAGES_IMAGEDECODING_H

#include <string>
#include <vector>

#include "MacTypes.h"

namespace platform_images {

enum class ImageFormat { Unknown, GIF, PNG };

enum class DecodeStatus {
  Ok,
  Unreadable,  /* no such file, a folder, or it cannot be read */
  Empty,       /* zero bytes */
  UnknownType, /* neither a GIF nor a PNG */
  Damaged,     /* malformed data, or of another kind than was expected */
  Truncated,   /* the data stops before the picture is complete */
  TooLarge     /* dimensions or file size past what is decoded */
};

/* A picture: width x height pixels, 0xAARRGGBB (not premultiplied), row
 * after row. */
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<UInt32> argb;
};

/* The format named by a file name's extension (".gif", ".png", any case). */
ImageFormat FormatFromName(const std::string &name);
/* The format that the data's first bytes show. */
ImageFormat FormatFromBytes(const std::string &bytes);

/* Reads a whole file of at most maxBytes; false for a missing, unreadable
 * or larger file (*tooLarge tells the last case when given). */
bool ReadWholeFile(const std::string &path, size_t maxBytes, std::string *bytes, bool *tooLarge);

/* Decodes data as format (Unknown: as the first bytes show).  A GIF gives
 * its first frame placed on its logical screen, the transparent colour
 * with alpha 0. */
DecodeStatus DecodeBytes(const std::string &bytes, ImageFormat format, DecodedImage *out);
/* ReadWholeFile, then DecodeBytes. */
DecodeStatus DecodeFile(const std::string &path, ImageFormat format, DecodedImage *out);

}  // namespace platform_images

#endif
