// The compiled form of a PPD: built from the main keywords, checked before
// use, read in place.  See CompiledPPD.h for the layout.
#include "PPD/CompiledPPD.h"

#include "PPDLib.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The same checksums, by the widest vector unit the processor has.
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace platform_ppd {
namespace {

// Packs a PPD's main keywords and UI options into one block of bytes and reads them back in place.
// compiledBuild writes a header, the main section (keyword records, a lookup sorted by name,
// values, strings) and the options section (tables of 32-bit words, then their strings), with a
// checksum for either section. In CompiledView, layout finds the parts, check verifies the main
// section and checkOptions the options section. Accessors such as find, value and field test no
// bounds and rely on those checks. The view points into the caller's bytes, which must outlive it.
// Writer and reader must agree on every offset and record size here.
const char kMagic[8] = {'C', 'P', 'P', 'D', '\r', '\n', '\x1a', '\n'};
// 2: the UI options (groups, options, choices, custom parameters,
// constraints, resolvers) and the language of their texts.
// 3: two sections under their own checksums (the main keywords', the
// options'), the *UIConstraints pairs as two-word rows, members as a
// choice's index among all choices.  A block of another version is of
// another format, compiled again.
const std::uint32_t kVersion = 3;
// Words are stored in the machine's own order and not converted on reading. A machine of the other
// order would read this one as 0x04030201.
const std::uint32_t kByteOrderMark = 0x01020304;

// Offsets of the header's fields.
enum : std::size_t {
  kChecksumAt = 8,  // XXH3-64 of [kVersionAt, the options section)
  kVersionAt = 16,
  kByteOrderAt = 20,
  kLengthAt = 24,
  kKeywordCountAt = 28,
  kValueCountAt = 32,
  kStringBytesAt = 36,
  // Holds the offset at which the options section starts, which is also where the main section
  // ends.
  kOptionsAtAt = 40,
  kOptionsLengthAt = 44,
  kOptionsChecksumAt = 48,  // XXH3-64 of the options section
  kTableCountsAt = 56,      // groups, options, choices, parameters, pairs, constraints, members, resolvers
  kLanguageAt = 88,         // offset and length, in the options' strings
  // Eight table counts of 4 bytes from 56 reach 88, and the language's offset and length bring the
  // header to 96.
  kHeaderBytes = 96
};
// The header's size is also named by two constants outside this file; a changed layout that misses
// one of them stops the build.
static_assert(kHeaderBytes == kCompiledHeaderBytes &&
                  std::size_t(kHeaderBytes) == std::size_t(kPlatformPPDCompiledHeaderBytes),
              "the header holds both checksums");
// A keyword record is four words: name offset, name length, index of its first value, number of
// values. A lookup entry is one keyword index, and a value is an offset and a length.
const std::size_t kKeywordBytes = 16, kLookupBytes = 4, kValueBytes = 8;
// The tables of the options section, in their order, and their records'
// sizes in 32-bit words; the pair flags' count is not in the header (a
// word per 32 pairs).
const std::size_t kTableCount = 9;
// A text takes two words, offset and length. An option's 17 are therefore three texts (6) and
// eleven plain numbers; a group's 7 are two texts and three numbers.
const std::size_t kRecordWords[kTableCount] = {7, 17, 6, 8, 2, 1, 5, 1, 4};
// Maps a count's slot in the header to its table. Table 5, the pair flags, is left out because its
// size follows from the pairs, so slot 5 counts table 6.
const std::size_t kCountedTables[8] = {0, 1, 2, 3, 4, 6, 7, 8};

// The largest kind (PickMany), section (Prolog) and parameter type (String).
const std::uint32_t kLastKind = 2, kLastSection = 5;
// The type is stored as an unsigned word, -1 as 0xFFFFFFFF, so it has to be turned back into a
// signed number before it is compared with these.
const std::int32_t kFirstParamType = -1, kLastParamType = 7;

// Writes in the machine's byte order. The caller sees to it that four bytes from at lie in the
// block.
void put(std::uint8_t *block, std::size_t at, std::uint32_t value) { std::memcpy(block + at, &value, sizeof value); }

// Starts after the magic and this checksum's own field, which cannot cover itself. The range does
// take in the options' checksum field.
std::uint64_t mainChecksum(const std::uint8_t *bytes, std::size_t optionsAt) {
  return XXH3_64bits(bytes + kVersionAt, optionsAt - kVersionAt);
}

// The options' checksum covers the section and the header's words that
// lay it out (its place, the counts, the language), so that the section
// can be checked whole without the main section.
std::uint64_t optionsChecksum(const std::uint8_t *bytes, std::size_t optionsAt, std::size_t length) {
  // Here length is the whole block's, not the section's. With optionsAt 200 and length 500 the
  // second part is 200 in the upper half and 500 in the lower. As the result seeds the hash below,
  // the same section bytes under another place or other counts give another checksum.
  std::uint64_t layout = XXH3_64bits(bytes + kTableCountsAt, kHeaderBytes - kTableCountsAt) ^
                         (std::uint64_t(optionsAt) << 32 | std::uint64_t(length));
  return XXH3_64bits_withSeed(bytes + optionsAt, length - optionsAt, layout);
}

// Compares bytes as unsigned so that the order equals that of memcmp in CompiledView::compare.
// With signed chars a byte from 0x80 up would sort before ASCII, and the binary search in find
// would miss names.
bool nameLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
}

// The options' strings as they are built: each text once (choice keywords
// and texts repeat).
class Strings {
public:
  // Returns the text's offset among the strings, adding it when it is new: "A4", "Letter", "A4"
  // give 0, 2, 0. An empty text is not stored; its offset 0 with length 0 is valid even when there
  // are no strings.
  std::uint32_t shared(std::string_view text) {
    if (text.empty()) return 0;
    auto found = seen_.find(text);
    if (found != seen_.end()) return found->second;
    // This could wrap once the strings pass 4 GB; compiledBuild tests their total size before it
    // writes any offset to the block.
    std::uint32_t at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.append(text.data(), text.size());
    seen_.emplace(text, at);
    return at;
  }
  const std::string &bytes() const { return bytes_; }
  // Room for about texts distinct ones, so that the table is not grown
  // (and every text placed again) as they come.
  void reserve(std::size_t texts) { seen_.reserve(texts); }

private:
  std::string bytes_;
  // The keys view the callers' texts, not bytes_, whose storage moves as it grows. Those texts
  // must therefore stay alive and unchanged while this object is in use.
  std::unordered_map<std::string_view, std::uint32_t> seen_;
};

// Whether each of count member words at bytes names a choice below choices,
// or any choice of an option below options: four words at a time, without
// a branch, since a large PPD's constraints have thousands.
bool membersWithin(const std::uint8_t *bytes, std::size_t count, std::uint32_t options, std::uint32_t choices) {
  typedef std::uint32_t Words __attribute__((vector_size(16)));
  const Words any = {kMemberAnyChoice, kMemberAnyChoice, kMemberAnyChoice, kMemberAnyChoice};
  const Words optionLimit = {options, options, options, options}, choiceLimit = {choices, choices, choices, choices};
  Words outside = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Words members;
    // Copied rather than read through a pointer, since the tables may start at an offset that is
    // not aligned.
    std::memcpy(&members, bytes + i * 4, sizeof members);
    // A vector comparison gives all ones or zero per word, so the result works as a mask that
    // picks one of the two limits.
    Words isAny = (Words)((members & any) != 0);  // all ones where a member is on any choice
    Words limit = (optionLimit & isAny) | (choiceLimit & ~isAny);
    // With 10 options and 40 choices, any-choice words pass for options 0 to 9 and plain words for
    // choices 0 to 39. A failure in any lane stays set in outside until the end.
    outside |= (Words)((members & ~any) >= limit);
  }
  bool within = (outside[0] | outside[1] | outside[2] | outside[3]) == 0;
  // The up to three words left over follow the same rule: with a count of 10 the loop above
  // handles 8 and this one 2.
  for (; i < count; ++i) {
    std::uint32_t member;
    std::memcpy(&member, bytes + i * 4, sizeof member);
    within &= (member & ~kMemberAnyChoice) < ((member & kMemberAnyChoice) ? options : choices);
  }
  return within;
}

}  // namespace

