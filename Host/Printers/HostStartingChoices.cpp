// Host/Printers/HostStartingChoices.cpp - a dialog's starting choices.
#include "HostMessage.h"
#include "HostStartingChoices.h"

#include <strings.h>

#include "CupsDestinations.h"
#include "HostSettings.h"
#include "HostText.h"
#include "PPDLib.h"

namespace {

// A compiled PPD opened through the PPD library, as the pane opens it, for
// reads of its main keywords; nothing when it cannot be opened.
class CompiledReader {
public:
  explicit CompiledReader(const HostCompiledPPD &compiled) {
    if (!compiled || PlatformTicketCreate(&ticket_) != noErr ||
        PMTicketSetCFData(ticket_, CFSTR(kHostTicketClient), CFSTR(kPMCompiledPPDKey), compiled.get(), false) !=
            noErr ||
        ppdOpenCompiledPPDFromTicket(ticket_, &ppd_, &spec_) != noErr)
      ppd_ = nullptr;
  }
  ~CompiledReader() {
    if (ppd_) ppdCloseCompiledPPDFromTicket(ppd_, &spec_);
    if (ticket_) PlatformTicketRelease(ticket_);
  }
  CompiledReader(const CompiledReader &) = delete;
  CompiledReader &operator=(const CompiledReader &) = delete;

  bool has(const std::string &keyword) const { return index(keyword) >= 0; }
  // The first value of a main keyword; "" when the PPD lacks it.
  std::string value(const std::string &keyword) const {
    SInt16 at = index(keyword);
    Str255 text;
    if (at < 0 || ppdGetInvocationString(ppd_, at, 0, text, sizeof text) != noErr) return std::string();
    return std::string(reinterpret_cast<const char *>(text + 1), text[0]);
  }
  // An option's default: DefaultKEYWORD, when the PPD has the option too.
  std::string optionDefault(const std::string &keyword) const {
    return has(keyword) ? value("Default" + keyword) : std::string();
  }

private:
  SInt16 index(const std::string &keyword) const {
    if (!ppd_ || keyword.empty() || keyword.size() > 255) return -1;
    Str255 name;
    name[0] = static_cast<unsigned char>(keyword.size());
    for (std::size_t i = 0; i < keyword.size(); ++i) name[i + 1] = static_cast<unsigned char>(keyword[i]);
    return ppdGetMainIndex(ppd_, name);
  }

  PMTicketRef ticket_ = 0;
  PPDContext ppd_ = nullptr;
  FSSpec spec_;
};

// The IPP sides keyword for a choice of the PPD's duplex option, as
// libcups maps them; "" for a choice it does not map.
std::string sidesOf(const std::string &choice) {
  auto is = [&](const char *word) { return strcasecmp(choice.c_str(), word) == 0; };
  if (is("None") || is("False")) return "one-sided";
  if (is("DuplexNoTumble") || is("LongEdge") || is("Top")) return "two-sided-long-edge";
  if (is("DuplexTumble") || is("ShortEdge") || is("Bottom")) return "two-sided-short-edge";
  return std::string();
}

std::map<std::string, std::string> defaultsOf(const CompiledReader &ppd) {
  std::map<std::string, std::string> defaults;
  std::string media = ppd.optionDefault("PageSize");
  if (!media.empty()) defaults["media"] = media;
  std::string slot = ppd.optionDefault("InputSlot");
  if (!slot.empty()) defaults["InputSlot"] = slot;
  for (const char *duplex : {"Duplex", "JCLDuplex", "EFDuplex", "EFDuplexing", "KD03Duplex"}) {
    if (!ppd.has(duplex)) continue;
    std::string sides = sidesOf(ppd.value(std::string("Default") + duplex));
    if (!sides.empty()) defaults["sides"] = sides;
    break;
  }
  return defaults;
}

}  // namespace

std::map<std::string, std::string> hostPPDChoiceDefaults(const HostCompiledPPD &compiled) {
  CompiledReader ppd(compiled);
  return defaultsOf(ppd);
}

void hostStartChoices(const HostPrinter &printer, const std::map<std::string, std::string> &kept,
                      const std::vector<std::pair<std::string, std::string>> &commandLine, HostPrintChoices *choices) {
  choices->clear();
  CompiledReader ppd(printer.compiled);
  for (const auto &entry : defaultsOf(ppd)) choices->start(entry.first, entry.second, HostChoiceSource::Printer);
  for (const auto &option : printer.destination.options) {
    bool isChoice = HostPrintChoices::isStandard(option.first) || !ppd.optionDefault(option.first).empty();
    if (isChoice && !option.second.empty()) choices->start(option.first, option.second, HostChoiceSource::Destination);
  }
  for (const auto &entry : kept)
    if (HostPrintChoices::problem(entry.first, entry.second).empty())
      choices->start(entry.first, entry.second, HostChoiceSource::Kept);
  for (const auto &option : commandLine) choices->start(option.first, option.second, HostChoiceSource::CommandLine);
}

bool hostParsePrintOptions(const std::vector<std::string> &texts,
                           std::vector<std::pair<std::string, std::string>> *options, std::string *error) {
  std::vector<std::pair<std::string, std::string>> parsed;
  for (const std::string &text : texts) {
    std::vector<std::pair<std::string, std::string>> these;
    if (!cupsParseOptionText(text, &these, error)) return false;
    if (these.empty()) {
      *error = hostStatusText(HostStatus::DashONeedsPair, {hostQuoteCut(text)});
      return false;
    }
    for (const auto &option : these) {
      std::string problem = HostPrintChoices::problem(option.first, option.second);
      if (!problem.empty()) {
        *error = hostStatusText(HostStatus::DashOProblem, {hostQuoteCut(option.first + "=" + option.second), problem});
        return false;
      }
      bool replaced = false;
      for (auto &earlier : parsed) {
        if (earlier.first != option.first) continue;
        earlier.second = option.second;
        replaced = true;
      }
      if (!replaced) parsed.push_back(option);
    }
  }
  *options = parsed;
  return true;
}
