// Platform/PPD/PPDMarking.h - the choices marked for a compiled PPD's
// options, and the constraints they set off, as libcups decides them
// (ppdMarkOption, ppdConflicts, cupsGetConflicts) but from the compiled
// form alone, so that a dialog that starts from the cache parses nothing.
#ifndef PLATFORM_PPD_PPDMARKING_H
#define PLATFORM_PPD_PPDMARKING_H

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "PPD/CompiledPPD.h"

namespace platform_ppd {

class Marking {
public:
  // Over a checked view, which must outlive it; the defaults marked.
  explicit Marking(const CompiledView &view);

  // Every option back to its default, as ppdMarkDefaults leaves them
  // (with the page size of the default PageSize).
  void markDefaults();
  // Marks choice of option (choices are numbered from 0 within their
  // option), as ppdMarkOption does: a choice of a PickOne or Boolean option
  // takes the place of the one marked before; PageSize and PageRegion take
  // each other's place and set the page size; InputSlot unmarks
  // ManualFeed and ManualFeed True unmarks InputSlot.  False (nothing
  // changed) for an option or choice out of range.
  bool mark(std::size_t option, std::size_t choice);
  // The same by the choice's keyword, matched as libcups matches it
  // (without regard to case; "Custom.…" and "{…}" name the Custom choice);
  // false when the option has no such choice (an AP_D_InputSlot mark
  // unmarks InputSlot even then, as libcups does).
  bool mark(std::size_t option, std::string_view choice);

  // The choice of option marked first (-1 when none), and whether choice is.
  long marked(std::size_t option) const;
  bool isMarked(std::size_t option, std::size_t choice) const;

  // The constraints in force (their indexes, in the PPD's order): with
  // option >= 0, as if choice of it were marked (cupsGetConflicts's
  // test), else as marked (ppdConflicts's).
  std::vector<std::uint32_t> active(long option = -1, long choice = -1) const;
  // What cupsGetConflicts reports for choice of option: the choices of
  // the other options in the constraints that it would set off, one per
  // option (the last such constraint's; a member on any choice gives the
  // one marked), by option.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> conflicting(std::size_t option, std::size_t choice) const;

private:
  bool markChoice(std::size_t option, std::size_t choice, std::string_view given);
  void unmarkFirst(long option);
  // The option libcups finds by keyword (without regard to case), or -1.
  long findOption(std::string_view keyword) const;
  std::string_view keyword(std::size_t option) const;
  std::string_view choiceKeyword(std::size_t option, std::size_t choice) const;
  std::size_t globalChoice(std::size_t option, std::size_t choice) const;
  bool memberHolds(std::uint32_t member, long option, long choice) const;

  const CompiledView *view_;
  // Per option, its marked choices in the order they were marked: the first
  // (kNone: none), then the later ones (a PickMany option's).
  std::vector<std::uint32_t> first_;
  std::vector<std::vector<std::uint32_t>> later_;
  std::vector<bool> marked_;  // per choice of the PPD
  long pageSize_ = -1;        // the choice that names the page size now (global), -1 none
  long pageSizeOption_ = -1, pageRegionOption_ = -1, inputSlotOption_ = -1, manualFeedOption_ = -1;
};

}  // namespace platform_ppd

#endif
