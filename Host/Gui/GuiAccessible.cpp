// Host/Gui/GuiAccessible.cpp - assistive technology's view of the window's
// controls (see GuiAccessible.h).
#include "GuiAccessible.h"

#include "GuiPainter.h"

#include <QAccessibleWidget>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HostPanes.h"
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

QString withoutColon(QString text) {
  // Trimmed first so that a colon followed by spaces is still found: "Copies: " becomes "Copies".
  // Only one colon is taken off.
  text = text.trimmed();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  return text;
}

bool isConcealed(ControlRef control) {
  return kindOf(control) == kPlatformEditText && PlatformIsPasswordField(control);
}

// A field's text as assistive technology reads it: a plain field's text,
// nothing of a concealing field's (not even its bullets).
QString fieldText(ControlRef field) {
  // Every other reader of field text goes through here, so for a concealing field the offsets,
  // counts and change events built on it see an empty string.
  if (kindOf(field) != kPlatformEditText || PlatformIsPasswordField(field)) return QString();
  return guiDisplayText(field);
}

// Byte offsets of a field's UTF-8 text and indexes of its UTF-16 text.
int indexOfByte(const QString &text, SInt32 byte) {
  // The toolkit counts bytes while Qt counts UTF-16 units. In "é1" the first letter takes two
  // bytes, so byte 2 is index 1. Offsets outside the text are clamped to its ends.
  QByteArray bytes = text.toUtf8();
  return static_cast<int>(QString::fromUtf8(bytes.left(qBound<SInt32>(0, byte, bytes.size()))).size());
}
SInt32 byteOfIndex(const QString &text, int index) {
  // The reverse of indexOfByte: in "é1" index 1 gives byte 2, the size of the UTF-8 form of what
  // stands before it.
  return static_cast<SInt32>(text.left(qBound(0, index, static_cast<int>(text.size()))).toUtf8().size());
}

