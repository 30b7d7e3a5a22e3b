// EventHandling.cpp - the pane's event handler (the Print button, the
// pane's own controls, the dialog window's commands) and the help page.
#include <string.h>

#include "Accounting.h"

ControlRef eventControl(EventRef inEvent) {
  ControlRef control = NULL;
  GetEventParameter(inEvent, kEventParamDirectObject, typeControlRef, NULL, sizeof(control), NULL, &control);
  return control;
}

UInt32 eventCommandID(EventRef inEvent) {
  // Cleared first, so a command that cannot be read counts as command 0,
  // which no handler here acts on.
  HICommand command;
  memset(&command, 0, sizeof(command));
  GetEventParameter(inEvent, kEventParamDirectObject, typeHICommand, NULL, sizeof(command), NULL, &command);
  return command.commandID;
}

// A hit on one of the pane's own controls: copies its value into the
// context and re-applies the control rules where the choice shapes them.
// The hit is always passed on.
static void paneControlHit(AccountingContextPtr context, ControlRef control, SInt32 controlNumber) {
  SInt32 value = GetControlValue(control);
  switch (controlNumber) {
    case kAccountingPopupID:
      context->acctEnabled = value;
      setControls(context);
      break;
    case kAccountingTypePopupID:
      context->accountType = value;
      setControls(context);
      break;
    case kPromptRadioID:
      context->prompt = 1;
      SetControlValue(context->useDefaultIDRef, 0);
      setControls(context);
      break;
    case kUseDefaultRadioID:
      // Going back to the default codes discards whatever was typed into
      // the fields since the defaults were last stored.
      context->prompt = 0;
      SetControlValue(context->promptIDRef, 0);
      setControls(context);
      codeStringToField(context->userIDRef, context->defUserID);
      codeStringToField(context->accountIDRef, context->defAcctID);
      break;
    case kConcealUserCheckID:
      context->concealUser = value;
      break;
    case kConcealAccountCheckID:
      context->concealAccount = value;
      break;
    default:
      break;
  }
}

OSStatus accountingEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent, void *inUserData) {
  (void)inHandlerRef;
  AccountingContextPtr context = static_cast<AccountingContextPtr>(inUserData);
  if (context == NULL) return eventNotHandledErr;

  UInt32 eventClass = GetEventClass(inEvent);
  UInt32 eventKind = GetEventKind(inEvent);

  if (eventClass == kEventClassControl && eventKind == kEventControlHit) {
    ControlRef control = eventControl(inEvent);
    ControlID controlID = {0, 0};
    GetControlID(control, &controlID);

    // The Print button may only go on to print once the codes are settled.
    if (control != NULL && control == context->printButton) {
      if (context->acctEnabled > kAccountingOff) return gatherAccountingInformation(context);
      return eventNotHandledErr;
    }
    if (control != NULL && controlID.signature == kAccountingSignature) paneControlHit(context, control, controlID.id);
    return eventNotHandledErr;
  }

  if (eventClass == kEventClassCommand && eventKind == kEventProcessCommand) {
    // A command that cannot be read counts as some other command and is
    // passed on.
    if (eventCommandID(inEvent) == kAccountingHelpCommand)
      return DisplayHelp(context->primaryPDEBundle, kAccountingHelpPage, NULL);
    return eventNotHandledErr;
  }

  return eventNotHandledErr;
}

OSStatus DisplayHelp(CFBundleRef inBundle, CFStringRef inPagePath, CFStringRef inAnchorName) {
  if (inBundle == NULL) return paramErr;
  // Borrowed from the bundle's property list; not released.
  CFTypeRef bookName = CFBundleGetValueForInfoDictionaryKey(inBundle, kHelpBookNameKey);
  if (bookName == NULL || CFGetTypeID(bookName) != CFStringGetTypeID()) return paramErr;
  CFStringRef book = static_cast<CFStringRef>(bookName);
  if (inAnchorName != NULL) return AHLookupAnchor(book, inAnchorName);
  return AHGotoPage(book, inPagePath, NULL);
}
