// Control data by tag: the text of fields and static texts, a field's
// selection and key filter, font styles and a popup's menu.

#include <algorithm>
#include <cstring>

#include "ToolkitInternal.h"

using toolkit::ControlKind;
using toolkit::liveControl;

namespace {

bool hasText(ControlRef control) {
  return control->kind == ControlKind::EditText || control->kind == ControlKind::StaticText;
}

// The byte form and the CFString form of the password tag share one access rule, which textFor
// applies to both.
bool isPasswordTag(ResType tag) {
  return tag == kControlEditTextPasswordTag || tag == kControlEditTextPasswordCFStringTag;
}

// The bytes behind a text tag, or nullptr when the control lacks the tag.
const std::string *textFor(ControlRef control, ResType tag) {
  // Password tags need an edit text made with the password flag. The plain text tags ask less, so
  // a password field answers those too, with the same stored text.
  if (isPasswordTag(tag)) {
    if (control->kind != ControlKind::EditText || !control->password) return nullptr;
    return &control->text;
  }
  if (!hasText(control)) return nullptr;
  // A field keeps its contents in text, a static text in title. SetControlData writes by the same
  // split, so the two must change together.
  return control->kind == ControlKind::EditText ? &control->text : &control->title;
}

// The size a fixed-size tag's data has, 0 for tags that are not fixed.
Size fixedSize(ResType tag) {
  // The two raw text tags fall to 0 because their length varies with the control. GetControlData
  // and GetControlDataSize deal with them before asking here.
  switch (tag) {
    case kControlEditTextCFStringTag:
    case kControlEditTextPasswordCFStringTag:
      return sizeof(CFStringRef);
    case kControlEditTextSelectionTag:
      return sizeof(ControlEditTextSelectionRec);
    case kControlEditTextKeyFilterTag:
      return sizeof(ControlKeyFilterUPP);
    case kControlFontStyleTag:
      return sizeof(ControlFontStyleRec);
    case kControlPopupButtonMenuRefTag:
      return sizeof(MenuRef);
    default:
      return 0;
  }
}

// Whether the control has data under tag at all.
bool supports(ControlRef control, ResType tag) {
  // Text tags are decided by textFor itself, so once this returns true for one of them, callers
  // can dereference textFor's result without a NULL check.
  switch (tag) {
    case kControlEditTextTextTag:
    case kControlEditTextPasswordTag:
    case kControlEditTextCFStringTag:
    case kControlEditTextPasswordCFStringTag:
      return textFor(control, tag) != nullptr;
    case kControlEditTextSelectionTag:
    case kControlEditTextKeyFilterTag:
      return control->kind == ControlKind::EditText;
    case kControlFontStyleTag:
      return true;
    case kControlPopupButtonMenuRefTag:
      return control->kind == ControlKind::PopupButton;
    default:
      return false;
  }
}

}  // namespace

// Liveness is tested first because supports reads the control's fields, and tag support comes
// before any look at the buffer. Raw text may be cut to fit the buffer; a fixed-size value is
// copied whole or refused.
PLATFORM_API OSErr GetControlData(ControlRef inControl, ControlPartCode, ResType inTagName, Size inBufferSize,
                                  void *inBuffer, Size *outActualSize) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (!supports(inControl, inTagName)) return errDataNotSupported;
  if (inTagName == kControlEditTextTextTag || inTagName == kControlEditTextPasswordTag) {
    const std::string &text = *textFor(inControl, inTagName);
    // This is the full length even when the copy below is cut, so a caller can spot a short buffer
    // or ask with a NULL buffer and then allocate.
    if (outActualSize) *outActualSize = Size(text.size());
    if (inBuffer && inBufferSize > 0) {
      const size_t room = size_t(inBufferSize);
      // With 5 bytes of text, a buffer of 8 gets the 5 bytes and three zeros, while a buffer of
      // exactly 5 gets no terminating zero. Callers must go by the size, not look for a
      // terminator.
      const size_t cut = room >= text.size() ? text.size() : toolkit::boundaryBefore(text, room);
      std::memcpy(inBuffer, text.data(), cut);
      // Zeros after a cut text: whatever the caller puts after the bytes
      // it asked for, no stray piece of a character stays in the buffer.
      std::memset(static_cast<char *>(inBuffer) + cut, 0, room - cut);
    }
    return noErr;
  }
  const Size size = fixedSize(inTagName);
  // A refusal here leaves outActualSize unwritten, unlike the text path above; GetControlDataSize
  // is the way to learn the size first.
  if (!inBuffer || inBufferSize < size) return errDataSizeMismatch;
  if (outActualSize) *outActualSize = size;
  switch (inTagName) {
    case kControlEditTextCFStringTag:
    case kControlEditTextPasswordCFStringTag: {
      // Each call makes a new string and keeps no reference to it here, so the reference passes
      // out through the buffer. The pointer is copied bytewise because the buffer is untyped and
      // may not be aligned.
      CFStringRef string = PlatformCFStringCreateWithUTF8(*textFor(inControl, inTagName));
      std::memcpy(inBuffer, &string, sizeof string);
      break;
    }
    case kControlEditTextSelectionTag: {
      ControlEditTextSelectionRec selection;
      // The stored offsets are wider than the record's 16-bit fields. An offset of 40000 is
      // reported as 32767, where a bare cast would wrap to -25536.
      selection.selStart = SInt16(std::min(inControl->selStart, 32767));
      selection.selEnd = SInt16(std::min(inControl->selEnd, 32767));
      std::memcpy(inBuffer, &selection, sizeof selection);
      break;
    }
    case kControlEditTextKeyFilterTag:
      std::memcpy(inBuffer, &inControl->filter, sizeof inControl->filter);
      break;
    case kControlFontStyleTag:
      std::memcpy(inBuffer, &inControl->font, sizeof inControl->font);
      break;
    case kControlPopupButtonMenuRefTag:
      std::memcpy(inBuffer, &inControl->menu, sizeof inControl->menu);
      break;
  }
  return noErr;
}

