// Host/Dialog/HostPanes.h - the Print dialog's own panes: Copies & Pages,
// Layout, Paper Handling, Printer Features and Summary.  Each but Printer
// Features is built from its own nib of the host's bundle (CopiesPane,
// LayoutPane, PaperPane, SummaryPane) into the dialog's window, where it
// sits under the pane popup, hidden until the dialog shows it.  Its
// controls show the print's choices (HostPrintChoices, by lp option name)
// and write what a person changes into them.
#ifndef HOST_HOSTPANES_H
#define HOST_HOSTPANES_H

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Controls.h"
#include "HostNibs.h"
#include "HostPPDCache.h"
#include "HostPrintChoices.h"
#include "PMPrinting.h"

// The panes of the dialog, in the order of the pane popup.  The plug-in's
// pane comes between Printer Features and Summary.
enum class HostPaneKind { Copies, Layout, Paper, Features, PlugIn, Summary };

// The host's controls of the panes (signature 'HOST'): the pane popup
// under the Printer popup, then each pane's view and controls.
enum {
  kHostPanePopupID = 8,
  kHostCopiesPaneID = 20,
  kHostCopiesFieldID = 22,
  kHostCollateBoxID = 23,
  kHostAllPagesRadioID = 25,
  kHostPageRangeRadioID = 26,
  kHostFirstPageFieldID = 27,
  kHostLastPageFieldID = 29,
  kHostPageCountTextID = 30,
  kHostCopiesMessageID = 31,
  kHostLayoutPaneID = 40,
  kHostNumberUpPopupID = 41,
  kHostNumberUpLayoutPopupID = 42,
  kHostOrientationPopupID = 43,
  kHostSidesPopupID = 44,
  kHostPaperPaneID = 60,
  kHostPaperSizePopupID = 61,
  kHostPaperSourcePopupID = 62,
  kHostPageSetPopupID = 63,
  kHostReverseOrderBoxID = 64,
  kHostFeaturesPaneID = 70,
  kHostFeaturesTextID = 71,
  kHostSummaryPaneID = 80,
  kHostSummaryTextID = 81
};

// The name a script gives a pane (`pane copies`), the same in every
// language; a plug-in's pane goes by its bundle's identifier.
const char *hostPaneName(HostPaneKind kind);

// What the printer's PPD offers the standard panes: the PageSize and
// InputSlot choices (their codes, from the PPD file's choice lines; a
// compressed PPD gives the defaults alone), their defaults, and whether it
// has an option that prints on both sides as libcups maps `sides`
// (HostPPDReader::duplexOption), these read through the PPD library from
// the printer's compiled PPD.
struct HostPaperOffer {
  std::vector<std::string> sizes, sources;
  std::string defaultSize, defaultSource;
  bool duplex = false;
};
HostPaperOffer hostReadPaperOffer(const HostCompiledPPD &compiled, const std::string &ppdPath);

class HostPanes {
public:
  // Takes the dialog's window, whose own are the panes' place and the
  // Printer Features pane; the other panes are built from their nibs
  // (from bundle, in the user's language, kept by nibs for the run) when
  // they are first shown, so that a dialog pays for the panes a person
  // looks at.  noErr, or errUnknownControl with the number of the window's
  // control that is missing in *what.
  OSStatus build(CFBundleRef bundle, HostNibs *nibs, WindowRef window, std::string *what);
  // Builds what showing the pane takes (the Summary reads the words of
  // Layout and Paper Handling); noErr, or the status with the nib that
  // could not be built in *what.
  OSStatus prepare(HostPaneKind kind, std::string *what);
  // The printer of the moment: its printer-information ticket (which the
  // caller keeps until the next call) and PPD file, read for the paper
  // sizes and sources and the two-sided popup when a pane first needs them.
  void setPrinter(const HostCompiledPPD &compiled, const std::string &ppdPath);
  // How the documents' page count is had (more than 0 where it can be
  // known, else 0), asked the first time Copies & Pages is shown, which
  // then shows it under the page range.
  void countPagesWith(std::function<long()> count);

  // The view of a host pane (NULL for the plug-in's, and one not built).
  ControlRef view(HostPaneKind kind) const;
  // Shows that pane (prepared) with what choices holds, every other host
  // pane hidden; PlugIn or a pane that cannot be built hides them all.
  void show(HostPaneKind kind, const HostPrintChoices &choices);
  // After a person's input: what they changed in the shown pane goes into
  // choices (set, touched); a number out of range is named in the pane and
  // leaves the choice as it was.
  void take(HostPrintChoices &choices);
  // The Summary pane's lines, "TITLE: TEXT".
  void setSummary(const std::vector<std::string> &lines);
  // One pane's summary, in the user's language, from what its controls
  // would show for choices ("1 copy, all pages"); the pane prepared.
  std::string summary(HostPaneKind kind, const HostPrintChoices &choices);

private:
  OSStatus ensure(HostPaneKind kind, std::string *what);
  const HostPaperOffer &offer();
  void fill(HostPaneKind kind, const HostPrintChoices &choices);
  void remember();
  std::string copiesMessage() const;

  CFBundleRef bundle_ = nullptr;
  HostNibs *nibs_ = nullptr;
  WindowRef window_ = nullptr;
  std::map<HostPaneKind, ControlRef> views_;
  HostPaneKind shown_ = HostPaneKind::PlugIn;
  HostCompiledPPD compiled_;
  std::string ppdPath_;
  bool offerRead_ = false;
  HostPaperOffer offer_;
  // The codes of the Paper Handling pane's popups, item by item.
  std::vector<std::string> shownSizes_, shownSources_;
  std::function<long()> countPages_;
  long pages_ = -1;  // not asked yet
  // What each control of the shown pane showed when the host last set or
  // read it: a control that shows something else was changed by a person.
  std::map<SInt32, std::string> seen_;
};

#endif
