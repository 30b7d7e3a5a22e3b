// Sync.cpp - moving the pane's settings between the context and the
// print-settings ticket, the only place where they persist.
//
// Seven keys carry them.  Loading takes each key's default when the read
// fails and fills the context before any control, so it also works before
// the pane exists (the call from Initialize).  Storing writes all seven
// keys every time and reports the status of the first write.
#include <stdio.h>
#include <string.h>

#include "Accounting.h"

// The pane control with this ID in the dialog window, or null.
static ControlRef findPaneControl(WindowRef window, SInt32 idNumber) {
  if (window == NULL) return NULL;
  ControlID controlID = {kAccountingSignature, idNumber};
  ControlRef control = NULL;
  if (GetControlByID(window, &controlID, &control) != noErr) return NULL;
  return control;
}

// Shows a setting in its control, when the control exists.
static void showSetting(WindowRef window, SInt32 idNumber, SInt32 value) {
  ControlRef control = findPaneControl(window, idNumber);
  if (control != NULL) SetControlValue(control, (SInt16)value);
}

// An integer key of the ticket, or fallback when it cannot be read.
static SInt32 readSetting(PMTicketRef ticket, CFStringRef key, SInt32 fallback, bool *found = NULL) {
  SInt32 value = 0;
  bool ok = PMTicketGetSInt32(ticket, kPMTopLevel, kPMNodeIndexTop, key, &value) == noErr;
  if (found != NULL) *found = ok;
  return ok ? value : fallback;
}

// A conceal flag, with its diagnostic line on standard error.
static SInt32 readConcealSetting(PMTicketRef ticket, CFStringRef key, const char *defaultLine,
                                 const char *valueFormat) {
  bool found = false;
  SInt32 value = readSetting(ticket, key, 1, &found);
  if (found)
    fprintf(stderr, valueFormat, (long)value);
  else
    fputs(defaultLine, stderr);
  return value;
}

// A code key of the ticket into an 80-byte code buffer; the buffer keeps
// what it held when the key cannot be read.
static void readCode(PMTicketRef ticket, CFStringRef key, char *code) {
  char value[kCodeBufferSize];
  if (PMTicketGetCString(ticket, kPMTopLevel, kPMNodeIndexTop, key, sizeof value, CFStringGetSystemEncoding(), value) !=
      noErr)
    return;
  value[sizeof value - 1] = '\0';
  codeStringCopy(code, value, strlen(value), kCodeBufferSize - 1);
}

// Ticket to pane: the context first, then each control that exists.
static OSStatus loadSettings(AccountingContextPtr context, WindowRef window, PMTicketRef ticket) {
  context->acctEnabled = readSetting(ticket, kTicketKeyEnabled, kAccountingOff);
  showSetting(window, kAccountingPopupID, context->acctEnabled);

  context->prompt = readSetting(ticket, kTicketKeyPrompt, 1);
  showSetting(window, context->prompt != 0 ? kPromptRadioID : kUseDefaultRadioID, 1);

  context->concealUser = readConcealSetting(ticket, kTicketKeyConcealUser, "using default conceal user value\n",
                                            "conceal user value = %ld\n");
  showSetting(window, kConcealUserCheckID, context->concealUser);

  context->concealAccount = readConcealSetting(
      ticket, kTicketKeyConcealAccount, "using default conceal accounting value\n", "conceal accounting value = %ld\n");
  showSetting(window, kConcealAccountCheckID, context->concealAccount);

  context->accountType = readSetting(ticket, kTicketKeyAccountType, kAccountTypeUserOnly);
  showSetting(window, kAccountingTypePopupID, context->accountType);

  // The stored codes matter only while the default codes are in use.
  if (context->prompt == 0) {
    readCode(ticket, kTicketKeyUserID, context->defUserID);
    readCode(ticket, kTicketKeyAccountID, context->defAcctID);
    codeStringToField(context->userIDRef, context->defUserID);
    codeStringToField(context->accountIDRef, context->defAcctID);
  }

  setControls(context);
  return noErr;
}

// Pane to ticket: all seven keys, in a fixed order; the first write's
// status is the result.
static OSStatus storeSettings(AccountingContextPtr context, WindowRef window, PMTicketRef ticket) {
  OSStatus result = PMTicketSetSInt32(ticket, kTicketClientName, kTicketKeyEnabled, context->acctEnabled, false);

  if (context->prompt != 0) {
    // The codes captured by the print-time prompt.
    PMTicketSetCString(ticket, kTicketClientName, kTicketKeyUserID, context->userID, false);
    PMTicketSetCString(ticket, kTicketClientName, kTicketKeyAccountID, context->acctID, false);
    // The job has them now: the prompt's buffers keep no copy.
    explicit_bzero(context->userID, sizeof(context->userID));
    explicit_bzero(context->acctID, sizeof(context->acctID));
  } else {
    // The default codes as the pane's fields hold them now.
    codeStringFromField(findPaneControl(window, kUserIDFieldID), kControlEditTextTextTag, context->defUserID,
                        kCodeBufferSize - 1);
    codeStringFromField(findPaneControl(window, kAccountIDFieldID), kControlEditTextTextTag, context->defAcctID,
                        kCodeBufferSize - 1);
    PMTicketSetCString(ticket, kTicketClientName, kTicketKeyUserID, context->defUserID, false);
    PMTicketSetCString(ticket, kTicketClientName, kTicketKeyAccountID, context->defAcctID, false);
  }

  PMTicketSetSInt32(ticket, kTicketClientName, kTicketKeyPrompt, context->prompt, false);
  PMTicketSetSInt32(ticket, kTicketClientName, kTicketKeyConcealUser, context->concealUser, false);
  PMTicketSetSInt32(ticket, kTicketClientName, kTicketKeyConcealAccount, context->concealAccount, false);
  PMTicketSetSInt32(ticket, kTicketClientName, kTicketKeyAccountType, context->accountType, false);
  return result;
}

OSStatus Sync(PMPDEContext context, PMPrintSession printSession, Boolean syncDirection) {
  AccountingContextPtr record = (AccountingContextPtr)context;
  if (record == NULL || printSession == NULL) return kPMInvalidParameter;

  // Looked up afresh each time: the pane may have been built since.
  WindowRef window = record->parentUserPane != NULL ? GetControlOwner(record->parentUserPane) : NULL;

  PMTicketRef ticket = 0;
  OSStatus status = GetTicketFromSession(printSession, kAccountingPrintSettingsTicket, &ticket);
  if (status != noErr) return status;

  switch (syncDirection) {
    case kSyncDirectionSetUserInterface:
      return loadSettings(record, window, ticket);
    case kSyncDirectionSetTickets:
      return storeSettings(record, window, ticket);
    default:
      return noErr;
  }
}
