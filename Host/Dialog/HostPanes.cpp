// Host/Dialog/HostPanes.cpp - the Print dialog's own panes.
#include "HostPanes.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "HostFiles.h"
#include "HostKeptFeatures.h"
#include "HostOutput.h"
#include "HostPPDReader.h"
#include "HostText.h"
#include "PPDLib.h"
#include "PlatformToolkit.h"

namespace {

// Moves the dialog's own panes from their nibs into its window, fills them from the print choices
// and writes back what the person changed. build comes first and finds the places in the window;
// after that a pane is made when it is first needed. show makes one pane visible, fills it and
// records the state of its controls, and take compares the controls with that record to find the
// edits. setPrinter drops what came from the PPD before, so that the features, the paper offer and
// the feature rows are worked out again on demand. The Printer Features rows are made from the
// PPD's options and laid out by hand in a fixed list area, scrolled a row at a time.
const OSType kSignature = 0x484F5354;  // 'HOST', the dialog's own controls
// The place in the dialog's window that holds the host's panes.
const SInt32 kHostPanesPlaceID = 9;

// Position carries the meaning in these lists: the code at index n stands for item n + 1 of its
// popup, as choose and chosenCode count. "4" at index 2 is item 3. Reordering a list without its
// menu in the nib would send the wrong code.
const std::vector<std::string> kNumberUp = {"1", "2", "4", "6", "9", "16"};
const std::vector<std::string> kNumberUpLayouts = {"lrtb", "rltb", "tblr", "tbrl", "lrbt", "rlbt", "btlr", "btrl"};
const std::vector<std::string> kOrientations = {"3", "4", "5", "6"};
const std::vector<std::string> kSides = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
const std::vector<std::string> kPageSets = {"all", "odd", "even"};

// The panes that show PPD options (Printer Features, and the paper size,
// source and two-sided printing of Layout and Paper Handling), which mark
// the conflicting ones.
bool showsPPDOptions(HostPaneKind kind) {
  return kind == HostPaneKind::Features || kind == HostPaneKind::Layout || kind == HostPaneKind::Paper;
}

// The most copies a job takes, as the scheduler's default MaxCopies.
const long kMostCopies = 9999;

// The status of the lookup is dropped; a control that is not found leaves the null set above.
// build and ensure test for that, and mark ignores a null control, which lets markConflicts name
// controls of panes not built yet.
ControlRef controlIn(WindowRef window, SInt32 id) {
  ControlID controlID = {kSignature, id};
  ControlRef control = nullptr;
  GetControlByID(window, &controlID, &control);
  return control;
}

std::string fieldText(ControlRef field) {
  Size size = 0;
  // The size is asked for first so that the buffer fits; a failed call or an empty field ends here
  // with "".
  if (GetControlDataSize(field, kControlEntireControlPart, kControlEditTextTextTag, &size) != noErr || size <= 0)
    return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  Size actual = 0;
  GetControlData(field, kControlEntireControlPart, kControlEditTextTextTag, size, &text[0], &actual);
  // The text is cut to what was really delivered, within the buffer: with 5 bytes asked for and 3
  // delivered, 3 stay. A negative length counts as 0, since the cast to an unsigned type would
  // otherwise make it huge.
  text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(actual < 0 ? 0 : actual)));
  return text;
}

void setText(ControlRef control, const std::string &text) {
  SetControlData(control, kControlEntireControlPart, kControlEditTextTextTag, static_cast<Size>(text.size()),
                 text.data());
}

std::string itemText(ControlRef popup, SInt32 item) {
  CFStringRef text = PlatformCopyMenuItemText(PlatformGetControlMenu(popup), static_cast<MenuItemIndex>(item));
  std::string result = hostStringFromCF(text);
  if (text) CFRelease(text);
  return result;
}

void setItems(ControlRef popup, const std::vector<std::string> &items) {
  MenuRef menu = PlatformGetControlMenu(popup);
  if (!menu) return;
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  for (const std::string &item : items) {
    // An item whose string cannot be made still gets a "?" entry. Leaving it out would shift the
    // items after it, and their positions would no longer match the codes that the caller keeps
    // beside them.
    CFStringRef text = hostCreateCFString(hostDisplayText(item));
    AppendMenuItemTextWithCFString(menu, text ? text : CFSTR("?"), 0, 0, nullptr);
    if (text) CFRelease(text);
  }
  SetControl32BitMinimum(popup, 1);
  // The maximum stays at 1 or more, so that an empty menu does not give the control a range from 1
  // down to 0.
  SetControl32BitMaximum(popup, std::max<SInt32>(1, CountMenuItems(menu)));
}

// The popup's item for code among codes (the first when it is none).
void choose(ControlRef popup, const std::vector<std::string> &codes, const std::string &code) {
  auto found = std::find(codes.begin(), codes.end(), code);
  // Menu items count from 1: "lrbt" at index 4 of kNumberUpLayouts becomes item 5. A code that is
  // missing shows item 1 without changing the choices, which keep the code they had.
  SetControl32BitValue(popup, found == codes.end() ? 1 : SInt32(found - codes.begin()) + 1);
}

std::string chosenCode(ControlRef popup, const std::vector<std::string> &codes) {
  SInt32 value = GetControl32BitValue(popup);
  // The reverse of choose: item 3 gives codes[2]. A value below 1 or past the list gives ""
  // instead of reading outside it.
  return value >= 1 && std::size_t(value) <= codes.size() ? codes[std::size_t(value) - 1] : std::string();
}

// A whole number of digits alone, else -1.
long wholeNumber(const std::string &text) {
  // Nine digits at most keep the number within a long even where that has 32 bits: 999999999 is
  // below 2147483647. The digit test also turns away signs and spaces, which strtol alone would
  // accept. "007" gives 7.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

// The page range "N-M" (or "N") as its first and last pages; false for
// anything else.
bool parseRange(const std::string &range, long *first, long *last) {
  // "2-5" splits at the dash into 2 and 5, and "7" has no dash, so both ends become 7. "2-" and
  // "1-2-3" fail because the part after the first dash is not a plain number. *first and *last are
  // written even when the answer is false.
  std::size_t dash = range.find('-');
  *first = wholeNumber(range.substr(0, dash));
  *last = dash == std::string::npos ? *first : wholeNumber(range.substr(dash + 1));
  return *first >= 1 && *last >= *first;
}

// Fields of numbers take digits; every other character is refused with a
// beep.  The keys that edit (backspace, delete, the arrows) pass.
ControlKeyFilterResult digitsOnly(ControlRef, SInt16 *, SInt16 *charCode, EventModifiers *) {
  // Digits alone can still make 0 or 10000, so take and copiesMessage check the whole number again
  // when they read the field.
  UInt16 character = static_cast<UInt16>(*charCode);
  if ((character >= '0' && character <= '9') || character < 0x20 || character == 0x7F) return kControlKeyFilterPassKey;
  SysBeep(1);
  return kControlKeyFilterBlockKey;
}

std::string stateOf(ControlRef control) {
  // remember stores this string and take compares it later, so it has to change whenever the
  // person's input does: a text field gives its contents, as in "text:12", and another control its
  // value, as in "1".
  return PlatformControlGetKind(control) == kPlatformEditText ? "text:" + fieldText(control)
                                                              : std::to_string(GetControl32BitValue(control));
}

// The value of name, or fallback when choices hold none.
std::string valueOr(const HostPrintChoices &choices, const char *name, const std::string &fallback) {
  // An option that is set to an empty value counts as one that is not set.
  std::string value = choices.value(name);
  return value.empty() ? fallback : value;
}

}  // namespace

const char *hostPaneName(HostPaneKind kind) {
  switch (kind) {
    case HostPaneKind::Copies:
      return "copies";
    case HostPaneKind::Layout:
      return "layout";
    case HostPaneKind::Paper:
      return "paper";
    case HostPaneKind::Features:
      return "features";
    case HostPaneKind::Summary:
      return "summary";
    case HostPaneKind::PlugIn:
      break;
  }
  return "";
}

