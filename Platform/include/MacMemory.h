/*
 * MacMemory.h - the Memory Manager: pointers and relocatable handles.
 * Allocations honour the allocation fault seam of PlatformHost.h.
 */
#ifndef PLATFORM_MACMEMORY_H
#define PLATFORM_MACMEMORY_H

#include "MacTypes.h"

PLATFORM_EXTERN_C_BEGIN

PLATFORM_API Ptr NewPtr(Size byteCount);
PLATFORM_API Ptr NewPtrClear(Size byteCount);
PLATFORM_API void DisposePtr(Ptr p);
PLATFORM_API Handle NewHandle(Size byteCount);
PLATFORM_API void DisposeHandle(Handle h);
PLATFORM_API Size GetHandleSize(Handle h);
PLATFORM_API void SetHandleSize(Handle h, Size newSize);
PLATFORM_API void HLock(Handle h);
PLATFORM_API void HUnlock(Handle h);
/* The status of the last Memory Manager call: noErr or memFullErr. */
PLATFORM_API OSErr MemError(void);

PLATFORM_EXTERN_C_END

#endif
