// Text from outside in the window - a print server's error, a name, a
// title from another application - is shown as plain text: never taken as
// Qt rich text (which lays out tags and loads images), its controls made
// visible, cut to a length a box can show.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>

#include <string>

#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "HostText.h"

namespace {

class GuiOutsideText : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_outside_text_test")); }
  void SetUp() override { alarm(60); }
  void TearDown() override { alarm(0); }
};

const QString kTags = QStringLiteral("<b>x</b><img src=\"file:///etc/passwd\">");

// Every message box that carries a reason shows it as it was written, tags
// and all, in labels that never guess rich text, and cut when it is long.
TEST_F(GuiOutsideText, AReasonInAMessageBoxIsPlainTextCut) {
  // The pane's alert and notice hold its own words: plain text too, but
  // not cut.
  const GuiMessage kinds[] = {GuiMessage::PrinterRefused, GuiMessage::JobRefused, GuiMessage::SettingsNotSaved,
                              GuiMessage::Alert, GuiMessage::Notice};
  auto isReason = [](GuiMessage kind) { return kind != GuiMessage::Alert && kind != GuiMessage::Notice; };
  const QString reason = QStringLiteral("cannot print to queue \"Office\": ") + kTags;
  const QString longReason = reason + QString(10000, QLatin1Char('T')) + QStringLiteral("\x1B[2J");
  for (GuiMessage kind : kinds) {
    for (const QString &text : {reason, longReason}) {
      SCOPED_TRACE(static_cast<int>(kind));
      auto box = guiMessageBox(kind, kAlertStopAlert, nullptr, text, kTags, QStringLiteral("Accounting"), nullptr);
      box->show();
      QCoreApplication::processEvents();
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      bool tagsShown = false;
      for (QLabel *label : box->findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        tagsShown = tagsShown || label->text().contains(kTags);
        if (!isReason(kind)) continue;
        EXPECT_FALSE(label->text().contains(QLatin1Char('\x1B'))) << "a control character shown raw";
        EXPECT_LE(label->text().size(), static_cast<int>(kGuiReasonChars) + 1);
      }
      EXPECT_TRUE(tagsShown) << "the tags are shown as written";
      box->hide();
    }
  }
  auto box = guiMessageBox(GuiMessage::JobRefused, kAlertStopAlert, nullptr, longReason, QString(),
                           QStringLiteral("Accounting"), nullptr);
  EXPECT_EQ(box->informativeText(), guiOutsideText(longReason, kGuiReasonChars));
  EXPECT_TRUE(box->informativeText().endsWith(QChar(0x2026))) << "a cut reason ends in an ellipsis";
}

// The shared function: a 10,000-character title from another application
// is cut, its tags kept as text.
TEST_F(GuiOutsideText, ATitleFromOutsideIsCutAndKeepsItsTags) {
  const QString title = kTags + QString(10000, QLatin1Char('T'));
  QString shown = guiOutsideText(title, 120);
  EXPECT_EQ(shown.size(), 121);
  EXPECT_TRUE(shown.startsWith(kTags));
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_EQ(guiOutsideText(QStringLiteral("a\nb"), 10), QStringLiteral("a\u240Ab"));
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiOutsideText, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
