// Host/Gui/GuiWindow.cpp - the Print dialog in real windows: every shown
// toolkit window is a Qt window showing its port, and the mouse and keys
// become HostDialog's actions, so a person drives exactly what a script
// drives.  The host reaches hostRunGui through the module's entry points
// (GuiModule.cpp).
#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QTimer>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSpacerItem>
#include <QStyleHints>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GuiAccessible.h"
#include "GuiInput.h"
#include "GuiNotify.h"
#include "GuiPassword.h"
#include "GuiPreview.h"
#include "GuiPainter.h"
#include "HostApp.h"
#include "HostGui.h"
#include "HostOutput.h"
#include "HostPrinterLister.h"
#include "HostText.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

namespace {

// What the pump answers once the person has asked the program to end: the
// modal run stops instead of waiting for input that will never come.
const OSStatus kGuiQuitErr = eventLoopQuitErr;

// Where the help window appears, from the Print dialog's corner.
const int kHelpOffset = 40;

// Where the Print dialog appears: centred on the screen's room for windows,
// as a desktop's dialogs are (windows without a window manager stay exactly
// where they are put).
QPoint centredOnScreen(const QSize &size) {
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen) return QPoint(0, 0);
  QRect room = screen->availableGeometry();
  return room.center() - QPoint(size.width() / 2, size.height() / 2);
}

QString qStringFromCF(CFStringRef string) { return QString::fromStdString(hostStringFromCF(string)); }

class GuiRun;

// A popup's menu, with type-ahead as native popups have it: the
// characters typed in quick succession choose the first item that starts
// with them (in either case), one typed again and again the next item that
// starts with it; the menu scrolls to it.  Return then chooses it.
class PopupMenu : public QMenu {
public:
  using QMenu::QMenu;

protected:
  void keyPressEvent(QKeyEvent *event) override {
    QString text = event->text();
    bool typing = text.size() == 1 && text.at(0).isPrint() &&
                  !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                  !(text.at(0).isSpace() && typed_.isEmpty());
    if (!typing) {
      typed_.clear();
      QMenu::keyPressEvent(event);
      return;
    }
    if (!typedAt_.isValid() || typedAt_.elapsed() >= kPause) typed_.clear();
    typedAt_.start();
    typed_ += text;
    QList<QAction *> items;
    for (QAction *action : actions())
      if (action->isVisible() && action->isEnabled() && !action->isSeparator()) items.append(action);
    QAction *found = nullptr;
    bool repeated = typed_.count(text.at(0), Qt::CaseInsensitive) == typed_.size();
    if (!repeated)
      for (QAction *action : items)
        if (plain(action).startsWith(typed_, Qt::CaseInsensitive)) {
          found = action;
          break;
        }
    if (!found) {
      // The next item after the active one that starts with the character.
      long at = items.indexOf(activeAction());
      for (long n = 1; n <= items.size() && !found; ++n) {
        QAction *action = items.at((at + n) % items.size());
        if (plain(action).startsWith(text, Qt::CaseInsensitive)) found = action;
      }
    }
    if (found)
      setActiveAction(found);
    else
      QApplication::beep();
  }

private:
  // An item's text as shown ('&&' is one '&').
  static QString plain(QAction *action) { return action->text().replace(QStringLiteral("&&"), QStringLiteral("&")); }
  static constexpr qint64 kPause = 1000;  // ms between characters of one name
  QString typed_;
  QElapsedTimer typedAt_;
};

// Closes the help window on Escape (or the desktop's Close keys), a key it
// gets itself whichever window is active.
class HelpKeys : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape && !key->matches(QKeySequence::Close)) return false;
    if (auto *widget = qobject_cast<QWidget *>(watched)) widget->window()->close();
    return true;
  }
};

// One toolkit window on the screen: shows the window at the screen's pixel
// ratio (the plug-in's pixels scaled, the controls painted by the renderer
// at device resolution) and hands the mouse and keys, in window
// coordinates, to the run.
class PortView : public QWidget {
public:
  PortView(GuiRun &run, WindowRef window, QWidget *parent = nullptr)
      : QWidget(parent, parent ? Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               : Qt::Window),
        run_(run),
        window_(window) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  WindowRef window() const { return window_; }
  // What the plug-in drew into the window, as of the last drawing.
  void setBackdrop(QImage backdrop) { backdrop_ = std::move(backdrop); }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  // Tab belongs to the toolkit's focus chain, not to Qt's.
  bool focusNextPrevChild(bool) override { return false; }

private:
  GuiRun &run_;
  WindowRef window_;
  QImage backdrop_;
};

