// The preview window (Host/Gui/GuiPreview.h): a PDF's pages, each its own
// picture with its number, drawn as they come into view, at most 20; Escape
// and Close close it.  What it cannot show goes to the desktop's viewer:
// offscreen there is none, and the person is told in one line; under a
// private X server (gui.preview, tests/gui/preview.sh) the viewer is a
// scratch handler that writes a marker file, found through XDG_DATA_HOME
// and a mimeapps.list of the test's own.  The Print dialog's Preview button
// (in-process, hostRunGui with the window's steps played in): the preview
// over the dialog, which is as it was once the preview is closed; disabled
// without a document; a document it cannot show told, and still printed.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GuiPreview.h"
#include "GuiSuiteSetUp.h"
#include "GuiWindowRun.h"
#include "HostDialog.h"
#include "HostOutput.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;
using platform_test::ReadFileBytes;
using platform_test::TempDir;
using platform_test::WriteFileBytes;

namespace {

const std::string kDocuments = TEST_FIXTURES_DIR "/document";

// gui.preview runs this program on a private X server: the desktop's
// opener (xdg-open) is there.
bool onDisplay() { return std::getenv("GUI_PREVIEW_ON_DISPLAY") != nullptr; }

// A PDF of count pages of 200 by 200 points, page N with a black square
// whose height from the bottom is N points: each page differs.
std::string pdfOfPages(int count) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto object = [&](const std::string &body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int n = 0; n < count; ++n) kids += std::to_string(3 + 2 * n) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int n = 0; n < count; ++n) {
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(4 + 2 * n) + " 0 R >>");
    std::string content = "0 g 80 " + std::to_string(n + 1) + " 40 40 re f";
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  std::size_t table = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  return out;
}

// The darkness of a picture at a point given as fractions of its size.
bool darkAt(const QImage &picture, double x, double y) {
  QColor colour = picture.pixelColor(static_cast<int>(x * picture.width()), static_cast<int>(y * picture.height()));
  return colour.lightness() < 80;
}

// The Qt application: on the display under gui.preview, else offscreen.
void previewSuiteSetUp() {
  if (onDisplay()) {
    setenv("LANG", "C", 1);
    guiWatchdogProgram() = "gui_preview_test";
    std::signal(SIGALRM, guiWatchdog);
    ASSERT_TRUE(guiEnsureApplication(GuiScreen::Display));
  } else {
    ASSERT_TRUE(guiSuiteSetUp("gui_preview_test"));
  }
}

