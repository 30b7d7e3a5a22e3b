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
//
// Each value remembers where it came from (HostChoiceSource), in the order
// a dialog's starting values are laid over one another: the printer's PPD,
// the destination's options (the server's defaults, lpoptions of the
// destination and its instance), the printer's kept choices from the
// settings file, the command line's -o; and, last, the person.
#ifndef HOST_HOSTPRINTCHOICES_H
#define HOST_HOSTPRINTCHOICES_H

#include <map>
#include <string>
#include <utility>
#include <vector>

enum class HostChoiceSource { Printer, Destination, Kept, CommandLine, Person };

class HostPrintChoices {
public:
  // The value of option name; "" when it has none.
  std::string value(const std::string &name) const;
  // Sets option name, as the person did: it then is touched.
  void set(const std::string &name, const std::string &value);
  // Sets a starting value (from the printer, lpoptions, the settings or the
  // command line), which leaves it untouched.
  void start(const std::string &name, const std::string &value, HostChoiceSource source = HostChoiceSource::Printer);
  // Takes option name away, as the person did (all pages after a range):
  // it then has no value and is touched.
  void unset(const std::string &name);
  // The person set or took away option name (its source is Person).
  bool touched(const std::string &name) const;
  // Where the value of name came from (Printer for one it has none of).
  HostChoiceSource source(const std::string &name) const;
  // Every option with a value, by name.
  const std::map<std::string, std::string> &all() const { return values_; }
  void clear();

  // The touched choices that a printer's settings keep: every touched one
  // but those of one document.
  std::map<std::string, std::string> keptOnes() const;

  // The options of one document, which no printer's settings keep:
  // copies, collate, page-ranges, page-set.
  static bool belongsToDocument(const std::string &name);
  // The options the standard panes show, as lp names them: copies,
  // collate, page-ranges, page-set, number-up, number-up-layout,
  // orientation-requested, sides, media, output-order; and InputSlot, the
  // PPD's paper source, which the Paper Handling pane shows.
  static const std::vector<std::string> &standardNames();
  static bool isStandard(const std::string &name);

  // Why NAME=VALUE cannot be a choice, in one line; "" when it can.  The
  // standard options take what the scheduler takes of them (copies 1 to
  // 9999, collate true or false, page-ranges N or N-M in rising order,
  // number-up 1, 2, 4, 6, 9 or 16, the eight number-up-layout keywords,
  // orientation-requested 3 to 6, the three sides keywords, output-order
  // normal or reverse, page-set all, odd or even); any other name (a PPD
  // option) is printable ASCII without blanks, quotes, '=', '\' or braces,
  // at most 255 bytes, with a value of UTF-8 text without control
  // characters.  What the dialog sets itself is refused: the pane's ticket
  // keys and the attributes that carry its codes (which would show in
  // output and be kept unconcealed), job-name, document-format and the
  // like.
  static std::string problem(const std::string &name, const std::string &value);

  // The word the `options` listing shows for a source: "printer",
  // "destination", "kept", "command line", "touched".
  static const char *sourceName(HostChoiceSource source);

private:
  std::map<std::string, std::string> values_;
  std::map<std::string, HostChoiceSource> sources_;  // also of a name the person took away
};

#endif
