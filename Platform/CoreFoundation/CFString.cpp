// Strings: UTF-16 text inside, conversions to and from byte encodings,
// interned constants, comparison and formatting.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "CFInternal.h"

// A string and its characters are one block: the UTF-16 code units follow
// the header, so making a string costs one allocation.  Strings never
// change after they are made, so the hash is computed once, when the
// characters are in place, and kept (which also keeps shared strings free
// of writes after they are made).
struct __CFString : CFRuntimeBase {
  size_t length;
  CFHashCode hash;
  bool hasSurrogates;  // any unit in U+D800..U+DFFF, paired or not
  bool pooled;         // the block came from the string blocks below

  char16_t *units() { return reinterpret_cast<char16_t *>(this + 1); }
  const char16_t *units() const { return reinterpret_cast<const char16_t *>(this + 1); }
  std::u16string_view chars() const { return std::u16string_view(units(), length); }
};

static_assert(sizeof(__CFString) % alignof(char16_t) == 0, "the characters follow the header");

namespace {

bool stringEqual(const CFRuntimeBase *a, const CFRuntimeBase *b) {
  const __CFString *x = static_cast<const __CFString *>(a);
  const __CFString *y = static_cast<const __CFString *>(b);
  // Different hashes mean different text; equal ones prove nothing.
  if (x->length != y->length || x->hash != y->hash) return false;
  return memcmp(x->units(), y->units(), x->length * sizeof(char16_t)) == 0;
}

CFHashCode stringHash(const CFRuntimeBase *obj) { return static_cast<const __CFString *>(obj)->hash; }

std::string stringDescribe(const CFRuntimeBase *obj) {
  return PlatformUTF16ToUTF8(static_cast<const __CFString *>(obj)->chars());
}

// The address sanitizer's view of the blocks: a block on a free list, and
// what no string has taken yet, are poisoned, so that a read after release
// or past a string's end is reported as it would be for a heap block.
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_ASAN 1
#endif
#endif
#ifdef PLATFORM_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POISON(address, size) ((void)(address), (void)(size))
#define UNPOISON(address, size) ((void)(address), (void)(size))
#endif

// Blocks for short strings, which are made and released in great numbers
// (names, keys): carved from 64 KB slabs and kept on a free list per size
// (multiples of 16 bytes) when released, so that making one is a list pop
// rather than a trip through the general heap.  Slabs are kept for the
// life of the process.
class StringBlocks {
public:
  static constexpr size_t kLargest = 256;

  // A block of at least bytes (1..kLargest), or NULL when no slab can be had.
  void *take(size_t bytes) {
    const size_t kind = kindOf(bytes);
    std::lock_guard<std::mutex> hold(lock_);
    void *block = free_[kind];
    if (block) {
      UNPOISON(block, sizeof(void *));
      memcpy(&free_[kind], block, sizeof(void *));
    } else {
      const size_t size = (kind + 1) * kGranule;
      if (left_ < size) {
        // What is left of the old slab is too small for this block and is
        // not used.
        char *slab = static_cast<char *>(malloc(kSlab));
        if (!slab) return nullptr;
        POISON(slab, kSlab);
        slabs_.push_back(slab);
        next_ = slab;
        left_ = kSlab;
      }
      block = next_;
      next_ += size;
      left_ -= size;
    }
    // The string's own bytes; the rest of the block stays poisoned.
    POISON(block, (kind + 1) * kGranule);
    UNPOISON(block, bytes);
    return block;
  }

  // Takes back a block that take gave for the same number of bytes.
  void give(void *block, size_t bytes) {
    const size_t kind = kindOf(bytes);
    std::lock_guard<std::mutex> hold(lock_);
    memcpy(block, &free_[kind], sizeof(void *));
    free_[kind] = block;
    POISON(block, (kind + 1) * kGranule);
  }

private:
  static constexpr size_t kGranule = 16;
  static constexpr size_t kSlab = 64 * 1024;
  static size_t kindOf(size_t bytes) { return (bytes + kGranule - 1) / kGranule - 1; }

