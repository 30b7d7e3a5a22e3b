// Host/Printers/HostKeptFeatures.cpp - a compiled PPD's options and
// defaults, read once for the run.
#include "HostKeptFeatures.h"

#include <mutex>

#include "HostPPDReader.h"

namespace {

// The defaults a dialog's choices start from (HostStartingChoices.h):
// media from DefaultPageSize, InputSlot from DefaultInputSlot, sides from
// the duplex option's default.
std::map<std::string, std::string> readDefaults(const HostCompiledPPD &compiled) {
  HostPPDReader ppd(compiled);
  std::map<std::string, std::string> defaults;
  std::string media = ppd.optionDefault("PageSize");
  if (!media.empty()) defaults["media"] = media;
  std::string slot = ppd.optionDefault("InputSlot");
  if (!slot.empty()) defaults["InputSlot"] = slot;
  std::string duplex = ppd.duplexOption();
  if (!duplex.empty()) {
    std::string sides = hostSidesOfDuplexChoice(ppd.value("Default" + duplex));
    if (!sides.empty()) defaults["sides"] = sides;
  }
  return defaults;
}

struct Kept {
  HostCompiledPPD compiled;  // held, so that its address stays its own
  std::shared_ptr<const HostFeatures> features;
  bool defaultsRead = false;
  std::map<std::string, std::string> defaults;
};

std::mutex gLock;
// Never freed: what it holds would otherwise be let go at the program's
// end, after the platform's own objects may be gone.
Kept *const gKept = new Kept[kHostKeptFeatures];
std::size_t gNext = 0;

// The entry of compiled, made (in the slot of the oldest) when there is
// none; with gLock held.
Kept &entryOf(const HostCompiledPPD &compiled) {
  for (std::size_t i = 0; i < kHostKeptFeatures; ++i)
    if (gKept[i].compiled.get() == compiled.get()) return gKept[i];
  Kept &slot = gKept[gNext];
  gNext = (gNext + 1) % kHostKeptFeatures;
  slot = Kept();
  slot.compiled = compiled;
  return slot;
}

}  // namespace

std::shared_ptr<const HostFeatures> hostKeptFeatures(const HostCompiledPPD &compiled) {
  if (!compiled) return std::make_shared<const HostFeatures>();
  {
    std::lock_guard<std::mutex> lock(gLock);
    for (std::size_t i = 0; i < kHostKeptFeatures; ++i)
      if (gKept[i].compiled.get() == compiled.get() && gKept[i].features) return gKept[i].features;
  }
  // Read outside the lock: another thread's dialog on another printer
  // does not wait for it.
  std::shared_ptr<const HostFeatures> made = std::make_shared<const HostFeatures>(compiled);
  std::lock_guard<std::mutex> lock(gLock);
  Kept &kept = entryOf(compiled);
  if (!kept.features) kept.features = made;
  return kept.features;
}

std::map<std::string, std::string> hostKeptChoiceDefaults(const HostCompiledPPD &compiled) {
  if (!compiled) return readDefaults(compiled);
  {
    std::lock_guard<std::mutex> lock(gLock);
    for (std::size_t i = 0; i < kHostKeptFeatures; ++i)
      if (gKept[i].compiled.get() == compiled.get() && gKept[i].defaultsRead) return gKept[i].defaults;
  }
  std::map<std::string, std::string> made = readDefaults(compiled);
  std::lock_guard<std::mutex> lock(gLock);
  Kept &kept = entryOf(compiled);
  if (!kept.defaultsRead) {
    kept.defaults = made;
    kept.defaultsRead = true;
  }
  return kept.defaults;
}
