// The keyboard as a dialog manager handles it: the focus chain over the
// controls that take the focus, the window's keys (Tab, Shift+Tab, Return,
// Enter, Escape, the close box), Space on a focused button or box, Return
// on a focused push button (elsewhere Return presses the default button),
// arrows and type-ahead in a focused popup, and the editing keys of a
// focused field.  A field's key filter is offered only the keys that are
// aimed at its text: characters, backspace, delete and the left and right
// arrows; the window's keys and the keys that only select never reach it.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "ToolkitInternal.h"

using toolkit::checkField;
using toolkit::ControlKind;
using toolkit::isReachable;
using toolkit::Keep;
using toolkit::liveControl;
using toolkit::liveWindow;

namespace toolkit {

bool isCharacter(UInt32 codePoint) { return codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint <= 0xDFFF); }

bool isControlCharacter(UInt32 codePoint) { return codePoint < 0x20 || codePoint == 0x7F; }

bool takesFocus(ControlRef control) {
  if (!liveControl(control) || control->kind == ControlKind::UserPane || control->kind == ControlKind::StaticText)
    return false;
  for (ControlRef c = control; c; c = c->embedder)
    if (!c->visible || !c->enabled) return false;
  return true;
}

ControlRef nextFocus(WindowRef window, ControlRef from, int direction) {
  // The order a person reads the window in: top to bottom, then left to
  // right; controls at the same place in creation order.  (A control made
  // to stand in for another, as a concealing field for an entry, takes its
  // place in the chain.)
  std::vector<ControlRef> order;
  forEachControl(window, [&](ControlRef c) { order.push_back(c); });
  std::stable_sort(order.begin(), order.end(), [](ControlRef a, ControlRef b) {
    if (a->bounds.top != b->bounds.top) return a->bounds.top < b->bounds.top;
    return a->bounds.left < b->bounds.left;
  });
  const long count = long(order.size());
  long at = -1;
  for (long i = 0; i < count; ++i)
    if (order[size_t(i)] == from) at = i;
  if (at < 0) at = direction < 0 ? count : -1;
  const long step = direction < 0 ? -1 : 1;
  for (long n = 1; n <= count; ++n) {
    const long i = ((at + step * n) % count + count) % count;
    if (takesFocus(order[size_t(i)])) return order[size_t(i)];
  }
  return nullptr;
}

void focusLost(WindowRef window) {
  if (!window || !window->focus || takesFocus(window->focus)) return;
  ControlRef next = nextFocus(window, window->focus, 1);
  window->focus = next == window->focus ? nullptr : next;
  markDirty(window);
}

void sendKeyUp(WindowRef window, UInt32 charCode) {
  if (!liveWindow(window)) return;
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
  dispatchEvent(event, &window->target);
  ReleaseEvent(event);
}

}  // namespace toolkit

namespace {

bool isPushButton(ControlRef control) { return control->kind == ControlKind::PushButton; }

// What a word is made of for a double-click: letters and digits, the
// underscore, and every character beyond ASCII.
int characterClass(unsigned char byte) {
  if (byte == ' ' || byte == '\t') return 0;
  if (byte >= 0x80 || std::isalnum(byte) || byte == '_') return 1;
  return 2;
}

// Applies an editing key the filter let through (or one that it is never
// offered: the keys that only select).
void applyFieldKey(ControlRef field, UInt32 charCode, UInt32 modifiers) {
  const std::string &text = field->text;
  const size_t start = size_t(field->selStart), end = size_t(field->selEnd);
  const bool extend = (modifiers & kPlatformShiftModifier) != 0;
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
    case kPlatformLeftArrowCharCode: {
      const size_t caret = toolkit::caretOffset(field);
      if (!extend && start != end)
        toolkit::moveCaret(field, start, false);
      else
        toolkit::moveCaret(field, caret > 0 ? toolkit::boundaryBefore(text, caret - 1) : 0, extend);
      return;
    }
    case kPlatformRightArrowCharCode: {
      const size_t caret = toolkit::caretOffset(field);
      if (!extend && start != end)
        toolkit::moveCaret(field, end, false);
      else
        toolkit::moveCaret(field, toolkit::boundaryAfter(text, caret + 1), extend);
      return;
    }
    case kPlatformHomeCharCode:
      toolkit::moveCaret(field, 0, extend);
      return;
    case kPlatformEndCharCode:
      toolkit::moveCaret(field, text.size(), extend);
      return;
    default:
      if (!toolkit::isControlCharacter(charCode)) {
        std::string utf8;
        PlatformUTF8Append(&utf8, charCode);
        toolkit::insertIntoField(field, utf8);
      }
      return;
  }
}

