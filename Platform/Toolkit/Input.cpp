// Input as model-level events (clicks, popup choices, keys, pastes,
// selections, commands) and the host's introspection of controls.  Input
// to a control a person could not reach is dropped here, in one place.

#include <cstring>

#include "ToolkitInternal.h"

using toolkit::checkField;
using toolkit::ControlKind;
using toolkit::isReachable;
using toolkit::Keep;
using toolkit::liveControl;

namespace {

// The hit dispatch, then the push button's command when the hit was not
// consumed; the hit's result.
OSStatus hitControl(ControlRef control) {
  // The handlers of the hit may dispose of the control or its window; keeping both lets the
  // disposed flags be read afterwards.
  Keep keep(control);
  WindowRef window = control->window;
  Keep keepWindow(window);
  OSStatus status = toolkit::sendControlEvent(control, kEventClassControl, kEventControlHit);
  // Any result other than eventNotHandledErr, an error included, suppresses the command. A command
  // of 0 means the button has none.
  if (status == eventNotHandledErr && !control->disposed && control->kind == ControlKind::PushButton &&
      control->command != 0)
    toolkit::sendCommand(&control->target, control->command, kHICommandFromControl);
  // The handlers may have hidden or disabled the focused control, in which case the focus moves on
  // to the next one that can take it.
  if (!window->disposed) toolkit::focusLost(window);
  return status;
}

}  // namespace

namespace toolkit {

// The liveness test comes first because the later ones read the control. A field that exists but
// cannot be reached gets its own error, distinct from a control of the wrong kind.
OSStatus checkField(ControlRef field) {
  if (!liveControl(field)) return errUnknownControl;
  if (field->kind != ControlKind::EditText) return paramErr;
  if (!isReachable(field)) return kPlatformUnreachableErr;
  return noErr;
}

}  // namespace toolkit

PLATFORM_API Boolean PlatformIsControlReachable(ControlRef control) { return isReachable(control); }

PLATFORM_API OSStatus PlatformClickControl(ControlRef control) {
  if (!liveControl(control)) return errUnknownControl;
  if (!isReachable(control)) return kPlatformUnreachableErr;
  // The new value or focus is set before the hit is sent, so the hit's handlers already see it.
  switch (control->kind) {
    case ControlKind::CheckBox:
      // Any nonzero value counts as checked and goes to 0.
      SetControl32BitValue(control, control->value ? 0 : 1);
      break;
    case ControlKind::RadioButton:
      SetControl32BitValue(control, 1);
      break;
    case ControlKind::EditText:
      SetKeyboardFocus(control->window, control, kControlFocusNextPart);
      break;
    default:
      break;
  }
  return hitControl(control);
}

PLATFORM_API OSStatus PlatformChoosePopupItem(ControlRef popup, SInt32 item) {
  if (!liveControl(popup)) return errUnknownControl;
  if (popup->kind != ControlKind::PopupButton) return paramErr;
  if (!isReachable(popup)) return kPlatformUnreachableErr;
  MenuItemAttributes attributes = 0;
  // Items count from 1. The upper limit is tested before the cast to a 16-bit index, where 65537
  // would otherwise turn into item 1.
  if (item < 1 || item > 0xFFFF || GetMenuItemAttributes(popup->menu, MenuItemIndex(item), &attributes) != noErr ||
      (attributes & (kMenuItemAttrHidden | kMenuItemAttrDisabled)))
    return kPlatformUnreachableErr;
  // The hit follows even when the item was already the popup's value.
  SetControl32BitValue(popup, item);
  return hitControl(popup);
}

// Pastes as if typed: each character is offered to the key filter on its own and the accepted ones
// are inserted in turn, so a filter that takes digits only turns "1a2" into "12".
PLATFORM_API OSStatus PlatformPaste(ControlRef field, const char *utf8) {
  if (OSStatus status = checkField(field)) return status;
  if (!utf8) return paramErr;
  Keep keepField(field);
  WindowRef window = field->window;
  Keep keepWindow(window);
  SetKeyboardFocus(window, field, kControlFocusNextPart);
  const std::string text = PlatformUTF8Sanitize(utf8, std::strlen(utf8));
  toolkit::State &s = toolkit::state();
  // Beeps are held while the filter runs, so that a paste with many refused characters ends in one
  // beep at most. The hold is a counter, so holds can nest.
  ++s.beepHold;
  const int beepsBefore = s.heldBeeps;
  bool dropped = false;
  // Sanitized text holds whole sequences only, so every step advances.
  for (size_t i = 0; i < text.size() && !field->disposed;) {
    const size_t begin = i;
    char32_t cp = 0;
    i += PlatformUTF8SequenceLength(text.data(), text.size(), i, &cp);
    // Control characters such as tabs and line breaks are left out without asking the filter, and
    // do not count as dropped: "a", newline, "b" pastes as "ab".
    if (toolkit::isControlCharacter(cp)) continue;
    if (toolkit::offerKeyToFilter(field, UInt32(cp)))
      toolkit::insertIntoField(field, text.substr(begin, i - begin));
    else
      dropped = true;
  }
  // Must be read before the next line, which may reset the count.
  const bool filterBeeped = s.heldBeeps != beepsBefore;
  if (--s.beepHold == 0) s.heldBeeps = 0;
  // Comes after the hold is given back, and sounds only if a character was refused and the filter
  // itself beeped.
  if (dropped && filterBeeped) SysBeep(10);
  // One key-up with character code 0 stands for the whole paste. sendKeyUp returns at once if the
  // window is no longer live.
  toolkit::sendKeyUp(window, 0);
  return noErr;
}