// The desktop's viewer for texts and PDFs, in dir: a handler that appends
// the file it is given to the file returned, found through XDG_DATA_HOME
// and the test's own mimeapps.list, with no data or configuration folder
// of the machine's in the way.
std::string installScratchViewer(const std::string &dir) {
  const std::string marker = dir + "/opened";
  fs::create_directories(dir + "/data/applications");
  fs::create_directories(dir + "/config");
  fs::create_directories(dir + "/dirs");
  WriteFileBytes(dir + "/handler.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + marker + "'\n");
  fs::permissions(dir + "/handler.sh", fs::perms::owner_all);
  WriteFileBytes(dir + "/data/applications/preview-test-viewer.desktop",
                 "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" + dir +
                     "/handler.sh %f\nMimeType=text/plain;application/pdf;\n");
  const std::string defaults =
      "[Default Applications]\ntext/plain=preview-test-viewer.desktop\napplication/pdf=preview-test-viewer.desktop\n";
  WriteFileBytes(dir + "/config/mimeapps.list", defaults);
  WriteFileBytes(dir + "/data/applications/mimeapps.list", defaults);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  setenv("XDG_DATA_DIRS", (dir + "/dirs").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (dir + "/dirs").c_str(), 1);
  unsetenv("BROWSER");
  return marker;
}

class GuiPreview : public ::testing::Test {
protected:
  static void SetUpTestSuite() { previewSuiteSetUp(); }
  void SetUp() override {
    alarm(60);
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
    alarm(0);
  }

  // The preview of document; act sees the modal window once it is up.
  GuiPreviewResult preview(const std::string &document, const std::function<void(QWidget *)> &act) {
    bool acted = false;
    // The looks die with their context once the preview is over: a
    // document that went to the viewer brings no window up.
    QObject context;
    std::function<void()> look = [&] {
      QWidget *window = QApplication::activeModalWidget();
      if (!window || !window->isVisible()) {
        QTimer::singleShot(10, &context, look);
        return;
      }
      acted = true;
      act(window);
    };
    QTimer::singleShot(0, &context, look);
    HostOutput output(out_, err_);
    GuiPreviewResult result = guiPreview(nullptr, nullptr, document, output);
    EXPECT_TRUE(acted || result.shown == GuiPreviewShown::Viewer) << "no modal window came up";
    return result;
  }
  std::string written(std::FILE *file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    return text;
  }

  std::FILE *out_ = nullptr;
  std::FILE *err_ = nullptr;
};

// The committed fixture's three pages each have their square elsewhere:
// three pictures that differ, each with its number; Escape closes.
TEST_F(GuiPreview, AThreePagePdfShowsThreePagesAndEscapeClosesIt) {
  QImage pictures[3];
  QStringList captions, names;
  bool fourth = true, closeFocused = false;
  GuiPreviewResult result = preview(kDocuments + "/three-pages.pdf", [&](QWidget *window) {
    for (int n = 0; n < 3; ++n) {
      QWidget *page = window->findChild<QWidget *>(QStringLiteral("page %1").arg(n + 1));
      ASSERT_NE(page, nullptr) << "page " << n + 1;
      names << page->accessibleName();
      // Drawn once it has come into view: the first two at once.
      if (n < 2) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return darkAt(page->grab().toImage(), 0.2 + 0.6 * n, 0.2 + 0.6 * n); }));
      }
      pictures[n] = page->grab().toImage();
    }
    fourth = window->findChild<QWidget *>(QStringLiteral("page 4")) != nullptr;
    for (QLabel *label : window->findChildren<QLabel *>()) captions << label->text();
    QWidget *focus = window->focusWidget();
    closeFocused = focus && qobject_cast<QPushButton *>(focus) && qobject_cast<QPushButton *>(focus)->text() == "Close";
    QTest::keyClick(window, Qt::Key_Escape);
  });
  EXPECT_EQ(result.shown, GuiPreviewShown::Pages);
  EXPECT_EQ(result.pages, 3);
  EXPECT_FALSE(fourth);
  EXPECT_EQ(names, (QStringList{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}));
  EXPECT_EQ(captions, (QStringList{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}));
  EXPECT_TRUE(closeFocused) << "the Close button takes the keys first";
  ASSERT_FALSE(pictures[0].isNull());
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_TRUE(darkAt(pictures[0], 0.2, 0.2));
  EXPECT_FALSE(darkAt(pictures[0], 0.8, 0.8));
  EXPECT_TRUE(darkAt(pictures[1], 0.8, 0.8));
  EXPECT_FALSE(darkAt(pictures[1], 0.2, 0.2));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape closed it";
  EXPECT_EQ(written(out_), "preview: 3 pages\n");
}

// A long document: its first 20 pages, said so over them; a page far down
// is drawn only once it is scrolled to.  The Close button closes.
TEST_F(GuiPreview, ALongPdfShowsItsFirstPagesDrawnAsTheyComeIntoView) {
  TempDir dir("gui_preview");
  WriteFileBytes(dir.path() + "/long.pdf", pdfOfPages(30));
  bool lastDrawnAtFirst = true, lastDrawnAtEnd = false, twentyFirst = true;
  QStringList texts;
  GuiPreviewResult result = preview(dir.path() + "/long.pdf", [&](QWidget *window) {
    QWidget *first = window->findChild<QWidget *>(QStringLiteral("page 1"));
    QWidget *last = window->findChild<QWidget *>(QStringLiteral("page 20"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    twentyFirst = window->findChild<QWidget *>(QStringLiteral("page 21")) != nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return darkAt(first->grab().toImage(), 0.5, 0.85); }));
    lastDrawnAtFirst = darkAt(last->grab().toImage(), 0.5, 0.85);
    QScrollArea *scroll = window->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    lastDrawnAtEnd = QTest::qWaitFor([&] { return darkAt(last->grab().toImage(), 0.5, 0.85); });
    for (QLabel *label : window->findChildren<QLabel *>()) texts << label->text();
    QDialogButtonBox *buttons = window->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
  });
  EXPECT_EQ(result.shown, GuiPreviewShown::Pages);
  EXPECT_EQ(result.pages, 30);
  EXPECT_FALSE(twentyFirst);
  EXPECT_FALSE(lastDrawnAtFirst) << "page 20 was drawn before it came into view";
  EXPECT_TRUE(lastDrawnAtEnd);
  EXPECT_TRUE(texts.contains("The first 20 of 30 pages"));
  EXPECT_TRUE(texts.contains("Page 20 of 30"));
  EXPECT_EQ(written(out_), "preview: 20 of 30 pages\n");
}

