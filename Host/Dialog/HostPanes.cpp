// Host/Dialog/HostPanes.cpp - the Print dialog's own panes.
#include "HostPanes.h"

#include <algorithm>
#include <cstdlib>

#include "HostFiles.h"
#include "HostOutput.h"
#include "HostPPDReader.h"
#include "HostText.h"
#include "PPDLib.h"
#include "PlatformToolkit.h"

namespace {

const OSType kSignature = 0x484F5354;  // 'HOST', the dialog's own controls
// The place in the dialog's window that holds the host's panes.
const SInt32 kHostPanesPlaceID = 9;

const std::vector<std::string> kNumberUp = {"1", "2", "4", "6", "9", "16"};
const std::vector<std::string> kNumberUpLayouts = {"lrtb", "rltb", "tblr", "tbrl", "lrbt", "rlbt", "btlr", "btrl"};
const std::vector<std::string> kOrientations = {"3", "4", "5", "6"};
const std::vector<std::string> kSides = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
const std::vector<std::string> kPageSets = {"all", "odd", "even"};

// The most copies a job takes, as the scheduler's default MaxCopies.
const long kMostCopies = 9999;

ControlRef controlIn(WindowRef window, SInt32 id) {
  ControlID controlID = {kSignature, id};
  ControlRef control = nullptr;
  GetControlByID(window, &controlID, &control);
  return control;
}

std::string fieldText(ControlRef field) {
  Size size = 0;
  if (GetControlDataSize(field, kControlEntireControlPart, kControlEditTextTextTag, &size) != noErr || size <= 0)
    return std::string();
  std::string text(static_cast<std::size_t>(size), '\0');
  Size actual = 0;
  GetControlData(field, kControlEntireControlPart, kControlEditTextTextTag, size, &text[0], &actual);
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
    CFStringRef text = hostCreateCFString(hostDisplayText(item));
    AppendMenuItemTextWithCFString(menu, text ? text : CFSTR("?"), 0, 0, nullptr);
    if (text) CFRelease(text);
  }
  SetControl32BitMinimum(popup, 1);
  SetControl32BitMaximum(popup, std::max<SInt32>(1, CountMenuItems(menu)));
}

// The popup's item for code among codes (the first when it is none).
void choose(ControlRef popup, const std::vector<std::string> &codes, const std::string &code) {
  auto found = std::find(codes.begin(), codes.end(), code);
  SetControl32BitValue(popup, found == codes.end() ? 1 : SInt32(found - codes.begin()) + 1);
}

std::string chosenCode(ControlRef popup, const std::vector<std::string> &codes) {
  SInt32 value = GetControl32BitValue(popup);
  return value >= 1 && std::size_t(value) <= codes.size() ? codes[std::size_t(value) - 1] : std::string();
}

// A whole number of digits alone, else -1.
long wholeNumber(const std::string &text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::strtol(text.c_str(), nullptr, 10);
}

// The page range "N-M" (or "N") as its first and last pages; false for
// anything else.
bool parseRange(const std::string &range, long *first, long *last) {
  std::size_t dash = range.find('-');
  *first = wholeNumber(range.substr(0, dash));
  *last = dash == std::string::npos ? *first : wholeNumber(range.substr(dash + 1));
  return *first >= 1 && *last >= *first;
}

// Fields of numbers take digits; every other character is refused with a
// beep.  The keys that edit (backspace, delete, the arrows) pass.
ControlKeyFilterResult digitsOnly(ControlRef, SInt16 *, SInt16 *charCode, EventModifiers *) {
  UInt16 character = static_cast<UInt16>(*charCode);
  if ((character >= '0' && character <= '9') || character < 0x20 || character == 0x7F) return kControlKeyFilterPassKey;
  SysBeep(1);
  return kControlKeyFilterBlockKey;
}

std::string stateOf(ControlRef control) {
  return PlatformControlGetKind(control) == kPlatformEditText ? "text:" + fieldText(control)
                                                              : std::to_string(GetControl32BitValue(control));
}

// The value of name, or fallback when choices hold none.
std::string valueOr(const HostPrintChoices &choices, const char *name, const std::string &fallback) {
  std::string value = choices.value(name);
  return value.empty() ? fallback : value;
}

