// Host/Gui/GuiPassword.cpp - the password dialog.
#include "GuiPassword.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

bool guiAskPassword(QWidget *parent, const CupsPasswordRequest &request, std::string *password) {
  QDialog box(parent);
  box.setWindowTitle(QStringLiteral("Password"));
  box.setWindowModality(Qt::ApplicationModal);
  QVBoxLayout layout(&box);
  QString text = QStringLiteral("The print server %1 asks for the password of %2.")
                     .arg(QString::fromStdString(request.server), QString::fromStdString(request.user));
  if (request.attempt > 1) text = QStringLiteral("The password was not accepted. ") + text;
  QLabel label(text);
  label.setWordWrap(true);
  QLineEdit entry;
  entry.setEchoMode(QLineEdit::Password);
  entry.setObjectName(QStringLiteral("password"));
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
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
