// Host/Cups/CupsPPD.cpp - a queue's own PPD from its print server, cached.
#include "CupsPPD.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "CupsServer.h"
#include "HostFiles.h"
#include "PPDLib.h"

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
  std::string folder = cacheFolder + "/" + cupsPPDServerFolderName();
  return hostMakeFolders(folder, error) ? folder : std::string();
}

// A copy larger than the PPD library reads is not kept as current: it is
// fetched again, and its compile names the size.
const std::size_t kMaxBytes = kPlatformPPDMaxFileBytes;

// What a fetched copy QUEUE.ppd was when it came, in QUEUE.record beside
// it: one line
//   print-dialog fetched PPD 1 TIME SIZE HASH CHECK
// TIME the server's modification time as the server sent it (seconds since
// 1970, what the next request asks with), SIZE the copy's bytes, HASH their
// XXH3-64, CHECK the XXH3-64 of the server's folder name, the queue and the
// line before it, so that no record is taken for another queue's.
struct FetchedRecord {
  long long serverTime = 0;
  std::uint64_t size = 0, hash = 0;
};
const char kRecordHead[] = "print-dialog fetched PPD 1";

std::string recordLine(const std::string &queue, const FetchedRecord &record) {
  char fields[128];
  std::snprintf(fields, sizeof fields, "%s %lld %" PRIu64 " %016" PRIx64, kRecordHead, record.serverTime, record.size,
                record.hash);
  std::string checked = cupsPPDServerFolderName() + "\n" + queue + "\n" + fields;
  char check[32];
  std::snprintf(check, sizeof check, " %016" PRIx64 "\n",
                static_cast<std::uint64_t>(XXH3_64bits(checked.data(), checked.size())));
  return fields + std::string(check);
}

// The record at path for queue; false when there is none or it is not
// exactly what recordLine makes of its own fields.
bool readRecord(const std::string &path, const std::string &queue, FetchedRecord *record) {
  std::string bytes, error;
  if (hostReadRegularFile(path, 256, &bytes, &error) != 1) return false;
  FetchedRecord read;
  unsigned long long size = 0, hash = 0;
  if (std::sscanf(bytes.c_str(), "print-dialog fetched PPD 1 %lld %llu %llx", &read.serverTime, &size, &hash) != 3)
    return false;
  read.size = size;
  read.hash = hash;
  if (recordLine(queue, read) != bytes) return false;
  *record = read;
  return true;
}

