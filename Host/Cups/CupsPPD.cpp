// Host/Cups/CupsPPD.cpp - a queue's own PPD from its print server, cached.
#include "CupsPPD.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CupsServer.h"
#include "HostFiles.h"

namespace {

// A name as one safe file name: letters, digits, '-' and '_' as they are,
// every other byte as %XX, so that no server or queue name can step out of
// the cache folder or collide with another.
std::string fileNameOf(const std::string &name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// cacheFolder/SERVER, made when missing; "" with *error when it cannot be.
std::string serverFolder(const std::string &cacheFolder, std::string *error) {
  std::string folder = cacheFolder + "/" + fileNameOf(cupsServer());
  return hostMakeFolders(folder, error) ? folder : std::string();
}

// The modification time of the file itself (a symbolic link's own), 0 when
// there is none.
time_t ownModificationTime(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

}  // namespace

CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           std::string *error) {
  std::string folder = serverFolder(cacheFolder, error);
  if (folder.empty()) return CupsPPDResult::Failed;
  std::string cached = folder + "/" + fileNameOf(queue) + ".ppd";

  // libcups empties the file it is given when the server answers "not
  // modified", so it gets a fresh temporary file and the cached copy's
  // time.
  std::string temp = cached + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *error = "cannot fetch the PPD of \"" + queue + "\" into " + folder + ": " + std::strerror(errno);
    return CupsPPDResult::Failed;
  }
  close(fd);
  time_t modified = ownModificationTime(cached);
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "%s", temp.c_str());
  CupsConnection connection;
  if (!connection.http()) {
    unlink(temp.c_str());
    *error = "cannot fetch the PPD of \"" + queue + "\": " + connection.unreachable();
    return CupsPPDResult::Failed;
  }
  http_status_t status;
  {
    CupsOperation operation(connection);  // the fetch, its requests together
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    status = cupsGetPPD3(connection.http(), queue.c_str(), &modified, buffer, sizeof buffer);
#pragma GCC diagnostic pop
  }
  std::string fetched = buffer;
  if (connection.timedOut()) {  // libcups calls that "not found"
    unlink(temp.c_str());
    if (fetched != temp) unlink(fetched.c_str());
    *error = "cannot fetch the PPD of \"" + queue + "\": " + connection.noAnswer();
    return CupsPPDResult::Failed;
  }

  switch (status) {
    case HTTP_STATUS_OK: {
      // The copy carries the server's time, which the next request sends.
      struct timespec times[2] = {{modified, 0}, {modified, 0}};
      utimensat(AT_FDCWD, fetched.c_str(), times, AT_SYMLINK_NOFOLLOW);
      if (rename(fetched.c_str(), cached.c_str()) != 0) {
        int err = errno;
        unlink(fetched.c_str());
        *error = "cannot keep the PPD of \"" + queue + "\" in " + cached + ": " + std::strerror(err);
        return CupsPPDResult::Failed;
      }
      if (fetched != temp) unlink(temp.c_str());
      *path = cached;
      return CupsPPDResult::Fetched;
    }
    case HTTP_STATUS_NOT_MODIFIED:
      unlink(temp.c_str());
      if (fetched != temp) unlink(fetched.c_str());
      *path = cached;
      return CupsPPDResult::Fetched;
    case HTTP_STATUS_NOT_FOUND:
      unlink(temp.c_str());
      unlink(cached.c_str());
      return CupsPPDResult::None;
    default: {
      unlink(temp.c_str());
      if (fetched != temp) unlink(fetched.c_str());
      const char *message = cupsLastErrorString();
      *error = "cannot fetch the PPD of \"" + queue + "\": " +
               (connection.timedOut() ? connection.noAnswer()
                                      : "the print server " + cupsServerName() + " says " +
                                            (message && *message ? message : httpStatus(status)));
      return CupsPPDResult::Failed;
    }
  }
}

bool cupsWriteStandInPPD(const std::string &queue, const std::string &nickName, const std::string &cacheFolder,
                         std::string *path, std::string *error) {
  std::string folder = serverFolder(cacheFolder, error);
  if (folder.empty()) return false;
  // A quoted PPD value holds no quote; nothing here may break a line.
  std::string model;
  for (unsigned char c : nickName)
    if (c >= 0x20 && c != 0x7F && c != '"') model += static_cast<char>(c);
  if (model.size() > 127) {
    std::size_t end = 127;
    while (end > 0 && (static_cast<unsigned char>(model[end]) & 0xC0) == 0x80) --end;
    model.resize(end);
  }
  std::string text =
      "*PPD-Adobe: \"4.3\"\n"
      "*% Stands for a queue that has no PPD of its own: a printer of no maker.\n"
      "*FormatVersion: \"4.3\"\n"
      "*FileVersion: \"1.0\"\n"
      "*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n"
      "*PCFileName: \"NOPPD.PPD\"\n"
      "*NickName: \"" +
      model + "\"\n";
  std::string file = folder + "/" + fileNameOf(queue) + ".none.ppd";
  std::string old;
  std::string readError;
  if (hostReadRegularFile(file, 4096, &old, &readError) == 1 && old == text) {
    *path = file;
    return true;
  }
  if (!hostWriteFileAtomically(file, text, error)) return false;
  *path = file;
  return true;
}
