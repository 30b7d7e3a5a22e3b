// PaneConstruction.cpp - Open: builds the pane from its nib template into
// the space the dialog reserves for it, the first time, and wires the
// dialog window's Help command every time.
#include <new>
#include <string.h>

#include "Accounting.h"
#include "ImageImportManager.h"
#include "StatusPicture.h"

// The dialog window's control with this ID; NULL when absent.
static ControlRef paneControl(WindowRef window, SInt32 controlNumber) {
  ControlID controlID = {kAccountingSignature, controlNumber};
  ControlRef control = NULL;
  GetControlByID(window, &controlID, &control);
  return control;
}

// Moves the template pane so that it is centred on frameRect.  Each half
// is truncated on its own, in 32-bit arithmetic, and the result cut to the
// 16-bit coordinates of the toolkit.
static void centrePane(ControlRef pane, const Rect &frameRect) {
  Rect userRect = {0, 0, 0, 0};
  GetControlBounds(pane, &userRect);
  SInt32 horizontal = (SInt32)frameRect.left + ((SInt32)frameRect.right - frameRect.left) / 2 -
                      ((SInt32)userRect.right - userRect.left) / 2;
  SInt32 vertical = (SInt32)frameRect.top + ((SInt32)frameRect.bottom - frameRect.top) / 2 -
                    ((SInt32)userRect.bottom - userRect.top) / 2;
  MoveControl(pane, (SInt16)horizontal, (SInt16)vertical);
}

// Takes the pane out of the nib's template window and embeds it, centred,
// in parentUserPane.  The template window and the nib reference are gone
// when it returns.  noErr, or the status of making the nib or window.
static OSStatus embedPaneFromTemplate(AccountingContextPtr context) {
  IBNibRef nib = NULL;
  OSStatus status = CreateNibReferenceWithCFBundle(context->theBundleRef, kAccountingNibName, &nib);
  if (status != noErr) return status;
  WindowRef templateWindow = NULL;
  status = CreateWindowFromNib(nib, kPaneTemplateWindowName, &templateWindow);
  if (status != noErr) {
    DisposeNibReference(nib);
    return status;
  }

  ControlRef pane = paneControl(templateWindow, kAccountingUserPaneID);
  if (pane != NULL) {
    Rect frameRect = {0, 0, 0, 0};
    GetControlBounds(context->parentUserPane, &frameRect);
    centrePane(pane, frameRect);
    if (EmbedControl(pane, context->parentUserPane) == noErr) SetControlVisibility(pane, true, false);
  }

  // Whatever stayed in the template goes with it; the reference into it is
  // dropped and looked up again in the dialog window.
  DisposeWindow(templateWindow);
  DisposeNibReference(nib);
  context->accountingUserPane = NULL;
  return noErr;
}

// Makes the image import manager over the bundle's Resources folder.  A
// folder that gives no file reference leaves the index empty.
static void createImageImporter(AccountingContextPtr context) {
  FSRef resources;
  memset(&resources, 0, sizeof(resources));
  CFURLRef url = CFBundleCopyResourcesDirectoryURL(context->theBundleRef);
  if (url == NULL || !CFURLGetFSRef(url, &resources)) memset(&resources, 0, sizeof(resources));
  context->imageImporter = new (std::nothrow) ImageImportManager(resources);
  if (url != NULL) CFRelease(url);
}

