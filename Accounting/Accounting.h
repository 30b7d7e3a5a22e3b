/*
 * Accounting.h - every function of the plug-in proper (Accounting/), by
 * the file that holds it; the pane's picture has its own headers in
 * Source/.  Only AccountingPluginFactory is exported from the bundle; the
 * rest is reached through the interface table or installed as handlers.
 */
#ifndef ACCOUNTING_ACCOUNTING_H
#define ACCOUNTING_ACCOUNTING_H

#include "AccountingContext.h"

/* ---- Accounting.cpp: factory and interface tables ------------------------ */

/* The COM-style instance the factory hands out; vtable points at its own
 * vtableStorage. */
struct IUnknownInstance {
  IUnknownVTbl *vtable;
  IUnknownVTbl vtableStorage;
  CFUUIDRef factoryID; /* owned; released when the record goes */
  ULONG refCount;
};

/* The dialog-extension interface record.  The host sees only vtable (a
 * PMPlugInHeaderInterface); refCount lies behind it. */
struct AccountingPlugInInterface {
  PlugInIntfVTable *vtable; /* own heap block */
  UInt32 refCount;
};

/* Makes an IUnknownInstance with one reference, registered with the host
 * under the factory identifier, when reqTypeID is the dialog-extension
 * plug-in type; null for any other type or when memory is short.  The
 * caller owns the reference. */
extern "C" __attribute__((visibility("default"))) void *AccountingPluginFactory(CFAllocatorRef allocator,
                                                                                CFUUIDRef reqTypeID);
/* Adds a reference to the instance; returns the new count, 0 for null. */
ULONG IUnknownAddRef(void *obj);
/* Drops a reference; at 0 unregisters and frees the instance.  Returns the
 * new count; 0 for null or a count already at 0. */
ULONG IUnknownRelease(void *obj);
/* Hands out IUnknown (the instance itself, one more reference) or a new
 * dialog-extension interface record with its own table (the caller owns
 * it).  E_NOINTERFACE and null for anything else; null and 0 when memory
 * is short.  A null intfPtr receives nothing, so nothing is counted. */
HRESULT QueryInterface(void *obj, REFIID iID, LPVOID *intfPtr);
/* Adds a reference to an interface record; 0. */
OSStatus Retain(PMPlugInHeaderInterface *obj);
/* Clears the caller's pointer, drops a reference and at 0 frees the table
 * and the record; 0, also for a null record (nothing done). */
OSStatus Release(PMPlugInHeaderInterface **objPtr);
/* Reports the interface version 1.0 based on 1.0; 0, or paramErr for a
 * missing version record. */
OSStatus GetAPIVersion(PMPlugInHeaderInterface *obj, PMPlugInAPIVersion *versionPtr);

/* ---- Lifecycle.cpp: the pane's life ---------------------------------------- */

/* Creates the context (gContext names it) and describes the pane: creator,
 * kind, localized title, size.  The title stays owned by the context
 * (Terminate releases it); the kind is a constant string.
 * kPMInvalidPDEContext and no output when memory is short. */
OSStatus Prologue(PMPDEContext *context, OSType *creator, CFStringRef *userOptionKind, CFStringRef *title, UInt32 *maxH,
                  UInt32 *maxV);
/* Connects the context to the dialog for a printer whose PPD names the
 * maker: keeps the parent pane, loads the settings, watches the Print
 * button.  kPMInvalidPDEContext for a missing context or session,
 * kPMInvalidTicket without a printer-information ticket, the PPD library's
 * status when the PPD cannot be opened; 0 otherwise, also for another
 * maker's printer, which leaves the context untouched. */
OSStatus Initialize(PMPDEContext context, PMPDEFlags *flags, PMPDERef ref, ControlRef parentUserPane,
                    PMPrintSession printSession);
/* The pane's line for the dialog's summary: one title (" Accounting") and
 * one summary (" Enabled" or " Disabled", by the accounting popup, which
 * reads 0 before the pane exists) in two new arrays the caller owns.  Both
 * outputs are null first and stay null on every failure:
 * kPMInvalidPDEContext for a missing context, paramErr for a missing
 * output, memFullErr when the arrays cannot be made, 0 when a string is
 * missing. */
OSStatus GetSummaryText(PMPDEContext context, CFArrayRef *titleArray, CFArrayRef *summaryArray);
/* Removes the window command handler the last Open registered and disposes
 * of its procedure pointer; kPMInvalidPDEContext for a missing context. */
OSStatus Close(PMPDEContext context);
/* Releases everything the context owns (the title, the Print-button
 * handler, the image import manager) and frees it; gContext then names the
 * newest record still alive.  kPMInvalidPDEContext for a missing context. */
OSStatus Terminate(PMPDEContext context, OSStatus status);
/* Reads the 32-bit ticket reference stored in the session under the key
 * into *container.  kPMInvalidTicket, container untouched, when the
 * session holds no number there. */
