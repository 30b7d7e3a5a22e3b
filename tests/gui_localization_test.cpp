// Every language fits: the Print dialog with the built Accounting pane
// (HostApp, the plug-in loaded through its Info.plist), the two prompts and
// the message boxes, each in every language the bundles ship, rendered
// offscreen with the window's renderer; from the renderer's font metrics,
// each text a person sees fits its control (a button's, check box's or
// radio button's in its contents, a popup's title and every item in their
// parts, a static text wrapped in its bounds), every text the renderer
// draws lies whole inside its control, and no control a person sees
// overlaps another.
#ifdef ACCOUNTING_HAVE_GUI

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOption>
#include <climits>
#include <map>
#include <utility>
#include <string>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "CupsJobs.h"
#include "CupsPPD.h"
#include "CupsPassword.h"
#include "CupsSubmit.h"
#include "GuiPainted.h"
#include "GuiPainter.h"
#include "GuiSuiteSetUp.h"
#include "HostApp.h"
#include "HostFiles.h"
#include "HostSettings.h"
#include "HostText.h"
#include "HostTicketOptions.h"
#include "Localizations.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

namespace {

QString qStringOf(CFStringRef string) { return guiQString(string); }

QString taken(CFStringRef string) {
  QString text = qStringOf(string);
  if (string) CFRelease(string);
  return text;
}

bool isSeen(ControlRef control) { return platform_test::IsSeen(control); }
SInt32 numberOf(ControlRef control) { return platform_test::ControlNumber(control); }
std::vector<ControlRef> controlsOf(WindowRef window) { return platform_test::WindowControls(window); }

bool embeds(ControlRef outer, ControlRef inner) {
  for (ControlRef c = PlatformGetControlEmbedder(inner); c; c = PlatformGetControlEmbedder(c))
    if (c == outer) return true;
  return false;
}

QStyleOption optionFor(ControlRef control) {
  QStyleOption option;
  option.rect = guiControlRect(control);
  option.fontMetrics = QFontMetrics(guiControlFont());
  option.direction = Qt::LeftToRight;
  option.state = QStyle::State_Active | QStyle::State_Enabled;
  return option;
}

// The room a popup item has: its control's edit field as the renderer
// lays it out, less the pixel the style keeps free at either side.
QRect popupField(ControlRef popup) {
  QStyleOptionComboBox option;
  static_cast<QStyleOption &>(option) = optionFor(popup);
  option.rect = guiPopupMenuRect(popup);
  option.editable = false;
  option.frame = true;
  return QApplication::style()
      ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, nullptr)
      .adjusted(1, 0, -1, 0);
}

// The popup items whose English text is longer than the English nib leaves
// room for (the English layout stays as it is; the renderer ends such a
// choice in an ellipsis), by control ID and item: the English width.  A
// translation of such an item may take as much, no more.
std::map<std::pair<SInt32, MenuItemIndex>, int> englishOverflows() {
  std::map<std::pair<SInt32, MenuItemIndex>, int> overflows;
  QFontMetrics metrics(guiControlFont());
  const struct {
    std::string nib;
    std::vector<const char *> windows;
  } nibs[] = {
      {std::string(ACCOUNTING_PLUGIN_DIR) + "/Contents/Resources/Base.lproj/Accounting.nib",
       {"Window", "Accounting", "Tallybox"}},
      {std::string(HOST_RESOURCES_DIR) + "/PrintDialog.bundle/Contents/Resources/Base.lproj/Dialog.nib", {"Print"}}};
  for (const auto &entry : nibs) {
    IBNibRef nib = nullptr;
    if (PlatformCreateNibReferenceFromFile(entry.nib.c_str(), &nib) != noErr) continue;
    for (const char *name : entry.windows) {
      WindowRef window = nullptr;
      CFStringRef windowName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
      OSStatus status = CreateWindowFromNib(nib, windowName, &window);
      CFRelease(windowName);
      if (status != noErr) continue;
      for (ControlRef control : controlsOf(window)) {
        MenuRef menu =
            std::string(PlatformControlKindName(control)) == "popupButton" ? PlatformGetControlMenu(control) : nullptr;
        int room = menu ? popupField(control).width() : 0;
        for (MenuItemIndex i = 1; menu && i <= CountMenuItems(menu); ++i) {
          int width = metrics.horizontalAdvance(taken(PlatformCopyMenuItemText(menu, i)));
          if (width > room) overflows[{numberOf(control), i}] = width;
        }
      }
      DisposeWindow(window);
    }
    DisposeNibReference(nib);
  }
  return overflows;
}

