// Host/Printers/HostFeatures.h - a printer's PPD options as the Printer
// Features pane offers them, read from the compiled PPD (no parse): the
// groups, each option with its kind, choices, default and custom
// parameters in the PPD's texts, which lp name of the print's choices
// carries each, whether a value is one of its choices, and the constraints
// that the print's choices set off, as libcups's marking reports them.
//
// Three options of the PPD are the standard panes' choices under the names
// the scheduler maps back to the PPD, so that a job never carries two
// values for one thing: PageSize (and PageRegion, which libcups marks with
// it) is `media`, the duplex option (HostPPDReader::duplexOption) is
// `sides`, InputSlot is `InputSlot`.  Every other option is its keyword.
#ifndef HOST_HOSTFEATURES_H
#define HOST_HOSTFEATURES_H

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "HostMessage.h"
#include "HostPPDCache.h"
#include "HostPrintChoices.h"
#include "PPDLib.h"

struct HostFeatureChoice {
  std::string keyword, text;
};

struct HostFeatureParam {
  std::string name, text;
  SInt32 type = kPlatformPPDParamUnknown;
  double minimum = 0, maximum = 0;
};

struct HostFeatureOption {
  std::string keyword, text;
  UInt32 kind = kPlatformPPDPickOne;
  UInt32 group = 0;
  SInt32 defaultChoice = -1;
  std::vector<HostFeatureChoice> choices;
  // The custom parameters (for PageSize, Width and Height alone: the
  // offsets and orientation are the printer's).
  std::vector<HostFeatureParam> params;
  bool custom = false;
  // The lp name of the print's choices that carries it: media, sides or
  // its keyword.
  std::string choiceName;
  // The Printer Features pane shows it (PageRegion and the duplex option
  // it leaves out: see the README).
  bool shown = true;
};

struct HostFeatureGroup {
  std::string name, text;
  SInt32 parent = -1;
};

// One constraint in force: its members, each an option and the choice of
// it that the marking holds.
struct HostFeatureConflict {
  std::vector<std::pair<std::size_t, SInt32>> members;
};

// The IPP sides keyword for a choice of the duplex option, as libcups maps
// them (None and False one-sided, DuplexNoTumble, LongEdge and Top
// long-edge, DuplexTumble, ShortEdge and Bottom short-edge); "" for
// another.
std::string hostSidesOfDuplexChoice(const std::string &choice);

// The parameters of a custom value in the PPD's form, the inside of
// {NAME=VALUE NAME="VALUE WITH BLANKS" ...}, in their order into *given;
// false, with those read until then, when a parameter has no = or its
// quote no end.
bool hostReadCustomParams(const std::string &inside, std::vector<std::pair<std::string, std::string>> *given);

class HostFeatures {
public:
  // Opens the compiled PPD's options; none when it cannot be opened.
  explicit HostFeatures(const HostCompiledPPD &compiled);
  HostFeatures() = default;
  ~HostFeatures();
  HostFeatures(const HostFeatures &) = delete;
  HostFeatures &operator=(const HostFeatures &) = delete;

  const std::vector<HostFeatureGroup> &groups() const { return groups_; }
  const std::vector<HostFeatureOption> &options() const { return options_; }
  // The option of that keyword, without regard to case as libcups finds
  // it; -1 when the PPD has none.
  int find(const std::string &keyword) const;
  // The choice of option with that keyword (without regard to case); -1.
  int findChoice(const HostFeatureOption &option, const std::string &keyword) const;

  // The choice of option that choices hold: its index, the index of its
  // Custom choice for a custom value, -2 for a value that is none of its
  // choices (from lpoptions or -o), and the default when choices hold none.
  SInt32 chosen(const HostPrintChoices &choices, std::size_t option) const;
  // The value choices hold for option ("" for none): under its lp name,
  // for sides the duplex option's choice it maps to.
  std::string value(const HostPrintChoices &choices, std::size_t option) const;

  // Whether value can be the choice of option: one of its choices (each of
  // a comma-separated list for a PickMany), or for a custom option
  // Custom.VALUE (a page size Custom.WIDTHxHEIGHT in points, or with in,
  // cm, mm, ft or m), or {NAME=VALUE ...} for one of several parameters,
  // each within the PPD's range.  Empty when it can, else why not;
  // *canonical the value with the PPD's keywords.
  HostMessage check(std::size_t option, const std::string &value, std::string *canonical = nullptr) const;
  // A PPD option NAME=VALUE (lpoptions, -o, a kept choice, a script's
  // option) as the print's choice: the lp name that carries it (PageSize
  // and PageRegion as media, the duplex option as sides with its IPP
  // keyword) and the value with the PPD's keywords.  False, with why in
  // *error, for a value that is none of its choices; false with *error
  // empty for a name the PPD does not have.
  bool choiceFor(const std::string &name, const std::string &value, std::string *choiceName, std::string *choiceValue,
                 HostMessage *error) const;

  // The constraints in force for choices, as libcups's ppdConflicts
  // finds them over a marking of the PPD's defaults with the choices
  // marked in the PPD's order.  Those of the last values asked about are
  // kept: a later dialog that starts with the same choices, or a pane
  // shown again before anything changed, finds them without a marking.
  std::vector<HostFeatureConflict> conflicts(const HostPrintChoices &choices) const;
  // "OPTION: CHOICE" in the PPD's texts, for a member of a conflict.
  std::string memberText(const std::pair<std::size_t, SInt32> &member) const;

private:
  HostMessage checkCustom(const HostFeatureOption &option, const std::string &value, std::string *canonical) const;

  PlatformPPDOptionsRef ref_ = nullptr;
  std::vector<HostFeatureGroup> groups_;
  std::vector<HostFeatureOption> options_;
  std::vector<std::size_t> pageSizeAlias_;  // PageRegion: marked with PageSize
  // The last conflicts() asked for (the options are shared: hostKeptFeatures).
  mutable std::mutex lastLock_;
  mutable bool lastKnown_ = false;
  mutable std::string lastKey_;
  mutable std::vector<HostFeatureConflict> lastConflicts_;
};

#endif
