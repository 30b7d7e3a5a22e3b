// Host/Cups/CupsPPD.cpp - a queue's own PPD from its print server, cached.
#include "CupsPPD.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "CupsConfigFiles.h"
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

// A planned queue's request in the pipeline (see CupsPPD.h).
struct CupsPPDFetcher::Sent {
  std::string queue;
  KeptCopy kept;
  bool asked = false;  // with If-Modified-Since: only then may the answer be "not modified"
};

// An answer the prefetch had for a queue, and the request it answered.
struct CupsPPDFetcher::Answer {
  Sent sent;
  http_status_t status = HTTP_STATUS_ERROR;
  std::string body, date;
};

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

CupsPPDFetcher::CupsPPDFetcher(std::string cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

CupsPPDFetcher::~CupsPPDFetcher() {
  if (prefetch_.joinable()) {
    // Not waited for to the end: the listing it was for is over.
    char byte = 'x';
    if (write(cancelPipe_[1], &byte, 1) < 0) {
    }
    prefetch_.join();
  }
  for (int fd : cancelPipe_)
    if (fd >= 0) close(fd);
}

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
  prefetched_.erase(queue);
  if (gaveUp_) return;
  // The server's folder is not made here: a copy that is not there is
  // asked for whole, and fetch() makes the folder when it keeps one.
  std::string folder = folder_.empty() ? cacheFolder_ + "/" + cupsPPDServerFolderName() : folder_;
  if (!connection_) connection_.reset(new CupsConnection());
  if (!connection_->http()) {
    connection_.reset();
    return;
  }
  Answer answer;
  if (!askAlone(folder, queue, false, false, &answer)) return;
  if (answer.status != HTTP_STATUS_OK && answer.status != HTTP_STATUS_NOT_MODIFIED) {
    connection_.reset();
    used_ = false;
    return;
  }
  prefetched_[queue] = std::move(answer);
}

bool CupsPPDFetcher::askAlone(const std::string &folder, const std::string &queue, bool whole, bool authenticate,
                              Answer *answer) {
  // As cupsFetchPPD: a newer copy than the one kept, by the server's own
  // time, only when that one is exactly what came.
  answer->sent.queue = queue;
  answer->sent.kept = keptCopy(folder, queue, whole);
  answer->sent.asked = answer->sent.kept.current;
  char since[256] = "";
  if (answer->sent.asked) httpGetDateString2(time_t(answer->sent.kept.record.serverTime), since, sizeof since);
  {
    CupsOperation operation(*connection_);
    answer->status = get("/printers/" + queue + ".ppd", since, &answer->body, authenticate);
  }
  if (connection_->timedOut()) {
    gaveUp_ = true;
    givenUp_ = connection_->noAnswerMessage();
    return false;
  }
  const char *date = httpGetField(connection_->http(), HTTP_FIELD_DATE);
  answer->date = date ? date : "";
  return true;
}

