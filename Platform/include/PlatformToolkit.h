/*
 * PlatformToolkit.h - the host's side of the control toolkit: input as
 * model-level events, introspection for showing the model, and painting.
 *
 * Script mode and the GUI both drive the model only through these calls.
 * Input to a control a person could not reach is refused with
 * kPlatformUnreachableErr and changes nothing: a control that is hidden or
 * disabled, or inside a hidden or disabled embedder; a control whose
 * window is not shown, or is behind the window of a modal run; a hidden or
 * out-of-range menu item.
 */
#ifndef PLATFORM_PLATFORMTOOLKIT_H
#define PLATFORM_PLATFORMTOOLKIT_H

#include "Controls.h"

PLATFORM_EXTERN_C_BEGIN

enum {
  kPlatformUnreachableErr = -30600,
  /* Copy or cut from a field that conceals its text: nothing is given. */
  kPlatformConcealedErr = -30601
};

/* Modifier keys held with a key (the toolkit's EventModifiers bits). */
enum { kPlatformShiftModifier = 0x0200, kPlatformControlModifier = 0x1000 };

/* ---- Input ------------------------------------------------------------ */

/* A click: the standard value change first (a check box toggles, a radio
 * button turns on, an edit-text field takes the focus), then the
 * kEventControlHit dispatch, whose final status is returned
 * (eventNotHandledErr when no handler consumed it).  A push button with a
 * command whose hit was not consumed then sends kEventProcessCommand to
 * its own target.  errUnknownControl for NULL. */
PLATFORM_API OSStatus PlatformClickControl(ControlRef control);
/* Chooses item (from 1) of a popup button: sets the value, then the hit
 * dispatch as for a click.  paramErr for a control that is no popup. */
PLATFORM_API OSStatus PlatformChoosePopupItem(ControlRef popup, SInt32 item);
/* A key to the window, as its standard window handling takes it (a dialog
 * manager's): charCode is one character, a Unicode code point, with the
 * modifier keys held.
 * - Tab moves the keyboard focus to the next control in the window's order
 *   (depth-first creation order) that takes the focus: a field, popup,
 *   push button, check box or radio button that is shown and enabled, with
 *   its embedders; Shift+Tab to the one before; both wrap around.  With no
 *   focus, Tab goes to the first such control, Shift+Tab to the last.
 * - Escape clicks the window's cancel button.  Return and Enter click the
 *   focused push button, check box or radio button, else the default
 *   button.  Space clicks the focused push button, check box or radio
 *   button.  (A button that is not reachable is not clicked.)
 * - In a focused popup, Up and Left choose the item before, Down and Right
 *   the one after, Home the first, End the last (hidden and disabled items
 *   left out, no wrapping); a character chooses the next item whose text
 *   starts with it (ASCII letters in either case), wrapping around, or
 *   beeps.  Each choice is PlatformChoosePopupItem.
 * - In a focused field: the field's filter sees the keys aimed at its text
 *   (characters, backspace 8, delete 127, left 28, right 29) first, and a
 *   key it passes is applied: a character replaces the selection,
 *   backspace and delete remove it or the character before or after the
 *   insertion point, left and right move it (collapsing a selection); with
 *   Shift, left and right extend the selection from its anchor.  Home and
 *   End move to the start and the end (with Shift, extend), Control+A
 *   selects everything: these only select and never reach the filter, and
 *   neither do Tab, Return, Enter and Escape.
 * A key-up (kEventRawKeyUp) follows every key.  noErr when the key was
 * acted on (a key the filter refused included), eventNotHandledErr when
 * nothing in the window acts on it (a host may then, e.g. open a focused
 * popup's menu on Space); kPlatformUnreachableErr when the window does not
 * take input; paramErr for a charCode that is no character.  When the
 * focused control becomes hidden or disabled (or goes away), the focus
 * moves on to the next control that takes it, as for Tab. */
PLATFORM_API OSStatus PlatformWindowKey(WindowRef window, UInt32 charCode, UInt32 modifiers);
/* One key in an edit-text field: the field takes the focus, then the key
 * goes to its window (PlatformWindowKey), and the window gets a
 * kEventRawKeyUp either way.  charCode is one character, a Unicode code
 * point: a character beyond U+FFFF is one key, which its filter sees as the
 * character's leading surrogate (see ControlKeyFilterProcPtr) and the
 * field inserts whole; the key-up's kEventParamKeyUnicodes holds the
 * character's UTF-16 form (two units for such a character).  A host that
 * has text as UTF-16 pairs its surrogates into one key.  noErr whether the
 * filter passed the key or not; paramErr for a control that is no
 * edit-text field and for a charCode that is no character (a surrogate,
 * or past U+10FFFF). */
PLATFORM_API OSStatus PlatformFieldKey(ControlRef field, UInt32 charCode, UInt32 modifiers);
/* PlatformFieldKey without modifiers. */
PLATFORM_API OSStatus PlatformKey(ControlRef field, UInt32 charCode);
/* The window's close box: clicks its cancel button.  eventNotHandledErr
 * when it has none that can be clicked (the host decides);
 * kPlatformUnreachableErr when the window does not take input. */
PLATFORM_API OSStatus PlatformCloseWindow(WindowRef window);
/* Copies the field's selection into *outText (a new string the caller
 * releases; "" for an empty selection).  A field that conceals its text
 * copies nothing: it beeps, *outText is NULL and the status is
 * kPlatformConcealedErr. */
PLATFORM_API OSStatus PlatformCopySelection(ControlRef field, CFStringRef *outText);
/* Copies as PlatformCopySelection, then deletes the selection as the delete
 * key does (the filter sees it; a key-up follows). */