// The choices of option in the PPD's text: the keyword of each line
// "*OPTION KEYWORD[/TEXT]: ...", in the file's order.  (The compiled PPD's
// main keywords give an option's invocations, not its keywords.)  A
// compressed PPD gives none.
std::vector<std::string> optionChoices(const std::string &ppdText, const std::string &option) {
  std::vector<std::string> choices;
  std::string start = "*" + option + " ";
  for (std::size_t at = 0; at < ppdText.size();) {
    std::size_t end = ppdText.find_first_of("\r\n", at);
    if (end == std::string::npos) end = ppdText.size();
    if (ppdText.compare(at, start.size(), start) == 0) {
      std::size_t from = at + start.size();
      std::size_t to = ppdText.find_first_of("/:", from);
      if (to != std::string::npos && to < end && to > from) {
        std::string code = ppdText.substr(from, to - from);
        bool plain = code.find_first_of(" \t\"") == std::string::npos;
        if (plain && std::find(choices.begin(), choices.end(), code) == choices.end()) choices.push_back(code);
      }
    }
    at = end + 1;
  }
  return choices;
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

HostPaperOffer hostReadPaperOffer(const HostCompiledPPD &compiled, const std::string &ppdPath) {
  HostPaperOffer offer;
  HostPPDReader ppd(compiled);
  if (!ppd) return offer;
  offer.defaultSize = ppd.value("DefaultPageSize");
  offer.defaultSource = ppd.value("DefaultInputSlot");
  offer.duplex = !ppd.duplexOption().empty();
  std::string text, error;
  if (!ppdPath.empty() && hostReadRegularFile(ppdPath, kPlatformPPDMaxFileBytes, &text, &error) == 1) {
    offer.sizes = optionChoices(text, "PageSize");
    offer.sources = optionChoices(text, "InputSlot");
  }
  if (offer.sizes.empty() && !offer.defaultSize.empty()) offer.sizes.push_back(offer.defaultSize);
  if (offer.sources.empty() && !offer.defaultSource.empty()) offer.sources.push_back(offer.defaultSource);
  return offer;
}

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
  views_[HostPaneKind::Features] = features;
  setText(controlIn(window, kHostFeaturesTextID), hostLocalizedText(bundle, "No options"));
  return noErr;
}

OSStatus HostPanes::ensure(HostPaneKind kind, std::string *what) {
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
    if (!view) {
      *what = pane.name;
      if (source) DisposeWindow(source);
      return status == noErr ? errNibWindowNotFound : status;
    }
    ControlRef place = controlIn(window_, kHostPanesPlaceID);
    Rect frame = {0, 0, 0, 0};
    GetControlBounds(place, &frame);
    SetControlVisibility(view, false, false);
    MoveControl(view, frame.left, frame.top);
    EmbedControl(view, place);
    DisposeWindow(source);
    views_[pane.kind] = view;
  }
  if (kind == HostPaneKind::Copies) {
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(digitsOnly);
    for (SInt32 id : {kHostCopiesFieldID, kHostFirstPageFieldID, kHostLastPageFieldID})
      SetControlData(controlIn(window_, id), kControlEntireControlPart, kControlEditTextKeyFilterTag, sizeof(filter),
                     &filter);
  }
  return noErr;
}

void HostPanes::setPrinter(const HostCompiledPPD &compiled, const std::string &ppdPath) {
  compiled_ = compiled;
  ppdPath_ = ppdPath;
  offerRead_ = false;
  offer_ = HostPaperOffer();
}

const HostPaperOffer &HostPanes::offer() {
  if (!offerRead_ && compiled_) {
    offer_ = hostReadPaperOffer(compiled_, ppdPath_);
    offerRead_ = true;
  }
  return offer_;
}

void HostPanes::countPagesWith(std::function<long()> count) {
  countPages_ = std::move(count);
  pages_ = -1;
}

ControlRef HostPanes::view(HostPaneKind kind) const {
  auto found = views_.find(kind);
  return found == views_.end() ? nullptr : found->second;
}

OSStatus HostPanes::prepare(HostPaneKind kind, std::string *what) {
  // The Summary reads the other panes' words.
  for (HostPaneKind needed : {kind, HostPaneKind::Layout, HostPaneKind::Paper}) {
    if (needed != kind && kind != HostPaneKind::Summary) continue;
    OSStatus status = ensure(needed, what);
    if (status != noErr) return status;
  }
  return noErr;
}

