// Bundles: directories with Contents/Info.plist, their resources and
// localized strings, and their executables.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "CFBundleInternal.h"
#include "Files/RegularFile.h"

namespace {

// The open bundles, oldest first. The list holds no references: CFBundleOpenAtPath adds a bundle
// and bundleFinalize takes it out, so an entry lasts as long as its object.
std::vector<__CFBundle *> &openBundles() {
  // Never destroyed: bundles may be released by other static destructors.
  static std::vector<__CFBundle *> *bundles = new std::vector<__CFBundle *>;
  return *bundles;
}

// stat follows links, so a dangling link counts as missing. Anything else at the path counts as
// there, a directory or a FIFO too, so callers that need a certain kind test for it themselves.
bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Clearing the handle makes a second call do nothing and lets CFBundleLoad open the executable
// again.
void unload(__CFBundle *bundle) {
  if (bundle->executable) dlclose(bundle->executable);
  bundle->executable = nullptr;
}

void bundleFinalize(CFRuntimeBase *obj) {
  __CFBundle *bundle = static_cast<__CFBundle *>(obj);
  std::vector<__CFBundle *> &bundles = openBundles();
  // The entry goes before the object does, or CFBundleOpenAtPath could find and retain a deleted
  // bundle.
  bundles.erase(std::remove(bundles.begin(), bundles.end(), bundle), bundles.end());
  // Code of live instances must stay mapped, so their executable is never
  // closed.
  if (!CFBundleHasLiveInstances(bundle)) unload(bundle);
  // An entry may hold null, for a file that gave no table (see stringTable).
  for (auto &entry : bundle->stringTables)
    if (entry.second) CFRelease(entry.second);
  delete bundle;
}

std::string bundleDescribe(const CFRuntimeBase *obj) {
  return "<CFBundle " + static_cast<const __CFBundle *>(obj)->path + ">";
}

// Gives null for an object of another type, so the public functions below make one test before
// they touch a field.
__CFBundle *asBundle(CFBundleRef bundle) { return CFRuntimeIsA(bundle, kCFRuntimeBundleTypeID) ? bundle : nullptr; }

// A value that is not a string reads as empty, so callers treat it like an empty one and fall back
// or fail in the same way.
std::string infoString(const __CFBundle *bundle, const char *key) {
  CFOwned<CFStringRef> k(PlatformCFStringCreateWithUTF8(key));
  CFTypeRef value = CFDictionaryGetValue(bundle->info.get(), k.get());
  return CFGetTypeID(value) == CFStringGetTypeID() ? PlatformCFStringGetUTF8(static_cast<CFStringRef>(value))
                                                   : std::string();
}

// The localizations to try, in order: the user's languages with their
// spellings, then the bundle's development region (English when it names
// none).
std::vector<std::string> localizationOrder(const __CFBundle *bundle) {
  std::vector<std::string> order = PlatformPreferredLocalizations();
  std::string region = bundle ? infoString(bundle, "CFBundleDevelopmentRegion") : std::string();
  PlatformAddLocalizationSpellings(region.empty() ? "English" : region, &order);
  return order;
}

std::string resourcesPath(const __CFBundle *bundle) { return bundle->path + "/Contents/Resources"; }

// The folder of the base localization: the one copy of a layout whose texts
// each language gives in a table of its own.  It is no language.
const char kBaseFolder[] = "Base.lproj";

// Folders that may hold a resource, in search order: Resources itself, then
// each localization's folder.
std::vector<std::string> resourceFolders(const __CFBundle *bundle, const std::string &subDir) {
  // For subDir "Help" and a localization "de" the list holds Resources/Help and then
  // Resources/de.lproj/Help. The folders are not tested here; the caller looks for its file in
  // each.
  std::string resources = resourcesPath(bundle);
  std::string sub = subDir.empty() ? std::string() : "/" + subDir;
  std::vector<std::string> folders = {resources + sub};
  for (const std::string &l : localizationOrder(bundle)) folders.push_back(resources + "/" + l + ".lproj" + sub);
  return folders;
}

// The folders whose tables give the bundle's localized strings, most
// specific first: the existing folders of the first of the user's languages
// that the bundle has a folder for under any of its names (de_CH, de,
// German), else those of its development region.  Only that language's
// tables answer; a key they lack is not taken from another language.
std::vector<std::string> stringFolders(const __CFBundle *bundle) {
  const std::string resources = resourcesPath(bundle);
  // The folders that exist for one language under its various spellings. A language counts as
  // present as soon as one of them is a directory.
  auto foldersOf = [&](const std::string &language) {
    std::vector<std::string> names, folders;
    PlatformAddLocalizationSpellings(language, &names);
    for (const std::string &name : names)
      if (PlatformPathIsDirectory(resources + "/" + name + ".lproj"))
        folders.push_back(resources + "/" + name + ".lproj");
    return folders;
  };
  for (const std::string &language : PlatformPreferredLanguages()) {
    std::vector<std::string> folders = foldersOf(language);
    if (!folders.empty()) return folders;
  }
  std::string region = infoString(bundle, "CFBundleDevelopmentRegion");
  // This may be empty too; CFBundleCopyLocalizedString then has only Resources itself to look in.
  return foldersOf(region.empty() ? "English" : region);
}

// The parsed table at path, from the bundle's cache or read now. The bundle owns the reference
// until bundleFinalize releases it, so callers must not release the result. Null means no file, or
// one that gave no table.
CFDictionaryRef stringTable(__CFBundle *bundle, const std::string &path) {
  auto cached = bundle->stringTables.find(path);
  if (cached != bundle->stringTables.end()) return cached->second;
  if (!exists(path)) return nullptr;  // not cached: the file may appear later
  std::string bytes;
  CFDictionaryRef table = nullptr;
  if (PlatformReadFile(path, &bytes, nullptr)) {
    CFOwned<CFDataRef> data(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size())));
    if (data) table = PlatformStringsTableCreateFromData(data.get(), nullptr);
  }
  // A null is stored as well: a file that cannot be read or parsed is tried once and not again
  // while this bundle object lives.
  bundle->stringTables[path] = table;
  return table;
}

