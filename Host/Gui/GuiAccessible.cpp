// Host/Gui/GuiAccessible.cpp - assistive technology's view of the window's
// controls (see GuiAccessible.h).
#include "GuiAccessible.h"

#include "GuiPainter.h"

#include <QAccessibleWidget>
#include <QWindow>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HostText.h"
#include "HostOutput.h"
#include "PlatformToolkit.h"

namespace {

QString qStringFromCF(CFStringRef string) { return QString::fromStdString(hostStringFromCF(string)); }

PlatformControlKind kindOf(ControlRef control) { return PlatformControlGetKind(control); }

Rect boundsOf(ControlRef control) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  return bounds;
}

// Surrounding blanks go first, so "Printer: " ends in its colon and becomes "Printer". Only one
// colon is dropped: "Name::" becomes "Name:".
QString withoutColon(QString text) {
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text;
}

// Carries out what assistive technology asks for. While it is empty, doAction() does nothing.
std::function<void(ControlRef, GuiAccessibleAction)> gActions;
// views and windows are the same pairing looked up from either side, so an entry must be added to
// or removed from both together. A window missing from views makes all its controls' interfaces
// invalid.
struct WindowViews {
  std::map<WindowRef, QWidget *> views;
  std::map<QWidget *, WindowRef> windows;
  std::map<WindowRef, ControlRef> focus;  // what assistive technology was last told
};
WindowViews &registry() {
  static WindowViews r;
  return r;
}

class ControlAccessible;
// Each control's interface, registered with QAccessible (which owns it).
std::map<ControlRef, QAccessible::Id> &interfaces() {
  static std::map<ControlRef, QAccessible::Id> ids;
  return ids;
}

QAccessibleInterface *interfaceFor(ControlRef control);