// Limits and sizes are tested before the block is touched, so a false result leaves *block as it
// was. Apart from a member's option index, the relations between the tables are not tested here:
// groups, options, choices, parameters and members must come in the gapless order that checkTables
// demands, or checkOptions will refuse the block.
bool compiledBuild(const std::vector<MainKeyword> &keywords, const OptionsSource &options,
                   std::vector<std::uint8_t> *block) {
  // layout refuses a block with more keywords than this, so one built past the limit could not be
  // read.
  if (keywords.size() > kMaxMainKeywords) return false;
  if (options.options.size() > kMaxOptions || options.choices.size() > kMaxOptions) return false;
  // Offsets and lengths are stored in 32 bits. The sums are kept in 64, so that they can be
  // compared with this limit before anything is cut down.
  const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t valueCount = 0, mainBytes = 0;
  for (const MainKeyword &keyword : keywords) {
    valueCount += keyword.values.size();
    mainBytes += keyword.name.size();
    for (std::string_view value : keyword.values) mainBytes += value.size();
  }
  if (mainBytes > limit) return false;

  // The options' tables, as words, and the strings they name.
  Strings strings;
  strings.reserve(
      2 * (options.groups.size() + options.options.size() + options.choices.size() + options.params.size()) +
      options.constraints.size() + 2 * options.resolvers.size() + 1);
  std::vector<std::uint32_t> tables[kTableCount];
  // Adds the offset, then the length: the pair that CompiledView::stringAt reads back.
  auto text = [&](std::vector<std::uint32_t> *table, std::string_view value) {
    table->push_back(strings.shared(value));
    table->push_back(static_cast<std::uint32_t>(value.size()));
  };
  tables[0].reserve(options.groups.size() * kRecordWords[0]);
  tables[1].reserve(options.options.size() * kRecordWords[1]);
  tables[2].reserve(options.choices.size() * kRecordWords[2]);
  for (const OptionsSource::Group &g : options.groups) {
    text(&tables[0], g.name);
    text(&tables[0], g.text);
    // The order of these numbers is part of the format: the parent is word 4 of a group's record,
    // after the two texts.
    tables[0].insert(tables[0].end(), {g.parent, g.firstOption, g.optionCount});
  }
  // For each choice, the index of the option that holds it. It is stored with the choice, so that
  // a reader can get from a member's choice index to its option without a search.
  std::vector<std::uint32_t> choiceOption(options.choices.size(), 0);
  for (std::size_t index = 0; index < options.options.size(); ++index) {
    const OptionsSource::Option &o = options.options[index];
    text(&tables[1], o.keyword);
    text(&tables[1], o.text);
    tables[1].insert(tables[1].end(), {o.group, o.kind, o.section, o.orderBits});
    text(&tables[1], o.defaultKeyword);
    tables[1].insert(tables[1].end(),
                     {o.defaultChoice, o.firstChoice, o.choiceCount, o.firstParam, o.paramCount, o.flags, o.sameName});
    // The second condition keeps a range that runs past the choices from writing outside
    // choiceOption.
    for (std::uint32_t c = 0; c < o.choiceCount && o.firstChoice + c < choiceOption.size(); ++c)
      choiceOption[o.firstChoice + c] = static_cast<std::uint32_t>(index);
  }
  for (std::size_t c = 0; c < options.choices.size(); ++c) {
    text(&tables[2], options.choices[c].keyword);
    text(&tables[2], options.choices[c].text);
    tables[2].insert(tables[2].end(), {options.choices[c].flags, choiceOption[c]});
  }
  for (const OptionsSource::Param &p : options.params) {
    text(&tables[3], p.name);
    text(&tables[3], p.text);
    tables[3].insert(tables[3].end(), {p.type, p.order, p.minimum, p.maximum});
  }
  // A member as one word: its choice among all, or any choice of its option.
  bool fits = true;
  auto memberWord = [&](const OptionsSource::Member &m) -> std::uint32_t {
    // The lambda cannot end the build itself, so it notes the failure and returns a filler; the
    // test of fits after the members refuses the build.
    if (m.option >= options.options.size()) {
      fits = false;
      return 0;
    }
    if (m.choice == kNone) return kMemberAnyChoice | m.option;
    // Turns a choice counted within its option into one counted among all: choice 3 of an option
    // whose choices start at 12 becomes 15.
    return options.options[m.option].firstChoice + m.choice;
  };
  tables[4].reserve(options.pairs.size() * 2);
  // One bit per pair, rounded up to whole words, so 33 pairs take 2. The words start as zero, and
  // the unused high bits have to stay so, since checkTables refuses them otherwise.
  tables[5].assign((options.pairs.size() + 31) / 32, 0u);
  for (std::size_t k = 0; k < options.pairs.size(); ++k) {
    const OptionsSource::Pair &pair = options.pairs[k];
    tables[4].push_back(memberWord(pair.first));
    tables[4].push_back(memberWord(pair.second));
    // Pair 37 is bit 5 of word 1.
    if (pair.installable) tables[5][k / 32] |= 1u << (k % 32);
  }
  for (const OptionsSource::Constraint &k : options.constraints) {
    text(&tables[6], k.resolver);
    tables[6].insert(tables[6].end(), {k.firstMember, k.memberCount, k.flags});
  }
  for (const OptionsSource::Member &m : options.members) tables[7].push_back(memberWord(m));
  if (!fits) return false;
  for (const OptionsSource::Resolver &r : options.resolvers) {
    text(&tables[8], r.name);
    text(&tables[8], r.value);
  }
  // The language shares the options' strings, so it is added before their size is measured.
  std::uint32_t languageAt = strings.shared(options.language);
  if (strings.bytes().size() > limit) return false;

  std::uint64_t tableBytes = 0;
  for (const std::vector<std::uint32_t> &table : tables) tableBytes += table.size() * 4;
  const std::uint64_t optionsAt =
      kHeaderBytes + keywords.size() * (kKeywordBytes + kLookupBytes) + valueCount * kValueBytes + mainBytes;
  // For example 2 keywords with 3 values and 20 bytes of text put the options at 96 + 2 * 20 + 3 *
  // 8 + 20 = 180. layout repeats this sum and refuses a block where it does not come out exactly.
  const std::uint64_t length = optionsAt + tableBytes + strings.bytes().size();
  if (length > limit) return false;

  // Every byte is written below: the block is sized, not cleared.
  block->resize(static_cast<std::size_t>(length));
  std::uint8_t *out = block->data();
  std::memcpy(out, kMagic, sizeof kMagic);
  put(out, kVersionAt, kVersion);
  put(out, kByteOrderAt, kByteOrderMark);
  put(out, kLengthAt, static_cast<std::uint32_t>(length));
  put(out, kKeywordCountAt, static_cast<std::uint32_t>(keywords.size()));
  put(out, kValueCountAt, static_cast<std::uint32_t>(valueCount));
  put(out, kStringBytesAt, static_cast<std::uint32_t>(mainBytes));
  put(out, kOptionsAtAt, static_cast<std::uint32_t>(optionsAt));
  put(out, kOptionsLengthAt, static_cast<std::uint32_t>(length - optionsAt));
  // Counts are in records, not words: an options table of 34 words is stored as 2.
  for (std::size_t t = 0; t < 8; ++t)
    put(out, kTableCountsAt + 4 * t,
        static_cast<std::uint32_t>(tables[kCountedTables[t]].size() / kRecordWords[kCountedTables[t]]));
  put(out, kLanguageAt, languageAt);
  put(out, kLanguageAt + 4, static_cast<std::uint32_t>(options.language.size()));

  // The parts follow one another without gaps, in the order that layout assumes when it derives
  // the same places from the counts.
  const std::size_t keywordsAt = kHeaderBytes, lookupAt = keywordsAt + keywords.size() * kKeywordBytes,
                    valuesAt = lookupAt + keywords.size() * kLookupBytes,
                    stringsAt = valuesAt + static_cast<std::size_t>(valueCount) * kValueBytes;
  std::size_t valueIndex = 0;
  std::uint32_t stringAt = 0;
  // Appends to the main strings and returns the offset. Unlike the options' texts, repeated ones
  // are stored again, so the bytes written add up to mainBytes exactly.
  auto addString = [&](std::string_view bytes) {
    std::uint32_t at = stringAt;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(out + stringsAt + at, bytes.data(), bytes.size());
    stringAt += static_cast<std::uint32_t>(bytes.size());
    return at;
  };
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    const MainKeyword &keyword = keywords[k];
    std::size_t record = keywordsAt + k * kKeywordBytes;
    put(out, record, addString(keyword.name));
    put(out, record + 4, static_cast<std::uint32_t>(keyword.name.size()));
    // A keyword's values lie together, so the first index and the count are enough: keywords with
    // 2 and 3 values start at 0 and 2.
    put(out, record + 8, static_cast<std::uint32_t>(valueIndex));
    put(out, record + 12, static_cast<std::uint32_t>(keyword.values.size()));
    for (std::string_view value : keyword.values) {
      std::size_t entry = valuesAt + valueIndex * kValueBytes;
      put(out, entry, addString(value));
      put(out, entry + 4, static_cast<std::uint32_t>(value.size()));
      ++valueIndex;
    }
  }
  std::vector<std::uint32_t> order(keywords.size());
  std::iota(order.begin(), order.end(), 0u);
  // The records keep the order given and the sorted lookup refers to them: names "b", "a" give the
  // lookup 1, 0. Names must be distinct, because check refuses two equal neighbours.
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return nameLess(keywords[a].name, keywords[b].name); });
  for (std::size_t i = 0; i < order.size(); ++i) put(out, lookupAt + i * kLookupBytes, order[i]);
  std::size_t tableAt = static_cast<std::size_t>(optionsAt);
  for (const std::vector<std::uint32_t> &table : tables) {
    if (!table.empty()) std::memcpy(out + tableAt, table.data(), table.size() * 4);
    tableAt += table.size() * 4;
  }
  // The strings fill the rest of the block. Their size has no header field; the reader takes what
  // is left after the tables.
  if (!strings.bytes().empty()) std::memcpy(out + tableAt, strings.bytes().data(), strings.bytes().size());

  // The options' checksum goes in first because the main checksum covers the field that holds it.
  // Any other change to the header has to come before both.
  std::uint64_t checksum = optionsChecksum(out, static_cast<std::size_t>(optionsAt), static_cast<std::size_t>(length));
  std::memcpy(out + kOptionsChecksumAt, &checksum, sizeof checksum);
  checksum = mainChecksum(out, static_cast<std::size_t>(optionsAt));
  std::memcpy(out + kChecksumAt, &checksum, sizeof checksum);
  return true;
}

