// The object runtime: type registry, retain counts, equality, hashing and
// descriptions shared by every core-services type.
#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

#include "CFInternal.h"

// These class tables are defined with their types; declaring them here lets the registry take
// their addresses without any registration at start-up.
extern const CFRuntimeClass kCFStringClass;
extern const CFRuntimeClass kCFNumberClass;
extern const CFRuntimeClass kCFBooleanClass;
extern const CFRuntimeClass kCFDataClass;
extern const CFRuntimeClass kCFArrayClass;
extern const CFRuntimeClass kCFDictionaryClass;
extern const CFRuntimeClass kCFUUIDClass;
extern const CFRuntimeClass kCFURLClass;
extern const CFRuntimeClass kCFBundleClass;

namespace {

// Indexed by the fixed built-in type IDs; constant-initialised so that it
// is usable from any static constructor.
const CFRuntimeClass *const kBuiltinClasses[kCFRuntimeFirstDynamicTypeID] = {
    nullptr,        &kCFStringClass,     &kCFNumberClass, &kCFBooleanClass, &kCFDataClass,
    &kCFArrayClass, &kCFDictionaryClass, &kCFUUIDClass,   &kCFURLClass,     &kCFBundleClass};

struct DynamicClasses {
  std::mutex lock;
  std::vector<const CFRuntimeClass *> classes;
};

// Never destroyed: objects of registered types may be released by other
// static destructors at exit.
DynamicClasses &dynamicClasses() {
  static DynamicClasses *table = new DynamicClasses;
  return *table;
}

}  // namespace

// The pointer is stored, not copied, so the class must outlive its objects. IDs follow the order
// of registration: the first class gets kCFRuntimeFirstDynamicTypeID, the second one more. Entries
// are never removed, so an ID stays valid.
CFTypeID CFRuntimeRegisterClass(const CFRuntimeClass *cls) {
  if (!cls) return kCFRuntimeNotATypeID;
  DynamicClasses &table = dynamicClasses();
  std::lock_guard<std::mutex> guard(table.lock);
  table.classes.push_back(cls);
  return kCFRuntimeFirstDynamicTypeID + table.classes.size() - 1;
}

const CFRuntimeClass *CFRuntimeGetClass(CFTypeID typeID) {
  // Built-in types need no lock because their table is constant. Slot 0 holds NULL, so callers
  // must be ready for a missing class.
  if (typeID < kCFRuntimeFirstDynamicTypeID) return kBuiltinClasses[typeID];
  DynamicClasses &table = dynamicClasses();
  std::lock_guard<std::mutex> guard(table.lock);
  size_t index = typeID - kCFRuntimeFirstDynamicTypeID;
  return index < table.classes.size() ? table.classes[index] : nullptr;
}

std::string CFRuntimeDescribe(CFTypeRef cf) {
  if (!cf) return "(null)";
  const CFRuntimeBase *base = CFRuntimeBaseOf(cf);
  const CFRuntimeClass *cls = CFRuntimeGetClass(base->typeID);
  if (cls && cls->describe) return cls->describe(base);
  char text[64];
  // A type without a describe function shows its class name and address; snprintf cuts a name too
  // long for the buffer.
  snprintf(text, sizeof text, "<%s %p>", cls ? cls->name : "CFType", cf);
  return text;
}

extern "C" {

CFAllocatorRef CFAllocatorGetDefault(void) { return kCFAllocatorDefault; }

CFTypeRef CFRetain(CFTypeRef cf) {
  if (!cf) return nullptr;
  CFRuntimeBase *base = const_cast<CFRuntimeBase *>(CFRuntimeBaseOf(cf));
  if (base->retainCount != kCFRuntimeImmortal) base->retainCount++;
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (!cf) return;
  CFRuntimeBase *base = const_cast<CFRuntimeBase *>(CFRuntimeBaseOf(cf));
  // A count already at zero is left alone, so releasing an object from within its own finalize
  // does not start that a second time.
  if (base->retainCount == kCFRuntimeImmortal || base->retainCount <= 0) return;
  if (--base->retainCount > 0) return;
  const CFRuntimeClass *cls = CFRuntimeGetClass(base->typeID);
  // Nothing is freed here; giving back the memory is up to the type's finalize.
  if (cls && cls->finalize) cls->finalize(base);
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  if (!cf) return 0;
  CFIndex count = CFRuntimeBaseOf(cf)->retainCount;
  // The immortal marker is internal, so callers see LONG_MAX instead.
  return count == kCFRuntimeImmortal ? LONG_MAX : count;
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? CFRuntimeBaseOf(cf)->typeID : kCFRuntimeNotATypeID; }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
  // Identity comes first, which makes two NULLs equal and is the only way for types without an
  // equal function to match.
  if (cf1 == cf2) return true;
  if (!cf1 || !cf2) return false;
  const CFRuntimeBase *a = CFRuntimeBaseOf(cf1);
  const CFRuntimeBase *b = CFRuntimeBaseOf(cf2);
  if (a->typeID != b->typeID) return false;
  const CFRuntimeClass *cls = CFRuntimeGetClass(a->typeID);
  return cls && cls->equal && cls->equal(a, b);
}

CFHashCode CFHash(CFTypeRef cf) {
  if (!cf) return 0;
  const CFRuntimeBase *base = CFRuntimeBaseOf(cf);
  const CFRuntimeClass *cls = CFRuntimeGetClass(base->typeID);
  if (cls && cls->hash) return cls->hash(base);
  // Without a hash function the address is used, in step with equality by identity: 0x1230 gives
  // 0x123. A type that defines equal therefore needs hash too, or equal objects could hash
  // differently.
  return static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(cf) >> 4);
}

// The caller owns the string; NULL is described as "(null)".
CFStringRef CFCopyDescription(CFTypeRef cf) { return PlatformCFStringCreateWithUTF8(CFRuntimeDescribe(cf)); }

}  // extern "C"
