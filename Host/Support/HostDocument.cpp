// Host/Support/HostDocument.cpp - a document's kind and page count.
#include "HostMessage.h"
#include "HostDocument.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "HostPlaces.h"

namespace {

// Up to length bytes of fd from offset.
std::string readAt(int fd, off_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    ssize_t n = pread(fd, &bytes[got], length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The kind, from the first bytes: a PDF's header may follow some bytes of
// other things (readers look for it in the first kilobyte); PostScript
// starts with "%!", or is a DOS EPS file (its binary header, then "%!").
HostDocumentKind kindOf(const std::string &start) {
  if (start.compare(0, 2, "%!") == 0) return HostDocumentKind::PostScript;
  if (start.size() >= 4 && static_cast<unsigned char>(start[0]) == 0xC5 &&
      static_cast<unsigned char>(start[1]) == 0xD0 && static_cast<unsigned char>(start[2]) == 0xD3 &&
      static_cast<unsigned char>(start[3]) == 0xC6)
    return HostDocumentKind::PostScript;
  if (start.substr(0, 1024).find("%PDF-") != std::string::npos) return HostDocumentKind::Pdf;
  return HostDocumentKind::Other;
}

// The value after "%%Pages:" on a line of text: a count, "(atend)" (-2), or
// -1 for anything else.
long pagesValue(const std::string &line) {
  std::size_t at = std::strlen("%%Pages:");
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (line.compare(at, 7, "(atend)") == 0) return -2;
  long value = 0;
  std::size_t digits = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 9) {
    value = value * 10 + (line[at++] - '0');
    ++digits;
  }
  if (digits == 0 || (at < line.size() && line[at] >= '0' && line[at] <= '9')) return -1;
  return value;
}

// The `%%Pages:` comment of the header comments in text (up to
// %%EndComments or the first line that is no comment), or with trailer
// true the last one of text: its value as pagesValue gives it, or -3 when
// there is none.
long pagesComment(const std::string &text, bool trailer) {
  long found = -3;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    bool complete = end != std::string::npos;
    if (!complete) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The first line of a trailer's window may be cut: it is no line.
    if (trailer && first) {
      first = false;
      continue;
    }
    first = false;
    if (!trailer && (line.compare(0, 13, "%%EndComments") == 0 || line.compare(0, 1, "%") != 0)) break;
    if (line.compare(0, 8, "%%Pages:") != 0 || !complete) continue;
    found = pagesValue(line);
    if (!trailer) break;
  }
  return found;
}

HostPageCount postScriptPages(int fd, off_t size) {
  HostPageCount count;
  count.kind = HostDocumentKind::PostScript;
  std::string start = readAt(fd, 0, kHostDocumentCommentBytes);
  // A DOS EPS file: the PostScript section's place is in its header.
  if (start.size() >= 12 && static_cast<unsigned char>(start[0]) == 0xC5) {
    unsigned long offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset * 256 + static_cast<unsigned char>(start[4 + i]);
    start = offset < static_cast<unsigned long>(size)
                ? readAt(fd, static_cast<off_t>(offset), kHostDocumentCommentBytes)
                : std::string();
  }
  long value = pagesComment(start, false);
  if (value == -2) {
    off_t from =
        size > static_cast<off_t>(kHostDocumentCommentBytes) ? size - static_cast<off_t>(kHostDocumentCommentBytes) : 0;
    std::string end = readAt(fd, from, kHostDocumentCommentBytes);
    // The whole document read from its start: no line of it is cut.
    value = pagesComment(from == 0 ? "\n" + end : end, true);
    if (value == -3 || value == -2) {
      count.reason = hostStatusText(HostStatus::PagesAtendNoCount);
      return count;
    }
  }
  if (value == -3) {
    count.reason = hostStatusText(HostStatus::PagesNoComment);
  } else if (value < 1) {
    count.reason = hostStatusText(HostStatus::PagesNotACount);
  } else {
    count.known = true;
    count.pages = static_cast<int>(value);
  }
  return count;
}

struct PdfModule {
  HostPdfPageCountFunction count = nullptr;
  std::string error;
};

// Loaded the first time a PDF is counted, and kept: poppler's objects and
// its libraries' own state live as long as the process.
const PdfModule &pdfModule() {
  static PdfModule module;
  static std::once_flag once;
  std::call_once(once, [] {
    std::string path = hostPdfModulePath();
    if (path.empty()) {
      module.error = hostStatusText(HostStatus::PdfNotCounted);
      return;
    }
    // The loader reads the file it is given as it is: only a regular one.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      module.error = hostStatusText(HostStatus::PdfModuleNotRegular, {path});
      return;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char *why = dlerror();
      module.error = hostStatusText(HostStatus::PdfModuleNotLoaded, {std::string(why ? why : "no reason given")});
      return;
    }
    module.count = reinterpret_cast<HostPdfPageCountFunction>(dlsym(handle, kHostPdfPageCountSymbol));
    if (!module.count) {
      module.error = hostStatusText(HostStatus::PdfModuleNoSymbol, {path, std::string(kHostPdfPageCountSymbol)});
      dlclose(handle);
    }
  });
  return module;
}

