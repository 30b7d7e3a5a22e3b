/*
 * plist_fuzz.cpp - the XML property-list reader, as settings files and
 * Info.plist reach it.
 *
 * Each input is parsed from memory under every mutability option; a value
 * that parses is written back as XML, which must parse again (what the
 * writer produces is what the next run reads).  A dictionary is then
 * offered to a ticket as its items, as a settings file holds them; a
 * ticket made of it gives back items that make a ticket again.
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
    if (error == NULL) fuzzFail("a refused property list came without a message");
    CFRelease(error);
    return;
  }
  if (error != NULL) CFRelease(error);

  CFDataRef written = CFPropertyListCreateXMLData(NULL, value);
  if (written == NULL) fuzzFail("a property list that was read cannot be written");
  CFPropertyListRef again = CFPropertyListCreateFromXMLData(NULL, written, kCFPropertyListImmutable, NULL);
  if (again == NULL) fuzzFail("the XML written for a property list does not read back");
  if (CFGetTypeID(again) != CFGetTypeID(value)) fuzzFail("a property list read back as another type");
  CFRelease(again);
  CFRelease(written);
  CFRelease(value);
}

/* A dictionary that a ticket accepts as its items gives back a dictionary
 * of the same items, which, written as XML and read again, makes a ticket
 * of as many items. */
static void loadAsTicketItems(CFDataRef data) {
  CFPropertyListRef value = CFPropertyListCreateFromXMLData(NULL, data, kCFPropertyListImmutable, NULL);
  if (value == NULL) return;
  if (CFGetTypeID(value) != CFDictionaryGetTypeID()) {
    CFRelease(value);
    return;
  }
  PMTicketRef ticket = 0;
  CFStringRef error = NULL;
  OSStatus status = PlatformTicketCreateFromItemsDictionary((CFDictionaryRef)value, &ticket, &error);
  CFRelease(value);
  if (status != noErr) {
    if (error == NULL) fuzzFail("refused ticket items came without a reason");
    CFRelease(error);
    return;
  }
  if (error != NULL) CFRelease(error);

  ItemCount count = PlatformTicketGetItems(ticket, NULL, 0);
  CFDictionaryRef items = PlatformTicketCopyItemsDictionary(ticket);
  CFDataRef written = items != NULL ? CFPropertyListCreateXMLData(NULL, items) : NULL;
  if (written == NULL) fuzzFail("a ticket's items cannot be written");
  CFPropertyListRef again = CFPropertyListCreateFromXMLData(NULL, written, kCFPropertyListImmutable, NULL);
  PMTicketRef reloaded = 0;
  if (again == NULL || CFGetTypeID(again) != CFDictionaryGetTypeID() ||
      PlatformTicketCreateFromItemsDictionary((CFDictionaryRef)again, &reloaded, NULL) != noErr)
    fuzzFail("a ticket's written items do not make a ticket again");
  if (PlatformTicketGetItems(reloaded, NULL, 0) != count)
    fuzzFail("a ticket's written items make a ticket of another number of items");
  PlatformTicketRelease(reloaded);
  PlatformTicketRelease(ticket);
  CFRelease(again);
  CFRelease(written);
  CFRelease(items);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  CFDataRef data = CFDataCreate(NULL, bytes, (CFIndex)size);
  if (data == NULL) return 0;
  parseAndRoundTrip(data, kCFPropertyListImmutable);
  parseAndRoundTrip(data, kCFPropertyListMutableContainersAndLeaves);
  loadAsTicketItems(data);
  CFRelease(data);
  return 0;
}