// What assistive technology sees of one control: a leaf without children whose parent is the
// view's interface. The controls are not QObjects, so object() is null and everything is asked of
// the control at the moment of the call. An interface can still be queried when its control or
// window has gone, hence the isValid() checks before control_ is used.
class ControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  ControlAccessible(ControlRef control, WindowRef window) : control_(control), window_(window) {}
  void forget() { control_ = nullptr; }
  ControlRef control() const { return control_; }

  // Turns false in two ways: forget() clears the control, or guiAccessibleWindowGone() takes the
  // window out of the registry.
  bool isValid() const override { return control_ && registry().views.count(window_); }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override {
    QWidget *view = viewOf();
    return view ? view->windowHandle() : nullptr;
  }
  QAccessibleInterface *parent() const override {
    QWidget *view = viewOf();
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
  }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    if (t == QAccessible::Name) return guiAccessibleName(control_);
    if (t != QAccessible::Value) return QString();
    PlatformControlKind kind = kindOf(control_);
    // A concealing field's text is nobody's to hear, not even as bullets.
    if (kind == kPlatformEditText && PlatformIsPasswordField(control_)) return QString();
    if (kind != kPlatformEditText && kind != kPlatformPopupButton) return QString();
    CFStringRef shown = PlatformCopyControlDisplayText(control_);
    QString value = qStringFromCF(shown);
    if (shown) CFRelease(shown);
    return value;
  }
  void setText(QAccessible::Text, const QString &) override {}

  QRect rect() const override {
    QWidget *view = viewOf();
    if (!isValid() || !view) return QRect();
    Rect b = boundsOf(control_);
    // Control bounds are relative to the view, so only the corner is mapped to the screen. The
    // size is a plain difference: left 20 and right 100 give a width of 80.
    return QRect(view->mapToGlobal(QPoint(b.left, b.top)), QSize(b.right - b.left, b.bottom - b.top));
  }

  QAccessible::Role role() const override {
    // An invalid interface counts as no control and so falls through to Pane.
    PlatformControlKind kind = isValid() ? kindOf(control_) : kPlatformNoControl;
    if (kind == kPlatformPushButton) return QAccessible::Button;
    if (kind == kPlatformCheckBox) return QAccessible::CheckBox;
    if (kind == kPlatformRadioButton) return QAccessible::RadioButton;
    if (kind == kPlatformPopupButton) return QAccessible::ComboBox;
    if (kind == kPlatformEditText) return QAccessible::EditableText;
    if (kind == kPlatformStaticText) return QAccessible::StaticText;
    return QAccessible::Pane;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    PlatformControlKind kind = kindOf(control_);
    state.invisible = !guiLooksShown(control_);
    state.disabled = !guiLooksEnabled(control_);
    bool focusable = kind != kPlatformStaticText && kind != kPlatformUserPane;
    state.focusable = focusable && !state.invisible && !state.disabled;
    // Starts as null, which can't equal control_ here, so a window without a focus reports no
    // control as focused. The default button below is compared the same way.
    ControlRef focus = nullptr;
    GetKeyboardFocus(window_, &focus);
    state.focused = focus == control_;
    if (kind == kPlatformCheckBox || kind == kPlatformRadioButton) {
      state.checkable = true;
      // Any value but 0 counts as checked, so 2 does as well as 1.
      state.checked = GetControl32BitValue(control_) != 0;
    }
    if (kind == kPlatformEditText) {
      state.editable = true;
      state.passwordEdit = PlatformIsPasswordField(control_);
    }
    if (kind == kPlatformPopupButton) state.hasPopup = true;
    if (kind == kPlatformPushButton) {
      ControlRef defaultButton = nullptr;
      GetWindowDefaultButton(window_, &defaultButton);
      state.defaultButton = defaultButton == control_;
    }
    return state;
  }

  QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>> found;
    if (!isValid()) return found;
    // match is a set of flags, so both directions may be asked for in one call. This one goes from
    // a field to the text that labels it.
    if (match & QAccessible::Label) {
      if (ControlRef label = guiLabelOf(control_)) found.append({interfaceFor(label), QAccessible::Label});
    }
    if ((match & QAccessible::Labelled) && kindOf(control_) == kPlatformStaticText) {
      // The reverse direction has no table of its own: each control of the window is asked for its
      // label, and each of those questions scans the window again. One text may label several
      // controls, so the search doesn't stop at the first.
      for (ControlRef other : hostWindowControls(window_))
        if (guiLabelOf(other) == control_) found.append({interfaceFor(other), QAccessible::Labelled});
    }
    return found;
  }

  void *interface_cast(QAccessible::InterfaceType type) override {
    // The result travels as a void pointer, so it must already point at the action base. With two
    // base classes, that is not the same address as the object itself.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
  }

  // An empty list also serves as the refusal in doAction(), so a disabled or hidden control can be
  // neither listed with actions nor acted upon.
  QStringList actionNames() const override {
    if (!isValid() || !guiLooksEnabled(control_) || !guiLooksShown(control_)) return {};
    PlatformControlKind kind = kindOf(control_);
    if (kind == kPlatformPushButton || kind == kPlatformRadioButton) return {pressAction(), setFocusAction()};
    if (kind == kPlatformCheckBox) return {toggleAction(), setFocusAction()};
    if (kind == kPlatformPopupButton) return {showMenuAction(), setFocusAction()};
    if (kind == kPlatformEditText) return {setFocusAction()};
    return {};
  }
  void doAction(const QString &name) override {
    // Checked again at the time of the action, since the control may have been disabled or hidden
    // after its actions were listed.
    if (!gActions || !actionNames().contains(name)) return;
    // Press, toggle and show menu all arrive at the handler as Press; only the focus action is
    // told apart.
    gActions(control_, name == setFocusAction() ? GuiAccessibleAction::Focus : GuiAccessibleAction::Press);
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
  QWidget *viewOf() const {
    auto it = registry().views.find(window_);
    return it == registry().views.end() ? nullptr : it->second;
  }

  ControlRef control_;
  WindowRef window_;
};