// What does not fit in one window as it is now, one line each.
std::vector<std::string> misfits(WindowRef window) {
  static const std::map<std::pair<SInt32, MenuItemIndex>, int> overflows = englishOverflows();
  std::vector<std::string> found;
  QStyle *style = QApplication::style();
  QFontMetrics metrics(guiControlFont());
  auto fail = [&found](ControlRef control, const QString &text, const std::string &why) {
    found.push_back("control " + std::to_string(numberOf(control)) + " \"" + text.toStdString() + "\": " + why);
  };
  std::vector<ControlRef> seen;
  for (ControlRef control : controlsOf(window)) {
    if (!isSeen(control)) continue;
    seen.push_back(control);
    std::string kind = PlatformControlKindName(control);
    QRect bounds = guiControlRect(control);
    // Every text the renderer draws lies whole inside the control (one that
    // did not fit would end in an ellipsis, never be cut at an edge).
    if (kind != "userPane")
      for (const std::string &cut : guiTextsCutOff(control)) fail(control, QString(), cut);
    if (kind == "pushButton" || kind == "checkBox" || kind == "radioButton") {
      QString text = taken(PlatformCopyControlDisplayText(control));
      QStyleOptionButton option;
      static_cast<QStyleOption &>(option) = optionFor(control);
      option.text = text;
      QStyle::SubElement element = kind == "pushButton" ? QStyle::SE_PushButtonContents
                                   : kind == "checkBox" ? QStyle::SE_CheckBoxContents
                                                        : QStyle::SE_RadioButtonContents;
      QRect contents = style->subElementRect(element, &option, nullptr);
      int width = metrics.horizontalAdvance(text);
      if (width > contents.width())
        fail(control, text, std::to_string(width) + " pixels wide, room for " + std::to_string(contents.width()));
      if (metrics.height() > bounds.height()) fail(control, text, "the font is higher than the control");
    } else if (kind == "popupButton") {
      QString title = taken(PlatformCopyControlTitle(control));
      QRect menuPart = guiPopupMenuRect(control);
      QRect field = popupField(control);
      if (!title.isEmpty() && menuPart.width() < bounds.width() / 4)
        fail(control, title, "the title leaves " + std::to_string(menuPart.width()) + " pixels for the menu");
      MenuRef menu = PlatformGetControlMenu(control);
      for (MenuItemIndex i = 1; menu && i <= CountMenuItems(menu); ++i) {
        QString item = taken(PlatformCopyMenuItemText(menu, i));
        int width = metrics.horizontalAdvance(item), room = field.width();
        auto english = overflows.find({numberOf(control), i});
        if (english != overflows.end() && english->second > room) room = english->second;
        if (width > room) fail(control, item, std::to_string(width) + " pixels wide, room for " + std::to_string(room));
      }
    } else if (kind == "staticText") {
      QString text = taken(PlatformCopyControlDisplayText(control));
      QRect needed = metrics.boundingRect(QRect(0, 0, bounds.width(), INT_MAX / 2),
                                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
      if (needed.width() > bounds.width() || needed.height() > bounds.height())
        fail(control, text,
             std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + " pixels, room for " +
                 std::to_string(bounds.width()) + "x" + std::to_string(bounds.height()));
    } else if (kind == "editText") {
      if (metrics.height() > bounds.height() - 2) fail(control, QString(), "the font is higher than the field");
    }
  }
  // A user pane that holds controls only frames them; one that holds none
  // (the status picture) is drawn, so it counts.
  auto frames = [&seen](ControlRef pane) {
    if (std::string(PlatformControlKindName(pane)) != "userPane") return false;
    for (ControlRef other : seen)
      if (embeds(pane, other)) return true;
    return false;
  };
  for (std::size_t i = 0; i < seen.size(); ++i) {
    for (std::size_t j = i + 1; j < seen.size(); ++j) {
      ControlRef a = seen[i], b = seen[j];
      if (frames(a) || frames(b) || embeds(a, b) || embeds(b, a)) continue;
      if (guiControlRect(a).intersects(guiControlRect(b)))
        found.push_back("controls " + std::to_string(numberOf(a)) + " and " + std::to_string(numberOf(b)) + " overlap");
    }
  }
  // Rendered as a person sees it.
  PlatformDrawWindow(window);
  if (guiPortImage(GetWindowPort(window)).isNull()) found.push_back("the window has no picture");
  return found;
}

// What does not fit in a message box as the window shows it.
std::vector<std::string> boxMisfits(QMessageBox &box) {
  std::vector<std::string> found;
  box.show();
  QCoreApplication::processEvents();
  for (QLabel *label : box.findChildren<QLabel *>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                  : label->sizeHint().width() <= label->width();
    if (!fits) found.push_back("label \"" + label->text().toStdString() + "\" is clipped");
  }
  for (QAbstractButton *button : box.findChildren<QAbstractButton *>()) {
    if (!button->isVisible()) continue;
    QFontMetrics metrics(button->font());
    if (metrics.horizontalAdvance(button->text()) > button->width())
      found.push_back("button \"" + button->text().toStdString() + "\" is clipped");
  }
  if (box.grab().isNull()) found.push_back("the box has no picture");
  box.hide();
  return found;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &line : lines) out += "\n  " + line;
  return out;
}

