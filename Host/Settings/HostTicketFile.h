// Host/Settings/HostTicketFile.h - ticket files (--ticket-file) and the
// command line's ticket items whose values come from a file or from
// standard input.
#ifndef HOST_HOSTTICKETFILE_H
#define HOST_HOSTTICKETFILE_H

#include <istream>
#include <string>
#include <vector>

#include "HostOptions.h"

// The items of a ticket file (--ticket-file), as the command line would give
// them, in the file's order.  The file is a regular file of at most 1 MB:
// either a settings file of the one-ticket format (format 1), or lines of
//
//   KEY=N        an integer item (a signed 32-bit decimal number)
//   KEY="TEXT"   a string item (TEXT with \" \\ \n \t escapes)
//   KEY=-        an item whose value is the next line of standard input
//
// with blank lines and lines starting with '#' skipped.  False with a
// one-line message naming the file (and the line) when it cannot be read
// or is neither.  *warning says when others than its owner may read it,
// since it may hold codes; "" else.
bool hostReadTicketFile(const std::string &path, std::vector<HostTicketOption> *items, std::string *warning,
                        std::string *error);

// Resolves the command line's ticket items in place: each --ticket-file is
// replaced by its items, and each value to come from standard input is
// read from input (one line each, in order; NULL: standard input is the
// script, and such a value is an error).  Warnings go to *warnings.  False
// with a one-line message; *exitStatus is then 2 for a value that cannot
// come from standard input, 1 for a file that cannot be used or an input
// that ends too soon.
bool hostResolveTicketOptions(std::vector<HostTicketOption> *items, std::istream *input,
                              std::vector<std::string> *warnings, int *exitStatus, std::string *error);

#endif