// Offscreen there is no desktop to open a document with: one line says
// so, in a message box and on standard error.
TEST_F(GuiPreview, WithoutAViewerTheDocumentThatCannotBeShownIsSaidInOneLine) {
  if (onDisplay()) GTEST_SKIP() << "the display has a viewer";
  TempDir dir("gui_preview");
  WriteFileBytes(dir.path() + "/letter.txt", "Dear reader,\n");
  QString said;
  GuiPreviewResult result = preview(dir.path() + "/letter.txt", [&](QWidget *window) {
    auto *box = qobject_cast<QMessageBox *>(window);
    ASSERT_NE(box, nullptr);
    said = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(result.shown, GuiPreviewShown::Failed);
  EXPECT_EQ(result.reason, "not a PDF");
  EXPECT_EQ(said, "letter.txt cannot be shown here, nor opened in a viewer.");
  EXPECT_EQ(written(err_),
            "print-dialog: " + dir.path() + "/letter.txt cannot be shown here, nor opened in a viewer (not a PDF)\n");
  EXPECT_EQ(written(out_), "");
}

// On a display, what the window cannot show goes to the desktop's viewer
// for its kind: here a handler of the test's own, which writes the file it
// was given into a marker file.  No real viewer is run: the data folders
// are the test's alone.
TEST_F(GuiPreview, WhatCannotBeShownGoesToTheDesktopsViewer) {
  if (!onDisplay()) GTEST_SKIP() << "the desktop's viewer is tried under gui.preview (a private X server)";
  TempDir dir("gui_preview");
  const std::string marker = installScratchViewer(dir.path());
  WriteFileBytes(dir.path() + "/letter.txt", "Dear reader,\n");
  const struct {
    std::string document, reason;
  } cases[] = {
      {dir.path() + "/letter.txt", "not a PDF"},
      {kDocuments + "/damaged.pdf", "a damaged PDF"},
  };
  std::string opened, lines;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.document);
    GuiPreviewResult result = preview(c.document, [](QWidget *window) {
      ADD_FAILURE() << "a window came up: " << window->windowTitle().toStdString();
      window->close();
    });
    EXPECT_EQ(result.shown, GuiPreviewShown::Viewer);
    EXPECT_EQ(result.reason, c.reason);
    opened += c.document + "\n";
    lines += "preview: viewer (" + c.reason + ")\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadFileBytes(marker) == opened; }, 20000)) << ReadFileBytes(marker);
  }
  EXPECT_EQ(written(out_), lines);
}

// The Print dialog in its window, on the documents given, and its Preview
// button.
class GuiPreviewButton : public GuiWindowRun {
protected:
  static void SetUpTestSuite() { previewSuiteSetUp(); }

  void startWith(const std::vector<std::string> &documents) {
    HostOptions options = hostDefaultOptions();
    options.documents = documents;
    std::string error;
    ASSERT_TRUE(app_.start(options, &error)) << error;
    ASSERT_TRUE(app_.openDialog(&error)) << error;
  }
  HostDialog &dialog() { return *app_.dialog(); }
  // The window's modal widget once it is on the screen, else NULL.
  static QWidget *shownModal() {
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
  }
  // The lines written that start with prefix.
  std::vector<std::string> linesStarting(const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : lines())
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
  }
};

