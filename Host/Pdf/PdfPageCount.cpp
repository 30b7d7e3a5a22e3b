// Host/Pdf/PdfPageCount.cpp - the PDF module print-dialog-pdf.so: a PDF's
// page count through poppler's C++ library.  print-dialog loads it the
// first time it counts a PDF's pages (HostDocument.h), so that no other run
// loads poppler and the libraries it brings (NSS, fontconfig, the image
// codecs).  poppler's own messages about a damaged file are kept quiet: the
// host says what came of the count in its own words.
#include <climits>
#include <memory>
#include <string>

#include <poppler-document.h>
#include <poppler-global.h>

#include "HostDocument.h"

namespace {

void quiet(const std::string &, void *) {}

int counted(std::unique_ptr<poppler::document> document, int *pages) {
  // A document that needs a password to be opened is loaded locked; one
  // that cannot be read is not loaded at all.
  if (!document) return kHostPdfDamaged;
  if (document->is_locked()) return kHostPdfLocked;
  int count = document->pages();
  if (count <= 0) return kHostPdfNoPages;
  *pages = count;
  return kHostPdfCounted;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int printDialogPdfPageCount(const char *path, int *pages) {
  poppler::set_debug_error_function(quiet, nullptr);
  return counted(std::unique_ptr<poppler::document>(poppler::document::load_from_file(path)), pages);
}

extern "C" __attribute__((visibility("default"))) int printDialogPdfPageCountOfBytes(const char *data, std::size_t size,
                                                                                     int *pages) {
  poppler::set_debug_error_function(quiet, nullptr);
  if (size > static_cast<std::size_t>(INT_MAX)) return kHostPdfDamaged;
  return counted(
      std::unique_ptr<poppler::document>(poppler::document::load_from_raw_data(data, static_cast<int>(size))), pages);
}