PLATFORM_API OSErr SetControlData(ControlRef inControl, ControlPartCode, ResType inTagName, Size inSize,
                                  const void *inData) {
  if (!liveControl(inControl)) return errUnknownControl;
  // The popup's menu can be read through GetControlData but not replaced here.
  if (!supports(inControl, inTagName) || inTagName == kControlPopupButtonMenuRefTag) return errDataNotSupported;
  // Zero bytes with NULL data pass this test, which lets raw text be set to nothing. The
  // fixed-size tags still refuse a zero size in their own checks below.
  if (inSize < 0 || (inSize > 0 && !inData)) return paramErr;
  std::string text;
  switch (inTagName) {
    case kControlEditTextTextTag:
    case kControlEditTextPasswordTag:
      text = PlatformUTF8Sanitize(static_cast<const char *>(inData), size_t(inSize));
      break;
    case kControlEditTextCFStringTag:
    case kControlEditTextPasswordCFStringTag: {
      if (inSize < Size(sizeof(CFStringRef))) return errDataSizeMismatch;
      CFStringRef string;
      std::memcpy(&string, inData, sizeof string);
      text = PlatformCFStringGetCText(string);
      break;
    }
    case kControlEditTextSelectionTag: {
      if (inSize < Size(sizeof(ControlEditTextSelectionRec))) return errDataSizeMismatch;
      ControlEditTextSelectionRec selection;
      std::memcpy(&selection, inData, sizeof selection);
      toolkit::setFieldSelection(inControl, selection.selStart, selection.selEnd);
      return noErr;
    }
    case kControlEditTextKeyFilterTag:
      // Larger sizes are accepted and only the leading bytes are read. Setting a filter does not
      // mark the control dirty, whereas setting a font style does.
      if (inSize < Size(sizeof(ControlKeyFilterUPP))) return errDataSizeMismatch;
      std::memcpy(&inControl->filter, inData, sizeof inControl->filter);
      return noErr;
    case kControlFontStyleTag:
      if (inSize < Size(sizeof(ControlFontStyleRec))) return errDataSizeMismatch;
      std::memcpy(&inControl->font, inData, sizeof inControl->font);
      toolkit::markDirty(inControl);
      return noErr;
  }
  // Only the text tags get this far; the other cases have returned. A field goes through
  // setFieldText rather than a plain assignment, while a static text just takes the new title and
  // is marked for redrawing.
  if (inControl->kind == ControlKind::EditText) {
    toolkit::setFieldText(inControl, std::move(text));
  } else {
    inControl->title = std::move(text);
    toolkit::markDirty(inControl);
  }
  return noErr;
}

PLATFORM_API OSErr GetControlDataSize(ControlRef inControl, ControlPartCode, ResType inTagName, Size *outMaxSize) {
  if (!liveControl(inControl)) return errUnknownControl;
  if (!supports(inControl, inTagName)) return errDataNotSupported;
  if (!outMaxSize) return paramErr;
  // For text this is the byte count without a terminator, the same number GetControlData reports
  // for the same tag.
  if (inTagName == kControlEditTextTextTag || inTagName == kControlEditTextPasswordTag)
    *outMaxSize = Size(textFor(inControl, inTagName)->size());
  else
    *outMaxSize = fixedSize(inTagName);
  return noErr;
}