// On Layout with a choice made, the button brings the preview of the
// three pages up over the dialog (window-modal, its child); Escape closes
// it, and the dialog is as it was: the same pane, the same choices, the
// same control values, open; then it is cancelled.
TEST_F(GuiPreviewButton, ShowsTheDocumentOverTheDialogAndEscapeReturnsToIt) {
  startWith({kDocuments + "/three-pages.pdf"});
  QWidget *view = nullptr;
  std::map<std::string, std::string> before;
  QString title;
  bool modalOverDialog = false;
  QStringList pages;
  int status = run({
      [&] {
        if (!(view = shownWindow("Print"))) return false;
        EXPECT_EQ(dialog().choosePane(dialog().paneIndex("layout")), HostInput::Done);
        EXPECT_EQ(dialog().choose(kHostOrientationPopupID, 3), HostInput::Done);
        before = dialog().choices().all();
        EXPECT_TRUE(IsControlEnabled(dialog().findControl(kHostPreviewButtonID)));
        QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(kHostPreviewButtonID));
        return true;
      },
      [&] {
        QWidget *preview = shownModal();
        if (!preview) return false;
        title = preview->windowTitle();
        modalOverDialog = preview->objectName() == "preview" && preview->parentWidget() == view &&
                          preview->windowModality() == Qt::WindowModal;
        for (int n = 1; n <= 4; ++n)
          if (QWidget *page = preview->findChild<QWidget *>(QStringLiteral("page %1").arg(n)))
            pages << page->accessibleName();
        QTest::keyClick(preview, Qt::Key_Escape);
        return true;
      },
      [&] {
        if (shownModal()) return false;
        EXPECT_TRUE(dialog().isOpen());
        EXPECT_FALSE(dialog().modalWindowUp());
        EXPECT_EQ(dialog().paneName(), "layout");
        EXPECT_EQ(dialog().choices().all(), before);
        EXPECT_EQ(GetControl32BitValue(dialog().findControl(kHostOrientationPopupID)), 3);
        EXPECT_TRUE(view->isVisible());
        view->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
  EXPECT_EQ(title, "Preview of three-pages.pdf");
  EXPECT_TRUE(modalOverDialog) << "the preview is not a window-modal child of the dialog";
  EXPECT_EQ(pages, (QStringList{"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}));
  EXPECT_EQ(linesStarting("preview:"), (std::vector<std::string>{"preview: 3 pages"}));
  EXPECT_TRUE(wrote("dialog: cancelled"));
}

// Without a document (the shipped page prints) the button is disabled: a
// click on it brings nothing up and writes nothing; the dialog goes on.
TEST_F(GuiPreviewButton, IsDisabledWithoutADocument) {
  startWith({});
  QWidget *view = nullptr;
  int waited = 0;
  int status = run({
      [&] {
        if (!(view = shownWindow("Print"))) return false;
        EXPECT_FALSE(IsControlEnabled(dialog().findControl(kHostPreviewButtonID)));
        QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(kHostPreviewButtonID));
        return true;
      },
      [&] {
        // A few ticks, for a window that would come up.
        if (++waited < 20) return false;
        EXPECT_EQ(shownModal(), nullptr);
        EXPECT_TRUE(dialog().isOpen());
        view->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 2u);
  EXPECT_TRUE(linesStarting("preview:").empty());
  EXPECT_TRUE(wrote("dialog: cancelled"));
}

// A document the window cannot show: on the display it goes to the
// desktop's viewer (the scratch handler gets it), offscreen, where there is
// none, a message box says so in one line; either way Print then prints it.
TEST_F(GuiPreviewButton, ADocumentThatCannotBeShownIsToldAndStillPrints) {
  TempDir dir("gui_preview");
  std::string marker = onDisplay() ? installScratchViewer(dir.path()) : std::string();
  const std::string letter = dir.path() + "/letter.txt";
  WriteFileBytes(letter, "Dear reader,\n");
  startWith({letter});
  QWidget *view = nullptr;
  QString said;
  int status = run({
      [&] {
        if (!(view = shownWindow("Print"))) return false;
        QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(kHostPreviewButtonID));
        return true;
      },
      [&] {
        if (onDisplay()) return ReadFileBytes(marker) == letter + "\n";
        auto *box = qobject_cast<QMessageBox *>(shownModal());
        if (!box) return false;
        said = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
      },
      [&] {
        if (shownModal()) return false;
        EXPECT_TRUE(dialog().isOpen());
        QTest::mouseClick(view, Qt::LeftButton, {}, middleOf(kHostPrintButtonID));
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
  if (onDisplay()) {
    EXPECT_EQ(linesStarting("preview:"), (std::vector<std::string>{"preview: viewer (not a PDF)"}));
  } else {
    EXPECT_EQ(said, "letter.txt cannot be shown here, nor opened in a viewer.");
    EXPECT_TRUE(linesStarting("preview:").empty());
  }
  EXPECT_TRUE(wrote("print: accepted"));
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiPreview, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