bool cupsIsServersOwnPrinter(const std::string &printerType) {
  if (printerType.empty() || printerType.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long type = std::strtoul(printerType.c_str(), nullptr, 10);
  return (type & (CUPS_PRINTER_CLASS | CUPS_PRINTER_REMOTE | CUPS_PRINTER_DISCOVERED)) == 0;
}

CupsPPDResult CupsPPDFetcher::fetch(const std::string &queue, const std::string &printerType, std::string *path,
                                    HostMessage *error, bool whole, bool *cachedCopy) {
  if (cachedCopy) *cachedCopy = false;
  finishPrefetch();
  if (folder_.empty()) {
    std::string folderError;
    folder_ = serverFolder(cacheFolder_, &folderError);
    if (folder_.empty()) {
      *error = HostMessage(folderError);
      return CupsPPDResult::Failed;
    }
  }
  auto early = whole ? prefetched_.end() : prefetched_.find(queue);
  if (early != prefetched_.end()) {
    // Asked ahead: while the destinations were listed, or beside the lookup.
    Answer answer = std::move(early->second);
    prefetched_.erase(early);
    return fetched(queue, printerType, answer, path, error, whole, cachedCopy);
  }
  if (gaveUp_) {
    // The server did not answer in time: the queues after it are not asked
    // (each would wait as long again).
    *error = HostMessage(HostStatus::PPDNotFetched, {queue, givenUp_});
    return CupsPPDResult::Failed;
  }
  if (!connection_) connection_.reset(new CupsConnection());
  if (!connection_->http()) {
    *error = HostMessage(HostStatus::PPDNotFetched, {queue, connection_->unreachableMessage()});
    return CupsPPDResult::Failed;
  }
  Answer answer;
  const Sent *sent = nullptr;
  if (pipelined(queue, whole, &sent, &answer.status, &answer.body, &answer.date)) {
    answer.sent = *sent;
  } else if (!gaveUp_) {
    askAlone(folder_, queue, whole, true, &answer);
  }
  if (gaveUp_) {
    *error = HostMessage(HostStatus::PPDNotFetched, {queue, givenUp_});
    return CupsPPDResult::Failed;
  }
  return fetched(queue, printerType, answer, path, error, whole, cachedCopy);
}

CupsPPDResult CupsPPDFetcher::fetched(const std::string &queue, const std::string &printerType, const Answer &answer,
                                      std::string *path, HostMessage *error, bool whole, bool *cachedCopy) {
  const KeptCopy &kept = answer.sent.kept;
  const std::string &cached = kept.path;
  const std::string &bytes = answer.body, &date = answer.date;
  http_status_t status = answer.status;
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

// The pipeline (see CupsPPD.h).

namespace {

// An answer's header longer than this is none the pipeline takes.
const std::size_t kMaxHeaderBytes = 64 * 1024;

// The resource as libcups sends it: controls, blanks and bytes beyond
// ASCII as %XX.
std::string encodedResource(const std::string &queue) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "/printers/";
  for (unsigned char c : queue) {
    if (c <= ' ' || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + ".ppd";
}

bool sameName(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

std::string trimmed(const std::string &text) {
  std::size_t from = text.find_first_not_of(" \t"), to = text.find_last_not_of(" \t");
  return from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
}

}  // namespace

void CupsPPDFetcher::plan(std::vector<std::string> queues) {
  finishPrefetch();
  if (written_ > next_) dropPipeline(false);
  // The queues the prefetch answered are not asked again.
  if (!prefetched_.empty())
    queues.erase(std::remove_if(queues.begin(), queues.end(),
                                [this](const std::string &queue) { return prefetched_.count(queue) != 0; }),
                 queues.end());
  planned_ = std::move(queues);
  sent_.clear();
  next_ = written_ = 0;
  pipelining_ = true;
}

void CupsPPDFetcher::dropPipeline(bool forGood) {
  if (forGood) pipelining_ = false;
  // The requests on their way are made again (their copies as looked at).
  written_ = next_;
  received_.clear();
  // What is on its way is no use now: a fresh connection for what comes.
  if (connection_ && connection_->http() && !connection_->timedOut()) {
    connection_->reconnect();
    used_ = false;
  }
}

void CupsPPDFetcher::skipNext() {
  if (sent_.size() <= next_) sent_.resize(next_ + 1);
  ++next_;
  written_ = std::max(written_, next_);
}

bool CupsPPDFetcher::sendPlanned() {
  http_t *http = connection_->http();
  int fd = httpGetFd(http);
  if (fd < 0) return false;
  // The Host field as libcups sends it (its name, with the port).
  httpClearFields(http);
  const char *host = httpGetField(http, HTTP_FIELD_HOST);
  std::string hostField =
      std::string(host && *host ? host : "localhost") + ":" + std::to_string(httpAddrPort(httpGetAddress(http)));
  const char *authorization = httpGetAuthString(http);
  std::string out;
  while (written_ < planned_.size() && written_ - next_ < kPipelineWindow) {
    if (sent_.size() == written_) {
      Sent sent;
      sent.queue = planned_[written_];
      sent.kept = keptCopy(folder_, sent.queue, false);
      sent.asked = sent.kept.current;
      sent_.push_back(std::move(sent));
    }
    const Sent &sent = sent_[written_];
    // A request without a time asks for the whole PPD, and the scheduler
    // closes a connection whose next request comes while it sends a file:
    // such a request goes alone, and nothing after it until it is answered.
    if ((!sent.asked || alone_) && written_ > next_) break;
    out += "GET " + encodedResource(sent.queue) + " HTTP/1.1\r\nHost: " + hostField + "\r\n";
    if (sent.asked) {
      char since[256];
      httpGetDateString2(time_t(sent.kept.record.serverTime), since, sizeof since);
      out += std::string("If-Modified-Since: ") + since + "\r\n";
    }
    if (authorization && *authorization) out += std::string("Authorization: ") + authorization + "\r\n";
    out += std::string("User-Agent: ") + cupsUserAgent() + "\r\n\r\n";
    ++written_;
    if (!sent.asked || alone_) break;
  }
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool CupsPPDFetcher::receiveMore() {
  int fd = httpGetFd(connection_->http());
  if (fd < 0) return false;  // not connected again
  char piece[64 * 1024];
  for (;;) {
    // The answer's time, without a watchdog: the socket is read here alone.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(answerDeadline_ - Clock::now()).count();
    if (left <= 0) {
      answerTimedOut_ = true;
      return false;
    }
    pollfd ready[2] = {{fd, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    int polled = poll(ready, cancelFd_ >= 0 ? 2 : 1, int(std::min<long long>(left, 60 * 60 * 1000)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return false;
    if (polled == 0) continue;                             // the time is looked at again
    if (cancelFd_ >= 0 && ready[1].revents) return false;  // the prefetch is no longer wanted
    ssize_t n = recv(fd, piece, sizeof piece, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    received_.append(piece, std::size_t(n));
    return true;
  }
}

int CupsPPDFetcher::readAnswer(const Sent &sent, http_status_t *status, std::string *body, std::string *date,
                               bool *closes) {
  std::size_t end;
  while ((end = received_.find("\r\n\r\n")) == std::string::npos) {
    if (received_.size() > kMaxHeaderBytes) return 0;
    if (!receiveMore()) return -1;
  }
  if (end > kMaxHeaderBytes) return 0;
  // The status line: HTTP/1.1 and three digits.
  if (received_.compare(0, 9, "HTTP/1.1 ") != 0 || end < 12) return 0;
  int code = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (received_[i] < '0' || received_[i] > '9') return 0;
    code = code * 10 + (received_[i] - '0');
  }
  if (received_[12] != ' ' && received_[12] != '\r') return 0;
  long long length = -1;
  bool close = false;
  date->clear();
  std::size_t at = received_.find("\r\n") + 2;
  while (at < end + 2) {
    std::size_t lineEnd = received_.find("\r\n", at);
    std::string line = received_.substr(at, lineEnd - at);
    at = lineEnd + 2;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return 0;
    std::string name = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
    if (sameName(name, "Content-Length")) {
      if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789") != std::string::npos) return 0;
      long long given = std::strtoll(value.c_str(), nullptr, 10);
      if (length >= 0 && given != length) return 0;
      length = given;
    } else if (sameName(name, "Transfer-Encoding")) {
      if (!sameName(value, "identity")) return 0;  // chunked or another: not taken here
    } else if (sameName(name, "Connection")) {
      for (char &c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      close = close || value.find("close") != std::string::npos;
    } else if (sameName(name, "Date")) {
      *date = value;
    }
  }
  switch (code) {
    case HTTP_STATUS_OK:
      if (length < 0 || std::uint64_t(length) > kMaxBytes) return 0;
      break;
    case HTTP_STATUS_NOT_MODIFIED:
      if (!sent.asked) return 0;  // not modified since no time: not this request's answer
      length = 0;                 // a 304 has no body, whatever it says
      break;
    case HTTP_STATUS_NOT_FOUND:
      if (length < 0) return 0;
      break;
    default:
      return 0;  // a password, an upgrade, an error: asked again alone
  }
  std::size_t bodyAt = end + 4;
  while (received_.size() - bodyAt < std::uint64_t(length))
    if (!receiveMore()) return -1;
  if (code == HTTP_STATUS_OK) body->assign(received_, bodyAt, std::size_t(length));
  received_.erase(0, bodyAt + std::size_t(length));
  *status = static_cast<http_status_t>(code);
  *closes = close;
  return 1;
}

bool CupsPPDFetcher::pipelined(const std::string &queue, bool whole, const Sent **sent, http_status_t *status,
                               std::string *body, std::string *date) {
  bool next = next_ < planned_.size() && planned_[next_] == queue;
  if (!next || whole || !pipelining_ || httpIsEncrypted(connection_->http())) {
    // Asked alone: what is on its way is dropped, and the pipeline goes on
    // after it.
    if (written_ > next_) dropPipeline(false);
    if (next) skipNext();
    return false;
  }
  int got = -1;
  bool closes = false;
  for (int round = 0; round < 2; ++round) {
    // (A write that fails leaves what was written before to be answered.)
    sendPlanned();
    // Each answer has the whole time from when it is waited for, however
    // the server sends it (nothing, a byte at a time).
    answerDeadline_ = Clock::now() + std::chrono::seconds(cupsServerTimeout());
    answerTimedOut_ = false;
    got = readAnswer(sent_[next_], status, body, date, &closes);
    if (got < 0 && answerTimedOut_) {
      gaveUp_ = true;
      givenUp_ = HostMessage(HostStatus::NoAnswer, {cupsServerName(), cupsSecondsMessage(cupsServerTimeout())});
      return false;
    }
    // The server closed the connection before this answer came whole.  The
    // scheduler does when the next request comes while it sends a file (a
    // PPD changed since the copy), even halfway through it: the request goes
    // again, alone, on a new connection, once, and the pipeline goes on
    // after it.
    if (got < 0 && round == 0) {
      dropPipeline(false);
      alone_ = true;
      continue;
    }
    break;
  }
  alone_ = false;
  if (got <= 0) {
    // Not an answer the pipeline takes, or the connection closed before it:
    // this queue and the later ones are asked one after another.
    pipelineGaveWay_ = true;
    dropPipeline(true);
    skipNext();
    body->clear();
    return false;
  }
  used_ = true;
  ++pipelinedAnswers_;
  *sent = &sent_[next_];
  ++next_;
  // The server closes the connection after this answer: the requests after
  // it are asked again on a new one.
  if (closes) dropPipeline(false);
  return true;
}

namespace {

// The queue a file name of the cache folder names (fileNameOf undone);
// false when it is none fileNameOf makes.
bool queueOfFileName(const std::string &name, std::string *queue) {
  queue->clear();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      queue->push_back(name[i]);
      continue;
    }
    if (i + 2 >= name.size() || !std::isxdigit(static_cast<unsigned char>(name[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(name[i + 2])))
      return false;
    queue->push_back(static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16)));
    i += 2;
  }
  return fileNameOf(*queue) == name;
}

}  // namespace

void CupsPPDFetcher::prefetchKept() {
  if (prefetch_.joinable() || gaveUp_) return;
  if (folder_.empty()) {
    std::string folderError;
    folder_ = serverFolder(cacheFolder_, &folderError);
    if (folder_.empty()) return;
  }
  // The queues with a record: those whose copies can be asked for by time.
  std::vector<std::string> queues;
  if (DIR *folder = opendir(folder_.c_str())) {
    const std::string suffix = ".record";
    while (struct dirent *entry = readdir(folder)) {
      std::string name = entry->d_name, queue;
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          queueOfFileName(name.substr(0, name.size() - suffix.size()), &queue))
        queues.push_back(queue);
    }
    closedir(folder);
  }
  if (queues.empty() || pipe2(cancelPipe_, O_CLOEXEC) != 0) return;
  std::sort(queues.begin(), queues.end());
  try {
    prefetch_ = std::thread(&CupsPPDFetcher::runPrefetch, this, std::move(queues), cupsServerName(), ippPort(),
                            cupsEncryption(), std::string(cupsUser()));
  } catch (const std::system_error &) {
    // No thread: the queues are asked as the listing goes.
  }
}

void CupsPPDFetcher::runPrefetch(std::vector<std::string> queues, std::string server, int port,
                                 http_encryption_t encryption, std::string user) {
  // libcups keeps its server, port, encryption and user per thread.
  cupsGuardConfigFilesOnThisThread();
  cupsSetServer(server.c_str());
  ippSetPort(port);
  cupsSetEncryption(encryption);
  cupsSetUser(user.c_str());
  CupsPPDFetcher early(cacheFolder_);
  early.folder_ = folder_;
  early.cancelFd_ = cancelPipe_[0];
  early.connection_.reset(new CupsConnection());
  if (!early.connection_->http()) return;
  early.plan(queues);
  std::size_t held = 0;
  for (const std::string &queue : queues) {
    Answer answer;
    const Sent *sent = nullptr;
    // Only what the pipeline takes: the rest is left to the listing.
    if (!early.pipelined(queue, false, &sent, &answer.status, &answer.body, &answer.date)) break;
    held += answer.body.size();
    if (held > kPrefetchBytes) break;
    answer.sent = *sent;
    prefetchDone_.push_back(std::move(answer));
  }
  prefetchGaveUp_ = early.gaveUp_;
  prefetchGivenUp_ = early.givenUp_;
}

void CupsPPDFetcher::finishPrefetch() {
  if (!prefetch_.joinable()) return;
  prefetch_.join();
  prefetchedAnswers_ = prefetchDone_.size();
  for (Answer &answer : prefetchDone_) {
    std::string queue = answer.sent.queue;
    prefetched_[queue] = std::move(answer);
  }
  prefetchDone_.clear();
  // A server that gave the prefetch no answer in time is not asked again.
  if (prefetchGaveUp_) {
    gaveUp_ = true;
    givenUp_ = prefetchGivenUp_;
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