// Default names and the two-sided option come from the PPD itself, the lists from the features
// already read from it. Codes and texts are pushed in pairs, so an index into one list is good for
// the other. A PPD that cannot be read gives an empty offer.
HostPaperOffer hostReadPaperOffer(const HostCompiledPPD &compiled, const HostFeatures &features) {
  HostPaperOffer offer;
  HostPPDReader ppd(compiled);
  if (!ppd) return offer;
  offer.defaultSize = ppd.value("DefaultPageSize");
  offer.defaultSource = ppd.value("DefaultInputSlot");
  offer.duplex = !ppd.duplexOption().empty();
  for (const char *name : {"PageSize", "InputSlot"}) {
    int option = features.find(name);
    if (option < 0) continue;
    // The first letter tells the two names of this loop apart: 'P' for PageSize, else InputSlot.
    // Another name added to the loop would need a real comparison here.
    bool size = name[0] == 'P';
    for (const HostFeatureChoice &choice : features.options()[std::size_t(option)].choices) {
      // Custom needs measurements, and this popup has nowhere to enter them; they are entered in
      // the parameter fields of Printer Features.
      if (size && choice.keyword == "Custom") continue;
      (size ? offer.sizes : offer.sources).push_back(choice.keyword);
      (size ? offer.sizeTexts : offer.sourceTexts).push_back(choice.text);
    }
  }
  // A PPD that names a default size but lists none still gets one entry, with the keyword as its
  // text. The sources below are treated the same way.
  if (offer.sizes.empty() && !offer.defaultSize.empty()) {
    offer.sizes.push_back(offer.defaultSize);
    offer.sizeTexts.push_back(offer.defaultSize);
  }
  if (offer.sources.empty() && !offer.defaultSource.empty()) {
    offer.sources.push_back(offer.defaultSource);
    offer.sourceTexts.push_back(offer.defaultSource);
  }
  return offer;
}

// Starts over for a new window: the views and states recorded for an earlier one go, since they
// refer to its controls. The nibs pointer is kept and used by ensure later, so the HostNibs must
// outlive these panes. On failure *what is the number of the missing control.
OSStatus HostPanes::build(CFBundleRef bundle, HostNibs *nibs, WindowRef window, std::string *what) {
  bundle_ = bundle;
  nibs_ = nibs;
  window_ = window;
  views_.clear();
  seen_.clear();
  ControlRef place = controlIn(window, kHostPanesPlaceID);
  ControlRef features = controlIn(window, kHostFeaturesPaneID);
  if (!place || !features) {
    *what = std::to_string(place ? kHostFeaturesPaneID : kHostPanesPlaceID);
    return errUnknownControl;
  }
  // The Printer Features view is already in the dialog's window, unlike the panes that ensure
  // brings in from nibs. Its rows are still missing at this point, and the line says "No options"
  // until buildFeatures replaces that.
  views_[HostPaneKind::Features] = features;
  setText(controlIn(window, kHostFeaturesTextID), hostLocalizedText(bundle, "No options"));
  return noErr;
}

// Makes a pane the first time it is needed and returns noErr at once when it is there, so callers
// may ask freely. Printer Features go by featuresBuilt_ instead of views_, since their view exists
// from the start while their rows change with the printer. Before build has run there is no
// window, and nothing is made.
OSStatus HostPanes::ensure(HostPaneKind kind, std::string *what) {
  if (kind == HostPaneKind::Features && window_ && !featuresBuilt_) return buildFeatures(what);
  if (!window_ || kind == HostPaneKind::PlugIn || views_.count(kind)) return noErr;
  const struct {
    HostPaneKind kind;
    CFStringRef nib, window;
    const char *name;
    SInt32 id;
  } panes[] = {{HostPaneKind::Copies, CFSTR("CopiesPane"), CFSTR("Copies"), "CopiesPane", kHostCopiesPaneID},
               {HostPaneKind::Layout, CFSTR("LayoutPane"), CFSTR("Layout"), "LayoutPane", kHostLayoutPaneID},
               {HostPaneKind::Paper, CFSTR("PaperPane"), CFSTR("Paper"), "PaperPane", kHostPaperPaneID},
               {HostPaneKind::Summary, CFSTR("SummaryPane"), CFSTR("Summary"), "SummaryPane", kHostSummaryPaneID}};
  for (const auto &pane : panes) {
    if (pane.kind != kind) continue;
    WindowRef source = nullptr;
    OSStatus status = nibs_->createWindow(bundle_, pane.nib, pane.window, &source);
    ControlRef view = status == noErr ? controlIn(source, pane.id) : nullptr;
    // Two failures meet here: the window could not be made, which returns its status, or it was
    // made but lacks the pane's control, which returns errNibWindowNotFound. In the second case
    // the window still has to be disposed of.
    if (!view) {
      *what = pane.name;
      if (source) DisposeWindow(source);
      return status == noErr ? errNibWindowNotFound : status;
    }
    ControlRef place = controlIn(window_, kHostPanesPlaceID);
    Rect frame = {0, 0, 0, 0};
    GetControlBounds(place, &frame);
    // Hidden before it is embedded, so that the new pane does not appear over the one in use; show
    // turns it on.
    SetControlVisibility(view, false, false);
    MoveControl(view, frame.left, frame.top);
    // Embedding moves the view out of the nib's window. It has to come before DisposeWindow, which
    // takes down the controls that are still in the window it closes.
    EmbedControl(view, place);
    DisposeWindow(source);
    views_[pane.kind] = view;
  }
  // The filter goes on when the Copies pane has just been made, since a pane that exists already
  // returned at the top. The fields are looked up in the dialog's window, where the view now is.
  if (kind == HostPaneKind::Copies) {
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(digitsOnly);
    for (SInt32 id : {kHostCopiesFieldID, kHostFirstPageFieldID, kHostLastPageFieldID})
      SetControlData(controlIn(window_, id), kControlEntireControlPart, kControlEditTextKeyFilterTag, sizeof(filter),
                     &filter);
  }
  return noErr;
}

// Forgets what depends on the PPD and reads nothing of the new one yet: features() and offer() do
// so when first asked, and ensure makes the rows when they are next needed.
void HostPanes::setPrinter(const HostCompiledPPD &compiled) {
  compiled_ = compiled;
  offerRead_ = false;
  offer_ = HostPaperOffer();
  features_.reset();
  // Conflict marks come off before the rows go, because unmarked_ is keyed by control and may hold
  // controls of those rows. Popups of other panes live on and need their plain titles back.
  for (const auto &entry : unmarked_) {
    CFStringRef title = hostCreateCFString(entry.second);
    if (title) SetControlTitleWithCFString(entry.first, title);
    if (title) CFRelease(title);
    RemoveControlProperty(entry.first, kHostPropertyCreator, kHostDescriptionTag);
  }
  unmarked_.clear();
  // The rows of the printer before go; the next printer's are made when
  // its Printer Features are first shown.
  for (FeatureRow &row : featureRows_) {
    for (ControlRef control : {row.control, row.label}) {
      if (!control) continue;
      // The control's number is read from the control itself, so its recorded state is erased
      // before the control is disposed of. A label is null for rows that are not parameters.
      seen_.erase(hostControlNumber(control));
      DisposeControl(control);
    }
  }
  featureRows_.clear();
  featuresBuilt_ = false;
  featureTop_ = 0;
  customPending_.clear();
  featureMessage_.clear();
}

const HostFeatures &HostPanes::features() {
  // Looked up once for each printer and held until setPrinter resets it. Code that needs the
  // features goes through here, except customValue, which is const and relies on an earlier call.
  if (!features_) features_ = hostKeptFeatures(compiled_);
  return *features_;
}

const HostPaperOffer &HostPanes::offer() {
  // With no compiled PPD the offer stays empty and is not marked as read, so a later call tries
  // again.
  if (!offerRead_ && compiled_) {
    offer_ = hostReadPaperOffer(compiled_, features());
    offerRead_ = true;
  }
  return offer_;
}

void HostPanes::countPagesWith(std::function<long()> count) {
  countPages_ = std::move(count);
  // -1 means not counted yet. The function runs when the Copies pane is first filled, so a dialog
  // that does not show that pane does not wait for the count.
  pages_ = -1;
}

ControlRef HostPanes::view(HostPaneKind kind) const {
  auto found = views_.find(kind);
  return found == views_.end() ? nullptr : found->second;
}

OSStatus HostPanes::prepare(HostPaneKind kind, std::string *what) {
  // The Summary reads the other panes' words.
  for (HostPaneKind needed : {kind, HostPaneKind::Layout, HostPaneKind::Paper}) {
    // Kinds other than Summary skip the two extra passes. When kind is itself Layout or Paper,
    // ensure is asked twice, and the second call finds the pane made.
    if (needed != kind && kind != HostPaneKind::Summary) continue;
    OSStatus status = ensure(needed, what);
    if (status != noErr) return status;
  }
  return noErr;
}

