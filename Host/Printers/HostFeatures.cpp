// Host/Printers/HostFeatures.cpp - the PPD options of the Printer Features pane.
#include "HostFeatures.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HostMessage.h"
#include "HostText.h"

namespace {

// The text comes with its length and is copied by it; a null pointer is replaced by an empty
// literal, because std::string cannot be built from null.
std::string str(PlatformPPDText text) { return std::string(text.bytes ? text.bytes : "", text.length); }

bool same(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// libcups's duplex options, in the order it looks for them.
const char *const kDuplexOptions[] = {"Duplex", "JCLDuplex", "EFDuplex", "EFDuplexing", "KD03Duplex"};

// A number, all of text; false for anything else.
bool number(const std::string &text, double *out) {
  // Empty text must be refused here: strtod would read nothing and stop at the terminator, which
  // the test below would take for a complete read of 0.
  if (text.empty() || text.size() > 32) return false;
  char *end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // Anything left after the number ("12x") refuses it, and so do "inf", "nan" and a value that
  // overflows a double, which would otherwise reach the range checks.
  if (!end || *end != '\0' || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// "%g" without the locale's decimal comma.
std::string shown(double value) {
  // %g keeps six significant digits, so 612 stays "612" and 595.27559 becomes "595.276".
  char text[40];
  std::snprintf(text, sizeof text, "%g", value);
  for (char *c = text; *c; ++c)
    if (*c == ',') *c = '.';
  return text;
}

// A length with its unit (none for points; in, cm, mm, ft, m), in points.
bool points(const std::string &text, double *out) {
  // The order matters: "m" comes last because "cm" and "mm" end in it too. Tried first, it would
  // cut "21cm" to "21c", which is no number. With this order 21cm gives 595.276 points, and 8.5in
  // gives 612.
  const struct {
    const char *unit;
    double scale;
  } kUnits[] = {{"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"ft", 864.0}, {"m", 72.0 / 0.0254}};
  for (const auto &unit : kUnits) {
    std::size_t n = std::strlen(unit.unit);
    // The text must be longer than the unit, so a bare "in" matches no unit and then fails as a
    // plain number.
    if (text.size() > n && text.compare(text.size() - n, n, unit.unit) == 0) {
      double value = 0;
      if (!number(text.substr(0, text.size() - n), &value)) return false;
      *out = value * unit.scale;
      return true;
    }
  }
  return number(text, out);
}

}  // namespace

// Compares without regard to case. The empty result for any other choice matters to both users:
// value() passes over such a choice, and choiceFor() turns it into an error.
std::string hostSidesOfDuplexChoice(const std::string &choice) {
  if (same(choice, "None") || same(choice, "False")) return "one-sided";
  if (same(choice, "DuplexNoTumble") || same(choice, "LongEdge") || same(choice, "Top")) return "two-sided-long-edge";
  if (same(choice, "DuplexTumble") || same(choice, "ShortEdge") || same(choice, "Bottom"))
    return "two-sided-short-edge";
  return std::string();
}

// Copies the PPD's groups, options, choices and parameters out once, so that the lookups work on
// options_ alone. An option's place in options_ is also its index in the PPD, and conflicts() uses
// it as such in both directions.
HostFeatures::HostFeatures(const HostCompiledPPD &compiled) {
  // After a failed open ref_ is null and options_ stays empty; conflicts() tests ref_ before it
  // asks for a marking.
  if (!compiled || PlatformPPDOptionsOpen(compiled.get(), &ref_, nullptr) != noErr) {
    ref_ = nullptr;
    return;
  }
  for (UInt32 g = 0; g < PlatformPPDOptionsGetGroupCount(ref_); ++g) {
    PlatformPPDGroup group{};
    if (!PlatformPPDOptionsGetGroup(ref_, g, &group)) continue;
    groups_.push_back({str(group.name), str(group.text), group.parent});
  }
  std::string duplex;
  // The first name of kDuplexOptions that the PPD has wins, whatever the PPD's own order. Only
  // that option becomes `sides`; another of these names in the same PPD stays an ordinary option.
  for (const char *name : kDuplexOptions)
    if (duplex.empty() && PlatformPPDOptionsFindOption(ref_, name) >= 0) duplex = name;
  for (UInt32 o = 0; o < PlatformPPDOptionsGetOptionCount(ref_); ++o) {
    PlatformPPDOption option{};
    // Stops instead of skipping: a gap would shift the later options away from their PPD indexes,
    // and the marking would then set the wrong ones.
    if (!PlatformPPDOptionsGetOption(ref_, o, &option)) break;
    HostFeatureOption mine;
    mine.keyword = str(option.keyword);
    mine.text = str(option.text);
    if (mine.text.empty()) mine.text = mine.keyword;
    mine.kind = option.kind;
    mine.group = option.group;
    mine.defaultChoice = option.defaultChoice;
    mine.custom = option.custom;
    for (UInt32 c = 0; c < option.choiceCount; ++c) {
      PlatformPPDChoice choice{};
      // Stops for the same reason: defaultChoice and the choices the marking reports are indexes
      // into this list.
      if (!PlatformPPDOptionsGetChoice(ref_, o, c, &choice)) break;
      HostFeatureChoice entry{str(choice.keyword), str(choice.text)};
      if (entry.text.empty()) entry.text = entry.keyword;
      mine.choices.push_back(entry);
    }
    bool pageSize = same(mine.keyword, "PageSize") || same(mine.keyword, "PageRegion");
    for (UInt32 p = 0; p < option.paramCount; ++p) {
      PlatformPPDCustomParam param{};
      if (!PlatformPPDOptionsGetCustomParam(ref_, o, p, &param)) break;
      HostFeatureParam entry{str(param.name), str(param.text), param.type, param.minimum, param.maximum};
      if (entry.text.empty()) entry.text = entry.name;
      // checkCustom() demands a value for each parameter kept here, so leaving out a page size's
      // others lets Custom.WIDTHxHEIGHT be enough.
      if (!pageSize || same(entry.name, "Width") || same(entry.name, "Height")) mine.params.push_back(entry);
    }
    if (pageSize) {
      mine.choiceName = "media";
      mine.shown = same(mine.keyword, "PageSize");
      // The option is not yet added, so the current size is the index it is about to get.
      if (!mine.shown) pageSizeAlias_.push_back(options_.size());
    } else if (!duplex.empty() && same(mine.keyword, duplex.c_str())) {
      mine.choiceName = "sides";
      mine.shown = false;
    } else {
      // The comparison ignores case, so a PPD that spells it "inputslot" still gives the one fixed
      // name.
      mine.choiceName = same(mine.keyword, "InputSlot") ? "InputSlot" : mine.keyword;
    }
    options_.push_back(mine);
  }
}

HostFeatures::~HostFeatures() { PlatformPPDOptionsClose(ref_); }

int HostFeatures::find(const std::string &keyword) const {
  for (std::size_t o = 0; o < options_.size(); ++o)
    if (same(options_[o].keyword, keyword.c_str())) return int(o);
  return -1;
}

int HostFeatures::findChoice(const HostFeatureOption &option, const std::string &keyword) const {
  for (std::size_t c = 0; c < option.choices.size(); ++c)
    if (same(option.choices[c].keyword, keyword.c_str())) return int(c);
  return -1;
}

// For the duplex option the stored IPP keyword is turned back into a PPD choice:
// two-sided-long-edge finds the first choice such as DuplexNoTumble or LongEdge. When no choice
// maps to it the result is empty, as if nothing had been chosen.
std::string HostFeatures::value(const HostPrintChoices &choices, std::size_t o) const {
  const HostFeatureOption &option = options_[o];
  std::string value = choices.value(option.choiceName);
  if (option.choiceName != "sides" || value.empty()) return value;
  // The duplex option's first choice that libcups maps to that sides.
  for (const HostFeatureChoice &choice : option.choices)
    if (hostSidesOfDuplexChoice(choice.keyword) == value) return choice.keyword;
  return std::string();
}

SInt32 HostFeatures::chosen(const HostPrintChoices &choices, std::size_t o) const {
  const HostFeatureOption &option = options_[o];
  std::string value = this->value(choices, o);
  if (value.empty()) return option.defaultChoice;
  bool custom = value.compare(0, 7, "Custom.") == 0 || value[0] == '{';
  // One index can stand for one choice only, so a PickMany list "A,B" is represented by A.
  if (option.kind == kPlatformPPDPickMany) value = value.substr(0, value.find(','));
  // A custom value for an option that takes none is looked up literally, and so normally ends as
  // -2.
  int found = findChoice(option, custom && option.custom ? "Custom" : value);
  return found >= 0 ? found : -2;
}

// Reads one NAME=VALUE per turn. From Width=8.5in Note="A B" it takes Width with 8.5in up to the
// blank, then Note with A B up to the closing quote. There is no escape for a quote inside a
// quoted value. A name runs up to the next =, blanks included, so "A B=1" yields the name "A B".
bool hostReadCustomParams(const std::string &inside, std::vector<std::pair<std::string, std::string>> *given) {
  for (std::size_t at = 0; at < inside.size();) {
    at = inside.find_first_not_of(' ', at);
    if (at == std::string::npos) break;
    std::size_t eq = inside.find('=', at);
    if (eq == std::string::npos) return false;
    std::string name = inside.substr(at, eq - at), text;
    std::size_t end = eq + 1;
    if (end < inside.size() && inside[end] == '"') {
      std::size_t close = inside.find('"', end + 1);
      if (close == std::string::npos) return false;
      text = inside.substr(end + 1, close - end - 1);
      end = close + 1;
    } else {
      std::size_t blank = inside.find(' ', end);
      if (blank == std::string::npos) blank = inside.size();
      text = inside.substr(end, blank - end);
      end = blank;
    }
    given->push_back({name, text});
    at = end;
  }
  return true;
}

// Expects a value that starts with "Custom." or "{", as check() ensures. Either form is first
// brought to name and text pairs; these are then checked against the PPD's parameters, and last
// the canonical form is built.
HostMessage HostFeatures::checkCustom(const HostFeatureOption &option, const std::string &value,
                                      std::string *canonical) const {
  bool pageSize = option.choiceName == "media";
  std::vector<std::pair<std::string, std::string>> given;
  if (value[0] == '{') {
    // This also refuses a lone "{", whose size less 2 would wrap around below.
    if (value.back() != '}') return HostMessage(HostStatus::FeatureCustomForm, {option.keyword, hostQuoteCut(value)});
    if (!hostReadCustomParams(value.substr(1, value.size() - 2), &given))
      return HostMessage(HostStatus::FeatureCustomForm, {option.keyword, hostQuoteCut(value)});
  } else if (pageSize) {
    // 7 is the length of "Custom.".
    std::string size = value.substr(7);
    std::size_t x = size.find('x');
    if (x == std::string::npos)
      return HostMessage(HostStatus::FeatureCustomForm, {option.keyword, hostQuoteCut(value)});
    // The unit goes with both (Custom.8.5x11in).
    std::string width = size.substr(0, x), height = size.substr(x + 1), unit;
    std::size_t digits = height.find_last_of("0123456789.");
    if (digits != std::string::npos) unit = height.substr(digits + 1);
    // Only a width of bare digits takes over the height's unit: 8.5x11in becomes 8.5in and 11in,
    // while 8.5inx11in is left as it is.
    if (!unit.empty() && width.find_first_not_of("0123456789.") == std::string::npos) width += unit;
    given.push_back({"Width", width});
    given.push_back({"Height", height});
  } else if (option.params.size() == 1) {
    given.push_back({option.params[0].name, value.substr(7)});
  } else {
    // With several parameters, a single value after "Custom." does not say which one it is for;
    // the braces are needed.
    return HostMessage(HostStatus::FeatureCustomForm, {option.keyword, hostQuoteCut(value)});
  }
  std::vector<double> sizes;
  std::string braces;
  for (const HostFeatureParam &param : option.params) {
    const std::string *text = nullptr;
    for (const auto &entry : given)
      if (same(entry.first, param.name.c_str())) text = &entry.second;
    if (!text) return HostMessage(HostStatus::FeatureCustomMissing, {option.keyword, param.name});
    bool isText = param.type == kPlatformPPDParamString || param.type == kPlatformPPDParamPassword ||
                  param.type == kPlatformPPDParamPasscode;
    double amount = 0;
    bool read = isText ? true : param.type == kPlatformPPDParamPoints ? points(*text, &amount) : number(*text, &amount);
    // Compares the value, not the spelling: 3.0 passes as an integer, 3.5 does not.
    if (param.type == kPlatformPPDParamInt && read) read = std::floor(amount) == amount;
    if (param.type == kPlatformPPDParamPasscode && read)
      read = text->find_first_not_of("0123456789") == std::string::npos;
    if (!read) return HostMessage(HostStatus::FeatureCustomNotNumber, {param.text, hostQuoteCut(*text)});
    // For the text kinds the PPD's minimum and maximum bound the length, counted in bytes.
    if (isText) amount = double(text->size());
    if (amount < param.minimum || amount > param.maximum)
      return HostMessage(isText ? HostStatus::FeatureCustomLength : HostStatus::FeatureCustomRange,
                         {param.text, shown(param.minimum), shown(param.maximum), hostQuoteCut(*text)});
    sizes.push_back(amount);
    std::string part = isText ? "\"" + *text + "\"" : *text;
    // Built in the PPD's order with the PPD's names, whatever order and case were given. Text is
    // put in quotes so that blanks in it survive hostReadCustomParams(); a number keeps its unit
    // as typed.
    braces += (braces.empty() ? "" : " ") + param.name + "=" + part;
  }
  // The loop above looks only for names it knows, so a misspelt one shows up here. For a page size
  // this also refuses the offsets, which the constructor left out of params.
  for (const auto &entry : given) {
    bool known = false;
    for (const HostFeatureParam &param : option.params) known = known || same(entry.first, param.name.c_str());
    if (!known) return HostMessage(HostStatus::FeatureCustomUnknown, {option.keyword, entry.first});
  }
  if (canonical) {
    // A page size is written in points, so that Custom.8.5x11in and Custom.612x792 come out alike.
    if (pageSize)
      *canonical = "Custom." + shown(sizes[0]) + "x" + shown(sizes[1]);
    else if (value[0] == '{')
      *canonical = "{" + braces + "}";
    else
      *canonical = value;
  }
  return HostMessage();
}

HostMessage HostFeatures::check(std::size_t o, const std::string &value, std::string *canonical) const {
  const HostFeatureOption &option = options_[o];
  if (value.empty()) return HostMessage(HostStatus::OptionNeedsValueOf, {option.keyword, option.keyword});
  if (value.compare(0, 7, "Custom.") == 0 || value[0] == '{') {
    if (!option.custom) return HostMessage(HostStatus::FeatureNotCustom, {option.keyword});
    return checkCustom(option, value, canonical);
  }
  std::string choices;
  for (const HostFeatureChoice &choice : option.choices)
    if (!same(choice.keyword, "Custom")) choices += (choices.empty() ? "" : ", ") + choice.keyword;
  std::string result;
  std::size_t at = 0;
  while (true) {
    std::size_t comma = option.kind == kPlatformPPDPickMany ? value.find(',', at) : std::string::npos;
    std::string one = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    int c = findChoice(option, one);
    // A bare "Custom" is refused although the PPD may list it as a choice, because it carries no
    // value. An empty item, as after a trailing comma, is refused as well.
    if (c < 0 || same(one, "Custom"))
      return HostMessage(HostStatus::FeatureNoSuchChoice, {option.keyword, hostQuoteCut(one), choices});
    result += (result.empty() ? "" : ",") + option.choices[std::size_t(c)].keyword;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  if (canonical) *canonical = result;
  return HostMessage();
}

bool HostFeatures::choiceFor(const std::string &name, const std::string &value, std::string *choiceName,
                             std::string *choiceValue, HostMessage *error) const {
  *error = HostMessage();
  // *error is already cleared here, so a caller can tell an unknown name (false, error empty) from
  // a bad value (false, error set).
  int o = find(name);
  if (o < 0) return false;
  const HostFeatureOption &option = options_[std::size_t(o)];
  std::string canonical;
  *error = check(std::size_t(o), value, &canonical);
  if (!error->empty()) return false;
  *choiceName = option.choiceName;
  *choiceValue = canonical;
  // The job carries the IPP keyword, not the PPD's: DuplexTumble becomes two-sided-short-edge. A
  // duplex choice without such a keyword cannot be carried, and is an error.
  if (option.choiceName == "sides") {
    *choiceValue = hostSidesOfDuplexChoice(canonical);
    if (choiceValue->empty()) {
      *error = HostMessage(HostStatus::FeatureNoSides, {option.keyword, canonical});
      return false;
    }
  }
  return true;
}

// Marks the chosen values over the PPD's defaults and turns each constraint reported into its
// members. An empty result can also mean that there is no PPD or no marking.
std::vector<HostFeatureConflict> HostFeatures::conflicts(const HostPrintChoices &choices) const {
  std::vector<HostFeatureConflict> found;
  if (!ref_) return found;
  // The values marked, and the key they make: the same values find the
  // constraints found last without a marking.
  std::vector<std::string> values(options_.size());
  std::string key;
  for (std::size_t o = 0; o < options_.size(); ++o) {
    bool alias = false;
    for (std::size_t a : pageSizeAlias_) alias = alias || a == o;
    if (!alias) values[o] = this->value(choices, o);
    // The index and length before each value keep neighbours apart: option 3 with Tray2 adds
    // "3:5:Tray2", so no two sets of values make the same key.
    if (!values[o].empty()) key += std::to_string(o) + ':' + std::to_string(values[o].size()) + ':' + values[o];
  }
  {
    // The lock covers only the comparison and the copy returned. Marking runs without it, so two
    // threads may work out conflicts at once, and the one that ends last is kept.
    std::lock_guard<std::mutex> lock(lastLock_);
    if (lastKnown_ && lastKey_ == key) return lastConflicts_;
  }
  PlatformPPDMarkingRef marking = PlatformPPDMarkingCreate(ref_);
  // Returns without keeping the result, so that the next call tries again.
  if (!marking) return found;
  for (std::size_t o = 0; o < options_.size(); ++o) {
    const std::string &value = values[o];
    // An option without a value is not marked and keeps the PPD's default.
    if (value.empty()) continue;
    std::size_t at = 0;
    while (true) {
      std::size_t comma = options_[o].kind == kPlatformPPDPickMany ? value.find(',', at) : std::string::npos;
      PlatformPPDMarkingMark(marking, UInt32(o),
                             value.substr(at, comma == std::string::npos ? std::string::npos : comma - at).c_str());
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  // The first call, without a buffer, only counts; the second fills the buffer, and the resize
  // drops entries it did not fill.
  std::vector<UInt32> indexes(PlatformPPDMarkingCopyConflicts(marking, -1, -1, nullptr, 0));
  indexes.resize(PlatformPPDMarkingCopyConflicts(marking, -1, -1, indexes.data(), UInt32(indexes.size())));
  for (UInt32 k : indexes) {
    HostFeatureConflict conflict;
    for (UInt32 m = 0; m < PlatformPPDOptionsGetConstraintMemberCount(ref_, k); ++m) {
      UInt32 option = 0;
      SInt32 choice = -1;
      // An option beyond options_ can occur when the constructor stopped early; memberText() would
      // index past the end with it.
      if (!PlatformPPDOptionsGetConstraintMember(ref_, k, m, &option, &choice) || option >= options_.size()) continue;
      // A negative choice means that the constraint names no particular one, so the choice now
      // marked is reported.
      if (choice < 0) choice = PlatformPPDMarkingGetMarked(marking, option);
      // PageRegion stands for the page size in use: its member is PageSize's.
      for (std::size_t a : pageSizeAlias_) {
        if (a != option) continue;
        int size = find("PageSize");
        if (size >= 0) {
          option = UInt32(size);
          choice = PlatformPPDMarkingGetMarked(marking, option);
        }
      }
      conflict.members.push_back({option, choice});
    }
    // Members may have been skipped above, and one option alone shows no conflict.
    if (conflict.members.size() >= 2) found.push_back(conflict);
  }
  PlatformPPDMarkingRelease(marking);
  std::lock_guard<std::mutex> lock(lastLock_);
  lastKey_ = key;
  lastConflicts_ = found;
  // The flag is needed because an empty key is a valid one, made when nothing is chosen; without
  // the flag it would match the initial lastKey_ before anything was worked out.
  lastKnown_ = true;
  return found;
}

// A choice index that is negative or out of range leaves the part after the colon empty. The
// option index is not checked: it must come from this object's conflicts().
std::string HostFeatures::memberText(const std::pair<std::size_t, SInt32> &member) const {
  const HostFeatureOption &option = options_[member.first];
  std::string choice = member.second >= 0 && std::size_t(member.second) < option.choices.size()
                           ? option.choices[std::size_t(member.second)].text
                           : std::string();
  return option.text + ": " + choice;
}
