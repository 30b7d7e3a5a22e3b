// Host/Dialog/HostPanes.h - the Print dialog's own panes: Copies & Pages,
// Layout, Paper Handling, Printer Features and Summary.  Each but Printer
// Features is built from its own nib of the host's bundle (CopiesPane,
// LayoutPane, PaperPane, SummaryPane) into the dialog's window, where it
// sits under the pane popup, hidden until the dialog shows it; Printer
// Features is the window's own view, whose rows are made for the printer's
// PPD options (HostFeatures) from FeaturesPane's controls when it is first
// shown.  Their controls show the print's choices (HostPrintChoices, by lp
// option name) and write what a person changes into them.
#ifndef HOST_HOSTPANES_H
#define HOST_HOSTPANES_H

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Controls.h"
#include "HostFeatures.h"
#include "HostMessage.h"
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
  // The Printer Features pane's rows, numbered from here in the order
  // they are made: each group's title, each option's control (and a
  // PickMany's label, then a check box per choice; a custom option's
  // parameters, a label and a field each).
  kHostFeaturesFirstRowID = 1000,
  kHostSummaryPaneID = 80,
  kHostSummaryTextID = 81
};

// The name a script gives a pane (`pane copies`), the same in every
// language; a plug-in's pane goes by its bundle's identifier.
const char *hostPaneName(HostPaneKind kind);

// What the printer's PPD offers the standard panes: the PageSize and
// InputSlot choices (their keywords and the PPD's texts, from the compiled
// PPD's options; a page size's Custom choice is the Printer Features
// pane's, which takes its width and height), their defaults, and whether it
// has an option that prints on both sides as libcups maps `sides`
// (HostPPDReader::duplexOption).
struct HostPaperOffer {
  std::vector<std::string> sizes, sources;
  std::vector<std::string> sizeTexts, sourceTexts;
  std::string defaultSize, defaultSource;
  bool duplex = false;
};
HostPaperOffer hostReadPaperOffer(const HostCompiledPPD &compiled, const HostFeatures &features);

// The accessible description of a control (property creator 'HOST', tag
// 'desc', UTF-8 bytes), which the window's assistive view gives: a choice
// of the Printer Features that conflicts with another says so.
enum : OSType { kHostPropertyCreator = 0x484F5354, kHostDescriptionTag = 0x64657363 };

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
  // The printer of the moment: its compiled PPD, read for the paper sizes
  // and sources, the two-sided popup and the Printer Features when a pane
  // first needs them (the Printer Features pane's rows are made again).
  void setPrinter(const HostCompiledPPD &compiled);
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

  // The printer's PPD options (read when first needed, once for the run).
  const HostFeatures &features();
  // The constraints that choices set off (HostFeatures::conflicts).
  std::vector<HostFeatureConflict> conflicts(const HostPrintChoices &choices) { return features().conflicts(choices); }
  // Before a key to the window while Printer Features is shown: Tab on the
  // last control in view (Shift+Tab on the first) scrolls the list so that
  // the key reaches the next one; Page Down and Page Up scroll by what the
  // pane shows, the focus on the first control in view.  True when the key
  // was a scroll alone, which goes no further.
  bool featuresKey(UInt32 charCode, UInt32 modifiers);
  // The mouse wheel over the Printer Features: the list scrolls by rows
  // (down for more than 0), the focus left where it is.  False when the
  // pane is not shown or nothing moved.
  bool scrollFeatures(int rows);
  // The Printer Features pane as it shows for choices (built), for script
  // mode's `features`.
  std::vector<std::string> featuresLines(const HostPrintChoices &choices);

private:
  struct FeatureRow {
    enum Kind { Group, PickOne, Boolean, PickMany, Choice, Param };
    FeatureRow(Kind kind, std::size_t option, std::size_t item) : kind(kind), option(option), item(item) {}
    Kind kind;
    std::size_t option;
    std::size_t item;  // the group of a Group, the choice of a Choice, the parameter of a Param
    ControlRef control = nullptr;
    ControlRef label = nullptr;  // a Param's text beside its field
    std::vector<SInt32> items;   // a PickOne's choice for each popup item (-2 another value)
    std::string title;           // its title before a conflict's mark
    SInt16 height = 0;
  };
  OSStatus buildFeatures(std::string *what);
  // The rows show choices (the custom fields too when fields).
  void fillFeatures(const HostPrintChoices &choices, bool fields);
  void takeFeatures(HostPrintChoices &choices);
  void layoutFeatures();
  // featureTop_ no further down than the last full page.
  void clampFeatureTop();
  bool rowActive(const FeatureRow &row) const;
  bool focusable(const FeatureRow &row) const;
  std::string customValue(std::size_t option) const;
  // Marks the controls of the options that choices set in conflict, in
  // Printer Features, Layout and Paper Handling, and says the first
  // conflict on the pane's line.
  void markConflicts(const HostPrintChoices &choices);
  void mark(ControlRef control, const std::string &conflict);
  std::string featuresSummary(const HostPrintChoices &choices);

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
  bool offerRead_ = false;
  HostPaperOffer offer_;
  std::shared_ptr<const HostFeatures> features_;  // the run's, kept per compiled PPD (hostKeptFeatures)
  bool featuresBuilt_ = false;
  std::vector<FeatureRow> featureRows_;
  std::size_t featureTop_ = 0;           // the first row in view
  std::set<std::size_t> customPending_;  // options on Custom before their values are good
  std::set<std::size_t> onCustom_;       // options whose popup shows Custom: their fields are shown
  std::string featureMessage_;           // why a custom value was not taken
  // The titles of the controls marked for a conflict, before the mark.
  std::map<ControlRef, std::string> unmarked_;
  // The codes of the Paper Handling pane's popups, item by item.
  std::vector<std::string> shownSizes_, shownSources_;
  std::function<long()> countPages_;
  long pages_ = -1;  // not asked yet
  // What each control of the shown pane showed when the host last set or
  // read it: a control that shows something else was changed by a person.
  std::map<SInt32, std::string> seen_;
};

#endif
