// Host/Support/HostFiles.cpp - the host's files.
#include "HostFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "HostText.h"
#include "PlatformHost.h"

namespace {

// Finds the user's print-dialog folders, makes folders, and reads, checks, replaces and cleans up
// files by path. Replacing a file goes through a temporary file beside it, filled by hostWriteAll
// and then renamed over the target; hostRemoveLeftTemporaryFiles recognises that name pattern, so
// the two must change together. Functions report failure through their result and an error
// argument that they leave alone on success. No state is kept between calls.
const char kProductFolder[] = "print-dialog";

// $VARIABLE/print-dialog when VARIABLE is an absolute path (relative ones
// are to be ignored), else HOME/fallback/print-dialog.
std::string userFolder(const char *variable, const char *fallback) {
  const char *value = std::getenv(variable);
  if (value && value[0] == '/') return std::string(value) + "/" + kProductFolder;
  const char *home = std::getenv("HOME");
  // An unset or empty HOME falls back to the home folder in the user database; if that gives
  // nothing either, the result is "".
  if (!home || !*home) {
    const passwd *entry = getpwuid(getuid());
    home = entry ? entry->pw_dir : nullptr;
  }
  if (!home || !*home) return std::string();
  return std::string(home) + "/" + fallback + "/" + kProductFolder;
}

}  // namespace

std::string hostConfigFolder() { return userFolder("XDG_CONFIG_HOME", ".config"); }

std::string hostCacheFolder() { return userFolder("XDG_CACHE_HOME", ".cache"); }

std::string hostDataFolder() { return userFolder("XDG_DATA_HOME", ".local/share"); }

// "/a/b" gives "/a", "/a" gives "/", and a trailing slash counts as a separator, so "a/b/" gives
// "a/b".
std::string hostFolderOf(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool hostMakeFolders(const std::string &path, HostMessage *error) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return true;
    *error = HostMessage(HostStatus::FolderInTheWay, {path});
    return false;
  }
  std::string parent = hostFolderOf(path);
  // Parents are made first, by recursion that ends at an existing folder, "." or "/".
  if (parent != path && parent != "." && parent != "/" && !hostMakeFolders(parent, error)) return false;
  // EEXIST is no failure: another process may have made the folder since the stat, and for "a/b/"
  // the recursion has already made "a/b".
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = HostMessage(HostStatus::FolderCannotBeMade, {path, std::string(std::strerror(errno))});
    return false;
  }
  return true;
}

bool hostMakeFolders(const std::string &path, std::string *error) {
  HostMessage reason;
  if (hostMakeFolders(path, &reason)) return true;
  *error = reason.english();
  return false;
}

int hostReadRegularFile(const std::string &path, long maxBytes, std::string *bytes, std::string *error) {
  CFDataRef data = nullptr;
  CFStringRef reason = nullptr;
  OSStatus status = PlatformFileCopyData(path.c_str(), maxBytes, &data, &reason);
  std::string why = hostStringFromCF(reason);
  if (reason) CFRelease(reason);
  // A missing file is not an error: 0 is returned with *bytes and *error untouched.
  if (status == fnfErr) return 0;
  if (status != noErr) {
    *error = hostStatusText(HostStatus::NamedProblem, {path, why});
    return -1;
  }
  bytes->assign(reinterpret_cast<const char *>(CFDataGetBytePtr(data)),
                static_cast<std::size_t>(CFDataGetLength(data)));
  CFRelease(data);
  return 1;
}

std::string hostFollowLinks(const std::string &path) {
  std::string target = path;
  // The limit ends a loop of links; the path reached after 40 hops is then returned as it stands.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    // Some file systems, such as /proc, report size 0 for a link, so 4096 bytes are allowed then.
    // readlink adds no terminating null, hence the resize to its result.
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    ssize_t length = readlink(target.c_str(), &link[0], link.size());
    if (length < 0) break;
    link.resize(static_cast<std::size_t>(length));
    target = link[0] == '/' ? link : hostFolderOf(target) + "/" + link;
  }
  return target;
}

