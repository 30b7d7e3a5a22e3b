// Host/Printers/HostPrintChoices.h - what a person chooses for one print
// beside the pane's codes: copies, pages, layout, paper and the queue's own
// PPD options, each an option as lp takes it (NAME=VALUE: "copies" "2",
// "sides" "two-sided-long-edge", "media" "A4", "InputSlot" "Tray2").
//
// The standard panes of the Print dialog show and change them by name; the
// job carries them as lp sends them; a printer's settings keep those that
// belong to the printer (layout, paper, its features), while those that
// belong to one document (copies, collation, page ranges, odd or even
// pages) start afresh with every dialog.
#ifndef HOST_HOSTPRINTCHOICES_H
#define HOST_HOSTPRINTCHOICES_H

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class HostPrintChoices {
public:
  // The value of option name; "" when it has none.
  std::string value(const std::string &name) const;
  // Sets option name, as the person did: it then is touched.
  void set(const std::string &name, const std::string &value);
  // Sets a starting value (from the printer, lpoptions, the settings or the
  // command line), which leaves it untouched.
  void start(const std::string &name, const std::string &value);
  // Takes option name away, as the person did (all pages after a range):
  // it then has no value and is touched.
  void unset(const std::string &name);
  bool touched(const std::string &name) const { return touched_.count(name) != 0; }
  // Every option with a value, by name.
  const std::map<std::string, std::string> &all() const { return values_; }
  void clear();

  // The options of one document, which no printer's settings keep:
  // copies, collate, page-ranges, page-set.
  static bool belongsToDocument(const std::string &name);

private:
  std::map<std::string, std::string> values_;
  std::set<std::string> touched_;
};

#endif