// Turns on the view of kind, hides the others, then fills it. The order at the end matters:
// remember runs after fill, so that the values just put in count as seen and the next take does
// not read them as the person's edits.
void HostPanes::show(HostPaneKind kind, const HostPrintChoices &choices) {
  if (!window_) return;
  std::string what;
  // A pane that cannot be made is treated as PlugIn, which has no view here, so the loop below
  // hides the host's views and the place that holds them.
  if (prepare(kind, &what) != noErr) kind = HostPaneKind::PlugIn;
  bool any = false;
  for (const auto &entry : views_) {
    bool shown = entry.first == kind;
    any = any || shown;
    SetControlVisibility(entry.second, shown, false);
  }
  SetControlVisibility(controlIn(window_, kHostPanesPlaceID), any, false);
  shown_ = any ? kind : HostPaneKind::PlugIn;
  fill(shown_, choices);
  remember();
}

// Puts the choices into the controls of one pane. Values that a control cannot show fall back on
// screen alone; choices is const here and keeps them.
void HostPanes::fill(HostPaneKind kind, const HostPrintChoices &choices) {
  auto control = [this](SInt32 id) { return controlIn(window_, id); };
  switch (kind) {
    case HostPaneKind::Copies: {
      long copies = wholeNumber(choices.value("copies"));
      // "0", "abc" and "10000" are all shown as 1, being no number from 1 to 9999.
      setText(control(kHostCopiesFieldID), std::to_string(copies >= 1 && copies <= kMostCopies ? copies : 1));
      // Collating is on unless the choice says "false", so an option that is not set shows a
      // ticked box.
      SetControl32BitValue(control(kHostCollateBoxID), choices.value("collate") == "false" ? 0 : 1);
      long first = 0, last = 0;
      bool range = parseRange(choices.value("page-ranges"), &first, &last);
      SetControl32BitValue(control(kHostAllPagesRadioID), range ? 0 : 1);
      SetControl32BitValue(control(kHostPageRangeRadioID), range ? 1 : 0);
      setText(control(kHostFirstPageFieldID), range ? std::to_string(first) : std::string());
      setText(control(kHostLastPageFieldID), range ? std::to_string(last) : std::string());
      // The count is kept in pages_, so showing the pane again does not count again. Without a
      // counting function it is 0, and the text that names the number of pages is hidden below.
      if (pages_ < 0) pages_ = countPages_ ? countPages_() : 0;
      ControlRef count = control(kHostPageCountTextID);
      setText(count, pages_ == 1  ? hostLocalizedText(bundle_, "of 1 page")
                     : pages_ > 1 ? hostLocalizedText(bundle_, "of %@ pages", {std::to_string(pages_)})
                                  : std::string());
      SetControlVisibility(count, pages_ > 0, false);
      setText(control(kHostCopiesMessageID), std::string());
      break;
    }
    case HostPaneKind::Layout: {
      std::string numberUp = valueOr(choices, "number-up", "1");
      choose(control(kHostNumberUpPopupID), kNumberUp, numberUp);
      ControlRef order = control(kHostNumberUpLayoutPopupID);
      choose(order, kNumberUpLayouts, valueOr(choices, "number-up-layout", "lrtb"));
      // With one page on a sheet there is no order to choose, so the popup is dimmed. take repeats
      // this test when the number changes.
      if (numberUp == "1")
        DisableControl(order);
      else
        EnableControl(order);
      choose(control(kHostOrientationPopupID), kOrientations, valueOr(choices, "orientation-requested", "3"));
      ControlRef sides = control(kHostSidesPopupID);
      choose(sides, kSides, valueOr(choices, "sides", "one-sided"));
      // The popup is filled even when the PPD offers no two-sided printing, and just hidden.
      SetControlVisibility(sides, offer().duplex, false);
      break;
    }
    case HostPaneKind::Paper: {
      // A size or source the PPD does not list (from lpoptions, or the
      // command line) is shown as it is, after the PPD's.
      std::vector<std::string> sizes = offer().sizes, sources = offer().sources;
      std::vector<std::string> sizeTexts = offer().sizeTexts, sourceTexts = offer().sourceTexts;
      std::string size = valueOr(choices, "media", offer().defaultSize);
      if (!size.empty() && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
        sizes.push_back(size);
        sizeTexts.push_back(size);
      }
      ControlRef sizePopup = control(kHostPaperSizePopupID);
      // take turns the chosen item back into a code through this list, so it must be the one the
      // menu was made from, with the added entry. With A4 and Letter in the PPD and media set to
      // Legal, Legal is item 3 and shownSizes_[2].
      shownSizes_ = sizes;
      setItems(sizePopup, sizeTexts);
      choose(sizePopup, sizes, size);
      std::string source = valueOr(choices, "InputSlot", offer().defaultSource);
      // Unlike a size, a source is added just when the PPD lists some. With none the popup is
      // hidden further down, and an entry in it would not be seen.
      if (!source.empty() && !sources.empty() && std::find(sources.begin(), sources.end(), source) == sources.end()) {
        sources.push_back(source);
        sourceTexts.push_back(source);
      }
      ControlRef sourcePopup = control(kHostPaperSourcePopupID);
      shownSources_ = sources;
      setItems(sourcePopup, sourceTexts);
      choose(sourcePopup, sources, source);
      SetControlVisibility(sourcePopup, !sources.empty(), false);
      choose(control(kHostPageSetPopupID), kPageSets, valueOr(choices, "page-set", "all"));
      SetControl32BitValue(control(kHostReverseOrderBoxID), choices.value("output-order") == "reverse" ? 1 : 0);
      break;
    }
    case HostPaneKind::Features:
      fillFeatures(choices, true);
      break;
    case HostPaneKind::Summary:
    case HostPaneKind::PlugIn:
      break;
  }
  if (showsPPDOptions(kind)) markConflicts(choices);
}

// Records the state of the controls inside the shown pane as the baseline for take. With a
// plug-in's pane up there is no view, the record stays empty, and take does nothing.
void HostPanes::remember() {
  seen_.clear();
  ControlRef view = this->view(shown_);
  if (!view) return;
  for (ControlRef control : hostWindowControls(window_)) {
    bool inView = false;
    // A control may sit several levels deep, so its embedders are followed upwards until the
    // pane's view or the top is reached.
    for (ControlRef c = PlatformGetControlEmbedder(control); c && !inView; c = PlatformGetControlEmbedder(c))
      inView = c == view;
    if (inView) seen_[hostControlNumber(control)] = stateOf(control);
  }
}