  std::mutex lock_;
  // Every slab, so that the leak checker sees them held while blocks of
  // them are on poisoned free lists.
  std::vector<char *> slabs_;
  void *free_[kLargest / kGranule] = {};
  char *next_ = nullptr;
  size_t left_ = 0;
};

// Never destroyed: strings may be released by other static destructors.
StringBlocks &stringBlocks() {
  static StringBlocks *blocks = new StringBlocks;
  return *blocks;
}

size_t stringBytes(size_t length) { return sizeof(__CFString) + length * sizeof(char16_t); }

void stringFinalize(CFRuntimeBase *obj) {
  __CFString *str = static_cast<__CFString *>(obj);
  const bool pooled = str->pooled;
  const size_t bytes = stringBytes(str->length);
  // A string may have held a password or a code: its characters go with it.
  explicit_bzero(str->units(), str->length * sizeof(char16_t));
  str->~__CFString();
  if (pooled)
    stringBlocks().give(str, bytes);
  else
    free(str);
}

// A string of length units, characters not yet filled in; immortal ones
// (constants) skip the allocation fault seam.  NULL when memory runs out.
__CFString *allocString(size_t length, bool immortal) {
  if (!immortal && PlatformAllocationFails()) return nullptr;
  if (length > (SIZE_MAX - sizeof(__CFString)) / sizeof(char16_t)) return nullptr;
  const size_t bytes = stringBytes(length);
  void *block = nullptr;
  bool pooled = false;
  if (bytes <= StringBlocks::kLargest) {
    block = stringBlocks().take(bytes);
    pooled = block != nullptr;
  }
  if (!block) block = malloc(bytes);
  if (!block) return nullptr;
  __CFString *str = new (block) __CFString();
  str->pooled = pooled;
  str->typeID = kCFRuntimeStringTypeID;
  str->retainCount = immortal ? kCFRuntimeImmortal : 1;
  str->length = length;
  str->hash = 0;
  str->hasSurrogates = false;
  return str;
}

// Records what is known of a string once its characters are all in place:
// its hash and whether any unit is a surrogate.  The hash multiplies in
// four units at a time (FNV-style, then a final mix) so that it costs
// little for the short names strings mostly hold; the surrogate test looks
// at the same four units at once.
__CFString *sealString(__CFString *str) {
  constexpr uint64_t kPrime = 1099511628211ull;
  constexpr uint64_t kLanes = 0x0001000100010001ull;
  uint64_t h = 1469598103934665603ull ^ str->length;
  uint64_t surrogateLanes = 0;
  const char16_t *p = str->units();
  size_t i = 0;
  for (; i + 4 <= str->length; i += 4) {
    uint64_t word;
    memcpy(&word, p + i, sizeof word);
    h = (h ^ word) * kPrime;
    // A lane is a surrogate when its top five bits are 11011: such a
    // lane becomes zero here, and the zero-lane test marks it.
    uint64_t v = (word & (0xF800 * kLanes)) ^ (0xD800 * kLanes);
    surrogateLanes |= (v - kLanes) & ~v & (0x8000 * kLanes);
  }
  bool surrogates = surrogateLanes != 0;
  for (; i < str->length; i++) {
    h = (h ^ p[i]) * kPrime;
    surrogates |= (p[i] & 0xF800) == 0xD800;
  }
  h ^= h >> 32;
  h *= 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
  str->hash = h;
  str->hasSurrogates = surrogates;
  return str;
}

// Code points of bytes 0x80-0xFF in the MacRoman encoding.
const char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Decodes UTF-8; with lossy set, every malformed byte becomes U+FFFD
// instead of failing.
bool decodeUTF8(const char *bytes, size_t length, std::u16string *out, bool lossy) {
  out->clear();
  out->reserve(length);
  size_t i = 0;
  while (i < length) {
    char32_t cp = 0;
    size_t n = PlatformUTF8SequenceLength(bytes, length, i, &cp);
    if (n == 0) {
      if (!lossy) return false;
      out->push_back(0xFFFD);
      i++;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return true;
}

// Decodes bytes of a single-byte or UTF encoding; false when they are not
// valid text in it or the encoding is unknown.
bool decodeBytes(const UInt8 *bytes, size_t length, CFStringEncoding encoding, bool external, std::u16string *out) {
  out->clear();
  switch (encoding) {
    case kCFStringEncodingUTF8:
      if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF && external) {
        bytes += 3;
        length -= 3;
      }
      return decodeUTF8(reinterpret_cast<const char *>(bytes), length, out, false);
    case kCFStringEncodingASCII:
      for (size_t i = 0; i < length; i++) {
        if (bytes[i] >= 0x80) return false;
        out->push_back(bytes[i]);
      }
      return true;
    case kCFStringEncodingMacRoman:
      for (size_t i = 0; i < length; i++)
        out->push_back(bytes[i] < 0x80 ? char16_t(bytes[i]) : kMacRomanHigh[bytes[i] - 0x80]);
      return true;
    case kCFStringEncodingUTF16: {
      if (length % 2) return false;
      bool bigEndian = false;  // host order (little-endian) without a BOM
      size_t i = 0;
      if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        i = 2;
      } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bigEndian = true;
        i = 2;
      }
      for (; i < length; i += 2)
        out->push_back(bigEndian ? char16_t(bytes[i] << 8 | bytes[i + 1]) : char16_t(bytes[i + 1] << 8 | bytes[i]));
      return true;
    }
    default:
      return false;
  }
}

