/*
 * ToolkitInternal.h - the toolkit's model: windows, controls, menus, event
 * targets, handler registrations and events, and the helpers the toolkit's
 * sources share.
 *
 * Lifetimes: a window owns its top-level controls, a control owns the
 * controls it embeds and its popup menu.  Objects are reference counted so
 * that a dispatch (or a modal run) can keep what it works on alive while a
 * handler disposes of it; disposal marks an object dead, detaches it and
 * drops the owner's reference.  Every public entry point checks its
 * argument against the registries of live objects, so a NULL or disposed
 * reference does nothing.
 */
#ifndef PLATFORM_TOOLKIT_TOOLKITINTERNAL_H
#define PLATFORM_TOOLKIT_TOOLKITINTERNAL_H

#include <functional>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Controls.h"
#include "CoreFoundation/CFInternal.h"
#include "PlatformToolkit.h"

namespace toolkit {

struct RefCounted {
  int refs = 1;
  virtual ~RefCounted() = default;
};

inline void retain(RefCounted *object) {
  if (object) ++object->refs;
}
inline void release(RefCounted *object) {
  if (object && --object->refs == 0) delete object;
}

/* Holds a reference for the lifetime of a scope. */
class Keep {
public:
  explicit Keep(RefCounted *object) : object_(object) { retain(object_); }
  ~Keep() { release(object_); }
  Keep(const Keep &) = delete;
  Keep &operator=(const Keep &) = delete;

private:
  RefCounted *object_;
};

enum class ControlKind { UserPane, PopupButton, StaticText, EditText, RadioButton, CheckBox, PushButton };

}  // namespace toolkit

struct OpaqueEventTargetRef {
  enum Kind { Control, Window, Application } kind = Application;
  ControlRef control = nullptr;
  WindowRef window = nullptr;
  /* In installation order; each holds a reference.  Dispatch runs them
   * from the back. */
  std::vector<EventHandlerRef> handlers;
};

struct OpaqueEventHandlerRef : toolkit::RefCounted {
  EventTargetRef target = nullptr;
  EventHandlerUPP proc = nullptr;
  std::vector<EventTypeSpec> types;
  void *userData = nullptr;
  bool removed = false;
};

struct OpaqueEventRef {
  struct Param {
    EventParamType type;
    std::vector<UInt8> bytes;
  };
  int refs = 1;
  UInt32 eventClass = 0;
  UInt32 eventKind = 0;
  EventTime when = 0;
  std::map<EventParamName, Param> params;
};

struct OpaqueMenuRef : toolkit::RefCounted {
  struct Item {
    std::string text; /* UTF-8 */
    MenuItemAttributes attributes = 0;
    MenuCommand command = 0;
  };
  std::vector<Item> items;
};

struct OpaqueControlRef : toolkit::RefCounted {
  bool disposed = false;
  WindowRef window = nullptr;
  ControlRef embedder = nullptr;
  std::vector<ControlRef> embedded; /* owned, in embedding order */
  toolkit::ControlKind kind = toolkit::ControlKind::UserPane;
  ControlID id = {0, 0};
  SInt32 value = 0, minimum = 0, maximum = 0;
  Rect bounds = {0, 0, 0, 0};
  bool visible = true;
  bool enabled = true;
  std::string title; /* UTF-8: a button's title, a static text's text */
  /* Edit-text fields: valid UTF-8 text and a selection in byte offsets,
   * always on character boundaries. */
  std::string text;
  int selStart = 0, selEnd = 0;
  /* Which end of the selection moves with Shift and the arrows: the start
   * after a selection made backwards, else the end. */
  bool caretAtStart = false;
  bool password = false;
  ControlKeyFilterUPP filter = nullptr;
  ControlFontStyleRec font = {};
  MenuRef menu = nullptr; /* popup buttons; owned */
  UInt32 command = 0;     /* push buttons */
  std::map<std::pair<OSType, OSType>, std::vector<UInt8>> properties;
  OpaqueEventTargetRef target;
};

struct OpaqueWindowPtr : toolkit::RefCounted {
  bool disposed = false;
  bool visible = false;
  std::string title; /* UTF-8 */
  Rect bounds = {0, 0, 0, 0};
  std::vector<ControlRef> roots; /* owned top-level controls, in order */
  CGrafPtr port = nullptr;
  OpaqueEventTargetRef target;
  ControlRef defaultButton = nullptr;
  ControlRef cancelButton = nullptr;
  ControlRef focus = nullptr;
  unsigned long zOrder = 0; /* larger is nearer the front */
  int modalRuns = 0;        /* modal runs of this window that are on */
  bool quitRequested = false;
  ~OpaqueWindowPtr() override { PlatformPortDispose(port); }
};

struct OpaqueIBNibRef {
  CFDictionaryRef windows = nullptr; /* retained "Windows" dictionary */
  CFPropertyListRef plist = nullptr; /* the whole file, retained */
  CFDictionaryRef strings = nullptr; /* the language's table over a base nib, retained; or NULL */
};

struct OpaqueDialogPtr {
  AlertType type = 0;
  CFStringRef message = nullptr;
  CFStringRef explanation = nullptr;
};

