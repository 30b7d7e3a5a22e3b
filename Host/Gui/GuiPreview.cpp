// Host/Gui/GuiPreview.cpp - the preview window.
#include "HostMessage.h"
#include "GuiPreview.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include <poppler-qt6.h>

#include "HostDocument.h"
#include "HostOutput.h"
#include "HostText.h"

namespace {

// A page's width on the screen, in logical pixels.
const int kPageWidth = 420;

// Swallows whatever poppler reports about a document; openPdf gives the reason for a refusal
// itself.
void quiet(const QString &, const QVariant &) {}

// One page: its paper (white, framed) at its shape until it is drawn, the
// moment it first comes near the view.
class PageView : public QWidget {
public:
  // Opens the page only to learn its size and lets it go again, so a long document costs no
  // drawing when the window is built. The view keeps a reference to document, which must outlive
  // each later call of draw().
  PageView(Poppler::Document &document, int index, const QString &name, QWidget *parent)
      : QWidget(parent), document_(document), index_(index) {
    std::unique_ptr<Poppler::Page> page = document.page(index);
    QSizeF points = page ? page->pageSizeF() : QSizeF();
    // A page that cannot be opened or has no size gets this shape, which also keeps the divisions
    // here and in draw() from a zero width: 420 * 842 / 595 makes it 594 pixels high.
    if (points.width() <= 0 || points.height() <= 0) points = QSizeF(595, 842);
    points_ = points;
    // A very long or wide page stays within reason on the screen.
    int height = std::clamp(static_cast<int>(kPageWidth * points.height() / points.width()), 40, 4 * kPageWidth);
    // The size is final before the page is drawn, so the column does not shift under the reader as
    // pictures arrive.
    setFixedSize(kPageWidth, height);
    setAccessibleName(name);
    setToolTip(name);
  }
  // A failed page counts as drawn: it stays blank paper and is not tried again at each scroll.
  bool drawn() const { return !picture_.isNull() || failed_; }
  // Draws the page at the widget's device pixel ratio.
  void draw() {
    if (drawn()) return;
    std::unique_ptr<Poppler::Page> page = document_.page(index_);
    qreal ratio = devicePixelRatioF();
    // A point is 1/72 inch, so this resolution makes the picture as wide as the widget in device
    // pixels: for a page 595 points wide at ratio 2, 72 * 420 * 2 / 595 is about 101.6 dpi, or 840
    // pixels.
    double dpi = 72.0 * width() * ratio / points_.width();
    if (page) picture_ = page->renderToImage(dpi, dpi);
    failed_ = picture_.isNull();
    if (!failed_) picture_.setDevicePixelRatio(ratio);
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) painter.drawImage(rect(), picture_);
    painter.setPen(palette().color(QPalette::Mid));
    // The outline is drawn one pixel beyond a rectangle's width and height, so without the -1 its
    // right and bottom edges would fall outside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }

private:
  Poppler::Document &document_;
  int index_;
  QSizeF points_;
  QImage picture_;
  bool failed_ = false;
};

// Owns the document and a column of PageViews, all made at once as blank paper. drawNear() then
// fills in those near the view whenever the window is shown, resized or scrolled.
class PreviewWindow : public QDialog {
public:
  PreviewWindow(QWidget *parent, CFBundleRef texts, std::unique_ptr<Poppler::Document> document, const QString &name)
      : QDialog(parent), document_(std::move(document)) {
    auto localized = [texts](const char *key, const std::vector<std::string> &args = {}) {
      return QString::fromStdString(hostLocalizedText(texts, key, args));
    };
    const int total = document_->numPages();
    // Only the number of views is capped; the captions still count against total.
    const int shown = std::min(total, kHostPreviewMostPages);
    QString title = localized("Preview of %@", {hostOutsideText(name.toStdString(), 255)});
    setWindowTitle(title);
    setAccessibleName(title);
    setObjectName(QStringLiteral("preview"));
    QVBoxLayout *layout = new QVBoxLayout(this);
    if (shown < total) {
      QLabel *more =
          new QLabel(localized("The first %@ of %@ pages", {std::to_string(shown), std::to_string(total)}), this);
      more->setTextFormat(Qt::PlainText);
      layout->addWidget(more);
    }
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("pages"));
    scroll_->setAccessibleName(title);
    // The column takes the keys that scroll it (arrows, Page Up and Down),
    // and shows the focus as the style does.
    scroll_->setFocusPolicy(Qt::StrongFocus);
    scroll_->setAlignment(Qt::AlignHCenter);
    QWidget *column = new QWidget(scroll_);
    QVBoxLayout *pages = new QVBoxLayout(column);
    pages->setSpacing(6);
    for (int index = 0; index < shown; ++index) {
      QString number = localized("Page %@ of %@", {std::to_string(index + 1), std::to_string(total)});
      PageView *page = new PageView(*document_, index, number, column);
      page->setObjectName(QStringLiteral("page %1").arg(index + 1));
      QLabel *caption = new QLabel(number, column);
      caption->setTextFormat(Qt::PlainText);
      caption->setAlignment(Qt::AlignHCenter);
      pages->addWidget(page, 0, Qt::AlignHCenter);
      pages->addWidget(caption, 0, Qt::AlignHCenter);
      pages->addSpacing(12);
      pages_.push_back(page);
    }
    // The column is handed over once its layout is filled, because the scroll area takes the
    // widget's size from it at this point.
    scroll_->setWidget(column);
    layout->addWidget(scroll_, 1);
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    close->setText(localized("Close"));
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // As wide as a page and its margins, as tall as the screen allows.
    QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    int room = screen ? screen->availableGeometry().height() - 80 : 700;
    // Wide enough that the vertical scroll bar does not force a horizontal one. The height stays
    // from 300 to 900: a room of 1000 gives 900, one of 688 gives 688.
    resize(kPageWidth + 60 + scroll_->verticalScrollBar()->sizeHint().width(), std::max(300, std::min(room, 900)));
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { drawNear(); });
    close->setFocus();
  }

  // The pages within a view's height of what is shown are drawn.
  void drawNear() {
    QWidget *view = scroll_->viewport();
    int reach = view->height();
    for (PageView *page : pages_) {
      if (page->drawn()) continue;
      QPoint top = page->mapTo(view, QPoint(0, 0));
      // Positions are relative to the viewport's top, so with a view 600 high a page is drawn when
      // its bottom is at -600 or lower down and its top is at 1200 or higher up.
      if (top.y() + page->height() >= -reach && top.y() <= 2 * reach) page->draw();
    }
  }

