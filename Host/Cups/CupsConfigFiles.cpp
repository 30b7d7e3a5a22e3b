// Host/Cups/CupsConfigFiles.cpp - the files libcups reads of itself,
// checked before it reads them.
#include "CupsConfigFiles.h"

#include <cups/cups.h>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "HostMessage.h"
#include "LibcupsOnDemand.h"

namespace {

// Where libcups looks when CUPS_SERVERROOT is not set (Debian's build).
const char kDefaultServerRoot[] = "/etc/cups";

// libcups takes HOME and CUPS_SERVERROOT from the environment unless the
// program runs with another user's or group's rights.
bool environmentTrusted() { return getuid() == geteuid() && getgid() == getegid(); }

std::string libcupsHome() {
  const char *home = environmentTrusted() ? std::getenv("HOME") : nullptr;
  if (home) return home;
  const passwd *entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

std::string libcupsServerRoot() {
  const char *root = environmentTrusted() ? std::getenv("CUPS_SERVERROOT") : nullptr;
  return root ? root : kDefaultServerRoot;
}

// What a path that is there but no regular file is, for the notice; ""
// for a regular file or nothing at all.
std::string kindOf(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return "";
  if (S_ISFIFO(info.st_mode)) return hostStatusText(HostStatus::AFIFO);
  if (S_ISDIR(info.st_mode)) return hostStatusText(HostStatus::AFolder);
  if (S_ISSOCK(info.st_mode)) return hostStatusText(HostStatus::ASocket);
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return hostStatusText(HostStatus::ADevice);
  return hostStatusText(HostStatus::NotAFile);
}

// What the stand-in folders hold, removed at exit (links first, then the
// folders, deepest first).
std::vector<std::string> &madeLinks() {
  static std::vector<std::string> links;
  return links;
}
std::vector<std::string> &madeFolders() {
  static std::vector<std::string> folders;
  return folders;
}

void removeStandIns() {
  for (const std::string &link : madeLinks()) unlink(link.c_str());
  for (auto folder = madeFolders().rbegin(); folder != madeFolders().rend(); ++folder) rmdir(folder->c_str());
}

bool makeFolder(const std::string &path) {
  if (mkdir(path.c_str(), 0700) != 0) return false;
  madeFolders().push_back(path);
  return true;
}

// Makes standIn a folder of links to every entry of real but the ones
// named in leftOut.
bool mirror(const std::string &real, const std::string &standIn, const std::vector<std::string> &leftOut) {
  if (!makeFolder(standIn)) return false;
  DIR *dir = opendir(real.c_str());
  if (!dir) return true;  // nothing there to mirror
  bool ok = true;
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool skip = false;
    for (const std::string &out : leftOut) skip = skip || out == name;
    if (skip) continue;
    std::string link = standIn + "/" + name;
    if (symlink((real + "/" + name).c_str(), link.c_str()) != 0) {
      ok = false;
      break;
    }
    madeLinks().push_back(link);
  }
  closedir(dir);
  return ok;
}

// A private folder for the stand-ins: in the user's runtime folder when
// there is one, else in the temporary folder.
std::string makeBase() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  const char *temp = std::getenv("TMPDIR");
  std::string parent = runtime && runtime[0] == '/' && access(runtime, W_OK) == 0 ? runtime
                       : temp && temp[0] == '/'                                   ? temp
                                                                                  : "/tmp";
  std::string name = parent + "/print-dialog-cups-XXXXXX";
  if (!mkdtemp(&name[0])) return "";
  madeFolders().push_back(name);
  return name;
}

