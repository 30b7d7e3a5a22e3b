/*
 * compiled_ppd_fuzz.cpp - a compiled PPD as the printer-information ticket
 * hands it to the pane: any bytes, both their checksums made to match (so
 * that the checks behind them are what decides), checked by the host's
 * PlatformPPDCheckCompiled, opened by ppdOpenCompiledPPDFromTicket and, for
 * the UI options (which check only the header and their own section), by
 * PlatformPPDOptionsOpen.
 *
 * The host's check and the pane's open (both of the main keywords) must
 * agree; an open block gives every keyword's values as
 * length-prefixed strings that fit their buffers, and options that open
 * give every group, option,
 * choice, custom parameter and constraint inside the block; a marking of
 * its choices evaluates its constraints.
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

// Fails when text does not lie inside the block of size bytes.
static void inside(PlatformPPDText text, const uint8_t *block, size_t size) {
  if (text.length == 0) return;
  const uint8_t *start = (const uint8_t *)text.bytes;
  if (start < block || start > block + size || text.length > (size_t)(block + size - start))
    fuzzFail("a text outside the block");
}

// Reads every part of the UI options, then marks each option's choices in
// turn and asks for the conflicts.
static void readOptions(PlatformPPDOptionsRef options, const uint8_t *block, size_t size) {
  inside(PlatformPPDOptionsGetLanguage(options), block, size);
  const UInt32 groups = PlatformPPDOptionsGetGroupCount(options), count = PlatformPPDOptionsGetOptionCount(options);
  for (UInt32 g = 0; g < groups; ++g) {
    PlatformPPDGroup group;
    if (!PlatformPPDOptionsGetGroup(options, g, &group)) fuzzFail("a group in range is not read");
    if (group.firstOption > count || group.optionCount > count - group.firstOption)
      fuzzFail("a group's options out of range");
    inside(group.name, block, size);
    inside(group.text, block, size);
  }
  PlatformPPDMarkingRef marking = PlatformPPDMarkingCreate(options);
  UInt32 marks = 0;
  for (UInt32 o = 0; o < count; ++o) {
    PlatformPPDOption option;
    if (!PlatformPPDOptionsGetOption(options, o, &option)) fuzzFail("an option in range is not read");
    if (option.group >= groups) fuzzFail("an option of no group");
    if (option.defaultChoice >= (SInt32)option.choiceCount) fuzzFail("a default past the choices");
    inside(option.keyword, block, size);
    inside(option.text, block, size);
    inside(option.defaultKeyword, block, size);
    for (UInt32 c = 0; c < option.choiceCount; ++c) {
      PlatformPPDChoice choice;
      if (!PlatformPPDOptionsGetChoice(options, o, c, &choice)) fuzzFail("a choice in range is not read");
      inside(choice.keyword, block, size);
      inside(choice.text, block, size);
      if (marking != NULL && marks < 64) {
        ++marks;
        PlatformPPDOptionChoice pairs[8];
        PlatformPPDMarkingCopyConflictingChoices(marking, o, c, pairs, 8);
        char keyword[64];
        size_t length = choice.keyword.length < sizeof keyword - 1 ? choice.keyword.length : sizeof keyword - 1;
        memcpy(keyword, choice.keyword.bytes, length);
        keyword[length] = '\0';
        PlatformPPDMarkingMark(marking, o, keyword);
        UInt32 found[8];
        PlatformPPDMarkingCopyConflicts(marking, -1, -1, found, 8);
      }
    }
    for (UInt32 p = 0; p < option.paramCount; ++p) {
      PlatformPPDCustomParam param;
      if (!PlatformPPDOptionsGetCustomParam(options, o, p, &param)) fuzzFail("a parameter in range is not read");
      inside(param.name, block, size);
      inside(param.text, block, size);
    }
  }
  for (UInt32 k = 0; k < PlatformPPDOptionsGetConstraintCount(options); ++k) {
    inside(PlatformPPDOptionsGetConstraintResolver(options, k), block, size);
    for (UInt32 m = 0; m < PlatformPPDOptionsGetConstraintMemberCount(options, k); ++m) {
      UInt32 option;
      SInt32 choice;
      if (!PlatformPPDOptionsGetConstraintMember(options, k, m, &option, &choice) || option >= count)
        fuzzFail("a constraint's member out of range");
    }
  }
  PlatformPPDMarkingRelease(marking);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  std::vector<uint8_t> block(bytes, bytes + size);
  // Both checksums resealed (CompiledPPD.h): the options section's, seeded
  // with the header's words that lay it out, then the main one over the
  // header and the main section.
  if (block.size() >= 96) {
    uint32_t optionsAt;
    memcpy(&optionsAt, block.data() + 40, sizeof optionsAt);
    if (optionsAt >= 96 && optionsAt <= block.size()) {
      uint64_t layout = XXH3_64bits(block.data() + 56, 40) ^ (uint64_t(optionsAt) << 32 | uint64_t(block.size()));
      uint64_t sum = XXH3_64bits_withSeed(block.data() + optionsAt, block.size() - optionsAt, layout);
      memcpy(block.data() + 48, &sum, sizeof sum);
      sum = XXH3_64bits(block.data() + 16, optionsAt - 16);
      memcpy(block.data() + 8, &sum, sizeof sum);
    }
  }
  OSStatus checked = PlatformPPDCheckCompiled(block.data(), CFIndex(block.size()), NULL);

  CFDataRef data = CFDataCreate(NULL, block.data(), CFIndex(block.size()));
  PMTicketRef printerInfo = 0;
  if (data == NULL || PlatformTicketCreate(&printerInfo) != noErr) {
    if (data != NULL) CFRelease(data);
    return 0;
  }
  PMTicketSetCFData(printerInfo, CFSTR("com.pmvendor.printingmanager"), CFSTR(kPMCompiledPPDKey), data, false);
  PlatformPPDOptionsRef options = NULL;
  OSStatus optionsOpened = PlatformPPDOptionsOpen(data, &options, NULL);
  // The options' open checks the header and the options section alone, the
  // host's check the main section as well: they need not agree, and options
  // that open are read below, every part inside the block.
  if (optionsOpened == noErr) readOptions(options, CFDataGetBytePtr(data), size_t(CFDataGetLength(data)));
  PlatformPPDOptionsClose(options);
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