// The alerts and notices the platform shows, as their texts arrive.
struct Shown {
  std::vector<std::pair<QString, QString>> alerts, notices;
};

void installSink(Shown *shown) {
  PlatformSink sink = {};
  sink.userData = shown;
  sink.alert = [](void *data, SInt16, CFStringRef message, CFStringRef explanation) {
    static_cast<Shown *>(data)->alerts.emplace_back(qStringOf(message), qStringOf(explanation));
  };
  sink.notice = [](void *data, SInt16, CFStringRef header, CFStringRef message) {
    static_cast<Shown *>(data)->notices.emplace_back(qStringOf(header), qStringOf(message));
  };
  PlatformSetSink(&sink);
}

class GuiLocalization : public ::testing::TestWithParam<TestLocalization> {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(guiSuiteSetUp("gui_localization_test")); }

  void SetUp() override {
    alarm(60);
    lang_ = std::make_unique<platform_test::ScopedLang>(GetParam().locale);
    installSink(&shown_);
  }

  void TearDown() override {
    PlatformSetInputPump(nullptr, nullptr);
    PlatformSetSink(nullptr);
    app_.stop();
    lang_.reset();
    alarm(0);
  }

  void start(const std::vector<HostTicketOption> &ticket) {
    app_.stop();
    guiStartDialog(app_, ticket);
  }

  void expectFits(const char *what) {
    std::vector<std::string> found = misfits(app_.dialog()->window());
    EXPECT_TRUE(found.empty()) << what << ":" << joined(found);
  }

  // Presses Print; the prompt that opens is checked, then cancelled.
  void expectPromptFits(const char *what) {
    struct Step {
      HostDialog *dialog;
      std::vector<std::string> found;
      bool checked = false;
    } step{app_.dialog(), {}, false};
    PlatformSetInputPump(
        [](void *data) -> OSStatus {
          Step *s = static_cast<Step *>(data);
          if (s->checked) return eventLoopQuitErr;
          s->checked = true;
          WindowRef prompt = s->dialog->frontWindow();
          s->found = misfits(prompt);
          // The account caption and field, enabled, show the same texts.
          if (ControlRef type = s->dialog->findControl(505)) {
            s->dialog->choose(505, GetControl32BitMaximum(type));
            std::vector<std::string> more = misfits(prompt);
            s->found.insert(s->found.end(), more.begin(), more.end());
          }
          s->dialog->click(1001);
          return noErr;
        },
        &step);
    app_.dialog()->pressPrint();
    PlatformSetInputPump(nullptr, nullptr);
    EXPECT_TRUE(step.checked) << what << ": no prompt came up";
    EXPECT_TRUE(step.found.empty()) << what << ":" << joined(step.found);
  }

  std::unique_ptr<platform_test::ScopedLang> lang_;
  Shown shown_;
  HostApp app_;
};

