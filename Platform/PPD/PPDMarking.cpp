// Platform/PPD/PPDMarking.cpp - marked choices and the constraints they set
// off, from the compiled form (see PPDMarking.h).
#include "PPD/PPDMarking.h"

#include <strings.h>

#include <algorithm>
#include <map>

namespace platform_ppd {
namespace {

using View = CompiledView;

// Names as libcups compares them: ASCII letters without regard to case.
bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, so "PAGESIZE" equals "PageSize", while bytes above 127 must match
    // exactly and the locale plays no part.
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && same(text.substr(0, start.size()), start);
}

bool isPageSizeKeyword(std::string_view keyword) { return same(keyword, "PageSize") || same(keyword, "PageRegion"); }

}  // namespace

// The special options are looked up once here, -1 standing for one the PPD lacks. The lookups come
// before markDefaults(), which reads pageSizeOption_.
Marking::Marking(const CompiledView &view) : view_(&view) {
  pageSizeOption_ = findOption("PageSize");
  pageRegionOption_ = findOption("PageRegion");
  inputSlotOption_ = findOption("InputSlot");
  manualFeedOption_ = findOption("ManualFeed");
  markDefaults();
}

std::string_view Marking::keyword(std::size_t option) const {
  return view_->optionText(option, View::kOptionKeyword).view();
}

// Choices of all options share one numbering: if an option's first choice is 12, its choice 3 is
// global choice 15. marked_ and pageSize_ use global numbers, first_ and later_ the option's own,
// so convert when moving between them.
std::size_t Marking::globalChoice(std::size_t option, std::size_t choice) const {
  return view_->option(option, View::kOptionFirstChoice) + choice;
}

std::string_view Marking::choiceKeyword(std::size_t option, std::size_t choice) const {
  return view_->choiceText(globalChoice(option, choice), View::kChoiceKeyword).view();
}

// The first option whose keyword matches wins; -1 means there is none.
long Marking::findOption(std::string_view name) const {
  for (std::size_t o = 0; o < view_->optionCount(); ++o)
    if (same(keyword(o), name)) return static_cast<long>(o);
  return -1;
}

void Marking::markDefaults() {
  // No allocation per option: only a PickMany option marked more than once
  // holds a list of its later marks.
  first_.assign(view_->optionCount(), kNone);
  // resize() keeps lists left from earlier marks, so each one is emptied as well.
  later_.resize(view_->optionCount());
  for (std::vector<std::uint32_t> &marks : later_) marks.clear();
  marked_.assign(view_->choiceCount(), false);
  pageSize_ = -1;
  for (std::size_t o = 0; o < view_->optionCount(); ++o) {
    std::uint32_t chosen = view_->option(o, View::kOptionDefaultChoice);
    if (chosen == kNone) continue;
    first_[o] = chosen;
    marked_[globalChoice(o, chosen)] = true;
  }
  // ppdMarkDefaults marks PageSize (never PageRegion): its choice names the page size.
  if (pageSizeOption_ >= 0 && first_[std::size_t(pageSizeOption_)] != kNone) {
    // pageSize_ stays -1 unless the default choice carries the flag that it names a page size.
    std::size_t c = globalChoice(std::size_t(pageSizeOption_), first_[std::size_t(pageSizeOption_)]);
    if (view_->choice(c, View::kChoiceFlags) & kChoiceNamesPageSize) pageSize_ = static_cast<long>(c);
  }
}

// Gives the oldest mark still standing, as the option's own choice number, or -1 when nothing is
// marked or the option is out of range.
long Marking::marked(std::size_t option) const {
  return option < first_.size() && first_[option] != kNone ? static_cast<long>(first_[option]) : -1;
}

bool Marking::isMarked(std::size_t option, std::size_t choice) const {
  return option < first_.size() && choice < view_->option(option, View::kOptionChoiceCount) &&
         marked_[globalChoice(option, choice)];
}

// Takes away the oldest mark only; the next one moves up. With first_ 4 and later_ {1, 6}, first_
// becomes 1 and later_ {6}. An option of -1 is accepted, so callers can pass a special option the
// PPD lacks.
void Marking::unmarkFirst(long option) {
  if (option < 0 || first_[std::size_t(option)] == kNone) return;
  std::size_t o = std::size_t(option);
  marked_[globalChoice(o, first_[o])] = false;
  if (later_[o].empty()) {
    first_[o] = kNone;
  } else {
    first_[o] = later_[o].front();
    later_[o].erase(later_[o].begin());
  }
}

