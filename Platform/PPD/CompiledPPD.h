/*
 * CompiledPPD.h - the compiled form of a PPD: its main keywords and their
 * values, and its UI options (groups, options, choices, custom parameters,
 * constraints), in one contiguous block that holds no pointers, so that it
 * can be kept in a ticket's data item, written to a file and read back as
 * it is.
 *
 *   header      magic "CPPD\r\n\x1a\n", checksum (XXH3-64 of every byte
 *               after it), format version, byte-order mark, total length,
 *               keyword count, value count, string bytes, group, option,
 *               choice, parameter, constraint, member and resolver counts,
 *               the language's string (76 bytes)
 *   keywords    per main keyword, in main-index order: name offset and
 *               length, first value and value count (16 bytes each)
 *   lookup      the main indexes sorted by name, for a binary search
 *               (4 bytes each)
 *   values      per value: offset and length (8 bytes each)
 *   groups      per group in file order, each group followed by its
 *               subgroups: name, text, parent group (or kNone), first
 *               option and option count (28 bytes each)
 *   options     per UI option, group by group in file order: keyword,
 *               text, group, kind (PPDUIKind), section (PPDSection),
 *               order (float bits), the default's keyword as the PPD
 *               gives it, the default choice as libcups marks it (or
 *               kNone), first choice, choice count, first parameter,
 *               parameter count, flags (64 bytes each)
 *   choices     per choice, option by option: keyword, text, flags
 *               (20 bytes each)
 *   parameters  per custom parameter, option by option, in order: name,
 *               text, type (ppd_cptype_t), order, minimum and maximum
 *               (an integer or float bits, as the type says) (32 bytes)
 *   constraints per constraint, as libcups keeps them (*UIConstraints and
 *               *NonUIConstraints pairs, then *cupsUIConstraints): its
 *               resolver's name, first member, member count, flags
 *               (20 bytes each)
 *   members     per constraint member: option (the low 16 bits) and
 *               choice (the high 16 bits, 0xFFFF: any choice but None,
 *               Off or False) (4 bytes each)
 *   resolvers   per *cupsUIResolver: name and value (16 bytes each)
 *   strings     the names', values' and texts' bytes
 *
 * Every number is a 32-bit unsigned integer in the byte order of the
 * machine that made it (the mark tells); offsets count from the start of
 * the strings, a string is an offset and a length.  Groups, options and
 * parameters follow one another without gaps: group g's options come
 * right after group g-1's, and the same for choices and parameters.  A
 * block is used only after check() has found it whole: its version, mark
 * and length, its checksum, every offset, index and count inside the block,
 * the lookup sorted, every kind, section and type one there is.
 *
 * The texts are the PPD's own in one language, the one libcups localizes
 * to (ppdLocalize, for the locale of messages): the block names it, and a
 * cache of compiled PPDs keeps one per language.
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
/* No group, no default choice, no choice of a constraint's member. */
const std::uint32_t kNone = 0xFFFFFFFFu;

/* Flags of an option, a choice and a constraint. */
enum : std::uint32_t {
  kOptionCustom = 1,         /* it has custom values (*Custom<Option> True) */
  kChoiceNamesPageSize = 1,  /* a PageSize or PageRegion choice that names one of the PPD's page sizes */
  kConstraintInstallable = 1 /* a member is an option of the InstallableOptions group */
};

/* A main keyword as the parser holds it: the texts stay the parser's and
 * must outlive the build. */
struct MainKeyword {
  std::string_view name;
  std::vector<std::string_view> values; /* appearances in file order, or an option's choice codes */
};

/* The UI options as the parser holds them (texts the parser's). */
struct OptionsSource {
  struct Group {
    std::string_view name, text;
    std::uint32_t parent = kNone, firstOption = 0, optionCount = 0;
  };
  struct Option {
    std::string_view keyword, text, defaultKeyword;
    std::uint32_t group = 0, kind = 0, section = 0, orderBits = 0, defaultChoice = kNone;
    std::uint32_t firstChoice = 0, choiceCount = 0, firstParam = 0, paramCount = 0, flags = 0;
  };
  struct Choice {
    std::string_view keyword, text;
    std::uint32_t flags = 0;
  };
  struct Param {
    std::string_view name, text;
    std::uint32_t type = 0, order = 0, minimum = 0, maximum = 0;
  };
  struct Constraint {
    std::string_view resolver;
    std::uint32_t firstMember = 0, memberCount = 0, flags = 0;
  };
  struct Member {
    std::uint32_t option = 0, choice = kNone;
  };
  struct Resolver {
    std::string_view name, value;
  };
  std::string_view language;
  std::vector<Group> groups;
  std::vector<Option> options;
  std::vector<Choice> choices;
  std::vector<Param> params;
  std::vector<Constraint> constraints;
  std::vector<Member> members;
  std::vector<Resolver> resolvers;
};

/* Builds the block of keywords (in main-index order, names distinct, at
 * most kMaxMainKeywords) and options (laid out as check() wants them);
 * false when it would not fit 32-bit offsets, or a constraint's member
 * names an option or choice past 0xFFFE. */
