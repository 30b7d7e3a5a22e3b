// Control accessors: identity, values, visibility and enabling, bounds,
// embedding, properties, edit-text creation and keyboard focus.

#include <algorithm>
#include <cstring>

#include "ToolkitInternal.h"

using toolkit::ControlKind;
using toolkit::liveControl;
using toolkit::liveWindow;
using toolkit::markDirty;

namespace {

// Every change of a control's value ends here, so the range is enforced in one place: with a range
// of 0 to 10, a request for 15 stores 10. A request that clamps to the value already held does not
// mark the control dirty.
void setValue(ControlRef control, SInt32 value) {
  // std::clamp needs its low bound no greater than its high one; the inner max keeps that true
  // even if maximum is below minimum, and the value then becomes minimum.
  value = std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
  if (value == control->value) return;
  control->value = value;
  markDirty(control);
}

// Embedded controls keep their bounds in the same coordinates as their container, not relative to
// it, so the whole subtree has to shift by the same amount.
void offsetTree(ControlRef control, int dh, int dv) {
  control->bounds.left = SInt16(control->bounds.left + dh);
  control->bounds.right = SInt16(control->bounds.right + dh);
  control->bounds.top = SInt16(control->bounds.top + dv);
  control->bounds.bottom = SInt16(control->bounds.bottom + dv);
  for (ControlRef child : control->embedded) offsetTree(child, dh, dv);
}

// Gives a subtree to another window; the old window forgets any role the
// moved controls had in it.
void moveToWindow(ControlRef control, WindowRef window) {
  // The old window is read before it is overwritten below. The recursion repeats this for each
  // descendant, so a focused field deep inside a moved container is cleared from the old window
  // too.
  WindowRef old = control->window;
  if (old != window) {
    if (old->focus == control) old->focus = nullptr;
    if (old->defaultButton == control) old->defaultButton = nullptr;
    if (old->cancelButton == control) old->cancelButton = nullptr;
  }
  control->window = window;
  for (ControlRef child : control->embedded) moveToWindow(child, window);
}

}  // namespace

PLATFORM_API OSStatus GetControlByID(WindowRef inWindow, const ControlID *inID, ControlRef *outControl) {
  // Cleared before any check, so a caller that ignores the status finds null rather than a stale
  // pointer.
  if (outControl) *outControl = nullptr;
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  if (!inID || !outControl) return paramErr;
  ControlRef found = nullptr;
  toolkit::forEachControl(inWindow, [&](ControlRef c) {
    // The walk goes on after a match; testing found first makes the earliest control win when
    // several share an ID.
    if (!found && c->id.signature == inID->signature && c->id.id == inID->id) found = c;
  });
  *outControl = found;
  return found ? noErr : errUnknownControl;
}

PLATFORM_API OSStatus GetControlID(ControlRef inControl, ControlID *outID) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (!outID) return paramErr;
  *outID = inControl->id;
  return noErr;
}

PLATFORM_API OSStatus SetControlID(ControlRef inControl, const ControlID *inID) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (!inID) return paramErr;
  inControl->id = *inID;
  return noErr;
}

PLATFORM_API OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (!inString) return paramErr;
  inControl->title = PlatformCFStringGetCText(inString);
  markDirty(inControl);
  return noErr;
}

PLATFORM_API WindowRef GetControlOwner(ControlRef inControl) {
  return liveControl(inControl) ? inControl->window : nullptr;
}

PLATFORM_API SInt16 GetControlValue(ControlRef theControl) {
  // A value too large for 16 bits is pinned, not wrapped: 40000 reads as 32767, where a bare cast
  // would give -25536.
  return liveControl(theControl) ? SInt16(std::clamp<SInt32>(theControl->value, -32768, 32767)) : 0;
}

PLATFORM_API void SetControlValue(ControlRef theControl, SInt16 newValue) {
  if (liveControl(theControl)) setValue(theControl, newValue);
}

PLATFORM_API SInt32 GetControl32BitValue(ControlRef theControl) {
  return liveControl(theControl) ? theControl->value : 0;
}

PLATFORM_API void SetControl32BitValue(ControlRef theControl, SInt32 newValue) {
  if (liveControl(theControl)) setValue(theControl, newValue);
}

PLATFORM_API SInt32 GetControl32BitMinimum(ControlRef theControl) {
  return liveControl(theControl) ? theControl->minimum : 0;
}

