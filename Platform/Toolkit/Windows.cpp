// Windows: creation and disposal, showing and ordering, ports, default and
// cancel buttons, titles, and the host's view of them.

#include <algorithm>

#include "ToolkitInternal.h"

using toolkit::liveControl;
using toolkit::liveWindow;
using toolkit::state;

namespace toolkit {

WindowRef createWindow(const std::string &title, const Rect &bounds) {
  auto *window = new OpaqueWindowPtr;
  window->title = title;
  window->bounds = bounds;
  // An inverted rectangle gives an empty port: left 10 and right 5 make -5, which is raised to 0
  // before the cast.
  window->port = PlatformPortCreate(SInt16(std::max(0, bounds.right - bounds.left)),
                                    SInt16(std::max(0, bounds.bottom - bounds.top)));
  initTarget(&window->target, nullptr, window);
  state().windows.push_back(window);
  return window;
}

}  // namespace toolkit

PLATFORM_API OSStatus CreateNewWindow(WindowClass, WindowAttributes, const Rect *bounds, WindowRef *outWindow) {
  // Clearing the result before the checks means a failed call never leaves a stale window behind.
  if (outWindow) *outWindow = nullptr;
  if (!bounds || !outWindow) return paramErr;
  *outWindow = toolkit::createWindow(std::string(), *bounds);
  return noErr;
}

PLATFORM_API void DisposeWindow(WindowRef window) {
  if (!liveWindow(window)) return;
  auto &windows = state().windows;
  // erase needs a real element, so this relies on the live check above and on createWindow having
  // listed the window.
  windows.erase(std::find(windows.begin(), windows.end(), window));
  auto &modal = state().modalStack;
  auto it = std::find(modal.rbegin(), modal.rend(), window);
  // A reverse iterator's base() lies one element past what it points at, hence the extra step.
  // With A, B, C on the stack and B found, it.base() is C and next(it).base() is B.
  if (it != modal.rend()) modal.erase(std::next(it).base());
  // Marked disposed before the teardown, while the struct is still allocated. The release comes
  // last because the calls before it still use the window.
  window->disposed = true;
  window->visible = false;
  toolkit::disposeWindowControls(window);
  toolkit::removeAllHandlers(&window->target);
  toolkit::release(window);
}

PLATFORM_API void ShowWindow(WindowRef window) {
  if (!liveWindow(window)) return;
  window->visible = true;
  // The counter only grows here, so showing a window that is already visible also raises it above
  // the others.
  window->zOrder = ++state().zCounter;
  toolkit::markDirty(window);
}

PLATFORM_API void HideWindow(WindowRef window) {
  if (!liveWindow(window)) return;
  window->visible = false;
  toolkit::markDirty(window);
}

PLATFORM_API Boolean IsWindowVisible(WindowRef window) { return liveWindow(window) && window->visible; }

PLATFORM_API CGrafPtr GetWindowPort(WindowRef window) { return liveWindow(window) ? window->port : nullptr; }

PLATFORM_API OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef *outControl) {
  if (outControl) *outControl = nullptr;
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  *outControl = inWindow->defaultButton;
  return inWindow->defaultButton ? noErr : errUnknownControl;
}

PLATFORM_API OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl) {
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  // NULL passes and clears the default button; a control of another window is refused.
  if (inControl && (!liveControl(inControl) || inControl->window != inWindow)) return errUnknownControl;
  inWindow->defaultButton = inControl;
  toolkit::markDirty(inWindow);
  return noErr;
}

PLATFORM_API OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef *outControl) {
  if (outControl) *outControl = nullptr;
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  if (!outControl) return paramErr;
  *outControl = inWindow->cancelButton;
  return inWindow->cancelButton ? noErr : errUnknownControl;
}

PLATFORM_API OSStatus CopyWindowTitleAsCFString(WindowRef inWindow, CFStringRef *outString) {
  if (outString) *outString = nullptr;
  if (!liveWindow(inWindow)) return errInvalidWindowRef;
  if (!outString) return paramErr;
  *outString = PlatformCFStringCreateWithUTF8(inWindow->title);
  return *outString ? noErr : memFullErr;
}

PLATFORM_API WindowRef PlatformGetFrontWindow(void) {
  const auto &modal = state().modalStack;
  // A visible innermost modal window wins whatever its zOrder. If it is hidden, the search below
  // covers all windows and gives outer modal ones no preference.
  if (!modal.empty() && modal.back()->visible) return modal.back();
  WindowRef front = nullptr;
  for (WindowRef window : state().windows)
    if (window->visible && (!front || window->zOrder > front->zOrder)) front = window;
  return front;
}

PLATFORM_API ItemCount PlatformGetWindows(WindowRef *out, ItemCount max) {
  const auto &windows = state().windows;
  // Fills at most max entries, in creation order, yet the total is returned: five windows with max
  // 3 write three and return 5. A NULL out just asks for the count.
  for (ItemCount i = 0; out && i < max && i < windows.size(); ++i) out[i] = windows[i];
  return windows.size();
}

PLATFORM_API SInt16 PlatformWindowGetWidth(WindowRef window) {
  SInt16 width = 0;
  // The size comes from the port, not from bounds, and stays 0 for a window that is not live.
  if (liveWindow(window)) PlatformPortGetPixels(window->port, &width, nullptr);
  return width;
}

PLATFORM_API SInt16 PlatformWindowGetHeight(WindowRef window) {
  SInt16 height = 0;
  if (liveWindow(window)) PlatformPortGetPixels(window->port, nullptr, &height);
  return height;
}