// Writes back just the controls whose state differs from the record. A choice that the pane cannot
// show therefore survives: number-up "3" is shown as item 1, but stays "3" until the person picks
// an item.
void HostPanes::take(HostPrintChoices &choices) {
  if (!window_ || seen_.empty()) return;
  auto control = [this](SInt32 id) { return controlIn(window_, id); };
  // A control without a recorded state counts as unchanged.
  auto changed = [&](SInt32 id) {
    auto found = seen_.find(id);
    return found != seen_.end() && found->second != stateOf(control(id));
  };
  switch (shown_) {
    case HostPaneKind::Copies: {
      if (changed(kHostCopiesFieldID)) {
        long copies = wholeNumber(fieldText(control(kHostCopiesFieldID)));
        // A number outside 1 to 9999 leaves the last good one in the choices; the message set
        // further down tells the person what is expected.
        if (copies >= 1 && copies <= kMostCopies) choices.set("copies", std::to_string(copies));
      }
      if (changed(kHostCollateBoxID))
        choices.set("collate", GetControl32BitValue(control(kHostCollateBoxID)) ? "true" : "false");
      ControlRef all = control(kHostAllPagesRadioID), range = control(kHostPageRangeRadioID);
      // A radio button turns on when clicked; its partner turns off.  What
      // is typed into a page field chooses the range.
      bool typed = changed(kHostFirstPageFieldID) || changed(kHostLastPageFieldID);
      // All pages is tested first, so a click on it wins over text typed into the page fields
      // since the last take. The partner button is turned off by hand.
      if (changed(kHostAllPagesRadioID) && GetControl32BitValue(all)) {
        SetControl32BitValue(range, 0);
        if (!choices.value("page-ranges").empty()) choices.unset("page-ranges");
      } else if ((changed(kHostPageRangeRadioID) && GetControl32BitValue(range)) || typed) {
        SetControl32BitValue(range, 1);
        SetControl32BitValue(all, 0);
      }
      // An edit of either field or a click on the range button gets here. Fields holding 2 and 5
      // give "2-5"; empty fields, or 5 and 2, leave the choice as it was.
      if (GetControl32BitValue(range) && (typed || changed(kHostPageRangeRadioID))) {
        long first = wholeNumber(fieldText(control(kHostFirstPageFieldID)));
        long last = wholeNumber(fieldText(control(kHostLastPageFieldID)));
        if (first >= 1 && last >= first && last <= kMostCopies)
          choices.set("page-ranges", std::to_string(first) + "-" + std::to_string(last));
      }
      setText(control(kHostCopiesMessageID), copiesMessage());
      break;
    }
    case HostPaneKind::Layout: {
      const struct {
        SInt32 id;
        const char *name;
        const std::vector<std::string> &codes;
      } popups[] = {{kHostNumberUpPopupID, "number-up", kNumberUp},
                    {kHostNumberUpLayoutPopupID, "number-up-layout", kNumberUpLayouts},
                    {kHostOrientationPopupID, "orientation-requested", kOrientations},
                    {kHostSidesPopupID, "sides", kSides}};
      for (const auto &popup : popups)
        if (changed(popup.id)) choices.set(popup.name, chosenCode(control(popup.id), popup.codes));
      ControlRef order = control(kHostNumberUpLayoutPopupID);
      // Read from the choices after the loop has stored the new number, so the popup follows the
      // change at once.
      if (valueOr(choices, "number-up", "1") == "1")
        DisableControl(order);
      else
        EnableControl(order);
      break;
    }
    case HostPaneKind::Paper: {
      // Without a list behind it the popup has no code to give, and media would be set to an empty
      // value.
      if (changed(kHostPaperSizePopupID) && !shownSizes_.empty())
        choices.set("media", chosenCode(control(kHostPaperSizePopupID), shownSizes_));
      if (changed(kHostPaperSourcePopupID) && !shownSources_.empty())
        choices.set("InputSlot", chosenCode(control(kHostPaperSourcePopupID), shownSources_));
      if (changed(kHostPageSetPopupID)) choices.set("page-set", chosenCode(control(kHostPageSetPopupID), kPageSets));
      if (changed(kHostReverseOrderBoxID))
        choices.set("output-order", GetControl32BitValue(control(kHostReverseOrderBoxID)) ? "reverse" : "normal");
      break;
    }
    case HostPaneKind::Features:
      takeFeatures(choices);
      break;
    case HostPaneKind::Summary:
    case HostPaneKind::PlugIn:
      break;
  }
  if (showsPPDOptions(shown_)) markConflicts(choices);
  // Renews the baseline last, because take changes controls itself, such as the partner radio
  // button. Without this the next call would read those changes as the person's.
  remember();
}

// ---- Printer Features ------------------------------------------------------

