// Host/Gui/GuiMessageBox.cpp - the message boxes of the window, with the
// host's words in the user's language.
#include "GuiPainter.h"

#include <QAbstractButton>

#include "HostText.h"

namespace {

QString localized(CFBundleRef texts, const char *key, const std::vector<std::string> &args = {}) {
  return QString::fromStdString(hostLocalizedText(texts, key, args));
}

}  // namespace

std::unique_ptr<QMessageBox> guiMessageBox(GuiMessage kind, CFBundleRef texts, const QString &first,
                                           const QString &second, QWidget *parent) {
  QMessageBox::Icon icon = QMessageBox::Warning;
  QString title, text = first, informative = second;
  switch (kind) {
    case GuiMessage::Alert:
      title = localized(texts, "Alert");
      break;
    case GuiMessage::Notice:
      icon = QMessageBox::Information;
      title = first;
      break;
    case GuiMessage::PrinterRefused:
      title = localized(texts, "Printer");
      text = localized(texts, "This printer cannot be chosen; the dialog stays on its printer.");
      informative = first;
      break;
    case GuiMessage::JobRefused:
      title = localized(texts, "Print");
      text = localized(texts, "The job could not be sent.");
      informative = first;
      break;
    case GuiMessage::SettingsNotSaved:
      title = localized(texts, "Settings");
      text = localized(texts, "The settings could not be saved.");
      informative = first;
      break;
  }
  auto box = std::make_unique<QMessageBox>(icon, title, text, QMessageBox::Ok, parent);
  if (!informative.isEmpty()) box->setInformativeText(informative);
  if (QAbstractButton *ok = box->button(QMessageBox::Ok)) ok->setText(localized(texts, "OK"));
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

QString guiHelpWindowTitle(CFBundleRef texts, const QString &book) {
  return localized(texts, "Help: %@", {book.toStdString()});
}
