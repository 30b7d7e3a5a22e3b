// GIF decoding with giflib and PNG decoding with libpng, both from bytes in
// memory, so that the file is read once and every read error is ours to
// report.

#include "ImageDecoding.h"

#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Files/RegularFile.h"

namespace platform_images {
namespace {

// Pictures past these sizes are refused before any pixel memory is taken:
// sides fit a QuickDraw rectangle, and the pixel count stays modest.
constexpr long kMaxSide = 32767;
constexpr long kMaxPixels = 1L << 24;
constexpr size_t kMaxFileBytes = 64u << 20;

bool SizeAcceptable(long width, long height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

bool HasSuffixNoCase(const std::string &name, const char *suffix) {
  size_t n = strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// ---- GIF ----

struct MemoryReader {
  const std::string *bytes;
  size_t pos;
};

int ReadFromMemory(GifFileType *gif, GifByteType *buffer, int length) {
  MemoryReader *reader = static_cast<MemoryReader *>(gif->UserData);
  if (length <= 0) return 0;
  size_t left = reader->bytes->size() - reader->pos;
  size_t n = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
  memcpy(buffer, reader->bytes->data() + reader->pos, n);
  reader->pos += n;
  return static_cast<int>(n);
}

DecodeStatus GifErrorStatus(int error) {
  switch (error) {
    case D_GIF_ERR_NOT_GIF_FILE:
      return DecodeStatus::Damaged;
    case D_GIF_ERR_READ_FAILED:
    case D_GIF_ERR_EOF_TOO_SOON:
      return DecodeStatus::Truncated;
    default:
      return DecodeStatus::Damaged;
  }
}

struct GifCloser {
  void operator()(GifFileType *gif) const {
    int error;
    DGifCloseFile(gif, &error);
  }
};

DecodeStatus DecodeGif(const std::string &bytes, DecodedImage *out) {
  MemoryReader reader{&bytes, 0};
  int error = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
  if (!gif) return GifErrorStatus(error);

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return GifErrorStatus(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return DecodeStatus::Damaged;  // no picture in it
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType *block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return GifErrorStatus(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return GifErrorStatus(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return DecodeStatus::Damaged;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return GifErrorStatus(gif->Error);
    const GifImageDesc &desc = gif->Image;
    long fw = desc.Width, fh = desc.Height, fl = desc.Left, ft = desc.Top;
    if (!SizeAcceptable(fw, fh)) return fw <= 0 || fh <= 0 ? DecodeStatus::Damaged : DecodeStatus::TooLarge;
    // A zero logical screen takes the frame's extent.
    long sw = gif->SWidth > 0 ? gif->SWidth : fl + fw;
    long sh = gif->SHeight > 0 ? gif->SHeight : ft + fh;
    if (!SizeAcceptable(sw, sh)) return DecodeStatus::TooLarge;
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return DecodeStatus::Damaged;

    std::vector<GifPixelType> indices(static_cast<size_t>(fw * fh));
    if (desc.Interlace) {
      static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (long y = kStart[pass]; y < fh; y += kStep[pass])
          if (DGifGetLine(gif.get(), &indices[static_cast<size_t>(y * fw)], static_cast<int>(fw)) == GIF_ERROR)
            return GifErrorStatus(gif->Error);
    } else {
      for (long y = 0; y < fh; ++y)
        if (DGifGetLine(gif.get(), &indices[static_cast<size_t>(y * fw)], static_cast<int>(fw)) == GIF_ERROR)
          return GifErrorStatus(gif->Error);
    }

    // The frame on its screen; outside the frame, and for the transparent
    // index or an index past the colour table, nothing is painted.
    out->width = static_cast<int>(sw);
    out->height = static_cast<int>(sh);
    out->argb.assign(static_cast<size_t>(sw * sh), 0u);
    for (long y = 0; y < fh; ++y) {
      long sy = ft + y;
      if (sy < 0 || sy >= sh) continue;
      for (long x = 0; x < fw; ++x) {
        long sx = fl + x;
        if (sx < 0 || sx >= sw) continue;
        int index = indices[static_cast<size_t>(y * fw + x)];
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType &c = map->Colors[index];
        out->argb[static_cast<size_t>(sy * sw + sx)] =
            0xFF000000u | (static_cast<UInt32>(c.Red) << 16) | (static_cast<UInt32>(c.Green) << 8) | c.Blue;
      }
    }
    return DecodeStatus::Ok;
  }
}

// ---- PNG ----

bool EndsWithImageEnd(const std::string &bytes) {
  static const unsigned char kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  return bytes.size() >= sizeof kEnd && memcmp(bytes.data() + bytes.size() - sizeof kEnd, kEnd, sizeof kEnd) == 0;
}

// True when every chunk up to the end chunk (or the end of the bytes)
// claims no more bytes than follow its header.  libpng allocates what a
// chunk claims before it finds the data missing: 2 GB for a 97-byte file.
bool ChunksFitTheFile(const std::string &bytes) {
  if (bytes.size() < 8) return true;  // no signature: libpng says so
  size_t at = 8;
  while (bytes.size() - at >= 8) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + at);
    uint32_t length = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // The type, the data and the CRC follow the length.
    if (bytes.size() - at < 12 || length > bytes.size() - at - 12) return false;
    if (memcmp(p + 4, "IEND", 4) == 0) return true;
    at += 12 + size_t(length);
  }
  return true;
}

DecodeStatus DecodePng(const std::string &bytes, DecodedImage *out) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // A failure that leaves the end chunk in place is damage; otherwise the
  // data was cut short.
  DecodeStatus failure = EndsWithImageEnd(bytes) ? DecodeStatus::Damaged : DecodeStatus::Truncated;
  if (!ChunksFitTheFile(bytes)) return failure;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return failure;
  }
  if (!SizeAcceptable(static_cast<long>(image.width), static_cast<long>(image.height))) {
    png_image_free(&image);
    return DecodeStatus::TooLarge;
  }
  image.format = PNG_FORMAT_RGBA;
  // 16-bit samples without a colour space are sRGB, as 8-bit ones are;
  // libpng would take them as linear and brighten them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return failure;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  size_t count = static_cast<size_t>(out->width) * static_cast<size_t>(out->height);
  out->argb.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const png_byte *p = &rgba[i * 4];
    out->argb[i] =
        (static_cast<UInt32>(p[3]) << 24) | (static_cast<UInt32>(p[0]) << 16) | (static_cast<UInt32>(p[1]) << 8) | p[2];
  }
  png_image_free(&image);
  return DecodeStatus::Ok;
}

}  // namespace

