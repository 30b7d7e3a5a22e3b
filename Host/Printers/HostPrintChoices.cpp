// Host/Printers/HostPrintChoices.cpp - the choices of one print.
#include "HostPrintChoices.h"

#include "HostMessage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "HostText.h"
#include "HostTicketKeys.h"

namespace {

// A whole decimal number from min to max, all of text.
bool wholeNumber(const std::string &text, long min, long max, long *out = nullptr) {
  // Ten characters hold the largest limit used here, 2147483647. Leading zeros count too, so
  // "00000000001" is refused although it is 1.
  if (text.empty() || text.size() > 10) return false;
  // strtol would take leading blanks and a sign, and stop quietly at the first other character, so
  // " 5", "+5" and "5x" are refused here.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // strtol sets errno on overflow but does not clear it on success, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  long n = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || n < min || n > max) return false;
  if (out) *out = n;
  return true;
}

bool oneOf(const std::string &value, std::initializer_list<const char *> words) {
  for (const char *word : words)
    if (value == word) return true;
  return false;
}

// N or N-M, comma-separated, each range from 1 up, rising and apart, as
// the scheduler takes page-ranges.
bool pageRanges(const std::string &value) {
  // The last page of the range before; 0 lets the first range start at page 1.
  long previous = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t comma = value.find(',', at);
    std::string range = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::size_t dash = range.find('-');
    long first = 0, last = 0;
    // Without a dash, substr takes the whole piece. An empty piece, as in "1,,3" or after the
    // comma of "1,", is refused because wholeNumber() takes no empty text.
    if (!wholeNumber(range.substr(0, dash), 1, 2147483647L, &first)) return false;
    last = first;
    // Both "5-" and "1-2-3" fail here: what follows the first dash is "" or "2-3", neither a whole
    // number.
    if (dash != std::string::npos && !wholeNumber(range.substr(dash + 1), 1, 2147483647L, &last)) return false;
    // For "1-3,7" previous goes from 0 to 3, and 7 is above it. "1-3,3" fails since 3 is not above
    // 3, while "1-3,4" passes: ranges may touch but not share a page.
    if (last < first || first <= previous) return false;
    previous = last;
    if (comma == std::string::npos) return true;
    at = comma + 1;
  }
}

// The names whose values the dialog sets itself: the job's own operation
// attributes and the pane's keys and codes.
bool setByTheDialog(const std::string &name) {
  if (oneOf(name, {"job-name", "requesting-user-name", "document-name", "document-format", "printer-uri", "job-id",
                   "job-uri", "attributes-charset", "attributes-natural-language"}))
    return true;
  // A key is matched by its ticket name or by its IPP attribute, which may be null and so is
  // tested before the comparison.
  for (const HostTicketKey &key : kHostTicketKeys)
    if (name == key.name || (key.ippAttribute && name == key.ippAttribute)) return true;
  return false;
}

}  // namespace

std::string HostPrintChoices::value(const std::string &name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::string() : found->second;
}

// The value is stored unchecked; problem() is the separate test of whether it can be a choice.
void HostPrintChoices::set(const std::string &name, const std::string &value) {
  values_[name] = value;
  sources_[name] = HostChoiceSource::Person;
}

// Replaces whatever is there, the person's choice included, and the name then no longer counts as
// touched. Starting values therefore go in from the weakest source to the strongest, before the
// person's changes.
void HostPrintChoices::start(const std::string &name, const std::string &value, HostChoiceSource source) {
  values_[name] = value;
  sources_[name] = source;
}

// A name never set gives Printer, but one taken away with unset() gives Person, even though
// value() is "" for both.
HostChoiceSource HostPrintChoices::source(const std::string &name) const {
  auto found = sources_.find(name);
  return found == sources_.end() ? HostChoiceSource::Printer : found->second;
}

bool HostPrintChoices::touched(const std::string &name) const {
  auto found = sources_.find(name);
  return found != sources_.end() && found->second == HostChoiceSource::Person;
}

// The source entry stays when the value goes: it is the only record that the person took the
// option away, and keptOnes() relies on it.
void HostPrintChoices::unset(const std::string &name) {
  values_.erase(name);
  sources_[name] = HostChoiceSource::Person;
}

void HostPrintChoices::clear() {
  values_.clear();
  sources_.clear();
}

std::map<std::string, std::string> HostPrintChoices::keptOnes() const {
  std::map<std::string, std::string> kept;
  // Walks sources_ rather than values_, so that an option taken away is reported too, with "" as
  // its value. After set("sides", "one-sided"), unset("media") and set("copies", "2"), the result
  // holds sides as "one-sided" and media as "", without copies.
  for (const auto &source : sources_)
    if (source.second == HostChoiceSource::Person && !belongsToDocument(source.first))
      kept[source.first] = value(source.first);
  return kept;
}

bool HostPrintChoices::belongsToDocument(const std::string &name) {
  return name == "copies" || name == "collate" || name == "page-ranges" || name == "page-set";
}

