// The toolkit's registries of live objects, control creation and disposal,
// and the questions every input path asks: is a control shown, can a
// person reach it.

#include <algorithm>

#include "ToolkitInternal.h"

namespace toolkit {

State::~State() {
  // Handlers left on the application target at exit.
  removeAllHandlers(&applicationTarget);
}

State &state() {
  static State s;
  return s;
}

ControlRef liveControl(ControlRef control) {
  if (!control) return nullptr;
  auto &controls = state().controls;
  return controls.count(control) ? control : nullptr;
}

WindowRef liveWindow(WindowRef window) {
  if (!window) return nullptr;
  auto &windows = state().windows;
  return std::find(windows.begin(), windows.end(), window) != windows.end() ? window : nullptr;
}

MenuRef liveMenu(MenuRef menu) {
  if (!menu) return nullptr;
  return state().menus.count(menu) ? menu : nullptr;
}

void markDirty(WindowRef window) {
  if (window && window->port) PlatformPortSetDirty(window->port, true);
}

void markDirty(ControlRef control) {
  if (control) markDirty(control->window);
}

ControlRef createControl(WindowRef window, ControlKind kind, const Rect &bounds) {
  auto *control = new OpaqueControlRef;
  control->window = window;
  control->kind = kind;
  control->bounds = bounds;
  if (kind == ControlKind::CheckBox || kind == ControlKind::RadioButton) control->maximum = 1;
  initTarget(&control->target, control, nullptr);
  window->roots.push_back(control);
  state().controls.insert(control);
  markDirty(window);
  return control;
}

MenuRef createMenu() {
  auto *menu = new OpaqueMenuRef;
  state().menus.insert(menu);
  return menu;
}

void disposeMenu(MenuRef menu) {
  if (!liveMenu(menu)) return;
  state().menus.erase(menu);
  release(menu);
}

// Marks a detached subtree dead, bottom up, and drops the owner's
// references.  Windows forget any role the controls had in them.
static void disposeSubtree(ControlRef control) {
  std::vector<ControlRef> children;
  children.swap(control->embedded);
  for (ControlRef child : children) disposeSubtree(child);
  control->disposed = true;
  removeAllHandlers(&control->target);
  state().controls.erase(control);
  if (WindowRef window = control->window) {
    if (window->focus == control) window->focus = nullptr;
    if (window->defaultButton == control) window->defaultButton = nullptr;
    if (window->cancelButton == control) window->cancelButton = nullptr;
  }
  disposeMenu(control->menu);
  control->menu = nullptr;
  control->embedder = nullptr;
  release(control);
}

void detachControl(ControlRef control) {
  std::vector<ControlRef> &list = control->embedder ? control->embedder->embedded : control->window->roots;
  list.erase(std::remove(list.begin(), list.end(), control), list.end());
  control->embedder = nullptr;
}

void disposeControl(ControlRef control) {
  if (!liveControl(control)) return;
  markDirty(control);
  // A focus inside what goes moves on first, as for a hidden control.
  if (WindowRef window = control->window) {
    bool inside = false;
    for (ControlRef c = window->focus; c && !inside; c = c->embedder) inside = c == control;
    if (inside) {
      control->visible = false;
      focusLost(window);
    }
  }
  detachControl(control);
  disposeSubtree(control);
}

void disposeWindowControls(WindowRef window) {
  std::vector<ControlRef> roots;
  roots.swap(window->roots);
  for (ControlRef control : roots) disposeSubtree(control);
}

static void visit(ControlRef control, const std::function<void(ControlRef)> &fn) {
  fn(control);
  // A copy: fn must not see a list that changes under it.
  std::vector<ControlRef> children = control->embedded;
  for (ControlRef child : children) visit(child, fn);
}

void forEachControl(WindowRef window, const std::function<void(ControlRef)> &fn) {
  if (!window) return;
  std::vector<ControlRef> roots = window->roots;
  for (ControlRef control : roots) visit(control, fn);
}

bool isShown(ControlRef control) {
  for (ControlRef c = control; c; c = c->embedder)
    if (!c->visible) return false;
  return control != nullptr;
}

bool windowTakesInput(WindowRef window) {
  if (!liveWindow(window) || !window->visible) return false;
  const auto &modal = state().modalStack;
  return modal.empty() || modal.back() == window;
}

bool isReachable(ControlRef control) {
  if (!liveControl(control) || !windowTakesInput(control->window)) return false;
  for (ControlRef c = control; c; c = c->embedder)
    if (!c->visible || !c->enabled) return false;
  return true;
}

}  // namespace toolkit
