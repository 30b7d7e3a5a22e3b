// Host/HostPPDCache.cpp - compiled PPDs, cached in the user's cache folder.
#include "HostPPDCache.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "HostFiles.h"
#include "HostText.h"
#include "PPDLib.h"

namespace {

const char kMagic[8] = {'P', 'D', 'C', 'A', 'C', 'H', 'E', '\n'};
const std::uint32_t kVersion = 1;
const std::uint32_t kByteOrderMark = 0x01020304;
// Offsets of the entry header's fields.
enum : std::size_t {
  kChecksumAt = 8,  // XXH3-64 of [kVersionAt, the end of the path)
  kVersionAt = 16,
  kByteOrderAt = 20,
  kPathLengthAt = 24,
  kSizeAt = 32,
  kSecondsAt = 40,
  kNanosecondsAt = 48,
  kContentHashAt = 56,
  kHeaderBytes = 64
};
// PPDs and entries larger than the PPD library reads are not cached (the
// library refuses such a PPD when it is compiled).
const std::size_t kMaxBytes = kPlatformPPDMaxFileBytes;

// What an entry is made from: the PPD as it is on disk.
struct Source {
  std::string path;  // absolute
  std::uint64_t size = 0;
  std::int64_t seconds = 0, nanoseconds = 0;
  std::uint64_t contentHash = 0;
};

template <typename T>
void put(std::string *bytes, std::size_t at, T value) {
  std::memcpy(&(*bytes)[at], &value, sizeof value);
}

template <typename T>
T get(const std::string &bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Reads the whole regular file open at fd, of st.st_size bytes, into
// *bytes; false when it cannot be read or changes length.
bool readAll(int fd, const struct stat &st, std::string *bytes) {
  if (!S_ISREG(st.st_mode) || st.st_size < 0 || std::size_t(st.st_size) > kMaxBytes) return false;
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

// Looks at the PPD at path as it is now; false when it cannot be read (it
// is then compiled, which names the reason).
bool describeSource(const std::string &path, Source *source) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return false;
  int fd = open(resolved, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && readAll(fd, st, &bytes);
  close(fd);
  if (!ok) return false;
  source->path = resolved;
  source->size = std::uint64_t(st.st_size);
  source->seconds = st.st_mtim.tv_sec;
  source->nanoseconds = st.st_mtim.tv_nsec;
  source->contentHash = XXH3_64bits(bytes.data(), bytes.size());
  return true;
}

// True when the file at path still has the size and modification time it
// had when source was taken.
bool unchanged(const Source &source) {
  struct stat st;
  return stat(source.path.c_str(), &st) == 0 && std::uint64_t(st.st_size) == source.size &&
         st.st_mtim.tv_sec == source.seconds && st.st_mtim.tv_nsec == source.nanoseconds;
}

std::string entryName(const std::string &absolutePath) {
  XXH128_hash_t hash = XXH3_128bits(absolutePath.data(), absolutePath.size());
  char name[40];
  std::snprintf(name, sizeof name, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return std::string(name) + ".cppd";
}

// The compiled PPD of the entry at entry when it was made from exactly
// source and is whole; empty otherwise.
HostCompiledPPD readEntry(const std::string &entry, const Source &source) {
  int fd = open(entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return HostCompiledPPD();
  struct stat st;
  std::string bytes;
  // Only the user's own entries: another user's file is not trusted.
  bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid() && readAll(fd, st, &bytes);
  close(fd);
  if (!ok || bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      get<std::uint32_t>(bytes, kVersionAt) != kVersion || get<std::uint32_t>(bytes, kByteOrderAt) != kByteOrderMark)
    return HostCompiledPPD();
  std::size_t pathLength = get<std::uint32_t>(bytes, kPathLengthAt);
  if (pathLength > bytes.size() - kHeaderBytes) return HostCompiledPPD();
  std::size_t blockAt = kHeaderBytes + pathLength;
  if (get<std::uint64_t>(bytes, kChecksumAt) != XXH3_64bits(bytes.data() + kVersionAt, blockAt - kVersionAt))
    return HostCompiledPPD();
  if (bytes.compare(kHeaderBytes, pathLength, source.path) != 0 || get<std::uint64_t>(bytes, kSizeAt) != source.size ||
      get<std::int64_t>(bytes, kSecondsAt) != source.seconds ||
      get<std::int64_t>(bytes, kNanosecondsAt) != source.nanoseconds ||
      get<std::uint64_t>(bytes, kContentHashAt) != source.contentHash)
    return HostCompiledPPD();
  const UInt8 *block = reinterpret_cast<const UInt8 *>(bytes.data()) + blockAt;
  CFIndex blockLength = CFIndex(bytes.size() - blockAt);
  if (PlatformPPDCheckCompiled(block, blockLength, nullptr) != noErr) return HostCompiledPPD();
  return HostCompiledPPD(CFDataCreate(kCFAllocatorDefault, block, blockLength));
}

// Writes the entry for source holding compiled, atomically and private;
// a failure leaves the old entry (or none) and is not reported.
void writeEntry(const std::string &folder, const std::string &entry, const Source &source,
                const HostCompiledPPD &compiled) {
  std::string reason;
  if (!hostMakeFolders(folder, &reason)) return;
  std::string bytes(kHeaderBytes, '\0');
  std::memcpy(&bytes[0], kMagic, sizeof kMagic);
  put(&bytes, kVersionAt, kVersion);
  put(&bytes, kByteOrderAt, kByteOrderMark);
  put(&bytes, kPathLengthAt, std::uint32_t(source.path.size()));
  put(&bytes, kSizeAt, source.size);
  put(&bytes, kSecondsAt, source.seconds);
  put(&bytes, kNanosecondsAt, source.nanoseconds);
  put(&bytes, kContentHashAt, source.contentHash);
  bytes += source.path;
  put(&bytes, kChecksumAt, XXH3_64bits(bytes.data() + kVersionAt, bytes.size() - kVersionAt));
  bytes.append(reinterpret_cast<const char *>(CFDataGetBytePtr(compiled.get())),
               std::size_t(CFDataGetLength(compiled.get())));

  // Not flushed to disk: a torn entry fails its checksum and costs a parse.
  std::string ignored;
  hostWriteFileAtomically(entry, bytes, &ignored, false);
}

}  // namespace

std::string HostPPDCache::entryPath(const std::string &path) const {
  if (folder_.empty()) return std::string();
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? folder_ + "/" + entryName(resolved) : std::string();
}

bool HostPPDCache::compiled(const std::string &path, HostCompiledPPD *out, std::string *error) const {
  Source source;
  bool cacheable = !folder_.empty() && describeSource(path, &source);
  std::string entry = cacheable ? folder_ + "/" + entryName(source.path) : std::string();
  if (cacheable) {
    HostCompiledPPD hit = readEntry(entry, source);
    if (hit) {
      *out = hit;
      return true;
    }
  }

  CFDataRef made = nullptr;
  CFStringRef message = nullptr;
  OSStatus status = PlatformPPDCompileFile(path.c_str(), &made, &message);
  if (status != noErr) {
    *error = message ? hostStringFromCF(message) : "the PPD " + path + " cannot be compiled";
    if (message) CFRelease(message);
    return false;
  }
  if (message) CFRelease(message);
  *out = HostCompiledPPD(made);
  // An entry only for the bytes that were hashed: a PPD that changed while
  // it was read is compiled again next time.
  if (cacheable && unchanged(source)) writeEntry(folder_, entry, source, *out);
  return true;
}
