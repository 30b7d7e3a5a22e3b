// Reading files that must be plain files, without ever blocking on one
// that is not.
#include "RegularFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform_files {

// Judges the open descriptor rather than the path, so the type and size checks and the later reads
// concern the same file even if the path is replaced in between. ReadRegularFile gets its
// descriptor from OpenRegularFile and closes it on each way out; another caller that gets a
// descriptor must close it itself. IsRegularFile looks at the path alone, and FileResultText turns
// a result and its saved reason into a line of text.
int OpenRegularFile(const std::string &path, long maxBytes, FileResult *result, std::string *reason) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    if (reason) *reason = strerror(err);
    *result = err == ENOENT ? FileResult::Missing : FileResult::OpenFailed;
    errno = err;
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *result = FileResult::NotRegular;
    return -1;
  }
  if (maxBytes >= 0 && info.st_size > maxBytes) {
    close(fd);
    *result = FileResult::TooLarge;
    return -1;
  }
  *result = FileResult::Read;
  return fd;
}

FileResult ReadRegularFile(const std::string &path, long maxBytes, std::string *contents, std::string *reason) {
  FileResult result;
  int fd = OpenRegularFile(path, maxBytes, &result, reason);
  if (fd < 0) return result;
  std::string data;
  char chunk[16384];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      if (reason) *reason = strerror(err);
      return FileResult::ReadFailed;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<size_t>(n));
    // The size fstat gave may be out of date by now, so the total is checked after each chunk.
    // With maxBytes 10, ten bytes pass and eleven fail.
    if (maxBytes >= 0 && static_cast<long>(data.size()) > maxBytes) {
      close(fd);
      return FileResult::TooLarge;
    }
  }
  close(fd);
  // Reached only at the end of the file: after a failure the caller's string is left as it was.
  if (contents) *contents = std::move(data);
  return FileResult::Read;
}

bool IsRegularFile(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FileResultText(FileResult result, long maxBytes, const std::string &reason) {
  switch (result) {
    case FileResult::Read:
      return "";
    case FileResult::NotRegular:
      return "not a regular file";
    case FileResult::TooLarge:
      return "too large (more than " + std::to_string(maxBytes) + " bytes)";
    case FileResult::Missing:
    case FileResult::OpenFailed:
      return "cannot open: " + reason;
    case FileResult::ReadFailed:
      return "cannot read: " + reason;
  }
  return reason;
}

}  // namespace platform_files
