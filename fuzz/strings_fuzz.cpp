/*
 * strings_fuzz.cpp - the .strings reader of localized tables.
 *
 * A table that parses must be a dictionary whose keys and values are all
 * strings, whatever the bytes were.
 */
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include "CoreFoundation.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  CFDataRef data = CFDataCreate(NULL, bytes, (CFIndex)size);
  if (data == NULL) return 0;
  CFStringRef error = NULL;
  CFDictionaryRef table = PlatformStringsTableCreateFromData(data, &error);
  CFRelease(data);
  if (table == NULL) {
    if (error == NULL) fuzzFail("a refused strings table came without a message");
    CFRelease(error);
    return 0;
  }
  if (error != NULL) CFRelease(error);
  if (CFGetTypeID(table) != CFDictionaryGetTypeID()) fuzzFail("a strings table is not a dictionary");
  CFIndex count = CFDictionaryGetCount(table);
  std::vector<const void *> keys((size_t)count), values((size_t)count);
  CFDictionaryGetKeysAndValues(table, keys.data(), values.data());
  for (CFIndex i = 0; i < count; i++) {
    if (CFGetTypeID(keys[(size_t)i]) != CFStringGetTypeID() || CFGetTypeID(values[(size_t)i]) != CFStringGetTypeID())
      fuzzFail("a strings table holds something other than strings");
    char *utf8 = PlatformStringCopyUTF8((CFStringRef)values[(size_t)i]);
    free(utf8);
  }
  CFRelease(table);
  return 0;
}
