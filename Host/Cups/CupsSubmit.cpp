// Host/Cups/CupsSubmit.cpp - the Create-Job and Send-Document requests that
// carry the documents and the accounting codes to a CUPS queue.
#include "CupsSubmit.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CupsPassword.h"
#include "CupsServer.h"
#include "HostPlaces.h"
#include "HostSecret.h"
#include "HostText.h"
#include "HostTicketKeys.h"

namespace {

// IPP limits, without the NUL that libcups counts in its constants.
constexpr std::size_t kMaxNameOctets = IPP_MAX_NAME - 1;  // name(MAX): 255
constexpr std::size_t kMaxTextOctets = IPP_MAX_TEXT - 1;  // text(MAX): 1023

// The request's option under key's name (the first, should it have two);
// NULL when it has none, and the key's default stands.
const std::string *optionOf(const CupsJobRequest &request, const HostTicketKey &key) {
  for (const auto &option : request.options)
    if (option.first == key.name) return &option.second;
  return nullptr;
}

// The value the request gives key: its option's, else the key's default.
// A copy, which the caller wipes.
std::string valueOf(const CupsJobRequest &request, const HostTicketKey &key) {
  const std::string *option = optionOf(request, key);
  return option ? *option : key.defaultText();
}

// The last component of a path: what a job is named after without a title.
std::string fileName(const std::string &path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> documentsOf(const CupsJobRequest &request) {
  return request.documents.empty() ? std::vector<std::string>{defaultDocumentPath()} : request.documents;
}

// The printer's URI and the HTTP resource (the queue's path, still
// percent-encoded) for a valid queue name.
bool printerAddress(const std::string &queue, std::string *uri, std::string *resource) {
  char text[HTTP_MAX_URI];
  std::string printerPath = "/printers/" + queue;
  if (httpAssembleURI(HTTP_URI_CODING_ALL, text, sizeof text, "ipp", nullptr, "localhost", ippPort(),
                      printerPath.c_str()) != HTTP_URI_STATUS_OK)
    return false;
  char scheme[32], userpass[256], host[256], path[HTTP_MAX_URI];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_NONE, text, scheme, sizeof scheme, userpass, sizeof userpass, host, sizeof host,
                      &port, path, sizeof path) < HTTP_URI_STATUS_OK)
    return false;
  *uri = text;
  *resource = path;
  return true;
}

// Why the server did not take a request, in words a person can act on; the
// server's own words (with the codes they quote masked) in brackets.
HostMessage refusalReason(const CupsJobRequest &request, const CupsConnection &connection, bool answered) {
  ipp_status_t status = cupsLastError();
  if (connection.timedOut()) return connection.noAnswerMessage();
  // No answer at all, and the connection gone: libcups's words would be
  // the last system error, often none ("Success").
  if (!answered && connection.closedByServer()) return connection.closedMessage();
  const char *message = cupsLastErrorString();
  std::string detail = cupsMaskCodes(message && *message ? message : ippErrorString(status), request);
  std::string server = cupsServerName();
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      return HostMessage(HostStatus::NoSuchQueue, {server});
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      return HostMessage(HostStatus::QueueNotAccepting, {detail});
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED: {
      HostMessage password = cupsPasswordFailureMessage(cupsPasswordHistory());
      if (!password.empty()) return password;
      return HostMessage(HostStatus::JobNotAllowed, {detail});
    }
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      return connection.unreachableMessage();
    case IPP_STATUS_ERROR_INTERNAL:
      return HostMessage(HostStatus::ServerFailed, {server, detail});
    default:
      return HostMessage(HostStatus::JobRefused, {detail});
  }
}

// Sends one request on the connection (with the document, when one is
// named) as one operation, and returns the response, or NULL when the
// server did not take it (*answered false when no response came at all).
ipp_t *send(CupsConnection &connection, ipp_t *ipp, const std::string &resource, const char *document,
            bool *answered = nullptr) {
  ipp_t *response;
  {
    CupsOperation operation(connection, document ? CupsOperation::Kind::Upload : CupsOperation::Kind::Answer);
    response = cupsDoFileRequest(connection.http(), ipp, resource.c_str(), document);  // deletes ipp
  }
  if (answered) *answered = response != nullptr;
  if (response && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) return response;
  ippDelete(response);
  return nullptr;
}