namespace {

// Where the rows go in the window: the list between these, the pane's
// line under it.
const SInt16 kFeaturesTop = 90, kFeaturesBottom = 236, kFeaturesLeft = 28, kFeaturesRight = 472;
// The sides are top, left, bottom, right. The line starts at 238, just below the list's end at
// 236. kFeaturesNone puts the same line at the head of the list area, for a printer without rows.
const Rect kFeaturesLine = {238, 28, 254, 472};
const Rect kFeaturesNone = {94, 28, 110, 472};

bool offKeyword(const std::string &keyword) {
  return strcasecmp(keyword.c_str(), "False") == 0 || strcasecmp(keyword.c_str(), "Off") == 0 ||
         strcasecmp(keyword.c_str(), "None") == 0;
}

// A Boolean's choice for on or off: True (or the first that is not False,
// Off or None) and False (or the first that is).
SInt32 booleanChoice(const HostFeatureOption &option, bool on) {
  // An exact True or False wins wherever it stands in the list; otherwise the first choice on the
  // right side of offKeyword is taken. With None and Installed, on gives index 1 and off gives
  // index 0. -1 means that no choice fits.
  SInt32 first = -1;
  for (std::size_t c = 0; c < option.choices.size(); ++c) {
    const std::string &keyword = option.choices[c].keyword;
    if (on && strcasecmp(keyword.c_str(), "True") == 0) return SInt32(c);
    if (!on && strcasecmp(keyword.c_str(), "False") == 0) return SInt32(c);
    if (first < 0 && offKeyword(keyword) != on) first = SInt32(c);
  }
  return first;
}

void setTitle(ControlRef control, const std::string &text) {
  // Static text shows its contents and other controls show their title, so the two are set by
  // different calls. titleOf makes the same distinction when reading; mark depends on the two
  // agreeing to restore what it changed.
  if (PlatformControlGetKind(control) == kPlatformStaticText) {
    setText(control, text);
    return;
  }
  CFStringRef title = hostCreateCFString(text);
  SetControlTitleWithCFString(control, title ? title : CFSTR("?"));
  if (title) CFRelease(title);
}

std::string titleOf(ControlRef control) {
  CFStringRef text = PlatformControlGetKind(control) == kPlatformStaticText ? PlatformCopyControlDisplayText(control)
                                                                            : PlatformCopyControlTitle(control);
  std::string title = hostStringFromCF(text);
  if (text) CFRelease(text);
  return title;
}

// The custom values of a value, by parameter name (Custom.WxH of a page
// size, Custom.V of one parameter, {NAME=V ...}).
std::map<std::string, std::string> customParts(const HostFeatureOption &option, const std::string &value) {
  std::map<std::string, std::string> parts;
  // "Custom.612x792" for media gives Width 612 and Height 792, and for an option with one
  // parameter everything after the prefix is its value. A plain keyword matches neither form and
  // gives an empty map.
  if (value.compare(0, 7, "Custom.") == 0) {
    std::string rest = value.substr(7);
    if (option.choiceName == "media") {
      std::size_t x = rest.find('x');
      if (x != std::string::npos) {
        parts["Width"] = rest.substr(0, x);
        parts["Height"] = rest.substr(x + 1);
      }
    } else if (option.params.size() == 1) {
      parts[option.params[0].name] = rest;
    }
  } else if (value.size() > 1 && value[0] == '{') {
    std::vector<std::pair<std::string, std::string>> given;
    // The braces are cut off before parsing. A name that is given twice keeps its last value.
    hostReadCustomParams(value.substr(1, value.size() - 2), &given);
    for (const auto &part : given) parts[part.first] = part.second;
  }
  return parts;
}

// A parameter's starting text when the value holds none: US Letter's
// width and height within the page size's range, a number's least.
std::string startingText(const HostFeatureParam &param) {
  // Text and codes start out empty, as no number would suit them.
  if (param.type == kPlatformPPDParamString || param.type == kPlatformPPDParamPassword ||
      param.type == kPlatformPPDParamPasscode)
    return std::string();
  double value = param.minimum;
  // A Width that may run from 100 to 500 starts at 500, since 612 lies above its range.
  if (param.type == kPlatformPPDParamPoints)
    value = std::clamp(strcasecmp(param.name.c_str(), "Height") == 0 ? 792.0 : 612.0, param.minimum, param.maximum);
  char text[40];
  // %g drops trailing zeros, so the field shows "612" and not "612.000000".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

const char *kindName(UInt32 kind) {
  return kind == kPlatformPPDBoolean ? "boolean" : kind == kPlatformPPDPickMany ? "pick-many" : "pick-one";
}

const char *paramTypeName(SInt32 type) {
  switch (type) {
    case kPlatformPPDParamCurve:
      return "curve";
    case kPlatformPPDParamInt:
      return "int";
    case kPlatformPPDParamInvCurve:
      return "invcurve";
    case kPlatformPPDParamPasscode:
      return "passcode";
    case kPlatformPPDParamPassword:
      return "password";
    case kPlatformPPDParamPoints:
      return "points";
    case kPlatformPPDParamReal:
      return "real";
    case kPlatformPPDParamString:
      return "string";
    default:
      return "unknown";
  }
}

}  // namespace

// Makes the rows of the current printer in the order they are shown: a group's heading, then its
// options, each followed by its tick boxes or its parameter fields. layoutFeatures, customValue
// and the keyboard code all rely on this order.
OSStatus HostPanes::buildFeatures(std::string *what) {
  ControlRef view = this->view(HostPaneKind::Features);
  ControlRef line = controlIn(window_, kHostFeaturesTextID);
  const HostFeatures &features = this->features();
  bool any = false;
  for (const HostFeatureOption &option : features.options()) any = any || option.shown;
  // No rows is a finished result too: featuresBuilt_ is set so that ensure does not come back, and
  // the scrolling and key methods return early on the empty list.
  if (!any) {
    SetControlBounds(line, &kFeaturesNone);
    setText(line, hostLocalizedText(bundle_, "No options"));
    featuresBuilt_ = true;
    return noErr;
  }
  IBNibRef nib = nullptr;
  OSStatus status = CreateNibReferenceWithCFBundle(bundle_, CFSTR("FeaturesPane"), &nib);
  if (status != noErr) {
    *what = "FeaturesPane";
    return status;
  }
  SInt32 next = kHostFeaturesFirstRowID;
  bool failed = false;
  // A control of the pane's nib, numbered, in the pane, hidden until laid out.
  auto make = [&](CFStringRef name, SInt32 id, const std::string &title) -> ControlRef {
    WindowRef source = nullptr;
    // Once one control has failed, later calls do nothing and return null, and the loops stop on
    // the same flag. The result is thus checked once, after the nib has been given back.
    if (failed || CreateWindowFromNib(nib, name, &source) != noErr) {
      failed = true;
      return nullptr;
    }
    ControlRef control = controlIn(source, id);
    if (control) {
      SetControlVisibility(control, false, false);
      EmbedControl(control, view);
      // Controls made from the same nib window arrive with the same number. A fresh one for each
      // keeps the lookup by number, the recorded states and the numbers in featuresLines apart.
      ControlID number = {kSignature, next++};
      SetControlID(control, &number);
      if (!title.empty()) setTitle(control, hostDisplayText(title));
    }
    DisposeWindow(source);
    failed = failed || !control;
    return control;
  };
  const auto &options = features.options();
  for (std::size_t g = 0; g < features.groups().size() && !failed; ++g) {
    bool shown = false;
    // A group whose options are all hidden gets no heading.
    for (const HostFeatureOption &option : options) shown = shown || (option.shown && option.group == g);
    if (!shown) continue;
    FeatureRow group{FeatureRow::Group, 0, g};
    group.control = make(CFSTR("Group"), 1, features.groups()[g].text);
    group.height = 18;
    featureRows_.push_back(group);
    for (std::size_t o = 0; o < options.size() && !failed; ++o) {
      const HostFeatureOption &option = options[o];
      if (!option.shown || option.group != g) continue;
      // The row starts as a pick-one, and the branches below change its kind where needed. The
      // height is the distance to the next row, not the control's own height.
      FeatureRow row{FeatureRow::PickOne, o, 0};
      if (option.kind == kPlatformPPDBoolean) {
        row.kind = FeatureRow::Boolean;
        row.control = make(CFSTR("Box"), 3, option.text);
        row.height = 22;
      } else if (option.kind == kPlatformPPDPickMany) {
        row.kind = FeatureRow::PickMany;
        row.control = make(CFSTR("Group"), 1, option.text);
        row.height = 18;
      } else {
        row.control = make(CFSTR("Popup"), 2, option.text);
        row.height = 24;
      }
      featureRows_.push_back(row);
      if (option.kind == kPlatformPPDPickMany) {
        for (std::size_t c = 0; c < option.choices.size(); ++c) {
          FeatureRow box{FeatureRow::Choice, o, c};
          box.control = make(CFSTR("Box"), 3, option.choices[c].text);
          box.height = 20;
          featureRows_.push_back(box);
        }
      }
      // The parameter rows are made up front, even while another choice is set. rowActive keeps
      // them out of the list until the option is on Custom.
      if (option.custom && option.kind == kPlatformPPDPickOne) {
        for (std::size_t p = 0; p < option.params.size(); ++p) {
          FeatureRow param{FeatureRow::Param, o, p};
          param.label = make(CFSTR("Label"), 4, option.params[p].text);
          param.control = make(CFSTR("Field"), 5, std::string());
          param.height = 24;
          featureRows_.push_back(param);
        }
      }
    }
  }
  DisposeNibReference(nib);
  if (failed) {
    *what = "FeaturesPane";
    return errNibWindowNotFound;
  }
  for (FeatureRow &row : featureRows_) row.title = titleOf(row.control);
  SetControlBounds(line, &kFeaturesLine);
  setText(line, std::string());
  featuresBuilt_ = true;
  return noErr;
}

bool HostPanes::rowActive(const FeatureRow &row) const {
  if (row.kind != FeatureRow::Param) return true;
  // onCustom_ is worked out anew by fillFeatures, which for that reason does so before it calls
  // layoutFeatures.
  return onCustom_.count(row.option) != 0;
}

bool HostPanes::focusable(const FeatureRow &row) const {
  return row.kind != FeatureRow::Group && row.kind != FeatureRow::PickMany;
}

// Stacks the active rows downwards from featureTop_ and hides the others. The area from 90 to 236
// holds six rows of 24: the sixth ends at 234, and a seventh would end at 258.
void HostPanes::layoutFeatures() {
  SInt16 y = kFeaturesTop;
  bool full = false;
  for (std::size_t i = 0; i < featureRows_.size(); ++i) {
    FeatureRow &row = featureRows_[i];
    bool active = rowActive(row) && i >= featureTop_;
    bool place = active && !full && y + row.height <= kFeaturesBottom;
    // The first row that does not fit closes the list. Otherwise a lower row after it might still
    // fit the gap and appear out of order.
    if (active && !place) full = true;
    for (ControlRef control : {row.control, row.label})
      if (control) SetControlVisibility(control, place, false);
    if (!place) continue;
    SInt16 left = kFeaturesLeft + 8, right = kFeaturesRight;
    // Four points less than the row's height leave a gap to the next row.
    SInt16 height = row.height - 4;
    if (row.kind == FeatureRow::Group) {
      // For a heading, item is the index of its group. A group inside another is indented by 8.
      left = features().groups()[row.item].parent < 0 ? kFeaturesLeft : kFeaturesLeft + 8;
      height = 16;
    } else if (row.kind == FeatureRow::PickMany) {
      height = 16;
    } else if (row.kind == FeatureRow::Choice) {
      left = kFeaturesLeft + 24;
      height = 18;
    } else if (row.kind == FeatureRow::Param) {
      Rect label = {SInt16(y + 2), SInt16(kFeaturesLeft + 24), SInt16(y + 18), SInt16(kFeaturesLeft + 204)};
      SetControlBounds(row.label, &label);
      left = kFeaturesLeft + 212;
      right = left + 120;
      height = 20;
    }
    Rect bounds = {y, left, SInt16(y + height), right};
    SetControlBounds(row.control, &bounds);
    y = SInt16(y + row.height);
  }
}

// Puts the parameter fields together as one value, the counterpart of customParts:
// "Custom.612x792" for media, "Custom.5" for a single parameter, {A=1 B="x"} for several. It reads
// features_ directly, so features() must have run before, as takeFeatures sees to.
std::string HostPanes::customValue(std::size_t o) const {
  const HostFeatureOption &option = features_->options()[o];
  std::vector<std::string> texts;
  for (const FeatureRow &row : featureRows_)
    if (row.kind == FeatureRow::Param && row.option == o) texts.push_back(fieldText(row.control));
  // Fields that do not match the option's parameters one for one give "", not a value with parts
  // missing.
  if (texts.size() != option.params.size() || texts.empty()) return std::string();
  if (option.choiceName == "media" && texts.size() == 2) return "Custom." + texts[0] + "x" + texts[1];
  if (texts.size() == 1) return "Custom." + texts[0];
  std::string value;
  for (std::size_t p = 0; p < texts.size(); ++p) {
    SInt32 type = option.params[p].type;
    // Strings and passwords go in quotes, which keeps a space inside them from ending the part;
    // numbers and passcodes go bare.
    bool isText = type == kPlatformPPDParamString || type == kPlatformPPDParamPassword;
    value += (value.empty() ? "" : " ") + option.params[p].name + "=" + (isText ? "\"" + texts[p] + "\"" : texts[p]);
  }
  return "{" + value + "}";
}

// Shows the choices in the rows. fields is true when the pane is opened and false after an edit,
// when the parameter fields must keep what the person is typing, even if it was just refused.
void HostPanes::fillFeatures(const HostPrintChoices &choices, bool fields) {
  const HostFeatures &features = this->features();
  const auto &options = features.options();
  // Fields shown afresh show the choice's values: what was typed and
  // refused goes, and so does what the line said of it.
  if (fields) featureMessage_.clear();
  onCustom_.clear();
  for (std::size_t o = 0; o < options.size(); ++o) {
    SInt32 custom = features.findChoice(options[o], "Custom");
    // An option counts as on Custom when its value says so, or when Custom was picked but its
    // fields have not been accepted yet. In the second case the choices still hold the value from
    // before.
    if (custom >= 0 && (customPending_.count(o) || features.chosen(choices, o) == custom)) onCustom_.insert(o);
  }
  for (FeatureRow &row : featureRows_) {
    if (row.kind == FeatureRow::Group || row.kind == FeatureRow::PickMany) continue;
    const HostFeatureOption &option = options[row.option];
    SInt32 chosen = features.chosen(choices, row.option);
    std::string value = features.value(choices, row.option);
    switch (row.kind) {
      case FeatureRow::PickOne: {
        // Keeps the popup on Custom while the fields are pending; going by the choices would make
        // it jump back to the old value.
        if (onCustom_.count(row.option)) chosen = features.findChoice(option, "Custom");
        std::vector<std::string> texts;
        row.items.clear();
        for (std::size_t c = 0; c < option.choices.size(); ++c) {
          row.items.push_back(SInt32(c));
          texts.push_back(option.choices[c].text);
        }
        // -2 marks a value that is none of the PPD's choices. It gets an extra item at the end
        // that shows the value as it is, and takeFeatures ignores that item because its index is
        // negative.
        if (chosen == -2) {
          row.items.push_back(-2);
          texts.push_back(value);
        }
        setItems(row.control, texts);
        auto found = std::find(row.items.begin(), row.items.end(), chosen);
        SetControl32BitValue(row.control, found == row.items.end() ? 1 : SInt32(found - row.items.begin()) + 1);
        break;
      }
      case FeatureRow::Boolean:
        // A choice that is not an off word counts as on, so Installed ticks the box just as True
        // does.
        SetControl32BitValue(row.control,
                             chosen >= 0 && !offKeyword(option.choices[std::size_t(chosen)].keyword) ? 1 : 0);
        break;
      case FeatureRow::Choice: {
        bool on = false;
        if (value.empty()) {
          on = SInt32(row.item) == option.defaultChoice;
        } else {
          // Splits at the commas. For "A,B" the parts are "A" from 0 and "B" from 2, then at
          // becomes 4, past the length of 3, and the loop ends.
          for (std::size_t at = 0; at <= value.size();) {
            std::size_t comma = value.find(',', at);
            if (comma == std::string::npos) comma = value.size();
            on = on || strcasecmp(value.substr(at, comma - at).c_str(), option.choices[row.item].keyword.c_str()) == 0;
            at = comma + 1;
          }
        }
        SetControl32BitValue(row.control, on ? 1 : 0);
        break;
      }
      case FeatureRow::Param: {
        if (!fields) break;
        std::map<std::string, std::string> parts = customParts(option, value);
        const HostFeatureParam &param = option.params[row.item];
        // A part named in the value replaces what the field shows. One that is not named gets its
        // starting text just when the field is empty.
        auto found = parts.find(param.name);
        if (found != parts.end())
          setText(row.control, found->second);
        else if (fieldText(row.control).empty())
          setText(row.control, startingText(param));
        break;
      }
      case FeatureRow::Group:
      case FeatureRow::PickMany:
        break;
    }
  }
  layoutFeatures();
}

// Works in two passes. The first stores changed popups and boxes and notes which tick boxes and
// custom fields changed; the second builds those values once per option, since they need several
// rows together.
void HostPanes::takeFeatures(HostPrintChoices &choices) {
  const HostFeatures &features = this->features();
  const auto &options = features.options();
  auto changed = [&](ControlRef control) {
    auto found = seen_.find(hostControlNumber(control));
    return found != seen_.end() && found->second != stateOf(control);
  };
  std::set<std::size_t> customs, pickMany;
  for (FeatureRow &row : featureRows_) {
    if (row.kind == FeatureRow::Group || row.kind == FeatureRow::PickMany || !changed(row.control)) continue;
    const HostFeatureOption &option = options[row.option];
    switch (row.kind) {
      case FeatureRow::PickOne: {
        SInt32 item = GetControl32BitValue(row.control);
        SInt32 c = item >= 1 && std::size_t(item) <= row.items.size() ? row.items[std::size_t(item) - 1] : -2;
        // The extra item for an unlisted value, or a popup without a valid item, changes nothing.
        if (c < 0) break;
        if (option.choices[std::size_t(c)].keyword == "Custom") {
          // Picking Custom does not touch the choices yet. The option is put among customs so that
          // the texts already in its fields are tried below; if they pass, it is pending no
          // longer.
          customPending_.insert(row.option);
          onCustom_.insert(row.option);
          customs.insert(row.option);
        } else {
          customPending_.erase(row.option);
          featureMessage_.clear();
          choices.set(option.choiceName, option.choices[std::size_t(c)].keyword);
        }
        break;
      }
      case FeatureRow::Boolean: {
        // The box knows just on and off, so booleanChoice finds the keyword for it. Without a
        // fitting choice the option stays as it was.
        SInt32 c = booleanChoice(option, GetControl32BitValue(row.control) != 0);
        if (c >= 0) choices.set(option.choiceName, option.choices[std::size_t(c)].keyword);
        break;
      }
      case FeatureRow::Choice:
        pickMany.insert(row.option);
        break;
      case FeatureRow::Param:
        customs.insert(row.option);
        break;
      case FeatureRow::Group:
      case FeatureRow::PickMany:
        break;
    }
  }
  for (std::size_t o : pickMany) {
    // Keywords are joined in row order, whichever box was ticked last: boxes A and C give "A,C".
    std::string value;
    for (const FeatureRow &row : featureRows_)
      if (row.kind == FeatureRow::Choice && row.option == o && GetControl32BitValue(row.control))
        value += (value.empty() ? "" : ",") + options[o].choices[row.item].keyword;
    // A PickMany keeps one choice at least: the last one stays.
    if (!value.empty()) choices.set(options[o].choiceName, value);
  }
  for (std::size_t o : customs) {
    std::string canonical;
    // An empty message means the value was accepted, and the canonical form is stored instead of
    // the typed one. A refusal leaves the choices alone and goes to the line under the list.
    HostMessage why = features.check(o, customValue(o), &canonical);
    if (why.empty()) {
      choices.set(options[o].choiceName, canonical);
      customPending_.erase(o);
      featureMessage_.clear();
    } else {
      featureMessage_ = why.localized(bundle_, 120);
    }
  }
  // Shows the result without rewriting the fields. It also ticks a box again when the last one of
  // a pick-many was cleared, because the choices still hold it.
  fillFeatures(choices, false);
}

void HostPanes::mark(ControlRef control, const std::string &conflict) {
  if (!control) return;
  // The plain title is saved and the sign added on the first mark alone. A control in two
  // conflicts would otherwise get two signs, and the saved title would contain the first one.
  if (!unmarked_.count(control)) {
    unmarked_[control] = titleOf(control);
    setTitle(control, "\u26A0 " + unmarked_[control]);
  }
  std::string description;
  UInt32 size = 0;
  // The first call asks just for the length. A description that is there already is kept and
  // extended, so two conflicts read "Conflicts with A; Conflicts with B".
  GetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, 0, &size, nullptr);
  if (size) {
    description.resize(size);
    GetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, size, &size, &description[0]);
    description += "; ";
  }
  description += conflict;
  SetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, UInt32(description.size()),
                     description.data());
}