void HostPanes::show(HostPaneKind kind, const HostPrintChoices &choices) {
  if (!window_) return;
  std::string what;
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

void HostPanes::fill(HostPaneKind kind, const HostPrintChoices &choices) {
  auto control = [this](SInt32 id) { return controlIn(window_, id); };
  switch (kind) {
    case HostPaneKind::Copies: {
      long copies = wholeNumber(choices.value("copies"));
      setText(control(kHostCopiesFieldID), std::to_string(copies >= 1 && copies <= kMostCopies ? copies : 1));
      SetControl32BitValue(control(kHostCollateBoxID), choices.value("collate") == "false" ? 0 : 1);
      long first = 0, last = 0;
      bool range = parseRange(choices.value("page-ranges"), &first, &last);
      SetControl32BitValue(control(kHostAllPagesRadioID), range ? 0 : 1);
      SetControl32BitValue(control(kHostPageRangeRadioID), range ? 1 : 0);
      setText(control(kHostFirstPageFieldID), range ? std::to_string(first) : std::string());
      setText(control(kHostLastPageFieldID), range ? std::to_string(last) : std::string());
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
      if (numberUp == "1")
        DisableControl(order);
      else
        EnableControl(order);
      choose(control(kHostOrientationPopupID), kOrientations, valueOr(choices, "orientation-requested", "3"));
      ControlRef sides = control(kHostSidesPopupID);
      choose(sides, kSides, valueOr(choices, "sides", "one-sided"));
      SetControlVisibility(sides, offer().duplex, false);
      break;
    }
    case HostPaneKind::Paper: {
      // A size or source the PPD does not list (from lpoptions, or the
      // command line) is shown as it is, after the PPD's.
      std::vector<std::string> sizes = offer().sizes, sources = offer().sources;
      std::string size = valueOr(choices, "media", offer().defaultSize);
      if (!size.empty() && std::find(sizes.begin(), sizes.end(), size) == sizes.end()) sizes.push_back(size);
      ControlRef sizePopup = control(kHostPaperSizePopupID);
      shownSizes_ = sizes;
      setItems(sizePopup, sizes);
      choose(sizePopup, sizes, size);
      std::string source = valueOr(choices, "InputSlot", offer().defaultSource);
      if (!source.empty() && !sources.empty() && std::find(sources.begin(), sources.end(), source) == sources.end())
        sources.push_back(source);
      ControlRef sourcePopup = control(kHostPaperSourcePopupID);
      shownSources_ = sources;
      setItems(sourcePopup, sources);
      choose(sourcePopup, sources, source);
      SetControlVisibility(sourcePopup, !sources.empty(), false);
      choose(control(kHostPageSetPopupID), kPageSets, valueOr(choices, "page-set", "all"));
      SetControl32BitValue(control(kHostReverseOrderBoxID), choices.value("output-order") == "reverse" ? 1 : 0);
      break;
    }
    case HostPaneKind::Features:
    case HostPaneKind::Summary:
    case HostPaneKind::PlugIn:
      break;
  }
}

void HostPanes::remember() {
  seen_.clear();
  ControlRef view = this->view(shown_);
  if (!view) return;
  for (ControlRef control : hostWindowControls(window_)) {
    bool inView = false;
    for (ControlRef c = PlatformGetControlEmbedder(control); c && !inView; c = PlatformGetControlEmbedder(c))
      inView = c == view;
    if (inView) seen_[hostControlNumber(control)] = stateOf(control);
  }
}

void HostPanes::take(HostPrintChoices &choices) {
  if (!window_ || seen_.empty()) return;
  auto control = [this](SInt32 id) { return controlIn(window_, id); };
  auto changed = [&](SInt32 id) {
    auto found = seen_.find(id);
    return found != seen_.end() && found->second != stateOf(control(id));
  };
  switch (shown_) {
    case HostPaneKind::Copies: {
      if (changed(kHostCopiesFieldID)) {
        long copies = wholeNumber(fieldText(control(kHostCopiesFieldID)));
        if (copies >= 1 && copies <= kMostCopies) choices.set("copies", std::to_string(copies));
      }
      if (changed(kHostCollateBoxID))
        choices.set("collate", GetControl32BitValue(control(kHostCollateBoxID)) ? "true" : "false");
      ControlRef all = control(kHostAllPagesRadioID), range = control(kHostPageRangeRadioID);
      // A radio button turns on when clicked; its partner turns off.  What
      // is typed into a page field chooses the range.
      bool typed = changed(kHostFirstPageFieldID) || changed(kHostLastPageFieldID);
      if (changed(kHostAllPagesRadioID) && GetControl32BitValue(all)) {
        SetControl32BitValue(range, 0);
        if (!choices.value("page-ranges").empty()) choices.unset("page-ranges");
      } else if ((changed(kHostPageRangeRadioID) && GetControl32BitValue(range)) || typed) {
        SetControl32BitValue(range, 1);
        SetControl32BitValue(all, 0);
      }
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
      if (valueOr(choices, "number-up", "1") == "1")
        DisableControl(order);
      else
        EnableControl(order);
      break;
    }
    case HostPaneKind::Paper: {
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
    case HostPaneKind::Summary:
    case HostPaneKind::PlugIn:
      break;
  }
  remember();
}

std::string HostPanes::copiesMessage() const {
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

std::string HostPanes::summary(HostPaneKind kind, const HostPrintChoices &choices) {
  auto control = [this](SInt32 id) { return controlIn(window_, id); };
  auto item = [&](SInt32 id, const std::vector<std::string> &codes, const std::string &code) {
    auto found = std::find(codes.begin(), codes.end(), code);
    return itemText(control(id), found == codes.end() ? 1 : SInt32(found - codes.begin()) + 1);
  };
  std::vector<std::string> parts;
  switch (kind) {
    case HostPaneKind::Copies: {
      long copies = wholeNumber(choices.value("copies"));
      if (copies < 1 || copies > kMostCopies) copies = 1;
      parts.push_back(copies == 1 ? hostLocalizedText(bundle_, "1 copy")
                                  : hostLocalizedText(bundle_, "%@ copies", {std::to_string(copies)}));
      if (copies > 1 && choices.value("collate") != "false") parts.push_back(hostLocalizedText(bundle_, "collated"));
      long first = 0, last = 0;
      parts.push_back(parseRange(choices.value("page-ranges"), &first, &last)
                          ? hostLocalizedText(bundle_, "pages %@–%@", {std::to_string(first), std::to_string(last)})
                          : hostLocalizedText(bundle_, "all pages"));
      break;
    }
    case HostPaneKind::Layout: {
      std::string numberUp = valueOr(choices, "number-up", "1");
      if (std::find(kNumberUp.begin(), kNumberUp.end(), numberUp) == kNumberUp.end()) numberUp = "1";
      parts.push_back(numberUp == "1" ? hostLocalizedText(bundle_, "1 page per sheet")
                                      : hostLocalizedText(bundle_, "%@ pages per sheet", {numberUp}));
      if (numberUp != "1")
        parts.push_back(
            item(kHostNumberUpLayoutPopupID, kNumberUpLayouts, valueOr(choices, "number-up-layout", "lrtb")));
      parts.push_back(item(kHostOrientationPopupID, kOrientations, valueOr(choices, "orientation-requested", "3")));
      std::string sides = valueOr(choices, "sides", "one-sided");
      if (offer().duplex && sides != "one-sided") {
        CFStringRef title = PlatformCopyControlTitle(control(kHostSidesPopupID));
        parts.push_back(hostStringFromCF(title) + " " + item(kHostSidesPopupID, kSides, sides));
        if (title) CFRelease(title);
      }
      break;
    }
    case HostPaneKind::Paper: {
      std::string size = valueOr(choices, "media", offer().defaultSize);
      if (!size.empty()) parts.push_back(hostDisplayText(size));
      std::string source = valueOr(choices, "InputSlot", offer().defaultSource);
      if (!offer().sources.empty() && !source.empty()) parts.push_back(hostDisplayText(source));
      std::string pageSet = valueOr(choices, "page-set", "all");
      if (pageSet != "all") parts.push_back(item(kHostPageSetPopupID, kPageSets, pageSet));
      if (choices.value("output-order") == "reverse") parts.push_back(hostLocalizedText(bundle_, "reverse order"));
      break;
    }
    case HostPaneKind::Features: {
      CFStringRef text = PlatformCopyControlDisplayText(control(kHostFeaturesTextID));
      parts.push_back(hostStringFromCF(text));
      if (text) CFRelease(text);
      break;
    }
    case HostPaneKind::Summary:
    case HostPaneKind::PlugIn:
      break;
  }
  std::string text;
  for (const std::string &part : parts) text = text.empty() ? part : hostLocalizedText(bundle_, "%@, %@", {text, part});
  return text;
}
