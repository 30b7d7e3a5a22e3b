// Host/Support/HostDocument.h - what the host can tell of a document
// before it prints it: its kind and its page count, where that can be
// known.  A PDF's pages are counted by poppler's C++ library in the PDF
// module (print-dialog-pdf.so, Host/Pdf/), loaded with dlopen the first
// time a PDF is counted, so that a run that counts none loads neither
// poppler nor its libraries; a PostScript document's come from its DSC
// `%%Pages:` comment.  Anything else is "unknown", with a short reason.
#ifndef HOST_HOSTDOCUMENT_H
#define HOST_HOSTDOCUMENT_H

#include <cstddef>
#include <string>

enum class HostDocumentKind { Pdf, PostScript, Other };

struct HostPageCount {
  HostDocumentKind kind = HostDocumentKind::Other;
  bool known = false;
  int pages = 0;       // when known: 1 or more
  std::string reason;  // when not known: why, a few words ("a damaged PDF")
};

// The largest document whose pages are counted: a PDF whose cross-reference
// table is damaged is read whole by poppler to rebuild it (some 7 seconds
// for 512 MiB on the project machine), so the size bounds the time a count
// can take.  A PDF of more than kHostDocumentRebuiltBytes is counted only
// when its last kilobyte points to its table (`startxref`): one without,
// damaged or cut short, is not read whole.
const long long kHostDocumentMostBytes = 512LL * 1024 * 1024;
const long long kHostDocumentRebuiltBytes = 16LL * 1024 * 1024;
// How much of a PostScript document's start (its header comments) and of
// its end (the trailer, for `%%Pages: (atend)`) is read.
const std::size_t kHostDocumentCommentBytes = 64 * 1024;
// The most pages the window's preview shows.
const int kHostPreviewMostPages = 20;

// The page count of the document at path.  Never blocks on a file that is
// not a regular one (a FIFO, a device: refused unread), reads at most
// 2 * kHostDocumentCommentBytes of a PostScript document, and leaves a PDF
// of more than kHostDocumentMostBytes uncounted.
HostPageCount hostDocumentPageCount(const std::string &path);

// The kind of the document at path, from its first bytes, looked at as
// hostDocumentPageCount does: Other with a reason in *reason when it is no
// regular file, is empty or cannot be read.
HostDocumentKind hostDocumentKind(const std::string &path, std::string *reason);

// Script mode's lines: `pages: N` or `pages: unknown (REASON)`; `preview:
// N pages` (`preview: 20 of N pages` beyond kHostPreviewMostPages, `preview:
// 1 page`) for a PDF whose pages are known, else `preview: unavailable
// (REASON)` (the window would open the document in the desktop's viewer).
std::string hostPagesLine(const HostPageCount &count);
std::string hostPreviewLine(const HostPageCount &count);

// The PDF module's file: $PRINT_DIALOG_PDF_MODULE when it is set (for
// tests), else the module built beside print-dialog (HostPlaces.h); "" in a
// build without poppler-cpp.
std::string hostPdfModulePath();

// What the PDF module exports, extern "C": the page count of the PDF at
// path, or of size bytes at data (the fuzz target's way in).  Each returns
// one of HostPdfResult and sets *pages when it is kHostPdfCounted.
enum HostPdfResult { kHostPdfCounted = 0, kHostPdfDamaged = 1, kHostPdfLocked = 2, kHostPdfNoPages = 3 };
#define kHostPdfPageCountSymbol "printDialogPdfPageCount"
typedef int (*HostPdfPageCountFunction)(const char *path, int *pages);
extern "C" int printDialogPdfPageCountOfBytes(const char *data, std::size_t size, int *pages);

#endif