class GuiRun {
public:
  GuiRun(HostApp &app, HostOutput &output) : app_(app), output_(output) {}
  ~GuiRun() {
    // A prompt's view is its dialog's child, and goes with it.
    for (auto &entry : views_) delete entry.second.data();
    delete help_.data();
  }

  void install() {
    PlatformSink sink;
    sink.userData = this;
    sink.beep = [](void *self) {
      static_cast<GuiRun *>(self)->output_.line("beep");
      QApplication::beep();
    };
    sink.alert = [](void *self, SInt16 level, CFStringRef message, CFStringRef explanation) {
      static_cast<GuiRun *>(self)->alert(level, message, explanation);
    };
    sink.notice = [](void *self, SInt16 level, CFStringRef header, CFStringRef message) {
      static_cast<GuiRun *>(self)->notice(level, header, message);
    };
    sink.help = [](void *self, CFStringRef book, CFStringRef page, const char *file) {
      static_cast<GuiRun *>(self)->showHelp(book, page, file);
    };
    PlatformSetSink(&sink);
    PlatformSetInputPump(pump, this);
    cupsSetPasswordSource([this](const CupsPasswordRequest &request, std::string *user, std::string *password) {
      return askPassword(request, user, password);
    });
    guiSetAccessibleActions(
        [this](ControlRef control, const GuiAccessibleRequest &request) { accessibleAction(control, request); });
  }

  void uninstall() {
    guiSetAccessibleActions(nullptr);
    cupsSetPasswordSource(nullptr);
    PlatformSetInputPump(nullptr, nullptr);
    PlatformSetSink(nullptr);
  }

  int status() const { return status_; }
  bool isShowing(WindowRef window) const { return views_.count(window) != 0; }

  // The listing thread's printers, once it has them: the Printer popup
  // shows them.  Not while a menu is open (its items are the popup's as it
  // opened) or a modal window is up (an action is under way; the preview
  // too): then once that is over.
  void setLister(HostPrinterLister *lister) { lister_ = lister; }
  void takeListing() {
    HostDialog *dialog = app_.dialog();
    if (!lister_ || !dialog || !dialog->isOpen()) return;
    if (menuOpen_ || previewUp_ || dialog->modalWindowUp()) {
      listingWaits_ = true;
      return;
    }
    listingWaits_ = false;
    std::vector<CupsDestination> listing;
    if (!lister_->take(&listing)) return;
    app_.adoptPrinters(std::move(listing));
    sync();
  }

