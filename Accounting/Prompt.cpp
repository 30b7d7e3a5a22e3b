// Prompt.cpp - the print-time codes: the modal prompt window that asks for
// them, or the check that the pane's default codes are complete.
#include <string.h>

#include "Accounting.h"

// The prompt window's control with this ID; NULL when absent.
static ControlRef promptControl(WindowRef window, SInt32 controlNumber) {
  ControlID controlID = {kAccountingSignature, controlNumber};
  ControlRef control = NULL;
  GetControlByID(window, &controlID, &control);
  return control;
}

// Hides the nib's entry field (which takes hiddenNumber as its ID) and puts
// a concealing field with the same bounds and font style, and the entry's
// own ID, in the window.  Returns the new field (owned by the window).
static ControlRef concealEntry(WindowRef window, ControlRef entry, SInt32 entryNumber, SInt32 hiddenNumber) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(entry, &bounds);
  ControlFontStyleRec style;
  memset(&style, 0, sizeof(style));
  bool haveStyle =
      GetControlData(entry, kAccountingControlPart, kControlFontStyleTag, sizeof(style), &style, NULL) == noErr;

  ControlID hiddenID = {kAccountingSignature, hiddenNumber};
  SetControlID(entry, &hiddenID);
  HideControl(entry);

  ControlRef field = NULL;
  CreateEditTextControl(window, &bounds, CFSTR(""), true, false, haveStyle ? &style : NULL, &field);
  ControlID entryID = {kAccountingSignature, entryNumber};
  SetControlID(field, &entryID);
  return field;
}

// The tag under which an entry gives its text as bytes.
static ResType entryTextTag(SInt32 concealed) {
  return concealed ? (ResType)kControlEditTextPasswordTag : (ResType)kControlEditTextTextTag;
}

// Reads an entry's text into dest: at most gMaxChars bytes, cut at a
// character boundary, NUL after them.  dest keeps its text when the read
// fails.
static void readEntry(ControlRef entry, SInt32 concealed, char *dest) {
  size_t limit = gMaxChars > 0 ? (size_t)gMaxChars : 0;
  codeStringFromField(entry, entryTextTag(concealed), dest, limit);
}

// True when the entry holds at least one character within gMaxChars.
static bool entryHasText(ControlRef entry, SInt32 concealed) {
  char text[kCodeBufferSize];
  text[0] = '\0';
  readEntry(entry, concealed, text);
  return text[0] != '\0';
}

// A localized string of the plug-in's bundle, the key as its fallback;
// the caller releases it.
static CFStringRef copyLocalized(AccountingContextPtr context, CFStringRef key) {
  return CFBundleCopyLocalizedString(context->theBundleRef, key, key, NULL);
}

// The stop alert shown after the prompt was cancelled.
static void showCancelAlert(AccountingContextPtr context) {
  CFStringRef message = copyLocalized(context, kCancelAlertKey);
  DialogRef alert = NULL;
  if (message != NULL && CreateStandardAlert(kAlertStopAlert, message, NULL, NULL, &alert) == noErr) {
    DialogItemIndex itemHit = 0;
    RunStandardAlert(alert, NULL, &itemHit);
  }
  if (message != NULL) CFRelease(message);
}