bool compiledBuild(const std::vector<MainKeyword> &keywords, const OptionsSource &options,
                   std::vector<std::uint8_t> *block);

/* A string of the block, read in place. */
struct BlockText {
  const char *bytes = nullptr;
  std::size_t length = 0;
  std::string_view view() const { return std::string_view(bytes, length); }
};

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

  /* The options' part; every index below must be in range. */
  BlockText language() const;
  std::size_t groupCount() const { return counts_[kGroups]; }
  std::size_t optionCount() const { return counts_[kOptions]; }
  std::size_t choiceCount() const { return counts_[kChoices]; }
  std::size_t paramCount() const { return counts_[kParams]; }
  std::size_t constraintCount() const { return counts_[kConstraints]; }
  std::size_t memberCount() const { return counts_[kMembers]; }
  std::size_t resolverCount() const { return counts_[kResolvers]; }
  /* Field f (0-based, in 32-bit words) of record i of a table. */
  std::uint32_t group(std::size_t i, std::size_t f) const { return field(kGroups, i, f); }
  std::uint32_t option(std::size_t i, std::size_t f) const { return field(kOptions, i, f); }
  std::uint32_t choice(std::size_t i, std::size_t f) const { return field(kChoices, i, f); }
  std::uint32_t param(std::size_t i, std::size_t f) const { return field(kParams, i, f); }
  std::uint32_t constraint(std::size_t i, std::size_t f) const { return field(kConstraints, i, f); }
  /* A member is one word: its option (low half) and choice (high half,
   * 0xFFFF for none), given as kMemberOption and kMemberChoice (kNone). */
  std::uint32_t member(std::size_t i, std::size_t f) const {
    std::uint32_t packed = field(kMembers, i, 0);
    if (f == kMemberOption) return packed & 0xFFFFu;
    return (packed >> 16) == 0xFFFFu ? kNone : packed >> 16;
  }
  std::uint32_t resolver(std::size_t i, std::size_t f) const { return field(kResolvers, i, f); }
  /* The string whose offset is field f of record i of a table (its length
   * is field f + 1). */
  BlockText groupText(std::size_t i, std::size_t f) const { return tableText(kGroups, i, f); }
  BlockText optionText(std::size_t i, std::size_t f) const { return tableText(kOptions, i, f); }
  BlockText choiceText(std::size_t i, std::size_t f) const { return tableText(kChoices, i, f); }
  BlockText paramText(std::size_t i, std::size_t f) const { return tableText(kParams, i, f); }
  BlockText constraintText(std::size_t i, std::size_t f) const { return tableText(kConstraints, i, f); }
  BlockText resolverText(std::size_t i, std::size_t f) const { return tableText(kResolvers, i, f); }

  /* The fields of the records (word numbers). */
  enum GroupField : std::size_t {
    kGroupName = 0,
    kGroupText = 2,
    kGroupParent = 4,
    kGroupFirstOption,
    kGroupOptionCount
  };
  enum OptionField : std::size_t {
    kOptionKeyword = 0,
    kOptionText = 2,
    kOptionGroup = 4,
    kOptionKind,
    kOptionSection,
    kOptionOrder,
    kOptionDefaultKeyword,
    kOptionDefaultChoice = 10,
    kOptionFirstChoice,
    kOptionChoiceCount,
    kOptionFirstParam,
    kOptionParamCount,
    kOptionFlags
  };
  enum ChoiceField : std::size_t { kChoiceKeyword = 0, kChoiceText = 2, kChoiceFlags = 4 };
  enum ParamField : std::size_t {
    kParamName = 0,
    kParamText = 2,
    kParamType = 4,
    kParamOrder,
    kParamMinimum,
    kParamMaximum
  };
  enum ConstraintField : std::size_t {
    kConstraintResolver = 0,
    kConstraintFirstMember = 2,
    kConstraintMemberCount,
    kConstraintFlags
  };
  enum MemberField : std::size_t { kMemberOption = 0, kMemberChoice };
  enum ResolverField : std::size_t { kResolverName = 0, kResolverValue = 2 };

private:
  enum Table : std::size_t { kGroups, kOptions, kChoices, kParams, kConstraints, kMembers, kResolvers, kTables };
  std::uint32_t word(std::size_t offset) const;
  std::uint32_t field(Table table, std::size_t i, std::size_t f) const;
  BlockText tableText(Table table, std::size_t i, std::size_t f) const;
  BlockText stringAt(std::size_t offsetAt) const;
  bool checkOptions(std::string *why) const;
  const unsigned char *nameBytes(std::size_t mainIndex) const;
  std::size_t nameLength(std::size_t mainIndex) const;
  /* The order of keyword mainIndex's name against name[0..length), as memcmp. */
  int compare(std::size_t mainIndex, const unsigned char *name, std::size_t length) const;
  const std::uint8_t *bytes_ = nullptr;
  std::size_t keywordCount_ = 0;
  std::size_t keywords_ = 0, lookup_ = 0, values_ = 0, strings_ = 0, stringBytes_ = 0;
  std::size_t tables_[kTables] = {}, counts_[kTables] = {};
};

}  // namespace platform_ppd

#endif