  // Brings the screen up to date with the model: a Qt window for every
  // shown toolkit window, none for the others, and fresh pixels wherever a
  // port is dirty.
  void sync() {
    ItemCount count = PlatformGetWindows(nullptr, 0);
    std::vector<WindowRef> windows(count);
    if (count) PlatformGetWindows(windows.data(), count);
    // A dialog worked without its window (an application's press of
    // Print) is not on the screen; its prompt is.
    HostDialog *dialog = app_.dialog();
    auto onScreen = [dialog](WindowRef window) {
      return IsWindowVisible(window) && !(dialog && window == dialog->window() && !dialog->onScreen());
    };
    for (auto it = views_.begin(); it != views_.end();) {
      bool keep = false;
      for (WindowRef window : windows) keep = keep || (window == it->first && onScreen(window));
      if (keep && it->second) {
        ++it;
        continue;
      }
      // The view may be the one whose event is being handled.  Hidden now,
      // so that what follows (an alert) appears only once it is gone.
      if (PortView *view = it->second) {
        view->hide();
        view->deleteLater();
      }
      guiAccessibleWindowGone(it->first);
      it = views_.erase(it);
    }
    for (WindowRef window : windows) {
      if (!onScreen(window)) continue;
      PortView *view = views_.count(window) ? views_[window].data() : nullptr;
      bool fresh = !view;
      if (fresh) view = makeView(window);
      CGrafPtr port = GetWindowPort(window);
      if (fresh || PlatformPortIsDirty(port)) {
        view->setBackdrop(guiDrawBackdrop(window));
        PlatformPortSetDirty(port, false);
        view->update();
      }
      QString title = titleOf(window);
      if (view->windowTitle() != title) view->setWindowTitle(title);
      guiAccessibleWindowChanged(view, window);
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
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  // After every action of a person: show what changed, tell what the host
  // met, and end the run when the dialog has ended.
  void afterInput() {
    sync();
    shareSelection();
    if (listingWaits_ && !menuOpen_) takeListing();
    HostDialog *dialog = app_.dialog();
    // The dialog stays on its printer, or its pane; the person is told why.
    if (dialog && !dialog->switchError().empty())
      tell(dialog->switchErrorIsPane() ? GuiMessage::PaneNotBuilt : GuiMessage::PrinterRefused, dialog->switchError());
    // Preview: each document over the dialog, which stays as it was.
    std::vector<std::string> documents;
    if (dialog && dialog->takePreviewRequest(&documents)) {
      previewUp_ = true;
      for (const std::string &document : documents) {
        sync();
        guiPreview(frontView(), app_.hostBundle(), document, output_);
      }
      previewUp_ = false;
      sync();
      if (listingWaits_ && !menuOpen_) takeListing();
    }
    HostPrintReport result;
    if (dialog && dialog->takePrintReport(&result)) report(result);
    if (dialog && dialog->isOpen() && !quitRequested_) return;
    if (!ended_) {
      ended_ = true;
      if (dialog && !quitRequested_) hostWriteEnding(output_, dialog->ending());
      // The window goes as soon as the job is accepted; the job's number
      // goes to the desktop's notifications, once the window has left the
      // screen (where no notification server runs, nowhere).  exit(), not
      // quit(): quit() first asks every window to close, and ours refuse,
      // since the model decides when they go.
      // (Not when the dialog was never shown: a held job released from its prompt.)
      QString sent, title;
      if (dialog && dialog->ending() == HostEnding::Printed && !quitRequested_ && jobSent_ && dialog->window() &&
          IsWindowVisible(dialog->window())) {
        sent = guiDisplayText(dialog->findControl(kHostSummaryLineID));
        title = titleOf(dialog->window());
      }
      for (auto &entry : views_)
        if (entry.second) entry.second->hide();
      QTimer::singleShot(0, [sent, title] {
        if (!sent.isEmpty()) guiNotify(title, sent);
        QCoreApplication::exit(0);
      });
    }
  }

  // A message box about something that went wrong (the reason in the
  // user's language under the box's own words, what CUPS or the system
  // says in it as it is), written as an error in English too.
  void tell(GuiMessage kind, const HostMessage &reason) {
    output_.error(reason.english());
    messageBox(kind, kAlertStopAlert, guiReasonText(app_.hostBundle(), reason), QString());
    sync();
  }

  // Over the front window, once whatever window has just gone (the
  // prompt whose answer sent the job) is off the screen.
  bool askPassword(const CupsPasswordRequest &request, std::string *user, std::string *password) {
    sync();
    return !quitRequested_ && guiAskPassword(frontView(), app_.hostBundle(), request, user, password);
  }

  void mousePress(WindowRef window, QMouseEvent *event) {
    QPoint point = event->position().toPoint();
    HostDialog *dialog = frontDialog(window);
    if (!dialog) return;
    ControlRef control = guiControlAt(window, point.x(), point.y());
    if (!control) return;
    PlatformControlKind kind = PlatformControlGetKind(control);
    if (kind == kPlatformPopupButton) {
      openPopup(window, control);
    } else if (kind == kPlatformEditText) {
      // The insertion point goes where the click was, once the field has
      // taken the focus (its hit handler may have changed the window).  A
      // third click soon after a double-click selects all; a middle click
      // pastes the X selection there.
      SInt32 offset = guiFieldOffsetAt(control, point.x());
      bool triple = event->button() == Qt::LeftButton && lastDoubleClick_.isValid() &&
                    lastDoubleClick_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                    doubleClickField_ == control;
      lastDoubleClick_.invalidate();
      if (dialog->click(control) == HostInput::Done && dialog->isOpen() &&
          guiControlAt(window, point.x(), point.y()) == control) {
        if (triple) {
          dialog->select(control, 0, INT32_MAX);
        } else {
          dialog->select(control, offset, offset);
          if (event->button() == Qt::LeftButton) {
            dragField_ = control;
            dragAnchor_ = offset;
          }
        }
        if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
          QString text = QApplication::clipboard()->text(QClipboard::Selection);
          if (!text.isEmpty()) dialog->paste(control, text.toStdString());
        }
      }
    } else if (event->button() == Qt::LeftButton) {
      dialog->click(control);
    }
    afterInput();
  }

  void mouseDoubleClick(WindowRef window, QMouseEvent *event) {
    QPoint point = event->position().toPoint();
    HostDialog *dialog = frontDialog(window);
    if (!dialog || event->button() != Qt::LeftButton) return;
    ControlRef control = guiControlAt(window, point.x(), point.y());
    if (!control || PlatformControlGetKind(control) != kPlatformEditText) {
      mousePress(window, event);
      return;
    }
    dialog->selectWord(control, guiFieldOffsetAt(control, point.x()));
    dragField_ = nullptr;
    lastDoubleClick_.start();
    doubleClickField_ = control;
    afterInput();
  }

  // A drag from a press in a field selects from there to the pointer.
  void mouseMove(WindowRef window, QMouseEvent *event) {
    if (!dragField_ || !(event->buttons() & Qt::LeftButton)) return;
    HostDialog *dialog = app_.dialog();
    if (!dialog || !dialog->isOpen() || dialog->frontWindow() != window || !PlatformIsControlReachable(dragField_)) {
      dragField_ = nullptr;
      return;
    }
    SInt32 offset = guiFieldOffsetAt(dragField_, static_cast<int>(event->position().x()));
    dialog->select(dragField_, dragAnchor_, offset);
    afterInput();
  }

  void mouseRelease() { dragField_ = nullptr; }

  void keyPress(WindowRef window, QKeyEvent *event) {
    HostDialog *dialog = frontDialog(window);
    if (!dialog) return;
    ControlRef focus = nullptr;
    GetKeyboardFocus(window, &focus);
    bool inField = focus && PlatformControlGetKind(focus) == kPlatformEditText;
    UInt32 modifiers = 0;
    if (event->modifiers() & Qt::ShiftModifier) modifiers |= kPlatformShiftModifier;
    if (event->modifiers() & Qt::ControlModifier) modifiers |= kPlatformControlModifier;
    UInt16 code = guiCharCodeForKey(event->key());
    if (event->key() == Qt::Key_Backtab) modifiers |= kPlatformShiftModifier;
    if (inField && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
      std::string text;
      bool concealed = PlatformIsPasswordField(focus);
      HostInput done = event->matches(QKeySequence::Copy) ? dialog->copy(focus, &text) : dialog->cut(focus, &text);
      if (done == HostInput::Done && !concealed) QApplication::clipboard()->setText(QString::fromStdString(text));
    } else if (inField && event->matches(QKeySequence::Paste)) {
      QString text = QApplication::clipboard()->text();
      if (!text.isEmpty()) dialog->paste(focus, text.toStdString());
    } else if (event->matches(QKeySequence::SelectAll)) {
      dialog->pressKey('a', kPlatformControlModifier);
    } else if (code != 0) {
      HostInput done = dialog->pressKey(code, modifiers);
      // A popup's menu opens on Space, and on Alt+Down, as a person expects.
      if (focus && PlatformControlGetKind(focus) == kPlatformPopupButton &&
          ((code == kPlatformSpaceCharCode && done == HostInput::Ignored) ||
           (code == kPlatformDownArrowCharCode && (event->modifiers() & Qt::AltModifier))))
        openPopup(window, focus);
    } else if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
      // One key per character, whatever its size (a character beyond
      // U+FFFF is two UTF-16 units of the event's text).
      for (char32_t character : event->text().toUcs4()) {
        if (character < 0x20 || character == 0x7F) continue;
        // A key may close the window or move the focus.
        if (!dialog->isOpen() || dialog->frontWindow() != window) break;
        dialog->pressKey(static_cast<UInt32>(character), 0);
      }
    }
    afterInput();
  }

