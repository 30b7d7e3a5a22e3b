/*
 * RegularFile.h - reading files that must be plain files, for every
 * platform service that reads one (property lists, nibs, strings tables,
 * pictures, icons, PPDs, the bundle's executable).
 *
 * A path is opened without blocking and checked with fstat before a byte
 * is read, so a FIFO, a socket or a device is refused at once instead of
 * being waited for.
 */
#ifndef PLATFORM_FILES_REGULARFILE_H
#define PLATFORM_FILES_REGULARFILE_H

#include <string>

namespace platform_files {

/* The largest property list, nib, strings table or help page read: more
 * than any bundle holds, little enough that a crafted file costs no time. */
const long kMaxFileBytes = 16L * 1024 * 1024;

/* What opening or reading a file met. */
enum class FileResult { Read, Missing, NotRegular, TooLarge, OpenFailed, ReadFailed };

/* Opens path read-only, close-on-exec, without blocking and without
 * taking a controlling terminal, and checks that it is a regular file of
 * at most maxBytes (negative: any size).  Returns the descriptor, or -1
 * with *result saying why (and *reason the strerror text of a failed
 * open, errno its number). */
int OpenRegularFile(const std::string &path, long maxBytes, FileResult *result, std::string *reason);

/* Reads the whole of such a file.  A file that grows past maxBytes while
 * it is read is TooLarge too. */
FileResult ReadRegularFile(const std::string &path, long maxBytes, std::string *contents, std::string *reason);

/* True when path names a regular file (links followed), without opening
 * it: for files another library opens itself. */
bool IsRegularFile(const std::string &path);

/* One line for what a failed open or read met: "not a regular file",
 * "too large (more than N bytes)", "cannot open: REASON", ... */
std::string FileResultText(FileResult result, long maxBytes, const std::string &reason);

}  // namespace platform_files

#endif
