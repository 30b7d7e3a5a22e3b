// Accounting.cpp - the plug-in's outer shell: the exported factory, the
// COM-style instance with its IUnknown table, and the dialog-extension
// interface records with their function tables and reference counts.
//
// Both records and every function table are plain heap blocks from the
// Memory Manager, so a test can make their allocation fail.  An interface
// record holds no reference to the instance that produced it; the two are
// counted and freed independently.
#include "Accounting.h"

// The UUID of IUnknown, a process-wide constant that is never released.
static CFUUIDRef iUnknownUUID() {
  return CFUUIDGetConstantUUIDWithBytes(NULL, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x46);
}

// A new UUID object from one of the identifier strings; the caller releases it.
static CFUUIDRef createUUID(CFStringRef uuidString) {
  return CFUUIDCreateFromString(CFAllocatorGetDefault(), uuidString);
}

extern "C" __attribute__((visibility("default"))) void *AccountingPluginFactory(CFAllocatorRef allocator,
                                                                                CFUUIDRef reqTypeID) {
  (void)allocator;
  CFUUIDRef typeID = createUUID(CFSTR(kPMPDEPlugInTypeIDString));
  CFUUIDRef factoryID = createUUID(CFSTR(kAccountingFactoryIDString));
  IUnknownInstance *instance = NULL;

  if (reqTypeID != NULL && typeID != NULL && factoryID != NULL && CFEqual(reqTypeID, typeID)) {
    instance = (IUnknownInstance *)NewPtrClear(sizeof(IUnknownInstance));
    if (instance != NULL) {
      instance->vtable = &instance->vtableStorage;
      instance->vtableStorage._reserved = NULL;
      instance->vtableStorage.QueryInterface = QueryInterface;
      instance->vtableStorage.AddRef = IUnknownAddRef;
      instance->vtableStorage.Release = IUnknownRelease;
      instance->factoryID = factoryID;  // the record owns it from here
      instance->refCount = 1;
      CFPlugInAddInstanceForFactory(factoryID);
    }
  }

  if (typeID != NULL) CFRelease(typeID);
  if (instance == NULL && factoryID != NULL) CFRelease(factoryID);
  return instance;
}

ULONG IUnknownAddRef(void *obj) {
  IUnknownInstance *instance = (IUnknownInstance *)obj;
  if (instance == NULL) return 0;
  return ++instance->refCount;
}

ULONG IUnknownRelease(void *obj) {
  IUnknownInstance *instance = (IUnknownInstance *)obj;
  if (instance == NULL || instance->refCount == 0) return 0;
  if (--instance->refCount != 0) return instance->refCount;

  // The host must never see an exception from the final release.
  try {
    CFPlugInRemoveInstanceForFactory(instance->factoryID);
    CFRelease(instance->factoryID);
    instance->factoryID = NULL;
    DisposePtr((Ptr)instance);
  } catch (...) {
    if (instance->factoryID != NULL) CFRelease(instance->factoryID);
    DisposePtr((Ptr)instance);
  }
  return 0;
}

// A new dialog-extension interface record with one reference and its own
// filled table; null (nothing left allocated) when either block cannot be
// had, so no record ever goes out without a table.
static AccountingPlugInInterface *createInterfaceRecord() {
  AccountingPlugInInterface *record = (AccountingPlugInInterface *)NewPtrClear(sizeof(AccountingPlugInInterface));
  if (record == NULL) return NULL;
  record->vtable = NULL;
  record->refCount = 1;

  PlugInIntfVTable *table = (PlugInIntfVTable *)NewPtrClear(sizeof(PlugInIntfVTable));
  if (table == NULL) {
    DisposePtr((Ptr)record);
    return NULL;
  }
  table->plugInHeader.Retain = Retain;
  table->plugInHeader.Release = Release;
  table->plugInHeader.GetAPIVersion = GetAPIVersion;
  table->Prologue = Prologue;
  table->Initialize = Initialize;
  table->Sync = Sync;
  table->GetSummaryText = GetSummaryText;
  table->Open = Open;
  table->Close = Close;
  table->Terminate = Terminate;
  record->vtable = table;
  return record;
}

HRESULT QueryInterface(void *obj, REFIID iID, LPVOID *intfPtr) {
  CFUUIDRef requested = CFUUIDCreateFromUUIDBytes(CFAllocatorGetDefault(), iID);
  CFUUIDRef interfaceID = createUUID(CFSTR(kPMPDEInterfaceIDString));
  HRESULT result;

  if (requested != NULL && CFEqual(requested, iUnknownUUID())) {
    // The reference is the caller's only when it receives the pointer.
    IUnknownInstance *instance = (IUnknownInstance *)obj;
    if (intfPtr != NULL) {
      if (instance != NULL) instance->vtable->AddRef(instance);
      *intfPtr = obj;
    }
    result = S_OK;
  } else if (requested != NULL && interfaceID != NULL && CFEqual(requested, interfaceID)) {
    AccountingPlugInInterface *record = createInterfaceRecord();
    if (intfPtr != NULL)
      *intfPtr = record;
    else if (record != NULL)
      Release((PMPlugInHeaderInterface **)&record);
    result = S_OK;
  } else {
    if (intfPtr != NULL) *intfPtr = NULL;
    result = E_NOINTERFACE;
  }

  if (requested != NULL) CFRelease(requested);
  if (interfaceID != NULL) CFRelease(interfaceID);
  return result;
}

OSStatus Retain(PMPlugInHeaderInterface *obj) {
  AccountingPlugInInterface *record = (AccountingPlugInInterface *)obj;
  if (record != NULL) record->refCount++;
  return noErr;
}

OSStatus Release(PMPlugInHeaderInterface **objPtr) {
  if (objPtr == NULL || *objPtr == NULL) return noErr;
  AccountingPlugInInterface *record = (AccountingPlugInInterface *)*objPtr;
  *objPtr = NULL;

  if (record->refCount > 0) record->refCount--;
  if (record->refCount == 0) {
    DisposePtr((Ptr)record->vtable);
    DisposePtr((Ptr)record);
  }
  return noErr;
}

OSStatus GetAPIVersion(PMPlugInHeaderInterface *obj, PMPlugInAPIVersion *versionPtr) {
  (void)obj;
  if (versionPtr == NULL) return paramErr;
  versionPtr->buildVersionMajor = kAccountingBuildVersionMajor;
  versionPtr->buildVersionMinor = kAccountingBuildVersionMinor;
  versionPtr->baseVersionMajor = kAccountingBaseVersionMajor;
  versionPtr->baseVersionMinor = kAccountingBaseVersionMinor;
  return noErr;
}