TEST_P(GuiLocalization, PaneAndDialogFitInEveryMode) {
  start({});
  expectFits("accounting off");
  ASSERT_EQ(app_.dialog()->choose(100, 3), HostInput::Done);
  expectFits("general accounting, asked at print");
  ASSERT_EQ(app_.dialog()->click(300), HostInput::Done);
  expectFits("general accounting, default codes");
  start({intOption("com.orvane.Act.jopt.On", 2)});
  expectFits("Tallybox accounting, asked at print");
  ASSERT_EQ(app_.dialog()->click(300), HostInput::Done);
  for (SInt32 type = 1; type <= 3; ++type) {
    ASSERT_EQ(app_.dialog()->choose(92, type), HostInput::Done);
    expectFits(("Tallybox accounting, default codes of type " + std::to_string(type)).c_str());
  }
}

// Each standard pane, with every text it can show: the longest choices,
// the order of pages per sheet, the messages of a number out of range, the
// summary of every pane at its longest.
TEST_P(GuiLocalization, TheStandardPanesFit) {
  start({});
  HostDialog &dialog = *app_.dialog();
  auto show = [&](const char *pane) { ASSERT_EQ(dialog.choosePane(dialog.paneIndex(pane)), HostInput::Done) << pane; };
  show("copies");
  expectFits("Copies & Pages");
  ASSERT_EQ(dialog.select(22, 0, 9), HostInput::Done);
  ASSERT_EQ(dialog.type(22, "0"), HostInput::Done);
  expectFits("Copies & Pages, copies out of range");
  ASSERT_EQ(dialog.select(22, 0, 9), HostInput::Done);
  ASSERT_EQ(dialog.type(22, "9999"), HostInput::Done);
  ASSERT_EQ(dialog.type(27, "9"), HostInput::Done);
  ASSERT_EQ(dialog.type(29, "2"), HostInput::Done);
  expectFits("Copies & Pages, a range that ends before it starts");
  ASSERT_EQ(dialog.type(27, "999"), HostInput::Done);
  ASSERT_EQ(dialog.select(29, 0, 9), HostInput::Done);
  ASSERT_EQ(dialog.type(29, "9999"), HostInput::Done);
  expectFits("Copies & Pages, the widest range");
  show("layout");
  ASSERT_EQ(dialog.choose(41, 6), HostInput::Done);
  for (SInt32 order = 1; order <= 8; ++order) {
    ASSERT_EQ(dialog.choose(42, order), HostInput::Done);
    expectFits(("Layout, order " + std::to_string(order)).c_str());
  }
  ASSERT_EQ(dialog.choose(43, 3), HostInput::Done);
  ASSERT_EQ(dialog.choose(44, 2), HostInput::Done);
  expectFits("Layout");
  show("paper");
  ASSERT_EQ(dialog.choose(63, 2), HostInput::Done);
  ASSERT_EQ(dialog.click(64), HostInput::Done);
  expectFits("Paper Handling");
  show("features");
  expectFits("Printer Features");
  show("summary");
  expectFits("Summary");
}