// True when the copy at path is the user's own regular file with exactly
// the bytes the record names, within the size the library reads.
bool copyMatches(const std::string &path, const FetchedRecord &record) {
  if (record.size > kMaxBytes) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            std::uint64_t(info.st_size) == record.size;
  std::string bytes;
  if (ok) {
    bytes.resize(std::size_t(record.size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = read(fd, &bytes[done], bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      if (n > 0) done += std::size_t(n);
    }
    char extra;
    ok = ok && read(fd, &extra, 1) == 0 && XXH3_64bits(bytes.data(), bytes.size()) == record.hash;
  }
  close(fd);
  return ok;
}

// The copy kept of a queue's PPD in the server's folder, and its record.
struct KeptCopy {
  std::string path, recordPath;
  FetchedRecord record;
  bool current = false;  // exactly what came, by its record: a newer one is asked for by the server's time
};

KeptCopy keptCopy(const std::string &folder, const std::string &queue, bool whole) {
  KeptCopy kept;
  kept.path = folder + "/" + fileNameOf(queue) + ".ppd";
  kept.recordPath = folder + "/" + fileNameOf(queue) + ".record";
  kept.current = !whole && readRecord(kept.recordPath, queue, &kept.record) && copyMatches(kept.path, kept.record);
  return kept;
}

// The record of bytes that came at the server's time modified, beside
// the copy.  Without a record the copy is fetched whole next time: no harm.
void keepRecord(const KeptCopy &kept, const std::string &queue, time_t modified, const std::string &bytes) {
  FetchedRecord made;
  made.serverTime = modified;
  made.size = bytes.size();
  made.hash = XXH3_64bits(bytes.data(), bytes.size());
  std::string reason;
  hostWriteFileAtomically(kept.recordPath, recordLine(queue, made), &reason, false);
}

// The server said "not modified": the kept copy, when it was asked with its
// time.  Not asked with one, the server has given nothing to use.
CupsPPDResult keptIsCurrent(const KeptCopy &kept, const std::string &queue, std::string *path, HostMessage *error,
                            bool *cachedCopy) {
  if (!kept.current) {
    *error = HostMessage(HostStatus::PPDNotModified, {queue, cupsServerName()});
    return CupsPPDResult::Failed;
  }
  if (cachedCopy) *cachedCopy = true;
  *path = kept.path;
  return CupsPPDResult::Fetched;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

}  // namespace

std::string cupsPPDServerFolderName() {
  std::string server = cupsServerName();
  if (!server.empty() && server[0] == '/') return "local." + fileNameOf(server);
  return std::string(cupsEncryption() == HTTP_ENCRYPTION_ALWAYS ? "ipps." : "ipp.") + fileNameOf(server) + "." +
         std::to_string(ippPort());
}

void cupsDropOldPPDFolders(const std::string &cacheFolder) {
  DIR *folder = opendir(cacheFolder.c_str());
  if (!folder) return;
  std::vector<std::string> old;
  while (struct dirent *entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && name.find('.') == std::string::npos) old.push_back(name);
  }
  closedir(folder);
  for (const std::string &name : old) nftw((cacheFolder + "/" + name).c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           std::string *error, bool whole, bool *cachedCopy) {
  HostMessage message;
  CupsPPDResult result = cupsFetchPPD(queue, cacheFolder, path, &message, whole, cachedCopy);
  if (result == CupsPPDResult::Failed) *error = message.english();
  return result;
}

namespace {

// The fetch through libcups's cupsGetPPD3, for a queue the server may
// have no PPD file of its own for (a class, whose PPD is a member's; a
// queue of another server): a Get-Printer-Attributes, then the PPD from the
// server that has it, on a connection of its own, into a temporary file.
CupsPPDResult fetchThroughLibcups(const std::string &queue, const std::string &cacheFolder, std::string *path,
                                  HostMessage *error, bool whole, bool *cachedCopy) {
  if (cachedCopy) *cachedCopy = false;
  std::string folderError;
  std::string folder = serverFolder(cacheFolder, &folderError);
  if (folder.empty()) {
    *error = HostMessage(folderError);
    return CupsPPDResult::Failed;
  }
  // The server is asked for a newer copy than the one kept only when that
  // one is exactly what came (by its record); else for the whole PPD.  The
  // time asked with is the server's own, never the file's.
  KeptCopy kept = keptCopy(folder, queue, whole);
  const std::string &cached = kept.path;
  time_t modified = kept.current ? time_t(kept.record.serverTime) : 0;

  // libcups empties the file it is given when the server answers "not
  // modified", so it gets a fresh temporary file.
  std::string temp = cached + ".XXXXXX";
  int fd = mkstemp(&temp[0]);
  if (fd < 0) {
    *error = HostMessage(HostStatus::PPDNotFetchedInto, {queue, folder, std::string(std::strerror(errno))});
    return CupsPPDResult::Failed;
  }
  close(fd);
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, "%s", temp.c_str());
  CupsConnection connection;
  if (!connection.http()) {
    unlink(temp.c_str());
    *error = HostMessage(HostStatus::PPDNotFetched, {queue, connection.unreachableMessage()});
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
    *error = HostMessage(HostStatus::PPDNotFetched, {queue, connection.noAnswerMessage()});
    return CupsPPDResult::Failed;
  }

  switch (status) {
    case HTTP_STATUS_OK: {
      // The copy is kept as a regular file of its own (libcups gives a
      // symbolic link to the scheduler's file when it can read that), with
      // its record; no record while it is being replaced, so that a run in
      // between fetches it whole.
      unlink(kept.recordPath.c_str());
      std::string bytes, reason;
      bool readable = hostReadRegularFile(fetched, long(kMaxBytes), &bytes, &reason) == 1;
      struct stat info;
      bool copy = readable && lstat(fetched.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
      bool stored;
      if (copy) {
        std::string written;
        stored = hostWriteFileAtomically(cached, bytes, &written, false);
        if (!stored) *error = HostMessage(written);
        unlink(fetched.c_str());
      } else {
        stored = rename(fetched.c_str(), cached.c_str()) == 0;
        if (!stored) {
          *error = HostMessage(HostStatus::PPDNotKept, {queue, cached, std::string(std::strerror(errno))});
          unlink(fetched.c_str());
        }
      }
      if (fetched != temp) unlink(temp.c_str());
      if (!stored) return CupsPPDResult::Failed;
      // The server's time on the copy as well, for a person who looks.
      struct timespec times[2] = {{modified, 0}, {modified, 0}};
      utimensat(AT_FDCWD, cached.c_str(), times, AT_SYMLINK_NOFOLLOW);
      if (readable) keepRecord(kept, queue, modified, bytes);
      *path = cached;
      return CupsPPDResult::Fetched;
    }
    case HTTP_STATUS_NOT_MODIFIED:
      unlink(temp.c_str());
      if (fetched != temp) unlink(fetched.c_str());
      return keptIsCurrent(kept, queue, path, error, cachedCopy);
    case HTTP_STATUS_NOT_FOUND:
      unlink(temp.c_str());
      unlink(kept.recordPath.c_str());
      unlink(cached.c_str());
      return CupsPPDResult::None;
    default: {
      unlink(temp.c_str());
      if (fetched != temp) unlink(fetched.c_str());
      const char *message = cupsLastErrorString();
      if (connection.timedOut())
        *error = HostMessage(HostStatus::PPDNotFetched, {queue, connection.noAnswerMessage()});
      else
        *error =
            HostMessage(HostStatus::PPDServerSays,
                        {queue, cupsServerName(), std::string(message && *message ? message : httpStatus(status))});
      return CupsPPDResult::Failed;
    }
  }
}

}  // namespace

CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           HostMessage *error, bool whole, bool *cachedCopy) {
  CupsPPDFetcher fetcher(cacheFolder);
  return fetcher.fetch(queue, std::string(), path, error, whole, cachedCopy);
}

// askAhead's answer: the copy as it was looked at, the status, the body of
// a 200 and the server's time of it.
struct CupsPPDFetcher::Ahead {
  std::string queue;
  KeptCopy kept;
  http_status_t status = HTTP_STATUS_ERROR;
  std::string bytes, date;
};

CupsPPDFetcher::CupsPPDFetcher(std::string cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

CupsPPDFetcher::~CupsPPDFetcher() = default;

http_status_t CupsPPDFetcher::get(const std::string &resource, const char *since, std::string *body,
                                  bool authenticate) {
  http_t *http = connection_->http();
  http_status_t status = HTTP_STATUS_ERROR;
  // A few rounds at most: a password asked for and given, a connection the
  // server closed since the last answer (kept alive for a while only).
  for (int round = 0; round < 8; ++round) {
    httpClearFields(http);
    if (*since) httpSetField(http, HTTP_FIELD_IF_MODIFIED_SINCE, since);
    const char *authorization = httpGetAuthString(http);
    if (authorization && *authorization) httpSetField(http, HTTP_FIELD_AUTHORIZATION, authorization);
    status = HTTP_STATUS_ERROR;
    if (httpGet(http, resource.c_str()) == 0)
      while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
      }
    if (connection_->timedOut()) return status;
    if (status == HTTP_STATUS_ERROR) {
      // Closed by the server between two requests: once more on a new one.
      if (round > 0 || !used_ || !connection_->reconnect()) return status;
      used_ = false;
      continue;
    }
    used_ = true;
    if (status == HTTP_STATUS_UNAUTHORIZED && authenticate) {
      // As cupsGetFd: the password callback asked, then the request again.
      httpFlush(http);
      if (cupsDoAuthentication(http, "GET", resource.c_str()) != 0) return HTTP_STATUS_CUPS_AUTHORIZATION_CANCELED;
      if (httpGetFd(http) < 0 && !connection_->reconnect()) return HTTP_STATUS_ERROR;
      continue;
    }
    break;
  }
  // A 304's answer has no body, and libcups would take a flush of it for a
  // connection to close: it is read as far as it goes, and the connection
  // stays for the next request.
  char piece[64 * 1024];
  ssize_t n;
  while ((n = httpRead2(http, piece, sizeof piece)) > 0)
    if (status == HTTP_STATUS_OK) body->append(piece, std::size_t(n));
  return status;
}

void CupsPPDFetcher::askAhead(const std::string &queue) {
  ahead_.reset();
  if (gaveUp_) return;
  // The server's folder is not made here: a copy that is not there is
  // asked for whole, and fetch() makes the folder when it keeps one.
  std::string folder = folder_.empty() ? cacheFolder_ + "/" + cupsPPDServerFolderName() : folder_;
  std::unique_ptr<Ahead> ahead(new Ahead);
  ahead->queue = queue;
  ahead->kept = keptCopy(folder, queue, false);
  if (!connection_) connection_.reset(new CupsConnection());
  if (!connection_->http()) {
    connection_.reset();
    return;
  }
  char since[256] = "";
  if (ahead->kept.current) httpGetDateString2(time_t(ahead->kept.record.serverTime), since, sizeof since);
  {
    CupsOperation operation(*connection_);
    ahead->status = get("/printers/" + queue + ".ppd", since, &ahead->bytes, false);
  }
  if (connection_->timedOut()) {
    gaveUp_ = true;
    givenUp_ = connection_->noAnswerMessage();
    return;
  }
  if (ahead->status != HTTP_STATUS_OK && ahead->status != HTTP_STATUS_NOT_MODIFIED) {
    connection_.reset();
    used_ = false;
    return;
  }
  const char *date = httpGetField(connection_->http(), HTTP_FIELD_DATE);
  ahead->date = date ? date : "";
  ahead_ = std::move(ahead);
}

bool cupsIsServersOwnPrinter(const std::string &printerType) {
  if (printerType.empty() || printerType.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long type = std::strtoul(printerType.c_str(), nullptr, 10);
  return (type & (CUPS_PRINTER_CLASS | CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED)) == 0;
}

CupsPPDResult CupsPPDFetcher::fetch(const std::string &queue, const std::string &printerType, std::string *path,
                                    HostMessage *error, bool whole, bool *cachedCopy) {
  if (cachedCopy) *cachedCopy = false;
  if (gaveUp_) {
    // The server did not answer in time: the queues after it are not asked
    // (each would wait as long again).
    *error = HostMessage(HostStatus::PPDNotFetched, {queue, givenUp_});
    return CupsPPDResult::Failed;
  }
  if (folder_.empty()) {
    std::string folderError;
    folder_ = serverFolder(cacheFolder_, &folderError);
    if (folder_.empty()) {
      *error = HostMessage(folderError);
      return CupsPPDResult::Failed;
    }
  }
  // As cupsFetchPPD: a newer copy than the one kept, by the server's own
  // time, only when that one is exactly what came.  An answer asked for
  // ahead of this fetch is taken as it came.
  std::unique_ptr<Ahead> ahead = std::move(ahead_);
  if (ahead && (whole || ahead->queue != queue)) ahead.reset();
  KeptCopy kept = ahead ? ahead->kept : keptCopy(folder_, queue, whole);
  const std::string &cached = kept.path;

  std::string bytes, date;
  http_status_t status;
  if (ahead) {
    status = ahead->status;
    bytes = std::move(ahead->bytes);
    date = ahead->date;
  } else {
    if (!connection_) connection_.reset(new CupsConnection());
    if (!connection_->http()) {
      *error = HostMessage(HostStatus::PPDNotFetched, {queue, connection_->unreachableMessage()});
      return CupsPPDResult::Failed;
    }
    char since[256] = "";
    if (kept.current) httpGetDateString2(time_t(kept.record.serverTime), since, sizeof since);
    std::string resource = "/printers/" + queue + ".ppd";
    {
      CupsOperation operation(*connection_);
      status = get(resource, since, &bytes);
    }
    if (connection_->timedOut()) {
      gaveUp_ = true;
      givenUp_ = connection_->noAnswerMessage();
      *error = HostMessage(HostStatus::PPDNotFetched, {queue, givenUp_});
      return CupsPPDResult::Failed;
    }
    const char *field = httpGetField(connection_->http(), HTTP_FIELD_DATE);
    date = field ? field : "";
  }
  switch (status) {
    case HTTP_STATUS_OK: {
      // The server's time of the answer, as cupsGetPPD3 hands it back.
      time_t modified = !date.empty() ? httpGetDateTime(date.c_str()) : 0;
      unlink(kept.recordPath.c_str());
      std::string written;
      if (!hostWriteFileAtomically(cached, bytes, &written, false)) {
        *error = HostMessage(written);
        return CupsPPDResult::Failed;
      }
      struct timespec times[2] = {{modified, 0}, {modified, 0}};
      utimensat(AT_FDCWD, cached.c_str(), times, AT_SYMLINK_NOFOLLOW);
      // A copy larger than the library reads gets no record: it is fetched
      // again, and its compile names the size.
      if (bytes.size() <= kMaxBytes) keepRecord(kept, queue, modified, bytes);
      *path = cached;
      return CupsPPDResult::Fetched;
    }
    case HTTP_STATUS_NOT_MODIFIED:
      return keptIsCurrent(kept, queue, path, error, cachedCopy);
    case HTTP_STATUS_UPGRADE_REQUIRED:  // the server wants encryption first: as libcups does it
      return fetchThroughLibcups(queue, cacheFolder_, path, error, whole, cachedCopy);
    case HTTP_STATUS_NOT_FOUND:
      // The server has no PPD file for that name: a raw queue, or one that
      // is not the server's own printer (a class, another server's queue),
      // whose PPD libcups finds where it is.
      if (!cupsIsServersOwnPrinter(printerType))
        return fetchThroughLibcups(queue, cacheFolder_, path, error, whole, cachedCopy);
      unlink(kept.recordPath.c_str());
      unlink(cached.c_str());
      return CupsPPDResult::None;
    default: {
      const char *message = cupsLastErrorString();
      *error = HostMessage(HostStatus::PPDServerSays,
                           {queue, cupsServerName(), std::string(message && *message ? message : httpStatus(status))});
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
