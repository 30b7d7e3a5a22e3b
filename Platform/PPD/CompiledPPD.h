/*
 * CompiledPPD.h - the compiled form of a PPD: its main keywords and their
 * values, and its UI options (groups, options, choices, custom parameters,
 * constraints), in one contiguous block that holds no pointers, so that it
 * can be kept in a ticket's data item, written to a file and read back as
 * it is.  Format version 3: two sections, each under its own checksum, so
 * that a reader of the main keywords checks (and pays for) only theirs.
 *
 *   header      magic "CPPD\r\n\x1a\n", the main checksum (XXH3-64 of
 *               every byte after it up to the options section: the rest of
 *               the header and the main section), format version,
 *               byte-order mark, total length, keyword count, value count,
 *               the main strings' bytes, the options section's offset and
 *               length, its checksum (XXH3-64 of the section, seeded with a
 *               hash of the header's words that lay it out), the counts of
 *               groups, options, choices, parameters, pairs, constraints,
 *               members and resolvers, the language's string (96 bytes)
 *   main section:
 *   keywords    per main keyword, in main-index order: name offset and
 *               length, first value and value count (16 bytes each)
 *   lookup      the main indexes sorted by name, for a binary search
 *               (4 bytes each)
 *   values      per value: offset and length (8 bytes each)
 *   strings     the keywords' names' and values' bytes
 *   options section:
 *   groups      per group in file order, each group followed by its
 *               subgroups: name, text, parent group (or kNone), first
 *               option and option count (28 bytes each)
 *   options     per UI option, group by group in file order: keyword,
 *               text, group, kind (PPDUIKind), section (PPDSection),
 *               order (float bits), the default's keyword as the PPD
 *               gives it, the default choice as libcups marks it (or
 *               kNone), first choice, choice count, first parameter,
 *               parameter count, flags, the first option of the same
 *               keyword without regard to case (itself but for a repeat)
 *               (68 bytes each)
 *   choices     per choice, option by option: keyword, text, flags, its
 *               option (24 bytes each)
 *   parameters  per custom parameter, option by option, in order: name,
 *               text, type (ppd_cptype_t), order, minimum and maximum
 *               (an integer or float bits, as the type says) (32 bytes)
 *   pairs       the *UIConstraints and *NonUIConstraints pairs libcups
 *               keeps, in its order: their two members (8 bytes each)
 *   pair flags  a bit per pair, kConstraintInstallable (32 pairs a word)
 *   constraints the *cupsUIConstraints libcups keeps, in its order (after
 *               the pairs): the resolver's name, first member, member
 *               count, flags (20 bytes each)
 *   members     per member of those (4 bytes each)
 *   resolvers   per *cupsUIResolver: name and value (16 bytes each)
 *   strings     the options' texts and names, each text once
 *
 * A member is one word: the choice's index among all choices, or, for a
 * member on any choice of its option (held unless the choice marked is
 * None, Off or False), kMemberAnyChoice with the option's index.
 *
 * Every number is a 32-bit unsigned integer in the byte order of the
 * machine that made it (the mark tells); offsets count from the start of
 * their section's strings, a string is an offset and a length.  Groups,
 * options and parameters follow one another without gaps: group g's
 * options come right after group g-1's, and the same for choices and
 * parameters.  A section is read only after it has been checked whole:
 * check() checks the header, the main checksum and every offset, index and
 * count of the main section, the lookup sorted, and where the options
 * section lies; checkOptions() checks the header, that section's checksum
 * and every offset, index and count inside it, every kind, section and
 * type one there is, without reading the main section.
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
  kOptionCustom = 1,          /* it has custom values (*Custom<Option> True) */
  kOptionPageSize = 2,        /* PageSize or PageRegion (either stands for the page size in use) */
  kChoiceNamesPageSize = 1,   /* a PageSize or PageRegion choice that names one of the PPD's page sizes */
  kChoiceOff = 2,             /* None, Off or False: a member on any choice does not hold on it */
  kConstraintInstallable = 1, /* a member is an option of the InstallableOptions group */
  kMemberAnyChoice = 0x80000000u
};
/* The size of the header, which holds both sections' checksums. */
const std::size_t kCompiledHeaderBytes = 96;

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
    std::uint32_t sameName = 0; /* the first option of this keyword without regard to case */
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
    std::uint32_t option = 0, choice = kNone; /* choice within its option, kNone: any */
  };
  struct Pair {
    Member first, second;
    bool installable = false;
  };
  struct Resolver {
    std::string_view name, value;
  };
  std::string_view language;
  std::vector<Group> groups;
  std::vector<Option> options;
  std::vector<Choice> choices;
  std::vector<Param> params;
  std::vector<Pair> pairs;             /* the *UIConstraints pairs, before the constraints */
  std::vector<Constraint> constraints; /* the *cupsUIConstraints */
  std::vector<Member> members;
  std::vector<Resolver> resolvers;
};

/* Builds the block of keywords (in main-index order, names distinct, at
 * most kMaxMainKeywords) and options (laid out as checkOptions() wants
 * them); false when it would not fit 32-bit offsets, or there are more
 * than kMaxOptions options or choices. */