TEST_P(GuiLocalization, PromptsAlertsAndNoticesFit) {
  start({});
  ASSERT_EQ(app_.dialog()->choose(100, 3), HostInput::Done);
  expectPromptFits("the prompt of general accounting");
  ASSERT_EQ(shown_.alerts.size(), 1u) << "Cancel in the prompt shows the alert";
  ASSERT_EQ(app_.dialog()->click(300), HostInput::Done);
  app_.dialog()->pressPrint();
  ASSERT_EQ(shown_.notices.size(), 1u) << "Print without default codes shows the notice";

  start({intOption("com.orvane.Act.jopt.On", 2)});
  expectPromptFits("the prompt of Tallybox accounting");

  CFBundleRef texts = app_.hostBundle();
  const struct {
    const char *what;
    GuiMessage kind;
    QString first, second;
  } boxes[] = {
      {"the alert after Cancel", GuiMessage::Alert, shown_.alerts[0].first, shown_.alerts[0].second},
      {"the notice about default codes", GuiMessage::Notice, shown_.notices[0].first, shown_.notices[0].second},
      {"a printer refused", GuiMessage::PrinterRefused,
       QStringLiteral("Office: the print server localhost:631 cannot be reached"), QString()},
      {"a job refused", GuiMessage::JobRefused,
       QStringLiteral("cannot print to queue \"Office\": the queue is not accepting jobs"), QString()},
      {"a pane not built", GuiMessage::PaneNotBuilt,
       QString::fromStdString(hostLocalizedText(texts,
                                                "cannot build the pane of %@.nib in %@/PrintDialog.bundle (status %@)",
                                                {"CopiesPane", "/usr/local/share/print-dialog", "-10000"})),
       QString()},
      {"settings not saved", GuiMessage::SettingsNotSaved,
       QStringLiteral("cannot write /home/u/.config/print-dialog/settings.plist: No space left on device"), QString()},
  };
  for (const auto &entry : boxes) {
    auto box = guiMessageBox(entry.kind, kAlertStopAlert, texts, entry.first, entry.second,
                             QStringLiteral("Accounting"), nullptr);
    std::vector<std::string> found = boxMisfits(*box);
    EXPECT_TRUE(found.empty()) << entry.what << ":" << joined(found);
    // The dialog's own errors are titled as the dialog is, in the language.
    if (entry.kind == GuiMessage::JobRefused || entry.kind == GuiMessage::PaneNotBuilt) {
      EXPECT_EQ(box->windowTitle().toStdString(), hostLocalizedText(texts, "Print")) << entry.what;
    }
  }
}

// A port of the loopback on which nothing listens: taken, then let go.
int closedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// The visible labels' texts of a message box.
QStringList boxTexts(QMessageBox &box) {
  box.show();
  QCoreApplication::processEvents();
  QStringList texts;
  for (QLabel *label : box.findChildren<QLabel *>())
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  return texts;
}

// A job the print server refuses, through the submission's own code (a
// server on the loopback that takes no connection): the message box says
// it in the language, every host word from the host's table, the queue's
// name as it is, and fits; standard error's line stays English.
TEST_P(GuiLocalization, ARefusedJobIsToldInTheLanguage) {
  start({});
  CFBundleRef texts = app_.hostBundle();
  int port = closedLoopbackPort();
  ASSERT_NE(port, 0);
  std::string server = "127.0.0.1:" + std::to_string(port);
  cupsSetServer(server.c_str());
  CupsJobRequest request;
  request.queue = "Office";
  CupsJobResult result = submitCupsJob(request);
  cupsSetServer(nullptr);
  ASSERT_FALSE(result.ok);
  std::string portText = std::to_string(port);
  EXPECT_EQ(result.error,
            "cannot print to queue \"Office\": the print server 127.0.0.1 cannot be reached (no answer on port " +
                portText + ")");
  EXPECT_EQ(result.message.english(), result.error);

  QString reason = guiReasonText(texts, result.message);
  std::string expected = hostLocalizedText(
      texts, "cannot print to queue \"%@\": %@",
      {"Office", hostLocalizedText(texts, "the print server %@ cannot be reached (%@)",
                                   {"127.0.0.1", hostLocalizedText(texts, "no answer on port %@", {portText})})});
  EXPECT_EQ(reason.toStdString(), expected);
  if (std::string(GetParam().folder) != "English") {
    EXPECT_NE(reason.toStdString(), result.error) << "the reason stays English";
    EXPECT_EQ(reason.indexOf(QStringLiteral("cannot")), -1) << reason.toStdString();
  } else {
    EXPECT_EQ(reason.toStdString(), result.error);
  }
  auto box = guiMessageBox(GuiMessage::JobRefused, kAlertStopAlert, texts, reason, QString(),
                           QStringLiteral("Accounting"), nullptr);
  QStringList shown = boxTexts(*box);
  EXPECT_TRUE(shown.contains(QString::fromStdString(hostLocalizedText(texts, "The job could not be sent."))))
      << shown.join(" | ").toStdString();
  EXPECT_TRUE(shown.contains(reason)) << shown.join(" | ").toStdString();
  std::vector<std::string> found = boxMisfits(*box);
  EXPECT_TRUE(found.empty()) << joined(found);

  if (std::string(GetParam().folder) == "German") {
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Drucken"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Der Auftrag konnte nicht gesendet werden.")));
    EXPECT_EQ(reason.toStdString(),
              "Drucken in die Warteschlange \"Office\" nicht möglich: der Druckserver 127.0.0.1 "
              "ist nicht erreichbar (keine Antwort auf Port " +
                  portText + ")");
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
  }
}

