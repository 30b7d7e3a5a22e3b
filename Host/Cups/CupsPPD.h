// Host/Cups/CupsPPD.h - a queue's own PPD, fetched from its print server
// and kept in a cache folder, so that a dialog reads exactly what drives
// the queue and asks the server again only for a newer copy, keyed by the
// whole server and checked against its record whenever it is read.
#ifndef HOST_CUPS_CUPSPPD_H
#define HOST_CUPS_CUPSPPD_H

#include <string>

#include "HostMessage.h"

enum class CupsPPDResult {
  Fetched,  // *path names the queue's PPD (fresh from the server, or the cached copy the server says is current)
  None,     // the queue has no PPD (a raw queue, or one the server drives without)
  Failed    // *error says why
};

// Fetches the PPD of queue from the print server libcups is configured
// for into cacheFolder (which must exist and be the user's own).  The copy
// is kept as cacheFolder/SERVER/QUEUE.ppd, SERVER being
// cupsPPDServerFolderName() and QUEUE percent-encoded, beside its record
// QUEUE.record: the server's modification time exactly as the server sent
// it, the copy's size and the XXH3-64 hash of its bytes.  The server is
// asked for a copy newer than that time only when the copy kept is
// exactly the one its record names (the user's own regular file, of that
// size and hash, within the size the PPD library reads); any other (no
// record, damaged, cut, grown, edited, replaced) is fetched whole, and
// neither the local clock nor the file's own times count.  With whole, it
// is fetched whole in any case (a copy as recorded that does not parse).
// A fetch goes to a temporary file first, so a failed one never damages
// the cached copy.  A queue the server no longer has a PPD for loses its
// cached copy.  *cachedCopy (when given) says whether *path is the copy
// kept before, which the server said is current.
CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           std::string *error, bool whole = false, bool *cachedCopy = nullptr);
// The same with the reason as a window shows it (HostMessage.h).
CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           HostMessage *error, bool whole = false, bool *cachedCopy = nullptr);

// The folder of the server libcups is configured for, under the cache
// folder: "ipp.HOST.PORT" ("ipps." when every connection is encrypted from
// the start) or "local.PATH" for the scheduler's local socket, HOST and
// PATH percent-encoded (letters, digits, '-' and '_' as they are), so
// that two servers, two ports of one host, or a socket and a host name
// never share one, and none is a name of the earlier layout (SERVER alone,
// without a port, which has no '.').
std::string cupsPPDServerFolderName();

// Removes what the earlier layout left in cacheFolder: the folders named
// by the server alone (no '.' in the name), whose copies could be another
// port's and have no record.
void cupsDropOldPPDFolders(const std::string &cacheFolder);

// Writes a PPD that describes a printer without one: no maker, the
// nickname given (quotes and control characters left out), so that the
// dialog reads it as another maker's printer.  It goes to
// cacheFolder/SERVER/QUEUE.none.ppd (SERVER as for cupsFetchPPD), read
// whole each time and rewritten only when it would change.
// True with its path in *path, or false with *error naming the file.
bool cupsWriteStandInPPD(const std::string &queue, const std::string &nickName, const std::string &cacheFolder,
                         std::string *path, std::string *error);

#endif