const std::vector<std::string> &HostPrintChoices::standardNames() {
  static const std::vector<std::string> names = {
      "copies", "collate", "page-ranges",  "page-set", "number-up", "number-up-layout", "orientation-requested",
      "sides",  "media",   "output-order", "InputSlot"};
  return names;
}

bool HostPrintChoices::isStandard(const std::string &name) {
  for (const std::string &standard : standardNames())
    if (name == standard) return true;
  return false;
}

// The first test that fails decides the message. The name is checked before the value, and once
// its length and characters have passed, the later messages can show it uncut.
std::string HostPrintChoices::problem(const std::string &name, const std::string &value) {
  if (name.empty()) return hostStatusText(HostStatus::OptionNeedsName);
  if (name.size() > 255) return hostStatusText(HostStatus::OptionNameTooLong);
  // Goes byte by byte, so a letter outside ASCII is refused at its first byte: an "é" in UTF-8
  // starts with 0xC3, which is above 0x7F.
  for (unsigned char c : name)
    if (c <= ' ' || c >= 0x7F || std::strchr("=\"'\\{}", c))
      return hostStatusText(HostStatus::OptionNameCharacters, {hostQuoteCut(name)});
  if (setByTheDialog(name)) return hostStatusText(HostStatus::OptionSetByDialog, {name});
  if (value.empty()) return hostStatusText(HostStatus::OptionNeedsValueOf, {name, name});
  if (!hostIsUTF8(value)) return hostStatusText(HostStatus::ValueNotUTF8, {name});
  // Tabs and line breaks are refused as well. Bytes from 0x80 up pass, being parts of characters
  // that the UTF-8 test has accepted; c must be unsigned for that, or they could compare as below
  // 0x20.
  for (unsigned char c : value)
    if (c < 0x20 || c == 0x7F) return hostStatusText(HostStatus::OptionValueControl, {name});
  if (value.size() > 1023) return hostStatusText(HostStatus::OptionValueTooLong, {name});
  // One row for each option with a fixed set of values. The lambdas capture nothing, which lets
  // them convert to plain function pointers, and what ends up in the message, so it must be
  // changed together with its test.
  struct Rule {
    const char *name;
    bool (*accepts)(const std::string &);
    const char *what;
  };
  static const Rule kRules[] = {
      {"copies", [](const std::string &v) { return wholeNumber(v, 1, 9999); }, "a whole number from 1 to 9999"},
      {"collate",
       [](const std::string &v) {
         return oneOf(v, {"true", "false"});
       },
       "true or false"},
      {"page-ranges", pageRanges, "pages N or N-M, comma-separated, from 1 and rising (1-3,7)"},
      {"number-up",
       [](const std::string &v) {
         // Compared as text, not as a number: "04" is refused here, while copies takes "04" as 4.
         return oneOf(v, {"1", "2", "4", "6", "9", "16"});
       },
       "1, 2, 4, 6, 9 or 16"},
      {"number-up-layout",
       [](const std::string &v) {
         return oneOf(v, {"lrtb", "lrbt", "rltb", "rlbt", "tblr", "tbrl", "btlr", "btrl"});
       },
       "lrtb, lrbt, rltb, rlbt, tblr, tbrl, btlr or btrl"},
      {"orientation-requested", [](const std::string &v) { return wholeNumber(v, 3, 6); },
       "3 (portrait), 4 (landscape), 5 (reverse landscape) or 6 (reverse portrait)"},
      {"sides",
       [](const std::string &v) {
         return oneOf(v, {"one-sided", "two-sided-long-edge", "two-sided-short-edge"});
       },
       "one-sided, two-sided-long-edge or two-sided-short-edge"},
      {"output-order",
       [](const std::string &v) {
         return oneOf(v, {"normal", "reverse"});
       },
       "normal or reverse"},
      {"page-set",
       [](const std::string &v) {
         return oneOf(v, {"all", "odd", "even"});
       },
       "all, odd or even"},
  };
  // A name without a row, such as media, InputSlot or another PPD option, passes with any value
  // that got this far. Names match by exact case, so "Sides" is not held to the rule for "sides".
  for (const Rule &rule : kRules)
    if (name == rule.name && !rule.accepts(value))
      return hostStatusText(HostStatus::OptionValueNotOf, {name, std::string(rule.what), hostQuoteCut(value)});
  return std::string();
}

const char *HostPrintChoices::sourceName(HostChoiceSource source) {
  switch (source) {
    case HostChoiceSource::Printer:
      return "printer";
    case HostChoiceSource::Destination:
      return "destination";
    case HostChoiceSource::Kept:
      return "kept";
    case HostChoiceSource::CommandLine:
      return "command line";
    case HostChoiceSource::Person:
      // Leaves the switch for the return below it, which also gives the function a result for a
      // value outside the enumerators.
      break;
  }
  return "touched";
}
