/*
 * compiled_ppd_fuzz.cpp - a compiled PPD as the printer-information ticket
 * hands it to the pane: any bytes, their checksum made to match (so that
 * the checks behind it are what decides), checked by the host's
 * PlatformPPDCheckCompiled and opened by ppdOpenCompiledPPDFromTicket.
 *
 * The check and the open must agree; an open block gives every keyword's
 * values as length-prefixed strings that fit their buffers.
 */
#include <stdint.h>
#include <string.h>
#include <xxhash.h>

#include <vector>

#include "CoreFoundation.h"
#include "FuzzSupport.h"
#include "PMPrinting.h"
#include "PPDLib.h"

static const unsigned char kManufacturer[] =
    "\x0C"
    "Manufacturer";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  std::vector<uint8_t> block(bytes, bytes + size);
  if (block.size() >= 16) {
    uint64_t sum = XXH3_64bits(block.data() + 16, block.size() - 16);
    memcpy(block.data() + 8, &sum, sizeof sum);
  }
  OSStatus checked = PlatformPPDCheckCompiled(block.data(), CFIndex(block.size()), NULL);

  CFDataRef data = CFDataCreate(NULL, block.data(), CFIndex(block.size()));
  PMTicketRef printerInfo = 0;
  if (data == NULL || PlatformTicketCreate(&printerInfo) != noErr) {
    if (data != NULL) CFRelease(data);
    return 0;
  }
  PMTicketSetCFData(printerInfo, CFSTR("com.pmvendor.printingmanager"), CFSTR(kPMCompiledPPDKey), data, false);
  CFRelease(data);
  PPDContext ppd = NULL;
  OSStatus opened = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, NULL);
  if ((opened == noErr) != (checked == noErr)) fuzzFail("the host's check and the library's open disagree");
  if (opened == noErr) {
    ppdGetMainIndex(ppd, kManufacturer);
    // Every keyword and a few values of each, into buffers of two sizes.
    for (SInt16 index = 0; index < 64; ++index) {
      for (SInt16 option = 0; option < 4; ++option) {
        for (SInt32 bufferSize : {256, 3}) {
          unsigned char buffer[257];
          memset(buffer, 0xA5, sizeof buffer);
          if (ppdGetInvocationString(ppd, index, option, buffer, bufferSize) != noErr) continue;
          if ((SInt32)buffer[0] > bufferSize - 1) fuzzFail("a value is longer than the buffer it was given");
          if (buffer[bufferSize] != 0xA5) fuzzFail("a value was written past its buffer");
        }
      }
    }
    if (ppdCloseCompiledPPDFromTicket(ppd, NULL) != noErr) fuzzFail("an open compiled PPD does not close");
  }
  PlatformTicketRelease(printerInfo);
  return 0;
}
