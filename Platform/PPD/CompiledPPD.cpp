// The compiled form of a PPD: built from the main keywords, checked before
// use, read in place.  See CompiledPPD.h for the layout.
#include "PPD/CompiledPPD.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The same checksums, by the widest vector unit the processor has.
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace platform_ppd {
namespace {

// The line-ending bytes are there to be damaged: a copy that translates line ends changes the \r\n
// or the last \n, and the block is then refused at once.
const char kMagic[8] = {'C', 'P', 'P', 'D', '\r', '\n', '\x1a', '\n'};
// Must change whenever the layout does, since check() accepts only this exact number.
const std::uint32_t kVersion = 1;
// A little-endian machine stores this as 04 03 02 01. A big-endian one reads those bytes as
// 0x04030201, which does not match.
const std::uint32_t kByteOrderMark = 0x01020304;

// Offsets of the header's fields.
enum : std::size_t {
  // The checksum takes the eight bytes from 8 to 15. Six 32-bit fields follow from 16, the last
  // ending at 40, where the keyword records begin.
  kChecksumAt = 8,
  kVersionAt = 16,
  kByteOrderAt = 20,
  kLengthAt = 24,
  kKeywordCountAt = 28,
  kValueCountAt = 32,
  kStringBytesAt = 36,
  kHeaderBytes = 40
};
const std::size_t kKeywordBytes = 16, kLookupBytes = 4, kValueBytes = 8;

// Copies bytes because a position in the block need not be aligned for a 32-bit store. The caller
// makes sure that four bytes fit at that place.
void put(std::vector<std::uint8_t> *block, std::size_t at, std::uint32_t value) {
  std::memcpy(block->data() + at, &value, sizeof value);
}

// Hashing starts after the checksum field, so the stored value does not affect itself. The length
// must be at least kVersionAt or the subtraction wraps; check() has compared it with the header
// size by then.
std::uint64_t checksumOf(const std::uint8_t *bytes, std::size_t length) {
  return XXH3_64bits(bytes + kVersionAt, length - kVersionAt);
}

// Bytes are compared as unsigned to agree with the memcmp in compare(). Where char is signed, a
// byte such as 0xC3 would otherwise sort before 'A', and check() would refuse the lookup.
bool nameLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
}

}  // namespace

bool compiledBuild(const std::vector<MainKeyword> &keywords, std::vector<std::uint8_t> *block) {
  if (keywords.size() > kMaxMainKeywords) return false;
  // Summed in 64 bits so that an oversized total is seen by the limit below instead of wrapping
  // round to a small one. One keyword "Foo" with values "A" and "BC" needs 40 + 20 + 16 + 6 = 82
  // bytes.
  std::uint64_t valueCount = 0, stringBytes = 0;
  for (const MainKeyword &keyword : keywords) {
    valueCount += keyword.values.size();
    stringBytes += keyword.name.size();
    for (std::string_view value : keyword.values) stringBytes += value.size();
  }
  std::uint64_t length =
      kHeaderBytes + keywords.size() * (kKeywordBytes + kLookupBytes) + valueCount * kValueBytes + stringBytes;
  if (length > std::numeric_limits<std::uint32_t>::max()) return false;

  // Gives the block its final size, dropping any earlier content. Nothing below resizes it, so the
  // computed offsets stay in range.
  block->assign(static_cast<std::size_t>(length), 0);
  std::memcpy(block->data(), kMagic, sizeof kMagic);
  put(block, kVersionAt, kVersion);
  put(block, kByteOrderAt, kByteOrderMark);
  put(block, kLengthAt, static_cast<std::uint32_t>(length));
  put(block, kKeywordCountAt, static_cast<std::uint32_t>(keywords.size()));
  put(block, kValueCountAt, static_cast<std::uint32_t>(valueCount));
  put(block, kStringBytesAt, static_cast<std::uint32_t>(stringBytes));

  // In the 82-byte example the keywords start at 40, the lookup at 56, the values at 60 and the
  // strings at 76.
  const std::size_t keywordsAt = kHeaderBytes, lookupAt = keywordsAt + keywords.size() * kKeywordBytes,
                    valuesAt = lookupAt + keywords.size() * kLookupBytes,
                    stringsAt = valuesAt + static_cast<std::size_t>(valueCount) * kValueBytes;
  std::size_t stringEnd = 0, valueIndex = 0;
  // Appends the text and returns where it began, counted from the start of the strings. An empty
  // text skips the copy because its data pointer may be null.
  auto addString = [&](std::string_view text) {
    std::uint32_t at = static_cast<std::uint32_t>(stringEnd);
    if (!text.empty()) std::memcpy(block->data() + stringsAt + stringEnd, text.data(), text.size());
    stringEnd += text.size();
    return at;
  };
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    const MainKeyword &keyword = keywords[k];
    std::size_t record = keywordsAt + k * kKeywordBytes;
    put(block, record, addString(keyword.name));
    put(block, record + 4, static_cast<std::uint32_t>(keyword.name.size()));
    // The running index keeps a keyword's values next to each other, so the first one and a count
    // describe them all. A keyword without values records the current index and a count of 0.
    put(block, record + 8, static_cast<std::uint32_t>(valueIndex));
    put(block, record + 12, static_cast<std::uint32_t>(keyword.values.size()));
    for (std::string_view value : keyword.values) {
      std::size_t entry = valuesAt + valueIndex * kValueBytes;
      put(block, entry, addString(value));
      put(block, entry + 4, static_cast<std::uint32_t>(value.size()));
      ++valueIndex;
    }
  }
  // Sorts indexes and leaves the records in place, because callers know keywords by main index.
  // For the names "B", "A" the lookup is 1, 0.
  std::vector<std::uint32_t> order(keywords.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return nameLess(keywords[a].name, keywords[b].name); });
  for (std::size_t i = 0; i < order.size(); ++i) put(block, lookupAt + i * kLookupBytes, order[i]);

  // Has to come last, as it covers everything written from the version field on.
  std::uint64_t checksum = checksumOf(block->data(), block->size());
  std::memcpy(block->data() + kChecksumAt, &checksum, sizeof checksum);
  return true;
}

