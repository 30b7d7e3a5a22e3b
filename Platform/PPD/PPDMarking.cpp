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

// A member on any choice of its option holds unless the choice is one of these.
bool isOff(std::string_view choice) { return same(choice, "None") || same(choice, "Off") || same(choice, "False"); }

bool isPageSizeKeyword(std::string_view keyword) { return same(keyword, "PageSize") || same(keyword, "PageRegion"); }

}  // namespace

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

std::size_t Marking::globalChoice(std::size_t option, std::size_t choice) const {
  return view_->option(option, View::kOptionFirstChoice) + choice;
}

std::string_view Marking::choiceKeyword(std::size_t option, std::size_t choice) const {
  return view_->choiceText(globalChoice(option, choice), View::kChoiceKeyword).view();
}

long Marking::findOption(std::string_view name) const {
  for (std::size_t o = 0; o < view_->optionCount(); ++o)
    if (same(keyword(o), name)) return static_cast<long>(o);
  return -1;
}

void Marking::markDefaults() {
  order_.assign(view_->optionCount(), {});
  marked_.assign(view_->choiceCount(), false);
  pageSize_ = -1;
  for (std::size_t o = 0; o < view_->optionCount(); ++o) {
    std::uint32_t chosen = view_->option(o, View::kOptionDefaultChoice);
    if (chosen == kNone) continue;
    order_[o].push_back(chosen);
    marked_[globalChoice(o, chosen)] = true;
  }
  // ppdMarkDefaults marks PageSize (never PageRegion): its choice names the page size.
  if (pageSizeOption_ >= 0 && !order_[std::size_t(pageSizeOption_)].empty()) {
    std::size_t c = globalChoice(std::size_t(pageSizeOption_), order_[std::size_t(pageSizeOption_)].front());
    if (view_->choice(c, View::kChoiceFlags) & kChoiceNamesPageSize) pageSize_ = static_cast<long>(c);
  }
}

long Marking::marked(std::size_t option) const {
  return option < order_.size() && !order_[option].empty() ? static_cast<long>(order_[option].front()) : -1;
}

bool Marking::isMarked(std::size_t option, std::size_t choice) const {
  return option < order_.size() && choice < view_->option(option, View::kOptionChoiceCount) &&
         marked_[globalChoice(option, choice)];
}

void Marking::unmarkFirst(long option) {
  if (option < 0 || order_[std::size_t(option)].empty()) return;
  std::vector<std::uint32_t> &chosen = order_[std::size_t(option)];
  marked_[globalChoice(std::size_t(option), chosen.front())] = false;
  chosen.erase(chosen.begin());
}

bool Marking::mark(std::size_t option, std::size_t choice) {
  if (option >= view_->optionCount() || choice >= view_->option(option, View::kOptionChoiceCount)) return false;
  if (same(keyword(option), "AP_D_InputSlot")) unmarkFirst(inputSlotOption_);
  return markChoice(option, choice, choiceKeyword(option, choice));
}

bool Marking::mark(std::size_t option, std::string_view choice) {
  if (option >= view_->optionCount()) return false;
  if (same(keyword(option), "AP_D_InputSlot")) unmarkFirst(inputSlotOption_);
  std::size_t count = view_->option(option, View::kOptionChoiceCount);
  bool custom = startsWith(choice, "Custom.") || (!choice.empty() && choice[0] == '{');
  std::string_view wanted = custom ? std::string_view("Custom") : choice;
  for (std::size_t c = 0; c < count; ++c)
    if (same(choiceKeyword(option, c), wanted)) return markChoice(option, c, wanted);
  return false;
}