  void closeRequested(WindowRef window) {
    HostDialog *dialog = app_.dialog();
    if (!dialog || !dialog->isOpen()) return;
    if (window == dialog->window() && dialog->modalWindowUp()) {
      // The person closes the application in the middle of the prompt.
      quitRequested_ = true;
    } else if (window == dialog->frontWindow()) {
      // The close box is the window's Cancel button.
      if (dialog->closeWindow() != HostInput::Done) QApplication::beep();
    }
    afterInput();
  }

private:
  QString titleOf(WindowRef window) const {
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(window, &title);
    QString text = qStringFromCF(title);
    if (title) CFRelease(title);
    // A dialog for a job that an application sent says which job it is:
    // the dialog beside its own title, its prompt (a narrow window, whose
    // title bar would cut the job's name) with the job alone.
    if (HostJobTarget *target = app_.jobTarget()) {
      HostDialog *dialog = app_.dialog();
      QString caption = QString::fromStdString(target->caption());
      text = dialog && window == dialog->window() ? caption + QStringLiteral(" \u2014 ") + text : caption;
    }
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
    HostDialog *dialog = app_.dialog();
    PortView *parent = dialog && window != dialog->window() && views_.count(dialog->window())
                           ? views_[dialog->window()].data()
                           : nullptr;
    // Any window but the dialog's is its modal prompt: a dialog of its
    // own, transient for the Print dialog (which it blocks, and nothing
    // else: a help window stays usable), centred over it, with no
    // minimise box of its own.
    PortView *view = new PortView(*this, window, parent);
    view->setWindowTitle(titleOf(window));
    view->setFixedSize(PlatformWindowGetWidth(window), PlatformWindowGetHeight(window));
    if (!parent) {
      view->move(centredOnScreen(view->size()));
    } else {
      view->setWindowModality(Qt::WindowModal);
      QRect over = parent->geometry();
      view->move(over.center() - QPoint(view->width() / 2, view->height() / 2));
    }
    views_[window] = view;
    return view;
  }

