// Lifecycle.cpp - the entry points that frame the pane's life: Prologue
// creates the context, Initialize connects it to a dialog for the maker's
// printers, GetSummaryText describes it, Close undoes each Open, Terminate
// frees it.  GetTicketFromSession is shared with Sync.
#include <string.h>

#include "Accounting.h"
#include "ImageImportManager.h"

// A localized string of the plug-in's bundle, the key doubling as the
// fallback; the caller releases it.  A null bundle gives the key.
static CFStringRef copyLocalizedString(AccountingContextPtr context, CFStringRef key) {
  return CFBundleCopyLocalizedString(context->theBundleRef, key, key, NULL);
}

OSStatus Prologue(PMPDEContext *context, OSType *creator, CFStringRef *userOptionKind, CFStringRef *title, UInt32 *maxH,
                  UInt32 *maxV) {
  AccountingContextPtr record = (AccountingContextPtr)NewPtrClear(sizeof(AccountingContext));
  if (record == NULL) return kPMInvalidPDEContext;

  // Zero-filled: every reference null, every flag false, every code empty,
  // no bounds saved.
  record->acctEnabled = kAccountingOff;
  record->accountType = kAccountTypeUserOnly;
  record->theBundleRef = CFBundleGetBundleWithIdentifier(kAccountingBundleID);
  record->olderContext = gContext;
  gContext = record;

  if (context != NULL) *context = record;
  if (maxH != NULL) *maxH = kAccountingPaneMaxH;
  if (maxV != NULL) *maxV = kAccountingPaneMaxV;

  record->theTitleRef = copyLocalizedString(record, kPaneTitleKey);
  if (record->theTitleRef != NULL && title != NULL) *title = record->theTitleRef;

  if (userOptionKind != NULL) *userOptionKind = kAccountingPaneKind;
  if (creator != NULL) *creator = kPMPDECreator;
  return noErr;
}

// True when the open PPD names the maker as its manufacturer.  A missing
// keyword or a value that cannot be read is not the maker.
static bool ppdNamesMaker(PPDContext ppd) {
  Str255 manufacturer;
  manufacturer[0] = 0;
  SInt16 index = ppdGetMainIndex(ppd, kManufacturerKeyword);
  if (index < 0) return false;
  if (ppdGetInvocationString(ppd, index, 0, manufacturer, kPPDValueBufferSize) != noErr) return false;
  return PLstrcmp(manufacturer, kAccountingMakerName) == 0;
}

OSStatus Initialize(PMPDEContext context, PMPDEFlags *flags, PMPDERef ref, ControlRef parentUserPane,
                    PMPrintSession printSession) {
  (void)flags;
  (void)ref;
  AccountingContextPtr record = (AccountingContextPtr)context;
  if (record == NULL || printSession == NULL) return kPMInvalidPDEContext;

  PMTicketRef printerInfo = 0;
  OSStatus status = GetTicketFromSession(printSession, kAccountingPrinterInfoTicket, &printerInfo);
  if (status != noErr) return status;

  PPDContext ppd = NULL;
  FSSpec ppdSpec = {};
  status = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, &ppdSpec);
  if (status != noErr) return status;

  if (ppdNamesMaker(ppd)) {
    record->parentUserPane = parentUserPane;

    // The Print button is only looked up once the settings loaded.
    if (Sync(record, printSession, kSyncDirectionSetUserInterface) == noErr) {
      ControlRef defaultButton = NULL;
      GetWindowDefaultButton(GetControlOwner(parentUserPane), &defaultButton);
      record->printButton = defaultButton;
    }

    // Made in every case, so Terminate always has it to dispose of; a
    // dialog without a default button has nothing to install it on.
    record->userOptionEventHandlerUPP = NewEventHandlerUPP(accountingEventHandler);
    if (record->printButton != NULL)
      InstallEventHandler(GetControlEventTarget(record->printButton), record->userOptionEventHandlerUPP,
                          ACCOUNTING_EVENT_COUNT(userOptionEvents), userOptionEvents, record,
                          &record->printButtonHandler);
  }

  ppdCloseCompiledPPDFromTicket(ppd, &ppdSpec);
  return noErr;
}

