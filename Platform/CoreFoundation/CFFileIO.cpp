// Whole-file reads, shared by the property-list files and the other
// services.  The platform writes no files: the host's files are written by
// its own atomic writer (Host/HostFiles.h), mode 0600 from the first byte.
#include <sys/stat.h>

#include "CFInternal.h"
#include "Files/RegularFile.h"

bool PlatformPathIsDirectory(const std::string &path) {
  struct stat info;
  // A failed stat ends the test before the unfilled info is read, so a path that cannot be
  // examined gives false, just as a plain file does.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PlatformReadFile(const std::string &path, std::string *contents, std::string *reason) {
  std::string why;
  platform_files::FileResult result =
      platform_files::ReadRegularFile(path, platform_files::kMaxFileBytes, contents, &why);
  if (result == platform_files::FileResult::Read) return true;
  // These two outcomes get their text from the result and the size limit; any other failure keeps
  // the text the reader left in why.
  if (result == platform_files::FileResult::NotRegular || result == platform_files::FileResult::TooLarge)
    why = platform_files::FileResultText(result, platform_files::kMaxFileBytes, why);
  if (reason) *reason = why;
  return false;
}

// On noErr the caller owns *outData; on every failure it is left unwritten, so the status must be
// checked first.
extern "C" OSStatus PlatformFileCopyData(const char *path, long maxBytes, CFDataRef *outData, CFStringRef *reason) {
  using platform_files::FileResult;
  if (!path || !outData) {
    PlatformSetError(reason, "no file named");
    return paramErr;
  }
  std::string contents, why;
  FileResult result = platform_files::ReadRegularFile(path, maxBytes, &contents, &why);
  if (result != FileResult::Read) {
    PlatformSetError(reason, platform_files::FileResultText(result, maxBytes, why));
    // Only a missing file gives fnfErr; one that is too large gives ioErr, and the reason text
    // tells such cases apart.
    return result == FileResult::Missing ? fnfErr : ioErr;
  }
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(contents.data()),
                                static_cast<CFIndex>(contents.size()));
  if (!data) {
    PlatformSetError(reason, "out of memory");
    return memFullErr;
  }
  *outData = data;
  return noErr;
}

void PlatformSetError(CFStringRef *errorString, const std::string &message) {
  if (!errorString) return;
  *errorString = PlatformCFStringCreateWithUTF8(message);
  // The strict conversion gives NULL for malformed UTF-8, such as a message holding a stray 0xFF
  // byte; the retry stores U+FFFD there instead. The result can still be NULL when allocation
  // fails.
  if (!*errorString) *errorString = PlatformCFStringCreateWithUTF16(PlatformUTF8ToUTF16Lossy(message));
}