  void openPopup(WindowRef window, ControlRef popup) {
    PortView *view = views_.count(window) ? views_[window].data() : nullptr;
    MenuRef menuRef = PlatformGetControlMenu(popup);
    if (!view || !menuRef) return;
    PopupMenu menu(view);
    QActionGroup choices(&menu);  // one item is chosen, as a person expects of a popup
    // Named, so that a test driving the screen can wait for it.
    menu.setWindowTitle(QStringLiteral("popup %1").arg(hostControlNumber(popup)));
    SInt32 value = GetControl32BitValue(popup);
    UInt16 items = CountMenuItems(menuRef);
    for (UInt16 item = 1; item <= items; ++item) {
      MenuItemAttributes attributes = 0;
      GetMenuItemAttributes(menuRef, item, &attributes);
      if (attributes & kMenuItemAttrHidden) continue;
      CFStringRef text = PlatformCopyMenuItemText(menuRef, item);
      // An item's text is shown as it is: '&' would mark a shortcut.
      QAction *action = menu.addAction(qStringFromCF(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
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
    guiAccessiblePopupExpanded(popup, true);
    menuOpen_ = true;
    QAction *chosen = menu.exec(view->mapToGlobal(QPoint(part.left(), part.bottom() + 2)));
    menuOpen_ = false;
    guiAccessiblePopupExpanded(popup, false);
    HostDialog *dialog = app_.dialog();
    if (chosen && dialog && dialog->isOpen()) dialog->choose(popup, chosen->data().toInt());
  }

  // What an assistive technology asks a control to do, as a person would.
  // A field's text is edited as a paste over a selection: through its key
  // filter.
  void accessibleAction(ControlRef control, const GuiAccessibleRequest &request) {
    HostDialog *dialog = app_.dialog();
    WindowRef window = GetControlOwner(control);
    if (!dialog || !dialog->isOpen() || quitRequested_ || window != dialog->frontWindow()) return;
    switch (request.action) {
      case GuiAccessibleAction::Focus:
        if (PlatformIsControlReachable(control)) SetKeyboardFocus(window, control, kControlFocusNextPart);
        break;
      case GuiAccessibleAction::Choose:
        dialog->choose(control, request.item);
        break;
      case GuiAccessibleAction::Select:
        dialog->select(control, request.start, request.end);
        break;
      case GuiAccessibleAction::Edit:
        if (request.start >= 0 && dialog->select(control, request.start, request.end) != HostInput::Done) break;
        if (!request.text.empty())
          dialog->paste(control, request.text);
        else if (request.start != request.end && dialog->frontWindow() == window)
          dialog->pressKey(kPlatformDeleteCharCode, 0);
        break;
      case GuiAccessibleAction::Press:
        if (PlatformControlGetKind(control) == kPlatformPopupButton)
          openPopup(window, control);
        else
          dialog->click(control);
        break;
    }
    afterInput();
  }

  // The selection of a plain field is the X selection, as in every other
  // text field; a concealing field's never is.
  void shareSelection() {
    HostDialog *dialog = app_.dialog();
    if (!dialog || !dialog->isOpen() || !QApplication::clipboard()->supportsSelection()) return;
    ControlRef focus = nullptr;
    GetKeyboardFocus(dialog->frontWindow(), &focus);
    if (!focus || PlatformControlGetKind(focus) != kPlatformEditText || PlatformIsPasswordField(focus)) return;
    ControlEditTextSelectionRec selection = {0, 0};
    GetControlData(focus, kControlEntireControlPart, kControlEditTextSelectionTag, sizeof selection, &selection,
                   nullptr);
    if (selection.selStart == selection.selEnd) return;
    CFStringRef text = nullptr;
    if (PlatformCopySelection(focus, &text) == noErr && text) {
      QApplication::clipboard()->setText(qStringFromCF(text), QClipboard::Selection);
      CFRelease(text);
    }
  }

  QWidget *frontView() {
    WindowRef front = PlatformGetFrontWindow();
    return views_.count(front) ? views_[front].data() : nullptr;
  }

  // A message box as the desktop's are: transient for the front window and
  // modal to it alone, centred on it, with the icon of its level, a title
  // that says who speaks, plain buttons, and wide enough for a sentence on
  // at most two lines.
  // A message box over the front window, once whatever window has just gone
  // (the prompt) is off the screen.
  void messageBox(GuiMessage kind, SInt16 level, const QString &first, const QString &second) {
    sync();
    // Once the person has closed the program nobody is there to answer.
    if (quitRequested_) return;
    auto box = guiMessageBox(kind, level, app_.hostBundle(), first, second, messageTitle(), frontView());
    box->exec();
  }

  QString messageTitle() {
    HostDialog *dialog = app_.dialog();
    std::string title = dialog ? dialog->paneTitle() : std::string();
    return title.empty() ? QStringLiteral("Print") : QString::fromStdString(title);
  }

  void alert(SInt16 level, CFStringRef message, CFStringRef explanation) {
    std::string text = hostStringFromCF(message), more = hostStringFromCF(explanation);
    output_.line("alert: " + hostQuote(more.empty() ? text : text + "\n" + more));
    messageBox(GuiMessage::Alert, level, QString::fromStdString(text), QString::fromStdString(more));
  }

  void notice(SInt16 level, CFStringRef header, CFStringRef message) {
    output_.line("notice: " + hostQuote(hostStringFromCF(header)) + " " + hostQuote(hostStringFromCF(message)));
    messageBox(GuiMessage::Notice, level, qStringFromCF(header), qStringFromCF(message));
  }

  void showHelp(CFStringRef book, CFStringRef page, const char *file) {
    output_.line("help: " + hostQuote(hostStringFromCF(book)) + " " + hostQuote(hostStringFromCF(page)));
    if (!help_) {
      // A window of its own, blocked by no prompt; Escape closes it.
      help_ = new QTextBrowser();
      help_->resize(560, 480);
      HostDialog *dialog = app_.dialog();
      QPointer<PortView> front = dialog && views_.count(dialog->window()) ? views_[dialog->window()] : nullptr;
      help_->move(front ? front->pos() + QPoint(kHelpOffset, kHelpOffset) : centredOnScreen(help_->size()));
      help_->installEventFilter(new HelpKeys(help_.data()));
    }
    help_->setWindowTitle(guiHelpWindowTitle(app_.hostBundle(), qStringFromCF(book)));
    help_->setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(file)));
    help_->show();
    help_->raise();
    help_->activateWindow();
  }

  // What came of a press of Print that went through, as script mode says
  // it; a job that could not be sent or settings that could not be saved
  // in a message box too (the dialog stays open after the first).
  void report(const HostPrintReport &result) {
    hostWritePrintReport(output_, result);
    jobSent_ = result.jobSent;
    if (result.saveFailed) tell(GuiMessage::SettingsNotSaved, result.saveReason);
    if (result.jobFailed) tell(GuiMessage::JobRefused, result.jobReason);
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
  std::map<WindowRef, QPointer<PortView>> views_;
  WindowRef front_ = nullptr;  // the front window when the screen was last brought up to date
  QPointer<QTextBrowser> help_;
  ControlRef dragField_ = nullptr;  // the field a press started a drag in
  SInt32 dragAnchor_ = 0;
  QElapsedTimer lastDoubleClick_;  // for a triple click
  ControlRef doubleClickField_ = nullptr;
  HostPrinterLister *lister_ = nullptr;
  bool menuOpen_ = false;      // a popup's menu is open
  bool previewUp_ = false;     // the preview is over the dialog
  bool listingWaits_ = false;  // a listing came while one of these was, or while a modal window was up
  bool quitRequested_ = false;
  bool ended_ = false;
  bool jobSent_ = false;  // the last Print that went through sent a job
  int status_ = 0;
};

// Painted at the widget's device pixel ratio whatever the screen, so that
// text, frames and marks are sharp on a scaled screen too.
void PortView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  if (!run_.isShowing(window_) || backdrop_.isNull()) {
    painter.fillRect(rect(), QColor::fromRgba(kPlatformWindowBackground));
    return;
  }
  guiPaintWindow(painter, window_, backdrop_);
}

void PortView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) run_.mousePress(window_, event);
}

