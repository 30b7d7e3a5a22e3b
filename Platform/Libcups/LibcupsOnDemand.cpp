// Platform/Libcups/LibcupsOnDemand.cpp - the libcups calls of the platform
// and the host, passed on to libcups.so.2 once it is loaded.
//
// Every definition repeats its declaration in libcups's headers, so the
// compiler checks each against the library's own.  The handle is never
// closed: libcups keeps per-thread state and callbacks for the life of the
// process.
#include "LibcupsOnDemand.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

// The PPD parser is deprecated in libcups; it is what the PPD library uses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

namespace {

// Forwards the libcups functions defined below to the real ones, loading the library when the
// first is needed. A wrapper calls lookUp, which gets the library from handle and the function's
// address from dlsym; the wrapper keeps that address in a static, so its later calls go straight
// through. libcupsLoad uses the same handle, so it and the wrappers share one load attempt and its
// outcome: a library handle or a reason text. A failed load is an answer to the caller of
// libcupsLoad, but ends the process when a wrapper meets it, so libcupsLoad belongs before the
// first libcups call.
const char kLibrary[] = "libcups.so.2";

// Guards the two variables below. They are written inside its call_once, so a thread that has
// returned from handle() can read them without a lock.
std::once_flag gOnce;
// Null before the attempt and also after a failed one; handle() is what tells the two apart, by
// making the attempt first.
void *gHandle = nullptr;
// Filled when dlopen fails, and read after handle() has returned null.
std::string gReason;

// A failed load is not tried again: the lambda returns normally either way, which call_once counts
// as done, so later calls get null at once with the same reason. Threads that arrive during the
// first call wait for its outcome.
void *handle() {
  std::call_once(gOnce, [] {
    // RTLD_LOCAL keeps libcups's symbols from resolving references in libraries loaded later,
    // where they would compete with the same names here. RTLD_LAZY puts off binding functions
    // until they are called.
    gHandle = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!gHandle) {
      // dlerror tells of the latest failure and clears it, so it is read once, right after dlopen.
      // It may return null, from which no std::string can be built, hence the fallback text.
      const char *why = dlerror();
      gReason = std::string(kLibrary) + " cannot be loaded (" + (why ? why : "no reason given") + ")";
    }
  });
  return gHandle;
}

// A call that cannot be made: the process ends with the reason, since the
// caller has no way to hear of it.
[[noreturn]] void cannotCall(const char *name, const std::string &reason) {
  // _exit does not flush stdio buffers, so output already printed to a pipe or file would be lost
  // without this.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: cannot call %s: %s\n", program_invocation_short_name, name, reason.c_str());
  // _exit skips atexit handlers and static destructors, which exit would run although the caller
  // is still in the middle of its work.
  _exit(70);
}

// Function is a function type, as decltype(::name) gives, so the result is a pointer with the very
// signature of the libcups header. The result is not null, since both failures end the process.
template <typename Function>
Function *lookUp(const char *name) {
  void *library = handle();
  // gReason can be read here because the handle() call before it has made the attempt.
  if (!library) cannotCall(name, gReason);
  // Searching through this handle finds libcups's own function. A search of the global scope could
  // find the wrapper of the same name, which would then call itself without end.
  void *symbol = dlsym(library, name);
  // Reached when the library loads but lacks this function. libcupsLoad does not notice that; it
  // shows at the first call of the function concerned.
  if (!symbol) cannotCall(name, std::string(kLibrary) + " has no " + name);
  return reinterpret_cast<Function *>(symbol);
}

}  // namespace

// Writes *reason on failure alone and leaves it as it was on success. True means that the library
// is loaded, not that it has each function forwarded below.
bool libcupsLoad(std::string *reason) {
  if (handle()) return true;
  *reason = gReason;
  return false;
}

