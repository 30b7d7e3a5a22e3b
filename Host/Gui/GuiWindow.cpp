// Host/Gui/GuiWindow.cpp - the Print dialog in real windows: every shown
// toolkit window is a Qt window showing its port, and the mouse and keys
// become HostDialog's actions, so a person drives exactly what a script
// drives.  Replaces the host's weak hostRunGui.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "GuiInput.h"
#include "GuiPassword.h"
#include "GuiPainter.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostText.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

namespace {

// What the pump answers once the person has asked the program to end: the
// modal run stops instead of waiting for input that will never come.
const OSStatus kGuiQuitErr = eventLoopQuitErr;

// Where the Print dialog appears; windows without a window manager stay
// exactly where they are put.
const int kDialogLeft = 40;
const int kDialogTop = 40;

// How long the dialog shows a job's number before it goes.
const int kJobShownMs = 1500;

QString qStringFromCF(CFStringRef string) { return QString::fromStdString(hostStringFromCF(string)); }

SInt32 controlNumber(ControlRef control) {
  ControlID id = {0, 0};
  GetControlID(control, &id);
  return id.id;
}

class GuiRun;

// One toolkit window on the screen: shows the port's pixels and hands the
// mouse and keys to the run.
class PortView : public QWidget {
public:
  PortView(GuiRun &run, WindowRef window) : run_(run), window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  WindowRef window() const { return window_; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  // Tab belongs to the toolkit's fields, not to Qt's focus chain.
  bool focusNextPrevChild(bool) override { return false; }

private:
  GuiRun &run_;
  WindowRef window_;
};

class GuiRun {
public:
  GuiRun(HostApp &app, HostOutput &output) : app_(app), output_(output) {}
  ~GuiRun() {
    for (auto &entry : views_) delete entry.second;
    delete help_;
  }

  void install() {
    PlatformSink sink;
    sink.userData = this;
    sink.beep = [](void *self) {
      static_cast<GuiRun *>(self)->output_.line("beep");
      QApplication::beep();
    };
    sink.alert = [](void *self, CFStringRef message, CFStringRef explanation) {
      static_cast<GuiRun *>(self)->alert(message, explanation);
    };
    sink.notice = [](void *self, CFStringRef header, CFStringRef message) {
      static_cast<GuiRun *>(self)->notice(header, message);
    };
    sink.help = [](void *self, CFStringRef book, CFStringRef page, const char *file) {
      static_cast<GuiRun *>(self)->showHelp(book, page, file);
    };
    PlatformSetSink(&sink);
    PlatformSetInputPump(pump, this);
    cupsSetPasswordSource(
        [this](const CupsPasswordRequest &request, std::string *password) { return askPassword(request, password); });
  }

  void uninstall() {
    cupsSetPasswordSource(nullptr);
    PlatformSetInputPump(nullptr, nullptr);
    PlatformSetSink(nullptr);
  }

  int status() const { return status_; }
  bool isShowing(WindowRef window) const { return views_.count(window) != 0; }

  // Brings the screen up to date with the model: a Qt window for every
  // shown toolkit window, none for the others, and fresh pixels wherever a
  // port is dirty.
  void sync() {
    ItemCount count = PlatformGetWindows(nullptr, 0);
    std::vector<WindowRef> windows(count);
    if (count) PlatformGetWindows(windows.data(), count);
    for (auto it = views_.begin(); it != views_.end();) {
      bool keep = false;
      for (WindowRef window : windows) keep = keep || (window == it->first && IsWindowVisible(window));
      if (keep) {
        ++it;
        continue;
      }
      // The view may be the one whose event is being handled.
      it->second->hide();
      it->second->deleteLater();
      it = views_.erase(it);
    }
    for (WindowRef window : windows) {
      if (!IsWindowVisible(window)) continue;
      PortView *view = views_.count(window) ? views_[window] : nullptr;
      bool fresh = !view;
      if (fresh) view = makeView(window);
      CGrafPtr port = GetWindowPort(window);
      if (fresh || PlatformPortIsDirty(port)) {
        PlatformDrawWindow(window);
        PlatformPortSetDirty(port, false);
        view->update();
      }
      QString title = titleOf(window);
      if (view->windowTitle() != title) view->setWindowTitle(title);
      if (fresh) view->show();
    }
    // The front window takes the keys: a new prompt, and the dialog again
    // once the prompt has gone.
    WindowRef front = PlatformGetFrontWindow();
    if (front != front_ && views_.count(front)) {
      views_[front]->raise();
      views_[front]->activateWindow();
    }
    front_ = front;
  }