void PortView::mouseDoubleClickEvent(QMouseEvent *event) { run_.mouseDoubleClick(window_, event); }

void PortView::mouseMoveEvent(QMouseEvent *event) { run_.mouseMove(window_, event); }

void PortView::mouseReleaseEvent(QMouseEvent *) { run_.mouseRelease(); }

void PortView::keyPressEvent(QKeyEvent *event) { run_.keyPress(window_, event); }

void PortView::closeEvent(QCloseEvent *event) {
  // The model decides whether the window goes; sync() hides it when it has.
  event->ignore();
  run_.closeRequested(window_);
}

}  // namespace

ControlRef guiControlAt(WindowRef window, int x, int y) {
  std::vector<ControlRef> controls = hostWindowControls(window);
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    ControlRef control = *it;
    if (PlatformControlGetKind(control) == kPlatformUserPane) continue;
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
      return kPlatformReturnCharCode;
    case Qt::Key_Enter:
      return kPlatformEnterCharCode;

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
    case Qt::Key_Home:
      return kPlatformHomeCharCode;
    case Qt::Key_End:
      return kPlatformEndCharCode;
    case Qt::Key_Escape:
      return kPlatformEscapeCharCode;
    case Qt::Key_Space:
      return kPlatformSpaceCharCode;
    default:
      return 0;
  }
}