PLATFORM_API OSStatus PlatformCutSelection(ControlRef field, CFStringRef *outText);
/* The field takes the focus and selects the word at byte offset (a run of
 * letters, digits, underscores and characters beyond ASCII; else the run of
 * blanks or of other punctuation there); a concealing field selects all of
 * its text, whose words nobody can see. */
PLATFORM_API OSStatus PlatformSelectWord(ControlRef field, SInt32 offset);
/* Pastes UTF-8 text over the selection: each character is offered to the
 * key filter in turn (the text pasted so far included), refused ones are
 * dropped; the filter's beeps are collapsed into one beep at the end when
 * something was dropped; one key-up goes to the window.  Control
 * characters are not pasted. */
PLATFORM_API OSStatus PlatformPaste(ControlRef field, const char *utf8);
/* Selects bytes start to end of the field's text, clamped to the text and
 * snapped to character boundaries (start down, end up). */
PLATFORM_API OSStatus PlatformSelect(ControlRef field, SInt32 start, SInt32 end);
/* Sends kEventProcessCommand with commandID to the window; the dispatch's
 * status.  kPlatformUnreachableErr when the window does not take input. */
PLATFORM_API OSStatus PlatformSendCommand(WindowRef window, UInt32 commandID);
/* The topmost shown window (the innermost modal one while a modal run is
 * on); NULL when none is shown.  Borrowed. */
PLATFORM_API WindowRef PlatformGetFrontWindow(void);
PLATFORM_API Boolean PlatformIsControlReachable(ControlRef control);

/* ---- Nibs ------------------------------------------------------------- */

/* Opens a nib file by path, for hosts whose nibs live outside a bundle;
 * the statuses of CreateNibReferenceWithCFBundle. */
PLATFORM_API OSStatus PlatformCreateNibReferenceFromFile(const char *path, IBNibRef *outNibRef);
/* The same, with a language's strings table over the nib's texts (and
 * places), keyed by object as NIB_FORMAT.md says; a NULL stringsPath, or a
 * table that is missing or does not parse, leaves the nib's own. */
PLATFORM_API OSStatus PlatformCreateNibReferenceFromFiles(const char *nibPath, const char *stringsPath,
                                                          IBNibRef *outNibRef);

/* ---- Introspection ------------------------------------------------------ */

/* The kinds of control a nib builds. */
typedef enum PlatformControlKind {
  kPlatformNoControl = 0, /* NULL, or a control that is gone */
  kPlatformUserPane,
  kPlatformPopupButton,
  kPlatformStaticText,
  kPlatformEditText,
  kPlatformRadioButton,
  kPlatformCheckBox,
  kPlatformPushButton
} PlatformControlKind;

/* The control's kind; kPlatformNoControl for NULL. */
PLATFORM_API PlatformControlKind PlatformControlGetKind(ControlRef control);
/* The kind's name for output: "userPane", "popupButton", "staticText",
 * "editText", "radioButton", "checkBox" or "pushButton"; "" for NULL.
 * Static storage. */
PLATFORM_API const char *PlatformControlKindName(ControlRef control);
/* What a person sees (a new string the caller releases): a field's text, a
 * concealing field's bullets (one per character), a popup's chosen item, a
 * button's or static text's title; "" for a user pane; NULL for NULL. */
PLATFORM_API CFStringRef PlatformCopyControlDisplayText(ControlRef control);
/* The control's own title (a new string the caller releases): a button's
 * or static text's title, or the label a popup button draws at its left;
 * NULL when the control has none (an edit-text field's text is no title)
 * or for NULL. */
PLATFORM_API CFStringRef PlatformCopyControlTitle(ControlRef control);
/* Every control of the window, depth-first in creation order (an embedder
 * before what it embeds).  Fills at most max entries of out (out may be
 * NULL when max is 0) and returns the total count. */
PLATFORM_API ItemCount PlatformWindowGetControls(WindowRef window, ControlRef *out, ItemCount max);
/* The control that embeds this one (borrowed); NULL at the top level. */
PLATFORM_API ControlRef PlatformGetControlEmbedder(ControlRef control);
/* The item's text, a new string the caller releases; NULL out of range. */
PLATFORM_API CFStringRef PlatformCopyMenuItemText(MenuRef menu, MenuItemIndex index);
/* The popup button's menu (borrowed); NULL for other kinds. */
PLATFORM_API MenuRef PlatformGetControlMenu(ControlRef control);
/* The push button's command ID; 0 when none. */
PLATFORM_API UInt32 PlatformGetControlCommand(ControlRef control);
/* True for an edit-text field that conceals its text. */
PLATFORM_API Boolean PlatformIsPasswordField(ControlRef control);
/* Content size of the window's port; 0 for NULL. */
PLATFORM_API SInt16 PlatformWindowGetWidth(WindowRef window);
PLATFORM_API SInt16 PlatformWindowGetHeight(WindowRef window);
/* Every window that exists, in creation order; as for the controls. */
PLATFORM_API ItemCount PlatformGetWindows(WindowRef *out, ItemCount max);

/* ---- Painting ----------------------------------------------------------- */

/* Paints one standard control (not a user pane) into port, which is the
 * current port while it runs. */
typedef void (*PlatformControlPainter)(ControlRef control, CGrafPtr port, void *userData);
/* Installs the painter of standard controls; NULL removes it (then only
 * user panes draw). */
PLATFORM_API void PlatformSetControlPainter(PlatformControlPainter painter, void *userData);
/* Erases the window's whole port and draws every control that is seen, in
 * depth-first creation order: user panes through kEventControlDraw (with
 * the window's port current), other kinds through the painter.  The
 * previous current port is restored afterwards. */
PLATFORM_API void PlatformDrawWindow(WindowRef window);

PLATFORM_EXTERN_C_END

#endif