  // After every action of a person: show what changed and end the run when
  // the dialog has ended.
  void afterInput() {
    sync();
    HostDialog *dialog = app_.dialog();
    // The dialog stays on its printer; the person is told why.
    if (dialog && !dialog->switchError().empty()) tell(GuiMessage::PrinterRefused, dialog->switchError());
    HostPrintReport result;
    if (dialog && dialog->takePrintReport(&result)) report(result);
    if (dialog && dialog->isOpen() && !quitRequested_) return;
    if (!ended_) {
      ended_ = true;
      if (dialog && dialog->ending() == HostEnding::Cancelled && !quitRequested_) output_.line("dialog: cancelled");
      // A job that went shows its number in the dialog's status line a
      // moment before the window goes.  exit(), not quit(): quit() first
      // asks every window to close, and ours refuse, since the model
      // decides when they go.
      int linger = dialog && dialog->ending() == HostEnding::Printed && !quitRequested_ ? kJobShownMs : 0;
      QTimer::singleShot(linger, [] { QCoreApplication::exit(0); });
    }
  }

  // A message box about something that went wrong (the reason as CUPS or
  // the system gives it under the box's own words), written as an error too.
  void tell(GuiMessage kind, const std::string &reason) {
    output_.error(reason);
    auto box = guiMessageBox(kind, app_.hostBundle(), QString::fromStdString(reason), QString(), frontView());
    if (!quitRequested_) box->exec();
    sync();
  }

  bool askPassword(const CupsPasswordRequest &request, std::string *password) {
    return !quitRequested_ && guiAskPassword(frontView(), app_.hostBundle(), request, password);
  }

  void mousePress(WindowRef window, QPoint point) {
    HostDialog *dialog = frontDialog(window);
    if (!dialog) return;
    ControlRef control = guiControlAt(window, point.x(), point.y());
    if (!control) return;
    std::string kind = PlatformControlKindName(control);
    if (kind == "popupButton") {
      openPopup(window, control);
    } else if (kind == "editText") {
      // The insertion point goes where the click was, once the field has
      // taken the focus (its hit handler may have changed the window).
      SInt32 offset = guiFieldOffsetAt(control, point.x());
      if (dialog->click(control) == HostInput::Done && dialog->isOpen() &&
          guiControlAt(window, point.x(), point.y()) == control)
        dialog->select(control, offset, offset);
    } else {
      dialog->click(control);
    }
    afterInput();
  }

  void keyPress(WindowRef window, QKeyEvent *event) {
    HostDialog *dialog = frontDialog(window);
    if (!dialog) return;
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    UInt16 code = guiCharCodeForKey(event->key());
    if (event->key() == Qt::Key_Escape) {
      ControlRef cancel = nullptr;
      if (GetWindowCancelButton(window, &cancel) == noErr) dialog->click(cancel);
    } else if (!focus) {
      // Without a field to type into, Return presses the default button and
      // Tab enters the first field.
      if (code == kPlatformReturnCharCode) {
        ControlRef defaultButton = nullptr;
        if (GetWindowDefaultButton(window, &defaultButton) == noErr) dialog->click(defaultButton);
      } else if (code == kPlatformTabCharCode) {
        focusFirstField(window);
      }
    } else if (event->matches(QKeySequence::Paste)) {
      QString text = QApplication::clipboard()->text();
      if (!text.isEmpty()) dialog->paste(focus, text.toStdString());
    } else if (code != 0) {
      dialog->key(focus, code);
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
      // One key per character, whatever its size (a character beyond
      // U+FFFF is two UTF-16 units of the event's text).
      for (char32_t character : event->text().toUcs4()) {
        if (character < 0x20 || character == 0x7F) continue;
        // A key may close the window or move the focus: the field is
        // looked up afresh for every character.
        focus = nullptr;
        if (!dialog->isOpen() || dialog->frontWindow() != window) break;
        if (GetKeyboardFocus(window, &focus) != noErr || !focus) break;
        dialog->key(focus, static_cast<UInt32>(character));
      }
    }
    afterInput();
  }

  void closeRequested(WindowRef window) {
    HostDialog *dialog = app_.dialog();
    if (!dialog || !dialog->isOpen()) return;
    if (window == dialog->window()) {
      if (dialog->modalWindowUp()) {
        // The person closes the application in the middle of the prompt.
        quitRequested_ = true;
      } else {
        dialog->pressCancel();
      }
    } else if (window == dialog->frontWindow()) {
      // Closing a modal window is its Cancel button.
      ControlRef cancel = nullptr;
      if (GetWindowCancelButton(window, &cancel) == noErr) {
        dialog->click(cancel);
      } else {
        QApplication::beep();
      }
    }
    afterInput();
  }

private:
  static QString titleOf(WindowRef window) {
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(window, &title);
    QString text = qStringFromCF(title);
    if (title) CFRelease(title);
    return text;
  }

