/*
 * FilePaths.h - what the other platform services need of the file
 * services: the path behind an FSSpec and the kind of the item at a path.
 * The registry behind the references stays in FileRegistry.h, which only
 * the file services include.
 */
#ifndef PLATFORM_FILES_FILEPATHS_H
#define PLATFORM_FILES_FILEPATHS_H

#include <string>

#include "Files.h"

namespace platform_files {

enum class NodeKind : UInt8 {
  Unknown,
  File,
  Folder,
  LinkToFile,  /* a symbolic link (dangling ones included) */
  LinkToFolder /* a symbolic link to a folder: reported as a folder, never entered */
};

inline bool KindIsFolder(NodeKind kind) { return kind == NodeKind::Folder || kind == NodeKind::LinkToFolder; }

/* The kind of the item at path, looking at a final symbolic link itself
 * (and at its target to tell a link to a folder); false when nothing is
 * there. */
bool KindOfPath(const std::string &path, NodeKind *kind);

/* The absolute path that spec names (the item need not exist).  dirNFErr
 * when its parent is not a known folder, paramErr for a name that cannot
 * be a single item's name ("/" or NUL inside, "." or ".."). */
OSErr SpecPath(const FSSpec *spec, std::string *path);

}  // namespace platform_files

#endif
