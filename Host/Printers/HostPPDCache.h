// Host/Printers/HostPPDCache.h - printers' PPDs as the printing system hands them
// to a dialog: compiled once (one parse by libcups), and kept compiled in
// the user's cache folder so that the next run parses nothing.
//
// One cache file per PPD and language of messages, FOLDER/HASH.cppd, HASH
// naming the PPD's absolute path and the language (the compiled PPD's texts
// are in the language libcups localized them to: PlatformPPDCopyLanguageKey).
// The file holds what it was made from (the path, the language, the size,
// the modification time, an XXH3-64 hash of the PPD's bytes, and the device,
// inode and change time with whether the PPD had settled: an entry of a
// settled PPD is then taken on its status alone) under a header with a
// format version, a byte-order mark, the lengths of the path and the
// language and an XXH3-64 checksum of the header, the path, the language
// and the compiled PPD's own header, which holds the checksums of all of the
// compiled PPD (so that one PPD's header before another's compiled PPD is
// found out, and a hit hashes the compiled PPD once); the compiled PPD
// follows, checked with PlatformPPDCheckCompiled (its version, length and
// both its sections' checksums).  An entry is used only when all of
// it is whole and it was made from exactly the PPD there now; any other
// (stale, damaged, of another format or another user's) is never trusted:
// the PPD is compiled again and the entry written anew.  Writes go to a
// temporary file beside the entry (mode 0600) that is then renamed over it,
// so a reader sees an old entry or a new one, never half of one; they are
// not flushed to disk, since a torn entry after a crash fails its checksum
// and costs only a parse; the temporary files that writers killed in the
// middle left are removed once they are ten minutes old, by the first write
// of a run into the folder (one look at the folder a run, however many
// entries it writes).  A folder that cannot be made or written costs
// only the speed.
#ifndef HOST_HOSTPPDCACHE_H
#define HOST_HOSTPPDCACHE_H

#include <cstdint>
#include <string>
#include <utility>

#include "CoreFoundation.h"
#include "HostMessage.h"

// A compiled PPD held by the host: copies retain it, the last one releases
// it.  Empty when there is none yet.
class HostCompiledPPD {
public:
  HostCompiledPPD() = default;
  // Takes over a reference the caller owned.
  explicit HostCompiledPPD(CFDataRef owned) : data_(owned) {}
  HostCompiledPPD(const HostCompiledPPD &other) : data_(other.data_) {
    if (data_) CFRetain(data_);
  }
  // Moves touch no reference count, so a compiled PPD can be handed from
  // one thread to another.
  HostCompiledPPD(HostCompiledPPD &&other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  HostCompiledPPD &operator=(HostCompiledPPD other) {
    std::swap(data_, other.data_);
    return *this;
  }
  ~HostCompiledPPD() {
    if (data_) CFRelease(data_);
  }
  CFDataRef get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

private:
  CFDataRef data_ = nullptr;
};

// A PPD file as a printer's compiled PPD was taken from it, to tell at a
// later dialog whether the file is still the same without reading it: its
// device, inode, size, modification time and change time (which only the
// system sets).  A file changed less than kHostPPDSettleSeconds before it
// was looked at could be changed again without any of these changing (file
// times are coarse), so the hash of its bytes is kept as well and compared
// until the file has settled.
struct HostPPDStamp {
  bool taken = false;  // false when the file could not be looked at
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0, modifiedNanoseconds = 0, changed = 0, changedNanoseconds = 0;
  bool settled = false;
  std::uint64_t contentHash = 0;  // XXH3-64 of its bytes (taken while not settled, or by the cache)
};
const int kHostPPDSettleSeconds = 2;

// The PPD at path as it is now.
HostPPDStamp hostStampPPD(const std::string &path);
// True when the PPD at path is still the file *stamp was taken of, with the
// same bytes; a stamp whose file has settled since is marked so.
bool hostPPDStillStamped(HostPPDStamp *stamp, const std::string &path);

// A PPD file as the cache looked at it: what its entry is made from.
// The entry's key is the path, the language and the stamp's size,
// modification time and content hash; the entry of a PPD that had settled
// when it was looked at is taken on the same device, inode and change time
// without the hash.
struct HostPPDSource {
  std::string path;      // absolute; "" when the file could not be read
  std::string language;  // the language of messages a compile localizes to
  HostPPDStamp stamp;    // the file as it was looked at
  bool hashed = false;   // stamp.contentHash is its bytes' hash (always while not settled)
};

// A cache entry made and not yet written: see HostPPDCache::compiled().
// It holds its own bytes, so it can be written on another thread while the
// compiled PPD is in use.
class HostPPDCacheEntry {
public:
  bool empty() const { return path_.empty(); }
  // Writes the entry atomically and private (mode 0600), making the cache
  // folder when it is not there; a failure leaves the old entry (or none)
  // and is not reported: it costs only the speed.
  void write() const;

private:
  friend class HostPPDCache;
  std::string folder_, path_, bytes_;
  HostPPDSource source_;  // the PPD as it was looked at before its parse
};

// Removes from folder the temporary files of entries' writes that have not
// been written to for ten minutes, the first time it is called for folder
// in this run; true then, false (nothing read) on every later call.
bool hostSweepPPDCacheFolder(const std::string &folder);

class HostPPDCache {
public:
  // folder "" keeps no cache: every PPD is compiled.
  explicit HostPPDCache(std::string folder = std::string()) : folder_(std::move(folder)) {}
  void setFolder(const std::string &folder) { folder_ = folder; }
  const std::string &folder() const { return folder_; }

  // The compiled form of the PPD at path: the cache's entry when it was
  // made from exactly this file and is whole, else compiled now (one libcups
  // parse) and the entry written.  False with a one-line message naming
  // the file (as PlatformPPDCompileFile gives it) when it cannot be
  // compiled.  With later, a new entry is not written but left there for
  // the caller to write when the compiled PPD has been handed on.
  // The reason as a window shows it (HostMessage.h): the PPD library's
  // message is its own words.
  bool compiled(const std::string &path, HostCompiledPPD *out, HostMessage *error,
                HostPPDCacheEntry *later = nullptr) const;
  bool compiled(const std::string &path, HostCompiledPPD *out, std::string *error,
                HostPPDCacheEntry *later = nullptr) const;
  // The first half of compiled(): true with the cache's entry in *out when
  // it was made from exactly the PPD at path, else false (no cache, no
  // entry, another PPD, a damaged entry).  *seen is the PPD as it was
  // looked at (with no cache as well), for compile() and for the stamp of
  // what *out or compile() gives.
  bool cached(const std::string &path, HostCompiledPPD *out, HostPPDSource *seen) const;
  // The second half: compiles the PPD at path, which cached() found no
  // entry for when it looked at it as seen, and makes its entry (written,
  // or left in *later) when the PPD is still as seen.
  bool compile(const std::string &path, const HostPPDSource &seen, HostCompiledPPD *out, HostMessage *error,
               HostPPDCacheEntry *later = nullptr) const;

  // The cache file that holds the entry of the PPD at path ("" without a
  // cache), for tests.
  std::string entryPath(const std::string &path) const;

private:
  std::string folder_;
};

#endif