  // The dialog, when window is the one that takes input now.
  HostDialog *frontDialog(WindowRef window) {
    HostDialog *dialog = app_.dialog();
    if (!dialog || !dialog->isOpen() || quitRequested_) return nullptr;
    if (window != dialog->frontWindow()) {
      QApplication::beep();
      return nullptr;
    }
    return dialog;
  }

  PortView *makeView(WindowRef window) {
    PortView *view = new PortView(*this, window);
    view->setWindowTitle(titleOf(window));
    view->setFixedSize(PlatformWindowGetWidth(window), PlatformWindowGetHeight(window));
    HostDialog *dialog = app_.dialog();
    if (dialog && window == dialog->window()) {
      view->move(kDialogLeft, kDialogTop);
    } else {
      // Any other window is the dialog's modal prompt, centred over it.
      view->setWindowModality(Qt::ApplicationModal);
      QRect over(kDialogLeft, kDialogTop, 0, 0);
      if (dialog && views_.count(dialog->window())) over = views_[dialog->window()]->geometry();
      view->move(over.center() - QPoint(view->width() / 2, view->height() / 2));
    }
    views_[window] = view;
    return view;
  }

  void openPopup(WindowRef window, ControlRef popup) {
    PortView *view = views_.count(window) ? views_[window] : nullptr;
    MenuRef menuRef = PlatformGetControlMenu(popup);
    if (!view || !menuRef) return;
    QMenu menu(view);
    QActionGroup choices(&menu);  // one item is chosen, as a person expects of a popup
    // Named, so that a test driving the screen can wait for it.
    menu.setWindowTitle(QStringLiteral("popup %1").arg(controlNumber(popup)));
    SInt32 value = GetControl32BitValue(popup);
    UInt16 items = CountMenuItems(menuRef);
    for (UInt16 item = 1; item <= items; ++item) {
      MenuItemAttributes attributes = 0;
      GetMenuItemAttributes(menuRef, item, &attributes);
      if (attributes & kMenuItemAttrHidden) continue;
      CFStringRef text = PlatformCopyMenuItemText(menuRef, item);
      QAction *action = menu.addAction(qStringFromCF(text));
      if (text) CFRelease(text);
      action->setData(static_cast<int>(item));
      action->setEnabled(!(attributes & kMenuItemAttrDisabled));
      action->setCheckable(true);
      action->setActionGroup(&choices);
      action->setChecked(item == value);
      if (item == value) menu.setActiveAction(action);
    }
    // Under the menu part, not the title; below it, so that the release of
    // the press that opened it does not land on an item.
    QRect part = guiPopupMenuRect(popup);
    menu.setMinimumWidth(part.width());
    QAction *chosen = menu.exec(view->mapToGlobal(QPoint(part.left(), part.bottom() + 2)));
    HostDialog *dialog = app_.dialog();
    if (chosen && dialog && dialog->isOpen()) dialog->choose(popup, chosen->data().toInt());
  }

  void focusFirstField(WindowRef window) {
    ItemCount count = PlatformWindowGetControls(window, nullptr, 0);
    std::vector<ControlRef> controls(count);
    if (count) PlatformWindowGetControls(window, controls.data(), count);
    for (ControlRef control : controls) {
      if (std::string(PlatformControlKindName(control)) == "editText" && PlatformIsControlReachable(control)) {
        SetKeyboardFocus(window, control, kControlFocusNextPart);
        return;
      }
    }
  }

  QWidget *frontView() {
    WindowRef front = PlatformGetFrontWindow();
    return views_.count(front) ? views_[front] : nullptr;
  }

  void alert(CFStringRef message, CFStringRef explanation) {
    std::string text = hostStringFromCF(message), more = hostStringFromCF(explanation);
    output_.line("alert: " + hostQuote(more.empty() ? text : text + "\n" + more));
    auto box = guiMessageBox(GuiMessage::Alert, app_.hostBundle(), QString::fromStdString(text),
                             QString::fromStdString(more), frontView());
    // Once the person has closed the program nobody is there to answer.
    if (!quitRequested_) box->exec();
  }

  void notice(CFStringRef header, CFStringRef message) {
    output_.line("notice: " + hostQuote(hostStringFromCF(header)) + " " + hostQuote(hostStringFromCF(message)));
    auto box = guiMessageBox(GuiMessage::Notice, app_.hostBundle(), qStringFromCF(header), qStringFromCF(message),
                             frontView());
    if (!quitRequested_) box->exec();
  }

