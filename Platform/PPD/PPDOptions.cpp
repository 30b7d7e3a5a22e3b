// Platform/PPD/PPDOptions.cpp - the UI options of a parsed PPD, for the
// compiled form (see PPDOptions.h).
#include "PPD/PPDOptions.h"

#include <strings.h>

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

// libcups marks its PPD parser deprecated in favour of IPP queries; a PPD
// file on disk is exactly what this library reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

namespace platform_ppd {
namespace {

bool same(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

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
    index_.emplace(option, std::uint32_t(out_->options.size()));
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

  // Each option's first option of the same keyword without regard to case
  // (itself, but for a keyword the PPD repeats in another case).
  void nameOptions() {
    std::unordered_map<std::string, std::uint32_t> first;
    for (std::size_t o = 0; o < out_->options.size(); ++o) {
      std::string folded(out_->options[o].keyword);
      for (char &c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      out_->options[o].sameName = first.emplace(std::move(folded), std::uint32_t(o)).first->second;
    }
  }

  // The option libcups finds by keyword, or kNone.
  std::uint32_t optionNamed(const char *keyword) const {
    for (std::size_t o = 0; o < out_->options.size(); ++o)
      if (out_->options[o].keyword.size() == std::strlen(keyword) &&
          strncasecmp(out_->options[o].keyword.data(), keyword, out_->options[o].keyword.size()) == 0)
        return std::uint32_t(o);
    return kNone;
  }

  // The default choices as ppdMarkDefaults marks them, without its cost
  // (it tests every constraint as well): each option's *Default choice
  // in file order (PageRegion's not), by libcups's rules of marking: a
  // choice replaces the one before, InputSlot unmarks ManualFeed,
  // ManualFeed True unmarks InputSlot, AP_D_InputSlot unmarks InputSlot.
  void markDefaults() {
    std::uint32_t inputSlot = optionNamed("InputSlot"), manualFeed = optionNamed("ManualFeed");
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

  bool isInstallable(const char *option) const {
    if (installable_ == nullptr) return false;
    for (int o = 0; o < installable_->num_options; ++o)
      if (same(installable_->options[o].keyword, option)) return true;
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
    ppd_option_t *found;
    ppd_choice_t *chosen;
    if (strncasecmp(option, "Custom", 6) == 0 && same(choice, "True")) {
      found = ppdFindOption(ppd_, option + 6);
      chosen = ppdFindChoice(found, "Custom");
      // An old constraint's Custom member is never of an installable option.
      if (!oldStyle) r.installable = isInstallable(option + 6);
    } else {
      found = ppdFindOption(ppd_, option);
      chosen = ppdFindChoice(found, choice);
      r.installable = isInstallable(option);
    }
    if (found == nullptr || (chosen == nullptr && choice[0] != '\0')) return r;
    auto at = index_.find(found);
    if (at == index_.end()) return r;
    r.found = true;
    r.member.option = at->second;
    r.member.choice = chosen != nullptr ? std::uint32_t(chosen - found->choices) : kNone;
    return r;
  }

  // The names of a member, found in an open-addressed table by a hash of
  // their bytes taken as they are read (no second pass for their lengths).
  struct Slot {
    std::uint64_t hash = 0;
    const char *option = nullptr, *choice = nullptr;  // the parser's texts, or names_'s
    std::uint32_t optionLength = 0, choiceLength = 0;
    bool used = false, oldStyle = false;
    Resolved value;
  };
  static std::uint64_t hashName(const char *name, std::uint64_t hash, std::uint32_t *length) {
    const char *at = name;
    for (; *at != '\0'; ++at) hash = (hash ^ static_cast<unsigned char>(*at)) * 0x100000001b3ull;
    *length = std::uint32_t(at - name);
    return hash;
  }
  const Resolved &resolved(const char *option, const char *choice, bool oldStyle) {
    std::uint32_t optionLength, choiceLength;
    std::uint64_t hash = hashName(option, 0xcbf29ce484222325ull ^ (oldStyle ? 1u : 0u), &optionLength);
    hash = hashName(choice, (hash ^ 0xFF) * 0x100000001b3ull, &choiceLength);
    if (slots_.empty()) slots_.resize(1024);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::size_t(hash ^ (hash >> 29)) & mask;; at = (at + 1) & mask) {
      Slot &slot = slots_[at];
      if (!slot.used) break;
      if (slot.hash == hash && slot.optionLength == optionLength && slot.choiceLength == choiceLength &&
          slot.oldStyle == oldStyle && std::memcmp(slot.option, option, optionLength) == 0 &&
          std::memcmp(slot.choice, choice, choiceLength) == 0)
        return slot.value;
    }
    if (2 * (used_ + 1) > slots_.size()) {
      std::vector<Slot> old(slots_.size() * 2);
      old.swap(slots_);
      mask = slots_.size() - 1;
      for (const Slot &slot : old)
        if (slot.used) {
          std::size_t at = std::size_t(slot.hash ^ (slot.hash >> 29)) & mask;
          while (slots_[at].used) at = (at + 1) & mask;
          slots_[at] = slot;
        }
    }
    std::size_t at = std::size_t(hash ^ (hash >> 29)) & mask;
    while (slots_[at].used) at = (at + 1) & mask;
    Slot &slot = slots_[at];
    slot.used = true;
    slot.hash = hash;
    slot.option = option;
    slot.choice = choice;
    slot.optionLength = optionLength;
    slot.choiceLength = choiceLength;
    slot.oldStyle = oldStyle;
    slot.value = resolve(option, choice, oldStyle);
    ++used_;
    return slot.value;
  }

  void addOldConstraints() {
    out_->pairs.reserve(std::size_t(ppd_->num_consts));
    for (int i = 0; i < ppd_->num_consts; ++i) {
      ppd_const_t *pair = &ppd_->consts[i];
      // The PPD gives each constraint both ways round: of two in a row
      // that name each other, the first is dropped.
      if (i + 1 < ppd_->num_consts && same(pair[0].option1, pair[1].option2) &&
          same(pair[0].choice1, pair[1].choice2) && same(pair[0].option2, pair[1].option1) &&
          same(pair[0].choice2, pair[1].choice1))
        continue;
      OptionsSource::Pair kept;
      if (!member(pair->option1, pair->choice1, true, &kept.first, &kept.installable) ||
          !member(pair->option2, pair->choice2, true, &kept.second, &kept.installable))
        continue;
      out_->pairs.push_back(kept);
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
        names_.push_back(std::move(option));
        const std::string &optionName = names_.back();
        names_.push_back(std::move(choice));
        if (!member(optionName.c_str(), names_.back().c_str(), false, &entry, &installable)) {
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
  std::unordered_map<const ppd_option_t *, std::uint32_t> index_;
  // Member names resolved, by the names as given (the texts the parser's,
  // or a new constraint's names, kept in names_).
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::deque<std::string> names_;
};

}  // namespace

void collectOptions(ppd_file_t *ppd, OptionsSource *out) { Collector(ppd, out).run(); }

}  // namespace platform_ppd

#pragma GCC diagnostic pop