ipp_t *newJobRequest(ipp_op_t operation, const std::string &uri, int jobId) {
  ipp_t *ipp = ippNewRequest(operation);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddInteger(ipp, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return ipp;
}

// cupsNewCreateJobRequest with its error as a message.  With held, the
// settings and codes are not copied into libcups's memory: the request
// refers to the values in *held (IPP_TAG_CUPS_CONST), which the caller
// keeps until the request is deleted and then wipes, so that no copy of a
// code is left in memory that libcups frees without wiping.
ipp_t *newCreateJobRequest(const CupsJobRequest &request, HostMessage *error,
                           std::vector<CupsJobAttribute> *held = nullptr);

}  // namespace

std::string defaultDocumentPath() { return hostPlaces().resourcesDir + "/Document.ps"; }

std::string cupsDocumentProblem(const std::string &path) { return cupsDocumentProblemMessage(path).english(); }

HostMessage cupsDocumentProblemMessage(const std::string &path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    int err = errno;
    return err == ENOENT ? HostMessage(HostStatus::NoSuchFile)
                         : HostMessage(HostStatus::CannotBeRead, {std::string(std::strerror(err))});
  }
  if (S_ISDIR(info.st_mode)) return HostMessage(HostStatus::AFolder);
  if (!S_ISREG(info.st_mode)) return HostMessage(HostStatus::NotARegularFile);
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return HostMessage(HostStatus::CannotBeRead, {std::string(std::strerror(errno))});
  close(fd);
  return HostMessage();
}