HostPageCount pdfPages(int fd) {
  HostPageCount count;
  count.kind = HostDocumentKind::Pdf;
  const PdfModule &module = pdfModule();
  if (!module.count) {
    count.reason = module.error;
    return count;
  }
  // poppler opens the very file that was looked at, through its descriptor.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  int pages = 0;
  switch (module.count(path.c_str(), &pages)) {
    case kHostPdfCounted:
      count.known = true;
      count.pages = pages;
      break;
    case kHostPdfLocked:
      count.reason = hostStatusText(HostStatus::PdfEncrypted);
      break;
    case kHostPdfNoPages:
      count.reason = hostStatusText(HostStatus::PdfWithoutPages);
      break;
    default:
      count.reason = hostStatusText(HostStatus::PdfDamaged);
      break;
  }
  return count;
}

}  // namespace

std::string hostPdfModulePath() {
  const char *chosen = std::getenv("PRINT_DIALOG_PDF_MODULE");
  if (chosen && *chosen) return chosen;
  return hostPlaces().pdfModule;
}

namespace {

// Opens the document at path for reading, without waiting on a FIFO, and
// checks that it is a regular file that is not empty: its descriptor, or
// -1 with the reason.
int openDocument(const std::string &path, struct stat *info, std::string *reason) {
  // Non-blocking: opening a FIFO with no writer would wait for one.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return -1;
  }
  if (fstat(fd, info) != 0)
    *reason = std::strerror(errno);
  else if (S_ISDIR(info->st_mode))
    *reason = hostStatusText(HostStatus::AFolder);
  else if (!S_ISREG(info->st_mode))
    *reason = hostStatusText(HostStatus::NotARegularFile);
  else if (info->st_size == 0)
    *reason = hostStatusText(HostStatus::AnEmptyFile);
  else
    return fd;
  close(fd);
  return -1;
}

}  // namespace

HostDocumentKind hostDocumentKind(const std::string &path, std::string *reason) {
  struct stat info;
  int fd = openDocument(path, &info, reason);
  if (fd < 0) return HostDocumentKind::Other;
  HostDocumentKind kind = kindOf(readAt(fd, 0, 1024));
  close(fd);
  return kind;
}

HostPageCount hostDocumentPageCount(const std::string &path) {
  HostPageCount count;
  struct stat info;
  int fd = openDocument(path, &info, &count.reason);
  if (fd < 0) return count;
  count.kind = kindOf(readAt(fd, 0, 1024));
  if (count.kind == HostDocumentKind::PostScript) {
    count = postScriptPages(fd, info.st_size);
  } else if (count.kind == HostDocumentKind::Other) {
    count.reason = hostStatusText(HostStatus::NeitherPdfNorPostScript);
  } else if (info.st_size > kHostDocumentMostBytes) {
    count.reason = hostStatusText(HostStatus::PdfTooLarge, {std::to_string(kHostDocumentMostBytes / (1024 * 1024))});
  } else if (info.st_size > kHostDocumentRebuiltBytes &&
             readAt(fd, info.st_size - 1024, 1024).find("startxref") == std::string::npos) {
    // poppler would read it whole to rebuild its cross-reference table.
    count.reason = hostStatusText(HostStatus::PdfEndCutOff);
  } else {
    count = pdfPages(fd);
  }
  close(fd);
  return count;
}

std::string hostPagesLine(const HostPageCount &count) {
  if (count.known) return "pages: " + std::to_string(count.pages);
  return "pages: unknown (" + count.reason + ")";
}

std::string hostPreviewLine(const HostPageCount &count) {
  // PostScript is opened in the desktop's viewer, whatever its pages.
  if (count.kind == HostDocumentKind::PostScript) return "preview: unavailable (not a PDF)";
  if (!count.known) return "preview: unavailable (" + count.reason + ")";
  if (count.pages > kHostPreviewMostPages)
    return "preview: " + std::to_string(kHostPreviewMostPages) + " of " + std::to_string(count.pages) + " pages";
  return "preview: " + std::to_string(count.pages) + (count.pages == 1 ? " page" : " pages");
}
