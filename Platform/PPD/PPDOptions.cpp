// Platform/PPD/PPDOptions.cpp - the UI options of a parsed PPD, for the
// compiled form (see PPDOptions.h).
#include "PPD/PPDOptions.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// libcups marks its PPD parser deprecated in favour of IPP queries; a PPD
// file on disk is exactly what this library reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>
#include <xxhash.h>

namespace platform_ppd {
namespace {

bool same(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// The same, quicker where names mostly differ from their first letter or
// are the same bytes: a constraint's names against its neighbour's.
bool sameName(const char *a, const char *b) {
  unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
  if ((x | 0x20) != (y | 0x20)) return false;
  return std::strcmp(a, b) == 0 || strcasecmp(a, b) == 0;
}

// As libcups's own test of white space in a constraint's value.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

class Collector {
public:
  Collector(ppd_file_t *ppd, OptionsSource *out) : ppd_(ppd), out_(out) {}

  void run() {
    cups_lang_t *language = cupsLangDefault();
    out_->language = language != nullptr ? language->language : "";
    for (int g = 0; g < ppd_->num_groups; ++g)
      if (same(ppd_->groups[g].name, "InstallableOptions")) {
        installable_ = &ppd_->groups[g];
        break;
      }
    for (int g = 0; g < ppd_->num_groups; ++g) {
      ppd_group_t *group = &ppd_->groups[g];
      std::uint32_t index = addGroup(group, kNone);
      if (group == installable_) installableIndex_ = index;
      for (int s = 0; s < group->num_subgroups; ++s) addGroup(&group->subgroups[s], index);
    }
    nameOptions();
    markDefaults();
    addOldConstraints();
    addNewConstraints();
    for (ppd_attr_t *attr = ppdFindAttr(ppd_, "cupsUIResolver", nullptr); attr != nullptr;
         attr = ppdFindNextAttr(ppd_, "cupsUIResolver", nullptr))
      out_->resolvers.push_back({attr->spec, attr->value != nullptr ? attr->value : ""});
  }

private:
  std::uint32_t addGroup(ppd_group_t *group, std::uint32_t parent) {
    std::uint32_t index = std::uint32_t(out_->groups.size());
    OptionsSource::Group record;
    record.name = group->name;
    record.text = group->text;
    record.parent = parent;
    record.firstOption = std::uint32_t(out_->options.size());
    record.optionCount = std::uint32_t(group->num_options);
    out_->groups.push_back(record);
    for (int o = 0; o < group->num_options; ++o) addOption(&group->options[o], index);
    return index;
  }

  void addOption(ppd_option_t *option, std::uint32_t group) {
    OptionsSource::Option record;
    record.keyword = option->keyword;
    record.text = option->text;
    record.defaultKeyword = option->defchoice;
    record.group = group;
    record.kind = std::uint32_t(option->ui);
    record.section = std::uint32_t(option->section);
    std::memcpy(&record.orderBits, &option->order, sizeof record.orderBits);
    record.firstChoice = std::uint32_t(out_->choices.size());
    record.choiceCount = std::uint32_t(option->num_choices);
    bool pageSize = same(option->keyword, "PageSize") || same(option->keyword, "PageRegion");
    if (pageSize) record.flags |= kOptionPageSize;
    for (int c = 0; c < option->num_choices; ++c) {
      ppd_choice_t *choice = &option->choices[c];
      OptionsSource::Choice entry;
      entry.keyword = choice->choice;
      entry.text = choice->text;
      if (pageSize && namesPageSize(choice->choice)) entry.flags |= kChoiceNamesPageSize;
      if (same(choice->choice, "None") || same(choice->choice, "Off") || same(choice->choice, "False"))
        entry.flags |= kChoiceOff;
      out_->choices.push_back(entry);
    }
    record.firstParam = std::uint32_t(out_->params.size());
    if (ppd_coption_t *custom = ppdFindCustomOption(ppd_, option->keyword)) {
      record.flags |= kOptionCustom;
      for (ppd_cparam_t *param = ppdFirstCustomParam(custom); param != nullptr; param = ppdNextCustomParam(custom)) {
        OptionsSource::Param entry;
        entry.name = param->name;
        entry.text = param->text;
        entry.type = std::uint32_t(param->type);
        entry.order = std::uint32_t(param->order);
        static_assert(sizeof(ppd_cplimit_t) == sizeof entry.minimum, "a limit is one 32-bit word");
        std::memcpy(&entry.minimum, &param->minimum, sizeof entry.minimum);
        std::memcpy(&entry.maximum, &param->maximum, sizeof entry.maximum);
        out_->params.push_back(entry);
      }
    }
    record.paramCount = std::uint32_t(out_->params.size()) - record.firstParam;
    out_->options.push_back(record);
  }

  static std::string folded(const char *name, std::size_t length) {
    std::string text(name, length);
    for (char &c : text)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
  }

  // Each option's first option of the same keyword without regard to case
  // (itself, but for a keyword the PPD repeats in another case): the one
  // libcups's ppdFindOption finds by that keyword, and whether any option
  // of that keyword is in the InstallableOptions group.
  void nameOptions() {
    byName_.reserve(out_->options.size());
    installableName_.assign(out_->options.size(), false);
    for (std::size_t o = 0; o < out_->options.size(); ++o) {
      OptionsSource::Option &option = out_->options[o];
      option.sameName =
          byName_.emplace(folded(option.keyword.data(), option.keyword.size()), std::uint32_t(o)).first->second;
      if (option.group == installableIndex_) installableName_[option.sameName] = true;
    }
  }

  // The option of keyword name, as ppdFindOption finds it, or kNone.
  std::uint32_t findOption(const char *name) const {
    auto found = byName_.find(folded(name, std::strlen(name)));
    return found == byName_.end() ? kNone : found->second;
  }

  // The choice of option named choice, as ppdFindChoice finds it (the first
  // of that name without regard to case), or kNone.
  std::uint32_t findChoice(std::uint32_t option, const char *choice) const {
    const OptionsSource::Option &o = out_->options[option];
    for (std::uint32_t c = 0; c < o.choiceCount; ++c)
      if (sameName(out_->choices[o.firstChoice + c].keyword.data(), choice)) return c;
    return kNone;
  }

  // The default choices as ppdMarkDefaults marks them, without its cost
  // (it tests every constraint as well): each option's *Default choice
  // in file order (PageRegion's not), by libcups's rules of marking: a
  // choice replaces the one before, InputSlot unmarks ManualFeed,
  // ManualFeed True unmarks InputSlot, AP_D_InputSlot unmarks InputSlot.
  void markDefaults() {
    std::uint32_t inputSlot = findOption("InputSlot"), manualFeed = findOption("ManualFeed");
    auto unmark = [&](std::uint32_t option) {
      if (option != kNone) out_->options[option].defaultChoice = kNone;
    };
    for (OptionsSource::Option &option : out_->options) {
      std::string_view wanted = option.defaultKeyword;
      // Keywords are the parser's NUL-terminated names.
      if (same(option.keyword.data(), "PageRegion")) continue;
      if (same(option.keyword.data(), "AP_D_InputSlot")) unmark(inputSlot);
      if ((wanted.size() >= 7 && strncasecmp(wanted.data(), "Custom.", 7) == 0) ||
          (!wanted.empty() && wanted[0] == '{'))
        wanted = "Custom";
      std::uint32_t found = kNone;
      for (std::uint32_t c = 0; c < option.choiceCount && found == kNone; ++c) {
        std::string_view keyword = out_->choices[option.firstChoice + c].keyword;
        if (keyword.size() == wanted.size() && strncasecmp(keyword.data(), wanted.data(), wanted.size()) == 0)
          found = c;
      }
      if (found == kNone) continue;
      if (option.kind == PPD_UI_PICKMANY) {
        if (option.defaultChoice == kNone) option.defaultChoice = found;
        continue;
      }
      option.defaultChoice = found;
      std::uint32_t self = std::uint32_t(&option - out_->options.data());
      if (self == inputSlot) unmark(manualFeed);
      if (self == manualFeed && wanted.size() == 4 && strncasecmp(wanted.data(), "True", 4) == 0) unmark(inputSlot);
    }
  }

  // libcups marks a page size by its name, whatever its case.
  bool namesPageSize(const char *choice) const {
    for (int s = 0; s < ppd_->num_sizes; ++s)
      if (same(ppd_->sizes[s].name, choice)) return true;
    return false;
  }

  // The member option/choice of a constraint, as libcups resolves it
  // ("CustomOption True" is option's Custom choice); false when the PPD
  // lacks the option, or the choice that is named.  Thousands of
  // constraints name a few hundred pairs: each pair of names is resolved
  // once, then found by its bytes (the same names resolve the same).
  bool member(const char *option, const char *choice, bool oldStyle, OptionsSource::Member *out, bool *installable) {
    const Resolved &r = resolved(option, choice, oldStyle);
    *installable = *installable || r.installable;
    *out = r.member;
    return r.found;
  }

  struct Resolved {
    bool found = false, installable = false;
    OptionsSource::Member member;
  };
  Resolved resolve(const char *option, const char *choice, bool oldStyle) const {
    Resolved r;
    std::uint32_t found, chosen;
    if (strncasecmp(option, "Custom", 6) == 0 && same(choice, "True")) {
      found = findOption(option + 6);
      chosen = found != kNone ? findChoice(found, "Custom") : kNone;
      // An old constraint's Custom member is never of an installable option.
      if (!oldStyle && found != kNone) r.installable = installableName_[found];
    } else {
      found = findOption(option);
      chosen = found != kNone ? findChoice(found, choice) : kNone;
      if (found != kNone) r.installable = installableName_[found];
    }
    if (found == kNone || (chosen == kNone && choice[0] != '\0')) return r;
    r.found = true;
    r.member.option = found;
    r.member.choice = chosen;
    return r;
  }

  // The names of a member, found in an open-addressed table by a hash of
  // their bytes.  The table keeps its own copy of the names (at most
  // PPD_MAX_NAME bytes each, as libcups cuts them), so that a lookup reads
  // only the table, not the constraint where the names were first seen.
  struct Key {
    char option[PPD_MAX_NAME], choice[PPD_MAX_NAME];
    std::uint8_t optionLength, choiceLength;
    bool oldStyle;
    Resolved value;
  };
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t key = 0;  // 1 + its index in keys_, 0: free
  };
  static std::uint64_t hashOf(const char *option, std::size_t optionLength, const char *choice,
                              std::size_t choiceLength, bool oldStyle) {
    return XXH3_64bits_withSeed(choice, choiceLength, XXH3_64bits_withSeed(option, optionLength, oldStyle ? 1u : 0u));
  }
  static std::size_t cut(const char *name) { return std::min<std::size_t>(std::strlen(name), PPD_MAX_NAME - 1); }
  const Resolved &resolved(const char *option, const char *choice, bool oldStyle) {
    std::size_t optionLength = cut(option), choiceLength = cut(choice);
    std::uint64_t hash = hashOf(option, optionLength, choice, choiceLength, oldStyle);
    if (slots_.empty()) slots_.resize(1024);
    std::size_t mask = slots_.size() - 1;
    std::size_t at = std::size_t(hash) & mask;
    for (; slots_[at].key != 0; at = (at + 1) & mask) {
      if (slots_[at].hash != hash) continue;
      const Key &key = keys_[slots_[at].key - 1];
      if (key.optionLength == optionLength && key.choiceLength == choiceLength && key.oldStyle == oldStyle &&
          std::memcmp(key.option, option, optionLength) == 0 && std::memcmp(key.choice, choice, choiceLength) == 0)
        return key.value;
    }
    Key key{};
    std::memcpy(key.option, option, optionLength);
    std::memcpy(key.choice, choice, choiceLength);
    key.optionLength = std::uint8_t(optionLength);
    key.choiceLength = std::uint8_t(choiceLength);
    key.oldStyle = oldStyle;
    key.value = resolve(key.option, key.choice, oldStyle);
    keys_.push_back(key);
    if (2 * keys_.size() > slots_.size()) {
      // Grown: every key placed again.
      slots_.assign(slots_.size() * 2, Slot());
      mask = slots_.size() - 1;
      for (std::size_t k = 0; k < keys_.size(); ++k) {
        const Key &placed = keys_[k];
        std::uint64_t placedHash =
            hashOf(placed.option, placed.optionLength, placed.choice, placed.choiceLength, placed.oldStyle);
        std::size_t place = std::size_t(placedHash) & mask;
        while (slots_[place].key != 0) place = (place + 1) & mask;
        slots_[place] = Slot{placedHash, std::uint32_t(k + 1)};
      }
    } else {
      slots_[at] = Slot{hash, std::uint32_t(keys_.size())};
    }
    return keys_.back().value;
  }

  void addOldConstraints() {
    const int count = ppd_->num_consts;
    out_->pairs.reserve(std::size_t(count));
    // The names of the last member resolved at each place: the constraints
    // of a PPD come in runs that share a member.
    const char *lastOption[2] = {"", ""}, *lastChoice[2] = {"", ""};
    Resolved last[2];
    for (int i = 0; i < count; ++i) {
      ppd_const_t *pair = &ppd_->consts[i];
      // The PPD gives each constraint both ways round: of two in a row
      // that name each other, the first is dropped.  (The choices are
      // compared first: they tell neighbours apart most often.)
      if (i + 1 < count && same(pair[0].choice2, pair[1].choice1) && same(pair[0].choice1, pair[1].choice2) &&
          same(pair[0].option2, pair[1].option1) && same(pair[0].option1, pair[1].option2))
        continue;
      OptionsSource::Pair kept;
      const char *names[2][2] = {{pair->option1, pair->choice1}, {pair->option2, pair->choice2}};
      bool whole = true;
      for (int m = 0; m < 2 && whole; ++m) {
        if (std::strcmp(names[m][0], lastOption[m]) != 0 || std::strcmp(names[m][1], lastChoice[m]) != 0) {
          last[m] = resolved(names[m][0], names[m][1], true);
          lastOption[m] = names[m][0];
          lastChoice[m] = names[m][1];
        }
        kept.installable = kept.installable || last[m].installable;
        (m == 0 ? kept.first : kept.second) = last[m].member;
        whole = last[m].found;
      }
      if (whole) out_->pairs.push_back(kept);
    }
  }

  void addNewConstraints() {
    std::vector<OptionsSource::Member> members;
    for (ppd_attr_t *attr = ppdFindAttr(ppd_, "cupsUIConstraints", nullptr); attr != nullptr;
         attr = ppdFindNextAttr(ppd_, "cupsUIConstraints", nullptr)) {
      if (attr->value == nullptr || std::strchr(attr->value, '*') == nullptr) continue;
      members.clear();
      bool installable = false, whole = true;
      for (const char *at = std::strchr(attr->value, '*'); at != nullptr; at = std::strchr(at, '*')) {
        // "*Option Choice" or "*Option", each name cut as libcups cuts it.
        std::string option, choice;
        for (++at; *at != '\0' && !isSpace(*at); ++at)
          if (option.size() < PPD_MAX_NAME - 1) option += *at;
        while (isSpace(*at)) ++at;
        if (*at != '*')
          for (; *at != '\0' && !isSpace(*at); ++at)
            if (choice.size() < PPD_MAX_NAME - 1) choice += *at;
        OptionsSource::Member entry;
        if (!member(option.c_str(), choice.c_str(), false, &entry, &installable)) {
          whole = false;
          break;
        }
        members.push_back(entry);
      }
      if (!whole) continue;
      OptionsSource::Constraint record;
      record.resolver = attr->spec;
      record.firstMember = std::uint32_t(out_->members.size());
      record.memberCount = std::uint32_t(members.size());
      record.flags = installable ? std::uint32_t(kConstraintInstallable) : 0u;
      out_->constraints.push_back(record);
      out_->members.insert(out_->members.end(), members.begin(), members.end());
    }
  }

  ppd_file_t *ppd_;
  OptionsSource *out_;
  ppd_group_t *installable_ = nullptr;
  std::uint32_t installableIndex_ = kNone;                 // the InstallableOptions group among the groups gathered
  std::unordered_map<std::string, std::uint32_t> byName_;  // folded keyword -> its first option
  std::vector<bool> installableName_;                      // per first option of a keyword
  // Member names resolved, by their bytes.
  std::vector<Slot> slots_;
  std::vector<Key> keys_;
};

}  // namespace

void collectOptions(ppd_file_t *ppd, OptionsSource *out) { Collector(ppd, out).run(); }

}  // namespace platform_ppd

#pragma GCC diagnostic pop
