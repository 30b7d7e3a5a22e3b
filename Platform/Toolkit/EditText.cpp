// Edit-text fields: their UTF-8 text, selection and key filter, and the
// text conversions the toolkit shares.

#include <algorithm>
#include <cstdlib>

#include "ToolkitInternal.h"

namespace toolkit {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";
const char kBullet[] = "\xE2\x80\xA2";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at bytes[i], or 0 when it is not one.
size_t validSequenceLength(const unsigned char *bytes, size_t i, size_t length) {
  const unsigned char b = bytes[i];
  size_t need;
  UInt32 cp;
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    cp = b & 0x07;
  } else {
    return 0;
  }
  if (i + need > length) return 0;
  for (size_t k = 1; k < need; ++k) {
    if (!isContinuation(bytes[i + k])) return 0;
    cp = (cp << 6) | (bytes[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  if ((need == 3 && cp < 0x800) || (need == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
      cp > 0x10FFFF)
    return 0;
  return need;
}

}  // namespace

std::string sanitizeUTF8(const char *bytes, size_t length) {
  std::string out;
  out.reserve(length);
  const auto *u = reinterpret_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < length;) {
    size_t n = validSequenceLength(u, i, length);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(bytes + i, n);
      i += n;
    }
  }
  return out;
}

std::string utf8FromCFString(CFStringRef string) {
  if (!string) return std::string();
  char *bytes = PlatformStringCopyUTF8(string);
  if (!bytes) return std::string();
  std::string text = sanitizeUTF8(bytes, std::char_traits<char>::length(bytes));
  std::free(bytes);
  return text;
}

CFStringRef cfStringFromUTF8(const std::string &text) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(text.data()), CFIndex(text.size()),
                                 kCFStringEncodingUTF8, false);
}

size_t boundaryBefore(const std::string &text, size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && isContinuation(text[offset])) --offset;
  return offset;
}

size_t boundaryAfter(const std::string &text, size_t offset) {
  offset = std::min(offset, text.size());
  while (offset < text.size() && isContinuation(text[offset])) ++offset;
  return offset;
}

size_t countCharacters(const std::string &text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

std::string fieldDisplayText(ControlRef field) {
  if (!field->password) return field->text;
  std::string bullets;
  for (size_t n = countCharacters(field->text); n > 0; --n) bullets += kBullet;
  return bullets;
}

void setFieldText(ControlRef field, std::string text) {
  field->text = std::move(text);
  field->selStart = field->selEnd = int(field->text.size());
  markDirty(field);
}

void setFieldSelection(ControlRef field, long start, long end) {
  const long size = long(field->text.size());
  start = std::clamp(start, 0L, size);
  end = std::clamp(end, 0L, size);
  if (start > end) std::swap(start, end);
  field->selStart = int(boundaryBefore(field->text, size_t(start)));
  field->selEnd = int(boundaryAfter(field->text, size_t(end)));
  markDirty(field);
}

bool offerKeyToFilter(ControlRef field, UInt16 charCode) {
  if (!field->filter) return true;
  Keep keep(field);
  SInt16 keyCode = 0;
  SInt16 character = SInt16(charCode);
  EventModifiers modifiers = 0;
  return field->filter(field, &keyCode, &character, &modifiers) != kControlKeyFilterBlockKey;
}

void insertIntoField(ControlRef field, const std::string &utf8) {
  field->text.replace(size_t(field->selStart), size_t(field->selEnd - field->selStart), utf8);
  field->selStart = field->selEnd = field->selStart + int(utf8.size());
  markDirty(field);
}

}  // namespace toolkit
