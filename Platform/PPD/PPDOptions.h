// Platform/PPD/PPDOptions.h - the UI options of a parsed PPD, gathered for
// the compiled form: groups and subgroups, options, choices, custom
// parameters, constraints and resolvers, as libcups holds them.
#ifndef PLATFORM_PPD_PPDOPTIONS_H
#define PLATFORM_PPD_PPDOPTIONS_H

#include "PPD/CompiledPPD.h"

struct ppd_file_s;

namespace platform_ppd {

// The options of ppd, which libcups has localized (ppdLocalize), with the
// defaults that ppdMarkDefaults would mark: the texts stay ppd's, so ppd
// must outlive the build.  Constraints are those libcups keeps (its rules for
// *UIConstraints, *NonUIConstraints and *cupsUIConstraints: a member on an
// option or choice the PPD lacks drops the constraint, of two pairs that
// name each other in a row only the second is kept).
void collectOptions(struct ppd_file_s *ppd, OptionsSource *out);

}  // namespace platform_ppd

#endif
