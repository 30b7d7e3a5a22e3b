// Host/Cups/CupsPassword.h - how the host answers a print server that asks
// for a password: through the source the dialog installs (a modal dialog
// in the window, the script's `password` command), never through
// libcups's own prompt on the terminal.
#ifndef HOST_CUPS_CUPSPASSWORD_H
#define HOST_CUPS_CUPSPASSWORD_H

#include <cups/http.h>

#include <functional>
#include <string>

#include "HostMessage.h"

struct CupsPasswordRequest {
  std::string server;    // the print server that asks
  std::string user;      // whose password it asks for: the user libcups sends (cupsUser())
  std::string printer;   // the queue the request is for, "" when it is for none
  std::string document;  // what is being printed, "" when the request is not a job's
  int attempt = 1;       // 1 for the first request of a job, more after a refused answer
};

// The longest user name libcups keeps (cupsSetUser cuts longer ones).
const std::size_t kCupsMostUserBytes = 64;

// Answers one request: true with the password in *password, false to give
// up (none to give, or the person cancelled).  *user comes filled with
// request.user; the source may name another account, whose password it
// gives: the request is then retried as that user (see cupsSetPasswordSource).
using CupsPasswordSource =
    std::function<bool(const CupsPasswordRequest &request, std::string *user, std::string *password)>;

// Makes source answer the print server's password requests; an empty
// source gives up every request.  A source is asked at most three times a
// job, with the clock of the request stopped while it is asked.  The
// passwords handed to libcups are kept for the job's requests (each one
// asks with them) and wiped with every copy libcups made in the
// connection when the connection ends (cupsForgetPasswords).  A source
// that answers for another user than cupsUser() has libcups send that name
// (cupsSetUser, which is the calling thread's) for the requests of the
// connection that asked, and the previous user back once the connection
// ends, so that whatever else asks cupsUser() (the agent picking the
// user's own jobs) sees the user it ran as.  A name that is empty, longer
// than kCupsMostUserBytes or holds control characters gives up.
void cupsSetPasswordSource(CupsPasswordSource source);

// Installs the host's password callback in libcups for the calling thread,
// which from then on never reads the terminal but asks the source.  Every
// connection to the server calls it before its first request.
void cupsUsePasswordAnswers();

// Wipes the passwords given on the connection: libcups's copies in it (the
// user and password, the authorization string and header in base64) and
// the host's own, and clears the connection's authorization string.  The
// connection calls it before it closes.
void cupsForgetPasswords(http_t *http);

// Wipes every copy of an attribute's value (a code of the job) that is
// left in the connection's memory, as the request's bytes in its buffers
// carry it (after the attribute's name and the value's length, so that a
// short code never matches the bytes of the connection's own fields).
void cupsWipeAttributeFromConnection(http_t *http, const std::string &name, const std::string &value);

// Wipes the stack below the caller's frame, where libcups formatted the
// requests' header lines (the authorization among them).
void cupsWipeStackBelow();

// What the requests of one job came to, counted from the last
// cupsBeginPasswordRequests().
struct CupsPasswordHistory {
  int asked = 0;             // how often the server asked
  int answered = 0;          // how often the source gave a password
  std::string server, user;  // user: the one the last answer was for
};
// document names what the job prints, for the source to show.
void cupsBeginPasswordRequests(const std::string &document = std::string());
CupsPasswordHistory cupsPasswordHistory();

// Why a job that the server would not allow failed, from the history: the
// server asked and no password was given, or it did not accept the one
// given; "" when no password was asked for.  The message for a window in
// the user's language (HostMessage.h), the string its English.
HostMessage cupsPasswordFailureMessage(const CupsPasswordHistory &history);
std::string cupsPasswordFailure(const CupsPasswordHistory &history);

#endif
