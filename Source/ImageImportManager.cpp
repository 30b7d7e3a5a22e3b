// ImageImportManager.cpp - the class-wide index of resource files and the
// caches of the decoders made for them.
#include "ImageImportManager.h"

#include <stdlib.h>
#include <string.h>

#include "MacMemory.h"

CFMutableDictionaryRef ImageImportManager::fsSpecs = NULL;
CFMutableDictionaryRef ImageImportManager::components = NULL;
CFMutableDictionaryRef ImageImportManager::icons = NULL;
CFMutableDictionaryRef ImageImportManager::images = NULL;

namespace {

// A dictionary with retained, equality-compared CFString keys and plain,
// unretained values: the manager owns what the values point at.
CFMutableDictionaryRef createIndexDictionary() {
  return CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, NULL);
}

// Enters a heap copy of spec under key; a copy that the key held before is
// freed, so a later file of the same name replaces an earlier one.
void enterSpec(CFMutableDictionaryRef index, CFStringRef key, const FSSpec *spec) {
  FSSpec *copy = static_cast<FSSpec *>(malloc(sizeof(FSSpec)));
  if (copy == NULL) return;
  memcpy(copy, spec, sizeof(FSSpec));
  const void *previous = NULL;
  bool hadPrevious = CFDictionaryGetValueIfPresent(index, key, &previous);
  CFDictionarySetValue(index, key, copy);
  if (hadPrevious) free(const_cast<void *>(previous));
}

// Calls dispose on every value of dict, then releases dict.
template <typename Value>
void disposeAll(CFMutableDictionaryRef dict, void (*dispose)(Value)) {
  if (dict == NULL) return;
  CFIndex count = CFDictionaryGetCount(dict);
  if (count > 0) {
    const void **values = static_cast<const void **>(calloc((size_t)count, sizeof(void *)));
    if (values != NULL) {
      CFDictionaryGetKeysAndValues(dict, NULL, values);
      for (CFIndex i = 0; i < count; ++i) {
        if (values[i] != NULL) dispose(static_cast<Value>(const_cast<void *>(values[i])));
      }
      free(values);
    }
  }
  CFRelease(dict);
}

void closeImporter(ComponentInstance importer) { CloseComponent(importer); }
void releaseIcon(IconRef icon) { ReleaseIconRef(icon); }
void releaseImage(CGImageRef image) { CGImageRelease(image); }
void freeSpec(void *spec) { free(spec); }

// The FSSpec the index holds for inFilename, or NULL.
const FSSpec *indexedSpec(CFStringRef inFilename) {
  const void *spec = NULL;
  if (!CFDictionaryGetValueIfPresent(ImageImportManager::fsSpecs, inFilename, &spec)) return NULL;
  return static_cast<const FSSpec *>(spec);
}

// Reads the icon file into a fresh handle and makes an icon reference from
// its bytes; NULL when any step fails.
IconRef makeIcon(const FSSpec *spec) {
  IconRef icon = NULL;
  Handle handle = NewHandle(0);
  if (handle == NULL) return NULL;
  IconFamilyHandle family = reinterpret_cast<IconFamilyHandle>(handle);
  if (ReadIconFile(spec, &family) == noErr) {
    HLock(handle);
    GetIconRefFromIconFamilyPtr(*family, GetHandleSize(handle), &icon);
    HUnlock(handle);
  }
  DisposeHandle(handle);
  return icon;
}

// Decodes the file through the image service; NULL when the service is
// absent or the file gives no complete image.
CGImageRef makeImage(const FSSpec *spec) {
  if (!PlatformImageIOIsPresent()) return NULL;
  FSRef ref;
  memset(&ref, 0, sizeof(ref));
  FSpMakeFSRef(spec, &ref);
  CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
  if (url == NULL) return NULL;
  CGImageRef image = NULL;
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, NULL);
  if (source != NULL) {
    if (CGImageSourceGetStatus(source) == kCGImageStatusComplete)
      image = CGImageSourceCreateImageAtIndex(source, 0, NULL);
    CFRelease(source);
  }
  CFRelease(url);
  return image;
}

}  // namespace

// Takes down the class-wide index and caches; safe when none is built.
static void takeDownIndex() {
  disposeAll(ImageImportManager::components, closeImporter);
  ImageImportManager::components = NULL;
  disposeAll(ImageImportManager::icons, releaseIcon);
  ImageImportManager::icons = NULL;
  disposeAll(ImageImportManager::images, releaseImage);
  ImageImportManager::images = NULL;
  disposeAll(ImageImportManager::fsSpecs, freeSpec);
  ImageImportManager::fsSpecs = NULL;
}