void HostPanes::markConflicts(const HostPrintChoices &choices) {
  if (!window_) return;
  // Old marks go first and the conflicts are marked anew, so a conflict that the last edit
  // resolved leaves no trace.
  for (const auto &entry : unmarked_) {
    setTitle(entry.first, entry.second);
    RemoveControlProperty(entry.first, kHostPropertyCreator, kHostDescriptionTag);
  }
  unmarked_.clear();
  const HostFeatures &features = this->features();
  std::vector<HostFeatureConflict> conflicts = features.conflicts(choices);
  for (const HostFeatureConflict &conflict : conflicts) {
    for (std::size_t m = 0; m < conflict.members.size(); ++m) {
      // Each member is told of the others: in a conflict of A, B and C, the control of A says
      // "Conflicts with B, C".
      std::string others;
      for (std::size_t n = 0; n < conflict.members.size(); ++n)
        if (n != m) others += (others.empty() ? "" : ", ") + features.memberText(conflict.members[n]);
      std::string text = hostLocalizedText(bundle_, "Conflicts with %@", {hostDisplayText(others)});
      std::size_t option = conflict.members[m].first;
      // The test of the kind is needed as well as that of the option: headings carry option 0 and
      // would otherwise be marked along with the first option. A pick-many is marked on its
      // heading, not on its boxes.
      for (const FeatureRow &row : featureRows_)
        if (row.option == option &&
            (row.kind == FeatureRow::PickOne || row.kind == FeatureRow::Boolean || row.kind == FeatureRow::PickMany))
          mark(row.control, text);
      const std::string &name = features.options()[option].choiceName;
      // These options also have a popup in the Paper or Layout pane, which is marked too. If that
      // pane is not made yet the lookup gives null, mark ignores it, and the pane gets its marks
      // when it is filled.
      SInt32 elsewhere = name == "media"       ? kHostPaperSizePopupID
                         : name == "InputSlot" ? kHostPaperSourcePopupID
                         : name == "sides"     ? kHostSidesPopupID
                                               : 0;
      if (elsewhere) mark(controlIn(window_, elsewhere), text);
    }
  }
  if (featuresBuilt_ && !featureRows_.empty()) {
    // One line serves two purposes: a refused custom value comes before a conflict, and of several
    // conflicts the first is named. With neither, the line is cleared.
    std::string line = featureMessage_;
    if (line.empty() && !conflicts.empty())
      line = HostMessage(HostStatus::FeaturesConflict,
                         {features.memberText(conflicts[0].members[0]), features.memberText(conflicts[0].members[1])})
                 .localized(bundle_, 120);
    setText(controlIn(window_, kHostFeaturesTextID), line);
  }
}

