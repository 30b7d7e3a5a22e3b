// Plug-ins: bundles whose Info.plist names factories and the types they
// serve; instances are made by the factory functions of their executables
// and counted per factory.
#include <dlfcn.h>

#include <array>
#include <cstring>

#include "CFBundleInternal.h"

namespace {

using UUIDKey = std::array<UInt8, 16>;

// Instance counts are keyed by the sixteen bytes rather than by the CFUUIDRef, so two UUID objects
// with equal bytes share one count. std::array also brings the ordering that std::map needs.
UUIDKey keyOf(CFUUIDRef uuid) {
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
  UUIDKey key;
  memcpy(key.data(), &bytes, key.size());
  return key;
}

// Made on first use and never deleted, so an instance given up by a static destructor at exit
// still finds the map.
std::map<UUIDKey, CFIndex> &instanceCounts() {
  static std::map<UUIDKey, CFIndex> *counts = new std::map<UUIDKey, CFIndex>;
  return *counts;
}

std::string uuidText(CFUUIDRef uuid) {
  CFOwned<CFStringRef> text(CFUUIDCreateString(nullptr, uuid));
  return PlatformCFStringGetUTF8(text.get());
}

// The caller owns the result. NULL stands both for a value that is not a string and for a string
// that yields no UUID; parsePlugIn reports the two alike.
CFUUIDRef uuidFromValue(CFTypeRef value) {
  if (CFGetTypeID(value) != CFStringGetTypeID()) return nullptr;
  return CFUUIDCreateFromString(nullptr, static_cast<CFStringRef>(value));
}

std::string describeKey(const void *key) {
  return CFGetTypeID(key) == CFStringGetTypeID() ? PlatformCFStringGetUTF8(static_cast<CFStringRef>(key))
                                                 : CFRuntimeDescribe(key);
}

// Reads CFPlugInFactories and CFPlugInTypes once; false with the reason.
bool parsePlugIn(__CFBundle *bundle, std::string *error) {
  // The flag is set only after a complete success, so a bundle that failed is parsed afresh on the
  // next call.
  if (bundle->isPlugIn) return true;
  std::string infoPath = bundle->path + "/Contents/Info.plist";
  if (!bundle->hasInfoPlist) {
    *error = infoPath + ": no such file";
    return false;
  }
  // A missing key gives NULL, for which CFGetTypeID returns kCFRuntimeNotATypeID, so the one type
  // test below covers both an absent entry and one of the wrong type.
  CFTypeRef factories = CFDictionaryGetValue(bundle->info.get(), CFSTR("CFPlugInFactories"));
  if (CFGetTypeID(factories) != CFDictionaryGetTypeID()) {
    *error = infoPath + ": no CFPlugInFactories dictionary";
    return false;
  }
  CFTypeRef types = CFDictionaryGetValue(bundle->info.get(), CFSTR("CFPlugInTypes"));
  if (CFGetTypeID(types) != CFDictionaryGetTypeID()) {
    *error = infoPath + ": no CFPlugInTypes dictionary";
    return false;
  }

  // Entries are gathered in local vectors first, so that an early return leaves the bundle's own
  // lists as they were; the UUIDs made so far are released with the vectors.
  std::vector<CFPlugInFactoryEntry> factoryEntries;
  CFIndex count = CFDictionaryGetCount(static_cast<CFDictionaryRef>(factories));
  std::vector<const void *> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
  CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(factories), keys.data(), values.data());
  for (size_t i = 0; i < keys.size(); i++) {
    CFPlugInFactoryEntry entry;
    entry.uuid.reset(uuidFromValue(keys[i]));
    if (!entry.uuid) {
      *error = infoPath + ": CFPlugInFactories: \"" + describeKey(keys[i]) + "\" is not a UUID";
      return false;
    }
    if (CFGetTypeID(values[i]) != CFStringGetTypeID() || CFStringGetLength(static_cast<CFStringRef>(values[i])) == 0) {
      *error = infoPath + ": CFPlugInFactories: factory " + uuidText(entry.uuid.get()) + " names no function";
      return false;
    }
    entry.functionName = PlatformCFStringGetUTF8(static_cast<CFStringRef>(values[i]));
    factoryEntries.push_back(std::move(entry));
  }