bool Marking::markChoice(std::size_t option, std::size_t choice, std::string_view given) {
  if (view_->option(option, View::kOptionKind) != 2 /* PickMany */) {
    unmarkFirst(static_cast<long>(option));
    std::string_view name = keyword(option);
    if (isPageSizeKeyword(name)) {
      std::size_t c = globalChoice(option, choice);
      pageSize_ = (view_->choice(c, View::kChoiceFlags) & kChoiceNamesPageSize) ? static_cast<long>(c) : -1;
      unmarkFirst(same(name, "PageSize") ? pageRegionOption_ : pageSizeOption_);
    } else if (same(name, "InputSlot")) {
      unmarkFirst(manualFeedOption_);
    } else if (same(name, "ManualFeed") && same(given, "True")) {
      unmarkFirst(inputSlotOption_);
    }
  }
  marked_[globalChoice(option, choice)] = true;
  order_[option].push_back(static_cast<std::uint32_t>(choice));
  return true;
}

// Whether constraint member m holds under the marking, with choice of
// option taken as marked when option >= 0 (libcups's test, case by case).
bool Marking::memberHolds(std::size_t m, long option, long choice) const {
  std::size_t memberOption = view_->member(m, View::kMemberOption);
  std::uint32_t memberChoice = view_->member(m, View::kMemberChoice);
  bool tried = option >= 0;
  std::string_view name = keyword(memberOption);
  if (memberChoice != kNone) {
    std::string_view wanted = choiceKeyword(memberOption, memberChoice);
    if (isPageSizeKeyword(name)) {
      // Either option stands for the page size in use.
      std::string_view value;
      if (tried && isPageSizeKeyword(keyword(std::size_t(option)))) {
        value = choiceKeyword(std::size_t(option), std::size_t(choice));
      } else if (pageSize_ >= 0) {
        value = view_->choiceText(std::size_t(pageSize_), View::kChoiceKeyword).view();
      } else {
        return false;
      }
      if (startsWith(value, "Custom.")) value = "Custom";
      return same(value, wanted);
    }
    if (tried && same(keyword(std::size_t(option)), name))
      return same(choiceKeyword(std::size_t(option), std::size_t(choice)), wanted);
    return marked_[globalChoice(memberOption, memberChoice)];
  }
  if (tried && same(keyword(std::size_t(option)), name))
    return !isOff(choiceKeyword(std::size_t(option), std::size_t(choice)));
  long first = marked(memberOption);
  return first >= 0 && !isOff(choiceKeyword(memberOption, std::size_t(first)));
}

std::vector<std::uint32_t> Marking::active(long option, long choice) const {
  std::vector<std::uint32_t> found;
  if (option >= 0 && (std::size_t(option) >= view_->optionCount() || choice < 0 ||
                      std::size_t(choice) >= view_->option(std::size_t(option), View::kOptionChoiceCount)))
    return found;
  for (std::size_t k = 0; k < view_->constraintCount(); ++k) {
    std::size_t first = view_->constraint(k, View::kConstraintFirstMember),
                count = view_->constraint(k, View::kConstraintMemberCount);
    bool holds = true;
    for (std::size_t m = first; holds && m < first + count; ++m) holds = memberHolds(m, option, choice);
    if (holds) found.push_back(static_cast<std::uint32_t>(k));
  }
  return found;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> Marking::conflicting(std::size_t option,
                                                                          std::size_t choice) const {
  std::map<std::uint32_t, std::uint32_t> byOption;
  std::string_view tried = option < view_->optionCount() ? keyword(option) : std::string_view();
  for (std::uint32_t k : active(static_cast<long>(option), static_cast<long>(choice))) {
    std::size_t first = view_->constraint(k, View::kConstraintFirstMember),
                count = view_->constraint(k, View::kConstraintMemberCount);
    for (std::size_t m = first; m < first + count; ++m) {
      std::uint32_t memberOption = view_->member(m, View::kMemberOption);
      if (same(keyword(memberOption), tried)) continue;
      std::uint32_t memberChoice = view_->member(m, View::kMemberChoice);
      if (memberChoice != kNone)
        byOption[memberOption] = memberChoice;
      else if (marked(memberOption) >= 0)
        byOption[memberOption] = static_cast<std::uint32_t>(marked(memberOption));
    }
  }
  return std::vector<std::pair<std::uint32_t, std::uint32_t>>(byOption.begin(), byOption.end());
}

}  // namespace platform_ppd