// A printer whose PPD cannot be fetched: the box says why in the user's
// language, the queue and the server as they are; standard error keeps the
// English.  The reason crosses the pipe of the child that compiles a PPD as
// bytes, and comes back the same.
TEST_P(GuiLocalization, APrinterThatCannotBeChosenIsToldInTheLanguage) {
  start({});
  CFBundleRef texts = app_.hostBundle();
  int port = closedLoopbackPort();
  ASSERT_NE(port, 0);
  std::string server = "127.0.0.1:" + std::to_string(port);
  platform_test::TempDir scratch("gui-localization");
  std::string folder = scratch.path() + "/ppd";
  cupsSetServer(server.c_str());
  std::string path, english;
  HostMessage message;
  EXPECT_EQ(cupsFetchPPD("Büro", folder, &path, &message), CupsPPDResult::Failed);
  EXPECT_EQ(cupsFetchPPD("Büro", folder, &path, &english), CupsPPDResult::Failed);
  cupsSetServer(nullptr);
  std::string portText = std::to_string(port);
  EXPECT_EQ(english,
            "cannot fetch the PPD of \"Büro\": the print server 127.0.0.1 cannot be reached (no answer on port " +
                portText + ")");
  EXPECT_EQ(message.english(), english);
  HostMessage carried;
  ASSERT_TRUE(HostMessage::parse(message.serialized(), &carried));

  QString reason = guiReasonText(texts, carried);
  EXPECT_EQ(reason, guiReasonText(texts, message));
  std::string expected = hostLocalizedText(
      texts, "cannot fetch the PPD of \"%@\": %@",
      {"Büro", hostLocalizedText(texts, "the print server %@ cannot be reached (%@)",
                                 {"127.0.0.1", hostLocalizedText(texts, "no answer on port %@", {portText})})});
  EXPECT_EQ(reason.toStdString(), expected);
  if (std::string(GetParam().folder) != "English") {
    EXPECT_EQ(reason.indexOf(QStringLiteral("cannot")), -1);
  }
  auto box = guiMessageBox(GuiMessage::PrinterRefused, kAlertStopAlert, texts, reason, QString(),
                           QStringLiteral("Accounting"), nullptr);
  QStringList shown = boxTexts(*box);
  EXPECT_TRUE(shown.join(" ").contains(reason)) << shown.join(" | ").toStdString();
  std::vector<std::string> found = boxMisfits(*box);
  EXPECT_TRUE(found.empty()) << joined(found);

  // A printer the dialog does not have: the host's words alone.
  HostMessage none;
  EXPECT_FALSE(app_.choosePrinter(999, &none));
  EXPECT_EQ(none.english(), "no such printer");
  EXPECT_EQ(none.localized(texts, 200), hostLocalizedText(texts, "no such printer"));

  if (std::string(GetParam().folder) == "German") {
    EXPECT_EQ(reason.toStdString(),
              "die PPD von \"Büro\" kann nicht geladen werden: der Druckserver 127.0.0.1 "
              "ist nicht erreichbar (keine Antwort auf Port " +
                  portText + ")");
    EXPECT_EQ(none.localized(texts, 200), "Drucker nicht vorhanden");
  }
}

