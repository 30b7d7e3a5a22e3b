/*
 * FileRegistry.h - the process's registry of paths behind FSRef and
 * FSSpec, for the file services alone: the other platform services that
 * take file references include FilePaths.h (NodeKind, KindOfPath and
 * SpecPath are declared there).
 *
 * Every file or folder that has been named gets a node: its parent's node
 * ID, its name (the file system's bytes) and what kind of item it was when
 * last looked at.  Nodes live as long as the process, so a reference stays
 * valid (and leads to the same path) however long it is kept.  All
 * functions are safe to call from any thread; none of them calls out
 * while holding the registry's lock.
 */
#ifndef PLATFORM_FILES_FILEREGISTRY_H
#define PLATFORM_FILES_FILEREGISTRY_H

#include <string>
#include <vector>

#include "FilePaths.h"
#include "Files.h"

namespace platform_files {

/* Splits an absolute or relative path into its names, resolving "." and
 * ".." by name against the working folder.  false for an empty path or
 * when the working folder cannot be read. */
bool SplitPath(const std::string &path, std::vector<std::string> *names);

/* The node of child name under parent, made when new (kind recorded when
 * it is not Unknown).  0 when parent is not a node. */
UInt32 InternChild(UInt32 parent, const std::string &name, NodeKind kind);

/* The node of the folder chain names (from the root), the last one of
 * kind lastKind and the others folders. */
UInt32 InternNames(const std::vector<std::string> &names, NodeKind lastKind);

/* One child of a folder, as a walk registers it. */
struct ChildEntry {
  std::string name;
  NodeKind kind;
  UInt32 node;  /* filled by InternChildren */
  UInt32 check; /* the node's reference check value, filled likewise */
};
/* Registers all children of parent at once (one lock for the batch). */
void InternChildren(UInt32 parent, std::vector<ChildEntry> *children);

/* Looks a node up: false when id is not a node. */
bool NodeExists(UInt32 id);
bool NodeParent(UInt32 id, UInt32 *parent);
bool NodeName(UInt32 id, std::string *name);
bool NodeKindOf(UInt32 id, NodeKind *kind);
void SetNodeKind(UInt32 id, NodeKind kind);
/* The absolute path of a node ("/" for the root). */
bool NodePath(UInt32 id, std::string *path);

/* The node an FSRef names; false for a reference the registry did not
 * make (all zero included). */
bool DecodeRef(const FSRef *ref, UInt32 *id);
/* Fills ref for node id (all zero for id 0). */
void EncodeRef(UInt32 id, FSRef *ref);
/* The same for a node whose check value is already known (from
 * InternChildren), without a look at the registry. */
void EncodeKnownRef(UInt32 id, UInt32 check, FSRef *ref);
/* Fills parentRef with the folder that holds the item ref names (all zero
 * for the root); false for a reference the registry did not make.  One
 * look at the registry. */
bool ParentRefOf(const FSRef *ref, FSRef *parentRef);
/* The name of the item ref names, as NameToUniStr gives it, without
 * copying the name out; false for a reference the registry did not make. */
bool RefUniName(const FSRef *ref, HFSUniStr255 *name);
/* Fills spec for parent's child name when the name fits a spec as it is
 * (what MakeSpec gives for it); false for a longer name, which needs
 * MakeSpec's stand-in. */
bool MakeShortSpec(UInt32 parent, const std::string &name, FSSpec *spec);

/* Fills spec for node id: its parent's ID and its name, or a short
 * stand-in name for a name of more than 63 bytes. */
void MakeSpec(UInt32 id, FSSpec *spec);
/* The node that spec names, made when new (the item need not exist).
 * dirNFErr when the parent is not a known folder, paramErr for a name
 * that cannot be a single item's name ("/" or NUL inside, "." or ".."). */
OSErr ResolveSpec(const FSSpec *spec, UInt32 *id);
/* The same for a location given as its parts (name of any length). */
OSErr ResolveLocation(SInt16 vRefNum, SInt32 parID, const std::string &name, UInt32 *id);

/* A name in UTF-16: UTF-8 decoded, other bytes carried as U+0080..U+00FF. */
void NameToUniStr(const std::string &name, HFSUniStr255 *out);

/* Stores s NUL-terminated in a buffer of size bytes: paramErr (with an
 * empty string when there is room) when it does not fit. */
OSErr CopyPathOut(const std::string &s, UInt8 *buffer, UInt32 size);

}  // namespace platform_files

#endif