// Copies the word because its offset may be unaligned: the options section follows the main
// strings, which can have any length. The offset is not tested here, so it must come from checked
// places.
std::uint32_t CompiledView::word(std::size_t offset) const {
  std::uint32_t value;
  std::memcpy(&value, bytes_ + offset, sizeof value);
  return value;
}

// The header of a block and where its parts lie, with either section's
// checksum: the parts must add up to the length the block has.
bool CompiledView::layout(const std::uint8_t *bytes, std::size_t length, std::string *reason, bool main, bool options) {
  // Clears what an earlier block left, so that a failed call does not leave the view on old data.
  // This also drops the main keywords when checkOptions is called on a view that check had set up.
  bytes_ = nullptr;
  keywordCount_ = 0;
  optionsChecked_ = false;
  std::fill(std::begin(counts_), std::end(counts_), 0);
  // The length is tested before the header is read, so the word calls below stay inside the block.
  if (bytes == nullptr || length < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    *reason = "not a compiled PPD";
    return false;
  }
  bytes_ = bytes;
  length_ = length;
  auto fail = [&](const std::string &why) {
    *reason = why;
    bytes_ = nullptr;
    std::fill(std::begin(counts_), std::end(counts_), 0);
    return false;
  };
  // Tested before the checksums, so that a block of an older format is reported as such and not as
  // a mismatch.
  if (word(kVersionAt) != kVersion) return fail("a compiled PPD of another format version");
  if (word(kByteOrderAt) != kByteOrderMark) return fail("a compiled PPD of another byte order");
  if (word(kLengthAt) != length) return fail("a compiled PPD of another length (cut short or grown)");
  std::uint64_t optionsAt = word(kOptionsAtAt), optionsLength = word(kOptionsLengthAt);
  // Once optionsAt is known to lie between the header and the end, the subtraction cannot wrap and
  // both checksums hash bytes inside the block.
  if (optionsAt < kHeaderBytes || optionsAt > length || optionsLength != length - optionsAt)
    return fail("a compiled PPD whose sections do not add up to its length");
  std::uint64_t checksum;
  std::memcpy(&checksum, bytes + kChecksumAt, sizeof checksum);
  // The two flags let a caller pay for hashing just the section it is about to read.
  if (main && checksum != mainChecksum(bytes, static_cast<std::size_t>(optionsAt)))
    return fail("a compiled PPD whose checksum does not match");
  std::memcpy(&checksum, bytes + kOptionsChecksumAt, sizeof checksum);
  if (options && checksum != optionsChecksum(bytes, static_cast<std::size_t>(optionsAt), length))
    return fail("a compiled PPD whose options' checksum does not match");

  std::uint64_t keywordCount = word(kKeywordCountAt), valueCount = word(kValueCountAt),
                stringBytes = word(kStringBytesAt);
  if (keywordCount > kMaxMainKeywords) return fail("a compiled PPD with too many keywords");
  // The main parts must fill the space up to the options exactly. The terms are 64-bit, so large
  // counts cannot wrap round to a matching sum.
  if (kHeaderBytes + keywordCount * (kKeywordBytes + kLookupBytes) + valueCount * kValueBytes + stringBytes !=
      optionsAt)
    return fail("a compiled PPD whose parts do not add up to its length");
  std::uint64_t tableBytes = 0;
  for (std::size_t t = 0; t < 8; ++t)
    tableBytes += std::uint64_t(word(kTableCountsAt + 4 * t)) * kRecordWords[kCountedTables[t]] * 4;
  // The pairs' count is in slot 4, hence 16 bytes into the counts; 33 pairs give 2 flag words.
  std::uint64_t pairFlags = (std::uint64_t(word(kTableCountsAt + 16)) + 31) / 32;
  tableBytes += pairFlags * 4;
  // Less than optionsLength is allowed here, as the remainder is the options' strings.
  if (tableBytes > optionsLength) return fail("a compiled PPD whose parts do not add up to its length");
  keywords_ = kHeaderBytes;
  lookup_ = keywords_ + static_cast<std::size_t>(keywordCount) * kKeywordBytes;
  values_ = lookup_ + static_cast<std::size_t>(keywordCount) * kLookupBytes;
  strings_ = values_ + static_cast<std::size_t>(valueCount) * kValueBytes;
  stringBytes_ = static_cast<std::size_t>(stringBytes);
  optionsAt_ = static_cast<std::size_t>(optionsAt);
  std::size_t tableAt = optionsAt_;
  for (std::size_t t = 0; t < kTableCount; ++t) {
    tables_[t] = tableAt;
    // The pair flags get their derived count; the loop below finds the header slot of each other
    // table.
    counts_[t] = t == kPairFlags ? static_cast<std::size_t>(pairFlags) : 0;
    for (std::size_t c = 0; c < 8; ++c)
      if (kCountedTables[c] == t) counts_[t] = word(kTableCountsAt + 4 * c);
    tableAt += counts_[t] * kRecordWords[t] * 4;
  }
  optionStrings_ = tableAt;
  optionStringBytes_ = length - tableAt;
  return true;
}

