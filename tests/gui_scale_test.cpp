// The window on a scaled screen: the whole program runs offscreen at a
// device pixel ratio of 2 (QT_SCALE_FACTOR=2).  Controls are painted at
// device resolution (their texts have edges inside a window pixel, which
// no upscaling of the nib-sized picture has), the plug-in's picture is its
// own pixels scaled up smoothly, nothing of a nib-sized painting lies under
// the controls, the window on the screen is that rendering, clicks at the
// edges of controls reach them as at ratio 1, and snapshots keep the nib's
// size and the README's pixels.  The message boxes, the password dialog
// and the help window scale by themselves.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "GuiPainter.h"
#include "GuiPassword.h"
#include "GuiSuiteSetUp.h"
#include "GuiWindowRun.h"
#include "PlatformToolkit.h"
#include "Snapshot.h"
#include "platform_test_util.h"

namespace {

const QRgb kBackground = kPlatformWindowBackground;

bool isStandard(ControlRef control) { return PlatformControlGetKind(control) != kPlatformUserPane; }

// The seen standard controls of a window that show a text (enabled ones
// alone with enabled).
std::vector<ControlRef> textControls(WindowRef window, bool enabled = false) {
  std::vector<ControlRef> found;
  for (ControlRef control : platform_test::WindowControls(window))
    if (platform_test::IsSeen(control) && isStandard(control) && !guiDisplayText(control).isEmpty() &&
        (!enabled || guiLooksEnabled(control)))
      found.push_back(control);
  return found;
}

// More than half the step from the darkest text to the lightest face: a
// smooth upscale splits every step of the nib-sized picture in two halves.
const int kSharpStep = 140;

// The steps between neighbouring device pixels inside one window pixel
// (its 2x2 block) of an image at ratio 2, over area (window
// coordinates), of more than kSharpStep grey levels.  An upscaled
// nib-sized picture has none: a nearest upscale fills each block with one
// value, a smooth one never steps by more than half of a step.
int sharpSteps(const QImage &image, const QRect &area) {
  auto grey = [&](int x, int y) { return qGray(image.pixel(x, y)); };
  int steps = 0;
  QRect clipped = area.intersected(QRect(0, 0, image.width() / 2, image.height() / 2));
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
      int x0 = 2 * x, y0 = 2 * y;
      for (int row = 0; row < 2; ++row)
        if (std::abs(grey(x0, y0 + row) - grey(x0 + 1, y0 + row)) > kSharpStep) ++steps;
      for (int column = 0; column < 2; ++column)
        if (std::abs(grey(x0 + column, y0) - grey(x0 + column, y0 + 1)) > kSharpStep) ++steps;
    }
  }
  return steps;
}

// Pixels of a and b (the same size) that differ in area (image
// coordinates) by more than tolerance in a channel.
int differing(const QImage &a, const QImage &b, const QRect &area, int tolerance = 0) {
  QImage one = a.convertToFormat(QImage::Format_ARGB32), two = b.convertToFormat(QImage::Format_ARGB32);
  if (one.size() != two.size()) return area.width() * area.height();
  int count = 0;
  QRect clipped = area.intersected(one.rect());
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
      QRgb p = one.pixel(x, y), q = two.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++count;
    }
  }
  return count;
}

QRect doubled(const QRect &r) { return QRect(r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2); }

// The window as its port holds it after a full drawing.
QImage portPicture(WindowRef window) {
  PlatformDrawWindow(window);
  return guiPortImage(GetWindowPort(window)).copy();
}

class GuiScale : public GuiWindowRun {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_scale_test", "2")); }

  void SetUp() override {
    GuiWindowRun::SetUp();
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2 did not scale the offscreen screen";
  }

  WindowRef window() { return app_.dialog()->window(); }
  ControlRef control(SInt32 id) { return app_.dialog()->findControl(id); }

  // The pane under general accounting with default codes, text in a field.
  void generalWithDefaultCodes() {
    start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 0)});
    ASSERT_EQ(app_.dialog()->type(302, "alice"), HostInput::Done);
  }
};