bool Marking::mark(std::size_t option, std::size_t choice) {
  if (option >= view_->optionCount() || choice >= view_->option(option, View::kOptionChoiceCount)) return false;
  // Marking AP_D_InputSlot takes the mark off InputSlot, whichever choice is given.
  if (same(keyword(option), "AP_D_InputSlot")) unmarkFirst(inputSlotOption_);
  return markChoice(option, choice, choiceKeyword(option, choice));
}

bool Marking::mark(std::size_t option, std::string_view choice) {
  if (option >= view_->optionCount()) return false;
  if (same(keyword(option), "AP_D_InputSlot")) unmarkFirst(inputSlotOption_);
  std::size_t count = view_->option(option, View::kOptionChoiceCount);
  // A custom value is marked through the option's "Custom" choice: "Custom.612x792" and "{...}"
  // both look for "Custom". The value itself is not kept.
  bool custom = startsWith(choice, "Custom.") || (!choice.empty() && choice[0] == '{');
  std::string_view wanted = custom ? std::string_view("Custom") : choice;
  for (std::size_t c = 0; c < count; ++c)
    if (same(choiceKeyword(option, c), wanted)) return markChoice(option, c, wanted);
  return false;
}

// Both mark() overloads end here with the indices already checked. The keyword in given serves
// only to recognise ManualFeed's "True".
bool Marking::markChoice(std::size_t option, std::size_t choice, std::string_view given) {
  if (view_->option(option, View::kOptionKind) != 2 /* PickMany */) {
    // The old mark goes before the new one is set. In the other order, marking the same choice
    // again would clear the flag just set in marked_.
    unmarkFirst(static_cast<long>(option));
    std::string_view name = keyword(option);
    if (isPageSizeKeyword(name)) {
      std::size_t c = globalChoice(option, choice);
      pageSize_ = (view_->choice(c, View::kChoiceFlags) & kChoiceNamesPageSize) ? static_cast<long>(c) : -1;
      // PageSize and PageRegion displace each other, so the page size in use comes from whichever
      // was marked last.
      unmarkFirst(same(name, "PageSize") ? pageRegionOption_ : pageSizeOption_);
    } else if (same(name, "InputSlot")) {
      // Any InputSlot choice displaces ManualFeed, but ManualFeed displaces InputSlot only when
      // set to "True"; "False" leaves the slot marked.
      unmarkFirst(manualFeedOption_);
    } else if (same(name, "ManualFeed") && same(given, "True")) {
      unmarkFirst(inputSlotOption_);
    }
  }
  marked_[globalChoice(option, choice)] = true;
  // An option that is not PickMany normally has no mark left at this point, so later_ grows for
  // PickMany options.
  if (first_[option] == kNone)
    first_[option] = static_cast<std::uint32_t>(choice);
  else
    later_[option].push_back(static_cast<std::uint32_t>(choice));
  return true;
}

