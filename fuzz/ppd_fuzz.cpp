/*
 * ppd_fuzz.cpp - the PPD path as the pane takes it: the printer-information
 * ticket names a PPD file, the library opens it, the main keywords the
 * pane and the host read are looked up and their values fetched.
 *
 * A value that is fetched must be a length-prefixed string that fits the
 * buffer it was given; the host's compile must agree with the open.
 */
#include <stdint.h>
#include <string.h>

#include "CoreFoundation.h"
#include "FuzzSupport.h"
#include "PMPrinting.h"
#include "PPDLib.h"

/* Length-prefixed keyword names. */
static const unsigned char kManufacturer[] =
    "\x0C"
    "Manufacturer";
static const unsigned char kNickName[] =
    "\x08"
    "NickName";
static const unsigned char kModelName[] =
    "\x09"
    "ModelName";

static void readKeyword(PPDContext ppd, ConstStr255Param keyword, SInt32 bufferSize) {
  SInt16 index = ppdGetMainIndex(ppd, keyword);
  if (index < 0) return;
  unsigned char buffer[257];
  memset(buffer, 0xA5, sizeof buffer);
  OSStatus status = ppdGetInvocationString(ppd, index, 0, buffer, bufferSize);
  if (status != noErr) return;
  if ((SInt32)buffer[0] > bufferSize - 1) fuzzFail("a PPD value is longer than the buffer it was given");
  if (bufferSize < (SInt32)sizeof buffer && buffer[bufferSize] != 0xA5)
    fuzzFail("a PPD value was written past its buffer");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  std::string path = fuzzWriteScratchFile("printer.ppd", bytes, size);

  /* As the host does it: the PPD compiled once (one parse), the compiled
   * form in the printer-information ticket beside the path. */
  CFDataRef compiled = NULL;
  CFStringRef compileError = NULL;
  OSStatus checked = PlatformPPDCompileFile(path.c_str(), &compiled, &compileError);
  if (checked != noErr && compileError == NULL) fuzzFail("a PPD that does not compile came without a message");
  if (compileError != NULL) CFRelease(compileError);

  PMTicketRef printerInfo = 0;
  if (PlatformTicketCreate(&printerInfo) != noErr) {
    if (compiled != NULL) CFRelease(compiled);
    return 0;
  }
  const CFStringRef client = CFSTR("com.pmvendor.printingmanager");
  PMTicketSetCString(printerInfo, client, CFSTR(kPMPPDFilePathKey), path.c_str(), false);
  if (compiled != NULL) {
    PMTicketSetCFData(printerInfo, client, CFSTR(kPMCompiledPPDKey), compiled, false);
    CFRelease(compiled);
  }
  PPDContext ppd = NULL;
  FSSpec spec;
  OSStatus opened = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, &spec);
  if ((opened == noErr) != (checked == noErr)) fuzzFail("the host's compile and the library's open disagree");
  if (opened == noErr) {
    /* The pane's buffer is 256 bytes; a small one tests the cut. */
    readKeyword(ppd, kManufacturer, 256);
    readKeyword(ppd, kNickName, 256);
    readKeyword(ppd, kModelName, 5);
    readKeyword(ppd, kManufacturer, 1);
    if (ppdCloseCompiledPPDFromTicket(ppd, &spec) != noErr) fuzzFail("an open PPD does not close");
  }
  PlatformTicketRelease(printerInfo);
  return 0;
}
