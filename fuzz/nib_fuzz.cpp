/*
 * nib_fuzz.cpp - nib files: the property-list reader and the window
 * builder behind CreateWindowFromNib.
 *
 * The input is a nib file, optionally followed by a NUL byte and a
 * language's strings table over it (as a base nib and its table are
 * opened); both are written as files and opened.  Every window the nib
 * names (and the pane's own window names, which the plug-in looks up
 * whether or not the nib has them) is built, drawn, searched for the pane's
 * controls and disposed of.
 */
#include <stdint.h>
#include <string.h>

#include <vector>

#include "Controls.h"
#include "CoreFoundation.h"
#include "FuzzSupport.h"
#include "PlatformToolkit.h"

/* Control numbers the plug-in looks up, with its signature. */
static const SInt32 kLookedUpIDs[] = {50,  100, 101, 91,  92,  93,  200, 300, 202,  203,
                                      301, 302, 303, 304, 501, 502, 503, 505, 1000, 1001};

static void buildWindow(IBNibRef nib, CFStringRef name) {
  WindowRef window = NULL;
  OSStatus status = CreateWindowFromNib(nib, name, &window);
  if (status != noErr) {
    if (window != NULL) fuzzFail("a failed window build handed out a window");
    return;
  }
  if (window == NULL) fuzzFail("a window build succeeded without a window");
  for (SInt32 id : kLookedUpIDs) {
    ControlID controlID = {0x4F525661 /* 'ORVa' */, id};
    ControlRef control = NULL;
    if (GetControlByID(window, &controlID, &control) == noErr && control == NULL)
      fuzzFail("a control lookup succeeded without a control");
    if (control != NULL) {
      CFStringRef text = PlatformCopyControlDisplayText(control);
      if (text != NULL) CFRelease(text);
    }
  }
  ShowWindow(window);
  PlatformDrawWindow(window);
  DisposeWindow(window);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t inputSize) {
  const uint8_t *bytes = input;
  const uint8_t *end = static_cast<const uint8_t *>(memchr(input, 0, inputSize));
  size_t size = end != NULL ? (size_t)(end - input) : inputSize;
  std::string path = fuzzWriteScratchFile("Input.nib", bytes, size);
  std::string stringsPath;
  if (end != NULL) stringsPath = fuzzWriteScratchFile("Input.strings", end + 1, inputSize - size - 1);
  IBNibRef nib = NULL;
  if (PlatformCreateNibReferenceFromFiles(path.c_str(), end != NULL ? stringsPath.c_str() : NULL, &nib) != noErr) {
    if (nib != NULL) fuzzFail("a refused nib handed out a reference");
    return 0;
  }

  /* The window names the nib itself lists, read the way the builder reads
   * them: the "Windows" dictionary of the top-level dictionary. */
  std::vector<CFStringRef> names = {CFSTR("Window"), CFSTR("Accounting"), CFSTR("Tallybox"), CFSTR("Print")};
  CFDataRef data = CFDataCreate(NULL, bytes, (CFIndex)size);
  CFPropertyListRef plist = data != NULL ? CFPropertyListCreateFromXMLData(NULL, data, 0, NULL) : NULL;
  if (plist != NULL && CFGetTypeID(plist) == CFDictionaryGetTypeID()) {
    CFTypeRef windows = CFDictionaryGetValue((CFDictionaryRef)plist, CFSTR("Windows"));
    if (windows != NULL && CFGetTypeID(windows) == CFDictionaryGetTypeID()) {
      CFIndex count = CFDictionaryGetCount((CFDictionaryRef)windows);
      std::vector<const void *> keys((size_t)count), values((size_t)count);
      CFDictionaryGetKeysAndValues((CFDictionaryRef)windows, keys.data(), values.data());
      for (const void *key : keys)
        if (CFGetTypeID(key) == CFStringGetTypeID()) names.push_back((CFStringRef)key);
    }
  }
  for (CFStringRef name : names) buildWindow(nib, name);

  if (plist != NULL) CFRelease(plist);
  if (data != NULL) CFRelease(data);
  DisposeNibReference(nib);
  return 0;
}