// A server that asked for a password: the refusal in the user's language,
// the server and the user name as they are.
TEST_P(GuiLocalization, APasswordRefusalIsToldInTheLanguage) {
  start({});
  CFBundleRef texts = app_.hostBundle();
  struct Case {
    int answered;
    const char *english;
    const char *german;
  } cases[] = {
      {0, "the print server print.example asks for the password of user \"jörg\", and none was given",
       "der Druckserver print.example fragt nach dem Passwort des Benutzers \"jörg\", und es wurde keines eingegeben"},
      {1, "the print server print.example did not accept the password of user \"jörg\"",
       "der Druckserver print.example hat das Passwort des Benutzers \"jörg\" nicht angenommen"},
  };
  for (const Case &c : cases) {
    CupsPasswordHistory history;
    history.asked = 1;
    history.answered = c.answered;
    history.server = "print.example";
    history.user = "jörg";
    EXPECT_EQ(cupsPasswordFailure(history), c.english);
    HostMessage message = cupsPasswordFailureMessage(history);
    EXPECT_EQ(message.english(), c.english);
    std::string shown = message.localized(texts, 200);
    if (std::string(GetParam().folder) == "German") {
      EXPECT_EQ(shown, c.german);
    }
    if (std::string(GetParam().folder) != "English") {
      EXPECT_NE(shown, c.english);
      EXPECT_NE(shown.find("print.example"), std::string::npos) << shown;
      EXPECT_NE(shown.find("jörg"), std::string::npos) << shown;
    }
  }
  CupsPasswordHistory none;
  EXPECT_TRUE(cupsPasswordFailureMessage(none).empty());
}

// A settings folder that cannot be made (a file of its name is in the
// way): the settings-not-saved box says why in the user's language, the
// folder as it is; standard error keeps the English.
TEST_P(GuiLocalization, ASettingsFolderThatCannotBeMadeIsToldInTheLanguage) {
  start({});
  CFBundleRef texts = app_.hostBundle();
  platform_test::TempDir scratch("gui-localization");
  std::string blocked = scratch.path() + "/config";
  HostSettings settings;
  std::string error;
  ASSERT_TRUE(settings.load(blocked + "/print-dialog/settings.plist", true, {}, &error)) << error;
  // The file comes after the load, which found no settings yet.
  platform_test::WriteFileBytes(blocked, "not a folder");
  PMTicketRef ticket = 0;
  ASSERT_EQ(PlatformTicketCreate(&ticket), noErr);
  HostMessage message;
  EXPECT_FALSE(settings.commit("Office", ticket, &message));
  PlatformTicketRelease(ticket);
  EXPECT_EQ(message.english(), "cannot make the folder " + blocked + ": a file of that name is in the way");
  std::string english;
  EXPECT_FALSE(hostMakeFolders(blocked + "/print-dialog", &english));
  EXPECT_EQ(english, message.english());

  QString reason = guiReasonText(texts, message);
  EXPECT_EQ(reason.toStdString(),
            hostLocalizedText(texts, "cannot make the folder %@: a file of that name is in the way", {blocked}));
  EXPECT_NE(reason.indexOf(QString::fromStdString(blocked)), -1) << reason.toStdString();
  if (std::string(GetParam().folder) != "English") {
    EXPECT_EQ(reason.indexOf(QStringLiteral("cannot")), -1);
  }
  auto box = guiMessageBox(GuiMessage::SettingsNotSaved, kAlertCautionAlert, texts, reason, QString(),
                           QStringLiteral("Accounting"), nullptr);
  QStringList shown = boxTexts(*box);
  EXPECT_TRUE(shown.join(" ").contains(reason)) << shown.join(" | ").toStdString();
  std::vector<std::string> found = boxMisfits(*box);
  EXPECT_TRUE(found.empty()) << joined(found);
  if (std::string(GetParam().folder) == "German") {
    EXPECT_EQ(reason.toStdString(),
              "der Ordner " + blocked + " kann nicht angelegt werden: eine Datei dieses Namens ist im Weg");
  }
}