ImageFormat FormatFromName(const std::string &name) {
  if (HasSuffixNoCase(name, ".gif")) return ImageFormat::GIF;
  if (HasSuffixNoCase(name, ".png")) return ImageFormat::PNG;
  return ImageFormat::Unknown;
}

ImageFormat FormatFromBytes(const std::string &bytes) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() >= 8 && memcmp(bytes.data(), kPng, 8) == 0) return ImageFormat::PNG;
  if (bytes.size() >= 6 && (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0))
    return ImageFormat::GIF;
  return ImageFormat::Unknown;
}

bool ReadWholeFile(const std::string &path, size_t maxBytes, std::string *bytes, bool *tooLarge) {
  platform_files::FileResult result =
      platform_files::ReadRegularFile(path, static_cast<long>(maxBytes), bytes, nullptr);
  if (tooLarge) *tooLarge = result == platform_files::FileResult::TooLarge;
  return result == platform_files::FileResult::Read;
}

DecodeStatus DecodeBytes(const std::string &bytes, ImageFormat format, DecodedImage *out) {
  if (bytes.empty()) return DecodeStatus::Empty;
  ImageFormat actual = FormatFromBytes(bytes);
  if (format == ImageFormat::Unknown) {
    if (actual == ImageFormat::Unknown) return DecodeStatus::UnknownType;
    format = actual;
  }
  // Data of another kind than expected is damaged for this decoder.
  if (actual != format) return DecodeStatus::Damaged;
  DecodedImage image;
  DecodeStatus status = format == ImageFormat::GIF ? DecodeGif(bytes, &image) : DecodePng(bytes, &image);
  if (status == DecodeStatus::Ok) *out = std::move(image);
  return status;
}

DecodeStatus DecodeFile(const std::string &path, ImageFormat format, DecodedImage *out) {
  std::string bytes;
  bool tooLarge;
  if (!ReadWholeFile(path, kMaxFileBytes, &bytes, &tooLarge))
    return tooLarge ? DecodeStatus::TooLarge : DecodeStatus::Unreadable;
  return DecodeBytes(bytes, format, out);
}

}  // namespace platform_images