// The offsets are bytes of the UTF-8 text. setFieldSelection clamps them and accepts them in
// either order; a start greater than the end puts the caret at the start.
PLATFORM_API OSStatus PlatformSelect(ControlRef field, SInt32 start, SInt32 end) {
  if (OSStatus status = checkField(field)) return status;
  SetKeyboardFocus(field->window, field, kControlFocusNextPart);
  toolkit::setFieldSelection(field, start, end);
  return noErr;
}

// The chain starts at the window, so handlers on its controls are not asked; an unhandled command
// goes on to the application.
PLATFORM_API OSStatus PlatformSendCommand(WindowRef window, UInt32 commandID) {
  if (!toolkit::liveWindow(window)) return errInvalidWindowRef;
  if (!toolkit::windowTakesInput(window)) return kPlatformUnreachableErr;
  Keep keep(window);
  return toolkit::sendCommand(&window->target, commandID, kHICommandFromWindow);
}

// ---- Introspection ----

PLATFORM_API PlatformControlKind PlatformControlGetKind(ControlRef control) {
  if (!liveControl(control)) return kPlatformNoControl;
  switch (control->kind) {
    case ControlKind::UserPane:
      return kPlatformUserPane;
    case ControlKind::PopupButton:
      return kPlatformPopupButton;
    case ControlKind::StaticText:
      return kPlatformStaticText;
    case ControlKind::EditText:
      return kPlatformEditText;
    case ControlKind::RadioButton:
      return kPlatformRadioButton;
    case ControlKind::CheckBox:
      return kPlatformCheckBox;
    case ControlKind::PushButton:
      return kPlatformPushButton;
  }
  // Reached only by a kind with no case above. Leaving out a default lets a compiler warn when a
  // new kind is added.
  return kPlatformNoControl;
}

// The names are string literals, so the caller must not free them.
PLATFORM_API const char *PlatformControlKindName(ControlRef control) {
  if (!liveControl(control)) return "";
  switch (control->kind) {
    case ControlKind::UserPane:
      return "userPane";
    case ControlKind::PopupButton:
      return "popupButton";
    case ControlKind::StaticText:
      return "staticText";
    case ControlKind::EditText:
      return "editText";
    case ControlKind::RadioButton:
      return "radioButton";
    case ControlKind::CheckBox:
      return "checkBox";
    case ControlKind::PushButton:
      return "pushButton";
  }
  return "";
}

// The text as a person sees it: bullets for a password field, the chosen item for a popup,
// otherwise the title. A live control without text gives an empty string, while null marks one
// that is not live. The caller releases the result.
PLATFORM_API CFStringRef PlatformCopyControlDisplayText(ControlRef control) {
  if (!liveControl(control)) return nullptr;
  switch (control->kind) {
    case ControlKind::UserPane:
      return PlatformCFStringCreateWithUTF8(std::string());
    case ControlKind::EditText:
      return PlatformCFStringCreateWithUTF8(toolkit::fieldDisplayText(control));
    case ControlKind::PopupButton: {
      // The range test guards the cast to a 16-bit index; a value of 0, for instance, shows as
      // empty text.
      CFStringRef item = control->value >= 1 && control->value <= 0xFFFF
                             ? PlatformCopyMenuItemText(control->menu, MenuItemIndex(control->value))
                             : nullptr;
      return item ? item : PlatformCFStringCreateWithUTF8(std::string());
    }
    default:
      return PlatformCFStringCreateWithUTF8(control->title);
  }
}

PLATFORM_API CFStringRef PlatformCopyControlTitle(ControlRef control) {
  // Here a missing title is null rather than an empty string, and an edit field reports none.
  if (!liveControl(control) || control->kind == ControlKind::EditText || control->title.empty()) return nullptr;
  return PlatformCFStringCreateWithUTF8(control->title);
}

// Returns the total number of controls, even when fewer fit: with 5 controls and max 3, it writes
// 3 and returns 5. A null out only counts. The references are written without being retained.
PLATFORM_API ItemCount PlatformWindowGetControls(WindowRef window, ControlRef *out, ItemCount max) {
  if (!toolkit::liveWindow(window)) return 0;
  ItemCount count = 0;
  toolkit::forEachControl(window, [&](ControlRef c) {
    if (out && count < max) out[count] = c;
    ++count;
  });
  return count;
}

// Null means either that the control is not live or that it has no embedder.
PLATFORM_API ControlRef PlatformGetControlEmbedder(ControlRef control) {
  return liveControl(control) ? control->embedder : nullptr;
}

PLATFORM_API MenuRef PlatformGetControlMenu(ControlRef control) {
  return liveControl(control) ? control->menu : nullptr;
}

PLATFORM_API UInt32 PlatformGetControlCommand(ControlRef control) {
  return liveControl(control) ? control->command : 0;
}

PLATFORM_API Boolean PlatformIsPasswordField(ControlRef control) {
  return liveControl(control) && control->kind == ControlKind::EditText && control->password;
}