namespace toolkit {

/* The process-wide toolkit state. */
struct State {
  std::unordered_set<ControlRef> controls;
  std::vector<WindowRef> windows; /* creation order */
  std::unordered_set<MenuRef> menus;
  std::unordered_set<EventHandlerRef> handlers;
  std::vector<WindowRef> modalStack; /* innermost last */
  OpaqueEventTargetRef applicationTarget;
  unsigned long zCounter = 0;
  PlatformControlPainter painter = nullptr;
  void *painterData = nullptr;
  /* While a paste runs, beeps are counted instead of sounded. */
  int beepHold = 0;
  int heldBeeps = 0;
  ~State();
};
State &state();

/* The object itself when it is live, else nullptr. */
ControlRef liveControl(ControlRef control);
WindowRef liveWindow(WindowRef window);
MenuRef liveMenu(MenuRef menu);

/* Marks the control's (or window's) port for repainting. */
void markDirty(ControlRef control);
void markDirty(WindowRef window);

/* Creates a hidden window with a port the size of the bounds' content. */
WindowRef createWindow(const std::string &title, const Rect &bounds);
/* Creates a control as the window's last top-level control, registered and
 * with the defaults of its kind. */
ControlRef createControl(WindowRef window, ControlKind kind, const Rect &bounds);
/* Disposes of a control and what it embeds, detaching it from its embedder
 * or window first. */
void disposeControl(ControlRef control);
/* Takes a control out of its embedder's (or window's) list; the caller
 * then holds the reference the list held. */
void detachControl(ControlRef control);
/* Moves a control (with what it embeds) to the end of container's list,
 * in container's window. */
void embedInto(ControlRef control, ControlRef container);
/* Disposes of every control of a window that is going away. */
void disposeWindowControls(WindowRef window);
/* Creates a popup menu, registered, owned by the caller. */
MenuRef createMenu();
void disposeMenu(MenuRef menu);

/* Calls fn on every control of the window, depth-first in creation order. */
void forEachControl(WindowRef window, const std::function<void(ControlRef)> &fn);
/* The control and every embedder are shown (their own flags). */
bool isShown(ControlRef control);
/* A person could give input to the control now. */
bool isReachable(ControlRef control);
/* The window is shown and not behind the window of a modal run. */
bool windowTakesInput(WindowRef window);

/* Removes every handler installed on target (it is going away). */
void removeAllHandlers(EventTargetRef target);
void initTarget(OpaqueEventTargetRef *target, ControlRef control, WindowRef window);
/* The dispatcher: runs the handlers along the chain from start and returns
 * the consuming handler's result, or eventNotHandledErr. */
OSStatus dispatchEvent(EventRef event, EventTargetRef start);
/* Sends a new event of class/kind with the control as its direct object
 * to the control's target; the dispatch's result. */
OSStatus sendControlEvent(ControlRef control, UInt32 eventClass, UInt32 eventKind);
/* Sends kEventProcessCommand with the command to target. */
OSStatus sendCommand(EventTargetRef target, UInt32 commandID, UInt32 attributes);

/* Draws one control into its window's port (user panes through their draw
 * event, others through the painter), the port current meanwhile. */
void drawControl(ControlRef control);

/* ---- Text (EditText.cpp) ---- */

/* The UTF-8 conversions are the core services' own (CFInternal.h):
 * PlatformUTF8Sanitize, PlatformCFStringGetCText and
 * PlatformCFStringCreateWithUTF8. */

/* The offset of the character boundary at or before (after) offset. */
size_t boundaryBefore(const std::string &text, size_t offset);
size_t boundaryAfter(const std::string &text, size_t offset);
size_t countCharacters(const std::string &text);
/* The text a person sees in a field: bullets for a concealing one. */
std::string fieldDisplayText(ControlRef field);
/* Replaces a field's text; the insertion point goes to its end. */
void setFieldText(ControlRef field, std::string text);
/* Sets the selection, clamped and snapped to character boundaries. */
void setFieldSelection(ControlRef field, long start, long end);
/* Offers the key of one character to the field's filter (a character
 * beyond U+FFFF as its leading surrogate); true when it passes. */
bool offerKeyToFilter(ControlRef field, UInt32 charCode);
/* Replaces the selection with utf8 text. */
void insertIntoField(ControlRef field, const std::string &utf8);
/* Moves the moving end of the selection to offset (a character boundary);
 * with extend the other end stays, else the selection collapses there. */
void moveCaret(ControlRef field, size_t offset, bool extend);
/* The moving end of the selection. */
size_t caretOffset(ControlRef field);

/* The checks of every field input call: errUnknownControl, paramErr for a
 * control that is no field, kPlatformUnreachableErr; noErr (Input.cpp). */
OSStatus checkField(ControlRef field);

/* ---- Keyboard (Keyboard.cpp) ---- */

/* The control kinds that take the keyboard focus, and whether this one can
 * now: shown and enabled, with its embedders. */
bool takesFocus(ControlRef control);
/* The next control after from (before it, for a negative direction) in the
 * window's reading order (top to bottom, left to right) that can take the
 * focus, wrapping around; from itself when no other can, NULL when none
 * can.  With from NULL the first (last). */
ControlRef nextFocus(WindowRef window, ControlRef from, int direction);
/* When the window's focused control can no longer take the focus (hidden,
 * disabled, in a hidden or disabled embedder, or going away), the focus
 * moves to the next control after it that can, or is cleared.  Asked when
 * the focus is looked at (GetKeyboardFocus, a key, a click's end), so that
 * a handler that disables and enables controls in turn moves it once, to
 * where it belongs when the handler is done. */
void focusLost(WindowRef window);
/* The key-up of one character to the window's target. */
void sendKeyUp(WindowRef window, UInt32 charCode);
/* A Unicode scalar value: what a key can carry. */
bool isCharacter(UInt32 codePoint);
bool isControlCharacter(UInt32 codePoint);

}  // namespace toolkit

#endif
