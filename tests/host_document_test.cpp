// A document's page count (Host/Support/HostDocument.h): a PDF's through the
// PDF module (poppler-cpp), a PostScript document's from its %%Pages:
// comment, anything else unknown with its reason; files that are no
// regular file, huge or damaged are answered at once.  And script mode's
// lines of a count and of a preview.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "HostDocument.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;
using platform_test::ReadFileBytes;
using platform_test::TempDir;
using platform_test::WriteFileBytes;

namespace {

// Writes sample documents into a temporary folder, asks for their page count or kind, and compares
// the answers with tables. Together with the fixtures they cover good, damaged, oversized and
// special files, and writeSparse makes the huge ones without filling the disk. In the tables a
// page count of 0 stands for unknown, and then the reason text has to match exactly. The last test
// needs no documents: it builds HostPageCount values by hand and checks the lines made from them.
const std::string kDocuments = TEST_FIXTURES_DIR "/document";

// A file of size bytes that starts with start, sparse beyond it (and ends
// with end, when given).
void writeSparse(const std::string &path, const std::string &start, long long size, const std::string &end = "") {
  WriteFileBytes(path, start);
  // The file is stretched to the full size less the length of end, so that appending end brings it
  // to exactly size. With size 100 and an end of 10 bytes it is stretched to 90. size must be at
  // least the length of start and end together, or the start would be cut.
  fs::resize_file(path, static_cast<std::uintmax_t>(size - static_cast<long long>(end.size())));
  if (!end.empty()) {
    FILE *file = std::fopen(path.c_str(), "ab");
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_NE(file, nullptr);
    std::fwrite(end.data(), 1, end.size(), file);
    std::fclose(file);
  }
}

TEST(HostDocument, PagesAreCountedWhereTheyCanBeKnown) {
  TempDir dir("host_document");
  // This header is left open, so that each document can go on with comments of its own.
  const std::string ps = "%!PS-Adobe-3.0\n%%Title: x\n";
  WriteFileBytes(dir.path() + "/four.ps", ps + "%%Pages: 4\n%%EndComments\nshowpage\n");
  // Lines end in a bare carriage return here, and the comment carries a second number after the
  // count. Only the 12 is the count.
  WriteFileBytes(dir.path() + "/order.ps", "%!PS-Adobe-2.0\r%%Pages: 12 1\r%%EndComments\r");
  // (atend) defers the count to the trailer, so 7 has to be found there.
  WriteFileBytes(dir.path() + "/atend.ps",
                 ps + "%%Pages: (atend)\n%%EndComments\n%%Page: 1 1\n%%Trailer\n%%Pages: 7\n%%EOF\n");
  // The count stands after %%EndComments, where it no longer belongs to the header, so it must not
  // be taken.
  WriteFileBytes(dir.path() + "/none.ps", ps + "%%EndComments\n%%Pages: 9\n");
  // There is no %%EndComments, but the first line that is no comment ends the header just the
  // same.
  WriteFileBytes(dir.path() + "/body.ps", ps + "/x 1 def\n%%Pages: 9\n");
  WriteFileBytes(dir.path() + "/word.ps", ps + "%%Pages: many\n");
  WriteFileBytes(dir.path() + "/zero.ps", ps + "%%Pages: 0\n");
  // This number does not fit in a 32-bit int, so it must be refused and not wrapped to some other
  // count.
  WriteFileBytes(dir.path() + "/long.ps", ps + "%%Pages: 12345678901234\n");
  WriteFileBytes(dir.path() + "/noend.ps", ps + "%%Pages: (atend)\n%%EndComments\nshowpage\n");
  // A DOS EPS file: the binary header says where the PostScript starts.
  std::string eps = "\xC5\xD0\xD3\xC6";
  // The four bytes after the signature are a little-endian offset, 0x20 or 32, which is where the
  // text starts: 4 + 4 + 24 bytes. The explicit length 4 is needed because the literal holds zero
  // bytes.
  eps += std::string("\x20\x00\x00\x00", 4) + std::string(24, '\0') + "%!PS-Adobe-3.0 EPSF-3.0\n%%Pages: 1\n";
  WriteFileBytes(dir.path() + "/dos.eps", eps);
  WriteFileBytes(dir.path() + "/text.txt", "Dear reader,\n");
  WriteFileBytes(dir.path() + "/empty.pdf", "");
  WriteFileBytes(dir.path() + "/fake.pdf", "%PDF-1.4\nnothing else\n");
  fs::create_directories(dir.path() + "/folder.pdf");
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
  // test would hang if the count simply opened it.
  ASSERT_EQ(mkfifo((dir.path() + "/fifo.pdf").c_str(), 0600), 0);
  // Huge: a PDF beyond the limit is not read at all; a PostScript
  // document's ends are read, whatever lies between them.
  writeSparse(dir.path() + "/huge.pdf", "%PDF-1.4\n", kHostDocumentMostBytes + 1);
  // Large, without the pointer to its table at its end: poppler would
  // read it whole to rebuild the table.
  writeSparse(dir.path() + "/cut.pdf", "%PDF-1.4\n", kHostDocumentMostBytes / 2);
  // The LL matters: 4 GiB is 4294967296, too large for an int product. The size also shows that
  // the trailer is found beyond 32-bit offsets.
  writeSparse(dir.path() + "/huge.ps", ps + "%%Pages: (atend)\n%%EndComments\n", 4LL * 1024 * 1024 * 1024,
              "\n%%Trailer\n%%Pages: 300\n%%EOF\n");

  // The row for missing.pdf expects the system's English text for a file that does not exist.
  const struct {
    std::string path;
    HostDocumentKind kind;
    int pages;  // 0: unknown
    const char *reason;
  } cases[] = {
      {kDocuments + "/three-pages.pdf", HostDocumentKind::Pdf, 3, ""},
      {kDocuments + "/damaged.pdf", HostDocumentKind::Pdf, 0, "a damaged PDF"},
      {dir.path() + "/fake.pdf", HostDocumentKind::Pdf, 0, "a damaged PDF"},
      {kDocuments + "/encrypted.pdf", HostDocumentKind::Pdf, 0, "an encrypted PDF: it needs a password"},
      {dir.path() + "/huge.pdf", HostDocumentKind::Pdf, 0, "a PDF of more than 512 MiB"},
      {dir.path() + "/cut.pdf", HostDocumentKind::Pdf, 0, "a damaged PDF: its end is cut off"},
      {dir.path() + "/four.ps", HostDocumentKind::PostScript, 4, ""},
      {dir.path() + "/order.ps", HostDocumentKind::PostScript, 12, ""},
      {dir.path() + "/atend.ps", HostDocumentKind::PostScript, 7, ""},
      {dir.path() + "/huge.ps", HostDocumentKind::PostScript, 300, ""},
      {dir.path() + "/dos.eps", HostDocumentKind::PostScript, 1, ""},
      {std::string(HOST_RESOURCES_DIR) + "/Document.ps", HostDocumentKind::PostScript, 1, ""},
      {dir.path() + "/none.ps", HostDocumentKind::PostScript, 0, "a PostScript document without a %%Pages: comment"},
      {dir.path() + "/body.ps", HostDocumentKind::PostScript, 0, "a PostScript document without a %%Pages: comment"},
      {dir.path() + "/word.ps", HostDocumentKind::PostScript, 0, "its %%Pages: comment is no page count"},
      {dir.path() + "/zero.ps", HostDocumentKind::PostScript, 0, "its %%Pages: comment is no page count"},
      {dir.path() + "/long.ps", HostDocumentKind::PostScript, 0, "its %%Pages: comment is no page count"},
      {dir.path() + "/noend.ps", HostDocumentKind::PostScript, 0,
       "its %%Pages: (atend) comment has no count at its end"},
      {dir.path() + "/text.txt", HostDocumentKind::Other, 0, "neither PDF nor PostScript"},
      {dir.path() + "/empty.pdf", HostDocumentKind::Other, 0, "an empty file"},
      {dir.path() + "/folder.pdf", HostDocumentKind::Other, 0, "a folder"},
      {dir.path() + "/fifo.pdf", HostDocumentKind::Other, 0, "not a regular file"},
      {"/dev/zero", HostDocumentKind::Other, 0, "not a regular file"},
      {dir.path() + "/missing.pdf", HostDocumentKind::Other, 0, "No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    HostPageCount count = hostDocumentPageCount(c.path);
    // A count is known exactly when the row gives a page number other than 0; the number itself is
    // compared only then.
    EXPECT_EQ(count.known, c.pages != 0) << count.reason;
    if (c.pages) {
      EXPECT_EQ(count.pages, c.pages);
    }
    EXPECT_EQ(count.reason, c.reason);
    // Cast to int so that a failure prints plain numbers for the scoped enum.
    EXPECT_EQ(static_cast<int>(count.kind), static_cast<int>(c.kind));
  }
}

TEST(HostDocument, TheKindIsToldByTheFirstBytes) {
  TempDir dir("host_document");
  // The PDF signature is still accepted after 900 bytes of spaces but no longer after 1100, so the
  // limit of the search lies between the two.
  WriteFileBytes(dir.path() + "/late.pdf", std::string(900, ' ') + "%PDF-1.7\n");
  WriteFileBytes(dir.path() + "/too-late.pdf", std::string(1100, ' ') + "%PDF-1.7\n");
  WriteFileBytes(dir.path() + "/minimal.ps", "%!\n");
  const struct {
    std::string path;
    HostDocumentKind kind;
  } cases[] = {
      {kDocuments + "/three-pages.pdf", HostDocumentKind::Pdf},
      {dir.path() + "/late.pdf", HostDocumentKind::Pdf},
      {dir.path() + "/too-late.pdf", HostDocumentKind::Other},
      {dir.path() + "/minimal.ps", HostDocumentKind::PostScript},
      {dir.path(), HostDocumentKind::Other},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string reason;
    EXPECT_EQ(static_cast<int>(hostDocumentKind(c.path, &reason)), static_cast<int>(c.kind));
  }
  std::string reason;
  // Repeats the folder row to check the reason, which the loop does not compare.
  hostDocumentKind(dir.path(), &reason);
  EXPECT_EQ(reason, "a folder");
}

TEST(HostDocument, ScriptLinesSayTheCountOrWhyNot) {
  // known follows from the page number, so 0 makes an unknown count, as in the table of the first
  // test.
  auto count = [](HostDocumentKind kind, int pages, const char *reason) {
    HostPageCount c;
    c.kind = kind;
    c.known = pages > 0;
    c.pages = pages;
    c.reason = reason;
    return c;
  };
  // A preview shows at most 20 pages: 20 gives "20 pages" and 21 gives "20 of 21 pages". A
  // PostScript document has a known count but no preview, while an unknown count passes its own
  // reason on to both lines.
  const struct {
    HostPageCount count;
    const char *pages, *preview;
  } cases[] = {
      {count(HostDocumentKind::Pdf, 1, ""), "pages: 1", "preview: 1 page"},
      {count(HostDocumentKind::Pdf, 3, ""), "pages: 3", "preview: 3 pages"},
      {count(HostDocumentKind::Pdf, 20, ""), "pages: 20", "preview: 20 pages"},
      {count(HostDocumentKind::Pdf, 21, ""), "pages: 21", "preview: 20 of 21 pages"},
      {count(HostDocumentKind::Pdf, 0, "a damaged PDF"), "pages: unknown (a damaged PDF)",
       "preview: unavailable (a damaged PDF)"},
      {count(HostDocumentKind::PostScript, 2, ""), "pages: 2", "preview: unavailable (not a PDF)"},
      {count(HostDocumentKind::Other, 0, "a folder"), "pages: unknown (a folder)", "preview: unavailable (a folder)"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(hostPagesLine(c.count), c.pages);
    EXPECT_EQ(hostPreviewLine(c.count), c.preview);
  }
}

}  // namespace