// Keys that change a field's text or move its insertion point, which its
// filter sees first.
bool offeredToFilter(UInt32 charCode) {
  return !toolkit::isControlCharacter(charCode) || charCode == kPlatformBackspaceCharCode ||
         charCode == kPlatformDeleteCharCode || charCode == kPlatformLeftArrowCharCode ||
         charCode == kPlatformRightArrowCharCode;
}

OSStatus fieldKey(ControlRef field, UInt32 charCode, UInt32 modifiers) {
  if (modifiers & kPlatformControlModifier) {
    if (charCode != 'a' && charCode != 'A') return eventNotHandledErr;
    toolkit::setFieldSelection(field, 0, long(field->text.size()));
    return noErr;
  }
  if (charCode == kPlatformHomeCharCode || charCode == kPlatformEndCharCode) {
    applyFieldKey(field, charCode, modifiers);
    return noErr;
  }
  if (!offeredToFilter(charCode)) return eventNotHandledErr;
  if (toolkit::offerKeyToFilter(field, charCode) && !field->disposed) applyFieldKey(field, charCode, modifiers);
  return noErr;
}

// The popup's items a person can choose, in order.
std::vector<SInt32> choosableItems(ControlRef popup) {
  std::vector<SInt32> items;
  const UInt16 count = CountMenuItems(popup->menu);
  for (UInt16 item = 1; item <= count; ++item) {
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(popup->menu, item, &attributes);
    if (!(attributes & (kMenuItemAttrHidden | kMenuItemAttrDisabled))) items.push_back(item);
  }
  return items;
}

// The item's text starts with typed (UTF-8, ASCII letters in lower
// case), ASCII letters in either case.
bool startsWith(ControlRef popup, SInt32 item, const std::string &typed) {
  CFStringRef text = PlatformCopyMenuItemText(popup->menu, MenuItemIndex(item));
  std::string utf8 = PlatformCFStringGetCText(text);
  if (text) CFRelease(text);
  if (utf8.size() < typed.size()) return false;
  std::string head = utf8.substr(0, typed.size());
  for (char &c : head)
    if (static_cast<unsigned char>(c) < 0x80) c = char(std::tolower(static_cast<unsigned char>(c)));
  return head == typed;
}

// What has been typed into a popup, as native popups take it: the
// characters typed with less than kTypeAheadPause between them make one
// name's first letters.
const std::chrono::milliseconds kTypeAheadPause{1000};
struct TypeAhead {
  ControlRef popup = nullptr;
  std::string typed;
  std::chrono::steady_clock::time_point at;
} gTypeAhead;

// The character as typed for a comparison (an ASCII letter in lower case).
std::string typedText(UInt32 charCode) {
  std::string typed;
  PlatformUTF8Append(&typed, charCode < 0x80 ? UInt32(std::tolower(int(charCode))) : charCode);
  return typed;
}

// The typed text so far: the character alone after a pause, another
// popup, or a choice by another key.
const std::string &typeAhead(ControlRef popup, UInt32 charCode) {
  auto now = std::chrono::steady_clock::now();
  if (gTypeAhead.popup != popup || now - gTypeAhead.at >= kTypeAheadPause) gTypeAhead.typed.clear();
  gTypeAhead.popup = popup;
  gTypeAhead.at = now;
  gTypeAhead.typed += typedText(charCode);
  return gTypeAhead.typed;
}