// A new array of strings; the caller releases it.
CFArrayRef arrayOfNames(const std::vector<std::string> &names) {
  CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
  for (const std::string &name : names) {
    CFOwned<CFStringRef> string(PlatformCFStringCreateWithUTF8(name));
    // The array retains what is appended, so the string's own reference can go at the end of each
    // turn.
    if (array && string) CFArrayAppendValue(array, string.get());
  }
  return array;
}

}  // namespace

// A const at namespace scope is private to its file in C++ unless declared extern.
extern const CFRuntimeClass kCFBundleClass = {"CFBundle", bundleFinalize, nullptr, nullptr, bundleDescribe};

// This is the live list, not a copy: opening or finalizing a bundle during a loop over it
// invalidates the iterators.
const std::vector<__CFBundle *> &CFBundleOpenBundles() { return openBundles(); }

// Opens the bundle directory at path, or returns the object already open for it, so that one
// directory has one object, one executable handle and one set of cached tables. Either way the
// caller gets a reference to release. On failure the result is null and *error says why; error
// must not be null.
__CFBundle *CFBundleOpenAtPath(const std::string &path, std::string *error) {
  char resolved[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), resolved) || !PlatformPathIsDirectory(resolved)) {
    *error = path + ": no such directory";
    return nullptr;
  }
  // The comparison uses the resolved path, so a link to a bundle, or a path with ".." in it, finds
  // the same object.
  for (__CFBundle *open : openBundles()) {
    if (open->path == resolved) {
      CFRetain(open);
      return open;
    }
  }
  std::string infoPath = std::string(resolved) + "/Contents/Info.plist";
  CFOwned<CFDictionaryRef> info;
  // A missing Info.plist is no error: the bundle opens with an empty dictionary and hasInfoPlist
  // false. One that exists but cannot be parsed, or holds something other than a dictionary, fails
  // the open.
  bool hasInfoPlist = exists(infoPath);
  if (hasInfoPlist) {
    CFStringRef message = nullptr;
    CFOwned<CFPropertyListRef> plist(PlatformPropertyListCreateFromFile(infoPath.c_str(), &message));
    if (!plist) {
      *error = message ? PlatformCFStringGetUTF8(message) : infoPath + ": cannot be read";
      if (message) CFRelease(message);
      return nullptr;
    }
    if (CFGetTypeID(plist.get()) != CFDictionaryGetTypeID()) {
      *error = infoPath + ": not a dictionary";
      return nullptr;
    }
    // The cast relies on the type check above. release() hands over the reference that plist held,
    // so no retain is needed.
    info.reset(static_cast<CFDictionaryRef>(plist.release()));
  } else {
    info.reset(CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  }
  CFOwned<CFURLRef> url(PlatformURLCreateWithPath(resolved, true));
  __CFBundle *bundle = info && url ? CFRuntimeCreate<__CFBundle>(kCFRuntimeBundleTypeID) : nullptr;
  if (!bundle) {
    *error = path + ": out of memory";
    return nullptr;
  }
  // Must be the resolved path, since the search above compares against it.
  bundle->path = resolved;
  bundle->url = std::move(url);
  bundle->info = std::move(info);
  bundle->hasInfoPlist = hasInfoPlist;
  // Listed last, when every field above is set, so a search of the list meets no half-filled
  // bundle.
  openBundles().push_back(bundle);
  return bundle;
}

