/*
 * AccountingContext.h - the state of one Print dialog that carries the pane.
 *
 * Prologue creates the record as a zero-filled heap block and hands it to
 * the printing system as the opaque PMPDEContext; every entry point gets it
 * back and every event handler receives it as user data; Terminate frees
 * it.  Nothing outside the plug-in depends on its layout.
 */
#ifndef ACCOUNTING_ACCOUNTINGCONTEXT_H
#define ACCOUNTING_ACCOUNTINGCONTEXT_H

#include "AccountingCatalog.h"

class ImageImportManager;

struct AccountingContext {
  CFBundleRef theBundleRef; /* the plug-in's bundle; borrowed */
  CFStringRef theTitleRef;  /* the pane title given to the host; owned */

  SInt32 acctEnabled;    /* 1 off, 2 Tallybox, 3 general accounting */
  SInt32 accountType;    /* 1 user ID only, 2 or 3 user and account ID */
  SInt32 prompt;         /* non-zero: ask for the codes at print time */
  SInt32 concealUser;    /* non-zero: the prompt hides the user code */
  SInt32 concealAccount; /* non-zero: the prompt hides the account code */
  Boolean cancelled;     /* the prompt was left with Cancel */

  /* NUL-terminated codes in the system encoding, at most 79 bytes each. */
  char userID[kCodeBufferSize]; /* the codes that go with the job */
  char acctID[kCodeBufferSize];
  char defUserID[kCodeBufferSize]; /* the default codes of the pane */
  char defAcctID[kCodeBufferSize];

  /* Nib bounds of the account-ID label and field while the general layout
   * has them moved; top 0 means nothing is saved. */
  Rect accountIDTextRect;
  Rect accountIDRect;

  bool initialized; /* the pane has been built and wired */

  /* Controls; all borrowed, null when not found. */
  ControlRef parentUserPane; /* the host's reserved pane; null unless connected */
  ControlRef accountingUserPane;
  ControlRef accountingPopupRef;
  ControlRef iconRef;
  ControlRef userIDRef;
  ControlRef userIDTextRef;
  ControlRef accountIDRef;
  ControlRef accountIDTextRef;
  ControlRef promptIDRef;
  ControlRef concealUserIDRef;
  ControlRef concealAccountIDRef;
  ControlRef useDefaultIDRef;
  ControlRef printButton; /* the dialog's default button */
  ControlRef accountingTypePopupRef;
  ControlRef accountingTypeTextRef;
  ControlRef accountingNoAccountingTextRef;

  WindowRef accountWindow; /* the prompt window while it is up */

  /* The Print-button handler, owned from Initialize to Terminate. */
  EventHandlerUPP userOptionEventHandlerUPP;
  EventHandlerRef printButtonHandler;
  /* The dialog-window command handler, owned from each Open to its Close. */
  EventHandlerUPP helpEventHandlerUPP;
  EventHandlerRef helpEventHandlerRef;

  CFBundleRef primaryPDEBundle;      /* read from the Print button; borrowed */
  ImageImportManager *imageImporter; /* owned; deleted by Terminate */

  /* The live record created before this one: gContext heads the chain of
   * live records, newest first.  Borrowed. */
  struct AccountingContext *olderContext;
};

typedef AccountingContext *AccountingContextPtr;

/* The newest live record: the one most recently created by Prologue that
 * Terminate has not freed; null when none is alive.  Terminate takes its
 * record out of the chain (olderContext), so when the newest goes gContext
 * falls back to the next.  The key filter, which gets no user data, walks
 * the chain for the record of its field's window. */
extern AccountingContextPtr gContext;

/* Bytes the prompt reads back from each code entry: 12 under Tallybox,
 * 64 under general accounting; set by setControls, 0 until its first run in
 * either mode. */
extern int gMaxChars;

#endif