// One character typed again and again ("ppp"): each goes on to the next
// item that starts with it.
bool oneCharacterRepeated(const std::string &typed, const std::string &character) {
  if (typed.size() % character.size() != 0) return false;
  for (std::size_t at = 0; at < typed.size(); at += character.size())
    if (typed.compare(at, character.size(), character) != 0) return false;
  return true;
}

// Arrows, Home and End move the choice; characters typed in quick
// succession choose the first item that starts with them (a character
// typed again and again, or one that no item goes on with, the next item
// that starts with the last one).  Each choice is a choice of the item
// (its hit).
OSStatus popupKey(ControlRef popup, UInt32 charCode, UInt32 modifiers) {
  const std::vector<SInt32> items = choosableItems(popup);
  if (items.empty()) return eventNotHandledErr;
  long at = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == popup->value) at = long(i);
  long want = at;
  if (toolkit::isControlCharacter(charCode) || charCode == kPlatformSpaceCharCode) gTypeAhead.typed.clear();
  switch (charCode) {
    case kPlatformUpArrowCharCode:
    case kPlatformLeftArrowCharCode:
      want = at < 0 ? 0 : std::max(0L, at - 1);
      break;
    case kPlatformDownArrowCharCode:
    case kPlatformRightArrowCharCode:
      want = std::min(long(items.size()) - 1, at + 1);
      break;
    case kPlatformHomeCharCode:
      want = 0;
      break;
    case kPlatformEndCharCode:
      want = long(items.size()) - 1;
      break;
    default: {
      if (toolkit::isControlCharacter(charCode) || charCode == kPlatformSpaceCharCode ||
          (modifiers & kPlatformControlModifier))
        return eventNotHandledErr;
      const long count = long(items.size());
      const std::string character = typedText(charCode);
      const std::string typed = typeAhead(popup, charCode);
      bool found = false;
      if (!oneCharacterRepeated(typed, character)) {
        for (long i = 0; i < count && !found; ++i)
          if (startsWith(popup, items[size_t(i)], typed)) {
            want = i;
            found = true;
          }
      }
      for (long n = 1; n <= count && !found; ++n) {
        const long i = (at + n) % count;
        if (startsWith(popup, items[size_t(i)], character)) {
          want = i;
          found = true;
        }
      }
      if (!found) SysBeep(10);
      break;
    }
  }
  if (want != at) PlatformChoosePopupItem(popup, items[size_t(want)]);
  return noErr;
}

OSStatus clickIfReachable(ControlRef control) {
  if (!control || !isReachable(control)) return eventNotHandledErr;
  PlatformClickControl(control);
  return noErr;
}

OSStatus windowKey(WindowRef window, UInt32 charCode, UInt32 modifiers) {
  ControlRef focus = window->focus;
  switch (charCode) {
    case kPlatformTabCharCode: {
      ControlRef next = toolkit::nextFocus(window, focus, (modifiers & kPlatformShiftModifier) ? -1 : 1);
      SetKeyboardFocus(window, next, next ? kControlFocusNextPart : kControlFocusNoPart);
      return noErr;
    }
    case kPlatformEscapeCharCode:
      return clickIfReachable(window->cancelButton);
    case kPlatformReturnCharCode:
    case kPlatformEnterCharCode:
      // A focused push button is pressed; anywhere else, a check box or a
      // radio button included, the default button is.  Only Space toggles.
      if (focus && isPushButton(focus)) return clickIfReachable(focus);
      return clickIfReachable(window->defaultButton);
    default:
      break;
  }
  if (!focus) return eventNotHandledErr;
  switch (focus->kind) {
    case ControlKind::EditText:
      return fieldKey(focus, charCode, modifiers);
    case ControlKind::PopupButton:
      return popupKey(focus, charCode, modifiers);
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      if (charCode == kPlatformSpaceCharCode && !(modifiers & kPlatformControlModifier)) return clickIfReachable(focus);
      return eventNotHandledErr;
    default:
      return eventNotHandledErr;
  }
}

}  // namespace