// Maps the bundle's executable; one already mapped is a success at once. On failure loadError
// holds the reason, and a later call tries again from the start.
bool CFBundleLoad(__CFBundle *bundle) {
  if (bundle->executable) return true;
  std::string name = infoString(bundle, "CFBundleExecutable");
  if (name.empty()) {
    bundle->loadError = bundle->path + "/Contents/Info.plist: no CFBundleExecutable";
    return false;
  }
  std::string exe = bundle->path + "/Contents/MacOS/" + name;
  if (!exists(exe)) {
    bundle->loadError = exe + ": no executable";
    return false;
  }
  // dlopen would wait on a FIFO for ever.
  if (!platform_files::IsRegularFile(exe)) {
    bundle->loadError = exe + ": not a regular file";
    return false;
  }
  // RTLD_NOW makes an unresolved symbol fail here, with a message, and not at the first call into
  // the code. RTLD_LOCAL keeps the bundle's symbols from resolving references in libraries loaded
  // later, so two bundles may export the same name.
  bundle->executable = dlopen(exe.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!bundle->executable) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char *message = dlerror();
    bundle->loadError = message ? message : exe + ": cannot be loaded";
    return false;
  }
  bundle->loadError.clear();
  return true;
}

extern "C" {

CFTypeID CFBundleGetTypeID(void) { return kCFRuntimeBundleTypeID; }

// The reason for a failure is dropped here; the caller sees only null.
CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  std::string error;
  return CFBundleOpenAtPath(PlatformURLGetPath(bundleURL), &error);
}

// Searches only bundles that are open now, and the one opened first wins when two share an
// identifier. The result is not retained.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
  if (!bundleID) return nullptr;
  for (__CFBundle *bundle : openBundles())
    if (CFEqual(CFBundleGetIdentifier(bundle), bundleID)) return bundle;
  return nullptr;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleIdentifier"));
  return CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  return b ? b->info.get() : nullptr;
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  return CFDictionaryGetValue(CFBundleGetInfoDictionary(bundle), key);
}

