// Whole-file reads and atomic writes, shared by the property-list files and
// the other services.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "CFInternal.h"

bool PlatformPathIsDirectory(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// What a whole-file read met.
enum class ReadResult { Read, Missing, NotRegular, TooLarge, OpenFailed, ReadFailed };

// Reads the whole of a regular file of at most maxBytes (negative: any
// size).  It is opened without blocking and checked before it is read, so
// a FIFO or a device is refused, never waited for.  *reason gets the
// strerror text of a failed open or read.
ReadResult readRegularFile(const std::string &path, long maxBytes, std::string *contents, std::string *reason) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (reason) *reason = strerror(err);
    return err == ENOENT ? ReadResult::Missing : ReadResult::OpenFailed;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return ReadResult::NotRegular;
  }
  if (maxBytes >= 0 && info.st_size > maxBytes) {
    close(fd);
    return ReadResult::TooLarge;
  }
  std::string data;
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      if (reason) *reason = strerror(err);
      return ReadResult::ReadFailed;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
    if (maxBytes >= 0 && static_cast<long>(data.size()) > maxBytes) {
      close(fd);
      return ReadResult::TooLarge;
    }
  }
  close(fd);
  if (contents) *contents = std::move(data);
  return ReadResult::Read;
}

}  // namespace

bool PlatformReadFile(const std::string &path, std::string *contents, std::string *reason) {
  std::string why;
  switch (readRegularFile(path, -1, contents, &why)) {
    case ReadResult::Read:
      return true;
    case ReadResult::NotRegular:
      why = "not a regular file";
      break;
    case ReadResult::Missing:
    case ReadResult::TooLarge:
    case ReadResult::OpenFailed:
    case ReadResult::ReadFailed:
      break;
  }
  if (reason) *reason = why;
  return false;
}

extern "C" OSStatus PlatformFileCopyData(const char *path, long maxBytes, CFDataRef *outData, CFStringRef *reason) {
  if (!path || !outData) {
    PlatformSetError(reason, "no file named");
    return paramErr;
  }
  std::string contents, why;
  switch (readRegularFile(path, maxBytes, &contents, &why)) {
    case ReadResult::Read:
      break;
    case ReadResult::Missing:
      PlatformSetError(reason, "cannot open: " + why);
      return fnfErr;
    case ReadResult::NotRegular:
      PlatformSetError(reason, "not a regular file");
      return ioErr;
    case ReadResult::TooLarge:
      PlatformSetError(reason, "too large (more than " + std::to_string(maxBytes) + " bytes)");
      return ioErr;
    case ReadResult::OpenFailed:
      PlatformSetError(reason, "cannot open: " + why);
      return ioErr;
    case ReadResult::ReadFailed:
      PlatformSetError(reason, "cannot read: " + why);
      return ioErr;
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

bool PlatformWriteFileAtomically(const std::string &path, const std::string &bytes, std::string *reason) {
  // The temporary file lives beside the target so that rename stays on one
  // file system and replaces the target in one step.
  static unsigned long sequence = 0;
  std::string temp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(++sequence);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (reason) *reason = strerror(errno);
    return false;
  }
  auto fail = [&](int err) {
    close(fd);
    unlink(temp.c_str());
    if (reason) *reason = strerror(err);
    return false;
  };
  if (PlatformFileWriteFails()) return fail(EIO);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail(errno);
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
  if (!*errorString) *errorString = PlatformCFStringCreateWithUTF16(PlatformUTF8ToUTF16Lossy(message));
}