// Sets the variable for a moment, or unsets it; what it was is given back.
struct SavedVariable {
  const char *name;
  bool was = false;
  std::string value;
  explicit SavedVariable(const char *n) : name(n) {
    const char *current = std::getenv(name);
    was = current != nullptr;
    if (was) value = current;
  }
  void restore() const {
    if (was) {
      setenv(name, value.c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
};

// The stand-ins the guard set up ("" for a folder that has none), for the
// first call of every other thread that speaks to the server.
std::mutex gStandInsMutex;
std::string gStandInHome, gStandInRoot;

// libcups's first call on this thread, with the stand-ins in the
// environment for the moment.
void firstCallWith(const std::string &home, const std::string &root) {
  SavedVariable savedHome("HOME"), savedRoot("CUPS_SERVERROOT");
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  if (!root.empty()) setenv("CUPS_SERVERROOT", root.c_str(), 1);
  (void)cupsLastError();
  savedHome.restore();
  savedRoot.restore();
}

}  // namespace

void cupsGuardConfigFilesOnThisThread() {
  std::string home, root;
  {
    std::lock_guard<std::mutex> lock(gStandInsMutex);
    home = gStandInHome;
    root = gStandInRoot;
  }
  if (home.empty() && root.empty()) return;
  firstCallWith(home, root);
}

bool cupsConfigFilesGuarded() {
  std::lock_guard<std::mutex> lock(gStandInsMutex);
  return !gStandInHome.empty() || !gStandInRoot.empty();
}

std::vector<std::string> cupsConfigFilePaths() {
  std::string root = libcupsServerRoot();
  std::string home = libcupsHome();
  return {root + "/client.conf", root + "/lpoptions", home + "/.cups/client.conf", home + "/.cups/lpoptions"};
}

void cupsGuardConfigFiles(std::vector<std::string> *notices) {
  const std::string root = libcupsServerRoot();
  const std::string home = libcupsHome();
  struct Folder {
    std::string real;              // the folder libcups reads the files in
    std::vector<std::string> bad;  // the names of those that are no regular file
  } system{root, {}}, user{home + "/.cups", {}};
  for (Folder *folder : {&system, &user}) {
    for (const char *name : {"client.conf", "lpoptions"}) {
      std::string path = folder->real + "/" + name;
      std::string kind = kindOf(path);
      if (kind.empty()) continue;
      folder->bad.push_back(name);
      notices->push_back(hostStatusText(
          std::strcmp(name, "lpoptions") == 0 ? HostStatus::LpoptionsIgnored : HostStatus::ClientConfIgnored,
          {path, kind}));
    }
  }
  if (system.bad.empty() && user.bad.empty()) return;
  std::string reason;
  // Without libcups there is nothing that reads them; the run says so
  // where it needs it.
  if (!libcupsLoad(&reason)) return;

  // The lists are made before the handler is registered, so that they are
  // destroyed after it has run.
  madeLinks();
  madeFolders();
  static bool cleanupRegistered = false;
  if (!cleanupRegistered) cleanupRegistered = std::atexit(removeStandIns) == 0;
  std::string base = makeBase();
  // A stand-in that cannot be made: a folder that is not there, so that
  // libcups reads none of the files of that folder.
  std::string standInRoot = base.empty() ? "/nonexistent/print-dialog-cups" : base + "/serverroot";
  std::string standInHome = base.empty() ? "/nonexistent/print-dialog-cups" : base + "/home";
  bool whole = !base.empty();
  if (whole && !system.bad.empty()) whole = mirror(system.real, standInRoot, system.bad);
  if (whole && !user.bad.empty())
    whole = makeFolder(standInHome) && mirror(user.real, standInHome + "/.cups", user.bad);
  if (!whole) {
    standInRoot = standInHome = "/nonexistent/print-dialog-cups";
    notices->push_back(hostStatusText(HostStatus::NoStandInFolder));
  }

  // libcups takes both places at the thread's first call and keeps them:
  // that call is made now, with the stand-ins in the environment for the
  // moment.
  std::lock_guard<std::mutex> lock(gStandInsMutex);
  gStandInHome = user.bad.empty() ? std::string() : standInHome;
  gStandInRoot = system.bad.empty() ? std::string() : standInRoot;
  firstCallWith(gStandInHome, gStandInRoot);
}