PLATFORM_API OSStatus PlatformWindowKey(WindowRef window, UInt32 charCode, UInt32 modifiers) {
  if (!liveWindow(window)) return errInvalidWindowRef;
  if (!toolkit::windowTakesInput(window)) return kPlatformUnreachableErr;
  if (!toolkit::isCharacter(charCode)) return paramErr;
  Keep keep(window);
  toolkit::focusLost(window);
  OSStatus status = windowKey(window, charCode, modifiers);
  if (!window->disposed) toolkit::sendKeyUp(window, charCode);
  return status;
}

PLATFORM_API OSStatus PlatformFieldKey(ControlRef field, UInt32 charCode, UInt32 modifiers) {
  if (OSStatus status = checkField(field)) return status;
  if (!toolkit::isCharacter(charCode)) return paramErr;
  Keep keepField(field);
  WindowRef window = field->window;
  SetKeyboardFocus(window, field, kControlFocusNextPart);
  OSStatus status = PlatformWindowKey(window, charCode, modifiers);
  return status == eventNotHandledErr ? noErr : status;
}

PLATFORM_API OSStatus PlatformKey(ControlRef field, UInt32 charCode) { return PlatformFieldKey(field, charCode, 0); }

PLATFORM_API OSStatus PlatformCloseWindow(WindowRef window) {
  if (!liveWindow(window)) return errInvalidWindowRef;
  if (!toolkit::windowTakesInput(window)) return kPlatformUnreachableErr;
  Keep keep(window);
  return clickIfReachable(window->cancelButton);
}

PLATFORM_API OSStatus PlatformSelectWord(ControlRef field, SInt32 offset) {
  if (OSStatus status = checkField(field)) return status;
  SetKeyboardFocus(field->window, field, kControlFocusNextPart);
  const std::string &text = field->text;
  if (field->password || text.empty()) {
    toolkit::setFieldSelection(field, 0, long(text.size()));
    return noErr;
  }
  size_t at = toolkit::boundaryBefore(text, size_t(std::max<SInt32>(0, offset)));
  if (at >= text.size()) at = toolkit::boundaryBefore(text, text.size() - 1);
  const int kind = characterClass(static_cast<unsigned char>(text[at]));
  size_t start = at, end = at;
  while (start > 0 && characterClass(static_cast<unsigned char>(text[start - 1])) == kind) --start;
  while (end < text.size() && characterClass(static_cast<unsigned char>(text[end])) == kind) ++end;
  toolkit::setFieldSelection(field, long(toolkit::boundaryBefore(text, start)),
                             long(toolkit::boundaryAfter(text, end)));
  return noErr;
}

namespace {

// Copy and cut: the selection as a string; a concealing field gives
// nothing and beeps.
OSStatus takeSelection(ControlRef field, CFStringRef *outText, bool cut) {
  if (outText) *outText = nullptr;
  if (OSStatus status = checkField(field)) return status;
  if (!outText) return paramErr;
  if (field->password) {
    SysBeep(10);
    return kPlatformConcealedErr;
  }
  Keep keep(field);
  const size_t start = size_t(field->selStart), end = size_t(field->selEnd);
  *outText = PlatformCFStringCreateWithUTF8(field->text.substr(start, end - start));
  if (!cut || start == end) return noErr;
  WindowRef window = field->window;
  Keep keepWindow(window);
  // Cutting deletes the selection: the filter sees it as the delete key.
  if (toolkit::offerKeyToFilter(field, kPlatformDeleteCharCode) && !field->disposed)
    toolkit::insertIntoField(field, std::string());
  if (!window->disposed) toolkit::sendKeyUp(window, kPlatformDeleteCharCode);
  return noErr;
}

}  // namespace

PLATFORM_API OSStatus PlatformCopySelection(ControlRef field, CFStringRef *outText) {
  return takeSelection(field, outText, false);
}

PLATFORM_API OSStatus PlatformCutSelection(ControlRef field, CFStringRef *outText) {
  return takeSelection(field, outText, true);
}
