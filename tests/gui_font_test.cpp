// The font of the window: the desktop's family where the desktop names
// one, at the pixel size the nibs are laid out for, with DejaVu Sans and
// WenQuanYi Micro Hei (Chinese, Japanese, Korean) behind it; the fixed
// families alone offscreen or with PRINT_DIALOG_FONT=fixed.  This program
// stands for a desktop whose platform theme names DejaVu Sans Mono, wider
// than the font the nibs were laid out for: the controls are drawn with
// it, and in every language each text ends inside its control (in an
// ellipsis where it is too long), never cut at an edge.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "GuiPainted.h"
#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "HostApp.h"
#include "HostTicketOptions.h"
#include "Localizations.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

const char kDesktopFamily[] = "DejaVu Sans Mono";
const QStringList kFixed = {"DejaVu Sans", "WenQuanYi Micro Hei"};

TEST(GuiFontChoice, TheDesktopsFamilyComesFirstForAWindow) {
  const QStringList withNoto = QStringList{"Noto Sans"} + kFixed;
  struct Case {
    GuiScreen screen;
    const char *desktop, *setting;
    QStringList families;
  } cases[] = {
      {GuiScreen::Display, "Noto Sans", "", withNoto},
      {GuiScreen::Display, " Noto Sans ", "desktop", withNoto},
      {GuiScreen::Display, "Noto Sans", "something else", withNoto},
      {GuiScreen::Display, "Noto Sans", "fixed", kFixed},  // the deterministic setting wins
      {GuiScreen::Offscreen, "Noto Sans", "", kFixed},     // pictures never depend on the desktop
      {GuiScreen::Display, "Sans Serif", "", kFixed},      // Qt's own default: no desktop named one
      {GuiScreen::Display, "sans-serif", "", kFixed},
      {GuiScreen::Display, "", "", kFixed},
      {GuiScreen::Display, "dejavu sans", "", kFixed},  // already there
  };
  for (const Case &c : cases)
    EXPECT_EQ(guiControlFamilies(c.screen, c.desktop, c.setting), c.families)
        << "desktop \"" << c.desktop << "\", setting \"" << c.setting << "\"";
}

class GuiFont : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_font_test", "1", kDesktopFamily)); }

  void SetUp() override { alarm(60); }
  void TearDown() override {
    app_.stop();
    alarm(0);
  }

  void start(const std::vector<HostTicketOption> &ticket) {
    app_.stop();
    guiStartDialog(app_, ticket);
  }

  // What of the dialog's seen controls is cut off or drawn in a family
  // other than the control font's; counts the texts that end in an
  // ellipsis.
  std::vector<std::string> faults(const char *what) {
    std::vector<std::string> found;
    // Under its own name, and under the one fontconfig gives it in the
    // language of the run (WenQuanYi Micro Hei has Chinese names).
    QStringList families = guiControlFont().families();
    for (const QString &family : guiControlFont().families()) families << QFontInfo(QFont(family)).family();
    for (ControlRef control : platform_test::WindowControls(app_.dialog()->window())) {
      if (!platform_test::IsSeen(control) || std::string(PlatformControlKindName(control)) == "userPane") continue;
      std::string name = std::string(what) + ": control " + std::to_string(platform_test::ControlNumber(control));
      for (const std::string &cut : guiTextsCutOff(control)) found.push_back(name + ": " + cut);
      for (const GuiDrawnText &drawn : guiDrawnTexts(control)) {
        if (drawn.text.endsWith(QChar(0x2026))) ++elided_;
        QTextLayout layout(drawn.text, drawn.font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns())
          if (!families.contains(run.rawFont().familyName()))
            found.push_back(name + ": \"" + drawn.text.toStdString() + "\" drawn in " +
                            run.rawFont().familyName().toStdString());
      }
    }
    return found;
  }

  HostApp app_;
  int elided_ = 0;
};

class GuiFontLanguages : public GuiFont, public ::testing::WithParamInterface<TestLocalization> {
protected:
  void SetUp() override {
    GuiFont::SetUp();
    lang_ = std::make_unique<platform_test::ScopedLang>(GetParam().locale);
  }
  void TearDown() override {
    GuiFont::TearDown();
    lang_.reset();
  }

  std::unique_ptr<platform_test::ScopedLang> lang_;
};

// The application's font as the platform theme gave it names the family:
// the controls, and the application's own widgets, are drawn with it.
TEST_F(GuiFont, TheDesktopsFamilyDrawsTheControls) {
  EXPECT_EQ(guiControlFont().families(), QStringList{kDesktopFamily} + kFixed);
  EXPECT_EQ(guiControlFont().pixelSize(), 11);
  EXPECT_EQ(QApplication::font().families().value(0).toStdString(), kDesktopFamily);
  start({});
  std::vector<GuiDrawnText> drawn = guiDrawnTexts(app_.dialog()->findControl(kHostPrintButtonID));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text.toStdString(), "Print");
  EXPECT_EQ(QFontInfo(drawn[0].font).family().toStdString(), kDesktopFamily);
}

// Every text ends inside its control; the wide family makes some end in
// an ellipsis.  Chinese, Japanese and Korean come from WenQuanYi Micro Hei.
TEST_P(GuiFontLanguages, TextsEndInsideTheirControls) {
  std::vector<std::string> found;
  auto check = [&](const char *what) {
    std::vector<std::string> more = faults(what);
    found.insert(found.end(), more.begin(), more.end());
  };
  start({});
  check("accounting off");
  ASSERT_EQ(app_.dialog()->choose(100, 3), HostInput::Done);
  check("general accounting");
  ASSERT_EQ(app_.dialog()->click(300), HostInput::Done);
  check("general accounting, default codes");
  start({intOption("com.orvane.Act.jopt.On", 2)});
  ASSERT_EQ(app_.dialog()->click(300), HostInput::Done);
  check("Tallybox accounting, default codes");
  std::string all;
  for (const std::string &line : found) all += "\n  " + line;
  EXPECT_TRUE(found.empty()) << all;
  if (std::string(GetParam().folder) == "German") {
    EXPECT_GT(elided_, 0) << "no German text is too wide";
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, GuiFontLanguages, ::testing::ValuesIn(kTestLocalizations), TestLocalizationName());

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiFont, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