// Makes no bounds check of its own: the offset must lie within the header or in a part that
// check() has measured.
std::uint32_t CompiledView::word(std::size_t offset) const {
  std::uint32_t value;
  std::memcpy(&value, bytes_ + offset, sizeof value);
  return value;
}

// Resets the view first, so after a failure it holds no keywords and find() returns -1. The block
// is not copied and must outlive the view.
bool CompiledView::check(const std::uint8_t *bytes, std::size_t length, std::string *reason) {
  bytes_ = nullptr;
  keywordCount_ = 0;
  if (bytes == nullptr || length < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    *reason = "not a compiled PPD";
    return false;
  }
  const std::uint8_t *saved = bytes_;
  // word() reads through this pointer, so it is set before the block is known to be good, and fail
  // takes it back.
  bytes_ = bytes;
  auto fail = [&](const char *why) {
    *reason = why;
    bytes_ = saved;
    return false;
  };
  if (word(kVersionAt) != kVersion) return fail("a compiled PPD of another format version");
  if (word(kByteOrderAt) != kByteOrderMark) return fail("a compiled PPD of another byte order");
  if (word(kLengthAt) != length) return fail("a compiled PPD of another length (cut short or grown)");
  std::uint64_t checksum;
  std::memcpy(&checksum, bytes + kChecksumAt, sizeof checksum);
  // A matching checksum shows that the bytes are those that were hashed, not that their offsets
  // make sense, so the bounds are still checked below.
  if (checksum != checksumOf(bytes, length)) return fail("a compiled PPD whose checksum does not match");

  // Held in 64 bits so that the products and the sum compared with the length cannot wrap.
  std::uint64_t keywordCount = word(kKeywordCountAt), valueCount = word(kValueCountAt),
                stringBytes = word(kStringBytesAt);
  if (keywordCount > kMaxMainKeywords) return fail("a compiled PPD with too many keywords");
  if (kHeaderBytes + keywordCount * (kKeywordBytes + kLookupBytes) + valueCount * kValueBytes + stringBytes != length)
    return fail("a compiled PPD whose parts do not add up to its length");
  keywords_ = kHeaderBytes;
  lookup_ = keywords_ + static_cast<std::size_t>(keywordCount) * kKeywordBytes;
  values_ = lookup_ + static_cast<std::size_t>(keywordCount) * kLookupBytes;
  strings_ = values_ + static_cast<std::size_t>(valueCount) * kValueBytes;
  // Subtracting avoids an overflow in at + count. With 6 string bytes, offset 4 and length 2 pass,
  // length 3 fails, and offset 6 passes only with length 0.
  auto inStrings = [&](std::uint64_t at, std::uint64_t count) {
    return at <= stringBytes && count <= stringBytes - at;
  };
  for (std::size_t k = 0; k < keywordCount; ++k) {
    std::size_t record = keywords_ + k * kKeywordBytes;
    if (!inStrings(word(record), word(record + 4))) return fail("a compiled PPD with a name outside it");
    std::uint64_t first = word(record + 8), count = word(record + 12);
    if (first > valueCount || count > valueCount - first) return fail("a compiled PPD with values outside it");
  }
  for (std::size_t v = 0; v < valueCount; ++v) {
    std::size_t entry = values_ + v * kValueBytes;
    if (!inStrings(word(entry), word(entry + 4))) return fail("a compiled PPD with a value outside it");
  }
  // The lookup is strictly sorted by name and names only keywords there
  // are: so it holds each keyword once and a binary search finds them all.
  for (std::size_t i = 0; i < keywordCount; ++i) {
    std::uint32_t index = word(lookup_ + i * kLookupBytes);
    if (index >= keywordCount) return fail("a compiled PPD whose lookup names no keyword");
    // The previous entry passed its index check in the last round, so both names can be read.
    // Equal names are refused as well as reversed ones.
    if (i > 0 && compare(word(lookup_ + (i - 1) * kLookupBytes), nameBytes(index), nameLength(index)) >= 0)
      return fail("a compiled PPD whose lookup is out of order");
  }
  // Set only once every check has passed, so a view never reports keywords from a refused block.
  keywordCount_ = static_cast<std::size_t>(keywordCount);
  return true;
}