// Creates the interface on first request and returns the same object from then on.
// ViewAccessible::indexOfChild() relies on this, because it compares pointers.
QAccessibleInterface *interfaceFor(ControlRef control) {
  auto &ids = interfaces();
  auto it = ids.find(control);
  if (it != ids.end()) return QAccessible::accessibleInterface(it->second);
  auto *iface = new ControlAccessible(control, GetControlOwner(control));
  ids[control] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

// The controls a view exposes: all but the panes that hold them.
std::vector<ControlRef> exposedControls(WindowRef window) {
  std::vector<ControlRef> exposed;
  for (ControlRef control : hostWindowControls(window))
    if (kindOf(control) != kPlatformUserPane) exposed.push_back(control);
  return exposed;
}

// The window as a dialog whose children are its controls. The list of children is built anew on
// every call, so an index holds only until the window's controls change.
class ViewAccessible : public QAccessibleWidget {
public:
  explicit ViewAccessible(QWidget *view) : QAccessibleWidget(view, QAccessible::Dialog) {}

  int childCount() const override { return static_cast<int>(exposedControls(windowRef()).size()); }
  QAccessibleInterface *child(int index) const override {
    std::vector<ControlRef> controls = exposedControls(windowRef());
    if (index < 0 || index >= static_cast<int>(controls.size())) return nullptr;
    return interfaceFor(controls[static_cast<std::size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface *child) const override {
    std::vector<ControlRef> controls = exposedControls(windowRef());
    for (std::size_t i = 0; i < controls.size(); ++i)
      if (interfaceFor(controls[i]) == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    QWidget *view = widget();
    QPoint local = view->mapFromGlobal(QPoint(x, y));
    std::vector<ControlRef> controls = exposedControls(windowRef());
    // Searched from the last control to the first, so where two overlap the later one is found.
    // Right and bottom edges are outside: left 10 and right 30 take in x from 10 to 29.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
      Rect b = boundsOf(*it);
      if (guiLooksShown(*it) && local.x() >= b.left && local.x() < b.right && local.y() >= b.top &&
          local.y() < b.bottom)
        return interfaceFor(*it);
    }
    return nullptr;
  }
  QAccessibleInterface *focusChild() const override {
    ControlRef focus = nullptr;
    GetKeyboardFocus(windowRef(), &focus);
    return focus ? interfaceFor(focus) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->windowTitle();
    return QAccessibleWidget::text(t);
  }

private:
  WindowRef windowRef() const {
    auto it = registry().windows.find(widget());
    return it == registry().windows.end() ? nullptr : it->second;
  }
};

// Answers only for views already entered in the registry; null leaves other widgets to Qt's
// remaining factories.
QAccessibleInterface *factory(const QString &, QObject *object) {
  QWidget *widget = qobject_cast<QWidget *>(object);
  if (widget && registry().windows.count(widget)) return new ViewAccessible(widget);
  return nullptr;
}

// The map entry goes last because it holds the id needed for the two steps before it. The iterator
// is invalid afterwards, so callers must have moved theirs on already.
void forgetControl(std::map<ControlRef, QAccessible::Id>::iterator it) {
  if (auto *iface = static_cast<ControlAccessible *>(QAccessible::accessibleInterface(it->second))) iface->forget();
  QAccessible::deleteAccessibleInterface(it->second);
  interfaces().erase(it);
}

}  // namespace

void guiSetAccessibleActions(std::function<void(ControlRef, GuiAccessibleAction)> handler) {
  gActions = std::move(handler);
}

// Brings the accessible side in line with the window: registers the pair, drops interfaces of
// vanished controls, then announces a moved focus. Registration comes first because a new
// interface is valid only once its window is in the registry.
void guiAccessibleWindowChanged(QWidget *view, WindowRef window) {
  static bool installed = false;
  if (!installed) {
    QAccessible::installFactory(factory);
    installed = true;
  }
  WindowViews &r = registry();
  r.views[window] = view;
  r.windows[view] = window;
  // Interfaces of controls that went (a pane replaced by another
  // printer's) go too.
  std::vector<ControlRef> controls = hostWindowControls(window);
  for (auto it = interfaces().begin(); it != interfaces().end();) {
    auto *iface = static_cast<ControlAccessible *>(QAccessible::accessibleInterface(it->second));
    // Only this window's controls are measured against its list; those of other windows would be
    // missing from it and must be kept.
    bool gone = !iface || (GetControlOwner(it->first) == window &&
                           std::find(controls.begin(), controls.end(), it->first) == controls.end());
    // The iterator steps forward before forgetControl() erases the entry it pointed to; the map's
    // other iterators stay valid.
    if (gone)
      forgetControl(it++);
    else
      ++it;
  }
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  // A window seen for the first time has null recorded here, so its initial focus counts as a
  // change.
  if (QAccessible::isActive() && focus && r.focus[window] != focus && kindOf(focus) != kPlatformUserPane) {
    QAccessibleEvent event(interfaceFor(focus), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
  // Recorded even when no event went out, so the next call compares with the focus as it is now.
  r.focus[window] = focus;
}

void guiAccessibleWindowGone(WindowRef window) {
  WindowViews &r = registry();
  auto it = r.views.find(window);
  // A window never registered, or already gone, is left alone, so a second call does nothing.
  if (it == r.views.end()) return;
  // The view is read through the iterator, so this must precede erasing that entry from views.
  r.windows.erase(it->second);
  r.views.erase(it);
  r.focus.erase(window);
  for (auto c = interfaces().begin(); c != interfaces().end();) {
    auto *iface = static_cast<ControlAccessible *>(QAccessible::accessibleInterface(c->second));
    // Controls that no longer have an owner are dropped along with those of this window.
    if (!iface || !iface->control() || GetControlOwner(c->first) == window || !GetControlOwner(c->first))
      forgetControl(c++);
    else
      ++c;
  }
}

// Finds a field's or pop-up's label purely by position, among the static texts shown in its
// window; other kinds get null. With a field at left 100, top 50, bottom 70, a text ending at 90
// with its middle at 60 is beside it with a gap of 10. A text whose bottom is 46 and which starts
// at 100 is above it with a gap of 4. The first wins despite its larger gap.
ControlRef guiLabelOf(ControlRef control) {
  PlatformControlKind kind = kindOf(control);
  if (kind != kPlatformEditText && kind != kPlatformPopupButton) return nullptr;
  Rect field = boundsOf(control);
  ControlRef best = nullptr;
  int bestGap = 1 << 20;
  bool bestBeside = false;
  for (ControlRef other : hostWindowControls(GetControlOwner(control))) {
    if (kindOf(other) != kPlatformStaticText || !guiLooksShown(other)) continue;
    Rect text = boundsOf(other);
    int middle = (text.top + text.bottom) / 2;
    // The few units of slack here and below admit a text that slightly overlaps the field, so a
    // gap can be negative.
    bool beside = text.right <= field.left + 4 && middle >= field.top && middle <= field.bottom;
    bool above = !beside && text.bottom <= field.top + 2 && field.top - text.bottom <= 24 &&
                 text.left <= field.left + 8 && text.right > field.left;
    if (!beside && !above) continue;
    int gap = beside ? field.left - text.right : field.top - text.bottom;
    // A label beside the control wins over one above it.
    if ((beside && !bestBeside) || ((beside == bestBeside) && gap < bestGap)) {
      best = other;
      bestGap = gap;
      bestBeside = beside;
    }
  }
  return best;
}

// The control's own title comes first, then the text of its label. A check box or button without a
// title gets an empty name, since guiLabelOf() finds labels only for fields and pop-ups.
QString guiAccessibleName(ControlRef control) {
  PlatformControlKind kind = kindOf(control);
  CFStringRef title = PlatformCopyControlTitle(control);
  QString name = qStringFromCF(title);
  if (title) CFRelease(title);
  if (name.isEmpty()) {
    if (ControlRef label = guiLabelOf(control)) {
      CFStringRef text = PlatformCopyControlDisplayText(label);
      name = qStringFromCF(text);
      if (text) CFRelease(text);
    }
  }
  // A static text keeps its colon because it is read as shown: "Copies:" stays so, while the field
  // it labels is named "Copies".
  return kind == kPlatformStaticText ? name.trimmed() : withoutColon(name);
}
