// Host/Gui/GuiPassword.cpp - the password dialog.
#include "GuiPassword.h"

#include <string.h>

#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "HostText.h"

bool guiAskPassword(QWidget *parent, CFBundleRef texts, const CupsPasswordRequest &request, std::string *password) {
  auto localized = [texts](const char *key, const std::vector<std::string> &args = {}) {
    return QString::fromStdString(hostLocalizedText(texts, key, args));
  };
  QDialog box(parent);
  box.setWindowTitle(localized("Password"));
  box.setWindowModality(Qt::ApplicationModal);
  QVBoxLayout layout(&box);
  QString text = localized("The print server %@ asks for the password of %@.",
                           {hostOutsideText(request.server, 255), hostOutsideText(request.user, 255)});
  if (request.attempt > 1) text = localized("The password was not accepted.") + " " + text;
  QLabel label(text);
  label.setWordWrap(true);
  label.setTextFormat(Qt::PlainText);
  QLineEdit entry;
  entry.setEchoMode(QLineEdit::Password);
  entry.setObjectName(QStringLiteral("password"));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons.button(QDialogButtonBox::Ok)->setText(localized("OK"));
  buttons.button(QDialogButtonBox::Cancel)->setText(localized("Cancel"));
  QObject::connect(&buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(&buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout.addWidget(&label);
  layout.addWidget(&entry);
  layout.addWidget(&buttons);
  bool given = box.exec() == QDialog::Accepted;
  // The text shares its characters with the entry's own: both are wiped
  // in place once the answer is taken, as is the UTF-8 copy.
  QString typed = entry.text();
  if (given) {
    QByteArray bytes = typed.toUtf8();
    password->assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  }
  if (!typed.isEmpty())
    explicit_bzero(const_cast<QChar *>(typed.constData()), static_cast<std::size_t>(typed.size()) * sizeof(QChar));
  typed = QString();
  entry.clear();
  return given;
}
