/*
 * settings_fuzz.cpp - the host's settings file and ticket file readers.
 *
 * The input is a settings file.  The parser and the loader must agree on
 * it, and a refusal comes with a reason.  A file that loads is saved for
 * one more printer the way a print saves it, and the file written must
 * read again with every printer it held, each with as many items, and the
 * new one: what the writer makes, the reader takes.  The same bytes are
 * also read as a --ticket-file, which either gives items or says why not.
 */
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "HostSettings.h"
#include "HostTicketFile.h"
#include "PMPrinting.h"

namespace {

std::map<std::string, ItemCount> itemCounts(const std::map<std::string, PMTicketRef> &printers) {
  std::map<std::string, ItemCount> counts;
  for (const auto &printer : printers) counts[printer.first] = PlatformTicketGetItems(printer.second, NULL, 0);
  return counts;
}

void releaseAll(std::map<std::string, PMTicketRef> *printers, PMTicketRef everyPrinter) {
  for (auto &printer : *printers) PlatformTicketRelease(printer.second);
  printers->clear();
  if (everyPrinter) PlatformTicketRelease(everyPrinter);
}

std::string readBack(const std::string &path) {
  FILE *file = fopen(path.c_str(), "rb");
  std::string bytes;
  if (file == NULL) return bytes;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
  fclose(file);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::map<std::string, PMTicketRef> printers;
  PMTicketRef everyPrinter = 0;
  std::string reason;
  bool parsed = hostParseSettingsFile(bytes, &printers, &everyPrinter, &reason);
  if (!parsed && reason.empty()) fuzzFail("a refused settings file came without a reason");
  std::map<std::string, ItemCount> before = itemCounts(printers);
  releaseAll(&printers, everyPrinter);

  std::string path = fuzzWriteScratchFile("settings.plist", data, size);
  {
    HostSettings settings;
    std::string error;
    bool loaded = settings.load(path, false, {}, &error);
    if (loaded != parsed) fuzzFail("the loader and the parser disagree on a settings file");
    if (loaded) {
      PMTicketRef saved = settings.saved("fuzz-new-printer", &error);
      if (saved == 0) fuzzFail("a loaded settings file gives no ticket for a new printer");
      if (!settings.commit("fuzz-new-printer", saved, &error)) fuzzFail("a loaded settings file cannot be saved");
      everyPrinter = 0;
      if (!hostParseSettingsFile(readBack(path), &printers, &everyPrinter, &reason))
        fuzzFail("the settings file written does not read again");
      std::map<std::string, ItemCount> after = itemCounts(printers);
      if (after.erase("fuzz-new-printer") != 1) fuzzFail("the saved printer is not in the file written");
      if (after != before) fuzzFail("saving one printer changed what the others hold");
      releaseAll(&printers, everyPrinter);
    }
  }

  std::string ticketFile = fuzzWriteScratchFile("ticket-file", data, size);
  std::vector<HostTicketOption> items;
  std::string warning, error;
  if (!hostReadTicketFile(ticketFile, &items, &warning, &error) && error.empty())
    fuzzFail("a refused ticket file came without a message");
  return 0;
}