// With seal the options' checksum is compared too, but what their tables hold is not examined;
// that takes checkOptions. On failure the view is left without a block.
bool CompiledView::check(const std::uint8_t *bytes, std::size_t length, std::string *reason, bool seal) {
  if (!layout(bytes, length, reason, true, seal)) return false;
  auto fail = [&](const char *why) {
    *reason = why;
    bytes_ = nullptr;
    std::fill(std::begin(counts_), std::end(counts_), 0);
    return false;
  };
  const std::uint64_t keywordCount = word(kKeywordCountAt), valueCount = word(kValueCountAt),
                      stringBytes = stringBytes_;
  // An empty string may start right at the end: at equal to stringBytes passes with a count of 0.
  auto inStrings = [&](std::uint64_t at, std::uint64_t count) {
    return at <= stringBytes && count <= stringBytes - at;
  };
  // Names and their lengths are checked before the lookup, because its order test reads them
  // through compare.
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
    // Zero is refused along with wrong order, so two keywords of the same name do not pass.
    if (i > 0 && compare(word(lookup_ + (i - 1) * kLookupBytes), nameBytes(index), nameLength(index)) >= 0)
      return fail("a compiled PPD whose lookup is out of order");
  }
  // Set as the last step: until then it is 0, and find reports no keyword.
  keywordCount_ = static_cast<std::size_t>(keywordCount);
  return true;
}

