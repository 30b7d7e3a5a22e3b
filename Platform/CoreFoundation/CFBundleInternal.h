/*
 * CFBundleInternal.h - the bundle record shared by the bundle and plug-in
 * sources of the core services.
 */
#ifndef PLATFORM_CFBUNDLEINTERNAL_H
#define PLATFORM_CFBUNDLEINTERNAL_H

#include <map>
#include <vector>

#include "CFInternal.h"

struct CFPlugInFactoryEntry {
  CFOwned<CFUUIDRef> uuid;
  std::string functionName;
};

struct CFPlugInTypeEntry {
  CFOwned<CFUUIDRef> uuid;
  std::vector<CFOwned<CFUUIDRef>> factories;
};

struct __CFBundle : CFRuntimeBase {
  std::string path; /* the bundle directory, resolved */
  CFOwned<CFURLRef> url;
  CFOwned<CFDictionaryRef> info; /* empty when the bundle has no Info.plist */
  bool hasInfoPlist = false;
  void *executable = nullptr; /* dlopen handle while loaded */
  std::string loadError;      /* why the last load failed */

  bool isPlugIn = false;
  std::vector<CFPlugInFactoryEntry> factories;
  std::vector<CFPlugInTypeEntry> types;

  /* Parsed .strings tables by file path; NULL for a file that did not parse. */
  std::map<std::string, CFDictionaryRef> stringTables;
};

/* Opens (or finds, retained) the bundle at an absolute directory path;
 * NULL with the reason in *error. */
__CFBundle *CFBundleOpenAtPath(const std::string &path, std::string *error);
/* Every open bundle, oldest first (borrowed). */
const std::vector<__CFBundle *> &CFBundleOpenBundles();
/* Loads the executable; false with bundle->loadError set. */
bool CFBundleLoad(__CFBundle *bundle);
/* True while an instance of one of the bundle's factories is alive. */
bool CFBundleHasLiveInstances(const __CFBundle *bundle);

#endif
