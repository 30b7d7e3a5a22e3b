// The PPD library: compiles a PPD file (one parse by libcups) into the
// compiled form that the printer-information ticket carries, opens that
// form in place and reads the values of its main keywords.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// libcups marks its PPD parser deprecated in favour of IPP queries; a PPD
// file on disk is exactly what this library reads, so the warning does not
// apply here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include "CoreFoundation/CFInternal.h"
#include "Files/RegularFile.h"
#include "Libcups/LibcupsOnDemand.h"
#include "PPD/CompiledPPD.h"
#include "PPD/PPDOptions.h"
#include "PPDLib.h"
#include "Printing/TicketStore.h"

struct OpaquePPDContext {
  CFDataRef compiled = nullptr;  // retained; the view reads it in place
  platform_ppd::CompiledView view;
};

namespace {

using platform_ppd::MainKeyword;

// Contexts handed out and not yet closed, so a stale or doubly closed
// context fails cleanly instead of touching freed memory.
std::mutex gContextsLock;
std::set<PPDContext> gContexts;

// How many times libcups has parsed a PPD in this process.
std::atomic<unsigned long> gParses{0};

bool isLive(PPDContext ctx) {
  std::lock_guard<std::mutex> lock(gContextsLock);
  return ctx != nullptr && gContexts.count(ctx) != 0;
}

const long kMaxPPDBytes = kPlatformPPDMaxFileBytes;

// Opens path with libcups.  On failure the status and, in *detail, the
// reason (the parser's message and line for a malformed file).
OSStatus openPPDFile(const char *path, ppd_file_t **out, std::string *detail) {
  // Look at the file first, without waiting on a FIFO: libcups reports a
  // missing file and an unreadable one alike, and would read a device or
  // a file of any size.
  platform_files::FileResult result;
  std::string reason;
  int fd = platform_files::OpenRegularFile(path, kMaxPPDBytes, &result, &reason);
  if (fd < 0) {
    bool openFailed = result == platform_files::FileResult::Missing || result == platform_files::FileResult::OpenFailed;
    bool missing = openFailed && (errno == ENOENT || errno == ENOTDIR);
    *detail = openFailed ? reason : platform_files::FileResultText(result, kMaxPPDBytes, reason);
    return missing ? static_cast<OSStatus>(kPPDFileNotFoundErr) : static_cast<OSStatus>(kPPDFileUnreadableErr);
  }
  close(fd);

  if (!libcupsLoad(detail)) return kPPDFileUnreadableErr;
  ++gParses;
  ppd_file_t *ppd = ppdOpenFile(path);
  if (ppd == nullptr) {
    int line = 0;
    ppd_status_t why = ppdLastError(&line);
    *detail = ppdErrorString(why);
    if (line > 0) *detail += " on line " + std::to_string(line);
    if (why == PPD_ALLOC_ERROR) return memFullErr;
    if (why == PPD_FILE_OPEN_ERROR) return kPPDFileUnreadableErr;
    return kPPDNotAPPDErr;
  }
  *out = ppd;
  return noErr;
}

// The main keywords of a parsed PPD: plain keywords by first appearance,
// then the options that no plain keyword already named.
std::vector<MainKeyword> mainKeywords(ppd_file_t *ppd) {
  std::vector<MainKeyword> keywords;
  std::unordered_map<std::string_view, size_t> byName;
  auto slotFor = [&](const char *name) -> MainKeyword * {
    auto it = byName.find(name);
    if (it != byName.end()) return &keywords[it->second];
    if (keywords.size() >= platform_ppd::kMaxMainKeywords) return nullptr;
    byName.emplace(name, keywords.size());
    keywords.push_back({name, {}});
    return &keywords.back();
  };
  // Appearances of one keyword mostly come one after another (thousands of
  // "UIConstraints" in a large PPD): the last one's slot is tried first.
  std::size_t last = 0;
  for (int i = 0; i < ppd->num_attrs; ++i) {
    ppd_attr_t *attr = ppd->attrs[i];
    MainKeyword *slot = !keywords.empty() && keywords[last].name == attr->name ? &keywords[last] : slotFor(attr->name);
    if (slot == nullptr) continue;
    last = std::size_t(slot - keywords.data());
    slot->values.push_back(attr->value != nullptr ? attr->value : "");
  }
  for (ppd_option_t *option = ppdFirstOption(ppd); option != nullptr; option = ppdNextOption(ppd)) {
    if (byName.count(option->keyword) != 0) continue;
    MainKeyword *slot = slotFor(option->keyword);
    if (slot == nullptr) break;
    for (int c = 0; c < option->num_choices; ++c)
      slot->values.push_back(option->choices[c].code != nullptr ? option->choices[c].code : "");
  }
  return keywords;
}

// True when the PPD kept translations ("*fr.Translation", "*fr.Duplex"):
// libcups's parse keeps those of the language of messages alone, so a PPD
// without any is as ppdLocalize would leave it, and its lookups are saved.
bool hasTranslations(ppd_file_t *ppd) {
  for (int i = 0; i < ppd->num_attrs; ++i) {
    const char *name = ppd->attrs[i]->name;
    std::size_t length = std::strlen(name);
    if ((length > 2 && name[2] == '.') || (length > 5 && name[2] == '_' && name[5] == '.')) return true;
  }
  return false;
}

// Parses the PPD at path once and compiles it into a new data object: its
// main keywords, and its UI options with their texts in the language of
// messages (ppdLocalize) and their defaults as ppdMarkDefaults marks them.
OSStatus compileFile(const char *path, CFDataRef *out, std::string *detail) {
  ppd_file_t *ppd = nullptr;
  OSStatus status = openPPDFile(path, &ppd, detail);
  if (status != noErr) return status;
  if (hasTranslations(ppd)) ppdLocalize(ppd);
  platform_ppd::OptionsSource options;
  platform_ppd::collectOptions(ppd, &options);
  std::vector<std::uint8_t> block;
  bool built = platform_ppd::compiledBuild(mainKeywords(ppd), options, &block);
  ppdClose(ppd);
  if (!built) {
    *detail = "too large to compile";
    return kPPDNotAPPDErr;
  }
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, block.data(), static_cast<CFIndex>(block.size()));
  if (data == nullptr) return memFullErr;
  *out = data;
  return noErr;
}

}  // namespace