void hostRemoveLeftTemporaryFiles(const std::string &path, long olderThanSeconds) {
  time_t now = time(nullptr);
  std::string folder = hostFolderOf(path);
  std::size_t slash = path.find_last_of('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR *dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() <= base.size() + 1 || name.compare(0, base.size() + 1, base + ".") != 0) continue;
    std::string rest = name.substr(base.size() + 1);
    // The six characters mkstemp fills in make the rest exactly 10 long: "tmp-Ab12Cd" matches,
    // "tmp-backup1" does not.
    bool mine = rest.size() == 10 && rest.compare(0, 4, "tmp-") == 0 &&
                rest.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 4) ==
                    std::string::npos;
    mine = mine || (rest.compare(0, 4, "tmp.") == 0 && rest.find_first_not_of("0123456789.", 4) == std::string::npos);
    struct stat info;
    std::string full = folder + "/" + name;
    // lstat keeps a symbolic link from passing as the file it points to. With an age of 60, a file
    // written at 100 stays at 160 and goes at 161; an age of 0 or less skips the test.
    if (mine && lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid() &&
        (olderThanSeconds <= 0 || info.st_mtime + olderThanSeconds < now))
      unlink(full.c_str());
  }
  closedir(dir);
}

bool hostMayReplace(const std::string &path, std::string *error) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    *error = hostStatusText(HostStatus::CannotWrite, {path, std::string(std::strerror(errno))});
    return false;
  }
  // Count stands for "no objection" here. The link test comes first, because lstat describes the
  // link itself.
  HostStatus why = S_ISLNK(info.st_mode)     ? HostStatus::ReplaceSymbolicLink
                   : !S_ISREG(info.st_mode)  ? HostStatus::ItIsNotARegularFile
                   : info.st_uid != getuid() ? HostStatus::ReplaceAnotherUsersFile
                                             : HostStatus::Count;
  if (why == HostStatus::Count) return true;
  *error = hostStatusText(HostStatus::WillNotReplace, {path, HostMessage(why)});
  return false;
}

bool hostWriteAll(int fd, const void *data, std::size_t length) {
  const char *at = static_cast<const char *>(data);
  while (length > 0) {
    ssize_t n = write(fd, at, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // After a short write, say 300 of 1000 bytes, the loop goes on with the remaining 700.
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool hostWriteFileAtomically(const std::string &path, const std::string &bytes, HostMessage *error, bool durable) {
  // Beside the target, so that the rename stays on one file system and
  // replaces the target in one step.
  // PATH.tmp-XXXXXX: the name hostRemoveLeftTemporaryFiles knows.
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(&temp[0]);  // mode 0600
  if (fd < 0) {
    *error = HostMessage(HostStatus::CannotWrite, {path, std::string(std::strerror(errno))});
    return false;
  }
  // The error number is passed by value, since close and unlink may change errno before the
  // message is built.
  auto fail = [&](int err) {
    close(fd);
    unlink(temp.c_str());
    *error = HostMessage(HostStatus::CannotWrite, {path, std::string(std::strerror(err))});
    return false;
  };
  if (PlatformFileWriteFails()) return fail(EIO);
  if (!hostWriteAll(fd, bytes.data(), bytes.size())) return fail(errno);
  // Flushed before the rename, so that a crash cannot leave the new name on contents that never
  // reached the disk.
  if (durable && fsync(fd) != 0) return fail(errno);
  // close can report a late write error, so it is checked before the target is replaced. This path
  // does not use fail, which would close the descriptor a second time.
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    *error = HostMessage(HostStatus::CannotWrite, {path, std::string(std::strerror(err))});
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    *error = HostMessage(HostStatus::CannotWrite, {path, std::string(std::strerror(err))});
    return false;
  }
  return true;
}

bool hostWriteFileAtomically(const std::string &path, const std::string &bytes, std::string *error, bool durable) {
  HostMessage reason;
  if (hostWriteFileAtomically(path, bytes, &reason, durable)) return true;
  *error = reason.english();
  return false;
}