// The field's selection as indexes of its text (start <= end); the
// insertion point is its end.
std::pair<int, int> fieldSelection(ControlRef field) {
  // For a concealing field this text is empty, so both ends clamp to 0 and the real selection is
  // not given away.
  QString text = fieldText(field);
  ControlEditTextSelectionRec selection = {0, 0};
  GetControlData(field, kControlEntireControlPart, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  int a = indexOfByte(text, selection.selStart), b = indexOfByte(text, selection.selEnd);
  return a <= b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// A popup's items that a person can see in its menu (hidden ones left out),
// as indexes from 1.
std::vector<SInt32> shownItems(ControlRef popup) {
  // Hidden items are skipped but the others keep their menu numbers: with item 2 of 3 hidden the
  // result is 1 and 3, so child index 1 means menu item 3. Callers must not mix the two
  // numberings.
  std::vector<SInt32> items;
  MenuRef menu = PlatformGetControlMenu(popup);
  if (!menu) return items;
  UInt16 count = CountMenuItems(menu);
  for (UInt16 item = 1; item <= count; ++item) {
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(menu, item, &attributes);
    if (!(attributes & kMenuItemAttrHidden)) items.push_back(item);
  }
  return items;
}

QString itemText(ControlRef popup, SInt32 item) {
  MenuRef menu = PlatformGetControlMenu(popup);
  // The copy belongs to this function, which releases it after its text has been taken; without a
  // menu there is nothing to copy.
  CFStringRef text = menu ? PlatformCopyMenuItemText(menu, static_cast<MenuItemIndex>(item)) : nullptr;
  QString result = qStringFromCF(text);
  if (text) CFRelease(text);
  return result;
}

// What a control's text interface reads: a field's text, a popup's
// chosen item.
QString readableText(ControlRef control) {
  PlatformControlKind kind = kindOf(control);
  if (kind == kPlatformEditText) return fieldText(control);
  if (kind == kPlatformPopupButton) return guiDisplayText(control);
  return QString();
}

// Interfaces never change a control themselves: what assistive technology asks for goes to this
// handler as a request. Until guiSetAccessibleActions sets one, requests are dropped.
std::function<void(ControlRef, const GuiAccessibleRequest &)> gActions;

void request(ControlRef control, GuiAccessibleRequest r) {
  if (gActions && control) gActions(control, r);
}

// What assistive technology was last told of a control.
struct Seen {
  // A snapshot made by seenNow. announce compares the stored one with a fresh one, so a change is
  // reported only if it shows in one of these fields.
  QString name, description;
  bool shown = false, enabled = false, checked = false;
  SInt32 value = 0;
  QString text;
  std::pair<int, int> selection = {0, 0};
};

struct WindowViews {
  // views and windows are inverses of each other and must be changed together: interfaces find
  // their widget through the first, the factory and ViewAccessible their window through the
  // second.
  std::map<WindowRef, QWidget *> views;
  std::map<QWidget *, WindowRef> windows;
  std::map<WindowRef, ControlRef> focus;  // what assistive technology was last told
  // Holds an entry for each exposed control of a window once guiAccessibleWindowChanged has run
  // for it, whether or not the control has an interface yet.
  std::map<ControlRef, Seen> seen;
  std::set<ControlRef> expanded;  // popups whose menu is open
};
WindowViews &registry() {
  static WindowViews r;
  return r;
}

// Each control's interface, and each popup item's, registered with
// QAccessible (which owns them).
std::map<ControlRef, QAccessible::Id> &interfaces() {
  // Maps to ids rather than pointers, because QAccessible deletes the object behind an id. Only
  // interfaceFor adds entries, so what an id yields can be cast to ControlAccessible.
  static std::map<ControlRef, QAccessible::Id> ids;
  return ids;
}
std::map<std::pair<ControlRef, SInt32>, QAccessible::Id> &itemInterfaces() {
  // Ordered by popup first, then by item, so a popup's items lie next to each other; forgetItems
  // relies on that to walk just one popup's range.
  static std::map<std::pair<ControlRef, SInt32>, QAccessible::Id> ids;
  return ids;
}

QAccessibleInterface *interfaceFor(ControlRef control);
QAccessibleInterface *itemInterfaceFor(ControlRef popup, SInt32 item);

class ControlAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleEditableTextInterface,
                          public QAccessibleTextInterface {
public:
  // The window is kept beside the control so that validity and geometry can be looked up in the
  // registry without asking the control for its owner.
  ControlAccessible(ControlRef control, WindowRef window) : control_(control), window_(window) {}
  void forget() { control_ = nullptr; }
  ControlRef control() const { return control_; }

  // Turns false when the control is forgotten or its window leaves the registry. The other methods
  // test this, directly or through isField and isPopup, before they read the control.
  bool isValid() const override { return control_ && registry().views.count(window_); }
  // Controls are not QObjects, so Qt cannot find their interfaces by object; that is why
  // interfaceFor registers them and keeps their ids.
  QObject *object() const override { return nullptr; }
  QWindow *window() const override {
    QWidget *view = viewOf();
    return view ? view->windowHandle() : nullptr;
  }
  QAccessibleInterface *parent() const override {
    QWidget *view = viewOf();
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
  }
  // A popup's children are the items of its menu.
  QAccessibleInterface *child(int index) const override {
    // The menu is read afresh at each call, so an index is good only until an item is shown or
    // hidden.
    std::vector<SInt32> items = isPopup() ? shownItems(control_) : std::vector<SInt32>();
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    return itemInterfaceFor(control_, items[static_cast<std::size_t>(index)]);
  }
  int childCount() const override { return isPopup() ? static_cast<int>(shownItems(control_).size()) : 0; }
  int indexOfChild(const QAccessibleInterface *child) const override {
    // Comparing pointers works because itemInterfaceFor hands out the same object for the same
    // popup and item for as long as it is registered.
    for (int i = 0, n = childCount(); i < n; ++i)
      if (this->child(i) == child) return i;
    return -1;
  }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return QString();
    if (t == QAccessible::Name) return guiAccessibleName(control_);
    if (t == QAccessible::Description) return guiControlDescription(control_);
    if (t != QAccessible::Value) return QString();
    // A concealing field's text is nobody's to hear, not even as bullets.
    return readableText(control_);
  }
  void setText(QAccessible::Text t, const QString &text) override {
    // Setting the value replaces the whole text as one edit; replaceText turns a concealing field
    // away.
    if (t == QAccessible::Value && isField()) replaceText(0, characterCount(), text);
  }

  QRect rect() const override { return globalRect(isValid() ? guiControlRect(control_) : QRect()); }

  QAccessible::Role role() const override {
    // An interface whose control is gone reports the plain Pane role instead of asking the control
    // for its kind.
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
    // The invalid flag is given alone, since the remaining states would have to be read from a
    // control that may be gone.
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    PlatformControlKind kind = kindOf(control_);
    state.invisible = !guiLooksShown(control_);
    state.disabled = !guiLooksEnabled(control_);
    bool focusable = kind != kPlatformStaticText && kind != kPlatformUserPane;
    // A control that cannot take the focus at this moment, hidden or disabled, is not offered as
    // focusable even if its kind could be.
    state.focusable = focusable && !state.invisible && !state.disabled;
    ControlRef focus = nullptr;
    GetKeyboardFocus(window_, &focus);
    state.focused = focus == control_;
    if (kind == kPlatformCheckBox || kind == kPlatformRadioButton) {
      state.checkable = true;
      state.checked = GetControl32BitValue(control_) != 0;
    }
    if (kind == kPlatformEditText) {
      state.editable = true;
      state.passwordEdit = PlatformIsPasswordField(control_);
      // A concealing field is marked as a password field and not as selectable, in keeping with
      // setSelection, which refuses it.
      state.selectableText = !state.passwordEdit;
    }
    if (kind == kPlatformPopupButton) {
      state.hasPopup = true;
      state.expandable = true;
      // The toolkit is not asked whether the menu is open; guiAccessiblePopupExpanded keeps this
      // set.
      state.expanded = registry().expanded.count(control_) != 0;
      state.collapsed = !state.expanded;
    }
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
    // Both directions come from guiLabelOf: a field or popup looks up its label, and a static text
    // searches the window for the controls that name it as theirs.
    if (match & QAccessible::Label) {
      if (ControlRef label = guiLabelOf(control_)) found.append({interfaceFor(label), QAccessible::Label});
    }
    if ((match & QAccessible::Labelled) && kindOf(control_) == kPlatformStaticText) {
      for (ControlRef other : hostWindowControls(window_))
        if (guiLabelOf(other) == control_) found.append({interfaceFor(other), QAccessible::Labelled});
    }
    return found;
  }

  void *interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface *>(this);
    // Popups offer their chosen item as readable text, but only fields also offer the editable
    // interface.
    if (type == QAccessible::TextInterface && (isField() || isPopup()))
      return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface && isField())
      return static_cast<QAccessibleEditableTextInterface *>(this);
    return nullptr;
  }

  QStringList actionNames() const override {
    // Doubles as the guard for doAction, which accepts only names listed here; a control that is
    // hidden or disabled between the query and the action is therefore left alone.
    if (!isValid() || !guiLooksEnabled(control_) || !guiLooksShown(control_)) return {};
    PlatformControlKind kind = kindOf(control_);
    if (kind == kPlatformPushButton || kind == kPlatformRadioButton) return {pressAction(), setFocusAction()};
    if (kind == kPlatformCheckBox) return {toggleAction(), setFocusAction()};
    if (kind == kPlatformPopupButton) return {showMenuAction(), setFocusAction()};
    if (kind == kPlatformEditText) return {setFocusAction()};
    return {};
  }
  void doAction(const QString &name) override {
    if (!actionNames().contains(name)) return;
    GuiAccessibleRequest r;
    // Press, toggle and show-menu all become one Press request; what a press means for the
    // control's kind is the handler's affair.
    r.action = name == setFocusAction() ? GuiAccessibleAction::Focus : GuiAccessibleAction::Press;
    request(control_, r);
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

  // ---- Text: a field's text (none of a concealing field's), a popup's item.
  void selection(int selectionIndex, int *startOffset, int *endOffset) const override {
    *startOffset = *endOffset = 0;
    // A field has at most one selection, index 0. An empty one counts as none, so both offsets
    // stay 0 for it.
    if (selectionIndex != 0 || !isField()) return;
    std::pair<int, int> s = fieldSelection(control_);
    if (s.first == s.second) return;
    *startOffset = s.first;
    *endOffset = s.second;
  }
  int selectionCount() const override {
    if (!isField()) return 0;
    std::pair<int, int> s = fieldSelection(control_);
    return s.first == s.second ? 0 : 1;
  }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    // Removing the selection collapses it onto its end: a selection from 2 to 5 becomes an
    // insertion point at 5, with the text untouched.
    if (selectionIndex == 0 && selectionCount() == 1) setCursorPosition(cursorPosition());
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    // A concealing field is refused because its text reads as empty here, so each offset would
    // turn into byte 0.
    if (selectionIndex != 0 || !isField() || isConcealed(control_)) return;
    QString text = fieldText(control_);
    GuiAccessibleRequest r;
    r.action = GuiAccessibleAction::Select;
    // Offsets arrive as UTF-16 indexes and leave as byte offsets, which the toolkit's selection
    // record uses; out-of-range ones are clamped to the text.
    r.start = byteOfIndex(text, startOffset);
    r.end = byteOfIndex(text, endOffset);
    request(control_, r);
  }
  int cursorPosition() const override { return isField() ? fieldSelection(control_).second : 0; }
  void setCursorPosition(int position) override {
    // Moving the insertion point is a selection whose two ends are equal.
    if (isField() && !isConcealed(control_)) setSelection(0, position, position);
  }
  QString text(int startOffset, int endOffset) const override {
    QString text = isValid() ? readableText(control_) : QString();
    startOffset = qBound(0, startOffset, static_cast<int>(text.size()));
    // A negative end means the end of the text. The end is bounded below by the start, so a
    // reversed pair gives an empty string: in "12345", 1 to 3 gives "23" and 3 to 1 gives nothing.
    endOffset =
        endOffset < 0 ? static_cast<int>(text.size()) : qBound(startOffset, endOffset, static_cast<int>(text.size()));
    return text.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return isValid() ? static_cast<int>(readableText(control_).size()) : 0; }
  QRect characterRect(int offset) const override {
    if (!isField() || isConcealed(control_)) return QRect();
    return globalRect(guiFieldCharacterRect(control_, offset));
  }
  int offsetAtPoint(const QPoint &point) const override {
    QWidget *view = viewOf();
    if (!isField() || isConcealed(control_) || !view) return -1;
    QPoint local = view->mapFromGlobal(point);
    // A point outside the control gives -1 rather than the nearest character.
    if (!guiControlRect(control_).contains(local)) return -1;
    // The hit is found as a byte offset from the horizontal position and then turned into an index
    // of the UTF-16 text.
    return indexOfByte(fieldText(control_), guiFieldOffsetAt(control_, local.x()));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int *startOffset, int *endOffset) const override {
    *startOffset = *endOffset = offset;
    return QString();
  }

  // ---- Editable text: every insertion goes through the field's key
  // filter, as a paste does.  A concealing field, whose text assistive
  // technology does not read, takes insertions at its insertion point.
  void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
  void insertText(int offset, const QString &text) override {
    if (isField() && isConcealed(control_)) {
      GuiAccessibleRequest r;
      r.action = GuiAccessibleAction::Edit;
      // Both ends at -1 stand for the field's present selection; an index from the caller could
      // not be converted, since the text is not readable here.
      r.start = r.end = -1;  // the field's own selection
      r.text = text.toStdString();
      // An empty insertion is dropped, as it would otherwise go out as an edit that replaces the
      // selection with nothing.
      if (!r.text.empty()) request(control_, r);
      return;
    }
    replaceText(offset, offset, text);
  }
  // The common path of deleting, inserting and setting the value: a deletion passes empty text, an
  // insertion equal offsets. The offsets may come in either order and are sorted before they are
  // converted to bytes.
  void replaceText(int startOffset, int endOffset, const QString &text) override {
    if (!isField() || isConcealed(control_)) return;
    QString now = fieldText(control_);
    GuiAccessibleRequest r;
    r.action = GuiAccessibleAction::Edit;
    r.start = byteOfIndex(now, qMin(startOffset, endOffset));
    r.end = byteOfIndex(now, qMax(startOffset, endOffset));
    r.text = text.toStdString();
    request(control_, r);
  }

