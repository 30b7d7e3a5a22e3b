// KeyFilter.cpp - the key filter of the four code fields (302 and 304 in
// the pane, 501 and 503 in the prompt).
//
// It keeps the characters that delimit fields downstream out of the codes
// and holds each field to the mode's length limit.  It gets no user data,
// so it finds the context of the field's window among the live ones that
// gContext leads to: each Print dialog's fields keep their own mode, also
// after another dialog ended.  A field no live context claims takes
// gContext's mode; no context means no accounting mode, and so a limit of
// 0.
#include "Accounting.h"

// Editing keys that pass even when the field is full.
static const UInt16 kAlwaysPassKeys[] = {kPlatformBackspaceCharCode, kPlatformDeleteCharCode,
                                         kPlatformLeftArrowCharCode, kPlatformRightArrowCharCode};

// Characters that never enter a code, in the order they are tested.
static const UInt16 kRefusedCharacters[] = {',', '"', '\'', ':', ';', '/', '\\', '|',
                                            '{', '}', '[',  ']', '>', '<', '?'};

// True when key is one of the count entries of list.
static bool keyInList(UInt16 key, const UInt16 *list, size_t count) {
  for (size_t i = 0; i < count; i++)
    if (list[i] == key) return true;
  return false;
}

// The live context whose dialog window (the owner of its parent pane) or
// prompt window holds the field; gContext when none does.
static AccountingContextPtr contextOfField(ControlRef field) {
  WindowRef window = GetControlOwner(field);
  if (window == NULL) return gContext;
  for (AccountingContextPtr context = gContext; context != NULL; context = context->olderContext) {
    if (window == context->accountWindow) return context;
    if (context->parentUserPane != NULL && window == GetControlOwner(context->parentUserPane)) return context;
  }
  return gContext;
}

SInt32 accountCodeLimit(SInt32 controlIDNumber, SInt32 acctEnabled) {
  switch (controlIDNumber) {
    case kUserIDFieldID:
    case kAccountIDFieldID:
    case kPromptUserFieldID:
    case kPromptAccountFieldID:
      if (acctEnabled == kAccountingTallybox) return kTallyboxCodeLimit;
      if (acctEnabled == kAccountingGeneral) return kGeneralCodeLimit;
      return 0;
    default:
      return 0;
  }
}

ControlKeyFilterResult accountKeyFilter(ControlRef theControl, SInt16 *keyCode, SInt16 *charCode,
                                        EventModifiers *modifiers) {
  (void)keyCode;
  (void)modifiers;
  UInt16 key = charCode != NULL ? (UInt16)*charCode : 0;

  ControlID controlID = {0, 0};
  GetControlID(theControl, &controlID);
  AccountingContextPtr context = contextOfField(theControl);
  SInt32 mode = context != NULL ? context->acctEnabled : 0;
  SInt32 maxSize = accountCodeLimit(controlID.id, mode);
  // The prompt reads back gMaxChars bytes of each entry (12 under
  // Tallybox): its entries stop there, so what is typed is what the job
  // carries.  The pane's default-code fields keep the mode's limit.
  if ((controlID.id == kPromptUserFieldID || controlID.id == kPromptAccountFieldID) && maxSize > gMaxChars)
    maxSize = gMaxChars > 0 ? gMaxChars : 0;

  ControlEditTextSelectionRec selection = {0, 0};
  GetControlData(theControl, kAccountingControlPart, kControlEditTextSelectionTag, sizeof selection, &selection, NULL);
  SInt32 hilite = (SInt32)selection.selEnd - (SInt32)selection.selStart;
  if (hilite < 0) hilite = -hilite;

  // Only the length matters; the bytes read are not looked at.
  char text[kCodeBufferSize];
  Size size = 0;
  Size readSize = maxSize < (SInt32)sizeof text ? maxSize : (Size)sizeof text;
  GetControlData(theControl, kAccountingControlPart, kControlEditTextTextTag, readSize, text, &size);

  // A typed character replaces the selection.  The field is full for this
  // character when the result would both exceed the limit and be longer
  // than the text is now; in ASCII with nothing selected that is exactly
  // size >= maxSize.
  Size newSize = size - hilite + (Size)codeCharacterUTF8Length(key);
  bool full = newSize > maxSize && newSize > size;
  if (full && !keyInList(key, kAlwaysPassKeys, sizeof kAlwaysPassKeys / sizeof kAlwaysPassKeys[0])) {
    SysBeep(10);
    return kControlKeyFilterBlockKey;
  }

  if (keyInList(key, kRefusedCharacters, sizeof kRefusedCharacters / sizeof kRefusedCharacters[0])) {
    SysBeep(10);
    return kControlKeyFilterBlockKey;
  }
  return kControlKeyFilterPassKey;
}
