// Host/Cups/CupsConfigFiles.h - the files libcups reads of itself, checked
// before it reads them.
//
// libcups reads the client settings (client.conf) and the destinations'
// options (lpoptions) of the system (CUPS_SERVERROOT, else /etc/cups) and
// of the user (~/.cups) with a plain blocking open and reads them to their
// end: a FIFO there keeps it waiting for ever, /dev/zero or /dev/urandom
// feeds it without end, and cupsGetDests2, cupsGetDefault2 and
// cupsGetNamedDest offer no way to leave a file out.  So the host looks
// at the four files first, and when one is not a regular file it names
// it and has libcups read stand-in folders instead: the same folders
// without that file (links to every other entry).
#ifndef HOST_CUPS_CUPSCONFIGFILES_H
#define HOST_CUPS_CUPSCONFIGFILES_H

#include <string>
#include <vector>

// The four files libcups reads of itself, as it finds them: HOME (else the
// user's home folder) and CUPS_SERVERROOT (else /etc/cups) taken as libcups
// takes them.
std::vector<std::string> cupsConfigFilePaths();

// Checks the four files.  For each one that is there and is not a regular
// file (a FIFO, a device, a folder, a socket; links followed), a line for
// the user is added to *notices ("FILE: not a regular file (a FIFO): ...
// ignored"), and libcups is set up so that the calling thread never opens
// it: libcups keeps, per thread, the home folder and the server root it
// found at the thread's first call, so they are the stand-in folders for
// this thread's calls.  Call it on the thread that speaks to the print
// server, before its first libcups call, while no other thread runs.  The
// stand-in folders are removed when the process exits.
void cupsGuardConfigFiles(std::vector<std::string> *notices);

// The same stand-ins for another thread that speaks to the server (the
// window's listing of printers): call it first thing on that thread,
// before its first libcups call.  The environment holds the stand-ins for
// that call alone; nothing when the guard found every file regular.
void cupsGuardConfigFilesOnThisThread();
// True when the guard made stand-ins, so that cupsGuardConfigFilesOnThisThread
// sets the environment for a moment (another thread that reads it then
// waits for it).
bool cupsConfigFilesGuarded();

#endif