int hostRunGui(HostApp &app, HostOutput &output) { return hostRunGuiWith(app, output, nullptr); }

int hostRunGuiWith(HostApp &app, HostOutput &output, const HostGuiRunHooks *hooks) {
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  if (!hostDisplayNamed() && (!platform || !*platform)) {
    output.error(hostStatusText(HostStatus::GuiNeedsDisplay));
    return 1;
  }
  // Anything but these two is a slip: the desktop's font it is, and the
  // person is told.
  const char *font = std::getenv("PRINT_DIALOG_FONT");
  if (font && *font && std::strcmp(font, "fixed") != 0 && std::strcmp(font, "desktop") != 0)
    output.error(hostStatusText(HostStatus::FontNotKnown, {hostQuote(font)}));
  if (!guiEnsureApplication(GuiScreen::Display)) {
    output.error(hostStatusText(HostStatus::QtCannotStart));
    return 1;
  }
  QApplication::setQuitOnLastWindowClosed(false);
  int status = 0;
  {
    GuiRun run(app, output);
    run.install();
    QTimer ticker;
    if (hooks && hooks->tick) {
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        hooks->tick(hooks->data);
        run.afterInput();
      });
      ticker.start(1000);
    }
    if (hooks && hooks->first) hooks->first(hooks->data);
    run.afterInput();
    // The window is on the screen with the printer it opened on; the
    // others come from a thread, as the server answers, and again every
    // few seconds (a queue that comes or goes shows).  Not for the agent's
    // dialogs, whose printer is the held job's.
    HostPrinterLister lister;
    QObject receiver;
    if (!hooks && app.options().useCups && app.dialog() && app.dialog()->isOpen()) {
      run.setLister(&lister);
      lister.start(HostPrinterLister::kWindowInterval, [&receiver, &run] {
        QMetaObject::invokeMethod(
            &receiver, [&run] { run.takeListing(); }, Qt::QueuedConnection);
      });
    }
    if (app.dialog() && app.dialog()->isOpen()) QApplication::exec();
    lister.stop();
    run.setLister(nullptr);
    ticker.stop();
    status = run.status();
    run.uninstall();
  }
  // Views deleted later belong to windows that are gone; let them go now.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return status;
}