void HostPanes::clampFeatureTop() {
  // The last page is a full one: the rows from the top to the end fill the
  // list.
  auto fits = [this](std::size_t top) {
    int height = 0;
    for (std::size_t i = top; i < featureRows_.size(); ++i)
      if (rowActive(featureRows_[i])) height += featureRows_[i].height;
    return kFeaturesTop + height <= kFeaturesBottom;
  };
  // Brings a top past the end back to the last row; the loop below then moves it up while the rest
  // still fits. With ten rows of 24, of which six fit, a top of 9 ends at 4.
  if (featureTop_ >= featureRows_.size()) featureTop_ = featureRows_.empty() ? 0 : featureRows_.size() - 1;
  while (featureTop_ > 0 && fits(featureTop_ - 1)) --featureTop_;
}

bool HostPanes::scrollFeatures(int rows) {
  if (shown_ != HostPaneKind::Features || featureRows_.empty() || rows == 0) return false;
  std::size_t before = featureTop_;
  for (int step = 0; step < std::abs(rows); ++step) {
    std::size_t next = featureTop_;
    do {
      // size() stands for no row in both directions: going up from row 0 gives it as well, which
      // ends the loop. Parameter rows that are not in the list are stepped over, so one step moves
      // the view by a visible row.
      next = rows > 0 ? next + 1 : (next == 0 ? featureRows_.size() : next - 1);
    } while (next < featureRows_.size() && !rowActive(featureRows_[next]));
    if (next >= featureRows_.size()) break;
    featureTop_ = next;
  }
  clampFeatureTop();
  if (featureTop_ == before) return false;
  layoutFeatures();
  // The present states become the baseline here, so an edit has to be read by take before
  // scrolling in order to count as one.
  remember();
  return true;
}

// Page keys scroll the list, move the focus and return true. Tab returns false in every case: it
// just scrolls the target row into view and leaves the moving of the focus to the usual handling
// of the key.
bool HostPanes::featuresKey(UInt32 charCode, UInt32 modifiers) {
  if (shown_ != HostPaneKind::Features || featureRows_.empty()) return false;
  ControlRef focus = nullptr;
  GetKeyboardFocus(window_, &focus);
  auto shownRow = [&](std::size_t i) { return IsControlVisible(featureRows_[i].control); };
  std::size_t first = featureRows_.size(), last = 0;
  for (std::size_t i = 0; i < featureRows_.size(); ++i)
    if (shownRow(i)) {
      first = std::min(first, i);
      last = i;
    }
  if (first == featureRows_.size()) return false;
  if (charCode == kPlatformPageDownCharCode || charCode == kPlatformPageUpCharCode) {
    // A page is the span from the first to the last visible row: rows 2 to 7 make 6. Inactive rows
    // in between count as well, and clampFeatureTop corrects a top that went too far.
    std::size_t count = last - first + 1;
    if (charCode == kPlatformPageDownCharCode)
      featureTop_ = std::min(featureTop_ + count, featureRows_.size() - 1);
    else
      featureTop_ = featureTop_ > count ? featureTop_ - count : 0;
    clampFeatureTop();
    layoutFeatures();
    for (std::size_t i = featureTop_; i < featureRows_.size(); ++i)
      if (shownRow(i) && focusable(featureRows_[i])) {
        SetKeyboardFocus(window_, featureRows_[i].control, kControlFocusNextPart);
        break;
      }
    remember();
    return true;
  }
  if (charCode != kPlatformTabCharCode) return false;
  // size() again means none: when the focus is not on a row's control, Tab needs no scrolling
  // here.
  std::size_t at = featureRows_.size();
  for (std::size_t i = 0; i < featureRows_.size(); ++i)
    if (featureRows_[i].control == focus) at = i;
  if (at == featureRows_.size()) return false;
  bool back = (modifiers & kPlatformShiftModifier) != 0;
  // The next (or previous) row that takes the focus; the list scrolls a
  // row at a time until it is in view.
  std::size_t next = at;
  do {
    next = back ? (next == 0 ? featureRows_.size() : next - 1) : next + 1;
  } while (next < featureRows_.size() && !(rowActive(featureRows_[next]) && focusable(featureRows_[next])));
  if (next >= featureRows_.size()) return false;
  while (!shownRow(next)) {
    if (back) {
      if (featureTop_ == 0) break;
      // Going back, the top jumps straight to the target when that lies more than one row above,
      // and otherwise moves by one row.
      featureTop_ = std::min(featureTop_ - 1, next);
    } else {
      if (featureTop_ + 1 >= featureRows_.size()) break;
      ++featureTop_;
    }
    layoutFeatures();
  }
  return false;
}

// Lists the options, choices and conflicts as text, with control numbers. The rows are needed for
// those numbers, so they are made first if necessary; if that fails the list is empty.
std::vector<std::string> HostPanes::featuresLines(const HostPrintChoices &choices) {
  std::vector<std::string> lines;
  std::string what;
  if (prepare(HostPaneKind::Features, &what) != noErr) return lines;
  const HostFeatures &features = this->features();
  const auto &options = features.options();
  std::vector<HostFeatureConflict> conflicts = features.conflicts(choices);
  std::set<std::size_t> conflicted;
  for (const HostFeatureConflict &conflict : conflicts)
    for (const auto &member : conflict.members) conflicted.insert(member.first);
  for (const FeatureRow &row : featureRows_) {
    const std::string number = std::to_string(hostControlNumber(row.control));
    if (row.kind == FeatureRow::Group) {
      const HostFeatureGroup &group = features.groups()[row.item];
      lines.push_back(std::string(group.parent < 0 ? "group: " : "subgroup: ") + hostQuote(group.text));
      continue;
    }
    const HostFeatureOption &option = options[row.option];
    // Boxes and parameters are written below, under the option they belong to.
    if (row.kind == FeatureRow::Choice || row.kind == FeatureRow::Param) continue;
    std::string line = "option: " + hostQuote(option.keyword) + " " + hostQuote(option.text) + " " +
                       kindName(option.kind) + " control " + number;
    if (option.choiceName != option.keyword) line += " as " + option.choiceName;
    if (conflicted.count(row.option)) line += " conflict";
    lines.push_back(line);
    SInt32 chosen = features.chosen(choices, row.option);
    std::string value = features.value(choices, row.option);
    for (std::size_t c = 0; c < option.choices.size(); ++c) {
      bool marked = SInt32(c) == chosen;
      // chosen names a single choice, while a pick-many may have several, so its value is searched
      // for this keyword. With an empty value the mark from chosen stands.
      if (option.kind == kPlatformPPDPickMany && !value.empty()) {
        marked = false;
        for (std::size_t at = 0; at <= value.size();) {
          std::size_t comma = value.find(',', at);
          if (comma == std::string::npos) comma = value.size();
          marked = marked || strcasecmp(value.substr(at, comma - at).c_str(), option.choices[c].keyword.c_str()) == 0;
          at = comma + 1;
        }
      }
      std::string choice =
          "  choice: " + hostQuote(option.choices[c].keyword) + " " + hostQuote(option.choices[c].text);
      if (option.kind == kPlatformPPDPickMany)
        for (const FeatureRow &box : featureRows_)
          if (box.kind == FeatureRow::Choice && box.option == row.option && box.item == c)
            choice += " control " + std::to_string(hostControlNumber(box.control));
      if (marked) choice += " marked";
      lines.push_back(choice);
    }
    if (chosen == -2) lines.push_back("  other: " + hostQuote(value) + " marked");
    std::map<std::string, std::string> parts = customParts(option, value);
    for (const FeatureRow &param : featureRows_) {
      if (param.kind != FeatureRow::Param || param.option != row.option) continue;
      const HostFeatureParam &p = option.params[param.item];
      char range[80];
      // %g gives at most 13 characters, as in -1.79769e+308, so the buffer has room for both
      // numbers and the space.
      std::snprintf(range, sizeof range, "%g %g", p.minimum, p.maximum);
      auto found = parts.find(p.name);
      lines.push_back("  custom: " + hostQuote(p.name) + " " + hostQuote(p.text) + " " + paramTypeName(p.type) + " " +
                      range + " control " + std::to_string(hostControlNumber(param.control)) +
                      (found != parts.end() ? " value " + hostQuote(found->second) : std::string()));
    }
  }
  if (options.empty() || featureRows_.empty()) lines.push_back("features: none");
  for (const HostFeatureConflict &conflict : conflicts) {
    std::string line = "conflict:";
    for (const auto &member : conflict.members) line += " " + hostQuote(features.memberText(member));
    lines.push_back(line);
  }
  return lines;
}

