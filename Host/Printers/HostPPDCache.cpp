// Host/Printers/HostPPDCache.cpp - compiled PPDs, cached in the user's cache folder.
#include "HostPPDCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The same hashes, by the widest vector unit the processor has.
#include <xxh_x86dispatch.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "HostFiles.h"
#include "HostText.h"
#include "PPDLib.h"

namespace {

const char kMagic[8] = {'P', 'D', 'C', 'A', 'C', 'H', 'E', '\n'};
// 2: the checksum covers the compiled PPD as well (version 1's covered the
// header and path alone, so one PPD's header before another's block read
// as whole); a version 1 entry is of another format, compiled again.
// 3: the PPD's device, inode and change time are kept, and whether it had
// settled when it was looked at before its parse, so that the entry of a
// settled PPD is taken on its status without reading the PPD (a version 2
// entry has none of these: of another format, compiled again).
// 4: an entry is of one language of messages as well (the compiled PPD's
// texts are in it): its name hashes the path and the language, and the
// language follows the path (its length at kLanguageLengthAt).
// 5: the checksum covers the compiled PPD's header, which holds the
// checksums of all of the compiled PPD (PlatformPPDCheckCompiled checks
// the rest against them), rather than all of its bytes: a hit hashes the
// compiled PPD once, not twice.
const std::uint32_t kVersion = 5;
const std::uint32_t kByteOrderMark = 0x01020304;
// Offsets of the entry header's fields.
enum : std::size_t {
  kChecksumAt = 8,  // XXH3-64 of [kVersionAt, the end of the block's header): header, path, language, block header
  kVersionAt = 16,
  kByteOrderAt = 20,
  kPathLengthAt = 24,
  kLanguageLengthAt = 28,
  kSizeAt = 32,
  kSecondsAt = 40,
  kNanosecondsAt = 48,
  kContentHashAt = 56,
  kDeviceAt = 64,
  kInodeAt = 72,
  kChangedSecondsAt = 80,
  kChangedNanosecondsAt = 88,
  kSettledAt = 96,  // 1 when the PPD had settled when it was looked at, else 0
  kHeaderBytes = 104
};
// PPDs and entries larger than the PPD library reads are not cached (the
// library refuses such a PPD when it is compiled).
const std::size_t kMaxBytes = kPlatformPPDMaxFileBytes;

using Source = HostPPDSource;

// A temporary file of an entry that has not been written to for this long
// is no live writer's (an entry's write takes milliseconds).
const long kLeftTemporarySeconds = 600;

template <typename T>
void put(std::string *bytes, std::size_t at, T value) {
  std::memcpy(&(*bytes)[at], &value, sizeof value);
}

template <typename T>
T get(const char *bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes + at, sizeof value);
  return value;
}

// The checksum of an entry whose block's header ends at sealedEnd.
std::uint64_t entryChecksum(const char *bytes, std::size_t sealedEnd) {
  return XXH3_64bits(bytes + kVersionAt, sealedEnd - kVersionAt);
}

// True for a regular file of at most kMaxBytes.
bool fits(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_size >= 0 && std::size_t(st.st_size) <= kMaxBytes;
}