private:
  bool isField() const { return isValid() && kindOf(control_) == kPlatformEditText; }
  bool isPopup() const { return isValid() && kindOf(control_) == kPlatformPopupButton; }
  QWidget *viewOf() const {
    auto it = registry().views.find(window_);
    return it == registry().views.end() ? nullptr : it->second;
  }
  QRect globalRect(const QRect &local) const {
    QWidget *view = viewOf();
    // A null rectangle must stay null, so that a missing control or character does not appear as a
    // spot at the window's corner.
    if (!view || local.isNull()) return QRect();
    return QRect(view->mapToGlobal(local.topLeft()), local.size());
  }

  ControlRef control_;
  WindowRef window_;
};

// One item of a popup's menu: its text, chosen or not; choosing it is a
// person's choice in the menu.
class ItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  ItemAccessible(ControlRef popup, SInt32 item) : popup_(popup), item_(item) {}
  void forget() { popup_ = nullptr; }

  bool isValid() const override {
    // Needs the popup's own entry in interfaces(), which forgetControl removes, and an item still
    // visible in the menu; an item hidden since then makes its interface invalid.
    if (!popup_ || !interfaces().count(popup_) || kindOf(popup_) != kPlatformPopupButton) return false;
    std::vector<SInt32> items = shownItems(popup_);
    return std::find(items.begin(), items.end(), item_) != items.end();
  }
  QObject *object() const override { return nullptr; }
  QWindow *window() const override { return parent() ? parent()->window() : nullptr; }
  QAccessibleInterface *parent() const override { return popup_ ? interfaceFor(popup_) : nullptr; }
  QAccessibleInterface *child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface *) const override { return -1; }
  QAccessibleInterface *childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && isValid() ? itemText(popup_, item_) : QString();
  }
  void setText(QAccessible::Text, const QString &) override {}
  // A menu item has no place of its own in the window, so it reports the popup's rectangle.
  QRect rect() const override { return parent() ? parent()->rect() : QRect(); }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(PlatformGetControlMenu(popup_), static_cast<MenuItemIndex>(item_), &attributes);
    state.invisible = !guiLooksShown(popup_);
    state.disabled = !guiLooksEnabled(popup_) || (attributes & kMenuItemAttrDisabled);
    state.checkable = true;
    state.selectable = true;
    // A popup's value is the menu number of its chosen item, counted from 1 as item_ is, so the
    // two compare directly.
    state.checked = state.selected = GetControl32BitValue(popup_) == item_;
    return state;
  }
  void *interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
  }
  QStringList actionNames() const override {
    return isValid() && !state().disabled && !state().invisible ? QStringList{pressAction()} : QStringList();
  }
  void doAction(const QString &name) override {
    if (!actionNames().contains(name)) return;
    GuiAccessibleRequest r;
    r.action = GuiAccessibleAction::Choose;
    // Carries the menu number, not the child index; the two differ once an item before it is
    // hidden.
    r.item = item_;
    request(popup_, r);
  }
  QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
  ControlRef popup_;
  SInt32 item_;
};