OSStatus GetSummaryText(PMPDEContext context, CFArrayRef *titleArray, CFArrayRef *summaryArray) {
  if (titleArray != NULL) *titleArray = NULL;
  if (summaryArray != NULL) *summaryArray = NULL;
  AccountingContextPtr record = (AccountingContextPtr)context;
  if (record == NULL) return kPMInvalidPDEContext;
  if (titleArray == NULL || summaryArray == NULL) return paramErr;

  CFMutableArrayRef titles = CFArrayCreateMutable(NULL, 0, &kCFTypeArrayCallBacks);
  CFMutableArrayRef summaries = CFArrayCreateMutable(NULL, 0, &kCFTypeArrayCallBacks);
  if (titles == NULL || summaries == NULL) {
    if (titles != NULL) CFRelease(titles);
    if (summaries != NULL) CFRelease(summaries);
    return memFullErr;
  }

  CFStringRef title = copyLocalizedString(record, kSummaryTitleKey);
  if (title == NULL) {
    CFRelease(titles);
    CFRelease(summaries);
    return noErr;
  }

  // The popup decides, not acctEnabled; before the pane exists it reads 0.
  SInt16 popupValue = record->accountingPopupRef != NULL ? GetControlValue(record->accountingPopupRef) : 0;
  CFStringRef summary =
      copyLocalizedString(record, popupValue <= kAccountingOff ? kSummaryDisabledKey : kSummaryEnabledKey);
  if (summary == NULL) {
    CFRelease(title);
    CFRelease(titles);
    CFRelease(summaries);
    return noErr;
  }

  CFArrayAppendValue(titles, title);
  CFArrayAppendValue(summaries, summary);
  CFRelease(title);
  CFRelease(summary);
  *titleArray = titles;
  *summaryArray = summaries;
  return noErr;
}

OSStatus Close(PMPDEContext context) {
  AccountingContextPtr record = (AccountingContextPtr)context;
  if (record == NULL) return kPMInvalidPDEContext;

  // Cleared once removed, so a second Close cannot remove it again.
  if (record->helpEventHandlerRef != NULL) RemoveEventHandler(record->helpEventHandlerRef);
  record->helpEventHandlerRef = NULL;
  if (record->helpEventHandlerUPP != NULL) DisposeEventHandlerUPP(record->helpEventHandlerUPP);
  record->helpEventHandlerUPP = NULL;
  return noErr;
}

OSStatus Terminate(PMPDEContext context, OSStatus status) {
  (void)status;
  AccountingContextPtr record = (AccountingContextPtr)context;
  if (record == NULL) return kPMInvalidPDEContext;

  if (record->theTitleRef != NULL) {
    CFRelease(record->theTitleRef);
    record->theTitleRef = NULL;
  }
  if (record->userOptionEventHandlerUPP != NULL) {
    if (record->printButtonHandler != NULL) RemoveEventHandler(record->printButtonHandler);
    record->printButtonHandler = NULL;
    DisposeEventHandlerUPP(record->userOptionEventHandlerUPP);
    record->userOptionEventHandlerUPP = NULL;
  }
  if (record->imageImporter != NULL) {
    delete record->imageImporter;
    record->imageImporter = NULL;
  }

  // The key filter reaches the live records through gContext: take this
  // one out of the chain, so that nothing names freed memory and the
  // dialogs still open keep their mode.
  for (AccountingContextPtr *link = &gContext; *link != NULL; link = &(*link)->olderContext) {
    if (*link == record) {
      *link = record->olderContext;
      break;
    }
  }
  // The codes go with the record: none is left in freed memory.
  explicit_bzero(record->userID, sizeof(record->userID));
  explicit_bzero(record->acctID, sizeof(record->acctID));
  explicit_bzero(record->defUserID, sizeof(record->defUserID));
  explicit_bzero(record->defAcctID, sizeof(record->defAcctID));
  DisposePtr((Ptr)record);
  return noErr;
}

OSStatus GetTicketFromSession(PMPrintSession printSession, CFStringRef ticket, void *container) {
  if (printSession == NULL || ticket == NULL || container == NULL) return kPMInvalidTicket;
  CFTypeRef data = NULL;
  if (PMSessionGetDataFromSession(printSession, ticket, &data) != noErr || data == NULL) return kPMInvalidTicket;
  if (CFGetTypeID(data) != CFNumberGetTypeID()) return kPMInvalidTicket;
  // The number belongs to the session.
  CFNumberGetValue((CFNumberRef)data, kCFNumberSInt32Type, container);
  return noErr;
}
