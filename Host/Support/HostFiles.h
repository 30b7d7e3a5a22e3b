// Host/Support/HostFiles.h - the host's files: the user's folders (XDG), private
// folders made on demand, whole-file reads that refuse what is not a
// regular file, and atomic private writes.
#ifndef HOST_HOSTFILES_H
#define HOST_HOSTFILES_H

#include <cstddef>
#include <string>

#include "HostMessage.h"

// The product's folder in the user's configuration folder:
// $XDG_CONFIG_HOME/print-dialog, else ~/.config/print-dialog ("" when
// neither the variable (an absolute path) nor a home folder is known).
std::string hostConfigFolder();
// The same in the user's cache folder: $XDG_CACHE_HOME/print-dialog, else
// ~/.cache/print-dialog.
std::string hostCacheFolder();
// The same in the user's data folder: $XDG_DATA_HOME/print-dialog, else
// ~/.local/share/print-dialog.
std::string hostDataFolder();

// Makes the folder and every missing folder above it, the new ones with
// mode 0700.  True when it is a folder afterwards; else false with a
// one-line reason naming it.
bool hostMakeFolders(const std::string &path, std::string *error);
// The same with the reason as a message, for a window.
bool hostMakeFolders(const std::string &path, HostMessage *error);

// The folder part of a path ("." for a bare name).
std::string hostFolderOf(const std::string &path);

// Reads the whole file, which must be a regular file of at most maxBytes:
// it is opened without blocking and checked before it is read, so a FIFO
// or a device is refused, not waited for.  1 with the bytes, 0 when the
// file does not exist, -1 with a one-line reason naming the file.
int hostReadRegularFile(const std::string &path, long maxBytes, std::string *bytes, std::string *error);

// The file a path leads to: symbolic links followed (a relative link from
// the folder it is in), at most 40 of them, also when the last one leads
// nowhere yet.
std::string hostFollowLinks(const std::string &path);

// Removes what a writer killed in the middle left of its temporary files
// beside path (PATH.tmp-XXXXXX, and PATH.tmp.PID.N of earlier versions):
// regular files of this user, whose names cannot be anything else.  For a
// caller that holds the file's lock, so no live writer owns them; a caller
// without one names an age (seconds since the file was last written) that
// no live writer's file reaches.
void hostRemoveLeftTemporaryFiles(const std::string &path, long olderThanSeconds = 0);

// True when a new file may take path's place: nothing is there, or a
// regular file of this user.  A symbolic link, anything that is not a
// regular file, or another user's file is not replaced: false with a
// one-line reason naming it.
bool hostMayReplace(const std::string &path, std::string *error);

// Writes all of length bytes at data to fd, again after a signal or a short
// write; false with errno set when a write fails.
bool hostWriteAll(int fd, const void *data, std::size_t length);

// Writes bytes to path atomically with mode 0600 from the first byte: a
// temporary file beside it (PATH.tmp-XXXXXX), flushed to disk unless
// durable is false (a file that can be made again, whose torn copy is
// detected), then renamed over it.  On failure the old file is left as it
// was, the temporary file removed, and *error names the file.  Fails like
// the platform's writes when the platform's write fault seam says so
// (PlatformFailFileWritesAfter).
bool hostWriteFileAtomically(const std::string &path, const std::string &bytes, std::string *error,
                             bool durable = true);
// The same with the reason as a message, for a window.
bool hostWriteFileAtomically(const std::string &path, const std::string &bytes, HostMessage *error,
                             bool durable = true);

#endif