// Opens the compiled PPD that the printer-information ticket holds (or
// compiles the PPD file it names); see PPDLib.h.
extern "C" PLATFORM_API OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfo, PPDContext *ctx, FSSpec *spec) {
  if (ctx == nullptr) return paramErr;
  CFDataRef compiled = nullptr;
  OSStatus status = platform_printing::ticketStoreCopyData(printerInfo, kPMCompiledPPDKey, &compiled);
  if (status == kPMInvalidTicket) return status;
  if (status == kPMInvalidValue) return kPPDBadCompiledErr;
  if (status != noErr) {
    // No compiled PPD: a printing system that only names the file.
    std::string path;
    status = platform_printing::ticketStoreCopyString(printerInfo, kPMPPDFilePathKey, &path);
    if (status != noErr || path.empty()) return kPPDNoFilePathErr;
    std::string detail;
    status = compileFile(path.c_str(), &compiled, &detail);
    if (status != noErr) return status;
  }

  OpaquePPDContext *context = new (std::nothrow) OpaquePPDContext;
  if (context == nullptr) {
    CFRelease(compiled);
    return memFullErr;
  }
  std::string reason;
  if (!context->view.check(CFDataGetBytePtr(compiled), static_cast<size_t>(CFDataGetLength(compiled)), &reason)) {
    delete context;
    CFRelease(compiled);
    return kPPDBadCompiledErr;
  }
  context->compiled = compiled;
  {
    std::lock_guard<std::mutex> lock(gContextsLock);
    gContexts.insert(context);
  }
#ifdef PLATFORM_PPDLIB_HAVE_FSSPEC
  if (spec != nullptr) std::memset(spec, 0, sizeof(FSSpec));
#else
  (void)spec;
#endif
  *ctx = context;
  return noErr;
}

// The index of a main keyword given as a length-prefixed string.
extern "C" PLATFORM_API SInt16 ppdGetMainIndex(PPDContext ctx, ConstStr255Param keyword) {
  if (keyword == nullptr || !isLive(ctx)) return -1;
  long index = ctx->view.find(reinterpret_cast<const char *>(keyword + 1), keyword[0]);
  return index < 0 ? SInt16(-1) : static_cast<SInt16>(index);
}