QAccessibleInterface *interfaceFor(ControlRef control) {
  auto &ids = interfaces();
  auto it = ids.find(control);
  // Returning the registered object keeps a control's interface the same across calls, which the
  // pointer comparisons in indexOfChild depend on.
  if (it != ids.end()) return QAccessible::accessibleInterface(it->second);
  auto *iface = new ControlAccessible(control, GetControlOwner(control));
  // Registration hands the object to QAccessible; from here on it may be deleted only through its
  // id, as forgetControl does.
  ids[control] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

QAccessibleInterface *itemInterfaceFor(ControlRef popup, SInt32 item) {
  auto &ids = itemInterfaces();
  auto it = ids.find({popup, item});
  if (it != ids.end()) return QAccessible::accessibleInterface(it->second);
  auto *iface = new ItemAccessible(popup, item);
  // Owned by QAccessible like the control's interface, but under a key of popup and item number,
  // so forgetItems can drop single items.
  ids[{popup, item}] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

// The controls a view exposes: all but the panes that hold them.
std::vector<ControlRef> exposedControls(WindowRef window) {
  std::vector<ControlRef> exposed;
  for (ControlRef control : hostWindowControls(window))
    if (kindOf(control) != kPlatformUserPane) exposed.push_back(control);
  return exposed;
}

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
    // Looking for a child may create interfaces for the controls before it, since interfaceFor
    // makes those not asked for yet.
    for (std::size_t i = 0; i < controls.size(); ++i)
      if (interfaceFor(controls[i]) == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface *childAt(int x, int y) const override {
    QWidget *view = widget();
    QPoint local = view->mapFromGlobal(QPoint(x, y));
    std::vector<ControlRef> controls = exposedControls(windowRef());
    // Goes from the last control to the first, so where bounds overlap the later one in the
    // window's list wins. Right and bottom edges are outside, so adjoining controls do not share a
    // pixel.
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
    // The window's description is made of its loose texts, those that label no control, which
    // would otherwise not be tied to anything.
    if (t == QAccessible::Description) return guiAccessibleDescription(windowRef());
    return QAccessibleWidget::text(t);
  }

private:
  WindowRef windowRef() const {
    auto it = registry().windows.find(widget());
    return it == registry().windows.end() ? nullptr : it->second;
  }
};

QAccessibleInterface *factory(const QString &, QObject *object) {
  QWidget *widget = qobject_cast<QWidget *>(object);
  // Only widgets entered in the registry are served; for others null lets Qt go on to its own
  // interfaces. A view must therefore be registered before it is first asked for.
  if (widget && registry().windows.count(widget)) return new ViewAccessible(widget);
  return nullptr;
}

void forgetItems(ControlRef popup, bool all) {
  // With all set the list stays empty and every item of the popup goes; otherwise only items no
  // longer visible in the menu do.
  std::vector<SInt32> items = all ? std::vector<SInt32>() : shownItems(popup);
  auto &ids = itemInterfaces();
  // The smallest possible item number finds the start of this popup's range, and the walk ends at
  // the first entry of another popup.
  for (auto it = ids.lower_bound({popup, INT32_MIN}); it != ids.end() && it->first.first == popup;) {
    if (all || std::find(items.begin(), items.end(), it->first.second) == items.end()) {
      // The interface is emptied before it is deleted, so it already counts as invalid while
      // QAccessible disposes of it.
      if (auto *iface = static_cast<ItemAccessible *>(QAccessible::accessibleInterface(it->second))) iface->forget();
      QAccessible::deleteAccessibleInterface(it->second);
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
}

// The items go first, while the popup's own entry still exists. The map entry is erased last
// because each step before reads its key or id; the caller must have moved its own iterator on
// already.
void forgetControl(std::map<ControlRef, QAccessible::Id>::iterator it) {
  forgetItems(it->first, true);
  registry().seen.erase(it->first);
  registry().expanded.erase(it->first);
  if (auto *iface = static_cast<ControlAccessible *>(QAccessible::accessibleInterface(it->second))) iface->forget();
  QAccessible::deleteAccessibleInterface(it->second);
  interfaces().erase(it);
}

// Reads through the same helpers the interfaces answer with, so an event is sent only for a
// difference that a client would also find by asking.
Seen seenNow(ControlRef control) {
  Seen seen;
  seen.name = guiAccessibleName(control);
  seen.description = guiControlDescription(control);
  seen.shown = guiLooksShown(control);
  seen.enabled = guiLooksEnabled(control);
  seen.value = GetControl32BitValue(control);
  seen.checked = seen.value != 0;
  seen.text = readableText(control);
  // Only fields have a selection to read; other kinds keep 0 and 0, which never differ.
  if (kindOf(control) == kPlatformEditText) seen.selection = fieldSelection(control);
  return seen;
}

void send(QAccessibleEvent &event) { QAccessible::updateAccessibility(&event); }

// The event names the state that changed, not its new value: the flag set by mark means "this one
// flipped", and the client reads the value from state().
void sendState(QAccessibleInterface *iface, void (*mark)(QAccessible::State &)) {
  QAccessible::State changed;
  mark(changed);
  QAccessibleStateChangeEvent event(iface, changed);
  send(event);
}

// A text that went from before to after: what was removed and inserted,
// at the first index where they differ.
void sendTextChange(QAccessibleInterface *iface, const QString &before, const QString &after) {
  int prefix = 0;
  int shorter = static_cast<int>(qMin(before.size(), after.size()));
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  // The common ending is limited to what the common beginning left over, or the two could overlap.
  // "12" to "132" has one character in common at each end and sends an insertion of "3" at 1; "aa"
  // to "aaa" has prefix 2, suffix 0 and an insertion at 2.
  int suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
  QString removed = before.mid(prefix, before.size() - prefix - suffix);
  QString inserted = after.mid(prefix, after.size() - prefix - suffix);
  // At least one of the two is non-empty, because announce calls this only for texts that differ.
  if (removed.isEmpty()) {
    QAccessibleTextInsertEvent event(iface, prefix, inserted);
    send(event);
  } else if (inserted.isEmpty()) {
    QAccessibleTextRemoveEvent event(iface, prefix, removed);
    send(event);
  } else {
    QAccessibleTextUpdateEvent event(iface, prefix, removed, inserted);
    send(event);
  }
}

// Tells assistive technology how the control changed since it last saw it:
// one event per change, each state on its own (AT-SPI takes one state per
// event).
void announce(ControlRef control, const Seen &before, const Seen &now) {
  QAccessibleInterface *iface = interfaceFor(control);
  PlatformControlKind kind = kindOf(control);
  if (before.shown != now.shown) {
    QAccessibleEvent event(iface, now.shown ? QAccessible::ObjectShow : QAccessible::ObjectHide);
    send(event);
  }
  // Sent for both directions, enabled and disabled; the flag only says that the disabled state
  // flipped.
  if (before.enabled != now.enabled) sendState(iface, [](QAccessible::State &s) { s.disabled = true; });
  if ((kind == kPlatformCheckBox || kind == kPlatformRadioButton) && before.checked != now.checked)
    sendState(iface, [](QAccessible::State &s) { s.checked = true; });
  if (before.name != now.name) {
    QAccessibleEvent event(iface, QAccessible::NameChanged);
    send(event);
  }
  if (before.description != now.description) {
    QAccessibleEvent event(iface, QAccessible::DescriptionChanged);
    send(event);
  }
  if (kind == kPlatformPopupButton && before.value != now.value) {
    // A popup's value is announced as the text of its chosen item, not as the item number.
    QAccessibleValueChangeEvent event(iface, now.text);
    send(event);
  }
  // Comes before the selection events, so the client knows the new text when it receives offsets
  // into it.
  if ((kind == kPlatformPopupButton || kind == kPlatformEditText) && before.text != now.text)
    sendTextChange(iface, before.text, now.text);
  if (kind == kPlatformEditText && before.selection != now.selection) {
    // A selection event is sent when there was a selection or is one now. An insertion point that
    // merely moves, say from 3 to 4, sends the cursor event alone.
    if (before.selection.first != before.selection.second || now.selection.first != now.selection.second) {
      QAccessibleTextSelectionEvent event(iface, now.selection.first, now.selection.second);
      send(event);
    }
    if (before.selection.second != now.selection.second || before.text != now.text) {
      QAccessibleTextCursorEvent event(iface, now.selection.second);
      send(event);
    }
  }
}

}  // namespace

// Replaces the handler set before; an empty function makes requests be dropped again.
void guiSetAccessibleActions(std::function<void(ControlRef, const GuiAccessibleRequest &)> handler) {
  gActions = std::move(handler);
}

void guiAccessibleWindowChanged(QWidget *view, WindowRef window) {
  // Qt keeps each factory it is given in a list, so installing happens once for the run and not at
  // each change.
  static bool installed = false;
  if (!installed) {
    QAccessible::installFactory(factory);
    installed = true;
  }
  WindowViews &r = registry();
  // Entered before anything below runs, because the factory and isValid recognise a view and its
  // controls by these entries.
  r.views[window] = view;
  r.windows[view] = window;
  // Interfaces of controls that went (a pane replaced by another
  // printer's) go too, and those of items a popup no longer shows.
  std::vector<ControlRef> controls = hostWindowControls(window);
  for (auto it = interfaces().begin(); it != interfaces().end();) {
    auto *iface = static_cast<ControlAccessible *>(QAccessible::accessibleInterface(it->second));
    // Other windows' controls are skipped, since the list at hand covers only this window.
    bool gone = !iface || (GetControlOwner(it->first) == window &&
                           std::find(controls.begin(), controls.end(), it->first) == controls.end());
    if (gone) {
      // The iterator moves on before the call, as forgetControl erases the entry it is given.
      forgetControl(it++);
    } else {
      if (GetControlOwner(it->first) == window) forgetItems(it->first, false);
      ++it;
    }
  }
  bool active = QAccessible::isActive();
  for (ControlRef control : exposedControls(window)) {
    Seen now = seenNow(control);
    auto seen = r.seen.find(control);
    if (seen == r.seen.end()) {
      // A control met for the first time is only recorded: there is no earlier state to compare,
      // so it causes no events.
      r.seen.emplace(control, std::move(now));
      continue;
    }
    if (active) announce(control, seen->second, now);
    // Updated even when nobody listens, so that assistive technology started later is not told of
    // old changes. It must follow announce, which still needs the earlier snapshot.
    seen->second = std::move(now);
  }
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  // The focus event is sent only when the focus moved since the last call, and not for a pane,
  // which exposedControls leaves out of the tree.
  if (active && focus && r.focus[window] != focus && kindOf(focus) != kPlatformUserPane) {
    QAccessibleEvent event(interfaceFor(focus), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
  r.focus[window] = focus;
}

void guiAccessiblePopupExpanded(ControlRef popup, bool expanded) {
  WindowViews &r = registry();
  // Repeated reports of the same state stop here, so each opening or closing sends at most one
  // event.
  if (kindOf(popup) != kPlatformPopupButton || (r.expanded.count(popup) != 0) == expanded) return;
  if (expanded)
    r.expanded.insert(popup);
  else
    r.expanded.erase(popup);
  // The set is updated even without a listener, so state() answers correctly later; the event
  // itself needs a registered window.
  if (QAccessible::isActive() && r.views.count(GetControlOwner(popup)))
    sendState(interfaceFor(popup), [](QAccessible::State &s) { s.expanded = true; });
}

void guiAccessibleWindowGone(WindowRef window) {
  WindowViews &r = registry();
  auto it = r.views.find(window);
  // A window that was never registered, or has already gone, has nothing to take down.
  if (it == r.views.end()) return;
  // The view is read from the entry here, so this must come before the entry itself is erased.
  r.windows.erase(it->second);
  r.views.erase(it);
  r.focus.erase(window);
  for (auto c = interfaces().begin(); c != interfaces().end();) {
    auto *iface = static_cast<ControlAccessible *>(QAccessible::accessibleInterface(c->second));
    if (!iface || !iface->control() || GetControlOwner(c->first) == window || !GetControlOwner(c->first))
      forgetControl(c++);
    else
      ++c;
  }
}

QString guiAccessibleDescription(WindowRef window) {
  QStringList texts;
  for (ControlRef control : hostWindowControls(window)) {
    if (kindOf(control) != kPlatformStaticText || !guiLooksShown(control)) continue;
    bool labels = false;
    for (ControlRef other : hostWindowControls(window)) labels = labels || guiLabelOf(other) == control;
    // A text that labels a field or popup is already read as that control's name; only the
    // remaining ones, such as messages, are gathered.
    if (!labels) texts.append(guiDisplayText(control).trimmed());
  }
  // Blank texts are removed before joining so that they leave no double spaces.
  texts.removeAll(QString());
  return texts.join(QLatin1Char(' '));
}

namespace {

// The nearest static text at the left of field on its row, else right
// above it, among the shown texts or the hidden ones.
ControlRef labelAmong(ControlRef control, const Rect &field, bool shownTexts) {
  ControlRef best = nullptr;
  // Larger than any gap between controls, so the first candidate is taken.
  int bestGap = 1 << 20;
  bool bestBeside = false;
  for (ControlRef other : hostWindowControls(GetControlOwner(control))) {
    if (kindOf(other) != kPlatformStaticText || guiLooksShown(other) != shownTexts) continue;
    Rect text = boundsOf(other);
    int middle = (text.top + text.bottom) / 2;
    // Beside means the text ends at most 4 units into the field and its vertical middle lies
    // within the field's height. For a field with left 100 a text may end at 104, which gives a
    // gap of -4.
    bool beside = text.right <= field.left + 4 && middle >= field.top && middle <= field.bottom;
    // Above allows an overlap of 2 units and a distance of up to 24, and the text must start near
    // the field's left edge or before it and reach past that edge. A text ending 30 units higher
    // is no label.
    bool above = !beside && text.bottom <= field.top + 2 && field.top - text.bottom <= 24 &&
                 text.left <= field.left + 8 && text.right > field.left;
    if (!beside && !above) continue;
    int gap = beside ? field.left - text.right : field.top - text.bottom;
    // A label beside the control wins over one above it.
    if ((beside && !bestBeside) || ((beside == bestBeside) && gap < bestGap)) {
      // On equal gaps the text met first stays, as only a smaller gap replaces it.
      best = other;
      bestGap = gap;
      bestBeside = beside;
    }
  }
  return best;
}

}  // namespace

ControlRef guiLabelOf(ControlRef control) {
  PlatformControlKind kind = kindOf(control);
  // Other kinds get no label, which also keeps a static text from being labelled by its neighbour.
  if (kind != kPlatformEditText && kind != kPlatformPopupButton) return nullptr;
  Rect field = boundsOf(control);
  // A shown control's label is a shown text; a hidden control's is a
  // hidden text where there is one (the text shown and hidden with it),
  // not the label of the control shown in its place.
  bool shown = guiLooksShown(control);
  // Pass 0 looks among hidden texts and pass 1 among shown ones. A shown control starts at 1 and
  // so tries only shown texts; a hidden one tries both, hidden first.
  for (int pass = shown ? 1 : 0; pass < 2; ++pass)
    if (ControlRef label = labelAmong(control, field, pass == 1)) return label;
  return nullptr;
}

QString guiControlDescription(ControlRef control) {
  UInt32 size = 0;
  // Asked with no room, it gives the size alone.
  GetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, 0, &size, nullptr);
  // No size means that the control carries no description, and an empty string is returned.
  if (!size) return QString();
  std::string bytes(size, '\0');
  // The buffer has exactly the size asked for above; its bytes are UTF-8 and are decoded by
  // length, without counting on a closing zero.
  GetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, size, &size, &bytes[0]);
  return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

QString guiAccessibleName(ControlRef control) {
  PlatformControlKind kind = kindOf(control);
  CFStringRef title = PlatformCopyControlTitle(control);
  QString name = qStringFromCF(title);
  if (title) CFRelease(title);
  // The control's own title wins; the neighbouring label serves only controls without one, which
  // through guiLabelOf means fields and popups.
  if (name.isEmpty()) {
    if (ControlRef label = guiLabelOf(control)) {
      CFStringRef text = PlatformCopyControlDisplayText(label);
      name = qStringFromCF(text);
      if (text) CFRelease(text);
    }
  }
  // A static text keeps its colon, being read as it stands; as the name of a field or popup the
  // same "Copies:" becomes "Copies".
  return kind == kPlatformStaticText ? name.trimmed() : withoutColon(name);
}
