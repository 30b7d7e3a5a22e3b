// FSIterateContainer: a depth-first walk of a folder tree.
//
// Each folder is read once (one readdir pass, then a sort by name bytes) and
// its items registered in one batch, so a walk costs little more than the
// directory reads themselves; items are looked at with stat only when their
// kind is not in the directory entry or data sizes were asked for.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileRegistry.h"
#include "Files.h"

using namespace platform_files;

namespace {

struct WalkParams {
  ItemCount maxLevels;
  FSCatalogInfoBitmap whichInfo;
  bool wantFSSpec;
  bool wantName;
  IterateContainerFilterProcPtr filter;
  void *userData;
};

std::string ChildPath(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The first eight bytes of a name as a number that orders as the bytes do
// (names hold no NUL, so the zeros that pad a short name sort first).
uint64_t NamePrefix(const std::string &name) {
  uint64_t key = 0;
  for (size_t i = 0; i < 8; ++i) key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
  return key;
}

// Sorts items by name bytes.  Most names differ in their first eight
// bytes, so the sort compares numbers and moves small records; only names
// with the same start are compared in full.
void SortByName(std::vector<ChildEntry> *items) {
  struct Key {
    uint64_t prefix;
    size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(items->size());
  for (size_t i = 0; i < items->size(); ++i) keys.push_back(Key{NamePrefix((*items)[i].name), i});
  std::sort(keys.begin(), keys.end(), [items](const Key &a, const Key &b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return (*items)[a.at].name < (*items)[b.at].name;
  });
  std::vector<ChildEntry> sorted;
  sorted.reserve(items->size());
  for (const Key &key : keys) sorted.push_back(std::move((*items)[key.at]));
  items->swap(sorted);
}

// The items of a folder sorted by name; false when it cannot be read.
bool ReadFolder(const std::string &path, std::vector<ChildEntry> *items) {
  DIR *dir = opendir(path.c_str());
  if (!dir) return false;
  while (struct dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    NodeKind kind;
    switch (entry->d_type) {
      case DT_DIR:
        kind = NodeKind::Folder;
        break;
      case DT_REG:
        kind = NodeKind::File;
        break;
      case DT_LNK:
      case DT_UNKNOWN:
        if (!KindOfPath(ChildPath(path, name), &kind)) continue;  // gone meanwhile
        break;
      default:  // devices, pipes and sockets count as files
        kind = NodeKind::File;
        break;
    }
    items->push_back(ChildEntry{name, kind, 0, 0});
  }
  closedir(dir);
  SortByName(items);
  return true;
}

// Visits the items of one folder and, depth first, the folders among them.
// True when the filter asked to stop.
bool WalkFolder(const WalkParams &p, UInt32 folder, const std::string &path, ItemCount level, bool *readable) {
  std::vector<ChildEntry> items;
  *readable = ReadFolder(path, &items);
  if (!*readable) return false;
  InternChildren(folder, &items);

  FSCatalogInfo info;
  FSRef ref;
  FSSpec spec;
  HFSUniStr255 name;
  for (const ChildEntry &item : items) {
    if (item.node == 0) continue;
    memset(&info, 0, sizeof info);
    info.nodeFlags = KindIsFolder(item.kind) ? kFSNodeIsDirectoryMask : 0;
    info.volume = kPlatformVolumeRefNum;
    info.parentDirID = folder;
    info.nodeID = item.node;
    if ((p.whichInfo & kFSCatInfoDataSizes) && !KindIsFolder(item.kind)) {
      struct stat st;
      if (stat(ChildPath(path, item.name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        info.dataLogicalSize = static_cast<UInt64>(st.st_size);
    }
    EncodeKnownRef(item.node, item.check, &ref);
    if (p.wantFSSpec && !MakeShortSpec(folder, item.name, &spec)) MakeSpec(item.node, &spec);
    if (p.wantName) NameToUniStr(item.name, &name);
    if (p.filter(false, level, &info, &ref, p.wantFSSpec ? &spec : nullptr, p.wantName ? &name : nullptr, p.userData))
      return true;
    // Links are never entered, so a walk cannot loop.
    if (item.kind == NodeKind::Folder && (p.maxLevels == 0 || level < p.maxLevels)) {
      bool subReadable;
      if (WalkFolder(p, item.node, ChildPath(path, item.name), level + 1, &subReadable)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

PLATFORM_API OSErr FSIterateContainer(const FSRef *container, ItemCount maxLevels, FSCatalogInfoBitmap whichInfo,
                                      Boolean wantFSSpec, Boolean wantName, IterateContainerFilterProcPtr iterateFilter,
                                      void *yourDataPtr) {
  if (!container || !iterateFilter) return paramErr;
  UInt32 folder;
  std::string path;
  if (!DecodeRef(container, &folder) || !NodePath(folder, &path)) return errFSBadFSRef;
  WalkParams params{maxLevels, whichInfo, wantFSSpec != 0, wantName != 0, iterateFilter, yourDataPtr};
  bool readable;
  WalkFolder(params, folder, path, 1, &readable);
  return readable ? noErr : dirNFErr;
}

}  // extern "C"