// Finds every pane control in the dialog window and fills the popups from
// the context; item 2 of the mode popup is hidden from its menu.
static void findPaneControls(AccountingContextPtr context, WindowRef window) {
  context->accountingUserPane = paneControl(window, kAccountingUserPaneID);

  context->accountingPopupRef = paneControl(window, kAccountingPopupID);
  MenuRef menu = NULL;
  GetControlData(context->accountingPopupRef, kAccountingControlPart, kControlPopupButtonMenuRefTag, sizeof(menu),
                 &menu, NULL);
  if (menu != NULL) ChangeMenuItemAttributes(menu, kTallyboxMenuItem, kMenuItemAttrHidden, 0);
  SetControlValue(context->accountingPopupRef, (SInt16)context->acctEnabled);

  context->iconRef = paneControl(window, kAccountingIconID);
  InstallEventHandler(GetControlEventTarget(context->iconRef), NewEventHandlerUPP(AccountingDrawEventHandler),
                      ACCOUNTING_EVENT_COUNT(drawEvents), drawEvents, context, NULL);

  context->promptIDRef = paneControl(window, kPromptRadioID);
  context->useDefaultIDRef = paneControl(window, kUseDefaultRadioID);
  context->concealUserIDRef = paneControl(window, kConcealUserCheckID);
  context->concealAccountIDRef = paneControl(window, kConcealAccountCheckID);
  context->userIDRef = paneControl(window, kUserIDFieldID);
  context->accountIDTextRef = paneControl(window, kAccountIDTextID);
  context->accountIDRef = paneControl(window, kAccountIDFieldID);
  context->userIDTextRef = paneControl(window, kUserIDTextID);
  context->accountingNoAccountingTextRef = paneControl(window, kNoAccountingTextID);

  context->accountingTypePopupRef = paneControl(window, kAccountingTypePopupID);
  SetControlValue(context->accountingTypePopupRef, (SInt16)context->accountType);
  context->accountingTypeTextRef = paneControl(window, kAccountingTypeTextID);
}

OSStatus Open(PMPDEContext context) {
  AccountingContextPtr myContext = static_cast<AccountingContextPtr>(context);
  if (myContext == NULL) return kPMInvalidPDEContext;
  // A context that Initialize did not connect has no dialog window to
  // build into; nothing is registered, so its Close has nothing to undo.
  if (myContext->parentUserPane == NULL) return paramErr;

  WindowRef dialogWindow = GetControlOwner(myContext->parentUserPane);

  myContext->helpEventHandlerUPP = NewEventHandlerUPP(accountingEventHandler);
  myContext->helpEventHandlerRef = NULL;
  InstallEventHandler(GetWindowEventTarget(dialogWindow), myContext->helpEventHandlerUPP,
                      ACCOUNTING_EVENT_COUNT(commandEvents), commandEvents, myContext, &myContext->helpEventHandlerRef);

  CFBundleRef primaryBundle = NULL;
  if (GetControlProperty(myContext->printButton, kPrimaryPDEPropertyCreator, kPrimaryPDEPropertyTag,
                         sizeof(primaryBundle), NULL, &primaryBundle) == noErr)
    myContext->primaryPDEBundle = primaryBundle;

  if (myContext->initialized) return noErr;

  OSStatus status = embedPaneFromTemplate(myContext);
  if (status != noErr) return status;

  if (myContext->imageImporter == NULL) createImageImporter(myContext);

  findPaneControls(myContext, dialogWindow);

  if (myContext->prompt == 0) {
    codeStringToField(myContext->userIDRef, myContext->defUserID);
    codeStringToField(myContext->accountIDRef, myContext->defAcctID);
  }

  status = InstallEventHandler(GetControlEventTarget(myContext->accountingUserPane),
                               NewEventHandlerUPP(accountingEventHandler), ACCOUNTING_EVENT_COUNT(paneControlEvents),
                               paneControlEvents, myContext, NULL);

  ControlKeyFilterUPP keyFilter = NewControlKeyFilterUPP(accountKeyFilter);
  SetControlData(myContext->userIDRef, kAccountingControlPart, kControlEditTextKeyFilterTag, sizeof(keyFilter),
                 &keyFilter);
  SetControlData(myContext->accountIDRef, kAccountingControlPart, kControlEditTextKeyFilterTag, sizeof(keyFilter),
                 &keyFilter);

  setControls(myContext);
  myContext->initialized = true;
  return status;
}