// A held job the print server cannot be asked to release: the held job's
// dialog says why in the user's language, the job and the server as they
// are; standard error keeps the English.
TEST_P(GuiLocalization, AJobThatCannotBeReleasedIsToldInTheLanguage) {
  start({});
  CFBundleRef texts = app_.hostBundle();
  int port = closedLoopbackPort();
  ASSERT_NE(port, 0);
  std::string server = "127.0.0.1:" + std::to_string(port);
  CupsJob job;
  job.id = 7;
  job.queue = "Büro";
  CupsJobRequest request;
  request.queue = "Büro";
  cupsSetServer(server.c_str());
  HostMessage message;
  std::string english;
  EXPECT_FALSE(cupsReleaseJob(job, request, &message));
  EXPECT_FALSE(cupsReleaseJob(job, request, &english));
  cupsSetServer(nullptr);
  std::string portText = std::to_string(port);
  EXPECT_EQ(english, "cannot release job Büro-7: the print server 127.0.0.1 cannot be reached (no answer on port " +
                         portText + ")");
  EXPECT_EQ(message.english(), english);

  QString reason = guiReasonText(texts, message);
  std::string expected = hostLocalizedText(
      texts, "cannot release job %@: %@",
      {"Büro-7", hostLocalizedText(texts, "the print server %@ cannot be reached (%@)",
                                   {"127.0.0.1", hostLocalizedText(texts, "no answer on port %@", {portText})})});
  EXPECT_EQ(reason.toStdString(), expected);
  if (std::string(GetParam().folder) != "English") {
    EXPECT_EQ(reason.indexOf(QStringLiteral("cannot")), -1);
  }
  if (std::string(GetParam().folder) == "German") {
    EXPECT_EQ(reason.toStdString(),
              "der Auftrag Büro-7 kann nicht freigegeben werden: der Druckserver 127.0.0.1 "
              "ist nicht erreichbar (keine Antwort auf Port " +
                  portText + ")");
  }
}

// Words from outside stay as they are inside the host's sentence, made
// visible; the host's words around them are translated.
TEST_P(GuiLocalization, OutsideWordsInAHostSentenceStayAsTheyAre) {
  start({});
  CFBundleRef texts = app_.hostBundle();
  HostMessage message(
      HostStatus::CannotPrintToQueue,
      {std::string("Of\x1b[31mfice"), HostMessage(HostStatus::QueueNotAccepting, {std::string("Closed\nfor repair")})});
  EXPECT_EQ(message.english(),
            "cannot print to queue \"Of\x1b[31mfice\": the queue is not accepting jobs (Closed\nfor repair)");
  std::string shown = message.localized(texts, kGuiReasonChars);
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  EXPECT_NE(shown.find("Of\xe2\x90\x9b[31mfice"), std::string::npos) << shown;  // ESC as its symbol
  EXPECT_NE(shown.find("Closed\xe2\x90\x8a"
                       "for repair"),
            std::string::npos)
      << shown;
  std::string inner = hostLocalizedText(texts, "the queue is not accepting jobs (%@)", {"X"});
  EXPECT_NE(shown.find(inner.substr(0, inner.find('X'))), std::string::npos) << shown;
}

// Each form of a printer's label, in the language, fits the Printer popup.
TEST_P(GuiLocalization, PrinterLabelsFitThePrinterPopup) {
  start({});
  ControlRef popup = app_.dialog()->findControl(1);
  ASSERT_NE(popup, nullptr);
  QRect field = popupField(popup);
  QFontMetrics metrics(guiControlFont());
  const char *name = "Orvane KVP-2050 PS Office/draft";  // as long as a model and an instance
  const struct { const char *state, *accepting; } states[] = {{"5", "true"}, {"3", "false"}, {"5", "false"}};
  std::vector<std::string> labels;
  for (const auto &state : states) {
    HostPrinter printer;
    printer.destination.name = name;
    printer.destination.options = {{"printer-state", state.state}, {"printer-is-accepting-jobs", state.accepting}};
    labels.push_back(printer.label(app_.hostBundle()));
  }
  HostPrinter alone;
  alone.info.nickName = name;
  labels.push_back(alone.label(app_.hostBundle()));
  for (const std::string &label : labels) {
    int width = metrics.horizontalAdvance(QString::fromStdString(label));
    EXPECT_LE(width, field.width()) << label << ": " << width << " pixels wide, room for " << field.width();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, GuiLocalization, ::testing::ValuesIn(kTestLocalizations), TestLocalizationName());

}  // namespace

#else

#include <gtest/gtest.h>

TEST(GuiLocalization, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
