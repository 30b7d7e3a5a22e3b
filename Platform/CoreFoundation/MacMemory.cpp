// The Memory Manager: plain pointers and relocatable handles on the C
// heap, with the status of the last call kept for MemError.
#include <cstdlib>
#include <cstring>

#include "MacMemory.h"
#include "PlatformHost.h"

namespace {

// A handle points at the first member; the rest is bookkeeping.
struct HandleBlock {
  Ptr data;
  Size size;
  Size capacity;
  bool locked;
};

OSErr gMemError = noErr;

HandleBlock *blockOf(Handle h) { return reinterpret_cast<HandleBlock *>(h); }

Ptr allocate(Size byteCount, bool clear) {
  if (byteCount < 0) {
    gMemError = paramErr;
    return nullptr;
  }
  if (PlatformAllocationFails()) {
    gMemError = memFullErr;
    return nullptr;
  }
  // Zero bytes still gives a distinct, non-NULL block.
  size_t n = byteCount > 0 ? static_cast<size_t>(byteCount) : 1;
  Ptr p = static_cast<Ptr>(clear ? calloc(1, n) : malloc(n));
  gMemError = p ? noErr : memFullErr;
  return p;
}

}  // namespace

extern "C" {

Ptr NewPtr(Size byteCount) { return allocate(byteCount, false); }

Ptr NewPtrClear(Size byteCount) { return allocate(byteCount, true); }

void DisposePtr(Ptr p) {
  free(p);
  gMemError = noErr;
}

Handle NewHandle(Size byteCount) {
  Ptr data = allocate(byteCount, true);
  if (!data) return nullptr;
  HandleBlock *block = static_cast<HandleBlock *>(malloc(sizeof(HandleBlock)));
  if (!block) {
    free(data);
    gMemError = memFullErr;
    return nullptr;
  }
  *block = HandleBlock{data, byteCount, byteCount, false};
  gMemError = noErr;
  return &block->data;
}

void DisposeHandle(Handle h) {
  gMemError = noErr;
  if (!h) return;
  HandleBlock *block = blockOf(h);
  free(block->data);
  free(block);
}

Size GetHandleSize(Handle h) {
  if (!h) {
    gMemError = paramErr;
    return 0;
  }
  gMemError = noErr;
  return blockOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h || newSize < 0) {
    gMemError = paramErr;
    return;
  }
  HandleBlock *block = blockOf(h);
  if (newSize <= block->capacity) {
    // Shrinking, or growing within what is allocated: the block stays.
    if (newSize > block->size) memset(block->data + block->size, 0, static_cast<size_t>(newSize - block->size));
    block->size = newSize;
    gMemError = noErr;
    return;
  }
  // A locked block must not move, and growing it would move it.
  if (block->locked || PlatformAllocationFails()) {
    gMemError = memFullErr;
    return;
  }
  Ptr grown = static_cast<Ptr>(realloc(block->data, static_cast<size_t>(newSize)));
  if (!grown) {
    gMemError = memFullErr;
    return;
  }
  memset(grown + block->size, 0, static_cast<size_t>(newSize - block->size));
  block->data = grown;
  block->size = block->capacity = newSize;
  gMemError = noErr;
}

void HLock(Handle h) {
  gMemError = h ? noErr : paramErr;
  if (h) blockOf(h)->locked = true;
}

void HUnlock(Handle h) {
  gMemError = h ? noErr : paramErr;
  if (h) blockOf(h)->locked = false;
}

OSErr MemError(void) { return gMemError; }

}  // extern "C"