// Encodes text as bytes of an encoding; false when a character has no
// representation in it.
bool encodeText(std::u16string_view text, CFStringEncoding encoding, std::string *out) {
  out->clear();
  switch (encoding) {
    case kCFStringEncodingUTF8:
      *out = PlatformUTF16ToUTF8(text);
      return true;
    case kCFStringEncodingASCII:
      for (char16_t c : text) {
        if (c >= 0x80) return false;
        out->push_back(static_cast<char>(c));
      }
      return true;
    case kCFStringEncodingMacRoman:
      for (char16_t c : text) {
        if (c < 0x80) {
          out->push_back(static_cast<char>(c));
          continue;
        }
        const char16_t *hit = std::find(kMacRomanHigh, kMacRomanHigh + 128, c);
        if (hit == kMacRomanHigh + 128) return false;
        out->push_back(static_cast<char>(0x80 + (hit - kMacRomanHigh)));
      }
      return true;
    default:
      return false;
  }
}

__CFString *newString(std::u16string_view chars) {
  __CFString *str = allocString(chars.size(), false);
  if (!str) return nullptr;
  if (!chars.empty()) memcpy(str->units(), chars.data(), chars.size() * sizeof(char16_t));
  return sealString(str);
}

const __CFString *asString(CFStringRef str) { return CFRuntimeIsA(str, kCFRuntimeStringTypeID) ? str : nullptr; }

struct ConstantStrings {
  std::mutex lock;
  std::map<std::string, __CFString *> table;
};

// Never destroyed, so the interned strings stay reachable to the end.
ConstantStrings &constantStrings() {
  static ConstantStrings *strings = new ConstantStrings;
  return *strings;
}

}  // namespace

extern const CFRuntimeClass kCFStringClass = {"CFString", stringFinalize, stringEqual, stringHash, stringDescribe};