// Names just the options that differ from the PPD's defaults, and says "Defaults" when there are
// none.
std::string HostPanes::featuresSummary(const HostPrintChoices &choices) {
  const HostFeatures &features = this->features();
  std::vector<std::string> parts;
  for (std::size_t o = 0; o < features.options().size(); ++o) {
    const HostFeatureOption &option = features.options()[o];
    // The page size, paper source and two-sided printing are their panes'.
    if (option.choiceName != option.keyword || option.keyword == "InputSlot") continue;
    SInt32 chosen = features.chosen(choices, o);
    std::string value = features.value(choices, o);
    if (value.empty()) continue;
    // The whole value is compared with the default keyword, so "A,B" is listed even when A is the
    // default.
    if (option.kind == kPlatformPPDPickMany) {
      if (option.defaultChoice >= 0 &&
          strcasecmp(value.c_str(), option.choices[std::size_t(option.defaultChoice)].keyword.c_str()) == 0)
        continue;
    } else if (chosen == option.defaultChoice) {
      continue;
    }
    std::string text = chosen >= 0 ? option.choices[std::size_t(chosen)].text : value;
    if (option.kind == kPlatformPPDPickMany) {
      text.clear();
      for (std::size_t at = 0; at <= value.size();) {
        std::size_t comma = value.find(',', at);
        if (comma == std::string::npos) comma = value.size();
        // Keywords are turned into the PPD's texts, and one that is not among the choices is left
        // out.
        int c = features.findChoice(option, value.substr(at, comma - at));
        if (c >= 0) text += (text.empty() ? "" : ", ") + option.choices[std::size_t(c)].text;
        at = comma + 1;
      }
    }
    parts.push_back(hostDisplayText(option.text + ": " + text));
  }
  if (parts.empty()) return hostLocalizedText(bundle_, "Defaults");
  std::string text;
  // Joined two at a time through a localized pattern, so that the bundle's texts decide the
  // separator. Three parts become "a, b" and then "a, b, c".
  for (const std::string &part : parts) text = text.empty() ? part : hostLocalizedText(bundle_, "%@, %@", {text, part});
  return text;
}

std::string HostPanes::copiesMessage() const {
  // Reads the fields and not the choices, since take stores accepted numbers alone and the choices
  // would not show what is wrong. The copies are checked first, the pages just when the range
  // button is on.
  long copies = wholeNumber(fieldText(controlIn(window_, kHostCopiesFieldID)));
  if (copies < 1 || copies > kMostCopies) return hostLocalizedText(bundle_, "Enter a number of copies from 1 to 9999.");
  if (GetControl32BitValue(controlIn(window_, kHostPageRangeRadioID))) {
    long first = wholeNumber(fieldText(controlIn(window_, kHostFirstPageFieldID)));
    long last = wholeNumber(fieldText(controlIn(window_, kHostLastPageFieldID)));
    if (first < 1 || last < first || last > kMostCopies)
      return hostLocalizedText(bundle_, "Enter a range of pages, such as 2 to 5.");
  }
  return std::string();
}

void HostPanes::setSummary(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
  setText(controlIn(window_, kHostSummaryTextID), text);
}

// Describes one pane from the choices. Layout and Paper take words from the popups of their panes,
// so those must have been made, which prepare does for the Summary.
std::string HostPanes::summary(HostPaneKind kind, const HostPrintChoices &choices) {
  auto control = [this](SInt32 id) { return controlIn(window_, id); };
  auto item = [&](SInt32 id, const std::vector<std::string> &codes, const std::string &code) {
    auto found = std::find(codes.begin(), codes.end(), code);
    // An unknown code gives the words of item 1, the same item that choose shows for it.
    return itemText(control(id), found == codes.end() ? 1 : SInt32(found - codes.begin()) + 1);
  };
  std::vector<std::string> parts;
  switch (kind) {
    case HostPaneKind::Copies: {
      long copies = wholeNumber(choices.value("copies"));
      if (copies < 1 || copies > kMostCopies) copies = 1;
      parts.push_back(copies == 1 ? hostLocalizedText(bundle_, "1 copy")
                                  : hostLocalizedText(bundle_, "%@ copies", {std::to_string(copies)}));
      // Collating means nothing for a single copy, so it is mentioned from two copies on.
      if (copies > 1 && choices.value("collate") != "false") parts.push_back(hostLocalizedText(bundle_, "collated"));
      long first = 0, last = 0;
      // The condition runs first and sets both numbers before they are used. A single page such as
      // "7" reads as pages 7–7.
      parts.push_back(parseRange(choices.value("page-ranges"), &first, &last)
                          ? hostLocalizedText(bundle_, "pages %@–%@", {std::to_string(first), std::to_string(last)})
                          : hostLocalizedText(bundle_, "all pages"));
      break;
    }
    case HostPaneKind::Layout: {
      std::string numberUp = valueOr(choices, "number-up", "1");
      // A number that the popup does not offer is described as 1, in step with the popup, which
      // shows its first item then.
      if (std::find(kNumberUp.begin(), kNumberUp.end(), numberUp) == kNumberUp.end()) numberUp = "1";
      parts.push_back(numberUp == "1" ? hostLocalizedText(bundle_, "1 page per sheet")
                                      : hostLocalizedText(bundle_, "%@ pages per sheet", {numberUp}));
      if (numberUp != "1")
        parts.push_back(
            item(kHostNumberUpLayoutPopupID, kNumberUpLayouts, valueOr(choices, "number-up-layout", "lrtb")));
      parts.push_back(item(kHostOrientationPopupID, kOrientations, valueOr(choices, "orientation-requested", "3")));
      std::string sides = valueOr(choices, "sides", "one-sided");
      // Two-sided printing is left out when the PPD does not offer it, even if the choices ask for
      // it, just as the popup is hidden in the Layout pane.
      if (offer().duplex && sides != "one-sided") {
        CFStringRef title = PlatformCopyControlTitle(control(kHostSidesPopupID));
        parts.push_back(hostStringFromCF(title) + " " + item(kHostSidesPopupID, kSides, sides));
        if (title) CFRelease(title);
      }
      break;
    }
    case HostPaneKind::Paper: {
      // A size or source in the PPD's words, another as it is.
      auto textOf = [](const std::vector<std::string> &codes, const std::vector<std::string> &texts,
                       const std::string &code) {
        auto found = std::find(codes.begin(), codes.end(), code);
        return hostDisplayText(found == codes.end() ? code : texts[std::size_t(found - codes.begin())]);
      };
      std::string size = valueOr(choices, "media", offer().defaultSize);
      if (!size.empty()) parts.push_back(textOf(offer().sizes, offer().sizeTexts, size));
      std::string source = valueOr(choices, "InputSlot", offer().defaultSource);
      if (!offer().sources.empty() && !source.empty())
        parts.push_back(textOf(offer().sources, offer().sourceTexts, source));
      std::string pageSet = valueOr(choices, "page-set", "all");
      if (pageSet != "all") parts.push_back(item(kHostPageSetPopupID, kPageSets, pageSet));
      if (choices.value("output-order") == "reverse") parts.push_back(hostLocalizedText(bundle_, "reverse order"));
      break;
    }
    case HostPaneKind::Features:
      return featuresSummary(choices);
    case HostPaneKind::Summary:
    case HostPaneKind::PlugIn:
      break;
  }
  std::string text;
  for (const std::string &part : parts) text = text.empty() ? part : hostLocalizedText(bundle_, "%@, %@", {text, part});
  return text;
}
