// The window's password dialog, offscreen: it names the server and the
// user, conceals what is typed, gives the password on OK and none on
// Cancel, and says so when an earlier answer was not accepted.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "GuiPassword.h"
#include "GuiSuiteSetUp.h"

namespace {

class GuiPassword : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_password_test")); }
  void SetUp() override { alarm(60); }
  void TearDown() override { alarm(0); }

  // Asks, and once the dialog is up, lets act see and answer it.
  bool ask(int attempt, const std::function<void(QWidget *)> &act, std::string *password, std::string *user = nullptr,
           const std::string &printer = "", const std::string &document = "") {
    QTimer::singleShot(0, [&] {
      QWidget *dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr) << "no modal dialog";
      act(dialog);
    });
    CupsPasswordRequest request;
    request.server = "printhost";
    request.user = "kim";
    request.printer = printer;
    request.document = document;
    request.attempt = attempt;
    std::string name = request.user;
    bool given = guiAskPassword(nullptr, nullptr, request, &name, password);
    if (user) *user = name;
    return given;
  }
};

QString labelText(QWidget *dialog) {
  QString text;
  for (QLabel *label : dialog->findChildren<QLabel *>()) text += label->text();
  return text;
}

void press(QWidget *dialog, QDialogButtonBox::StandardButton which) {
  QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
  ASSERT_NE(buttons, nullptr);
  QTest::mouseClick(buttons->button(which), Qt::LeftButton);
}

TEST_F(GuiPassword, OkGivesWhatWasTypedInAConcealedEntry) {
  QString shown;
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  std::string password;
  bool given = ask(
      1,
      [&](QWidget *dialog) {
        shown = labelText(dialog);
        QLineEdit *entry = dialog->findChild<QLineEdit *>(QStringLiteral("password"));
        ASSERT_NE(entry, nullptr);
        echo = entry->echoMode();
        QTest::keyClicks(entry, "s3cret pw");
        press(dialog, QDialogButtonBox::Ok);
      },
      &password);
  EXPECT_TRUE(given);
  EXPECT_EQ(password, "s3cret pw");
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_TRUE(shown.contains("printhost") && shown.contains("kim")) << shown.toStdString();
  EXPECT_FALSE(shown.contains("not accepted")) << shown.toStdString();
}

// The name comes filled with the user libcups sends; another one typed
// over it is what the answer is for.  The box names the printer and the
// document, as plain text.
TEST_F(GuiPassword, AnotherUsersNameIsGivenBackWithThePassword) {
  QString shown, filled;
  std::string password, user;
  bool given = ask(
      1,
      [&](QWidget *dialog) {
        shown = labelText(dialog);
        QLineEdit *name = dialog->findChild<QLineEdit *>(QStringLiteral("user"));
        ASSERT_NE(name, nullptr);
        filled = name->text();
        name->selectAll();
        QTest::keyClicks(name, "lee");
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("password")), "pw");
        press(dialog, QDialogButtonBox::Ok);
      },
      &password, &user, "Locked", "<b>Report</b>");
  EXPECT_TRUE(given);
  EXPECT_EQ(filled, QStringLiteral("kim"));
  EXPECT_EQ(user, "lee");
  EXPECT_EQ(password, "pw");
  EXPECT_TRUE(shown.contains("Locked") && shown.contains("<b>Report</b>") && shown.contains("printhost"))
      << shown.toStdString();
}

// Without a name there is no account to answer for: OK stays disabled.
TEST_F(GuiPassword, NoNameNoAnswer) {
  bool okEnabled = true;
  std::string password, user;
  bool given = ask(
      1,
      [&](QWidget *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("user"))->clear();
        okEnabled = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled();
        press(dialog, QDialogButtonBox::Cancel);
      },
      &password, &user, "Locked");
  EXPECT_FALSE(given);
  EXPECT_FALSE(okEnabled);
}

TEST_F(GuiPassword, CancelGivesNoneAndASecondAskSaysTheFirstWasRefused) {
  QString shown;
  std::string password = "untouched";
  bool given = ask(
      2,
      [&](QWidget *dialog) {
        shown = labelText(dialog);
        QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("password")), "typed");
        press(dialog, QDialogButtonBox::Cancel);
      },
      &password);
  EXPECT_FALSE(given);
  EXPECT_EQ(password, "untouched");
  EXPECT_TRUE(shown.contains("not accepted")) << shown.toStdString();
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiPassword, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
