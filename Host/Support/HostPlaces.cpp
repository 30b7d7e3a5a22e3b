// Host/Support/HostPlaces.cpp - where print-dialog finds its dialog extension and
// its own resources (the rules are in HostPlaces.h).
#include "HostPlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "HostFiles.h"

// The installed layout, relative to the folder of the executable; CMake
// passes the ones of its install rules (packaging/CMakeLists.txt).
#ifndef HOST_EXTENSIONS_FROM_BIN
#define HOST_EXTENSIONS_FROM_BIN "../lib/print-dialog/Extensions"
#endif
#ifndef HOST_RESOURCES_FROM_BIN
#define HOST_RESOURCES_FROM_BIN "../share/print-dialog"
#endif

// A const at namespace scope is private to its source file unless declared extern before, so this
// relies on the declaration in HostPlaces.h.
const char *const kHostExtensionBundle = "Accounting.plugin";

namespace {

// folder/relative without "." and ".." components.
std::string joined(const std::string &folder, const std::string &relative) {
  // "/usr/bin" with "../share/print-dialog" becomes "/usr/share/print-dialog". This works on the
  // text alone: the disk is not read and symbolic links are not resolved.
  std::string path = (std::filesystem::path(folder) / relative).lexically_normal().string();
  // Normalizing can leave a slash at the end, as "/usr/lib/x/.." becomes "/usr/lib/"; the size
  // test keeps the root "/" whole.
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool isFolder(const std::string &path) {
  // stat follows symbolic links, so a link to a folder counts as one.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string hostUserExtensionsFolder() {
  std::string data = hostDataFolder();
  return data.empty() ? std::string() : data + "/Extensions";
}

std::string hostSystemExtensionsFolder(const std::string &executableFolder) {
  return joined(executableFolder, HOST_EXTENSIONS_FROM_BIN);
}

HostPlaces hostInstalledPlaces(const std::string &executableFolder) {
  HostPlaces places;
  std::string user = hostUserExtensionsFolder();
  // The user's bundle wins only if it is a folder now. The system path is returned without such a
  // check, so it may name nothing.
  if (!user.empty() && isFolder(user + "/" + kHostExtensionBundle))
    places.pluginDir = user + "/" + kHostExtensionBundle;
  else
    places.pluginDir = hostSystemExtensionsFolder(executableFolder) + "/" + kHostExtensionBundle;
  places.resourcesDir = joined(executableFolder, HOST_RESOURCES_FROM_BIN);
#ifdef HOST_GUI_MODULE_FROM_BIN
  // Without the macro the field stays "", which stands for a build that lacks the module.
  places.guiModule = joined(executableFolder, HOST_GUI_MODULE_FROM_BIN);
#endif
#ifdef HOST_PDF_MODULE_FROM_BIN
  places.pdfModule = joined(executableFolder, HOST_PDF_MODULE_FROM_BIN);
#endif
  return places;
}

std::string hostExecutableFolder() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
  // readlink cuts a long path without an error and adds no terminator, so a result that fills the
  // buffer is treated as cut and refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return std::string();
  path.resize(static_cast<std::size_t>(n));
  return hostFolderOf(path);
}

HostPlaces hostPlaces() {
  // The build tree's places are tried first, and with them the user's extension folder is not
  // looked at.
  if (const HostPlaces *built = hostBuildTree()) return *built;
  return hostInstalledPlaces(hostExecutableFolder());
}
