// Platform/Libcups/LibcupsOnDemand.h - libcups, loaded when it is first
// needed.
//
// A run that parses no PPD and speaks to no print server (a PPD named
// alone, its compiled form in the cache) does not need libcups, and loading
// it costs more than such a run's own work: libcups brings GnuTLS, Kerberos,
// Avahi and D-Bus, whose start-up work runs when they are loaded.  So
// neither libPlatform.so nor print-dialog links libcups: the calls they make
// go to functions of the same names here, which load libcups.so.2 at the
// first call and pass the call on.  Each binary that uses them has its own
// copy, kept from the others (and from libcups itself).
#ifndef PLATFORM_LIBCUPS_LIBCUPSONDEMAND_H
#define PLATFORM_LIBCUPS_LIBCUPSONDEMAND_H

#include <string>

// Loads libcups.so.2 unless it is loaded already; false with the loader's
// reason when it cannot be.  Callers ask this before their first libcups
// call so that a missing library is a clear error; a call made without
// asking, when libcups cannot be loaded, ends the process with that reason
// on standard error.
bool libcupsLoad(std::string *reason);

#endif
