/*
 * bare_dialog.cpp - the yardstick of window_bench: a bare Qt program that
 * shows a dialog with the widgets of the Print dialog and its Accounting
 * pane (the Printer popup, two popups, two radio buttons, three check
 * boxes, two text fields, their labels, a picture, Help, Cancel and
 * Print), in the style and font that print-dialog's window uses, and waits
 * until it is closed.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QVBoxLayout>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  app.setStyle(QStyleFactory::create("Fusion"));
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  app.setFont(font);

  QDialog dialog;
  dialog.setWindowTitle("Print");
  auto *layout = new QVBoxLayout(&dialog);
  auto *printer = new QComboBox;
  printer->addItems({"Orvane KVP-2050 PS (no queue)"});
  auto *printerRow = new QFormLayout;
  printerRow->addRow("Printer:", printer);
  layout->addLayout(printerRow);

  auto *pane = new QGroupBox("Accounting");
  auto *form = new QFormLayout(pane);
  auto *mode = new QComboBox;
  mode->addItems({"Off", "Tallybox Accounting", "General Accounting"});
  form->addRow("Accounting:", mode);
  auto *type = new QComboBox;
  type->addItems({"User ID", "User ID and Account ID"});
  form->addRow("Account type:", type);
  form->addRow(new QRadioButton("Ask for the codes when printing"));
  form->addRow(new QRadioButton("Use the default codes"));
  form->addRow(new QCheckBox("Conceal the user ID"));
  form->addRow(new QCheckBox("Conceal the account ID"));
  form->addRow("Default user ID:", new QLineEdit);
  form->addRow("Default account ID:", new QLineEdit);
  QPixmap picture(32, 32);
  picture.fill(Qt::white);
  auto *status = new QLabel;
  status->setPixmap(picture);
  form->addRow(status, new QCheckBox("Accounting enabled"));
  layout->addWidget(pane);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(new QPushButton("Help"));
  buttons->addStretch();
  buttons->addWidget(new QPushButton("Cancel"));
  auto *print = new QPushButton("Print");
  print->setDefault(true);
  buttons->addWidget(print);
  layout->addLayout(buttons);

  dialog.move(40, 40);
  dialog.show();
  return app.exec();
}