// Asks for the codes in the modal prompt window.  eventNotHandledErr with
// the codes in userID and acctID after OK; 0 when the window cannot be
// made; after Cancel the modal run's status.
static OSStatus promptForCodes(AccountingContextPtr context) {
  IBNibRef nib = NULL;
  if (CreateNibReferenceWithCFBundle(context->theBundleRef, kAccountingNibName, &nib) != noErr || nib == NULL)
    return noErr;
  WindowRef window = NULL;
  CFStringRef windowName =
      context->acctEnabled == kAccountingTallybox ? kTallyboxPromptWindowName : kGeneralPromptWindowName;
  OSStatus status = CreateWindowFromNib(nib, windowName, &window);
  DisposeNibReference(nib);
  if (status != noErr || window == NULL) return noErr;
  context->accountWindow = window;

  EventHandlerUPP handlerUPP = NewEventHandlerUPP(accountingInputEventHandler);
  EventHandlerRef handlerRef = NULL;
  InstallEventHandler(GetWindowEventTarget(window), handlerUPP, ACCOUNTING_EVENT_COUNT(promptEvents), promptEvents,
                      context, &handlerRef);

  ControlRef userInput = promptControl(window, kPromptUserFieldID);
  ControlRef accountInput = promptControl(window, kPromptAccountFieldID);
  if (context->concealUser) userInput = concealEntry(window, userInput, kPromptUserFieldID, kReplacedUserFieldID);
  if (context->concealAccount)
    accountInput = concealEntry(window, accountInput, kPromptAccountFieldID, kReplacedAccountFieldID);

  if (context->acctEnabled == kAccountingTallybox) {
    DisableControl(accountInput);
    DisableControl(promptControl(window, kPromptAccountTextID));
  }
  SetKeyboardFocus(window, userInput, kControlFocusNextPart);

  ControlKeyFilterUPP keyFilter = NewControlKeyFilterUPP(accountKeyFilter);
  SetControlData(userInput, kAccountingControlPart, kControlEditTextKeyFilterTag, sizeof(keyFilter), &keyFilter);
  SetControlData(accountInput, kAccountingControlPart, kControlEditTextKeyFilterTag, sizeof(keyFilter), &keyFilter);
  DisableControl(promptControl(window, kPromptOKButtonID));

  ShowWindow(window);
  OSStatus runStatus = RunAppModalLoopForWindow(window);

  // Only a run that OK ended yields codes; a run that broke off (its input
  // failed) counts as cancelled, whatever cancelled held before it.
  bool accepted = runStatus == noErr && !context->cancelled;
  if (accepted) {
    readEntry(userInput, context->concealUser, context->userID);
    readEntry(accountInput, context->concealAccount, context->acctID);
  }

  RemoveEventHandler(handlerRef);
  DisposeEventHandlerUPP(handlerUPP);
  DisposeControlKeyFilterUPP(keyFilter);
  DisposeWindow(window);
  context->accountWindow = NULL;

  if (accepted) return eventNotHandledErr;
  if (runStatus != noErr) return runStatus == eventNotHandledErr ? (OSStatus)paramErr : runStatus;
  showCancelAlert(context);
  return runStatus;
}

// Reads a pane code field into its default-code buffer.  True when the
// code is present: the field's text when it gives one, else the stored
// default.
static bool takeDefaultCode(ControlRef field, char *defaultCode) {
  CFStringRef text = NULL;
  GetControlData(field, kAccountingControlPart, kControlEditTextCFStringTag, sizeof(text), &text, NULL);
  if (text == NULL) return defaultCode[0] != '\0';
  bool present = CFStringGetLength(text) > 0;
  codeStringFromCFString(text, defaultCode);
  CFRelease(text);
  return present;
}

// Takes the pane's default codes for the job.  eventNotHandledErr when
// both are present; otherwise a notice and 0.
static OSStatus useDefaultCodes(AccountingContextPtr context) {
  // Both run, so a present code reaches its default even when the other
  // one is missing.
  bool userPresent = takeDefaultCode(context->userIDRef, context->defUserID);
  bool accountPresent = takeDefaultCode(context->accountIDRef, context->defAcctID);
  if (userPresent && accountPresent) {
    memcpy(context->userID, context->defUserID, sizeof(context->userID));
    memcpy(context->acctID, context->defAcctID, sizeof(context->acctID));
    return eventNotHandledErr;
  }
  CFStringRef header = copyLocalized(context, kBadDefaultCodesHeaderKey);
  CFStringRef message = copyLocalized(context, kBadDefaultCodesKey);
  CFUserNotificationDisplayNotice(0, kCFUserNotificationStopAlertLevel, NULL, NULL, NULL, header, message, NULL);
  if (header != NULL) CFRelease(header);
  if (message != NULL) CFRelease(message);
  return noErr;
}