size_t PlatformUTF8SequenceLength(const char *bytes, size_t length, size_t at, char32_t *codePoint) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(bytes);
  const unsigned char lead = s[at];
  size_t need;
  char32_t cp;
  if (lead < 0x80) {
    need = 1;
    cp = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  if (length - at < need) return 0;
  for (size_t k = 1; k < need; k++) {
    if ((s[at + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[at + k] & 0x3F);
  }
  // Overlong three- and four-byte forms, surrogates and values past the
  // last code point are not characters (two-byte overlongs have the lead
  // bytes 0xC0 and 0xC1, refused above).
  if ((need == 3 && cp < 0x800) || (need == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
    return 0;
  if (codePoint) *codePoint = cp;
  return need;
}

bool PlatformUTF8IsValid(const char *bytes, size_t length) {
  for (size_t i = 0; i < length;) {
    size_t n = PlatformUTF8SequenceLength(bytes, length, i, nullptr);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string PlatformUTF8Sanitize(const char *bytes, size_t length) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    size_t n = PlatformUTF8SequenceLength(bytes, length, i, nullptr);
    if (n == 0) {
      out += kReplacement;
      i++;
    } else {
      out.append(bytes + i, n);
      i += n;
    }
  }
  return out;
}

void PlatformUTF8Append(std::string *out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool PlatformUTF8ToUTF16(const char *bytes, size_t length, std::u16string *out) {
  return decodeUTF8(bytes, length, out, false);
}

std::u16string PlatformUTF8ToUTF16Lossy(const std::string &text) {
  std::u16string out;
  decodeUTF8(text.data(), text.size(), &out, true);
  return out;
}

std::string PlatformUTF16ToUTF8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    PlatformUTF8Append(&out, c);
  }
  return out;
}

size_t PlatformUTF8FitLength(const char *text, size_t length, size_t bufferSize) {
  if (bufferSize == 0) return 0;
  if (length < bufferSize) return length;
  size_t cut = bufferSize - 1;
  // Step back over continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut--;
  return cut;
}

size_t PlatformUTF8CopyTruncated(const std::string &text, char *buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return 0;
  size_t n = PlatformUTF8FitLength(text.data(), text.size(), bufferSize);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n;
}

CFStringRef PlatformCFStringCreateWithUTF8(const std::string &text) {
  std::u16string chars;
  if (!PlatformUTF8ToUTF16(text.data(), text.size(), &chars)) return nullptr;
  return newString(chars);
}

CFStringRef PlatformCFStringCreateWithUTF16(std::u16string_view text) { return newString(text); }

bool PlatformCFStringHasSurrogates(CFStringRef str) {
  const __CFString *s = asString(str);
  return s && s->hasSurrogates;
}

CFStringRef PlatformCFStringCreateByJoining(const std::u16string_view *pieces, size_t count) {
  size_t total = 0;
  for (size_t i = 0; i < count; i++) {
    if (pieces[i].size() > SIZE_MAX / 2 - total) return nullptr;
    total += pieces[i].size();
  }
  __CFString *str = allocString(total, false);
  if (!str) return nullptr;
  char16_t *at = str->units();
  for (size_t i = 0; i < count; i++) {
    if (pieces[i].empty()) continue;
    memcpy(at, pieces[i].data(), pieces[i].size() * sizeof(char16_t));
    at += pieces[i].size();
  }
  return sealString(str);
}

std::string PlatformCFStringGetUTF8(CFStringRef str) {
  const __CFString *s = asString(str);
  return s ? PlatformUTF16ToUTF8(s->chars()) : std::string();
}

std::string PlatformCFStringGetCText(CFTypeRef str) {
  std::string text = CFRuntimeIsA(str, kCFRuntimeStringTypeID) ? PlatformCFStringGetUTF8(static_cast<CFStringRef>(str))
                                                               : std::string();
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

std::u16string_view PlatformCFStringGetUTF16(CFStringRef str) {
  const __CFString *s = asString(str);
  return s ? s->chars() : std::u16string_view();
}

extern "C" {

CFTypeID CFStringGetTypeID(void) { return kCFRuntimeStringTypeID; }

CFStringRef __CFStringMakeConstantString(const char *cStr) {
  if (!cStr) cStr = "";
  // A literal is asked for again and again from the same place, so each
  // thread remembers the last few by the address of their text; the text
  // is compared too, since the same address may hold other text later.
  struct Remembered {
    const char *address;
    const std::string *text;  // the table's key: lives as long as the table
    __CFString *str;
  };
  static thread_local Remembered remembered[32];
  Remembered &slot = remembered[(reinterpret_cast<uintptr_t>(cStr) >> 3) % 32];
  if (slot.address == cStr && strcmp(slot.text->c_str(), cStr) == 0) return slot.str;
  ConstantStrings &strings = constantStrings();
  std::lock_guard<std::mutex> guard(strings.lock);
  auto found = strings.table.find(cStr);
  if (found != strings.table.end()) {
    slot = Remembered{cStr, &found->first, found->second};
    return found->second;
  }
  // Constants are not subject to the allocation fault seam: CFSTR never
  // fails.
  std::u16string chars;
  decodeUTF8(cStr, strlen(cStr), &chars, true);
  __CFString *str = allocString(chars.size(), true);
  if (!str) abort();
  if (!chars.empty()) memcpy(str->units(), chars.data(), chars.size() * sizeof(char16_t));
  sealString(str);
  auto made = strings.table.emplace(cStr, str).first;
  slot = Remembered{cStr, &made->first, str};
  return str;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *cStr, CFStringEncoding encoding) {
  if (!cStr) return nullptr;
  std::u16string chars;
  if (!decodeBytes(reinterpret_cast<const UInt8 *>(cStr), strlen(cStr), encoding, false, &chars)) return nullptr;
  return newString(chars);
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
  if (numBytes < 0 || (!bytes && numBytes > 0)) return nullptr;
  std::u16string chars;
  if (numBytes > 0 && !decodeBytes(bytes, static_cast<size_t>(numBytes), encoding, isExternalRepresentation, &chars))
    return nullptr;
  return newString(chars);
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex numChars) {
  if (numChars < 0 || (!chars && numChars > 0)) return nullptr;
  // Straight from the caller's buffer into the string's own block.
  return newString(std::u16string_view(reinterpret_cast<const char16_t *>(chars), static_cast<size_t>(numChars)));
}

CFStringRef CFStringCreateCopy(CFAllocatorRef, CFStringRef str) {
  const __CFString *s = asString(str);
  if (!s) return nullptr;
  // Strings cannot change, so a copy is the same object.
  return static_cast<CFStringRef>(CFRetain(s));
}

CFIndex CFStringGetLength(CFStringRef str) {
  const __CFString *s = asString(str);
  return s ? static_cast<CFIndex>(s->length) : 0;
}

UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx) {
  const __CFString *s = asString(str);
  if (!s || idx < 0 || static_cast<size_t>(idx) >= s->length) return 0;
  return s->units()[static_cast<size_t>(idx)];
}

void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar *buffer) {
  const __CFString *s = asString(str);
  if (!s || !buffer || range.location < 0 || range.length <= 0) return;
  size_t from = static_cast<size_t>(range.location);
  if (from >= s->length) return;
  size_t count = std::min(static_cast<size_t>(range.length), s->length - from);
  memcpy(buffer, s->units() + from, count * sizeof(UniChar));
}

Boolean CFStringGetCString(CFStringRef str, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  if (!buffer || bufferSize <= 0) return false;
  const __CFString *s = asString(str);
  std::string bytes;
  if (!s || !encodeText(s->chars(), encoding, &bytes) || bytes.size() + 1 > static_cast<size_t>(bufferSize)) {
    buffer[0] = '\0';
    return false;
  }
  memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = '\0';
  return true;
}

CFIndex PlatformStringGetCStringTruncated(CFStringRef str, char *buffer, CFIndex bufferSize) {
  if (!buffer || bufferSize <= 0) return 0;
  return static_cast<CFIndex>(
      PlatformUTF8CopyTruncated(PlatformCFStringGetUTF8(str), buffer, static_cast<size_t>(bufferSize)));
}

CFStringEncoding CFStringGetSystemEncoding(void) { return kCFStringEncodingUTF8; }

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options) {
  std::u16string_view x = PlatformCFStringGetUTF16(a);
  std::u16string_view y = PlatformCFStringGetUTF16(b);
  bool fold = (options & kCFCompareCaseInsensitive) != 0;
  size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; i++) {
    char16_t c = x[i], d = y[i];
    if (fold) {
      // Case folding covers ASCII and Latin-1 letters, enough for keys
      // and file names.
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
      if ((d >= 'A' && d <= 'Z') || (d >= 0xC0 && d <= 0xDE && d != 0xD7)) d += 0x20;
    }
    if (c != d) return c < d ? kCFCompareLessThan : kCFCompareGreaterThan;
  }
  if (x.size() == y.size()) return kCFCompareEqualTo;
  return x.size() < y.size() ? kCFCompareLessThan : kCFCompareGreaterThan;
}

char *PlatformStringCopyUTF8(CFStringRef str) {
  if (!str) return nullptr;
  std::string text = PlatformCFStringGetUTF8(str);
  char *copy = static_cast<char *>(malloc(text.size() + 1));
  if (!copy) return nullptr;
  memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // extern "C"
