// Whole-file reads and atomic writes, shared by the property-list files and
// the other services.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "CFInternal.h"
#include "Files/RegularFile.h"

// Reads whole files through ReadRegularFile and replaces files by way of a temporary one, passing
// failures back as text. PlatformReadFile serves C++ callers with a fixed size limit, while
// PlatformFileCopyData takes the caller's limit and returns a status code and a data object. The
// read paths leave the choice of acceptable files to ReadRegularFile and only translate its
// result.
bool PlatformPathIsDirectory(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PlatformReadFile(const std::string &path, std::string *contents, std::string *reason) {
  std::string why;
  platform_files::FileResult result =
      platform_files::ReadRegularFile(path, platform_files::kMaxFileBytes, contents, &why);
  if (result == platform_files::FileResult::Read) return true;
  // These two results get their text from FileResultText, which is given the size limit; for other
  // failures the reader's own reason stands.
  if (result == platform_files::FileResult::NotRegular || result == platform_files::FileResult::TooLarge)
    why = platform_files::FileResultText(result, platform_files::kMaxFileBytes, why);
  if (reason) *reason = why;
  return false;
}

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
    // Only a missing file has its own code; every other read failure becomes ioErr, with the
    // detail in reason.
    return result == FileResult::Missing ? fnfErr : ioErr;
  }
  // CFDataCreate copies the bytes, so the local string may go away. An empty file gives an empty
  // data object, not an error.
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(contents.data()),
                                static_cast<CFIndex>(contents.size()));
  if (!data) {
    PlatformSetError(reason, "out of memory");
    return memFullErr;
  }
  *outData = data;
  return noErr;
}

bool PlatformWriteFileAtomically(const std::string &path, const std::string &bytes, std::string *reason) {
  // The temporary file lives beside the target so that rename stays on one
  // file system and replaces the target in one step.
  static unsigned long sequence = 0;
  // The process ID separates processes and the counter separates calls: for "a.plist" in process
  // 412 the first name is "a.plist.tmp.412.1". O_EXCL makes open fail if that name already exists.
  std::string temp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++sequence);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (reason) *reason = strerror(errno);
    return false;
  }
  // The error number comes in as an argument because close and unlink may overwrite errno before
  // strerror reads it.
  auto fail = [&](int err) {
    close(fd);
    unlink(temp.c_str());
    if (reason) *reason = strerror(err);
    return false;
  };
  if (PlatformFileWriteFails()) return fail(EIO);
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from done; an interrupted call
  // is simply repeated.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<size_t>(n);
  }
  // The contents are flushed before the rename, so the target name is not switched to data that
  // failed to reach the disk.
  if (fsync(fd) != 0) return fail(errno);
  // The descriptor must not be closed a second time, so from here on errors are cleaned up without
  // fail.
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    if (reason) *reason = strerror(err);
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    if (reason) *reason = strerror(err);
    return false;
  }
  return true;
}

void PlatformSetError(CFStringRef *errorString, const std::string &message) {
  if (!errorString) return;
  *errorString = PlatformCFStringCreateWithUTF8(message);
  // The strict conversion gives NULL for malformed UTF-8, which a message holding a path may
  // contain; the lossy one still yields readable text.
  if (!*errorString) *errorString = PlatformCFStringCreateWithUTF16(PlatformUTF8ToUTF16Lossy(message));
}