// Whether constraint member m (a member word) holds under the marking,
// with choice of option taken as marked when option >= 0 (libcups's test,
// case by case).  Names are compared as libcups compares them only where
// an index cannot tell: the page size in use against a PageSize or
// PageRegion choice, and a choice of the option tried against one of
// another option of its keyword.
bool Marking::memberHolds(std::uint32_t m, long option, long choice) const {
  std::uint32_t memberChoice = View::memberChoice(m);
  std::size_t memberOption = view_->memberOption(m);
  // Options that share a keyword carry the same kOptionSameName value, so trying one of them also
  // decides members that refer to another.
  bool tried = option >= 0 && view_->option(memberOption, View::kOptionSameName) ==
                                  view_->option(std::size_t(option), View::kOptionSameName);
  if (memberChoice != kNone) {
    if (view_->option(memberOption, View::kOptionFlags) & kOptionPageSize) {
      // Either option stands for the page size in use.
      std::string_view value;
      // A tried PageSize or PageRegion choice replaces the page size in use, even if the member
      // names the other option. Otherwise pageSize_ decides, and with no page size the member
      // cannot hold.
      if (option >= 0 && (view_->option(std::size_t(option), View::kOptionFlags) & kOptionPageSize)) {
        value = choiceKeyword(std::size_t(option), std::size_t(choice));
      } else if (pageSize_ >= 0) {
        value = view_->choiceText(std::size_t(pageSize_), View::kChoiceKeyword).view();
      } else {
        return false;
      }
      // A constraint names the plain "Custom" choice, so "Custom.612x792" is shortened before the
      // comparison.
      if (startsWith(value, "Custom.")) value = "Custom";
      return same(value, view_->choiceText(memberChoice, View::kChoiceKeyword).view());
    }
    if (tried) {
      // The tried choice stands in for the option's current marks, which are not consulted. Equal
      // global numbers settle it without comparing names.
      std::size_t triedChoice = globalChoice(std::size_t(option), std::size_t(choice));
      return triedChoice == memberChoice || same(view_->choiceText(triedChoice, View::kChoiceKeyword).view(),
                                                 view_->choiceText(memberChoice, View::kChoiceKeyword).view());
    }
    return marked_[memberChoice];
  }
  // A member without a choice holds for any choice not flagged kChoiceOff. For an option not being
  // tried, only its first mark counts.
  if (tried)
    return !(view_->choice(globalChoice(std::size_t(option), std::size_t(choice)), View::kChoiceFlags) & kChoiceOff);
  long first = marked(memberOption);
  return first >= 0 &&
         !(view_->choice(globalChoice(memberOption, std::size_t(first)), View::kChoiceFlags) & kChoiceOff);
}

// Returns the numbers of the constraints that hold, in ascending order. A negative option tests
// the marking as it stands; an option or choice out of range gives an empty list.
std::vector<std::uint32_t> Marking::active(long option, long choice) const {
  std::vector<std::uint32_t> found;
  if (option >= 0 && (std::size_t(option) >= view_->optionCount() || choice < 0 ||
                      std::size_t(choice) >= view_->option(std::size_t(option), View::kOptionChoiceCount)))
    return found;
  // The first pairs constraints have exactly two members, read directly as 0 and 1; those after
  // them are walked by their member count.
  const std::size_t pairs = view_->pairCount(), count = view_->constraintCount();
  for (std::size_t k = 0; k < pairs; ++k)
    if (memberHolds(view_->constraintMember(k, 0), option, choice) &&
        memberHolds(view_->constraintMember(k, 1), option, choice))
      found.push_back(static_cast<std::uint32_t>(k));
  for (std::size_t k = pairs; k < count; ++k) {
    bool holds = true;
    for (std::size_t m = 0, members = view_->constraintMemberCount(k); holds && m < members; ++m)
      holds = memberHolds(view_->constraintMember(k, m), option, choice);
    if (holds) found.push_back(static_cast<std::uint32_t>(k));
  }
  return found;
}

// Lists the other options, each with its own choice number, that take part in constraints set off
// by the tried choice. The map gives one entry per option in ascending order; if several
// constraints name an option, the last one decides its choice.
std::vector<std::pair<std::uint32_t, std::uint32_t>> Marking::conflicting(std::size_t option,
                                                                          std::size_t choice) const {
  std::map<std::uint32_t, std::uint32_t> byOption;
  if (option >= view_->optionCount()) return {};
  std::uint32_t tried = view_->option(option, View::kOptionSameName);
  for (std::uint32_t k : active(static_cast<long>(option), static_cast<long>(choice))) {
    for (std::size_t m = 0, members = view_->constraintMemberCount(k); m < members; ++m) {
      std::uint32_t word = view_->constraintMember(k, m);
      std::uint32_t memberOption = view_->memberOption(word);
      // Members of the tried keyword are the choice being tested, not something it conflicts with.
      if (view_->option(memberOption, View::kOptionSameName) == tried) continue;
      std::uint32_t memberChoice = View::memberChoice(word);
      // Back from the global number to the option's own: 15 less a first choice of 12 gives 3. A
      // member without a choice reports the option's first mark instead.
      if (memberChoice != kNone)
        byOption[memberOption] = memberChoice - view_->option(memberOption, View::kOptionFirstChoice);
      else if (marked(memberOption) >= 0)
        byOption[memberOption] = static_cast<std::uint32_t>(marked(memberOption));
    }
  }
  return std::vector<std::pair<std::uint32_t, std::uint32_t>>(byOption.begin(), byOption.end());
}

}  // namespace platform_ppd
