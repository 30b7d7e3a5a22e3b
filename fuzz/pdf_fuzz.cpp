/*
 * pdf_fuzz.cpp - a document's page count: the host's reader of a file (its
 * kind from the first bytes, a PostScript document's %%Pages: comment, the
 * size checks, a PDF handed to the PDF module), and the PDF module's count
 * through poppler-cpp of the same bytes in memory.
 *
 * A count that is known is a page count (1 or more) and has no reason; an
 * unknown one has a reason.  The kind follows from the first bytes alone.
 * poppler itself is not instrumented: what is fuzzed is that nothing of
 * its answers to damaged bytes crashes, hangs or leaks, here or in it.
 */
#include <stdint.h>

#include <string>

#include "FuzzSupport.h"
#include "HostDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string path = fuzzWriteScratchFile("document", data, size);
  HostPageCount count = hostDocumentPageCount(path);
  if (count.known && (count.pages < 1 || !count.reason.empty()))
    fuzzFail("a known count without pages, or with a reason");
  if (!count.known && count.reason.empty()) fuzzFail("an unknown count without a reason");
  std::string reason;
  HostDocumentKind kind = hostDocumentKind(path, &reason);
  if (size > 0 && kind != count.kind) fuzzFail("the kind and the count disagree on the kind");
  if (count.known && kind == HostDocumentKind::Other) fuzzFail("pages counted in a document of no known kind");

  int pages = 0;
  int result = printDialogPdfPageCountOfBytes(reinterpret_cast<const char *>(data), size, &pages);
  if (result == kHostPdfCounted && pages < 1) fuzzFail("the PDF module counted no pages");
  if (result < kHostPdfCounted || result > kHostPdfNoPages) fuzzFail("the PDF module answered out of range");
  return 0;
}
