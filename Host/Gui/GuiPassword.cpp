// Host/Gui/GuiPassword.cpp - the password dialog.
#include "GuiPassword.h"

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
  if (given) *password = entry.text().toStdString();
  entry.clear();
  return given;
}
