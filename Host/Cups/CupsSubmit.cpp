// Host/CupsSubmit.cpp - the Print-Job request that carries the accounting
// codes to a CUPS queue.
#include "CupsSubmit.h"

#include "CupsDestinations.h"
#include "HostPlaces.h"
#include "HostText.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// IPP limits, without the NUL that libcups counts in its constants.
constexpr std::size_t kMaxNameOctets = IPP_MAX_NAME - 1;  // name(MAX): 255
constexpr std::size_t kMaxTextOctets = IPP_MAX_TEXT - 1;  // text(MAX): 1023

const char kUserIdAttribute[] = "job-accounting-user-id";
const char kAccountIdAttribute[] = "job-account-id";

// The last component of a path: what a job is named after without a title.
std::string fileName(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The server's own words for a refusal, turned into a reason a person can
// act on; the common cases get a fixed wording.
std::string refusalReason(ipp_status_t status, const char *server) {
  const char *message = cupsLastErrorString();
  std::string detail = message && *message ? message : ippErrorString(status);
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return std::string("no such queue on the print server ") + server;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return "the queue is not accepting jobs (" + detail + ")";
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      return "the print server did not allow the job (" + detail + ")";
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
      return std::string("the print server ") + server + " failed (" + detail + ")";
    default:
      return "the print server refused the job (" + detail + ")";
  }
}

}  // namespace

std::string defaultDocumentPath() { return hostPlaces().resourcesDir + "/Document.ps"; }

std::string cupsCutToOctets(const std::string &text, std::size_t maxOctets) {
  if (text.size() <= maxOctets) return text;
  // Back up over continuation bytes so a character is never split.
  std::size_t end = maxOctets;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string cupsRedactCodes(const std::string &message, const CupsJobRequest &request) {
  std::string result = message;
  for (const std::string *code : {&request.userCode, &request.accountCode}) {
    if (code->empty()) continue;
    std::string bullets;
    for (unsigned char c : *code)
      if ((c & 0xC0) != 0x80) bullets += "\xE2\x80\xA2";  // one bullet per character
    for (std::size_t at = result.find(*code); at != std::string::npos; at = result.find(*code, at + bullets.size()))
      result.replace(at, code->size(), bullets);
  }
  return result;
}

bool cupsIsValidQueueName(const std::string &name) {
  if (name.empty() || name.size() > 127) return false;
  for (unsigned char c : name)
    if (c <= ' ' || c == 127 || std::strchr("/\\#?'\"", c)) return false;
  return true;
}

std::vector<CupsJobAttribute> cupsJobAttributes(const CupsJobRequest &request) {
  std::vector<CupsJobAttribute> attributes;
  for (const auto &option : request.options)
    attributes.push_back({option.first, cupsCutToOctets(option.second, kMaxTextOctets), false});
  if (request.accounting) {
    attributes.push_back({kUserIdAttribute, cupsCutToOctets(request.userCode, kMaxNameOctets), true});
    if (!request.accountCode.empty())
      attributes.push_back({kAccountIdAttribute, cupsCutToOctets(request.accountCode, kMaxNameOctets), true});
  }
  return attributes;
}

ipp_t *cupsNewPrintJobRequest(const CupsJobRequest &request, std::string *error) {
  if (!cupsIsValidQueueName(request.queue)) {
    *error = "not a valid queue name";
    return nullptr;
  }
  std::vector<CupsJobAttribute> attributes = cupsJobAttributes(request);
  for (const CupsJobAttribute &attribute : attributes) {
    // The scheduler refuses anything but UTF-8 with a message that quotes the value.
    if (!hostIsUTF8(attribute.value)) {
      // Say which attribute, never what it holds.
      *error = "the value of " + attribute.name + " is not UTF-8 text";
      return nullptr;
    }
  }

  char uri[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                       request.queue.c_str()) != HTTP_URI_STATUS_OK) {
    *error = "not a valid queue name";
    return nullptr;
  }
  std::string document = request.documentPath.empty() ? defaultDocumentPath() : request.documentPath;
  std::string title = cupsCutToOctets(request.title.empty() ? fileName(document) : request.title, kMaxNameOctets);
  if (!hostIsUTF8(title)) title = fileName(document);
  if (!hostIsUTF8(title)) title = "document";

  ipp_t *ipp = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());

  // The destination's options go as lp sends them: libcups's encoding
  // (which leaves out the printer's own attributes, and asks the scheduler
  // to type the document itself unless a format is named), without what
  // this request sets itself.
  cups_option_t *destinationOptions = nullptr;
  int count = 0;
  for (const auto &option : request.destinationOptions) {
    bool own = option.first == "job-name" || option.first == "requesting-user-name";
    for (const CupsJobAttribute &attribute : attributes) own = own || option.first == attribute.name;
    if (!own) count = cupsAddOption(option.first.c_str(), option.second.c_str(), count, &destinationOptions);
  }
  cupsEncodeOptions(ipp, count, destinationOptions);
  cupsFreeOptions(count, destinationOptions);
  // Each attribute is added by hand rather than through an option string:
  // a code may hold commas, quotes or digits, and must arrive as one
  // value of the declared syntax.
  for (const CupsJobAttribute &attribute : attributes)
    ippAddString(ipp, IPP_TAG_JOB, attribute.isName ? IPP_TAG_NAME : IPP_TAG_TEXT, attribute.name.c_str(), nullptr,
                 attribute.value.c_str());
  return ipp;
}

CupsJobResult submitCupsJob(const CupsJobRequest &request) {
  CupsJobResult result;
  auto fail = [&](const std::string &reason) {
    result.ok = false;
    result.jobId = 0;
    result.error = "cannot print to queue \"" + request.queue + "\": " + cupsRedactCodes(reason, request);
    return result;
  };

  std::string error;
  ipp_t *ipp = cupsNewPrintJobRequest(request, &error);
  if (!ipp) return fail(error);

  std::string document = request.documentPath.empty() ? defaultDocumentPath() : request.documentPath;
  if (FILE *file = std::fopen(document.c_str(), "rb")) {
    std::fclose(file);
  } else {
    int err = errno;
    ippDelete(ipp);
    return fail("cannot read the document " + document + " (" + std::strerror(err) + ")");
  }

  const char *server = cupsServer();
  http_t *http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  if (!http) {
    ippDelete(ipp);
    return fail(std::string("the print server ") + server + " cannot be reached (" + cupsUnreachableReason() + ")");
  }

  // The HTTP resource is the queue's path, still percent-encoded.
  char scheme[32], userpass[256], host[256], resource[HTTP_MAX_URI];
  int port = 0;
  const char *uri = ippGetString(ippFindAttribute(ipp, "printer-uri", IPP_TAG_URI), 0, nullptr);
  if (httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                      &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    std::snprintf(resource, sizeof resource, "/printers/%s", request.queue.c_str());

  ipp_t *response = cupsDoFileRequest(http, ipp, resource, document.c_str());  // deletes ipp
  ipp_status_t status = cupsLastError();
  if (!response || status > IPP_STATUS_OK_CONFLICTING) {
    std::string reason = refusalReason(status, server);
    ippDelete(response);
    httpClose(http);
    return fail(reason);
  }
  ipp_attribute_t *jobId = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  int id = jobId ? ippGetInteger(jobId, 0) : 0;
  ippDelete(response);
  httpClose(http);
  if (id <= 0) return fail("the print server accepted the job but gave no job number");
  result.ok = true;
  result.jobId = id;
  return result;
}
