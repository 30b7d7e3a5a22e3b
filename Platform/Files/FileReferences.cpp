// File references: making FSRef and FSSpec records from paths and from each
// other, reading what they name, and the bridge to file URLs.

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "CoreFoundation/CFInternal.h"
#include "FileRegistry.h"
#include "Files.h"

using namespace platform_files;

extern "C" {

// Moves between the ways of naming an item (path, FSRef, FSSpec and file URL) with the registry's
// node ID as the common middle. A call decodes its record to an ID, or interns a path to get one,
// and then encodes that ID into the form asked for. FSPathMakeRef, FSMakeFSSpec and FSpMakeFSRef
// look at the disk and record the kind they find; FSRefMakePath and CFURLCreateFromFSRef work from
// the registry alone, so they also answer for an item that is gone by now.
PLATFORM_API OSErr FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory) {
  if (!path || !ref || path[0] == 0) return paramErr;
  std::vector<std::string> names;
  if (!SplitPath(reinterpret_cast<const char *>(path), &names)) return paramErr;
  std::string full;
  for (const std::string &name : names) full += "/" + name;
  if (full.empty()) full = "/";
  NodeKind kind;
  if (!KindOfPath(full, &kind)) return fnfErr;
  UInt32 id = InternNames(names, kind);
  if (id == 0) return fnfErr;
  EncodeRef(id, ref);
  if (isDirectory) *isDirectory = KindIsFolder(kind);
  return noErr;
}

PLATFORM_API OSErr FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize) {
  UInt32 id;
  if (!path || maxPathSize == 0) return paramErr;
  if (!DecodeRef(ref, &id)) return errFSBadFSRef;
  std::string full;
  if (!NodePath(id, &full)) return errFSBadFSRef;
  return CopyPathOut(full, path, maxPathSize);
}

// Fills in spec even when the item is missing: fnfErr then comes with a usable record, for
// instance to create the item. Other errors leave spec untouched. A NULL name counts as empty,
// which ResolveLocation takes as the folder parID itself.
PLATFORM_API OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 parID, ConstStr255Param name, FSSpec *spec) {
  if (!spec) return paramErr;
  std::string itemName;
  if (name) itemName.assign(reinterpret_cast<const char *>(name + 1), name[0]);
  UInt32 id;
  OSErr err = ResolveLocation(vRefNum, parID, itemName, &id);
  if (err != noErr) return err;
  std::string path;
  NodePath(id, &path);
  NodeKind kind;
  bool exists = KindOfPath(path, &kind);
  if (exists) SetNodeKind(id, kind);
  MakeSpec(id, spec);
  return exists ? noErr : fnfErr;
}

PLATFORM_API OSErr FSpMakeFSRef(const FSSpec *spec, FSRef *ref) {
  if (!spec || !ref) return paramErr;
  UInt32 id;
  OSErr err = ResolveSpec(spec, &id);
  if (err != noErr) return err;
  std::string path;
  NodePath(id, &path);
  NodeKind kind;
  // Unlike in FSMakeFSSpec, a missing item yields no record: ref stays as it was.
  if (!KindOfPath(path, &kind)) return fnfErr;
  SetNodeKind(id, kind);
  EncodeRef(id, ref);
  return noErr;
}

PLATFORM_API OSErr PlatformFSpMakePath(const FSSpec *spec, UInt8 *path, UInt32 maxPathSize) {
  if (!spec || !path || maxPathSize == 0) return paramErr;
  std::string full;
  OSErr err = SpecPath(spec, &full);
  if (err != noErr) {
    // Leaves an empty string, so that the buffer does not keep an old path after an error.
    path[0] = 0;
    return err;
  }
  return CopyPathOut(full, path, maxPathSize);
}

PLATFORM_API OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                                    HFSUniStr255 *outName, FSSpec *fsSpec, FSRef *parentRef) {
  UInt32 id, parent;
  if (!DecodeRef(ref, &id) || !NodeParent(id, &parent)) return errFSBadFSRef;
  if (catalogInfo) {
    FSCatalogInfo info;
    memset(&info, 0, sizeof info);
    NodeKind kind;
    NodeKindOf(id, &kind);
    std::string path;
    // Building the path means a walk up the registry, so it is done just for the two steps that
    // use it: finding an unknown kind and reading the size.
    if (kind == NodeKind::Unknown || (whichInfo & kFSCatInfoDataSizes)) NodePath(id, &path);
    if (kind == NodeKind::Unknown) {
      if (!KindOfPath(path, &kind)) return fnfErr;
      SetNodeKind(id, kind);
    }
    info.nodeFlags = KindIsFolder(kind) ? kFSNodeIsDirectoryMask : 0;
    info.volume = kPlatformVolumeRefNum;
    info.parentDirID = id == kPlatformRootDirID ? static_cast<UInt32>(kPlatformRootParentID) : parent;
    info.nodeID = id;
    if (whichInfo & kFSCatInfoDataSizes) {
      struct stat st;
      // stat follows a link, so a link to a file reports the size of its target, and a dangling
      // one gives fnfErr before catalogInfo is written.
      if (stat(path.c_str(), &st) != 0) return fnfErr;
      info.dataLogicalSize = S_ISDIR(st.st_mode) ? 0 : static_cast<UInt64>(st.st_size);
    }
    *catalogInfo = info;
  }
  if (outName) {
    std::string name;
    NodeName(id, &name);
    NameToUniStr(name, outName);
  }
  if (fsSpec) MakeSpec(id, fsSpec);
  // The root has no parent node; ID 0 makes EncodeRef write an all-zero record.
  if (parentRef) EncodeRef(id == kPlatformRootDirID ? 0 : parent, parentRef);
  return noErr;
}

PLATFORM_API OSErr FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2) {
  if (!ref1 || !ref2) return paramErr;
  UInt32 a, b;
  if (!DecodeRef(ref1, &a) || !DecodeRef(ref2, &b)) return errFSBadFSRef;
  // Interning gives one ID to a parent and name, so this compares places and not contents: two
  // hard links to one file differ.
  return a == b ? noErr : paramErr;
}

PLATFORM_API OSErr FSGetParentRef(const FSRef *ref, FSRef *parentRef) {
  if (!parentRef) return paramErr;
  return ParentRefOf(ref, parentRef) ? noErr : errFSBadFSRef;
}

PLATFORM_API OSErr FSGetFileDirName(const FSRef *ref, HFSUniStr255 *name) {
  if (!name) return paramErr;
  return RefUniName(ref, name) ? noErr : errFSBadFSRef;
}

PLATFORM_API Boolean CFURLGetFSRef(CFURLRef url, struct FSRef *fsRef) {
  if (!url || !fsRef) return false;
  std::string path = PlatformURLGetPath(url);
  if (path.empty()) return false;
  return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), fsRef, nullptr) == noErr;
}

PLATFORM_API CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const struct FSRef *fsRef) {
  (void)alloc;
  UInt32 id;
  std::string path;
  if (!DecodeRef(fsRef, &id) || !NodePath(id, &path)) return nullptr;
  NodeKind kind = NodeKind::Unknown;
  NodeKindOf(id, &kind);
  // A kind still Unknown counts as no folder here; the disk is not asked.
  return PlatformURLCreateWithPath(path, KindIsFolder(kind));
}

}  // extern "C"
