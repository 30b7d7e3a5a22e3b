// Host/Gui/GuiPassword.cpp - the password dialog.
#include "GuiPassword.h"

#include <string.h>

#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "HostText.h"

namespace {

// What the box says of the request: the server, and the printer and the
// document when the request has them.  Names from outside as plain text.
std::string question(CFBundleRef texts, const CupsPasswordRequest &request) {
  std::string server = hostOutsideText(request.server, 255);
  if (request.printer.empty())
    return hostLocalizedText(texts, "The print server %@ asks for the password of %@.",
                             {server, hostOutsideText(request.user, 255)});
  std::string printer = hostOutsideText(request.printer, 255);
  if (request.document.empty())
    return hostLocalizedText(texts, "The print server %@ asks for a password for the printer %@.", {server, printer});
  return hostLocalizedText(texts, "The print server %@ asks for a password to print %@ on %@.",
                           {server, hostOutsideText(request.document, 255), printer});
}

}  // namespace

bool guiAskPassword(QWidget *parent, CFBundleRef texts, const CupsPasswordRequest &request, std::string *user,
                    std::string *password) {
  auto localized = [texts](const char *key, const std::vector<std::string> &args = {}) {
    return QString::fromStdString(hostLocalizedText(texts, key, args));
  };
  QDialog box(parent);
  box.setWindowTitle(localized("Password"));
  box.setWindowModality(Qt::ApplicationModal);
  QVBoxLayout layout(&box);
  QString text = QString::fromStdString(question(texts, request));
  if (request.attempt > 1) text = localized("The password was not accepted.") + " " + text;
  QLabel label(text);
  label.setWordWrap(true);
  label.setTextFormat(Qt::PlainText);
  // The account: the user libcups would send, which the person may change
  // to another one whose password they know.
  QLineEdit name(QString::fromStdString(*user));
  name.setObjectName(QStringLiteral("user"));
  name.setMaxLength(static_cast<int>(kCupsMostUserBytes));
  QLineEdit entry;
  entry.setEchoMode(QLineEdit::Password);
  entry.setObjectName(QStringLiteral("password"));
  QFormLayout fields;
  fields.addRow(localized("User name:"), &name);
  fields.addRow(localized("Password:"), &entry);
  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton *ok = buttons.button(QDialogButtonBox::Ok);
  ok->setText(localized("OK"));
  buttons.button(QDialogButtonBox::Cancel)->setText(localized("Cancel"));
  // No account, no answer: OK waits for a name.
  auto nameChanged = [&name, ok]() { ok->setEnabled(!name.text().trimmed().isEmpty()); };
  QObject::connect(&name, &QLineEdit::textChanged, &box, nameChanged);
  nameChanged();
  QObject::connect(&buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(&buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout.addWidget(&label);
  layout.addLayout(&fields);
  layout.addWidget(&buttons);
  // The name is there already: the person types the password first.
  if (!user->empty()) entry.setFocus();
  bool given = box.exec() == QDialog::Accepted;
  // The text shares its characters with the entry's own: both are wiped
  // in place once the answer is taken, as is the UTF-8 copy.
  QString typed = entry.text();
  if (given) {
    *user = name.text().trimmed().toStdString();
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