// Works without the main section's checksum. keywordCount_ stays 0 after it, so find on this view
// returns -1 for any name.
bool CompiledView::checkOptions(const std::uint8_t *bytes, std::size_t length, std::string *reason) {
  if (!layout(bytes, length, reason, false, true)) return false;
  if (!checkTables(reason)) {
    bytes_ = nullptr;
    std::fill(std::begin(counts_), std::end(counts_), 0);
    return false;
  }
  optionsChecked_ = true;
  return true;
}

// Word 5 of record 2 in the options table lies (2 * 17 + 5) * 4 = 156 bytes after the table's
// start.
std::uint32_t CompiledView::field(Table table, std::size_t i, std::size_t f) const {
  return word(tables_[table] + (i * kRecordWords[table] + f) * 4);
}

// Here f is the first of the text's two words, its offset; the length follows it.
BlockText CompiledView::tableText(Table table, std::size_t i, std::size_t f) const {
  return stringAt(tables_[table] + (i * kRecordWords[table] + f) * 4);
}

// Takes the place of an offset and length pair, not of the text. The result points into the block
// and has no terminating zero, so its length must go with it.
BlockText CompiledView::stringAt(std::size_t offsetAt) const {
  BlockText text;
  text.bytes = reinterpret_cast<const char *>(bytes_ + optionStrings_ + word(offsetAt));
  text.length = word(offsetAt + 4);
  return text;
}