  std::vector<CFPlugInTypeEntry> typeEntries;
  count = CFDictionaryGetCount(static_cast<CFDictionaryRef>(types));
  // The loop below runs over keys.size(), so both vectors must shrink or grow to the number of
  // types. With three factories and one type, the two stale entries would otherwise be read as
  // types.
  keys.assign(static_cast<size_t>(count), nullptr);
  values.assign(static_cast<size_t>(count), nullptr);
  CFDictionaryGetKeysAndValues(static_cast<CFDictionaryRef>(types), keys.data(), values.data());
  for (size_t i = 0; i < keys.size(); i++) {
    CFPlugInTypeEntry entry;
    entry.uuid.reset(uuidFromValue(keys[i]));
    if (!entry.uuid) {
      *error = infoPath + ": CFPlugInTypes: \"" + describeKey(keys[i]) + "\" is not a UUID";
      return false;
    }
    if (CFGetTypeID(values[i]) != CFArrayGetTypeID()) {
      *error = infoPath + ": CFPlugInTypes: type " + uuidText(entry.uuid.get()) + " has no array of factories";
      return false;
    }
    CFArrayRef list = static_cast<CFArrayRef>(values[i]);
    // An empty array is accepted, and the UUIDs listed are not looked up in CFPlugInFactories.
    // Both cases come to light in PlatformPlugInInstanceCreateChecked, when an instance is asked
    // for.
    for (CFIndex k = 0; k < CFArrayGetCount(list); k++) {
      CFOwned<CFUUIDRef> factory(uuidFromValue(CFArrayGetValueAtIndex(list, k)));
      if (!factory) {
        *error = infoPath + ": CFPlugInTypes: type " + uuidText(entry.uuid.get()) + " lists \"" +
                 describeKey(CFArrayGetValueAtIndex(list, k)) + "\", not a factory UUID";
        return false;
      }
      entry.factories.push_back(std::move(factory));
    }
    typeEntries.push_back(std::move(entry));
  }
  // Nothing can be refused from here on, so lists and flag change together.
  bundle->factories = std::move(factoryEntries);
  bundle->types = std::move(typeEntries);
  bundle->isPlugIn = true;
  return true;
}

// The result points into bundle->factories: it is not owned, and it lasts only as long as that
// vector is left unchanged.
const CFPlugInFactoryEntry *findFactory(const __CFBundle *bundle, CFUUIDRef factoryUUID) {
  for (const CFPlugInFactoryEntry &f : bundle->factories)
    if (CFEqual(f.uuid.get(), factoryUUID)) return &f;
  return nullptr;
}

bool servesType(const __CFBundle *bundle, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  for (const CFPlugInTypeEntry &t : bundle->types) {
    // The search goes on after a matching type that lacks the factory, because two different key
    // strings can spell the same UUID, for instance in upper and lower case.
    if (!CFEqual(t.uuid.get(), typeUUID)) continue;
    for (const CFOwned<CFUUIDRef> &f : t.factories)
      if (CFEqual(f.get(), factoryUUID)) return true;
  }
  return false;
}

// Loads the executable, resolves the factory and calls it for typeUUID.
void *callFactory(__CFBundle *bundle, const CFPlugInFactoryEntry &factory, CFUUIDRef typeUUID, std::string *error) {
  // Loading comes first because dlsym needs the handle in bundle->executable. Unlike the public
  // functions, this one writes *error without a test, so callers must pass a real string.
  if (!CFBundleLoad(bundle)) {
    *error = bundle->loadError;
    return nullptr;
  }
  dlerror();
  void *symbol = dlsym(bundle->executable, factory.functionName.c_str());
  if (!symbol) {
    *error = bundle->path + ": factory function " + factory.functionName + " not found in the executable";
    return nullptr;
  }
  // The bits are copied because C++ does not promise a cast from an object pointer to a function
  // pointer; the assertion makes sure that the copy fills the whole pointer.
  CFPlugInFactoryFunction function;
  static_assert(sizeof function == sizeof symbol, "function and data pointers differ in size");
  memcpy(&function, &symbol, sizeof function);
  // The factory gets the default allocator, whatever allocator the public caller named. The
  // returned instance is handed on as it is, with no count taken here.
  void *instance = function(kCFAllocatorDefault, typeUUID);
  if (!instance) *error = bundle->path + ": factory function " + factory.functionName + " returned NULL";
  return instance;
}

}  // namespace

// Counts belong to factory UUIDs, not to bundles, so bundles that declare the same factory see the
// same count. A bundle with no parsed factories has no live instances. The lookup uses find, which
// adds no entries.
bool CFBundleHasLiveInstances(const __CFBundle *bundle) {
  const std::map<UUIDKey, CFIndex> &counts = instanceCounts();
  for (const CFPlugInFactoryEntry &f : bundle->factories) {
    auto found = counts.find(keyOf(f.uuid.get()));
    if (found != counts.end() && found->second > 0) return true;
  }
  return false;
}

