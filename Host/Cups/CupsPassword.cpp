// Host/Cups/CupsPassword.cpp - the host's answers to password requests.
#include "CupsPassword.h"

#include <cups/cups.h>

#include <malloc.h>
#include <string.h>

#include <cstring>
#include <vector>

#include "CupsDeadline.h"

namespace {

const int kMostAttempts = 3;
const std::size_t kMostPasswordBytes = 1024;

CupsPasswordSource gSource;
CupsPasswordHistory gHistory;
// What libcups was handed for the job: each answer, until the connection
// ends; the last one is what libcups reads.  Room is made once, so no
// answer is ever moved and left behind in freed memory.
std::vector<std::string> gAnswers;
// Whose password each answer was, in the same order.
std::vector<std::string> gAnswerUsers;
std::string gDocument;
// The user libcups sent before an answer named another one: restored when
// the connection ends.  cupsSetUser is the thread's, so is this.
thread_local bool tUserChanged = false;
thread_local std::string tPreviousUser;
// The answers are the thread's that asked the source (the window's or the
// script's); a connection of another thread (the window's listing of
// printers, which asks nobody) leaves them alone when it ends.
thread_local bool tAnswersHere = false;

void wipe(std::string *text) {
  if (!text->empty()) explicit_bzero(&(*text)[0], text->size());
  text->clear();
}

void wipeAnswers() {
  for (std::string &answer : gAnswers) wipe(&answer);
  gAnswers.clear();
  gAnswerUsers.clear();
}

void restoreUser() {
  if (!tUserChanged) return;
  cupsSetUser(tPreviousUser.c_str());
  tUserChanged = false;
  tPreviousUser.clear();
}

// A name libcups keeps whole and a server can take in a header.
bool usableUser(const std::string &user) {
  if (user.empty() || user.size() > kCupsMostUserBytes) return false;
  for (unsigned char c : user)
    if (c < 0x20 || c == 0x7F || c == ':') return false;
  return true;
}

// The queue of a request's resource: "/printers/NAME" or "/classes/NAME".
std::string queueOf(const char *resource) {
  std::string path = resource ? resource : "";
  for (const char *prefix : {"/printers/", "/classes/"}) {
    std::size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) == 0) return path.substr(length, path.find_first_of("/?", length) - length);
  }
  return std::string();
}

// Wipes every occurrence of needle in the bytes [begin, begin + size).
// The shortest text searched for alone in the connection's memory.  The
// memory is the whole connection, its pointers and sizes among its
// buffers: a shorter text (a one-letter code) matches their bytes too, and
// wiping those corrupts the connection.
const std::size_t kShortestAlone = 12;

// Wipes, wherever needle stands in the memory, its bytes from skip on (the
// part after a context that tells the copy from chance bytes).
void wipeAll(unsigned char *begin, std::size_t size, const std::string &needle, std::size_t skip = 0) {
  if (needle.size() <= skip || needle.size() > size) return;
  for (std::size_t at = 0; at + needle.size() <= size; ++at)
    if (std::memcmp(begin + at, needle.data(), needle.size()) == 0)
      explicit_bzero(begin + at + skip, needle.size() - skip);
}

// wipeAll of a text alone, only when it is long enough not to match by
// chance.
void wipeAlone(unsigned char *begin, std::size_t size, const std::string &needle) {
  if (needle.size() >= kShortestAlone) wipeAll(begin, size, needle);
}