// Null when Info.plist gives no string here. The fallback to English belongs to localizationOrder
// and stringFolders, not to this function.
CFStringRef CFBundleGetDevelopmentRegion(CFBundleRef bundle) {
  CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleDevelopmentRegion"));
  return CFGetTypeID(value) == CFStringGetTypeID() ? static_cast<CFStringRef>(value) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  return b ? static_cast<CFURLRef>(CFRetain(b->url.get())) : nullptr;
}

// Built from the bundle's path alone, so a URL comes back even when the directory does not exist.
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  return b ? PlatformURLCreateWithPath(resourcesPath(b), true) : nullptr;
}

CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName) {
  __CFBundle *b = asBundle(bundle);
  if (!b || !resourceName) return nullptr;
  std::string file = PlatformCFStringGetUTF8(resourceName);
  std::string type = PlatformCFStringGetUTF8(resourceType);
  // The type may come with or without its dot: "Main" with "nib" or ".nib" gives Main.nib.
  if (!type.empty()) file += (type[0] == '.' ? "" : ".") + type;
  // With an empty file name the path would be the folder itself, which exists and would be
  // returned as the resource.
  if (file.empty()) return nullptr;
  std::string sub = PlatformCFStringGetUTF8(subDirName);
  std::vector<std::string> folders = resourceFolders(b, sub);
  // The base copy answers for every language that has none of its own.
  folders.push_back(resourcesPath(b) + "/" + kBaseFolder + (sub.empty() ? "" : "/" + sub));
  for (const std::string &folder : folders) {
    std::string path = folder + "/" + file;
    if (exists(path)) return PlatformURLCreateWithPath(path, PlatformPathIsDirectory(path));
  }
  return nullptr;
}

// Finds a layout and, when its texts are separate, the table to put over it. *outStringsURL is set
// only when the base copy is returned and the chosen language has a table; the caller releases
// both URLs.
CFURLRef PlatformBundleCopyResourceURLWithStrings(CFBundleRef bundle, CFStringRef resourceName,
                                                  CFStringRef resourceType, CFURLRef *outStringsURL) {
  if (outStringsURL) *outStringsURL = nullptr;
  __CFBundle *b = asBundle(bundle);
  if (!b || !resourceName || !outStringsURL) return nullptr;
  std::string name = PlatformCFStringGetUTF8(resourceName);
  std::string type = PlatformCFStringGetUTF8(resourceType);
  std::string file = name + (type.empty() ? "" : (type[0] == '.' ? "" : ".") + type);
  // The name is tested, not the file: a type alone would make a file name such as ".nib", and the
  // table is found by name.
  if (name.empty()) return nullptr;
  const std::string base = resourcesPath(b) + "/" + kBaseFolder + "/" + file;
  // A bundle without a base copy keeps a copy in each language, as older
  // bundles do: any resource lookup finds it.
  if (!exists(base)) return CFBundleCopyResourceURL(bundle, resourceName, resourceType, nullptr);
  std::string direct = resourcesPath(b) + "/" + file;
  // An unlocalized copy in Resources wins over every language and needs no table.
  if (exists(direct)) return PlatformURLCreateWithPath(direct, PlatformPathIsDirectory(direct));
  // The bundle's language, as its strings are chosen: a folder's own copy,
  // or its table over the base copy; no other language's is taken.
  for (const std::string &folder : stringFolders(b)) {
    std::string own = folder + "/" + file;
    if (exists(own)) return PlatformURLCreateWithPath(own, PlatformPathIsDirectory(own));
    std::string table = folder + "/" + name + ".strings";
    if (exists(table)) {
      *outStringsURL = PlatformURLCreateWithPath(table, false);
      // With de.lproj/Main.strings and no Main.nib beside it, the result is Base.lproj/Main.nib
      // with that table. Stopping here lets the more specific folder's table win over a whole copy
      // in a later folder.
      break;
    }
  }
  // Reached without a table too: the base copy then shows its own texts and *outStringsURL stays
  // null.
  return PlatformURLCreateWithPath(base, PlatformPathIsDirectory(base));
}

CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName) {
  __CFBundle *b = asBundle(bundle);
  if (b && key) {
    std::string table = tableName ? PlatformCFStringGetUTF8(tableName) : std::string();
    std::string file = (table.empty() ? "Localizable" : table) + ".strings";
    // The language's own folders first, Resources itself last.
    std::vector<std::string> folders = stringFolders(b);
    folders.push_back(resourcesPath(b));
    for (const std::string &folder : folders) {
      const void *found = nullptr;
      // The value found belongs to the cached table, so it is retained for the caller, who
      // releases the result of every path here.
      if (CFDictionaryGetValueIfPresent(stringTable(b, folder + "/" + file), key, &found))
        return static_cast<CFStringRef>(CFRetain(found));
    }
  }
  // An empty value does not count as a default: with key "OK" and value "" a missing entry gives
  // "OK".
  if (value && CFStringGetLength(value) > 0) return static_cast<CFStringRef>(CFRetain(value));
  if (key) return static_cast<CFStringRef>(CFRetain(key));
  return value ? static_cast<CFStringRef>(CFRetain(value)) : CFSTR("");
}

CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  if (!b) return nullptr;
  std::vector<std::string> names;
  // A Resources folder that cannot be opened gives an empty array, not null.
  if (DIR *folder = opendir(resourcesPath(b).c_str())) {
    while (struct dirent *entry = readdir(folder)) {
      std::string name = entry->d_name;
      const std::string suffix = ".lproj";
      // The size test is strict, so a folder named just ".lproj", which has no language in its
      // name, is left out.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          name != kBaseFolder && PlatformPathIsDirectory(resourcesPath(b) + "/" + name))
        names.push_back(name.substr(0, name.size() - suffix.size()));
    }
    closedir(folder);
  }
  // readdir promises no order; sorting makes the result the same on each call.
  std::sort(names.begin(), names.end());
  return arrayOfNames(names);
}

CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray) {
  if (!locArray) return nullptr;
  std::vector<std::string> offered;
  for (CFIndex i = 0; i < CFArrayGetCount(locArray); ++i) {
    CFTypeRef value = CFArrayGetValueAtIndex(locArray, i);
    if (CFGetTypeID(value) == CFStringGetTypeID())
      offered.push_back(PlatformCFStringGetUTF8(static_cast<CFStringRef>(value)));
  }
  std::vector<std::string> chosen;
  // The result follows the user's order, not the array's, and may hold several names. Names must
  // match exactly.
  for (const std::string &name : PlatformPreferredLocalizations())
    if (std::find(offered.begin(), offered.end(), name) != offered.end()) chosen.push_back(name);
  if (chosen.empty()) {
    // None of the user's languages: English where it is offered, else the
    // first localization.
    std::vector<std::string> english;
    PlatformAddLocalizationSpellings("English", &english);
    // Only the first spelling of English on offer is taken: the test for empty stops the later
    // ones.
    for (const std::string &name : english)
      if (chosen.empty() && std::find(offered.begin(), offered.end(), name) != offered.end()) chosen.push_back(name);
    if (chosen.empty() && !offered.empty()) chosen.push_back(offered.front());
  }
  return arrayOfNames(chosen);
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  return b && CFBundleLoad(b);
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  return b && b->executable;
}

// Does nothing, and reports nothing, while instances from the bundle live;
// CFBundleIsExecutableLoaded tells whether it was closed.
void CFBundleUnloadExecutable(CFBundleRef bundle) {
  __CFBundle *b = asBundle(bundle);
  if (b && !CFBundleHasLiveInstances(b)) unload(b);
}

// Loads the executable if need be. The pointer is good only until the executable is unloaded; null
// also stands for a name it does not export.
void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  __CFBundle *b = asBundle(bundle);
  if (!b || !functionName || !CFBundleLoad(b)) return nullptr;
  return dlsym(b->executable, PlatformCFStringGetUTF8(functionName).c_str());
}

}  // extern "C"
