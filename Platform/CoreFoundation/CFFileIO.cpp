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

bool PlatformReadFile(const std::string &path, std::string *contents, std::string *reason) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(fd);
    if (reason) *reason = strerror(EISDIR);
    return false;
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
      return false;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (contents) *contents = std::move(data);
  return true;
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