OSStatus gatherAccountingInformation(AccountingContextPtr myContext) {
  if (myContext == NULL) return noErr;
  if (myContext->prompt != 0) return promptForCodes(myContext);
  return useDefaultCodes(myContext);
}

// OK goes only while the user entry, and the account entry where the mode
// and type need it, hold a code.
static void updateOKButton(AccountingContextPtr context) {
  WindowRef window = context->accountWindow;
  bool okEnabled = entryHasText(promptControl(window, kPromptUserFieldID), context->concealUser);
  bool accountNeeded =
      context->acctEnabled == kAccountingGeneral ||
      (context->acctEnabled == kAccountingTallybox && (context->accountType == 2 || context->accountType == 3));
  if (okEnabled && accountNeeded)
    okEnabled = entryHasText(promptControl(window, kPromptAccountFieldID), context->concealAccount);
  ControlRef okButton = promptControl(window, kPromptOKButtonID);
  if (okEnabled)
    EnableControl(okButton);
  else
    DisableControl(okButton);
}

// The type control changed: user ID only empties and disables the account
// entry, and OK goes as soon as the user entry holds a code (the rule of a
// key release, under the new type); both codes enable the entry and hold
// OK back until a key release finds both.
static void promptTypeChanged(AccountingContextPtr context, ControlRef typeControl) {
  WindowRef window = context->accountWindow;
  ControlRef accountInput = promptControl(window, kPromptAccountFieldID);
  ControlRef accountCaption = promptControl(window, kPromptAccountTextID);
  context->accountType = GetControl32BitValue(typeControl);
  if (GetControlValue(typeControl) <= kAccountTypeUserOnly) {
    CFStringRef empty = CFSTR("");
    ResType tag =
        context->concealAccount ? (ResType)kControlEditTextPasswordCFStringTag : (ResType)kControlEditTextCFStringTag;
    SetControlData(accountInput, kAccountingControlPart, tag, sizeof(empty), &empty);
    DisableControl(accountInput);
    DisableControl(accountCaption);
    updateOKButton(context);
  } else {
    EnableControl(accountCaption);
    EnableControl(accountInput);
    DisableControl(promptControl(window, kPromptOKButtonID));
  }
}

OSStatus accountingInputEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent, void *inUserData) {
  (void)inHandlerRef;
  AccountingContextPtr context = static_cast<AccountingContextPtr>(inUserData);
  if (context == NULL) return eventNotHandledErr;

  UInt32 eventClass = GetEventClass(inEvent);
  UInt32 eventKind = GetEventKind(inEvent);

  if (eventClass == kEventClassCommand && eventKind == kEventProcessCommand) {
    if (eventCommandID(inEvent) == kPromptHelpCommand)
      return DisplayHelp(context->primaryPDEBundle, kAccountingHelpPage, NULL);
    return eventNotHandledErr;
  }

  if (eventClass == kEventClassControl && eventKind == kEventControlHit) {
    ControlRef control = eventControl(inEvent);
    ControlID controlID = {0, 0};
    GetControlID(control, &controlID);
    if (control == NULL || controlID.signature != kAccountingSignature) return eventNotHandledErr;
    switch (controlID.id) {
      case kPromptTypeControlID:
        promptTypeChanged(context, control);
        break;
      case kPromptOKButtonID:
        context->cancelled = false;
        QuitAppModalLoopForWindow(context->accountWindow);
        break;
      case kPromptCancelButtonID:
        context->cancelled = true;
        QuitAppModalLoopForWindow(context->accountWindow);
        break;
      default:
        break;
    }
    return eventNotHandledErr;
  }

  if (eventClass == kEventClassKeyboard && eventKind == kEventRawKeyUp) {
    updateOKButton(context);
    return eventNotHandledErr;
  }

  return eventNotHandledErr;
}
