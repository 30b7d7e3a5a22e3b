// Drawing controls into their window's port: user panes through their
// draw event, standard controls through the painter the renderer installs.

#include "ToolkitInternal.h"

using toolkit::state;

namespace toolkit {

void drawControl(ControlRef control) {
  WindowRef window = control->window;
  if (!window || !window->port) return;
  Keep keepControl(control);
  Keep keepWindow(window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window->port);
  if (control->kind == ControlKind::UserPane)
    sendControlEvent(control, kEventClassControl, kEventControlDraw);
  else if (state().painter)
    state().painter(control, window->port, state().painterData);
  // The port saved may have gone with a window disposed of meanwhile.
  GrafPtr now = nullptr;
  GetPort(&now);
  if (now == window->port || now == nullptr) SetPort(saved);
}

}  // namespace toolkit

PLATFORM_API void Draw1Control(ControlRef theControl) {
  if (!toolkit::liveControl(theControl) || !toolkit::isShown(theControl)) return;
  toolkit::drawControl(theControl);
}

PLATFORM_API void PlatformSetControlPainter(PlatformControlPainter painter, void *userData) {
  state().painter = painter;
  state().painterData = painter ? userData : nullptr;
}

PLATFORM_API void PlatformDrawWindow(WindowRef window) {
  if (!toolkit::liveWindow(window)) return;
  toolkit::Keep keep(window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window->port);
  Rect all;
  GetPortBounds(window->port, &all);
  EraseRect(&all);
  SetPort(saved);
  std::vector<ControlRef> controls;
  toolkit::forEachControl(window, [&](ControlRef c) { controls.push_back(c); });
  for (ControlRef c : controls) toolkit::retain(c);
  for (ControlRef c : controls)
    if (!c->disposed && !window->disposed && toolkit::isShown(c)) toolkit::drawControl(c);
  for (ControlRef c : controls) toolkit::release(c);
}