std::string cupsCutToOctets(const std::string &text, std::size_t maxOctets) {
  if (text.size() <= maxOctets) return text;
  // Back up over continuation bytes so a character is never split.
  std::size_t end = maxOctets;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string cupsMaskCodes(const std::string &message, const CupsJobRequest &request) {
  // Where a value is quoted: the opening mark and what may follow it.
  static const struct {
    const char *open;
    const char *closers;  // one of these bytes, or the end of the message
    bool endCloses;
  } kQuotes[] = {{"\"", "\"", false}, {"'", "'", false}, {"=", " ,;)]}", true}};
  std::string result = message;
  for (const HostTicketKey &key : kHostTicketKeys) {
    if (!key.isCode()) continue;
    std::string code = valueOf(request, key);
    if (code.empty()) continue;
    std::string bullets = hostConcealedText(code);
    for (const auto &quote : kQuotes) {
      std::string opening = std::string(quote.open) + code;
      for (std::size_t at = result.find(opening); at != std::string::npos; at = result.find(opening, at + 1)) {
        std::size_t after = at + opening.size();
        bool closed = after == result.size() ? quote.endCloses : std::strchr(quote.closers, result[after]) != nullptr;
        if (closed) result.replace(at + std::strlen(quote.open), code.size(), bullets);
      }
      hostWipe(&opening);
    }
    hostWipe(&code);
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
  std::size_t ippAttributes = 0;
  for (const HostTicketKey &key : kHostTicketKeys) ippAttributes += key.ippAttribute != nullptr;
  attributes.reserve(request.options.size() + ippAttributes);  // never moved: no copy of a code left behind
  for (const auto &option : request.options)
    attributes.push_back({option.first, cupsCutToOctets(option.second, kMaxTextOctets), false});
  if (request.accounting) {
    for (const HostTicketKey &key : kHostTicketKeys) {
      if (!key.ippAttribute) continue;
      std::string value = valueOf(request, key);
      if (!value.empty() || key.ippWhenEmpty)
        attributes.push_back({key.ippAttribute, cupsCutToOctets(value, kMaxNameOctets), true});
      hostWipe(&value);
    }
  }
  return attributes;
}

void cupsWipeCodesFromConnection(http_t *http, const CupsJobRequest &request) {
  for (const HostTicketKey &key : kHostTicketKeys) {
    if (!key.isCode() || !key.ippAttribute) continue;
    std::string whole = valueOf(request, key);
    std::string value = cupsCutToOctets(whole, kMaxNameOctets);
    cupsWipeAttributeFromConnection(http, key.ippAttribute, value);
    hostWipe(&value);
    hostWipe(&whole);
  }
  // The ticket's keys that hold the same codes, as text.
  for (const auto &option : request.options) {
    bool holdsACode = false;
    for (const HostTicketKey &key : kHostTicketKeys) {
      if (!key.isCode()) continue;
      const std::string *code = optionOf(request, key);
      holdsACode = holdsACode || (code ? *code == option.second : key.defaultText() == option.second);
    }
    if (holdsACode) cupsWipeAttributeFromConnection(http, option.first, cupsCutToOctets(option.second, kMaxTextOctets));
  }
}

void cupsAddJobAttribute(ipp_t *ipp, const CupsJobAttribute &attribute, bool byReference) {
  int tag = attribute.isName ? IPP_TAG_NAME : IPP_TAG_TEXT;
  if (byReference) tag |= IPP_TAG_CUPS_CONST;
  ippAddString(ipp, IPP_TAG_JOB, static_cast<ipp_tag_t>(tag), attribute.name.c_str(), nullptr, attribute.value.c_str());
}

ipp_t *cupsNewCreateJobRequest(const CupsJobRequest &request, std::string *error) {
  HostMessage message;
  ipp_t *ipp = newCreateJobRequest(request, &message);
  if (!ipp) *error = message.english();
  return ipp;
}

namespace {

ipp_t *newCreateJobRequest(const CupsJobRequest &request, HostMessage *error, std::vector<CupsJobAttribute> *held) {
  std::string uri, resource;
  if (!cupsIsValidQueueName(request.queue) || !printerAddress(request.queue, &uri, &resource)) {
    *error = HostMessage(HostStatus::NotAValidQueueName);
    return nullptr;
  }
  std::vector<CupsJobAttribute> own;
  std::vector<CupsJobAttribute> &attributes = held ? *held : own;
  attributes = cupsJobAttributes(request);
  for (const CupsJobAttribute &attribute : attributes) {
    // The scheduler refuses anything but UTF-8 with a message that quotes the value.
    if (!hostIsUTF8(attribute.value)) {
      // Say which attribute, never what it holds.
      *error = HostMessage(HostStatus::ValueNotUTF8, {attribute.name});
      return nullptr;
    }
  }
  std::string first = documentsOf(request).front();
  std::string title = cupsCutToOctets(request.title.empty() ? fileName(first) : request.title, kMaxNameOctets);
  if (!hostIsUTF8(title)) title = cupsCutToOctets(fileName(first), kMaxNameOctets);
  if (!hostIsUTF8(title)) title = "document";

  ipp_t *ipp = ippNewRequest(IPP_OP_CREATE_JOB);
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());

  // The destination's options, and the print's choices over them, go as
  // lp sends them: libcups's encoding (which leaves out the printer's own
  // attributes), without what this request sets itself; the document
  // format goes with each document.
  cups_option_t *destinationOptions = nullptr;
  int count = 0;
  for (const auto *options : {&request.destinationOptions, &request.choices}) {
    for (const auto &option : *options) {
      bool own =
          option.first == "job-name" || option.first == "requesting-user-name" || option.first == "document-format";
      for (const CupsJobAttribute &attribute : attributes) own = own || option.first == attribute.name;
      if (!own) count = cupsAddOption(option.first.c_str(), option.second.c_str(), count, &destinationOptions);
    }
  }
  cupsEncodeOptions2(ipp, count, destinationOptions, IPP_TAG_JOB);
  cupsFreeOptions(count, destinationOptions);
  // Each attribute is added by hand rather than through an option string:
  // a code may hold commas, quotes or digits, and must arrive as one
  // value of the declared syntax.
  for (const CupsJobAttribute &attribute : attributes) cupsAddJobAttribute(ipp, attribute, held != nullptr);
  if (!held)
    for (CupsJobAttribute &attribute : attributes) hostWipe(&attribute.value);  // libcups has its own copy
  return ipp;
}

}  // namespace

CupsJobResult submitCupsJob(const CupsJobRequest &request) {
  CupsJobResult result;
  auto fail = [&](const HostMessage &reason) {
    result.ok = false;
    result.jobId = 0;
    result.message = HostMessage(HostStatus::CannotPrintToQueue, {request.queue, reason});
    result.error = result.message.english();
    return result;
  };

  HostMessage error;
  // The request refers to these values rather than copying them; they are
  // wiped once it is gone (at every return, after the request's own end).
  struct Held {
    std::vector<CupsJobAttribute> attributes;
    ~Held() {
      for (CupsJobAttribute &attribute : attributes) hostWipe(&attribute.value);
    }
  } held;
  ipp_t *create = newCreateJobRequest(request, &error, &held.attributes);
  if (!create) return fail(error);
  // Local problems come first, named as such.
  std::vector<std::string> documents = documentsOf(request);
  for (const std::string &document : documents) {
    HostMessage problem = cupsDocumentProblemMessage(document);
    if (!problem.empty()) {
      ippDelete(create);
      return fail(HostMessage(HostStatus::DocumentProblem, {document, problem}));
    }
  }

  CupsConnection connection;
  if (!connection.http()) {
    ippDelete(create);
    return fail(connection.unreachableMessage());
  }
  // However the job ends, the codes are wiped from the connection's
  // buffers (the Create-Job's bytes) before it closes.
  struct WipeCodes {
    const CupsConnection &connection;
    const CupsJobRequest &request;
    ~WipeCodes() { cupsWipeCodesFromConnection(connection.http(), request); }
  } wipeCodes{connection, request};
  std::string uri, resource;
  printerAddress(request.queue, &uri, &resource);
  // The job's name, as the password box shows it.
  cupsBeginPasswordRequests(request.title.empty() ? fileName(documents.front()) : request.title);

  bool answered = false;
  ipp_t *response = send(connection, create, resource, nullptr, &answered);
  if (!response) return fail(refusalReason(request, connection, answered));
  ipp_attribute_t *jobId = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
  int id = jobId ? ippGetInteger(jobId, 0) : 0;
  ippDelete(response);
  if (id <= 0) return fail(HostMessage(HostStatus::NoJobNumber));

  std::string format;
  for (const auto &option : request.destinationOptions)
    if (option.first == "document-format") format = option.second;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    ipp_t *document = newJobRequest(IPP_OP_SEND_DOCUMENT, uri, id);
    ippAddString(document, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                 cupsCutToOctets(fileName(documents[i]), kMaxNameOctets).c_str());
    // Octet-stream asks the scheduler to type the document itself.
    ippAddString(document, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.empty() ? "application/octet-stream" : format.c_str());
    ippAddBoolean(document, IPP_TAG_OPERATION, "last-document", i + 1 == documents.size());
    response = send(connection, document, resource, documents[i].c_str(), &answered);
    if (!response) {
      HostMessage reason = refusalReason(request, connection, answered);
      // A job without all its documents is no job to print: it is
      // cancelled, on a new connection when the server closed this one.
      // A server that gave no answer in time is not asked again, so the
      // host gives up within the one timeout (the scheduler drops a job
      // whose documents never come).
      bool closed = !answered && connection.closedByServer();
      if (!connection.timedOut() && (!closed || connection.reconnect()))
        ippDelete(send(connection, newJobRequest(IPP_OP_CANCEL_JOB, uri, id), resource, nullptr));
      return fail(HostMessage(HostStatus::WhileSending, {reason, documents[i]}));
    }
    ippDelete(response);
  }
  result.ok = true;
  result.jobId = id;
  return result;
}
