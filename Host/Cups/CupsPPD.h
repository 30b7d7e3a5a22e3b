// Host/Cups/CupsPPD.h - a queue's own PPD, fetched from its print server
// and kept in a cache folder, so that a dialog reads exactly what drives
// the queue and asks the server again only for a newer copy.
#ifndef HOST_CUPS_CUPSPPD_H
#define HOST_CUPS_CUPSPPD_H

#include <string>

enum class CupsPPDResult {
  Fetched,  // *path names the queue's PPD (fresh from the server, or the cached copy the server says is current)
  None,     // the queue has no PPD (a raw queue, or one the server drives without)
  Failed    // *error says why
};

// Fetches the PPD of queue from the print server libcups is configured
// for into cacheFolder (which must exist and be the user's own).  The copy
// is kept as cacheFolder/SERVER/QUEUE.ppd (both names percent-encoded), with
// the server's modification time, and fetched again only when the server
// has a newer one; a fetch goes to a temporary file first, so a failed one
// never damages the cached copy.  A queue the server no longer has a PPD
// for loses its cached copy.
CupsPPDResult cupsFetchPPD(const std::string &queue, const std::string &cacheFolder, std::string *path,
                           std::string *error);

// Writes a PPD that describes a printer without one: no maker, the
// nickname given (quotes and control characters left out), so that the
// dialog reads it as another maker's printer.  It goes to
// cacheFolder/SERVER/QUEUE.none.ppd, rewritten only when it would change.
// True with its path in *path, or false with *error naming the file.
bool cupsWriteStandInPPD(const std::string &queue, const std::string &nickName, const std::string &cacheFolder,
                         std::string *path, std::string *error);

#endif
