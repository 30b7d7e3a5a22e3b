// Host/Cups/CupsSubmit.h - submitting the printed documents to a CUPS queue
// with the job's settings and accounting codes.
//
// When a press of Print goes through on a printer with a queue, the
// documents go to that queue through libcups.  The print-settings keys
// travel as job attributes under their own names, and, with accounting on,
// the codes travel in the standard IPP attributes that their rows of
// HostTicketKeys.h name (job-accounting-user-id and job-account-id), so
// that the printer's driver and filters receive them (see Host/CUPS.md for
// what arrives where).
#ifndef HOST_CUPSSUBMIT_H
#define HOST_CUPSSUBMIT_H

#include <cups/ipp.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "HostMessage.h"

struct CupsJobRequest {
  std::string queue, title;
  std::vector<std::string> documents;  // printed in order as one job; none: defaultDocumentPath()
  // The destination's options as lp sends them (its lpoptions and the
  // server's defaults); the request's own attributes win over them.
  std::vector<std::pair<std::string, std::string>> destinationOptions;
  // The print's choices as lp options (copies, page-ranges, sides, media,
  // InputSlot or any PPD option), encoded by libcups as lp encodes its -o
  // options, over the destination's options of the same name; the
  // request's own attributes win over them too.
  std::vector<std::pair<std::string, std::string>> choices;
  // The pane's ticket keys (HostTicketKeys.h), values as text; the codes
  // among them, which go in their IPP attributes too when accounting.
  std::vector<std::pair<std::string, std::string>> options;
  bool accounting = false;  // com.orvane.Act.jopt.On > 1
};
struct CupsJobResult {
  bool ok = false;
  int jobId = 0;
  std::string error;    // message.english()
  HostMessage message;  // why the job did not go, for a window in the user's language
};

// Submits the documents as one job to request.queue on the print server
// libcups is configured for (CUPS_SERVER, client.conf, or the local
// scheduler): a Create-Job request with the attributes of
// cupsJobAttributes(), then one Send-Document request a document, the last
// one marked so.  A server that asks for a password is answered through
// the host's password source (CupsPassword.h), never on the terminal.  On
// success ok is set and jobId is the server's job number.  On failure (bad
// queue name, a document that cannot be read, no server, no answer in
// time, no such queue, no password or a refused one, the server refused the
// job or a document) ok is false, a job already created is cancelled, and
// error is one line that names the queue and the reason, with a code the
// server's words quote masked (cupsMaskCodes).  Nothing is written to
// standard output or standard error.
CupsJobResult submitCupsJob(const CupsJobRequest &request);

// The one-page document shipped with the host, printed when no document is
// given: Document.ps in the host's resources folder (hostPlaces()).
std::string defaultDocumentPath();

// Why a document cannot be printed, checked without reading it (and
// without waiting on a FIFO): "no such file", "a folder", "not a regular
// file", "cannot be read (REASON)"; "" when it can be.
std::string cupsDocumentProblem(const std::string &path);
// The same as a message (empty when the document can be printed).
HostMessage cupsDocumentProblemMessage(const std::string &path);

// One job attribute as it is sent: its name, its value, and whether its
// IPP syntax is name (true: at most 255 octets) or text (false: at most
// 1023 octets).
struct CupsJobAttribute {
  std::string name;
  std::string value;
  bool isName = false;
};

// The job attributes that carry the settings and the codes, in the order
// sent: each option of the request as a text attribute under its own name,
// then, when accounting is on, the IPP attribute of each row of the table
// that has one, in the table's order, as a name, with the option's value
// (the row's default when the request has none), left out when empty
// unless the row sends it empty: job-accounting-user-id (the user code,
// also when empty) and job-account-id (the account code, only when not
// empty).  Values longer than their syntax allows are cut at a UTF-8
// character boundary.
std::vector<CupsJobAttribute> cupsJobAttributes(const CupsJobRequest &request);

// Builds the Create-Job request for the queue: printer-uri, the requesting
// user, job-name (the title, else the first document's file name), the
// destination's options with the choices over them, encoded as lp encodes
// them (cupsEncodeOptions2: copies an integer, page-ranges a range,
// orientation-requested an enum, collate a boolean, a PPD option such as
// InputSlot a name), and the job attributes
// of cupsJobAttributes(), which replace any destination option of the same
// name (so the pane's codes win over a job-account-id in lpoptions).
// Returns a request the caller deletes with ippDelete, or NULL with *error
// set (a queue name that CUPS cannot hold, a code or option that is not
// UTF-8).
ipp_t *cupsNewCreateJobRequest(const CupsJobRequest &request, std::string *error);

// Adds one job attribute to the request with its declared syntax.  By
// reference, the request points at attribute.value instead of copying it
// into libcups's memory (which libcups frees without wiping): the caller
// keeps the value until the request is deleted, then wipes it.
void cupsAddJobAttribute(ipp_t *ipp, const CupsJobAttribute &attribute, bool byReference);

// Wipes the request's codes from the connection's memory before it closes:
// every copy of them as the request's attributes carried them (the codes'
// IPP attributes, job-accounting-user-id and job-account-id, and the
// ticket's keys that hold them), found by the attribute's name before the
// value, so that a short code never matches the bytes of the connection's
// own fields.
void cupsWipeCodesFromConnection(http_t *http, const CupsJobRequest &request);

// The longest prefix of text that has at most maxOctets bytes and ends at a
// UTF-8 character boundary.
std::string cupsCutToOctets(const std::string &text, std::size_t maxOctets);

// A server's message with each code of the request (the options of the
// table's code keys) that it quotes ("CODE", 'CODE', or CODE as the value
// after '=') shown as one "•" per character.
// Only a quoted value is masked: the rest of the words stay as the server
// wrote them, whatever letters a code shares with them.
std::string cupsMaskCodes(const std::string &message, const CupsJobRequest &request);

// True when name can be a CUPS queue name: 1 to 127 bytes, none of them a
// control character, a space, DEL or one of / \ # ? ' ".
bool cupsIsValidQueueName(const std::string &name);

#endif
