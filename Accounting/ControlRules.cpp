// ControlRules.cpp - setControls, which derives every pane control's
// visibility, enabling and value from the context alone.
//
// Under general accounting the account-ID label and field move up into the
// place of the hidden accounting-type label; their nib bounds are kept in
// the context while they are moved, and Tallybox accounting puts them back.
// A rectangle whose top is 0 counts as nothing saved.
#include "Accounting.h"

// The gap between the moved account-ID label and its field.
enum { kAccountFieldGap = 8 };

// Paints the window background over a control's current bounds, in the
// port of the control's own window.
static void eraseControlArea(ControlRef control) {
  if (control == NULL) return;
  WindowRef window = GetControlOwner(control);
  if (window == NULL) return;
  Rect bounds;
  GetControlBounds(control, &bounds);

  GrafPtr savedPort = NULL;
  GetPort(&savedPort);
  SetPort(GetWindowPort(window));
  EraseRect(&bounds);
  SetPort(savedPort);
}

// Hides a control, gives it new bounds and shows it again.
static void relocateControl(ControlRef control, const Rect *bounds) {
  HideControl(control);
  SetControlBounds(control, bounds);
  ShowControl(control);
}

// Accounting off: only the no-accounting text remains.  A label or field
// that the general layout moved keeps its moved bounds; its area is
// erased so nothing of it lingers.
static void applyOffLayout(AccountingContextPtr context) {
  HideControl(context->promptIDRef);
  HideControl(context->useDefaultIDRef);
  HideControl(context->userIDRef);
  HideControl(context->userIDTextRef);
  HideControl(context->accountIDRef);
  HideControl(context->accountIDTextRef);
  HideControl(context->concealUserIDRef);
  HideControl(context->concealAccountIDRef);
  HideControl(context->accountingTypePopupRef);
  HideControl(context->accountingTypeTextRef);
  ShowControl(context->accountingNoAccountingTextRef);

  if (context->accountIDTextRect.top != 0) eraseControlArea(context->accountIDTextRef);
  if (context->accountIDRect.top != 0) eraseControlArea(context->accountIDRef);
}

// What Tallybox and general accounting share.
static void applyAccountingLayout(AccountingContextPtr context) {
  ShowControl(context->promptIDRef);
  ShowControl(context->useDefaultIDRef);
  ShowControl(context->userIDRef);
  ShowControl(context->userIDTextRef);
  ShowControl(context->accountIDRef);
  ShowControl(context->accountIDTextRef);
  ShowControl(context->concealUserIDRef);
  ShowControl(context->concealAccountIDRef);
  HideControl(context->accountingNoAccountingTextRef);
}

// General accounting: the type popup and label go, the account-ID label
// takes the label's vertical place and the field stands 8 pixels below
// it.  Each move happens once, while its rectangle is empty.
static void applyGeneralLayout(AccountingContextPtr context) {
  HideControl(context->accountingTypeTextRef);
  HideControl(context->accountingTypePopupRef);

  // Without the controls there is nothing to measure, so nothing moves.
  if (context->accountIDTextRect.top == 0 && context->accountIDTextRef != NULL &&
      context->accountingTypeTextRef != NULL) {
    Rect typeLabel, label;
    GetControlBounds(context->accountingTypeTextRef, &typeLabel);
    GetControlBounds(context->accountIDTextRef, &label);
    context->accountIDTextRect = label;
    SInt16 height = (SInt16)(label.bottom - label.top);
    label.top = typeLabel.top;
    label.bottom = (SInt16)(typeLabel.top + height);
    relocateControl(context->accountIDTextRef, &label);
  }

  if (context->accountIDRect.top == 0 && context->accountIDRef != NULL && context->accountIDTextRef != NULL) {
    Rect field, label;
    GetControlBounds(context->accountIDRef, &field);
    context->accountIDRect = field;
    SInt16 height = (SInt16)(field.bottom - field.top);
    GetControlBounds(context->accountIDTextRef, &label);
    field.top = (SInt16)(label.bottom + kAccountFieldGap);
    field.bottom = (SInt16)(label.bottom + kAccountFieldGap + height);
    relocateControl(context->accountIDRef, &field);
  }

  gMaxChars = kGeneralReadBackLimit;
}