TEST_F(GuiScale, AtRatioOneTheRenderingIsThePort) {
  start({});
  for (SInt32 mode : {1, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    ASSERT_EQ(app_.dialog()->choose(100, mode), HostInput::Done);
    QImage port = portPicture(window());
    QImage one = guiRenderWindow(window(), 1);
    ASSERT_EQ(one.size(), port.size());
    EXPECT_EQ(differing(one, port, port.rect()), 0);
  }
}

// Every text of the window has edges at device resolution; the upscaled
// nib-sized picture has none, so the measure can fail.  The picture is the
// plug-in's pixels scaled up smoothly.
TEST_F(GuiScale, ControlsAreSharpAndThePictureIsScaledSmoothly) {
  generalWithDefaultCodes();
  QImage two = guiRenderWindow(window(), 2);
  QImage one = guiRenderWindow(window(), 1);
  ASSERT_EQ(two.size(), one.size() * 2);
  EXPECT_EQ(two.devicePixelRatio(), 2.0);
  QImage smooth = one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImage nearest = one.scaled(one.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  smooth.setDevicePixelRatio(2);
  // Grey text on a disabled control has too little contrast for the measure.
  std::vector<ControlRef> controls = textControls(window(), true);
  ASSERT_GE(controls.size(), 10u);
  for (ControlRef c : controls) {
    SCOPED_TRACE("control " + std::to_string(platform_test::ControlNumber(c)));
    QRect area = guiControlRect(c);
    EXPECT_GE(sharpSteps(two, area), 8) << "its text looks upscaled";
    EXPECT_EQ(sharpSteps(smooth, area), 0);
    EXPECT_EQ(sharpSteps(nearest, area), 0);
    EXPECT_GT(differing(two, smooth, doubled(area), 40), 10);
  }
  QRect picture = guiControlRect(control(101));
  QImage backdrop = guiDrawBackdrop(window());
  QImage scaled(two.size(), QImage::Format_ARGB32);
  scaled.fill(kBackground);
  {
    QPainter p(&scaled);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRect(QPoint(0, 0), scaled.size()), backdrop);
  }
  EXPECT_EQ(differing(two, scaled, doubled(picture), 1), 0) << "the picture is not the plug-in's pixels scaled";
  EXPECT_GT(differing(two, nearest, doubled(picture), 8), 0) << "the picture is scaled without smoothing";
}

// The picture under the controls holds nothing of them: only the plug-in's
// pixels, so no blurred copy of a control shows around its sharp one.
TEST_F(GuiScale, NothingOfTheNibSizedPaintingLiesUnderTheControls) {
  generalWithDefaultCodes();
  QImage backdrop = guiDrawBackdrop(window());
  QImage port = guiPortImage(GetWindowPort(window())).copy();
  ASSERT_EQ(backdrop.size(), port.size());
  QImage bare(backdrop.size(), QImage::Format_ARGB32);
  bare.fill(kBackground);
  for (ControlRef c : textControls(window())) {
    SCOPED_TRACE("control " + std::to_string(platform_test::ControlNumber(c)));
    EXPECT_EQ(differing(backdrop, bare, guiControlRect(c)), 0);
    // The view paints the controls; drawing them into the port as well
    // would only delay the window.
    EXPECT_EQ(differing(port, backdrop, guiControlRect(c)), 0) << "the controls were drawn into the port too";
  }
  QRect picture = guiControlRect(control(101));
  EXPECT_EQ(differing(backdrop, port, picture), 0);
  EXPECT_GT(differing(backdrop, bare, picture), picture.width() * picture.height() / 10);
}

// The window on the screen has the nib's size in logical pixels and shows
// the rendering at ratio 2; the help window scales itself.
TEST_F(GuiScale, TheWindowOnTheScreenIsTheSharpRendering) {
  generalWithDefaultCodes();
  QWidget *dialog = nullptr, *help = nullptr;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        EXPECT_EQ(dialog->size(), QSize(PlatformWindowGetWidth(window()), PlatformWindowGetHeight(window())));
        EXPECT_EQ(dialog->devicePixelRatioF(), 2.0);
        QImage shown = dialog->grab().toImage();
        QImage two = guiRenderWindow(window(), 2);
        EXPECT_EQ(shown.size(), dialog->size() * 2);
        // The plug-in's picture may round differently on the widget's pixels.
        EXPECT_EQ(differing(shown, two, two.rect(), 2), 0);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, middleOf(4));
        return true;
      },
      [&] {
        if (!(help = shownWindow("Help: Printer Features Help"))) return false;
        QImage shown = help->grab().toImage();
        EXPECT_EQ(shown.size(), help->size() * 2);
        EXPECT_GT(sharpSteps(shown, help->rect()), 50) << "the help page's text looks upscaled";
        help->close();
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 3u);
}

