// UTF-8 validation and boundary cutting for the printing services.
#include "Printing/Utf8.h"

namespace platform_printing {

bool isValidUtf8(const char *bytes, size_t length) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
  size_t i = 0;
  while (i < length) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    unsigned long cp;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (length - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and values past the
    // last code point are not characters.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

size_t utf8CutLength(const std::string &text, size_t limit) {
  if (text.size() <= limit) return text.size();
  if (!isValidUtf8(text.data(), text.size())) return limit;
  size_t cut = limit;
  // Step back over continuation bytes to the lead byte of the character
  // that would be split; cutting there keeps only whole characters.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace platform_printing