const unsigned char *CompiledView::nameBytes(std::size_t mainIndex) const {
  return bytes_ + strings_ + word(keywords_ + mainIndex * kKeywordBytes);
}

std::size_t CompiledView::nameLength(std::size_t mainIndex) const {
  return word(keywords_ + mainIndex * kKeywordBytes + 4);
}

// When the shared bytes are equal the shorter name comes first, as in nameLess: "Page" against
// "PageSize" gives -1.
int CompiledView::compare(std::size_t mainIndex, const unsigned char *name, std::size_t length) const {
  std::size_t hereLength = nameLength(mainIndex);
  int order = std::memcmp(nameBytes(mainIndex), name, std::min(hereLength, length));
  if (order != 0) return order;
  return hereLength < length ? -1 : (hereLength > length ? 1 : 0);
}

std::string CompiledView::name(std::size_t mainIndex) const {
  return std::string(reinterpret_cast<const char *>(nameBytes(mainIndex)), nameLength(mainIndex));
}

std::size_t CompiledView::valueCount(std::size_t mainIndex) const {
  return word(keywords_ + mainIndex * kKeywordBytes + 12);
}

// The result points into the caller's block and has no terminating null, so the length must be
// used. In the example, option 1 of "Foo" has its entry at 60 + 8 = 68, which holds offset 4 and
// length 2: "BC".
void CompiledView::value(std::size_t mainIndex, std::size_t option, const char **bytes, std::size_t *length) const {
  std::size_t entry = values_ + (word(keywords_ + mainIndex * kKeywordBytes + 8) + option) * kValueBytes;
  *bytes = reinterpret_cast<const char *>(bytes_ + strings_ + word(entry));
  *length = word(entry + 4);
}

// Searches the half-open range from low to high in the lookup but returns the main index stored
// there. With the lookup 1, 0 for "B", "A", a search for "B" tries position 1 first and returns 0.
long CompiledView::find(const char *name, std::size_t length) const {
  std::size_t low = 0, high = keywordCount_;
  const unsigned char *wanted = reinterpret_cast<const unsigned char *>(name);
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    std::uint32_t index = word(lookup_ + middle * kLookupBytes);
    int order = compare(index, wanted, length);
    if (order == 0) return static_cast<long>(index);
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return -1;
}

}  // namespace platform_ppd
