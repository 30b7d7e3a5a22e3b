// Input as model-level events (clicks, popup choices, keys, pastes,
// selections, commands) and the host's introspection of controls.  Input
// to a control a person could not reach is dropped here, in one place.

#include <cstring>

#include "ToolkitInternal.h"

using toolkit::ControlKind;
using toolkit::isReachable;
using toolkit::Keep;
using toolkit::liveControl;

namespace {

// The hit dispatch, then the push button's command when the hit was not
// consumed; the hit's result.
OSStatus hitControl(ControlRef control) {
  Keep keep(control);
  OSStatus status = toolkit::sendControlEvent(control, kEventClassControl, kEventControlHit);
  if (status == eventNotHandledErr && !control->disposed && control->kind == ControlKind::PushButton &&
      control->command != 0)
    toolkit::sendCommand(&control->target, control->command, kHICommandFromControl);
  return status;
}

bool isControlCharacter(UInt32 codePoint) { return codePoint < 0x20 || codePoint == 0x7F; }

// A Unicode scalar value: what a key can carry.
bool isCharacter(UInt32 codePoint) { return codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF); }

// The key-up of one character; its Unicode text is the character's UTF-16
// form, two units beyond U+FFFF.
void sendKeyUp(WindowRef window, UInt32 charCode) {
  if (!toolkit::liveWindow(window)) return;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassKeyboard, kEventRawKeyUp, 0, 0, &event);
  const UInt32 zero = 0;
  const char macChar = charCode < 0x80 ? char(charCode) : '?';
  UniChar units[2] = {UniChar(charCode), 0};
  ByteCount unitsSize = sizeof units[0];
  if (charCode > 0xFFFF) {
    units[0] = UniChar(0xD800 + ((charCode - 0x10000) >> 10));
    units[1] = UniChar(0xDC00 + ((charCode - 0x10000) & 0x3FF));
    unitsSize = sizeof units;
  }
  SetEventParameter(event, kEventParamKeyCode, typeUInt32, sizeof zero, &zero);
  SetEventParameter(event, kEventParamKeyModifiers, typeUInt32, sizeof zero, &zero);
  SetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, 1, &macChar);
  SetEventParameter(event, kEventParamKeyUnicodes, typeUnicodeText, unitsSize, units);
  toolkit::dispatchEvent(event, &window->target);
  ReleaseEvent(event);
}

// The next reachable edit-text field after field in the window's order,
// wrapping around; field itself when there is no other.
ControlRef nextField(ControlRef field) {
  std::vector<ControlRef> fields;
  toolkit::forEachControl(field->window, [&](ControlRef c) {
    if (c == field || (c->kind == ControlKind::EditText && isReachable(c))) fields.push_back(c);
  });
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == field) return fields[(i + 1) % fields.size()];
  return field;
}

// Applies a key that the filter passed.
void applyKey(ControlRef field, UInt32 charCode) {
  std::string &text = field->text;
  const size_t start = size_t(field->selStart), end = size_t(field->selEnd);
  switch (charCode) {
    case kPlatformBackspaceCharCode:
    case kPlatformDeleteCharCode:
      if (start == end) {
        // Nothing selected: the character before (backspace) or after
        // (delete) the insertion point.
        if (charCode == kPlatformBackspaceCharCode && start > 0)
          field->selStart = int(toolkit::boundaryBefore(text, start - 1));
        else if (charCode == kPlatformDeleteCharCode && end < text.size())
          field->selEnd = int(toolkit::boundaryAfter(text, end + 1));
      }
      toolkit::insertIntoField(field, std::string());
      return;
    case kPlatformLeftArrowCharCode:
      field->selStart = field->selEnd =
          start != end ? int(start) : int(start > 0 ? toolkit::boundaryBefore(text, start - 1) : 0);
      toolkit::markDirty(field);
      return;
    case kPlatformRightArrowCharCode:
      field->selStart = field->selEnd = start != end ? int(end) : int(toolkit::boundaryAfter(text, end + 1));
      toolkit::markDirty(field);
      return;
    case kPlatformTabCharCode:
      SetKeyboardFocus(field->window, nextField(field), kControlFocusNextPart);
      return;
    case kPlatformReturnCharCode: {
      ControlRef button = field->window->defaultButton;
      if (button && isReachable(button)) PlatformClickControl(button);
      return;
    }
    default:
      if (!isControlCharacter(charCode)) {
        std::string utf8;
        PlatformUTF8Append(&utf8, charCode);
        toolkit::insertIntoField(field, utf8);
      }
      return;
  }
}

// Common checks of the field input calls.
OSStatus checkField(ControlRef field) {
  if (!liveControl(field)) return errUnknownControl;
  if (field->kind != ControlKind::EditText) return paramErr;
  if (!isReachable(field)) return kPlatformUnreachableErr;
  return noErr;
}

}  // namespace

PLATFORM_API Boolean PlatformIsControlReachable(ControlRef control) { return isReachable(control); }

