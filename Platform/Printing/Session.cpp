// Print sessions: values stored under string keys, and the host-side
// calls that make sessions and put tickets into them.
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "PMPrinting.h"
#include "Printing/TicketStore.h"

struct OpaquePMPrintSession {
  // Keyed by the UTF-8 bytes of the key; each value is retained.
  std::map<std::string, CFTypeRef> data;
};

namespace {

// Live sessions, so that a released session fails cleanly instead of
// being used after it was freed.
std::mutex gSessionsLock;
std::set<PMPrintSession> gSessions;

bool isLive(PMPrintSession session) {
  std::lock_guard<std::mutex> lock(gSessionsLock);
  return session != nullptr && gSessions.count(session) != 0;
}

}  // namespace

using platform_printing::keyFromCFString;

extern "C" PLATFORM_API OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef *data) {
  std::string keyBytes;
  if (data == nullptr || !isLive(session) || !keyFromCFString(key, &keyBytes)) return kPMInvalidParameter;
  auto it = session->data.find(keyBytes);
  if (it == session->data.end()) return kPMKeyNotFound;
  *data = it->second;
  return noErr;
}

extern "C" PLATFORM_API OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data) {
  std::string keyBytes;
  if (!isLive(session) || !keyFromCFString(key, &keyBytes)) return kPMInvalidParameter;
  CFTypeRef old = nullptr;
  auto it = session->data.find(keyBytes);
  if (it != session->data.end()) {
    old = it->second;
    session->data.erase(it);
  }
  if (data != nullptr) session->data[keyBytes] = CFRetain(data);
  // Released last: old may be the very object just stored again.
  if (old != nullptr) CFRelease(old);
  return noErr;
}

extern "C" PLATFORM_API OSStatus PlatformPrintSessionCreate(PMPrintSession *outSession) {
  if (outSession == nullptr) return paramErr;
  PMPrintSession session = new (std::nothrow) OpaquePMPrintSession;
  if (session == nullptr) return memFullErr;
  {
    std::lock_guard<std::mutex> lock(gSessionsLock);
    gSessions.insert(session);
  }
  *outSession = session;
  return noErr;
}

extern "C" PLATFORM_API void PlatformPrintSessionRelease(PMPrintSession session) {
  {
    std::lock_guard<std::mutex> lock(gSessionsLock);
    if (session == nullptr || gSessions.erase(session) == 0) return;
  }
  for (auto &entry : session->data) CFRelease(entry.second);
  delete session;
}

extern "C" PLATFORM_API OSStatus PlatformSessionSetTicket(PMPrintSession session, CFStringRef key, PMTicketRef ticket) {
  std::string keyBytes;
  if (!isLive(session) || !keyFromCFString(key, &keyBytes)) return paramErr;
  if (!PlatformTicketIsValid(ticket)) return kPMInvalidTicket;
  CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &ticket);
  if (number == nullptr) return memFullErr;
  OSStatus status = PMSessionSetDataInSession(session, key, number);
  CFRelease(number);
  return status;
}