const char *answer(const char *, http_t *http, const char *, const char *resource, void *) {
  char host[256] = "";
  if (http) httpGetHostname(http, host, sizeof host);
  gHistory.server = cupsServer()[0] == '/' ? cupsServer() : host;
  gHistory.user = cupsUser();
  if (++gHistory.asked > kMostAttempts || !gSource) return nullptr;
  CupsPasswordRequest request;
  request.server = gHistory.server;
  request.user = gHistory.user;
  request.printer = queueOf(resource);
  request.document = gDocument;
  request.attempt = gHistory.asked;
  tAnswersHere = true;
  gAnswers.reserve(kMostAttempts);
  gAnswerUsers.reserve(kMostAttempts);
  gAnswers.emplace_back();
  std::string &given = gAnswers.back();
  given.reserve(kMostPasswordBytes);
  std::string user = request.user;
  bool answered;
  {
    // A person may take a while: the request's clock waits.
    CupsOperationPause pause;
    answered = gSource(request, &user, &given);
  }
  if (!answered || given.size() >= kMostPasswordBytes || !usableUser(user)) {
    wipe(&given);
    return nullptr;
  }
  // libcups sends cupsUser() with the password when it retries: another
  // account's name is set for this connection's requests, and the one
  // before it comes back when the connection ends.
  if (user != request.user) {
    if (!tUserChanged) tPreviousUser = request.user;
    tUserChanged = true;
    cupsSetUser(user.c_str());
  }
  gHistory.user = user;
  gAnswerUsers.push_back(user);
  ++gHistory.answered;
  return given.c_str();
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

void cupsForgetPasswords(http_t *http) {
  restoreUser();
  if (!tAnswersHere) return;
  if (gAnswers.empty() || !http) {
    wipeAnswers();
    return;
  }
  // The authorization string and the header made of it.
  char *authorization = httpGetAuthString(http);
  if (authorization) explicit_bzero(authorization, std::strlen(authorization));
  httpSetAuthString(http, nullptr, nullptr);
  // Then whatever copy is left in the connection's memory: "user:password"
  // and its base64, wherever libcups keeps them.
  unsigned char *memory = reinterpret_cast<unsigned char *>(http);
  std::size_t size = malloc_usable_size(http);
  std::string pair, encoded;
  pair.reserve(kMostPasswordBytes + 256);
  encoded.resize(2 * (kMostPasswordBytes + 256));
  for (std::size_t i = 0; i < gAnswers.size(); ++i) {
    std::string &given = gAnswers[i];
    if (given.empty()) continue;
    pair.assign(i < gAnswerUsers.size() ? gAnswerUsers[i] : gHistory.user);
    pair += ':';
    pair += given;
    httpEncode64_2(&encoded[0], static_cast<int>(encoded.size()), pair.data(), static_cast<int>(pair.size()));
    std::string base64(encoded.c_str());
    wipeAlone(memory, size, pair);
    wipeAlone(memory, size, base64);
    wipeAlone(memory, size, given);
    wipe(&base64);
    explicit_bzero(&encoded[0], encoded.size());
    wipe(&pair);
  }
  wipeAnswers();
  cupsWipeStackBelow();
}

void cupsWipeAttributeFromConnection(http_t *http, const std::string &name, const std::string &value) {
  if (!http || value.empty() || name.size() > 0xFFFF || value.size() > 0xFFFF) return;
  // As the request's bytes carry it: the name, the value's length (two
  // bytes, most significant first), the value.  The name tells the copy
  // from chance bytes however short the value is.
  std::string encoded = name;
  encoded += static_cast<char>(value.size() >> 8);
  encoded += static_cast<char>(value.size() & 0xFF);
  encoded += value;
  wipeAll(reinterpret_cast<unsigned char *>(http), malloc_usable_size(http), encoded, name.size() + 2);
  explicit_bzero(&encoded[0], encoded.size());
}

__attribute__((noinline)) void cupsWipeStackBelow() {
  // Deeper than any libcups call chain of a request goes.
  volatile unsigned char below[256 * 1024];
  explicit_bzero(const_cast<unsigned char *>(below), sizeof below);
}

void cupsBeginPasswordRequests(const std::string &document) {
  wipeAnswers();
  gHistory = CupsPasswordHistory();
  gDocument = document;
}

CupsPasswordHistory cupsPasswordHistory() { return gHistory; }

HostMessage cupsPasswordFailureMessage(const CupsPasswordHistory &history) {
  if (history.asked == 0) return HostMessage();
  if (history.answered == 0) return HostMessage(HostStatus::PasswordNoneGiven, {history.server, history.user});
  return HostMessage(HostStatus::PasswordRefused, {history.server, history.user});
}

std::string cupsPasswordFailure(const CupsPasswordHistory &history) {
  return cupsPasswordFailureMessage(history).english();
}