// A click on a control; see PlatformToolkit.h.
PLATFORM_API OSStatus PlatformClickControl(ControlRef control) {
  if (!liveControl(control)) return errUnknownControl;
  if (!isReachable(control)) return kPlatformUnreachableErr;
  switch (control->kind) {
    case ControlKind::CheckBox:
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

// Chooses a popup item; hidden and out-of-range items cannot be chosen.
PLATFORM_API OSStatus PlatformChoosePopupItem(ControlRef popup, SInt32 item) {
  if (!liveControl(popup)) return errUnknownControl;
  if (popup->kind != ControlKind::PopupButton) return paramErr;
  if (!isReachable(popup)) return kPlatformUnreachableErr;
  MenuItemAttributes attributes = 0;
  if (item < 1 || item > 0xFFFF || GetMenuItemAttributes(popup->menu, MenuItemIndex(item), &attributes) != noErr ||
      (attributes & (kMenuItemAttrHidden | kMenuItemAttrDisabled)))
    return kPlatformUnreachableErr;
  SetControl32BitValue(popup, item);
  return hitControl(popup);
}

// One key in a field; see PlatformToolkit.h.
PLATFORM_API OSStatus PlatformKey(ControlRef field, UInt32 charCode) {
  if (OSStatus status = checkField(field)) return status;
  if (!isCharacter(charCode)) return paramErr;
  Keep keepField(field);
  WindowRef window = field->window;
  Keep keepWindow(window);
  SetKeyboardFocus(window, field, kControlFocusNextPart);
  if (toolkit::offerKeyToFilter(field, charCode) && !field->disposed) applyKey(field, charCode);
  sendKeyUp(window, charCode);
  return noErr;
}

// Pastes text through the field's filter; see PlatformToolkit.h.
PLATFORM_API OSStatus PlatformPaste(ControlRef field, const char *utf8) {
  if (OSStatus status = checkField(field)) return status;
  if (!utf8) return paramErr;
  Keep keepField(field);
  WindowRef window = field->window;
  Keep keepWindow(window);
  SetKeyboardFocus(window, field, kControlFocusNextPart);
  const std::string text = PlatformUTF8Sanitize(utf8, std::strlen(utf8));
  toolkit::State &s = toolkit::state();
  ++s.beepHold;
  const int beepsBefore = s.heldBeeps;
  bool dropped = false;
  // Sanitized text holds whole sequences only, so every step advances.
  for (size_t i = 0; i < text.size() && !field->disposed;) {
    const size_t begin = i;
    char32_t cp = 0;
    i += PlatformUTF8SequenceLength(text.data(), text.size(), i, &cp);
    if (isControlCharacter(cp)) continue;
    if (toolkit::offerKeyToFilter(field, UInt32(cp)))
      toolkit::insertIntoField(field, text.substr(begin, i - begin));
    else
      dropped = true;
  }
  const bool filterBeeped = s.heldBeeps != beepsBefore;
  if (--s.beepHold == 0) s.heldBeeps = 0;
  if (dropped && filterBeeped) SysBeep(10);
  sendKeyUp(window, 0);
  return noErr;
}

// Selects a byte range of a field.
PLATFORM_API OSStatus PlatformSelect(ControlRef field, SInt32 start, SInt32 end) {
  if (OSStatus status = checkField(field)) return status;
  SetKeyboardFocus(field->window, field, kControlFocusNextPart);
  toolkit::setFieldSelection(field, start, end);
  return noErr;
}

// Sends a command to a window that takes input.
PLATFORM_API OSStatus PlatformSendCommand(WindowRef window, UInt32 commandID) {
  if (!toolkit::liveWindow(window)) return errInvalidWindowRef;
  if (!toolkit::windowTakesInput(window)) return kPlatformUnreachableErr;
  Keep keep(window);
  return toolkit::sendCommand(&window->target, commandID, kHICommandFromWindow);
}

// ---- Introspection ----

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

PLATFORM_API CFStringRef PlatformCopyControlDisplayText(ControlRef control) {
  if (!liveControl(control)) return nullptr;
  switch (control->kind) {
    case ControlKind::UserPane:
      return PlatformCFStringCreateWithUTF8(std::string());
    case ControlKind::EditText:
      return PlatformCFStringCreateWithUTF8(toolkit::fieldDisplayText(control));
    case ControlKind::PopupButton: {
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
  if (!liveControl(control) || control->kind == ControlKind::EditText || control->title.empty()) return nullptr;
  return PlatformCFStringCreateWithUTF8(control->title);
}

PLATFORM_API ItemCount PlatformWindowGetControls(WindowRef window, ControlRef *out, ItemCount max) {
  if (!toolkit::liveWindow(window)) return 0;
  ItemCount count = 0;
  toolkit::forEachControl(window, [&](ControlRef c) {
    if (out && count < max) out[count] = c;
    ++count;
  });
  return count;
}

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