// The pair lies in the header instead of a table, but its offset counts from the options' strings
// like the others.
BlockText CompiledView::language() const { return stringAt(kLanguageAt); }

// The options section of a block whose parts add up: every string inside
// its strings, every index and count inside its table, the tables laid
// out one record after another, every kind, section, type and flag one
// there is.
bool CompiledView::checkTables(std::string *why) const {
  // Gives the reason but leaves the view as it is; checkOptions clears it.
  auto fail = [&](const char *what) {
    *why = std::string("a compiled PPD with ") + what;
    return false;
  };
  const std::uint64_t stringBytes = optionStringBytes_;
  auto inStrings = [&](std::size_t offsetAt) {
    std::uint64_t at = word(offsetAt), count = word(offsetAt + 4);
    return at <= stringBytes && count <= stringBytes - at;
  };
  auto textsInside = [&](Table table, std::initializer_list<std::size_t> fields) {
    for (std::size_t i = 0; i < counts_[table]; ++i)
      for (std::size_t f : fields)
        if (!inStrings(tables_[table] + (i * kRecordWords[table] + f) * 4)) return false;
    return true;
  };
  if (!inStrings(kLanguageAt)) return fail("a language outside it");
  if (!textsInside(kGroups, {kGroupName, kGroupText}) ||
      !textsInside(kOptions, {kOptionKeyword, kOptionText, kOptionDefaultKeyword}) ||
      !textsInside(kChoices, {kChoiceKeyword, kChoiceText}) || !textsInside(kParams, {kParamName, kParamText}) ||
      !textsInside(kConstraints, {kConstraintResolverName}) ||
      !textsInside(kResolvers, {kResolverName, kResolverValue}))
    return fail("a text outside it");

  // Groups own the options one after another, subgroups one level deep.
  std::uint64_t nextOption = 0;
  // With 3 and 2 options, the groups must start at 0 and 3 and end at 5. Since the ranges have
  // neither gaps nor overlaps, an option lies in exactly one group.
  for (std::size_t g = 0; g < groupCount(); ++g) {
    std::uint32_t parent = group(g, kGroupParent);
    // A parent must come before its subgroup, which rules out a group that is its own parent, and
    // must have no parent itself.
    if (parent != kNone && (parent >= g || group(parent, kGroupParent) != kNone))
      return fail("a subgroup of no group before it");
    std::uint64_t first = group(g, kGroupFirstOption), count = group(g, kGroupOptionCount);
    // The first test makes first equal to nextOption, which is at most the option count, so the
    // subtraction after it cannot wrap.
    if (first != nextOption || count > optionCount() - first) return fail("a group's options out of place");
    for (std::uint64_t o = first; o < first + count; ++o)
      if (option(std::size_t(o), kOptionGroup) != g) return fail("an option of another group than holds it");
    nextOption = first + count;
  }
  if (nextOption != optionCount()) return fail("options of no group");

  std::uint64_t nextChoice = 0, nextParam = 0;
  for (std::size_t o = 0; o < optionCount(); ++o) {
    if (option(o, kOptionKind) > kLastKind || option(o, kOptionSection) > kLastSection ||
        option(o, kOptionFlags) > (kOptionCustom | kOptionPageSize))
      return fail("an option of no kind, section or flags there are");
    std::uint32_t sameName = option(o, kOptionSameName);
    // An option refers to itself or to an earlier one that refers to itself. If option 5 names 2,
    // then 2 must name 2, so one step reaches the end and there are no loops.
    if (sameName > o || option(sameName, kOptionSameName) != sameName)
      return fail("an option named as no option before it");
    std::uint64_t first = option(o, kOptionFirstChoice), count = option(o, kOptionChoiceCount);
    if (first != nextChoice || count > choiceCount() - first) return fail("an option's choices out of place");
    for (std::uint64_t c = first; c < first + count; ++c)
      if (choice(std::size_t(c), kChoiceOption) != o) return fail("a choice of another option than holds it");
    std::uint32_t chosen = option(o, kOptionDefaultChoice);
    // The default counts within the option's own choices, not among all, so it is compared with
    // count; kNone stands for no default.
    if (chosen != kNone && chosen >= count) return fail("a default choice the option lacks");
    nextChoice = first + count;
    first = option(o, kOptionFirstParam);
    count = option(o, kOptionParamCount);
    if (first != nextParam || count > paramCount() - first) return fail("an option's parameters out of place");
    nextParam = first + count;
  }
  if (nextChoice != choiceCount() || nextParam != paramCount()) return fail("choices or parameters of no option");
  for (std::size_t c = 0; c < choiceCount(); ++c)
    if (choice(c, kChoiceFlags) > (kChoiceNamesPageSize | kChoiceOff)) return fail("a choice of flags there are not");
  for (std::size_t p = 0; p < paramCount(); ++p) {
    std::int32_t type = static_cast<std::int32_t>(param(p, kParamType));
    if (type < kFirstParamType || type > kLastParamType) return fail("a parameter of no type there is");
  }

  // Members: a choice there is, or any choice of an option there is.  The
  // pairs' and the members' words are checked in one pass each, without a
  // branch on their kind.
  auto membersInRange = [&](Table table) {
    // The count passed is in words: a pair has two and a member one.
    return membersWithin(bytes_ + tables_[table], counts_[table] * kRecordWords[table],
                         static_cast<std::uint32_t>(optionCount()), static_cast<std::uint32_t>(choiceCount()));
  };
  if (!membersInRange(kPairs) || !membersInRange(kMembers))
    return fail("a constraint on an option or choice there is not");
  std::size_t pairs = pairCount();
  // With 33 pairs, only bit 0 of the second word may be set. When the pairs fill their words there
  // is no partly used one, and the first test keeps the read from going past the table.
  if (pairs % 32 != 0 && (field(kPairFlags, pairs / 32, 0) >> (pairs % 32)) != 0) return fail("flags of no constraint");
  std::uint64_t nextMember = 0;
  for (std::size_t k = 0; k < counts_[kConstraints]; ++k) {
    std::uint64_t first = field(kConstraints, k, kConstraintFirstMember),
                  count = field(kConstraints, k, kConstraintMemberCount);
    // Constraints split the members into consecutive runs of at least one, so a constraint without
    // members is refused.
    if (first != nextMember || count == 0 || count > counts_[kMembers] - first)
      return fail("a constraint's members out of place");
    if (field(kConstraints, k, kConstraintFlags) > kConstraintInstallable)
      return fail("a constraint of flags there are not");
    nextMember = first + count;
  }
  if (nextMember != counts_[kMembers]) return fail("members of no constraint");
  return true;
}