protected:
  void showEvent(QShowEvent *event) override {
    QDialog::showEvent(event);
    // Waits for the event loop, so that the window can appear before the first pages, which take
    // time, are rendered.
    QTimer::singleShot(0, this, [this] { drawNear(); });
  }
  void resizeEvent(QResizeEvent *event) override {
    QDialog::resizeEvent(event);
    drawNear();
  }

private:
  // Goes before the page views, which the base class deletes as children; they must not use it
  // while being destroyed.
  std::unique_ptr<Poppler::Document> document_;
  QScrollArea *scroll_ = nullptr;
  std::vector<PageView *> pages_;
};

// The document opened with poppler, or NULL with the reason.
std::unique_ptr<Poppler::Document> openPdf(const std::string &path, std::string *reason) {
  // A reason that hostDocumentKind has given is kept; the general one only fills an empty string.
  if (hostDocumentKind(path, reason) != HostDocumentKind::Pdf) {
    if (reason->empty()) *reason = hostStatusText(HostStatus::NotAPdf);
    return nullptr;
  }
  // Set before loading, since a damaged file already causes messages then; the setting holds for
  // the whole process.
  Poppler::setDebugErrorFunction(quiet, QVariant());
  std::unique_ptr<Poppler::Document> document = Poppler::Document::load(QString::fromStdString(path));
  if (!document) {
    *reason = hostStatusText(HostStatus::PdfDamaged);
  } else if (document->isLocked()) {
    *reason = hostStatusText(HostStatus::PdfEncrypted);
  } else if (document->numPages() <= 0) {
    *reason = hostStatusText(HostStatus::PdfWithoutPages);
  } else {
    // Hints belong to the document, so setting them once covers each page drawn later.
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
  }
  return nullptr;
}

}  // namespace

// Tries the preview window, then the desktop's viewer, then a message box; result.shown starts as
// Failed, so the last way out leaves it alone.
GuiPreviewResult guiPreview(QWidget *parent, CFBundleRef texts, const std::string &document, HostOutput &output) {
  GuiPreviewResult result;
  QString name = QFileInfo(QString::fromStdString(document)).fileName();
  std::unique_ptr<Poppler::Document> pdf = openPdf(document, &result.reason);
  if (pdf) {
    result.shown = GuiPreviewShown::Pages;
    // Read before pdf is moved into the window, after which it is null here.
    result.pages = pdf->numPages();
    HostPageCount count;
    count.kind = HostDocumentKind::Pdf;
    count.known = true;
    count.pages = result.pages;
    output.line(hostPreviewLine(count));
    PreviewWindow window(parent, texts, std::move(pdf), name);
    // Window modality blocks only the parent's windows, so without a parent the whole application
    // is blocked instead.
    window.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    window.exec();
    return result;
  }
  // The person's own document, in the viewer the desktop has for its kind:
  // a URL argument to the desktop's opener, never a shell's command line.
  QUrl url = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(document)).absoluteFilePath());
  // True means that the desktop took the request, not that a viewer has shown the document.
  if (QDesktopServices::openUrl(url)) {
    result.shown = GuiPreviewShown::Viewer;
    output.line("preview: viewer (" + result.reason + ")");
    return result;
  }
  std::string line = hostLocalizedText(texts, "%@ cannot be shown here, nor opened in a viewer.",
                                       {hostOutsideText(name.toStdString(), 255)});
  // The output gets the full path and the reason, while the box names only the file.
  output.error(hostStatusText(HostStatus::PreviewImpossible, {document, result.reason}));
  QMessageBox box(QMessageBox::Warning, QString(), QString::fromStdString(line), QMessageBox::Ok, parent);
  // A file name may look like markup, which the box would otherwise detect and render as rich
  // text.
  box.setTextFormat(Qt::PlainText);
  box.button(QMessageBox::Ok)->setText(QString::fromStdString(hostLocalizedText(texts, "OK")));
  box.exec();
  return result;
}