// Copies a keyword's value into a length-prefixed buffer; see PPDLib.h.
extern "C" PLATFORM_API OSStatus ppdGetInvocationString(PPDContext ctx, SInt16 mainIndex, SInt16 optionIndex,
                                                        StringPtr buffer, SInt32 bufferSize) {
  if (buffer == nullptr || bufferSize < 1 || !isLive(ctx)) return paramErr;
  if (mainIndex < 0 || static_cast<size_t>(mainIndex) >= ctx->view.keywordCount()) return kPPDBadIndexErr;
  size_t main = static_cast<size_t>(mainIndex);
  if (optionIndex < 0 || static_cast<size_t>(optionIndex) >= ctx->view.valueCount(main)) return kPPDBadIndexErr;
  const char *value = nullptr;
  size_t valueLength = 0;
  ctx->view.value(main, static_cast<size_t>(optionIndex), &value, &valueLength);
  size_t limit = static_cast<size_t>(bufferSize - 1);
  if (limit > 255) limit = 255;
  // A value in another encoding than UTF-8 (older PPDs use Latin-1) has no
  // characters to keep whole: it is cut at the limit itself.
  size_t length = PlatformUTF8IsValid(value, valueLength) ? PlatformUTF8FitLength(value, valueLength, limit + 1)
                                                          : std::min(valueLength, limit);
  buffer[0] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(buffer + 1, value, length);
  return noErr;
}

// Closes a context and lets go of the compiled PPD it reads.
extern "C" PLATFORM_API OSStatus ppdCloseCompiledPPDFromTicket(PPDContext ctx, FSSpec *spec) {
  (void)spec;
  {
    std::lock_guard<std::mutex> lock(gContextsLock);
    if (ctx == nullptr || gContexts.erase(ctx) == 0) return paramErr;
  }
  CFRelease(ctx->compiled);
  delete ctx;
  return noErr;
}

namespace {

std::string describeStatus(OSStatus status) {
  switch (status) {
    case noErr:
      return "no error";
    case kPPDNoFilePathErr:
      return "the printer information names no PPD file";
    case kPPDFileNotFoundErr:
      return "the PPD file does not exist";
    case kPPDFileUnreadableErr:
      return "the PPD file cannot be read";
    case kPPDNotAPPDErr:
      return "the file is not a PPD";
    case kPPDBadIndexErr:
      return "no such PPD keyword or option";
    case kPPDBadCompiledErr:
      return "the compiled PPD is damaged";
    case kPMInvalidTicket:
      return "no printer-information ticket";
    case memFullErr:
      return "out of memory while reading the PPD";
    case paramErr:
      return "bad argument to the PPD library";
    default:
      return "PPD library error " + std::to_string(status);
  }
}

}  // namespace

// A one-line text for a PPD library status; the caller releases it.
extern "C" PLATFORM_API CFStringRef PlatformPPDCopyErrorString(OSStatus status) {
  return PlatformCFStringCreateWithUTF8(describeStatus(status));
}

namespace {

// The message of a failed compile or check of the file at path.
std::string fileMessage(const char *path, OSStatus status, const std::string &detail) {
  std::string line = std::string(path) + ": " + describeStatus(status);
  if (!detail.empty()) line += " (" + detail + ")";
  return line;
}

}  // namespace

// Compiles the PPD at path, with a message naming it on failure.
extern "C" PLATFORM_API OSStatus PlatformPPDCompileFile(const char *path, CFDataRef *compiled, CFStringRef *error) {
  if (compiled == nullptr) return paramErr;
  if (path == nullptr || *path == '\0') {
    PlatformSetError(error, describeStatus(kPPDNoFilePathErr));
    return kPPDNoFilePathErr;
  }
  std::string detail;
  OSStatus status = compileFile(path, compiled, &detail);
  if (status != noErr) PlatformSetError(error, fileMessage(path, status, detail));
  return status;
}

// Checks that a file opens as a PPD, with a message naming it on failure.
extern "C" PLATFORM_API OSStatus PlatformPPDCheckFile(const char *path, CFStringRef *error) {
  CFDataRef compiled = nullptr;
  OSStatus status = PlatformPPDCompileFile(path, &compiled, error);
  if (compiled != nullptr) CFRelease(compiled);
  return status;
}

// Checks a compiled PPD from outside the platform (a cache file's).
extern "C" PLATFORM_API OSStatus PlatformPPDCheckCompiled(const UInt8 *bytes, CFIndex length, CFStringRef *error) {
  platform_ppd::CompiledView view;
  std::string reason;
  if (length < 0 || !view.check(bytes, static_cast<size_t>(length), &reason, true)) {
    PlatformSetError(error, length < 0 ? std::string("a negative length") : reason);
    return kPPDBadCompiledErr;
  }
  return noErr;
}

// The number of libcups parses so far: the test seam of PPDLib.h.
extern "C" PLATFORM_API unsigned long PlatformPPDGetParseCount(void) { return gParses.load(); }

#pragma GCC diagnostic pop
