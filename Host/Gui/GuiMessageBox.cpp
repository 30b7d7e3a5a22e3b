// Host/Gui/GuiMessageBox.cpp - the message boxes of the window, with the
// host's words in the user's language.
#include "GuiPainter.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QSpacerItem>

#include <algorithm>

#include "HostText.h"

namespace {

// Builds message boxes and the help title from strings looked up through one helper. The caller's
// strings are first sorted by kind into title, main text and informative text; the box is then
// made and widened to suit them. It is returned unshown, so running it is left to the caller.
QString localized(CFBundleRef texts, const char *key, const std::vector<std::string> &args = {}) {
  return QString::fromStdString(hostLocalizedText(texts, key, args));
}

}  // namespace

QString guiOutsideText(const QString &text, std::size_t maxChars) {
  return QString::fromStdString(hostOutsideText(text.toStdString(), maxChars));
}

QString guiReasonText(CFBundleRef texts, const HostMessage &reason) {
  return QString::fromStdString(reason.localized(texts, kGuiReasonChars));
}

std::unique_ptr<QMessageBox> guiMessageBox(GuiMessage kind, SInt16 level, CFBundleRef texts, const QString &first,
                                           const QString &second, const QString &paneTitle, QWidget *parent) {
  QString title, text = first, informative = second;
  // The reason of a refusal is the print server's or the system's words,
  // which may hold anything.
  const QString reason = guiOutsideText(first, kGuiReasonChars);
  switch (kind) {
    case GuiMessage::Alert:
      title = paneTitle.isEmpty() ? localized(texts, "Alert") : paneTitle;
      break;
    case GuiMessage::Notice:
      title = first;
      text = second;
      informative.clear();
      break;
    case GuiMessage::PrinterRefused:
      title = localized(texts, "Printer");
      text = localized(texts, "This printer cannot be chosen; the dialog stays on its printer.");
      informative = reason;
      break;
    case GuiMessage::JobRefused:
      title = localized(texts, "Print");
      text = localized(texts, "The job could not be sent.");
      informative = reason;
      break;
    case GuiMessage::PaneNotBuilt:
      // The dialog's own error, under the dialog's title as a refused job's.
      title = localized(texts, "Print");
      text = localized(texts, "This pane cannot be shown; the dialog stays on its pane.");
      informative = reason;
      break;
    case GuiMessage::SettingsNotSaved:
      title = localized(texts, "Settings");
      text = localized(texts, "The settings could not be saved.");
      informative = reason;
      break;
  }
  QMessageBox::Icon icon = level == kAlertStopAlert      ? QMessageBox::Critical
                           : level == kAlertNoteAlert    ? QMessageBox::Information
                           : level == kAlertCautionAlert ? QMessageBox::Warning
                                                         : QMessageBox::NoIcon;
  auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("message"));
  // Plain text, always: a text with tags would otherwise be taken as rich
  // text, which can lay out anything and load images.
  box->setTextFormat(Qt::PlainText);
  if (!informative.isEmpty()) box->setInformativeText(informative);
  for (QLabel *label : box->findChildren<QLabel *>()) label->setTextFormat(Qt::PlainText);
  if (QAbstractButton *ok = box->button(QMessageBox::Ok)) ok->setText(localized(texts, "OK"));
  for (QAbstractButton *button : box->buttons()) button->setIcon(QIcon());
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  // Wide enough for the longer sentence on at most two lines.
  QFontMetrics metrics(box->font());
  int longest = std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(informative));
  int width = std::min(std::max(longest / 2 + metrics.averageCharWidth() * 4, 240), 560);
  if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  return box;
}

QString guiHelpWindowTitle(CFBundleRef texts, const QString &book) {
  // The host's own sample book has its name in the host's table; any other
  // book's name stays as it is.
  std::string name = book.toStdString();
  return localized(texts, "Help: %@", {hostLocalizedText(texts, name.c_str())});
}
