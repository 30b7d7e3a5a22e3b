/*
 * Files.h - file references and folder walks.
 *
 * An FSRef is an opaque record that names one file or folder; an FSSpec
 * names an item by its parent folder's ID and its name.  Both lead back to
 * a real path through the process's registry of paths, in which every file
 * and folder that has been named gets a node ID for the life of the
 * process.  The whole file system is one volume (kPlatformVolumeRefNum);
 * its root folder "/" has the node ID kPlatformRootDirID and no parent.
 *
 * Names are the file system's bytes (UTF-8 as a rule).  An HFSUniStr255
 * holds a name in UTF-16; bytes of a name that are not UTF-8 are carried
 * as the code points U+0080..U+00FF of the same value, so every name can
 * still be shown and compared.  A name of more than 63 bytes does not fit
 * an FSSpec: the FSSpec then holds a short, unique stand-in name that the
 * registry maps back to the real one.
 *
 * Status results are OSErr codes: noErr, paramErr (a NULL or malformed
 * argument), fnfErr (no such file), dirNFErr (no such folder, or not a
 * folder), errFSBadFSRef (a reference that the registry did not make).
 */
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include "MacTypes.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct FSRef {
  UInt8 hidden[80];
} FSRef;
typedef FSRef *FSRefPtr;

#pragma pack(push, 2)
typedef struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str63 name;
} FSSpec;
#pragma pack(pop)
typedef FSSpec *FSSpecPtr;

typedef struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
} HFSUniStr255;

enum {
  kPlatformVolumeRefNum = -1,
  /* The parent ID that an FSSpec of the root folder carries. */
  kPlatformRootParentID = 1,
  kPlatformRootDirID = 2
};

/* Which fields of FSCatalogInfo a call fills.  The node flags are always
 * filled; the others only when asked for. */
typedef UInt32 FSCatalogInfoBitmap;
enum {
  kFSCatInfoNone = 0x0000,
  kFSCatInfoNodeFlags = 0x0002,
  kFSCatInfoParentDirID = 0x0008,
  kFSCatInfoNodeID = 0x0010,
  kFSCatInfoDataSizes = 0x4000
};

enum {
  /* Set in nodeFlags for a folder (also for a symbolic link to a folder,
   * which walks never enter). */
  kFSNodeIsDirectoryMask = 0x0010
};

typedef struct FSCatalogInfo {
  UInt16 nodeFlags;
  SInt16 volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  /* Size in bytes of a file (0 for a folder); kFSCatInfoDataSizes. */
  UInt64 dataLogicalSize;
} FSCatalogInfo;

/* Called once for every item of a walk.  Return true to stop the whole
 * walk.  containerChanged is always false here: the walk reads each folder
 * once and does not watch it. */
typedef Boolean (*IterateContainerFilterProcPtr)(Boolean containerChanged, ItemCount currentLevel,
                                                 const FSCatalogInfo *catalogInfo, const FSRef *ref, const FSSpec *spec,
                                                 const HFSUniStr255 *name, void *yourDataPtr);

/* Makes a reference to the existing file or folder at path (absolute, or
 * relative to the working folder; "." and ".." are resolved by name).
 * isDirectory may be NULL.  fnfErr when nothing is there, paramErr for a
 * NULL or empty path.  On failure *ref is left unchanged. */
PLATFORM_API OSErr FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);

/* Writes the absolute path of ref, NUL-terminated, into path (maxPathSize
 * bytes).  paramErr, with an empty string stored when there is room for
 * one, when the path does not fit; errFSBadFSRef for a bad reference. */
PLATFORM_API OSErr FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize);

/* Fills spec with the location of parID's item called name (a
 * length-prefixed string; an empty name means the folder parID itself).
 * fnfErr when the folder exists but the item does not: spec is still
 * filled, naming the item that could be made there.  dirNFErr when parID
 * is not a known folder.  vRefNum must be 0 or kPlatformVolumeRefNum. */
PLATFORM_API OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 parID, ConstStr255Param name, FSSpec *spec);

/* Makes the reference of an existing item named by spec.  fnfErr when the
 * item does not exist, dirNFErr when its folder is unknown. */
PLATFORM_API OSErr FSpMakeFSRef(const FSSpec *spec, FSRef *ref);

/* Writes the absolute path named by spec (whether or not the item exists)
 * into path; errors as FSRefMakePath, dirNFErr for an unknown folder. */
PLATFORM_API OSErr PlatformFSpMakePath(const FSSpec *spec, UInt8 *path, UInt32 maxPathSize);

/* Reads what is asked for about ref; each out pointer may be NULL.
 * parentRef becomes all zero for the root folder.  The node flags come
 * from what the registry learnt when the item was named, without reading
 * the disk again; kFSCatInfoDataSizes reads the item and gives fnfErr when
 * it has gone.  errFSBadFSRef for a bad reference. */
PLATFORM_API OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                                    HFSUniStr255 *outName, FSSpec *fsSpec, FSRef *parentRef);

/* noErr when both name the same item, paramErr when they differ or one is
 * NULL, errFSBadFSRef when one is not a valid reference. */
PLATFORM_API OSErr FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2);

/* Walks the folder container depth first: each item is passed to
 * iterateFilter (siblings in byte order of their names, currentLevel 1 for
 * the container's own items) and, when it is a folder, its contents come
 * next, before its next sibling.  maxLevels limits the depth (0: no limit).
 * Symbolic links are reported but never entered.  spec and name are passed
 * only when wantFSSpec / wantName are true (NULL otherwise).  A folder that
 * cannot be read is reported and skipped.  noErr after a full walk or a
 * stop by the filter; dirNFErr when container is not a readable folder;
 * paramErr for a NULL container or filter. */
PLATFORM_API OSErr FSIterateContainer(const FSRef *container, ItemCount maxLevels, FSCatalogInfoBitmap whichInfo,
                                      Boolean wantFSSpec, Boolean wantName, IterateContainerFilterProcPtr iterateFilter,
                                      void *yourDataPtr);

/* The folder that holds ref; all zero for the root folder. */
PLATFORM_API OSErr FSGetParentRef(const FSRef *ref, FSRef *parentRef);

/* The item's own name in UTF-16 (the root folder's name is "/"). */
PLATFORM_API OSErr FSGetFileDirName(const FSRef *ref, HFSUniStr255 *name);

PLATFORM_EXTERN_C_END

#endif
