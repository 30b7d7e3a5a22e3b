// Host/Cups/CupsPassword.cpp - the host's answers to password requests.
#include "CupsPassword.h"

#include <cups/cups.h>

#include <cstring>

namespace {

const int kMostAttempts = 3;

CupsPasswordSource gSource;
CupsPasswordHistory gHistory;
// What libcups was last handed; it copies it at once, so it is wiped at
// the next request.
std::string gAnswer;

void wipeAnswer() {
  // Clearing a string only resets its length and leaves the bytes in memory, so they are
  // overwritten first, with a call the optimizer may not drop.
  if (!gAnswer.empty()) explicit_bzero(&gAnswer[0], gAnswer.size());
  gAnswer.clear();
}

const char *answer(const char *, http_t *http, const char *, const char *, void *) {
  wipeAnswer();
  char host[256] = "";
  if (http) httpGetHostname(http, host, sizeof host);
  // A server reached through a domain socket is named by its path, any other by the host of the
  // connection that asks.
  gHistory.server = cupsServer()[0] == '/' ? cupsServer() : host;
  gHistory.user = cupsUser();
  // The count rises before the test, so requests 1 to 3 reach the source and the fourth gets null,
  // which tells libcups to give up.
  if (++gHistory.asked > kMostAttempts || !gSource) return nullptr;
  CupsPasswordRequest request;
  request.server = gHistory.server;
  request.user = gHistory.user;
  request.attempt = gHistory.asked;
  if (!gSource(request, &gAnswer)) {
    wipeAnswer();
    return nullptr;
  }
  ++gHistory.answered;
  return gAnswer.c_str();
}

}  // namespace

void cupsSetPasswordSource(CupsPasswordSource source) { gSource = std::move(source); }

void cupsUsePasswordAnswers() {
  // libcups keeps its callback per thread.
  static thread_local bool installed = false;
  if (installed) return;
  cupsSetPasswordCB2(answer, nullptr);
  installed = true;
}

void cupsBeginPasswordRequests() {
  wipeAnswer();
  gHistory = CupsPasswordHistory();
}

CupsPasswordHistory cupsPasswordHistory() { return gHistory; }

// Reads only the counts, so it makes sense only for a job that failed: asked 4 and answered 3
// gives "did not accept", but so would one password that worked.
std::string cupsPasswordFailure(const CupsPasswordHistory &history) {
  if (history.asked == 0) return std::string();
  std::string whose = " the password of user \"" + history.user + "\"";
  if (history.answered == 0) return "the print server " + history.server + " asks for" + whose + ", and none was given";
  return "the print server " + history.server + " did not accept" + whose;
}
