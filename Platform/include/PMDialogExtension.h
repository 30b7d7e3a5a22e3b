/*
 * PMDialogExtension.h - the interface between the printing system and a
 * print-dialog extension: the plug-in type and interface identifiers, the
 * interface's function table and the entry points' signatures.
 */
#ifndef PLATFORM_PMDIALOGEXTENSION_H
#define PLATFORM_PMDIALOGEXTENSION_H

#include "CoreFoundation.h"
#include "PMPrinting.h"

PLATFORM_EXTERN_C_BEGIN

/* The plug-in type of print-dialog extensions, and their interface. */
#define kPMPDEPlugInTypeIDString "BDB091F4-E57F-11D3-B5CC-0050E4603277"
#define kPMPDEInterfaceIDString "A996FD7E-B738-11D3-8519-0050E4603277"

typedef void *PMPDEContext;
typedef UInt32 PMPDEFlags;
typedef void *PMPDERef;
typedef struct OpaqueControlRef *ControlRef;

enum {
  kSyncDirectionSetTickets = 0,      /* pane -> ticket */
  kSyncDirectionSetUserInterface = 1 /* ticket -> pane */
};

/* The creator code a print-dialog extension reports for its pane. */
#define kPMPDECreator ((OSType)0x70646520) /* 'pde ' */

typedef struct PMPlugInAPIVersion {
  UInt32 buildVersionMajor;
  UInt32 buildVersionMinor;
  UInt32 baseVersionMajor;
  UInt32 baseVersionMinor;
} PMPlugInAPIVersion;

typedef struct PMPlugInHeaderInterface PMPlugInHeaderInterface;

typedef struct PMPlugInHeader {
  OSStatus (*Retain)(PMPlugInHeaderInterface *obj);
  OSStatus (*Release)(PMPlugInHeaderInterface **objPtr);
  OSStatus (*GetAPIVersion)(PMPlugInHeaderInterface *obj, PMPlugInAPIVersion *versionPtr);
} PMPlugInHeader;

/* What the printing system sees of an interface record: a pointer to a
 * table that begins with a PMPlugInHeader. */
struct PMPlugInHeaderInterface {
  const PMPlugInHeader *vtable;
};

typedef OSStatus (*PrologueProcPtr)(PMPDEContext *context, OSType *creator, CFStringRef *userOptionKind,
                                    CFStringRef *title, UInt32 *maxH, UInt32 *maxV);
typedef OSStatus (*InitializeProcPtr)(PMPDEContext context, PMPDEFlags *flags, PMPDERef ref, ControlRef parentUserPane,
                                      PMPrintSession printSession);
typedef OSStatus (*SyncProcPtr)(PMPDEContext context, PMPrintSession printSession, Boolean syncDirection);
typedef OSStatus (*GetSummaryTextProcPtr)(PMPDEContext context, CFArrayRef *titleArray, CFArrayRef *summaryArray);
typedef OSStatus (*OpenProcPtr)(PMPDEContext context);
typedef OSStatus (*CloseProcPtr)(PMPDEContext context);
typedef OSStatus (*TerminateProcPtr)(PMPDEContext context, OSStatus status);

/* The dialog-extension function table, slots in this order. */
typedef struct PlugInIntfVTable {
  PMPlugInHeader plugInHeader;
  PrologueProcPtr Prologue;
  InitializeProcPtr Initialize;
  SyncProcPtr Sync;
  GetSummaryTextProcPtr GetSummaryText;
  OpenProcPtr Open;
  CloseProcPtr Close;
  TerminateProcPtr Terminate;
} PlugInIntfVTable;

PLATFORM_EXTERN_C_END

#endif