// Clicks at the innermost corners of controls reach them at ratio 2: the
// mouse's positions are the window's coordinates, as at ratio 1; a click in
// a field puts the insertion point where the text shows it, a popup's menu
// opens under its menu part.
TEST_F(GuiScale, ClicksAtTheEdgesOfControlsReachThem) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 1)});
  QWidget *dialog = nullptr;
  auto topLeft = [&](SInt32 id) { return guiControlRect(control(id)).topLeft(); };
  auto bottomRight = [&](SInt32 id) { return guiControlRect(control(id)).bottomRight(); };
  QPoint menuAt;
  int status = run({
      [&] { return (dialog = shownWindow("Print")) != nullptr; },
      [&] {
        QTest::mouseClick(dialog, Qt::LeftButton, {}, bottomRight(202));
        EXPECT_EQ(GetControl32BitValue(control(202)), 0) << "the bottom right corner of the check box";
        QTest::mouseClick(dialog, Qt::LeftButton, {}, topLeft(202));
        EXPECT_EQ(GetControl32BitValue(control(202)), 1) << "the top left corner of the check box";
        QTest::mouseClick(dialog, Qt::LeftButton, {}, bottomRight(300));
        EXPECT_EQ(GetControl32BitValue(control(300)), 1) << "the bottom right corner of the radio button";
        return true;
      },
      [&] {
        QTest::keyClicks(dialog, "abcdefgh");
        EXPECT_EQ(fieldText(control(302)), "") << "the focus is not in the field yet";
        QTest::mouseClick(dialog, Qt::LeftButton, {}, bottomRight(302));
        QTest::keyClicks(dialog, "abcdefgh");
        EXPECT_EQ(fieldText(control(302)), "abcdefgh");
        // Between "abc" and "defgh", where the field draws it.
        Rect r = {0, 0, 0, 0};
        GetControlBounds(control(302), &r);
        int x = r.left + 1;
        while (x < r.right && guiFieldOffsetAt(control(302), x) < 3) ++x;
        EXPECT_EQ(guiFieldOffsetAt(control(302), x), 3);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(x, (r.top + r.bottom) / 2));
        QTest::keyClicks(dialog, "-");
        EXPECT_EQ(fieldText(control(302)), "abc-defgh");
        QRect part = guiPopupMenuRect(control(100));
        menuAt = dialog->mapToGlobal(QPoint(part.left(), part.bottom() + 2));
        QTest::mouseClick(dialog, Qt::LeftButton, {}, bottomRight(100));
        return true;
      },
      [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) return false;
        EXPECT_EQ(menu->windowTitle().toStdString(), "popup 100");
        EXPECT_EQ(menu->geometry().topLeft(), menuAt);
        QTest::keyClick(menu, Qt::Key_Escape);
        return true;
      },
      [&] {
        if (QApplication::activePopupWidget()) return false;
        dialog->close();
        return true;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stepsDone_, 5u);
}

