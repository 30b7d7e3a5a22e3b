// Host/Support/HostText.h - the text forms of print-dialog's output: quoted strings,
// concealed codes, control IDs and the lines that list a ticket.
#ifndef HOST_HOSTTEXT_H
#define HOST_HOSTTEXT_H

#include <cstddef>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "HostTicketKeys.h"
#include "PMPrinting.h"

// TEXT in double quotes, with ", \ and a line feed written as \", \\ and \n;
// whatever could command a terminal never goes out raw: a carriage return
// as \r, escape as \e, other control characters (tab excepted), DEL and
// bytes that are not UTF-8 as \xNN, C1 controls as \u00NN.  Every other
// character as it is.
std::string hostQuote(const std::string &text);

// How much of a line of input an error quotes: enough to recognise it.
const std::size_t kHostEchoBytes = 200;

// hostQuote of the first maxBytes bytes of text (cut at a character
// boundary), followed by `... (N bytes)` when text is longer: for errors
// that quote what they were given, which may be any length.
std::string hostQuoteCut(const std::string &text, std::size_t maxBytes = kHostEchoBytes);

// A whole message line with the escapes of hostQuote for what could command
// a terminal (a quote and a backslash stay as they are): every line on
// standard error goes through it, whatever path or name it holds.
std::string hostEscapeLine(const std::string &text);

// Text from outside (a print server, another application) to show a person
// in a window as plain text: bytes that are not UTF-8 read as Latin-1, a
// control character as its symbol (U+2400 to U+241F, U+2421 for DEL), a C1
// control, a direction override or isolate and a line or paragraph
// separator as U+FFFD; cut after maxChars characters with an ellipsis.
std::string hostOutsideText(const std::string &text, std::size_t maxChars);

// The UTF-8 text of a string object; "" for NULL.
std::string hostStringFromCF(CFStringRef string);

// A new string object holding the UTF-8 text; the caller releases it.
// NULL for text that is not UTF-8, or when memory runs out.
CFStringRef hostCreateCFString(const std::string &text);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool hostIsUTF8(const std::string &text);

// Text to show a person: bytes that are UTF-8 as they are, any others
// read as Latin-1 (as older PPDs are written).
std::string hostDisplayText(const std::string &bytes);

// The number of characters in UTF-8 text: every byte that does not continue
// a character counts, so malformed text never counts less than it shows.
std::size_t hostCountCharacters(const std::string &text);

// One "•" per character of code: what a concealed code shows.
std::string hostConcealedText(const std::string &code);

// The host's own text under key in bundle's strings table, in the user's
// language; the key itself (the English text) where the table has none or
// bundle is NULL.  Each "%@" in it is replaced in turn by the next of args,
// which are put in as they are; one without an argument stays.
std::string hostLocalizedText(CFBundleRef bundle, const char *key, const std::vector<std::string> &args = {});
// While a run keeps bundle's texts (from hostKeepLocalizedTexts until as
// many hostForgetLocalizedTexts, before the bundle is released), each of its
// texts is looked up in its strings tables once and kept: a run's dialogs
// show their words without looking for the tables again, as a running
// printing system keeps its texts, in the language the run first looked
// them up in.  Safe from any thread.
void hostKeepLocalizedTexts(CFBundleRef bundle);
void hostForgetLocalizedTexts(CFBundleRef bundle);

// One item of a ticket, as the host lists it.
struct HostTicketItem {
  std::string key;
  bool isInteger = false;
  long intValue = 0;
  std::string text;
};

// The items of ticket sorted by key, as the platform lists them (strings
// borrowed until the ticket changes); empty for a bad ticket.
std::vector<PlatformTicketItem> hostTicketEntries(PMTicketRef ticket);

// The items of ticket sorted by key; empty for a bad ticket.
std::vector<HostTicketItem> hostTicketItems(PMTicketRef ticket);

// Whether output shows key's value concealed, for a ticket of these items:
// key is a code, and the items do not hold its concealedBy key as the
// integer 0 (nor, holding nothing under it, is its default 0).
bool hostTicketKeyConcealed(const HostTicketKey &key, const std::vector<HostTicketItem> &items);

// The `ticket:` lines for items (already sorted by key), one per item:
// `ticket: KEY = N` or `ticket: KEY = "TEXT"`.  A code is never shown in
// the clear: it shows as bullets unless its row in HostTicketKeys.h has the
// ticket say otherwise (hostTicketKeyConcealed: the user code unless
// com.orvane.Act.jopt.CU is the integer 0, the account code likewise by .CA).
std::vector<std::string> hostTicketLines(const std::vector<HostTicketItem> &items);

#endif
