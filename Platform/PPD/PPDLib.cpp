// The PPD library: opens the PPD file that the printer-information ticket
// names with libcups's parser, numbers its main keywords and reads their
// values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

// libcups marks its PPD parser deprecated in favour of IPP queries; a PPD
// file on disk is exactly what this library reads, so the warning does not
// apply here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include "CoreFoundation/CFInternal.h"
#include "PPDLib.h"
#include "Printing/TicketStore.h"

struct OpaquePPDContext {
  ppd_file_t *ppd = nullptr;
  struct MainKeyword {
    std::string name;
    std::vector<std::string> values;  // appearances in file order, or choice codes
  };
  std::vector<MainKeyword> keywords;
};

namespace {

const size_t kMaxKeywords = 0x7FFF;  // indexes are signed 16-bit

// Contexts handed out and not yet closed, so a stale or doubly closed
// context fails cleanly instead of touching freed memory.
std::mutex gContextsLock;
std::set<PPDContext> gContexts;

bool isLive(PPDContext ctx) {
  std::lock_guard<std::mutex> lock(gContextsLock);
  return ctx != nullptr && gContexts.count(ctx) != 0;
}

// Opens path with libcups.  On failure the status and, in *detail, the
// reason (the parser's message and line for a malformed file).
OSStatus openPPDFile(const char *path, ppd_file_t **out, std::string *detail) {
  // Look at the file first: libcups reports a missing file and an
  // unreadable one alike.
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    *detail = std::strerror(err);
    return (err == ENOENT || err == ENOTDIR) ? static_cast<OSStatus>(kPPDFileNotFoundErr)
                                             : static_cast<OSStatus>(kPPDFileUnreadableErr);
  }
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) {
    *detail = "not a regular file";
    return kPPDFileUnreadableErr;
  }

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

// Numbers the main keywords: plain keywords by first appearance, then the
// options that no plain keyword already named.
void indexKeywords(OpaquePPDContext *ctx) {
  std::map<std::string, size_t> byName;
  auto slotFor = [&](const char *name) -> OpaquePPDContext::MainKeyword * {
    auto it = byName.find(name);
    if (it != byName.end()) return &ctx->keywords[it->second];
    if (ctx->keywords.size() >= kMaxKeywords) return nullptr;
    byName[name] = ctx->keywords.size();
    ctx->keywords.push_back({name, {}});
    return &ctx->keywords.back();
  };
  ppd_file_t *ppd = ctx->ppd;
  for (int i = 0; i < ppd->num_attrs; ++i) {
    ppd_attr_t *attr = ppd->attrs[i];
    OpaquePPDContext::MainKeyword *slot = slotFor(attr->name);
    if (slot != nullptr) slot->values.push_back(attr->value != nullptr ? attr->value : "");
  }
  for (ppd_option_t *option = ppdFirstOption(ppd); option != nullptr; option = ppdNextOption(ppd)) {
    if (byName.count(option->keyword) != 0) continue;
    OpaquePPDContext::MainKeyword *slot = slotFor(option->keyword);
    if (slot == nullptr) break;
    for (int c = 0; c < option->num_choices; ++c)
      slot->values.push_back(option->choices[c].code != nullptr ? option->choices[c].code : "");
  }
}

}  // namespace

// Opens the PPD that the printer-information ticket names; see PPDLib.h.
extern "C" PLATFORM_API OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfo, PPDContext *ctx, FSSpec *spec) {
  if (ctx == nullptr) return paramErr;
  std::string path;
  OSStatus status = platform_printing::ticketStoreCopyString(printerInfo, kPMPPDFilePathKey, &path);
  if (status == kPMInvalidTicket) return status;
  if (status != noErr || path.empty()) return kPPDNoFilePathErr;

  ppd_file_t *ppd = nullptr;
  std::string detail;
  status = openPPDFile(path.c_str(), &ppd, &detail);
  if (status != noErr) return status;

  OpaquePPDContext *context = new (std::nothrow) OpaquePPDContext;
  if (context == nullptr) {
    ppdClose(ppd);
    return memFullErr;
  }
  context->ppd = ppd;
  indexKeywords(context);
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
  std::string name(reinterpret_cast<const char *>(keyword + 1), keyword[0]);
  for (size_t i = 0; i < ctx->keywords.size(); ++i)
    if (ctx->keywords[i].name == name) return static_cast<SInt16>(i);
  return -1;
}

// Copies a keyword's value into a length-prefixed buffer; see PPDLib.h.
extern "C" PLATFORM_API OSStatus ppdGetInvocationString(PPDContext ctx, SInt16 mainIndex, SInt16 optionIndex,
                                                        StringPtr buffer, SInt32 bufferSize) {
  if (buffer == nullptr || bufferSize < 1 || !isLive(ctx)) return paramErr;
  if (mainIndex < 0 || static_cast<size_t>(mainIndex) >= ctx->keywords.size()) return kPPDBadIndexErr;
  const auto &values = ctx->keywords[static_cast<size_t>(mainIndex)].values;
  if (optionIndex < 0 || static_cast<size_t>(optionIndex) >= values.size()) return kPPDBadIndexErr;
  const std::string &value = values[static_cast<size_t>(optionIndex)];
  size_t limit = static_cast<size_t>(bufferSize - 1);
  if (limit > 255) limit = 255;
  // A value in another encoding than UTF-8 (older PPDs use Latin-1) has no
  // characters to keep whole: it is cut at the limit itself.
  size_t length = PlatformUTF8IsValid(value.data(), value.size())
                      ? PlatformUTF8FitLength(value.data(), value.size(), limit + 1)
                      : std::min(value.size(), limit);
  buffer[0] = static_cast<unsigned char>(length);
  std::memcpy(buffer + 1, value.data(), length);
  return noErr;
}

// Closes a context and the parsed file it holds.
extern "C" PLATFORM_API OSStatus ppdCloseCompiledPPDFromTicket(PPDContext ctx, FSSpec *spec) {
  (void)spec;
  {
    std::lock_guard<std::mutex> lock(gContextsLock);
    if (ctx == nullptr || gContexts.erase(ctx) == 0) return paramErr;
  }
  ppdClose(ctx->ppd);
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

// Checks that a file opens as a PPD, with a message naming it on failure.
extern "C" PLATFORM_API OSStatus PlatformPPDCheckFile(const char *path, CFStringRef *error) {
  std::string line;
  OSStatus status;
  if (path == nullptr || *path == '\0') {
    status = kPPDNoFilePathErr;
    line = describeStatus(status);
  } else {
    ppd_file_t *ppd = nullptr;
    std::string detail;
    status = openPPDFile(path, &ppd, &detail);
    if (status == noErr) {
      ppdClose(ppd);
      return noErr;
    }
    line = std::string(path) + ": " + describeStatus(status);
    if (!detail.empty()) line += " (" + detail + ")";
  }
  PlatformSetError(error, line);
  return status;
}

#pragma GCC diagnostic pop