// One definition per call: the real function, looked up once.
#define LIBCUPS_CALL(name, args)                                   \
  static decltype(::name) *real = lookUp<decltype(::name)>(#name); \
  return real args

extern "C" {

// The macro's static is set at the first call, and the language lets one thread set it while
// others wait, so first calls may come from several threads at once. The wrapper's name, turned
// into text by #name, is the symbol that dlsym looks for, so the two cannot differ.
int cupsAddOption(const char *name, const char *value, int num_options, cups_option_t **options) {
  LIBCUPS_CALL(cupsAddOption, (name, value, num_options, options));
}
ipp_t *cupsDoFileRequest(http_t *http, ipp_t *request, const char *resource, const char *filename) {
  LIBCUPS_CALL(cupsDoFileRequest, (http, request, resource, filename));
}
void cupsEncodeOptions2(ipp_t *ipp, int num_options, cups_option_t *options, ipp_tag_t group_tag) {
  LIBCUPS_CALL(cupsEncodeOptions2, (ipp, num_options, options, group_tag));
}
// The empty parentheses are the macro's args: they are placed after real and make the call real().
http_encryption_t cupsEncryption(void) { LIBCUPS_CALL(cupsEncryption, ()); }
// C++ allows returning a void expression from a void function, so the same macro serves calls with
// and without a result.
void cupsFreeDests(int num_dests, cups_dest_t *dests) { LIBCUPS_CALL(cupsFreeDests, (num_dests, dests)); }
void cupsFreeOptions(int num_options, cups_option_t *options) { LIBCUPS_CALL(cupsFreeOptions, (num_options, options)); }
const char *cupsGetDefault2(http_t *http) { LIBCUPS_CALL(cupsGetDefault2, (http)); }
// libcups allocates the list stored through dests; it goes back through cupsFreeDests with the
// count returned here.
int cupsGetDests2(http_t *http, cups_dest_t **dests) { LIBCUPS_CALL(cupsGetDests2, (http, dests)); }
http_status_t cupsGetPPD3(http_t *http, const char *name, time_t *modtime, char *buffer, size_t bufsize) {
  LIBCUPS_CALL(cupsGetPPD3, (http, name, modtime, buffer, bufsize));
}
int cupsDoAuthentication(http_t *http, const char *method, const char *resource) {
  LIBCUPS_CALL(cupsDoAuthentication, (http, method, resource));
}
cups_dest_t *cupsGetNamedDest(http_t *http, const char *name, const char *instance) {
  LIBCUPS_CALL(cupsGetNamedDest, (http, name, instance));
}
ipp_status_t cupsLastError(void) { LIBCUPS_CALL(cupsLastError, ()); }
int cupsParseOptions(const char *arg, int num_options, cups_option_t **options) {
  LIBCUPS_CALL(cupsParseOptions, (arg, num_options, options));
}
const char *cupsLastErrorString(void) { LIBCUPS_CALL(cupsLastErrorString, ()); }
int cupsRemoveOption(const char *name, int num_options, cups_option_t **options) {
  LIBCUPS_CALL(cupsRemoveOption, (name, num_options, options));
}
const char *cupsServer(void) { LIBCUPS_CALL(cupsServer, ()); }
int cupsSetDests2(http_t *http, int num_dests, cups_dest_t *dests) {
  LIBCUPS_CALL(cupsSetDests2, (http, num_dests, dests));
}
// libcups keeps both pointers and calls cb directly, not through a wrapper, so what user_data
// points to must live as long as the callback is set.
void cupsSetPasswordCB2(cups_password_cb2_t cb, void *user_data) { LIBCUPS_CALL(cupsSetPasswordCB2, (cb, user_data)); }
void cupsSetServer(const char *server) { LIBCUPS_CALL(cupsSetServer, (server)); }
void cupsSetUser(const char *user) { LIBCUPS_CALL(cupsSetUser, (user)); }
const char *cupsUser(void) { LIBCUPS_CALL(cupsUser, ()); }

void httpAddrFreeList(http_addrlist_t *addrlist) { LIBCUPS_CALL(httpAddrFreeList, (addrlist)); }
http_addrlist_t *httpAddrGetList(const char *hostname, int family, const char *service) {
  LIBCUPS_CALL(httpAddrGetList, (hostname, family, service));
}
http_uri_status_t httpAssembleURI(http_uri_coding_t encoding, char *uri, int urilen, const char *scheme,
                                  const char *username, const char *host, int port, const char *resource) {
  LIBCUPS_CALL(httpAssembleURI, (encoding, uri, urilen, scheme, username, host, port, resource));
}
void httpClose(http_t *http) { LIBCUPS_CALL(httpClose, (http)); }
http_t *httpConnect2(const char *host, int port, http_addrlist_t *addrlist, int family, http_encryption_t encryption,
                     int blocking, int msec, int *cancel) {
  LIBCUPS_CALL(httpConnect2, (host, port, addrlist, family, encryption, blocking, msec, cancel));
}
int httpError(http_t *http) { LIBCUPS_CALL(httpError, (http)); }
char *httpEncode64_2(char *out, int outlen, const char *in, int inlen) {
  LIBCUPS_CALL(httpEncode64_2, (out, outlen, in, inlen));
}
void httpClearFields(http_t *http) { LIBCUPS_CALL(httpClearFields, (http)); }
void httpFlush(http_t *http) { LIBCUPS_CALL(httpFlush, (http)); }
int httpGet(http_t *http, const char *uri) { LIBCUPS_CALL(httpGet, (http, uri)); }
ssize_t httpRead2(http_t *http, char *buffer, size_t length) { LIBCUPS_CALL(httpRead2, (http, buffer, length)); }
http_status_t httpUpdate(http_t *http) { LIBCUPS_CALL(httpUpdate, (http)); }
const char *httpGetDateString2(time_t t, char *s, int slen) { LIBCUPS_CALL(httpGetDateString2, (t, s, slen)); }
time_t httpGetDateTime(const char *s) { LIBCUPS_CALL(httpGetDateTime, (s)); }
const char *httpGetField(http_t *http, http_field_t field) { LIBCUPS_CALL(httpGetField, (http, field)); }
void httpSetField(http_t *http, http_field_t field, const char *value) {
  LIBCUPS_CALL(httpSetField, (http, field, value));
}
char *httpGetAuthString(http_t *http) { LIBCUPS_CALL(httpGetAuthString, (http)); }
int httpGetFd(http_t *http) { LIBCUPS_CALL(httpGetFd, (http)); }
int httpReconnect2(http_t *http, int msec, int *cancel) { LIBCUPS_CALL(httpReconnect2, (http, msec, cancel)); }
void httpSetAuthString(http_t *http, const char *scheme, const char *data) {
  LIBCUPS_CALL(httpSetAuthString, (http, scheme, data));
}
const char *httpGetHostname(http_t *http, char *s, int slen) { LIBCUPS_CALL(httpGetHostname, (http, s, slen)); }
http_uri_status_t httpSeparateURI(http_uri_coding_t decoding, const char *uri, char *scheme, int schemelen,
                                  char *username, int usernamelen, char *host, int hostlen, int *port, char *resource,
                                  int resourcelen) {
  // The inner parentheses make the whole list one macro argument; without them its commas would
  // split it into eleven.
  LIBCUPS_CALL(httpSeparateURI,
               (decoding, uri, scheme, schemelen, username, usernamelen, host, hostlen, port, resource, resourcelen));
}
void httpSetTimeout(http_t *http, double timeout, http_timeout_cb_t cb, void *user_data) {
  LIBCUPS_CALL(httpSetTimeout, (http, timeout, cb, user_data));
}
const char *httpStatus(http_status_t status) { LIBCUPS_CALL(httpStatus, (status)); }

ipp_attribute_t *ippAddBoolean(ipp_t *ipp, ipp_tag_t group, const char *name, char value) {
  LIBCUPS_CALL(ippAddBoolean, (ipp, group, name, value));
}
ipp_attribute_t *ippAddInteger(ipp_t *ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name, int value) {
  LIBCUPS_CALL(ippAddInteger, (ipp, group, value_tag, name, value));
}
ipp_attribute_t *ippAddString(ipp_t *ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name, const char *language,
                              const char *value) {
  LIBCUPS_CALL(ippAddString, (ipp, group, value_tag, name, language, value));
}
void ippDelete(ipp_t *ipp) { LIBCUPS_CALL(ippDelete, (ipp)); }
const char *ippErrorString(ipp_status_t error) { LIBCUPS_CALL(ippErrorString, (error)); }
ipp_attribute_t *ippFindAttribute(ipp_t *ipp, const char *name, ipp_tag_t value_tag) {
  LIBCUPS_CALL(ippFindAttribute, (ipp, name, value_tag));
}
ipp_attribute_t *ippAddStrings(ipp_t *ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name, int num_values,
                               const char *language, const char *const *values) {
  LIBCUPS_CALL(ippAddStrings, (ipp, group, value_tag, name, num_values, language, values));
}
ipp_attribute_t *ippFirstAttribute(ipp_t *ipp) { LIBCUPS_CALL(ippFirstAttribute, (ipp)); }
ipp_attribute_t *ippNextAttribute(ipp_t *ipp) { LIBCUPS_CALL(ippNextAttribute, (ipp)); }
int ippGetCount(ipp_attribute_t *attr) { LIBCUPS_CALL(ippGetCount, (attr)); }
const char *ippGetName(ipp_attribute_t *attr) { LIBCUPS_CALL(ippGetName, (attr)); }
const char *ippGetString(ipp_attribute_t *attr, int element, const char **language) {
  LIBCUPS_CALL(ippGetString, (attr, element, language));
}
ipp_tag_t ippGetGroupTag(ipp_attribute_t *attr) { LIBCUPS_CALL(ippGetGroupTag, (attr)); }
ipp_tag_t ippGetValueTag(ipp_attribute_t *attr) { LIBCUPS_CALL(ippGetValueTag, (attr)); }
int ippGetInteger(ipp_attribute_t *attr, int element) { LIBCUPS_CALL(ippGetInteger, (attr, element)); }
ipp_t *ippNewRequest(ipp_op_t op) { LIBCUPS_CALL(ippNewRequest, (op)); }
int ippPort(void) { LIBCUPS_CALL(ippPort, ()); }

cups_lang_t *cupsLangDefault(void) { LIBCUPS_CALL(cupsLangDefault, ()); }

// Options, choices and attributes found through the ppd functions belong to the ppd, so pointers
// to them end with this call.
void ppdClose(ppd_file_t *ppd) { LIBCUPS_CALL(ppdClose, (ppd)); }
ppd_attr_t *ppdFindAttr(ppd_file_t *ppd, const char *name, const char *spec) {
  LIBCUPS_CALL(ppdFindAttr, (ppd, name, spec));
}
ppd_choice_t *ppdFindChoice(ppd_option_t *o, const char *option) { LIBCUPS_CALL(ppdFindChoice, (o, option)); }
ppd_coption_t *ppdFindCustomOption(ppd_file_t *ppd, const char *keyword) {
  LIBCUPS_CALL(ppdFindCustomOption, (ppd, keyword));
}
// Goes on from the place that ppdFindAttr left in the ppd, so ppdFindAttr comes first, with the
// same name.
ppd_attr_t *ppdFindNextAttr(ppd_file_t *ppd, const char *name, const char *spec) {
  LIBCUPS_CALL(ppdFindNextAttr, (ppd, name, spec));
}
ppd_option_t *ppdFindOption(ppd_file_t *ppd, const char *keyword) { LIBCUPS_CALL(ppdFindOption, (ppd, keyword)); }
ppd_cparam_t *ppdFirstCustomParam(ppd_coption_t *opt) { LIBCUPS_CALL(ppdFirstCustomParam, (opt)); }
int ppdLocalize(ppd_file_t *ppd) { LIBCUPS_CALL(ppdLocalize, (ppd)); }
ppd_cparam_t *ppdNextCustomParam(ppd_coption_t *opt) { LIBCUPS_CALL(ppdNextCustomParam, (opt)); }
const char *ppdErrorString(ppd_status_t status) { LIBCUPS_CALL(ppdErrorString, (status)); }
ppd_option_t *ppdFirstOption(ppd_file_t *ppd) { LIBCUPS_CALL(ppdFirstOption, (ppd)); }
ppd_status_t ppdLastError(int *line) { LIBCUPS_CALL(ppdLastError, (line)); }
// The position of the walk that ppdFirstOption begins is kept in the ppd, so two walks over one
// ppd would disturb each other.
ppd_option_t *ppdNextOption(ppd_file_t *ppd) { LIBCUPS_CALL(ppdNextOption, (ppd)); }
// Returns null on failure; ppdLastError then gives the status and the line, and ppdErrorString the
// text for that status.
ppd_file_t *ppdOpenFile(const char *filename) { LIBCUPS_CALL(ppdOpenFile, (filename)); }

}  // extern "C"

#pragma GCC diagnostic pop
