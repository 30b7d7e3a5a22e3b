// Host/Printers/HostStartingChoices.cpp - a dialog's starting choices.
#include "HostMessage.h"
#include "HostStartingChoices.h"

#include "CupsDestinations.h"
#include "HostFeatures.h"
#include "HostKeptFeatures.h"
#include "HostSettings.h"
#include "HostText.h"

std::map<std::string, std::string> hostPPDChoiceDefaults(const HostCompiledPPD &compiled) {
  return hostKeptChoiceDefaults(compiled);
}

void hostStartChoices(const HostPrinter &printer, const std::map<std::string, std::string> &kept,
                      const std::vector<std::pair<std::string, std::string>> &commandLine, HostPrintChoices *choices) {
  choices->clear();
  for (const auto &entry : hostPPDChoiceDefaults(printer.compiled))
    choices->start(entry.first, entry.second, HostChoiceSource::Printer);
  // The PPD's options are read (once for the run) only when there is an
  // option to place: most dialogs start from the defaults alone.
  std::shared_ptr<const HostFeatures> options;
  auto featuresOf = [&]() -> const HostFeatures & {
    if (!options) options = hostKeptFeatures(printer.compiled);
    return *options;
  };
  // A PPD option goes in under the name that carries it (PageSize as
  // media, the duplex option as sides, the PPD's own keyword), so that no
  // two names hold one choice; one with a value that is none of its
  // choices stays as it is given (the scheduler passes it over as libcups
  // does), unless another name carries it.
  auto place = [&](const std::string &name, const std::string &value, HostChoiceSource source, bool anyName) {
    const HostFeatures &features = featuresOf();
    std::string choiceName, choiceValue;
    HostMessage error;
    if (features.choiceFor(name, value, &choiceName, &choiceValue, &error)) {
      choices->start(choiceName, choiceValue, source);
    } else if (!error.empty()) {
      int option = features.find(name);
      if (features.options()[std::size_t(option)].choiceName == features.options()[std::size_t(option)].keyword)
        choices->start(features.options()[std::size_t(option)].keyword, value, source);
    } else if (anyName || HostPrintChoices::isStandard(name)) {
      choices->start(name, value, source);
    }
  };
  for (const auto &option : printer.destination.options)
    if (!option.second.empty()) place(option.first, option.second, HostChoiceSource::Destination, false);
  for (const auto &entry : kept)
    if (HostPrintChoices::problem(entry.first, entry.second).empty())
      place(entry.first, entry.second, HostChoiceSource::Kept, true);
  for (const auto &option : commandLine) place(option.first, option.second, HostChoiceSource::CommandLine, true);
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