// Reads the whole regular file open at fd, of st.st_size bytes, into
// *bytes; false when it cannot be read or changes length.
bool readAll(int fd, const struct stat &st, std::string *bytes) {
  if (!fits(st)) return false;
  bytes->resize(std::size_t(st.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = read(fd, &(*bytes)[done], bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  char extra;
  return read(fd, &extra, 1) == 0;
}

// The XXH3-64 hash of the regular file open at fd, of st.st_size bytes,
// read a piece at a time (a PPD can be larger than is worth holding);
// false when it cannot be read or changes length.
bool hashAll(int fd, const struct stat &st, std::uint64_t *hash) {
  if (!fits(st)) return false;
  XXH3_state_t *state = XXH3_createState();
  if (!state) return false;
  XXH3_64bits_reset(state);
  std::vector<char> piece(64 * 1024);
  std::size_t done = 0;
  ssize_t n;
  while ((n = read(fd, piece.data(), piece.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    XXH3_64bits_update(state, piece.data(), std::size_t(n));
    done += std::size_t(n);
  }
  *hash = XXH3_64bits_digest(state);
  XXH3_freeState(state);
  return n == 0 && done == std::size_t(st.st_size);
}

// The stamp of the file whose status is st, taken at now.
HostPPDStamp stampOf(const struct stat &st, const struct timespec &now) {
  HostPPDStamp stamp;
  stamp.taken = true;
  stamp.device = std::uint64_t(st.st_dev);
  stamp.inode = std::uint64_t(st.st_ino);
  stamp.size = std::uint64_t(st.st_size);
  stamp.modified = st.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = st.st_mtim.tv_nsec;
  stamp.changed = st.st_ctim.tv_sec;
  stamp.changedNanoseconds = st.st_ctim.tv_nsec;
  // A change time in the future (a clock set back) is not settled either.
  stamp.settled = st.st_ctim.tv_sec + kHostPPDSettleSeconds < now.tv_sec;
  return stamp;
}

bool sameStatus(const HostPPDStamp &a, const HostPPDStamp &b) {
  return a.taken && b.taken && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified == b.modified && a.modifiedNanoseconds == b.modifiedNanoseconds && a.changed == b.changed &&
         a.changedNanoseconds == b.changedNanoseconds;
}

// The hash of the bytes of the file at path, which must still have the
// status stamp was taken of; false when it cannot be read or has changed.
bool hashStamped(const std::string &path, const HostPPDStamp &stamp, std::uint64_t *hash) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && sameStatus(stampOf(st, timespec{}), stamp) && hashAll(fd, st, hash);
  close(fd);
  return ok;
}

// The language of messages that a compile now localizes to (see
// PlatformPPDCopyLanguageKey): what an entry is made for besides its PPD.
std::string languageKey() {
  CFStringRef key = PlatformPPDCopyLanguageKey();
  std::string text = key ? hostStringFromCF(key) : std::string();
  if (key) CFRelease(key);
  return text;
}

// Looks at the PPD at path as it is now, by its status: its bytes are
// hashed only while it has not settled (its times could then hide a change,
// so the stamp needs the hash, and an entry's hash must be of the bytes as
// they were before the parse).  A settled PPD's hash, when its entry needs
// it, is taken later (readEntry(), HostPPDCacheEntry::write()).  False when
// it cannot be read (it is then compiled, which names the reason).
bool describeSource(const std::string &path, Source *source) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  if (stat(resolved, &st) != 0 || !fits(st)) return false;
  HostPPDStamp stamp = stampOf(st, now);
  if (!stamp.settled && !hashStamped(resolved, stamp, &stamp.contentHash)) return false;
  source->path = resolved;
  source->language = languageKey();
  source->stamp = stamp;
  source->hashed = !stamp.settled;
  return true;
}

// The entry's file name: a hash of the path and the language (a NUL
// between them, which neither holds).
std::string entryName(const std::string &absolutePath, const std::string &language) {
  std::string key = absolutePath + '\0' + language;
  XXH128_hash_t hash = XXH3_128bits(key.data(), key.size());
  char name[40];
  std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return std::string(name) + ".cppd";
}

// The compiled PPD of the entry at entry when it was made from exactly
// source and is whole; empty otherwise.  The entry of a PPD that had
// settled when it was looked at, whose device, inode and change time are
// the PPD's now, is taken without reading the PPD: a write to the file or
// its replacement sets a change time of the moment it is made (which
// only the system sets), and that moment is past the settled one.  Any
// other entry whose size and modification time match is taken when the
// hash of the PPD's bytes (taken now, into source, when it was not) is its
// hash too.
HostCompiledPPD readEntry(const std::string &entry, Source *sourceSeen) {
  Source &source = *sourceSeen;
  int fd = open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return HostCompiledPPD();
  struct stat st;
  std::string file;
  // Only the user's own entries: another user's file is not trusted.
  bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid() && readAll(fd, st, &file);
  close(fd);
  const char *bytes = file.data();
  std::size_t length = file.size();
  auto get32 = [bytes](std::size_t at) { return get<std::uint32_t>(bytes, at); };
  auto get64 = [bytes](std::size_t at) { return get<std::uint64_t>(bytes, at); };
  if (!ok || length < kHeaderBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || get32(kVersionAt) != kVersion ||
      get32(kByteOrderAt) != kByteOrderMark)
    return HostCompiledPPD();
  std::size_t pathLength = get32(kPathLengthAt), languageLength = get32(kLanguageLengthAt);
  if (pathLength > length - kHeaderBytes || languageLength > length - kHeaderBytes - pathLength)
    return HostCompiledPPD();
  std::size_t blockAt = kHeaderBytes + pathLength + languageLength;
  // One checksum over what the entry is made from and the block's header,
  // which holds the checksums of all of the block (checked below against
  // them), so that no block is taken for another PPD's.
  if (length - blockAt < kPlatformPPDCompiledHeaderBytes ||
      get64(kChecksumAt) != entryChecksum(bytes, blockAt + kPlatformPPDCompiledHeaderBytes))
    return HostCompiledPPD();
  if (file.compare(kHeaderBytes, pathLength, source.path) != 0 ||
      file.compare(kHeaderBytes + pathLength, languageLength, source.language) != 0 ||
      get64(kSizeAt) != source.stamp.size || get<std::int64_t>(bytes, kSecondsAt) != source.stamp.modified ||
      get<std::int64_t>(bytes, kNanosecondsAt) != source.stamp.modifiedNanoseconds)
    return HostCompiledPPD();
  bool settledSame = get32(kSettledAt) == 1 && get64(kDeviceAt) == source.stamp.device &&
                     get64(kInodeAt) == source.stamp.inode &&
                     get<std::int64_t>(bytes, kChangedSecondsAt) == source.stamp.changed &&
                     get<std::int64_t>(bytes, kChangedNanosecondsAt) == source.stamp.changedNanoseconds;
  if (!settledSame) {
    if (!source.hashed) {
      if (!hashStamped(source.path, source.stamp, &source.stamp.contentHash)) return HostCompiledPPD();
      source.hashed = true;
    }
    if (get64(kContentHashAt) != source.stamp.contentHash) return HostCompiledPPD();
  }
  const UInt8 *block = reinterpret_cast<const UInt8 *>(bytes) + blockAt;
  CFIndex blockLength = CFIndex(length - blockAt);
  if (PlatformPPDCheckCompiled(block, blockLength, nullptr) != noErr) return HostCompiledPPD();
  return HostCompiledPPD(CFDataCreate(kCFAllocatorDefault, block, blockLength));
}

// The bytes of the entry for source holding compiled, but for the content
// hash and the checksum, which HostPPDCacheEntry::write() puts in.
std::string entryBytes(const Source &source, const HostCompiledPPD &compiled) {
  std::string bytes(kHeaderBytes, '\0');
  std::memcpy(&bytes[0], kMagic, sizeof kMagic);
  put(&bytes, kVersionAt, kVersion);
  put(&bytes, kByteOrderAt, kByteOrderMark);
  put(&bytes, kPathLengthAt, std::uint32_t(source.path.size()));
  put(&bytes, kLanguageLengthAt, std::uint32_t(source.language.size()));
  put(&bytes, kSizeAt, source.stamp.size);
  put(&bytes, kSecondsAt, source.stamp.modified);
  put(&bytes, kNanosecondsAt, source.stamp.modifiedNanoseconds);
  put(&bytes, kDeviceAt, source.stamp.device);
  put(&bytes, kInodeAt, source.stamp.inode);
  put(&bytes, kChangedSecondsAt, source.stamp.changed);
  put(&bytes, kChangedNanosecondsAt, source.stamp.changedNanoseconds);
  put(&bytes, kSettledAt, std::uint32_t(source.stamp.settled ? 1 : 0));
  bytes += source.path;
  bytes += source.language;
  bytes.append(reinterpret_cast<const char *>(CFDataGetBytePtr(compiled.get())),
               std::size_t(CFDataGetLength(compiled.get())));
  return bytes;
}

}  // namespace

namespace {

// The status of the file at path now, without its bytes' hash; not taken
// when it cannot be looked at.
HostPPDStamp statusNow(const std::string &path) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? stampOf(st, now) : HostPPDStamp();
}

}  // namespace

HostPPDStamp hostStampPPD(const std::string &path) {
  HostPPDStamp stamp = statusNow(path);
  if (stamp.taken && !stamp.settled && !hashStamped(path, stamp, &stamp.contentHash)) return HostPPDStamp();
  return stamp;
}

bool hostPPDStillStamped(HostPPDStamp *stamp, const std::string &path) {
  HostPPDStamp current = statusNow(path);
  if (!sameStatus(current, *stamp)) return false;
  if (stamp->settled) return true;
  // Not settled when taken: the bytes tell.  Once the file has settled, its
  // status alone tells from here on (a later change sets a new change time).
  std::uint64_t hash = 0;
  if (!hashStamped(path, *stamp, &hash) || hash != stamp->contentHash) return false;
  stamp->settled = current.settled;
  return true;
}

std::string HostPPDCache::entryPath(const std::string &path) const {
  if (folder_.empty()) return std::string();
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? folder_ + "/" + entryName(resolved, languageKey()) : std::string();
}

void HostPPDCacheEntry::write() const {
  if (path_.empty()) return;
  // Only for the bytes that were parsed: the PPD must still be as it was
  // looked at before its parse (a settled PPD that was written to since
  // has a new change time), and its hash, taken then for a PPD not settled,
  // is taken now for a settled one, the status looked at again after the
  // read so that a write during it is not missed.
  HostPPDStamp stamp = source_.stamp;
  if (!source_.hashed && !hashStamped(source_.path, stamp, &stamp.contentHash)) return;
  if (!sameStatus(statusNow(source_.path), stamp)) return;
  std::string bytes = bytes_;
  put(&bytes, kContentHashAt, stamp.contentHash);
  std::size_t blockAt = kHeaderBytes + source_.path.size() + source_.language.size();
  if (bytes.size() < blockAt + kPlatformPPDCompiledHeaderBytes) return;
  put(&bytes, kChecksumAt, entryChecksum(bytes.data(), blockAt + kPlatformPPDCompiledHeaderBytes));
  std::string reason;
  if (!hostMakeFolders(folder_, &reason)) return;
  // Not flushed to disk: a torn entry fails its checksum and costs a parse.
  hostWriteFileAtomically(path_, bytes, &reason, false);
  hostSweepPPDCacheFolder(folder_);
}

namespace {

// The folders swept in this run.
std::mutex gSweptMutex;
std::set<std::string> gSwept;

// True for NAME.cppd.tmp-XXXXXX, the temporary file of an entry's write.
bool isEntryTemporary(const std::string &name) {
  static const std::string kMiddle = ".cppd.tmp-";
  std::size_t at = name.find(kMiddle);
  if (at == std::string::npos || at == 0 || name.size() != at + kMiddle.size() + 6) return false;
  return name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                at + kMiddle.size()) == std::string::npos;
}

}  // namespace

