// Host/Printers/HostPrintChoices.cpp - the choices of one print.
#include "HostPrintChoices.h"

std::string HostPrintChoices::value(const std::string &name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::string() : found->second;
}

void HostPrintChoices::set(const std::string &name, const std::string &value) {
  values_[name] = value;
  touched_.insert(name);
}

void HostPrintChoices::start(const std::string &name, const std::string &value) { values_[name] = value; }

void HostPrintChoices::unset(const std::string &name) {
  values_.erase(name);
  touched_.insert(name);
}

void HostPrintChoices::clear() {
  values_.clear();
  touched_.clear();
}

bool HostPrintChoices::belongsToDocument(const std::string &name) {
  return name == "copies" || name == "collate" || name == "page-ranges" || name == "page-set";
}