ImageImportManager::ImageImportManager(FSRef directory) {
  // A second manager replaces the class-wide state; what the first one
  // built is taken down rather than leaked.
  takeDownIndex();
  fsSpecs = createIndexDictionary();
  components = createIndexDictionary();
  icons = createIndexDictionary();
  images = createIndexDictionary();
  if (fsSpecs == NULL) return;
  // The walk's status is not examined: whatever was visited is indexed.
  FSIterateContainer(&directory, 0, kFSCatInfoNodeFlags, true, true, ImageImportManagerFilterProc, fsSpecs);
}

ImageImportManager::~ImageImportManager() { takeDownIndex(); }

Boolean ImageImportManager::ImageImportManagerFilterProc(Boolean containerChanged, ItemCount currentLevel,
                                                         const FSCatalogInfo *catalogInfo, const FSRef *ref,
                                                         const FSSpec *spec, const HFSUniStr255 *name,
                                                         void *inUserData) {
  (void)containerChanged;
  (void)currentLevel;
  CFMutableDictionaryRef index = static_cast<CFMutableDictionaryRef>(inUserData);
  if (catalogInfo == NULL || (catalogInfo->nodeFlags & kFSNodeIsDirectoryMask) != 0) return false;
  if (index == NULL || ref == NULL || spec == NULL || name == NULL) return false;

  CFStringRef cfName = CFStringCreateWithCharacters(kCFAllocatorDefault, name->unicode, name->length);
  if (cfName == NULL) return false;
  enterSpec(index, cfName, spec);

  // A parent that cannot be found leaves the zeroed name, so the second
  // key then starts with the slash.
  FSRef parentRef;
  memset(&parentRef, 0, sizeof(parentRef));
  FSGetParentRef(ref, &parentRef);
  HFSUniStr255 parentName;
  memset(&parentName, 0, sizeof(parentName));
  FSGetFileDirName(&parentRef, &parentName);

  CFStringRef cfParentName = CFStringCreateWithCharacters(kCFAllocatorDefault, parentName.unicode, parentName.length);
  if (cfParentName != NULL) {
    CFStringRef parentSlashFile =
        CFStringCreateWithFormat(kCFAllocatorDefault, NULL, CFSTR("%@/%@"), cfParentName, cfName);
    if (parentSlashFile != NULL) {
      enterSpec(index, parentSlashFile, spec);
      CFRelease(parentSlashFile);
    }
    CFRelease(cfParentName);
  }
  CFRelease(cfName);
  return false;
}

ComponentInstance ImageImportManager::componentForFilename(CFStringRef inFilename) {
  if (inFilename == NULL || components == NULL || fsSpecs == NULL) return NULL;
  if (CFDictionaryContainsKey(components, inFilename))
    return static_cast<ComponentInstance>(const_cast<void *>(CFDictionaryGetValue(components, inFilename)));
  const FSSpec *spec = indexedSpec(inFilename);
  if (spec == NULL) return NULL;
  // Chosen by name extension without validating the contents; a failure
  // is cached as NULL and never retried.
  ComponentInstance component = NULL;
  GetGraphicsImporterForFileWithFlags(spec, &component, kDontUseValidateToFindGraphicsImporter);
  CFDictionarySetValue(components, inFilename, component);
  return component;
}

IconRef ImageImportManager::iconForFilename(CFStringRef inFilename) {
  if (inFilename == NULL || icons == NULL || fsSpecs == NULL) return NULL;
  const void *cached = NULL;
  if (CFDictionaryGetValueIfPresent(icons, inFilename, &cached))
    return static_cast<IconRef>(const_cast<void *>(cached));
  const FSSpec *spec = indexedSpec(inFilename);
  if (spec == NULL) return NULL;
  IconRef icon = makeIcon(spec);
  CFDictionarySetValue(icons, inFilename, icon);
  return icon;
}

CGImageRef ImageImportManager::imageForFilename(CFStringRef inFilename) {
  if (inFilename == NULL || images == NULL || fsSpecs == NULL) return NULL;
  const void *cached = NULL;
  if (CFDictionaryGetValueIfPresent(images, inFilename, &cached))
    return static_cast<CGImageRef>(const_cast<void *>(cached));
  const FSSpec *spec = indexedSpec(inFilename);
  if (spec == NULL) return NULL;
  CGImageRef image = makeImage(spec);
  CFDictionarySetValue(images, inFilename, image);
  return image;
}