// The text a field draws at ratio 2 ends where it ends at ratio 1, so that
// the insertion point a click gives (guiFieldOffsetAt, in window
// coordinates) is where the person sees it.
TEST_F(GuiScale, FieldTextIsLaidOutAsAtRatioOne) {
  start({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 0)});
  ASSERT_EQ(app_.dialog()->type(304, "iiii WWWW mmmm 0123"), HostInput::Done);
  ASSERT_EQ(app_.dialog()->type(302, "x"), HostInput::Done);  // the focus leaves the field
  QRect field = guiControlRect(control(304)).adjusted(3, 3, -3, -3);
  auto inkRight = [&](const QImage &image, int ratio) {
    int right = -1;
    for (int y = field.top() * ratio; y < (field.bottom() + 1) * ratio; ++y)
      for (int x = field.left() * ratio; x < (field.right() + 1) * ratio; ++x)
        if (qGray(image.pixel(x, y)) < 128 && x > right) right = x;
    return right;
  };
  int one = inkRight(guiRenderWindow(window(), 1), 1);
  int two = inkRight(guiRenderWindow(window(), 2), 2);
  ASSERT_GT(one, field.left() + 100) << "no text in the field";
  ASSERT_LT(one, field.right() - 4) << "the text does not end in the field";
  EXPECT_NEAR(two / 2.0, one, 1.0);
}

// A picture taken while the screen is scaled has the nib's size and the
// pixels of ratio 1: the README's picture of the pane, from print-dialog
// itself, and the window's port here.
TEST_F(GuiScale, SnapshotsKeepTheNibsSize) {
  start({});
  platform_test::TempDir scratch("gui_scale");
  const std::string &folder = scratch.path();
  std::string path = folder + "/pane.png";
  std::string error;
  ASSERT_TRUE(hostWriteSnapshot(window(), path.c_str(), &error)) << error;
  QImage taken(QString::fromStdString(path));
  ASSERT_EQ(taken.size(), QSize(PlatformWindowGetWidth(window()), PlatformWindowGetHeight(window())));
  EXPECT_EQ(differing(taken, guiRenderWindow(window(), 1), taken.rect()), 0);

  std::string program = folder + "/pane-off.png";
  std::string command = "printf 'snapshot \"%s\"\\n' '" + program +
                        "' | env QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=offscreen LANG=C CUPS_SERVER='" + folder +
                        "/no-cups.sock' HOME='" + folder + "' XDG_CONFIG_HOME='" + folder + "' timeout 60 '" +
                        PRINT_DIALOG_EXE "' --ppd '" HOST_RESOURCES_DIR "/Orvane.ppd' --no-settings --script - " +
                        "> /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  QImage made(QString::fromStdString(program));
  QImage readme(QStringLiteral(SOURCE_DIR "/docs/pictures/pane-off.png"));
  ASSERT_FALSE(readme.isNull());
  ASSERT_EQ(made.size(), readme.size());
  EXPECT_EQ(differing(made, readme, readme.rect()), 0);
}

// A box's and the password dialog's words are drawn at device resolution
// and fit, as any Qt widget's.
TEST_F(GuiScale, MessageBoxesAndThePasswordDialogScaleThemselves) {
  auto check = [](QWidget *widget, const char *what) {
    SCOPED_TRACE(what);
    QImage shown = widget->grab().toImage();
    EXPECT_EQ(shown.size(), widget->size() * 2);
    int sharp = 0;
    for (QLabel *label : widget->findChildren<QLabel *>()) {
      if (!label->isVisible() || label->text().isEmpty()) continue;
      EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
      sharp += sharpSteps(shown, QRect(label->mapTo(widget, QPoint(0, 0)), label->size()));
    }
    EXPECT_GT(sharp, 20) << "its words look upscaled";
  };
  auto box =
      guiMessageBox(GuiMessage::JobRefused, kAlertStopAlert, nullptr, QStringLiteral("the queue is not accepting jobs"),
                    QString(), QStringLiteral("Accounting"), nullptr);
  box->show();
  QCoreApplication::processEvents();
  check(box.get(), "the message box");
  box->hide();

  bool checked = false;
  QTimer::singleShot(0, [&] {
    QWidget *dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    check(dialog, "the password dialog");
    checked = true;
    QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  });
  CupsPasswordRequest request;
  request.server = "printhost";
  request.user = "kim";
  request.attempt = 1;
  std::string password;
  std::string user = request.user;
  EXPECT_FALSE(guiAskPassword(nullptr, nullptr, request, &user, &password));
  EXPECT_TRUE(checked);
}

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiScale, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
