/*
 * ppd_cache_fuzz.cpp - an entry of the cache of compiled PPDs, as the host
 * finds it in the user's cache folder: any bytes, as the entry of the
 * example Orvane PPD, read by HostPPDCache::cached.
 *
 * An entry that is taken must give exactly the compiled form of that PPD:
 * a damaged entry, another PPD's, or one PPD's header before another's
 * compiled block (a splice) is never taken.  The PPD lives at a fixed path
 * with a fixed modification time and the language of messages is C, so that
 * the seeds (entries made from it) are entries of this PPD in every run.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "CoreFoundation.h"
#include "FuzzSupport.h"
#include "HostPPDCache.h"
#include "PPDLib.h"

namespace {

const char kFolder[] = "/tmp/print-dialog-ppd-cache-fuzz";

struct Fixture {
  std::string ppd = std::string(kFolder) + "/orvane.ppd";
  std::string cache = std::string(kFolder) + "/cache";
  std::string compiled;  // the PPD's compiled form, made fresh

  Fixture() {
    // Entries are of a language of messages as well: the seeds' is C.
    setenv("LC_MESSAGES", "C", 1);
    mkdir(kFolder, 0700);
    std::ifstream in(std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::ofstream(ppd, std::ios::binary | std::ios::trunc) << bytes.str();
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    if (utimensat(AT_FDCWD, ppd.c_str(), times, 0) != 0) fuzzFail("cannot set the PPD's time");
    CFDataRef made = NULL;
    CFStringRef message = NULL;
    if (PlatformPPDCompileFile(ppd.c_str(), &made, &message) != noErr) fuzzFail("the example PPD does not compile");
    if (message) CFRelease(message);
    compiled.assign(reinterpret_cast<const char *>(CFDataGetBytePtr(made)), size_t(CFDataGetLength(made)));
    CFRelease(made);
    mkdir(cache.c_str(), 0700);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  static Fixture fixture;
  HostPPDCache cache(fixture.cache);
  std::string entry = cache.entryPath(fixture.ppd);
  {
    std::ofstream out(entry, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes), std::streamsize(size));
    if (!out) fuzzFail("cannot write the entry");
  }
  HostCompiledPPD taken;
  HostPPDSource seen;
  if (cache.cached(fixture.ppd, &taken, &seen)) {
    std::string got(reinterpret_cast<const char *>(CFDataGetBytePtr(taken.get())),
                    size_t(CFDataGetLength(taken.get())));
    if (got != fixture.compiled) fuzzFail("an entry gave another compiled PPD than its PPD's");
  }
  return 0;
}