bool hostSweepPPDCacheFolder(const std::string &folder) {
  {
    std::lock_guard<std::mutex> lock(gSweptMutex);
    if (!gSwept.insert(folder).second) return false;
  }
  // What writers killed in the middle left: another run may be writing an
  // entry now, so only a file that has not been written to for a while.
  DIR *dir = opendir(folder.c_str());
  if (!dir) return true;
  time_t now = time(nullptr);
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (!isEntryTemporary(name)) continue;
    std::string full = folder + "/" + name;
    struct stat info;
    if (lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid() &&
        info.st_mtime + kLeftTemporarySeconds < now)
      unlink(full.c_str());
  }
  closedir(dir);
  return true;
}

bool HostPPDCache::cached(const std::string &path, HostCompiledPPD *out, HostPPDSource *seen) const {
  *seen = HostPPDSource();
  if (!describeSource(path, seen) || folder_.empty()) return false;
  HostCompiledPPD hit = readEntry(folder_ + "/" + entryName(seen->path, seen->language), seen);
  if (!hit) return false;
  *out = hit;
  return true;
}

bool HostPPDCache::compile(const std::string &path, const HostPPDSource &seen, HostCompiledPPD *out, HostMessage *error,
                           HostPPDCacheEntry *later) const {
  CFDataRef made = nullptr;
  CFStringRef message = nullptr;
  OSStatus status = PlatformPPDCompileFile(path.c_str(), &made, &message);
  if (status != noErr) {
    *error = message ? HostMessage(hostStringFromCF(message)) : HostMessage(HostStatus::PPDCannotBeCompiled, {path});
    if (message) CFRelease(message);
    return false;
  }
  if (message) CFRelease(message);
  *out = HostCompiledPPD(made);
  // An entry only for the bytes that were parsed (write() checks the PPD is
  // still as seen): a PPD that changed while it was read is compiled again
  // next time.
  if (!folder_.empty() && !seen.path.empty()) {
    HostPPDCacheEntry entry;
    entry.folder_ = folder_;
    entry.source_ = seen;
    entry.path_ = folder_ + "/" + entryName(seen.path, seen.language);
    entry.bytes_ = entryBytes(seen, *out);
    if (later)
      *later = std::move(entry);
    else
      entry.write();
  }
  return true;
}

bool HostPPDCache::compiled(const std::string &path, HostCompiledPPD *out, HostMessage *error,
                            HostPPDCacheEntry *later) const {
  HostPPDSource seen;
  return cached(path, out, &seen) || compile(path, seen, out, error, later);
}

bool HostPPDCache::compiled(const std::string &path, HostCompiledPPD *out, std::string *error,
                            HostPPDCacheEntry *later) const {
  HostMessage message;
  if (compiled(path, out, &message, later)) return true;
  *error = message.english();
  return false;
}
