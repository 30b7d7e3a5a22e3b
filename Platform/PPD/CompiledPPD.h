/*
 * CompiledPPD.h - the compiled form of a PPD: its main keywords and their
 * values in one contiguous block that holds no pointers, so that it can be
 * kept in a ticket's data item, written to a file and read back as it is.
 *
 *   header      magic "CPPD\r\n\x1a\n", checksum (XXH3-64 of every byte
 *               after it), format version, byte-order mark, total length,
 *               keyword count, value count, string bytes (40 bytes)
 *   keywords    per main keyword, in main-index order: name offset and
 *               length, first value and value count (16 bytes each)
 *   lookup      the main indexes sorted by name, for a binary search
 *               (4 bytes each)
 *   values      per value: offset and length (8 bytes each)
 *   strings     the names' and values' bytes
 *
 * Every number is a 32-bit unsigned integer in the byte order of the
 * machine that made it (the mark tells); offsets count from the start of
 * the strings.  A block is used only after check() has found it whole:
 * its version, mark and length, its checksum, every offset and count
 * inside the block and the lookup sorted.
 */
#ifndef PLATFORM_PPD_COMPILEDPPD_H
#define PLATFORM_PPD_COMPILEDPPD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform_ppd {

/* The most main keywords a block holds: indexes are signed 16-bit. */
const std::size_t kMaxMainKeywords = 0x7FFF;

/* A main keyword as the parser holds it: the texts stay the parser's and
 * must outlive the build. */
struct MainKeyword {
  std::string_view name;
  std::vector<std::string_view> values; /* appearances in file order, or an option's choice codes */
};

/* Builds the block of keywords (in main-index order, names distinct, at
 * most kMaxMainKeywords); false when it would not fit 32-bit offsets. */
bool compiledBuild(const std::vector<MainKeyword> &keywords, std::vector<std::uint8_t> *block);

/* A checked block, read in place: the bytes stay the caller's. */
class CompiledView {
public:
  /* Checks the block; false with the reason when it is not a whole
   * compiled PPD of this format and byte order. */
  bool check(const std::uint8_t *bytes, std::size_t length, std::string *reason);

  std::size_t keywordCount() const { return keywordCount_; }
  /* The main index of the keyword named by name[0..length), -1 when none. */
  long find(const char *name, std::size_t length) const;
  /* The name of keyword mainIndex (< keywordCount()). */
  std::string name(std::size_t mainIndex) const;
  std::size_t valueCount(std::size_t mainIndex) const;
  /* Value option of keyword mainIndex, both in range. */
  void value(std::size_t mainIndex, std::size_t option, const char **bytes, std::size_t *length) const;

private:
  std::uint32_t word(std::size_t offset) const;
  const unsigned char *nameBytes(std::size_t mainIndex) const;
  std::size_t nameLength(std::size_t mainIndex) const;
  /* The order of keyword mainIndex's name against name[0..length), as memcmp. */
  int compare(std::size_t mainIndex, const unsigned char *name, std::size_t length) const;
  const std::uint8_t *bytes_ = nullptr;
  std::size_t keywordCount_ = 0;
  std::size_t keywords_ = 0, lookup_ = 0, values_ = 0, strings_ = 0;
};

}  // namespace platform_ppd

#endif