// The new minimum wins over the old maximum. With a range of 0 to 10 and a value of 4, a minimum
// of 20 gives a range of 20 to 20 and a value of 20.
PLATFORM_API void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum) {
  if (!liveControl(theControl)) return;
  theControl->minimum = newMinimum;
  if (theControl->maximum < newMinimum) theControl->maximum = newMinimum;
  setValue(theControl, theControl->value);
  // setValue marks nothing when the value still fits, yet the range itself has changed, so the
  // control is marked here as well.
  markDirty(theControl);
}

PLATFORM_API SInt32 GetControl32BitMaximum(ControlRef theControl) {
  return liveControl(theControl) ? theControl->maximum : 0;
}

// The mirror of setting the minimum: with a range of 5 to 10, a maximum of 3 pulls the minimum
// down to 3, and the value follows.
PLATFORM_API void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum) {
  if (!liveControl(theControl)) return;
  theControl->maximum = newMaximum;
  if (theControl->minimum > newMaximum) theControl->minimum = newMaximum;
  setValue(theControl, theControl->value);
  markDirty(theControl);
}

PLATFORM_API void ShowControl(ControlRef theControl) { SetControlVisibility(theControl, true, true); }

PLATFORM_API void HideControl(ControlRef theControl) { SetControlVisibility(theControl, false, true); }

// The last argument is ignored. Only this control's own flag changes; embedded controls keep
// theirs, so showing a container again brings back the earlier state of its contents.
PLATFORM_API OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (inControl->visible != (inIsVisible != 0)) {
    inControl->visible = inIsVisible != 0;
    markDirty(inControl);
  }
  return noErr;
}

PLATFORM_API Boolean IsControlVisible(ControlRef inControl) { return liveControl(inControl) && inControl->visible; }

PLATFORM_API OSStatus EnableControl(ControlRef inControl) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (!inControl->enabled) {
    inControl->enabled = true;
    markDirty(inControl);
  }
  return noErr;
}

// The focus is not moved here, even when this control holds it. focusLost passes it on at the next
// window key or focus query.
PLATFORM_API OSStatus DisableControl(ControlRef inControl) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (inControl->enabled) {
    inControl->enabled = false;
    markDirty(inControl);
  }
  return noErr;
}

PLATFORM_API Boolean IsControlEnabled(ControlRef inControl) { return liveControl(inControl) && inControl->enabled; }

PLATFORM_API Rect *GetControlBounds(ControlRef control, Rect *bounds) {
  if (liveControl(control) && bounds) *bounds = control->bounds;
  return bounds;
}

// Unlike MoveControl, this leaves embedded controls where they are.
PLATFORM_API void SetControlBounds(ControlRef control, const Rect *bounds) {
  if (!liveControl(control) || !bounds) return;
  control->bounds = *bounds;
  markDirty(control);
}

// h and v are the new top left corner, not a distance. Moving a control from left 10 to 25 shifts
// it by 15, and a child at 12 goes to 27.
PLATFORM_API void MoveControl(ControlRef theControl, SInt16 h, SInt16 v) {
  if (!liveControl(theControl)) return;
  offsetTree(theControl, h - theControl->bounds.left, v - theControl->bounds.top);
  markDirty(theControl);
}

PLATFORM_API OSErr EmbedControl(ControlRef inControl, ControlRef inContainer) {
  if (!liveControl(inControl) || !liveControl(inContainer)) return errUnknownControl;
  // Climbing from the container to its root refuses a control embedded in itself or in its own
  // descendant. Such a loop would make the recursive walks over embedded controls endless.
  for (ControlRef c = inContainer; c; c = c->embedder)
    if (c == inControl) return paramErr;
  if (inControl->embedder == inContainer) return noErr;
  toolkit::embedInto(inControl, inContainer);
  return noErr;
}

namespace toolkit {

// Does no checking of its own: both controls must be live and the container must lie outside the
// control's subtree. The control is marked dirty both before it leaves its old place and after it
// reaches the new one.
void embedInto(ControlRef control, ControlRef container) {
  markDirty(control);
  detachControl(control);  // the container's list takes this reference
  moveToWindow(control, container->window);
  control->embedder = container;
  container->embedded.push_back(control);
  markDirty(control);
}

}  // namespace toolkit