extern "C" {

CFPlugInRef PlatformPlugInCreateChecked(CFURLRef url, CFStringRef *error) {
  if (error) *error = nullptr;
  if (!CFRuntimeIsA(url, kCFRuntimeURLTypeID)) {
    PlatformSetError(error, "no plug-in location given");
    return nullptr;
  }
  std::string message;
  __CFBundle *bundle = CFBundleOpenAtPath(PlatformURLGetPath(url), &message);
  // The opened bundle carries a reference that would otherwise pass to the caller, so it is given
  // back when the property list does not describe a plug-in.
  if (bundle && !parsePlugIn(bundle, &message)) {
    CFRelease(bundle);
    bundle = nullptr;
  }
  if (!bundle) PlatformSetError(error, message);
  return bundle;
}

void *PlatformPlugInInstanceCreateChecked(CFPlugInRef plugIn, CFUUIDRef typeUUID, CFStringRef *error) {
  if (error) *error = nullptr;
  __CFBundle *bundle = CFRuntimeIsA(plugIn, kCFRuntimeBundleTypeID) ? plugIn : nullptr;
  std::string message;
  void *instance = nullptr;
  // A bundle object alone is not enough: until parsePlugIn has succeeded, its type and factory
  // lists are not filled in.
  if (!bundle || !bundle->isPlugIn) {
    message = "not a plug-in";
  } else if (!CFRuntimeIsA(typeUUID, kCFRuntimeUUIDTypeID)) {
    message = bundle->path + ": no plug-in type given";
  } else {
    const CFPlugInTypeEntry *type = nullptr;
    for (const CFPlugInTypeEntry &t : bundle->types)
      if (CFEqual(t.uuid.get(), typeUUID)) type = &t;
    if (!type || type->factories.empty()) {
      message = bundle->path + ": CFPlugInTypes serves no factory for type " + uuidText(typeUUID);
    } else {
      // The first factory listed for the type is the one used; later ones are not tried, even if
      // this one fails. CFPlugInInstanceCreate lets the caller choose.
      CFUUIDRef factoryUUID = type->factories.front().get();
      const CFPlugInFactoryEntry *factory = findFactory(bundle, factoryUUID);
      if (!factory)
        message = bundle->path + ": factory " + uuidText(factoryUUID) + " of type " + uuidText(typeUUID) +
                  " is not in CFPlugInFactories";
      else
        instance = callFactory(bundle, *factory, typeUUID, &message);
    }
  }
  if (!instance) PlatformSetError(error, message);
  return instance;
}

CFPlugInRef CFPlugInCreate(CFAllocatorRef, CFURLRef plugInURL) {
  return PlatformPlugInCreateChecked(plugInURL, nullptr);
}

CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn) {
  return CFRuntimeIsA(plugIn, kCFRuntimeBundleTypeID) ? plugIn : nullptr;
}

// The caller owns the array, which is empty rather than NULL when no open bundle serves the type.
// Factories keep the order of the bundles and of their lists, and one named twice appears once.
CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID) {
  CFMutableArrayRef found = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  if (!found) return nullptr;
  for (const __CFBundle *bundle : CFBundleOpenBundles()) {
    for (const CFPlugInTypeEntry &t : bundle->types) {
      if (!CFEqual(t.uuid.get(), typeUUID)) continue;
      for (const CFOwned<CFUUIDRef> &f : t.factories)
        if (!CFArrayContainsValue(found, CFRangeMake(0, CFArrayGetCount(found)), f.get()))
          CFArrayAppendValue(found, f.get());
    }
  }
  return found;
}

void *CFPlugInInstanceCreate(CFAllocatorRef, CFUUIDRef factoryUUID, CFUUIDRef typeUUID) {
  for (__CFBundle *bundle : CFBundleOpenBundles()) {
    const CFPlugInFactoryEntry *factory = findFactory(bundle, factoryUUID);
    if (!factory || !servesType(bundle, factoryUUID, typeUUID)) continue;
    std::string ignored;
    // The first bundle that both declares the factory and serves the type settles the outcome: if
    // its call gives NULL, no other bundle is tried, and the reason is dropped.
    return callFactory(bundle, *factory, typeUUID, &ignored);
  }
  return nullptr;
}

void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID) {
  // The first use of a factory inserts a count of zero, which is then raised to one.
  if (CFRuntimeIsA(factoryID, kCFRuntimeUUIDTypeID)) instanceCounts()[keyOf(factoryID)]++;
}

void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID) {
  if (!CFRuntimeIsA(factoryID, kCFRuntimeUUIDTypeID)) return;
  auto found = instanceCounts().find(keyOf(factoryID));
  // A surplus removal is ignored, so the count stays at zero or above. An entry that reaches zero
  // remains in the map.
  if (found != instanceCounts().end() && found->second > 0) found->second--;
}

CFIndex PlatformPlugInGetInstanceCount(CFUUIDRef factoryID) {
  if (!CFRuntimeIsA(factoryID, kCFRuntimeUUIDTypeID)) return 0;
  auto found = instanceCounts().find(keyOf(factoryID));
  return found != instanceCounts().end() ? found->second : 0;
}

}  // extern "C"