// mainIndex counts in the order the keywords were given, not in lookup order. The bytes have no
// terminating zero; nameLength gives their end.
const unsigned char *CompiledView::nameBytes(std::size_t mainIndex) const {
  return bytes_ + strings_ + word(keywords_ + mainIndex * kKeywordBytes);
}

std::size_t CompiledView::nameLength(std::size_t mainIndex) const {
  return word(keywords_ + mainIndex * kKeywordBytes + 4);
}

// Negative when the keyword comes before name. If the common part is equal the shorter one comes
// first, so "Page" is before "PageSize". This must stay the same order as nameLess, by which the
// lookup was sorted.
int CompiledView::compare(std::size_t mainIndex, const unsigned char *name, std::size_t length) const {
  std::size_t hereLength = nameLength(mainIndex);
  int order = std::memcmp(nameBytes(mainIndex), name, std::min(hereLength, length));
  if (order != 0) return order;
  return hereLength < length ? -1 : (hereLength > length ? 1 : 0);
}

// Returns a copy, which stays valid after the block is gone, unlike the pointers from nameBytes
// and value.
std::string CompiledView::name(std::size_t mainIndex) const {
  return std::string(reinterpret_cast<const char *>(nameBytes(mainIndex)), nameLength(mainIndex));
}

std::size_t CompiledView::valueCount(std::size_t mainIndex) const {
  return word(keywords_ + mainIndex * kKeywordBytes + 12);
}

// Here option counts within the keyword's own values and must be below valueCount(mainIndex); a
// larger one would reach the values of another keyword. *bytes points into the block and is not
// terminated.
void CompiledView::value(std::size_t mainIndex, std::size_t option, const char **bytes, std::size_t *length) const {
  std::size_t entry = values_ + (word(keywords_ + mainIndex * kKeywordBytes + 8) + option) * kValueBytes;
  *bytes = reinterpret_cast<const char *>(bytes_ + strings_ + word(entry));
  *length = word(entry + 4);
}

// Binary search over the sorted lookup, by exact bytes, so case matters. Returns the keyword's
// index in the given order, as name and value take it, or -1 when there is none.
long CompiledView::find(const char *name, std::size_t length) const {
  std::size_t low = 0, high = keywordCount_;
  const unsigned char *wanted = reinterpret_cast<const unsigned char *>(name);
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    std::uint32_t index = word(lookup_ + middle * kLookupBytes);
    int order = compare(index, wanted, length);
    if (order == 0) return static_cast<long>(index);
    // The order is that of the entry against the wanted name, so a negative one means the name can
    // only lie further on.
    if (order < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return -1;
}

}  // namespace platform_ppd