OSStatus GetTicketFromSession(PMPrintSession printSession, CFStringRef ticket, void *container);

/* ---- Sync.cpp ---------------------------------------------------------------- */

/* Moves the settings between the context and the print-settings ticket:
 * direction 0 stores them into the ticket (result: the first write's
 * status), 1 loads them (0).  kPMInvalidParameter for a missing context or
 * session; the ticket lookup's status when there is no ticket; 0 for any
 * other direction, nothing touched. */
OSStatus Sync(PMPDEContext context, PMPrintSession printSession, Boolean syncDirection);

/* ---- PaneConstruction.cpp ---------------------------------------------------- */

/* Registers the dialog's Help command handler and, the first time, builds
 * the pane into the parent user pane.  kPMInvalidPDEContext for a missing
 * context; paramErr, with nothing registered or built, for a context that
 * Initialize did not connect (no parent pane, so no dialog window). */
OSStatus Open(PMPDEContext context);

/* ---- ControlRules.cpp -------------------------------------------------------- */

/* Brings the pane's controls (visibility, enabling, values, the general
 * layout) and gMaxChars in line with the context.  Missing controls are
 * skipped; accountType and gMaxChars change all the same.  A mode other
 * than 1, 2 or 3 leaves visibility and layout alone. */
void setControls(AccountingContextPtr inContext);

/* ---- KeyFilter.cpp ----------------------------------------------------------- */

/* Key filter of the four code fields: refuses, with a beep, the fifteen
 * field-delimiting characters and any character that would take the field
 * past the mode's length limit (accountCodeLimit), or a prompt entry past
 * the gMaxChars bytes that the prompt reads back.  Backspace, delete and
 * the left and right arrows pass a full field. */
ControlKeyFilterResult accountKeyFilter(ControlRef theControl, SInt16 *keyCode, SInt16 *charCode,
                                        EventModifiers *modifiers);
/* The length limit in bytes of the field with this ID in this accounting
 * mode: 32 or 64 for the code fields in modes 2 and 3, else 0.  The ID
 * alone decides; the signature is not looked at. */
SInt32 accountCodeLimit(SInt32 controlIDNumber, SInt32 acctEnabled);

/* ---- EventHandling.cpp ------------------------------------------------------- */

/* Handler of the Print button, the pane's controls and the dialog window's
 * commands.  eventNotHandledErr for all it passes on. */
OSStatus accountingEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent, void *inUserData);
/* Opens a page, or an anchor, of the help book inBundle names.  paramErr
 * when no help book is named, else the help service's status. */
OSStatus DisplayHelp(CFBundleRef inBundle, CFStringRef inPagePath, CFStringRef inAnchorName);
/* The control an event is about (its direct object); NULL when the event
 * carries none. */
ControlRef eventControl(EventRef inEvent);
/* The command ID of a command event; 0 when the event carries no command. */
UInt32 eventCommandID(EventRef inEvent);

/* ---- Prompt.cpp -------------------------------------------------------------- */

/* Makes sure the context holds the job's codes, from the prompt window or
 * the default codes.  eventNotHandledErr lets the print go on; any other
 * value keeps the dialog open. */
OSStatus gatherAccountingInformation(AccountingContextPtr myContext);
/* Handler of the prompt window. */
OSStatus accountingInputEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent, void *inUserData);

/* ---- CodeStrings.cpp: code buffers --------------------------------------------- */

/* The longest prefix of bytes[0..length) of at most limit bytes that ends
 * on a UTF-8 character boundary (a cut never splits a character). */
size_t codeStringCutLength(const char *bytes, size_t length, size_t limit);
/* Copies at most limit bytes of src (length bytes), cut at a character
 * boundary, into dest and puts the NUL right after them.  limit is capped
 * at kCodeBufferSize - 1; dest must hold kCodeBufferSize bytes.  Returns
 * the number of bytes stored. */
size_t codeStringCopy(char *dest, const char *src, size_t length, size_t limit);
/* Reads a field's text (tag 'text' or 'pass') into dest: at most limit
 * bytes (capped at kCodeBufferSize - 1), cut at a character boundary, NUL
 * after them.  A null field, or a read that fails, leaves dest as it was
 * and returns false. */
bool codeStringFromField(ControlRef field, ResType tag, char *dest, size_t limit);
/* Converts a string into dest (kCodeBufferSize bytes) in the system
 * encoding, cut at a character boundary; dest empty for null.  Returns the
 * number of bytes stored. */
size_t codeStringFromCFString(CFStringRef string, char *dest);
/* Sets a field's text to the NUL-terminated code (tag 'text'); nothing for
 * a null field. */
void codeStringToField(ControlRef field, const char *code);
/* The number of UTF-8 bytes that typing the UTF-16 unit charCode inserts:
 * 1, 2 or 3; 4 for a surrogate (the pair makes one 4-byte character). */
size_t codeCharacterUTF8Length(UInt16 charCode);

#endif