const std::size_t kMaxOptions = 0x7FFFFFFF;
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
  /* Checks the header and the main section whole, and where the options
   * section lies (with seal, its checksum as well); false with the reason
   * when it is not a compiled PPD of this format and byte order, whole. */
  bool check(const std::uint8_t *bytes, std::size_t length, std::string *reason, bool seal = false);
  /* Checks the header and the options section whole, not the main one:
   * the section's checksum (which covers the header's words that lay it
   * out), then every offset, index and count inside it.  The options'
   * reads below are for a view whose options are checked; its main
   * keywords are then not to be read (keywordCount() is 0). */
  bool checkOptions(const std::uint8_t *bytes, std::size_t length, std::string *reason);
  bool optionsChecked() const { return optionsChecked_; }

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
  /* The constraints: the pairs first, then the others, in libcups's order. */
  std::size_t pairCount() const { return counts_[kPairs]; }
  std::size_t constraintCount() const { return counts_[kPairs] + counts_[kConstraints]; }
  std::size_t resolverCount() const { return counts_[kResolvers]; }
  /* Field f (0-based, in 32-bit words) of record i of a table. */
  std::uint32_t group(std::size_t i, std::size_t f) const { return field(kGroups, i, f); }
  std::uint32_t option(std::size_t i, std::size_t f) const { return field(kOptions, i, f); }
  std::uint32_t choice(std::size_t i, std::size_t f) const { return field(kChoices, i, f); }
  std::uint32_t param(std::size_t i, std::size_t f) const { return field(kParams, i, f); }
  std::uint32_t resolver(std::size_t i, std::size_t f) const { return field(kResolvers, i, f); }
  /* Constraint k's members, resolver and flags. */
  std::size_t constraintMemberCount(std::size_t k) const {
    return k < counts_[kPairs] ? 2 : field(kConstraints, k - counts_[kPairs], kConstraintMemberCount);
  }
  /* Member m of constraint k, as one word (see memberOption(), memberChoice()). */
  std::uint32_t constraintMember(std::size_t k, std::size_t m) const {
    if (k < counts_[kPairs]) return field(kPairs, k, m);
    return field(kMembers, field(kConstraints, k - counts_[kPairs], kConstraintFirstMember) + m, 0);
  }
  BlockText constraintResolver(std::size_t k) const {
    if (k < counts_[kPairs]) return BlockText{reinterpret_cast<const char *>(bytes_ + optionStrings_), 0};
    return tableText(kConstraints, k - counts_[kPairs], kConstraintResolverName);
  }
  std::uint32_t constraintFlags(std::size_t k) const {
    if (k < counts_[kPairs]) return (field(kPairFlags, k / 32, 0) >> (k % 32)) & 1u;
    return field(kConstraints, k - counts_[kPairs], kConstraintFlags);
  }
  /* A member's option, and its choice's index among all choices (kNone:
   * any choice). */
  std::uint32_t memberOption(std::uint32_t member) const {
    return (member & kMemberAnyChoice) ? member & ~kMemberAnyChoice : choice(member, kChoiceOption);
  }
  static std::uint32_t memberChoice(std::uint32_t member) { return (member & kMemberAnyChoice) ? kNone : member; }
  /* The string whose offset is field f of record i of a table (its length
   * is field f + 1). */
  BlockText groupText(std::size_t i, std::size_t f) const { return tableText(kGroups, i, f); }
  BlockText optionText(std::size_t i, std::size_t f) const { return tableText(kOptions, i, f); }
  BlockText choiceText(std::size_t i, std::size_t f) const { return tableText(kChoices, i, f); }
  BlockText paramText(std::size_t i, std::size_t f) const { return tableText(kParams, i, f); }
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
    kOptionFlags,
    kOptionSameName
  };
  enum ChoiceField : std::size_t { kChoiceKeyword = 0, kChoiceText = 2, kChoiceFlags = 4, kChoiceOption };
  enum ParamField : std::size_t {
    kParamName = 0,
    kParamText = 2,
    kParamType = 4,
    kParamOrder,
    kParamMinimum,
    kParamMaximum
  };
  enum ConstraintField : std::size_t {
    kConstraintResolverName = 0,
    kConstraintFirstMember = 2,
    kConstraintMemberCount,
    kConstraintFlags
  };
  enum ResolverField : std::size_t { kResolverName = 0, kResolverValue = 2 };

private:
  enum Table : std::size_t {
    kGroups,
    kOptions,
    kChoices,
    kParams,
    kPairs,
    kPairFlags,
    kConstraints,
    kMembers,
    kResolvers,
    kTables
  };
  std::uint32_t word(std::size_t offset) const;
  std::uint32_t field(Table table, std::size_t i, std::size_t f) const;
  BlockText tableText(Table table, std::size_t i, std::size_t f) const;
  BlockText stringAt(std::size_t offsetAt) const;
  bool layout(const std::uint8_t *bytes, std::size_t length, std::string *reason, bool main, bool options);
  bool checkTables(std::string *why) const;
  const unsigned char *nameBytes(std::size_t mainIndex) const;
  std::size_t nameLength(std::size_t mainIndex) const;
  /* The order of keyword mainIndex's name against name[0..length), as memcmp. */
  int compare(std::size_t mainIndex, const unsigned char *name, std::size_t length) const;
  const std::uint8_t *bytes_ = nullptr;
  std::size_t length_ = 0;
  std::size_t keywordCount_ = 0;
  std::size_t keywords_ = 0, lookup_ = 0, values_ = 0, strings_ = 0, stringBytes_ = 0;
  std::size_t optionsAt_ = 0, optionStrings_ = 0, optionStringBytes_ = 0;
  std::size_t tables_[kTables] = {}, counts_[kTables] = {};
  bool optionsChecked_ = false;
};

}  // namespace platform_ppd

#endif