  void showHelp(CFStringRef book, CFStringRef page, const char *file) {
    output_.line("help: " + hostQuote(hostStringFromCF(book)) + " " + hostQuote(hostStringFromCF(page)));
    if (!help_) {
      help_ = new QTextBrowser();
      help_->resize(560, 480);
      help_->move(kDialogLeft + 40, kDialogTop + 40);
    }
    help_->setWindowTitle(guiHelpWindowTitle(app_.hostBundle(), qStringFromCF(book)));
    help_->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(file)));
    help_->show();
    help_->raise();
  }

  // What came of a press of Print that went through, as script mode says
  // it; a job that could not be sent or settings that could not be saved
  // in a message box too (the dialog stays open after the first).
  void report(const HostPrintReport &result) {
    output_.line("print: accepted");
    for (const std::string &line : result.ticketLines) output_.line(line);
    if (result.jobSent) output_.line("job: " + result.job);
    if (result.saveFailed) tell(GuiMessage::SettingsNotSaved, result.saveError);
    if (result.jobFailed) tell(GuiMessage::JobRefused, result.jobError);
    if (result.saveFailed || result.jobFailed) status_ = 1;
  }

  // One round of Qt's events for a modal run, the modal window shown first.
  static OSStatus pump(void *userData) {
    GuiRun *run = static_cast<GuiRun *>(userData);
    run->sync();
    if (run->quitRequested_) return kGuiQuitErr;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return run->quitRequested_ ? kGuiQuitErr : noErr;
  }

  HostApp &app_;
  HostOutput &output_;
  std::map<WindowRef, PortView *> views_;
  WindowRef front_ = nullptr;  // the front window when the screen was last brought up to date
  QTextBrowser *help_ = nullptr;
  bool quitRequested_ = false;
  bool ended_ = false;
  int status_ = 0;
};

void PortView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  QImage image = run_.isShowing(window_) ? guiPortImage(GetWindowPort(window_)) : QImage();
  if (image.isNull()) {
    painter.fillRect(rect(), QColor::fromRgba(kPlatformWindowBackground));
    return;
  }
  painter.drawImage(0, 0, image);
}

void PortView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) run_.mousePress(window_, event->position().toPoint());
}

void PortView::keyPressEvent(QKeyEvent *event) { run_.keyPress(window_, event); }

void PortView::closeEvent(QCloseEvent *event) {
  // The model decides whether the window goes; sync() hides it when it has.
  event->ignore();
  run_.closeRequested(window_);
}

}  // namespace

ControlRef guiControlAt(WindowRef window, int x, int y) {
  ItemCount count = PlatformWindowGetControls(window, nullptr, 0);
  std::vector<ControlRef> controls(count);
  if (count) PlatformWindowGetControls(window, controls.data(), count);
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    ControlRef control = *it;
    if (std::string(PlatformControlKindName(control)) == "userPane") continue;
    if (!PlatformIsControlReachable(control)) continue;
    Rect bounds = {0, 0, 0, 0};
    GetControlBounds(control, &bounds);
    if (x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom) return control;
  }
  return nullptr;
}

UInt16 guiCharCodeForKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace:
      return kPlatformBackspaceCharCode;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return kPlatformTabCharCode;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kPlatformReturnCharCode;
    case Qt::Key_Left:
      return kPlatformLeftArrowCharCode;
    case Qt::Key_Right:
      return kPlatformRightArrowCharCode;
    case Qt::Key_Up:
      return kPlatformUpArrowCharCode;
    case Qt::Key_Down:
      return kPlatformDownArrowCharCode;
    case Qt::Key_Delete:
      return kPlatformDeleteCharCode;
    default:
      return 0;
  }
}

int hostRunGui(HostApp &app, HostOutput &output) {
  const char *x11 = std::getenv("DISPLAY");
  const char *wayland = std::getenv("WAYLAND_DISPLAY");
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if ((!x11 || !*x11) && (!wayland || !*wayland) && (!platform || !*platform)) {
    output.error("--gui needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 1;
  }
  if (!guiEnsureApplication(GuiScreen::Display)) {
    output.error("the Qt renderer cannot start (no Fusion style)");
    return 1;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  int status = 0;
  {
    GuiRun run(app, output);
    run.install();
    run.afterInput();
    if (app.dialog() && app.dialog()->isOpen()) QApplication::exec();
    status = run.status();
    run.uninstall();
  }
  // Views deleted later belong to windows that are gone; let them go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return status;
}