PLATFORM_API OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         UInt32 bufferSize, UInt32 *actualSize, void *propertyBuffer) {
  if (!liveControl(control)) return errUnknownControl;
  auto it = control->properties.find({propertyCreator, propertyTag});
  if (it == control->properties.end()) return errControlPropertyNotFound;
  const auto &bytes = it->second;
  // The size is reported before the buffer is judged, so a caller can ask with a bufferSize of 0,
  // get paramErr for a 12-byte property, and learn that it needs 12.
  if (actualSize) *actualSize = UInt32(bytes.size());
  if (bufferSize < bytes.size() || (!propertyBuffer && !bytes.empty())) return paramErr;
  if (!bytes.empty()) std::memcpy(propertyBuffer, bytes.data(), bytes.size());
  return noErr;
}

PLATFORM_API OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         UInt32 propertySize, const void *propertyData) {
  if (!liveControl(control)) return errUnknownControl;
  if (propertySize > 0 && !propertyData) return paramErr;
  const auto *bytes = static_cast<const UInt8 *>(propertyData);
  // Replaces any earlier value with a copy of the bytes. A size of 0 still creates the entry,
  // which is later found as an empty property rather than reported missing.
  control->properties[{propertyCreator, propertyTag}].assign(bytes, bytes + propertySize);
  return noErr;
}

PLATFORM_API OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag) {
  if (!liveControl(control)) return errUnknownControl;
  return control->properties.erase({propertyCreator, propertyTag}) ? noErr : errControlPropertyNotFound;
}

PLATFORM_API OSStatus CreateEditTextControl(WindowRef window, const Rect *boundsRect, CFStringRef text,
                                            Boolean isPassword, Boolean, const ControlFontStyleRec *style,
                                            ControlRef *outControl) {
  if (outControl) *outControl = nullptr;
  if (!liveWindow(window)) return errInvalidWindowRef;
  if (!boundsRect || !outControl) return paramErr;
  ControlRef field = toolkit::createControl(window, ControlKind::EditText, *boundsRect);
  field->password = isPassword != 0;
  if (style) field->font = *style;
  // Setting the text also puts the insertion point at its end and marks the field dirty.
  toolkit::setFieldText(field, PlatformCFStringGetCText(text));
  *outControl = field;
  return noErr;
}

PLATFORM_API OSStatus CreateUserPaneControl(WindowRef window, const Rect *boundsRect, UInt32, ControlRef *outControl) {
  if (outControl) *outControl = nullptr;
  if (!liveWindow(window)) return errInvalidWindowRef;
  if (!boundsRect || !outControl) return paramErr;
  *outControl = toolkit::createControl(window, ControlKind::UserPane, *boundsRect);
  return noErr;
}

PLATFORM_API void DisposeControl(ControlRef theControl) { toolkit::disposeControl(theControl); }

// The UPP is the plain function pointer, nothing is allocated, and so its disposal has nothing to
// free.
PLATFORM_API ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr userRoutine) { return userRoutine; }

PLATFORM_API void DisposeControlKeyFilterUPP(ControlKeyFilterUPP) {}

PLATFORM_API OSErr SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlPartCode inPart) {
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  // Tested before the control is validated, because null is a legitimate way to clear the focus.
  // Any part other than kControlFocusNoPart simply focuses the control as a whole.
  if (!inControl || inPart == kControlFocusNoPart) {
    inWindow->focus = nullptr;
    markDirty(inWindow);
    return noErr;
  }
  // A window's focus must be one of its own controls; moveToWindow relies on this when it clears
  // only the old window.
  if (!liveControl(inControl) || inControl->window != inWindow) return errUnknownControl;
  if (inControl->kind == ControlKind::UserPane || inControl->kind == ControlKind::StaticText)
    return errControlDoesntSupportFocus;
  if (inWindow->focus != inControl) {
    inWindow->focus = inControl;
    markDirty(inWindow);
  }
  return noErr;
}

PLATFORM_API OSErr GetKeyboardFocus(WindowRef inWindow, ControlRef *outControl) {
  if (outControl) *outControl = nullptr;
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  // Asking can itself change the focus: if the holder has been hidden or disabled, it passes to
  // the next control that takes it, or to none, and null is then returned with noErr.
  toolkit::focusLost(inWindow);
  *outControl = inWindow->focus;
  return noErr;
}

PLATFORM_API OSErr ClearKeyboardFocus(WindowRef inWindow) {
  return SetKeyboardFocus(inWindow, nullptr, kControlFocusNoPart);
}
