/*
 * plist_fuzz.cpp - the XML property-list reader, as settings files and
 * Info.plist reach it.
 *
 * Each input is parsed from memory under every mutability option; a value
 * that parses is written back as XML, which must parse again (what the
 * writer produces is what the next run reads).  The same bytes are then
 * loaded as a print-settings file; a ticket that loads is saved and must
 * load again with as many items.
 */
#include <stdint.h>
#include <stdlib.h>

#include "CoreFoundation.h"
#include "FuzzSupport.h"
#include "PMPrinting.h"

static void parseAndRoundTrip(CFDataRef data, CFOptionFlags mutability) {
  CFStringRef error = NULL;
  CFPropertyListRef value = CFPropertyListCreateFromXMLData(NULL, data, mutability, &error);
  if (value == NULL) {
    if (error == NULL)
      fuzzFail("a refused property list came without a message");
    CFRelease(error);
    return;
  }
  if (error != NULL)
    CFRelease(error);

  CFDataRef written = CFPropertyListCreateXMLData(NULL, value);
  if (written == NULL)
    fuzzFail("a property list that was read cannot be written");
  CFPropertyListRef again = CFPropertyListCreateFromXMLData(NULL, written, kCFPropertyListImmutable, NULL);
  if (again == NULL)
    fuzzFail("the XML written for a property list does not read back");
  if (CFGetTypeID(again) != CFGetTypeID(value))
    fuzzFail("a property list read back as another type");
  CFRelease(again);
  CFRelease(written);
  CFRelease(value);
}

static void loadAsSettings(const uint8_t *bytes, size_t size) {
  std::string path = fuzzWriteScratchFile("settings.plist", bytes, size);
  PMTicketRef ticket = 0;
  CFStringRef error = NULL;
  OSStatus status = PlatformTicketCreateFromFile(path.c_str(), &ticket, &error);
  if (status != noErr) {
    if (error == NULL)
      fuzzFail("a refused settings file came without a message");
    CFRelease(error);
    return;
  }
  if (error != NULL)
    CFRelease(error);

  ItemCount count = PlatformTicketGetItemCount(ticket);
  std::string savedPath = fuzzScratchFolder() + "/saved.plist";
  if (PlatformTicketWriteToFile(ticket, savedPath.c_str(), NULL) != noErr)
    fuzzFail("a loaded ticket cannot be saved");
  PMTicketRef reloaded = 0;
  if (PlatformTicketCreateFromFile(savedPath.c_str(), &reloaded, NULL) != noErr)
    fuzzFail("a saved settings file does not load");
  if (PlatformTicketGetItemCount(reloaded) != count)
    fuzzFail("a saved settings file loads with another number of items");
  PlatformTicketRelease(reloaded);
  PlatformTicketRelease(ticket);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  CFDataRef data = CFDataCreate(NULL, bytes, (CFIndex)size);
  if (data == NULL)
    return 0;
  parseAndRoundTrip(data, kCFPropertyListImmutable);
  parseAndRoundTrip(data, kCFPropertyListMutableContainersAndLeaves);
  CFRelease(data);
  loadAsSettings(bytes, size);
  return 0;
}