// Tallybox accounting: the nib layout, with the label and field put back
// where they were before a general layout moved them.
static void applyTallyboxLayout(AccountingContextPtr context) {
  if (context->accountIDTextRect.top != 0) {
    if (context->accountIDTextRef != NULL) relocateControl(context->accountIDTextRef, &context->accountIDTextRect);
    context->accountIDTextRect.top = 0;
  }
  if (context->accountIDRect.top != 0) {
    if (context->accountIDRef != NULL) relocateControl(context->accountIDRef, &context->accountIDRect);
    context->accountIDRect.top = 0;
  }
  ShowControl(context->accountingTypePopupRef);
  ShowControl(context->accountingTypeTextRef);

  gMaxChars = kTallyboxReadBackLimit;
}

// Codes asked for at print time: the default-code fields go grey, the
// type falls back to user ID only and the conceal boxes come alive.
static void applyPromptChoice(AccountingContextPtr context) {
  SetControlValue(context->promptIDRef, 1);
  SetControlValue(context->useDefaultIDRef, 0);
  DisableControl(context->userIDRef);
  DisableControl(context->userIDTextRef);
  DisableControl(context->accountIDRef);
  DisableControl(context->accountIDTextRef);

  context->accountType = kAccountTypeUserOnly;
  SetControl32BitValue(context->accountingTypePopupRef, kAccountTypeUserOnly);
  DisableControl(context->accountingTypePopupRef);
  DisableControl(context->accountingTypeTextRef);

  SetControl32BitValue(context->concealUserIDRef, context->concealUser);
  EnableControl(context->concealUserIDRef);
  Draw1Control(context->concealUserIDRef);
  SetControl32BitValue(context->concealAccountIDRef, context->concealAccount);
  EnableControl(context->concealAccountIDRef);
  Draw1Control(context->concealAccountIDRef);
}

// Default codes: the fields are typed into; the account field only where
// the job carries an account code (always under general accounting).
static void applyDefaultCodesChoice(AccountingContextPtr context) {
  SetControlValue(context->promptIDRef, 0);
  SetControlValue(context->useDefaultIDRef, 1);
  EnableControl(context->userIDRef);
  EnableControl(context->userIDTextRef);

  if (context->acctEnabled == kAccountingTallybox && context->accountType == kAccountTypeUserOnly) {
    DisableControl(context->accountIDRef);
    DisableControl(context->accountIDTextRef);
  } else {
    EnableControl(context->accountIDRef);
    EnableControl(context->accountIDTextRef);
    Draw1Control(context->accountIDRef);
  }

  EnableControl(context->accountingTypePopupRef);
  EnableControl(context->accountingTypeTextRef);
  DisableControl(context->concealUserIDRef);
  DisableControl(context->concealAccountIDRef);
}

void setControls(AccountingContextPtr inContext) {
  if (inContext == NULL) return;

  // The picture follows the mode.
  Draw1Control(inContext->iconRef);

  switch (inContext->acctEnabled) {
    case kAccountingOff:
      applyOffLayout(inContext);
      break;
    case kAccountingTallybox:
      applyAccountingLayout(inContext);
      applyTallyboxLayout(inContext);
      break;
    case kAccountingGeneral:
      applyAccountingLayout(inContext);
      applyGeneralLayout(inContext);
      break;
    default:
      break;
  }

  // Hidden controls keep their values and enabling while accounting is off.
  if (inContext->acctEnabled <= kAccountingOff) return;

  if (inContext->prompt != 0)
    applyPromptChoice(inContext);
  else
    applyDefaultCodesChoice(inContext);
}
