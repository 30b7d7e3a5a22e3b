/*
 * Controls.h - the control toolkit: controls, windows and nibs, menus,
 * keyboard focus, application-modal runs, standard alerts, SysBeep and
 * PLstrcmp.
 *
 * The toolkit is a headless model.  Every window owns its controls and a
 * drawing port the size of its content; control bounds are in window
 * coordinates.  Controls carry their own shown and enabled flags; a
 * control is seen by a person only while it and every control that embeds
 * it are shown.  Every operation on a NULL (or disposed) control, window
 * or menu does nothing and, where it returns a status, returns an error.
 * State changes mark the window's port dirty; painting is left to
 * Draw1Control, PlatformDrawWindow and the renderer.
 */
#ifndef PLATFORM_CONTROLS_H
#define PLATFORM_CONTROLS_H

#include "CarbonEvents.h"
#include "CoreFoundation.h"
#include "QuickDraw.h"

PLATFORM_EXTERN_C_BEGIN

#ifndef PLATFORM_RGBCOLOR_DEFINED
#define PLATFORM_RGBCOLOR_DEFINED
typedef struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
} RGBColor;
#endif

typedef struct OpaqueIBNibRef *IBNibRef;
typedef struct OpaqueDialogPtr *DialogRef;
typedef SInt16 ControlPartCode;
typedef SInt16 ControlKeyFilterResult;
typedef UInt32 MenuItemAttributes;
typedef UInt32 MenuCommand;
typedef SInt16 AlertType;
typedef SInt16 DialogItemIndex;

typedef struct ControlID {
  OSType signature;
  SInt32 id;
} ControlID;

typedef struct ControlEditTextSelectionRec {
  SInt16 selStart;
  SInt16 selEnd;
} ControlEditTextSelectionRec;

typedef struct ControlFontStyleRec {
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;
  RGBColor foreColor;
  RGBColor backColor;
} ControlFontStyleRec;

/* A key filter sees every key offered to an edit-text field before the
 * field acts on it; it returns kControlKeyFilterPassKey or ...BlockKey.
 * *charCode is the key's character; a character beyond U+FFFF, typed or
 * pasted, is one key whose *charCode is its leading surrogate (0xD800 to
 * 0xDBFF), and the field inserts the whole character when it passes. */
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef theControl, SInt16 *keyCode, SInt16 *charCode,
                                                          EventModifiers *modifiers);
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
enum { kControlKeyFilterBlockKey = 0, kControlKeyFilterPassKey = 1 };

/* Character codes of the keys a window and its controls act on, as a key
 * filter sees them in *charCode. */
enum {
  kPlatformHomeCharCode = 1,
  kPlatformEnterCharCode = 3,
  kPlatformEndCharCode = 4,
  kPlatformBackspaceCharCode = 8,
  kPlatformTabCharCode = 9,
  kPlatformPageUpCharCode = 11,
  kPlatformPageDownCharCode = 12,
  kPlatformReturnCharCode = 13,
  kPlatformLeftArrowCharCode = 28,
  kPlatformRightArrowCharCode = 29,
  kPlatformUpArrowCharCode = 30,
  kPlatformDownArrowCharCode = 31,
  kPlatformEscapeCharCode = 27,
  kPlatformSpaceCharCode = 32,
  kPlatformDeleteCharCode = 127
};

struct EventRecord;
typedef Boolean (*ModalFilterProcPtr)(DialogRef theDialog, struct EventRecord *theEvent, DialogItemIndex *itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

/* Optional settings of a standard alert; the toolkit reads none of them. */
typedef struct AlertStdCFStringAlertParamRec {
  UInt32 version;
  Boolean movable;
  Boolean helpButton;
  CFStringRef defaultText;
  CFStringRef cancelText;
  CFStringRef otherText;
  SInt16 defaultButton;
  SInt16 cancelButton;
  UInt16 position;
  UInt32 flags;
} AlertStdCFStringAlertParamRec;

/* Control parts. */
enum {
  kControlNoPart = 0,
  kControlEntireControlPart = 0,
  kControlFocusNoPart = 0,
  kControlFocusNextPart = -1,
  kControlFocusPrevPart = -2
};

/* Control data tags (four-character codes). */
enum {
  kControlEditTextTextTag = 0x74657874,             /* 'text' bytes, UTF-8 */
  kControlStaticTextTextTag = 0x74657874,           /* 'text' */
  kControlEditTextPasswordTag = 0x70617373,         /* 'pass' bytes of a concealing field */
  kControlEditTextCFStringTag = 0x63667374,         /* 'cfst' CFStringRef */
  kControlStaticTextCFStringTag = 0x63667374,       /* 'cfst' */
  kControlEditTextPasswordCFStringTag = 0x70776366, /* 'pwcf' CFStringRef of a concealing field */
  kControlEditTextKeyFilterTag = 0x666C7472,        /* 'fltr' ControlKeyFilterUPP */
  kControlKeyFilterTag = 0x666C7472,                /* 'fltr' */
  kControlEditTextSelectionTag = 0x73656C65,        /* 'sele' ControlEditTextSelectionRec */
  kControlFontStyleTag = 0x666F6E74,                /* 'font' ControlFontStyleRec */
  kControlPopupButtonMenuRefTag = 0x6D68616E        /* 'mhan' MenuRef */
};

enum { kMenuItemAttrDisabled = 1u << 0, kMenuItemAttrHidden = 1u << 5 };

enum { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
enum { kAlertStdAlertOKButton = 1, kAlertStdAlertCancelButton = 2, kAlertStdAlertOtherButton = 3 };

/* Toolkit statuses beyond MacTypes.h. */
enum {
  errNibFileMalformed = -10002, /* the nib or one of its windows is not in the nib format */
  errDataSizeMismatch = -30598  /* a control data buffer of the wrong size */
};

/* ---- Controls --------------------------------------------------------- */

/* The control with that ID in the window, embedded controls included (the
 * first in depth-first creation order).  errUnknownControl, and *outControl
 * NULL, when there is none. */
PLATFORM_API OSStatus GetControlByID(WindowRef inWindow, const ControlID *inID, ControlRef *outControl);
/* errUnknownControl, and *outID untouched, for NULL. */
PLATFORM_API OSStatus GetControlID(ControlRef inControl, ControlID *outID);
PLATFORM_API OSStatus SetControlID(ControlRef inControl, const ControlID *inID);
/* A button's, check box's or radio button's title, the label a popup
 * button draws at its left, a static text's text.  errUnknownControl for
 * NULL; paramErr for a NULL text. */
PLATFORM_API OSStatus SetControlTitleWithCFString(ControlRef inControl, CFStringRef inString);
/* The window the control lives in (borrowed); NULL for NULL. */
PLATFORM_API WindowRef GetControlOwner(ControlRef inControl);

/* Values are clamped into [minimum, maximum] (GetControlValue's also to 16
 * bits); 0 for NULL.  A new minimum or maximum pulls the other bound and
 * the value into the range. */
PLATFORM_API SInt16 GetControlValue(ControlRef theControl);
PLATFORM_API void SetControlValue(ControlRef theControl, SInt16 newValue);
PLATFORM_API SInt32 GetControl32BitValue(ControlRef theControl);
PLATFORM_API void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
PLATFORM_API SInt32 GetControl32BitMinimum(ControlRef theControl);
PLATFORM_API void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum);
PLATFORM_API SInt32 GetControl32BitMaximum(ControlRef theControl);
PLATFORM_API void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum);

/* The control's own shown flag (an embedder's does not count); drawing
 * happens only on Draw1Control or when the renderer repaints: a change
 * marks the window for that, whatever inDoDraw says. */
PLATFORM_API void ShowControl(ControlRef theControl);
PLATFORM_API void HideControl(ControlRef theControl);
PLATFORM_API OSErr SetControlVisibility(ControlRef inControl, Boolean inIsVisible, Boolean inDoDraw);
PLATFORM_API Boolean IsControlVisible(ControlRef inControl);
PLATFORM_API OSStatus EnableControl(ControlRef inControl);
PLATFORM_API OSStatus DisableControl(ControlRef inControl);
PLATFORM_API Boolean IsControlEnabled(ControlRef inControl);
/* Draws the control now into its window's port, when it is seen (its own
 * flag and its embedders'): a user pane through its kEventControlDraw
 * event, other kinds through the painter (PlatformToolkit.h). */
PLATFORM_API void Draw1Control(ControlRef theControl);

/* Bounds in window coordinates; *bounds is untouched for NULL. */
PLATFORM_API Rect *GetControlBounds(ControlRef control, Rect *bounds);
/* Sets this control's bounds only; embedded controls stay where they are. */
PLATFORM_API void SetControlBounds(ControlRef control, const Rect *bounds);
/* Moves the top-left corner to (h, v), and every embedded control by the
 * same offset. */
PLATFORM_API void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
/* Moves inControl, with what it embeds, into inContainer (possibly in
 * another window), as its last embedded control; coordinates are kept.
 * errUnknownControl for NULL, paramErr for embedding a control in itself
 * or in one of its own embedded controls. */
PLATFORM_API OSErr EmbedControl(ControlRef inControl, ControlRef inContainer);

/* Control data by tag (part 0, the whole control).  Text tags copy at most
 * inBufferSize bytes, cut at the last whole character, fill the rest of
 * the buffer with zero bytes and report the text's full length in bytes;
 * 'cfst'/'pwcf' hand out a new string the caller releases.  Fixed-size
 * tags need a buffer of their size (errDataSizeMismatch otherwise).
 * errUnknownControl for NULL, errDataNotSupported for a tag the control
 * does not have.  outActualSize may be NULL.  SetControlData writes it;
 * text set so is the caller's own and does not pass the key filter.
 * GetControlDataSize gives the size of the data under a tag (a text's
 * length in bytes). */
PLATFORM_API OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                                  void *inBuffer, Size *outActualSize);
PLATFORM_API OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize,
                                  const void *inData);
PLATFORM_API OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName,
                                      Size *outMaxSize);

/* Control properties: bytes stored under (creator, tag).  Get fills
 * buffer when the property exists and fits (paramErr when bufferSize is
 * smaller; buffer untouched); errControlPropertyNotFound when absent.  Set
 * stores a copy of the bytes, replacing an earlier value. */
PLATFORM_API OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         UInt32 bufferSize, UInt32 *actualSize, void *propertyBuffer);
PLATFORM_API OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag,
                                         UInt32 propertySize, const void *propertyData);
PLATFORM_API OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag);

/* A new edit-text field, shown and enabled, as the window's last top-level
 * control (EmbedControl moves it).  inText may be NULL; a password field
 * conceals its text; style may be NULL.  errInvalidWindowRef for NULL. */
PLATFORM_API OSStatus CreateEditTextControl(WindowRef window, const Rect *boundsRect, CFStringRef text,
                                            Boolean isPassword, Boolean useInlineInputMethod,
                                            const ControlFontStyleRec *style, ControlRef *outControl);
/* A new user pane (features are ignored), as CreateEditTextControl. */
PLATFORM_API OSStatus CreateUserPaneControl(WindowRef window, const Rect *boundsRect, UInt32 features,
                                            ControlRef *outControl);
/* Disposes of a control and everything it embeds. */
PLATFORM_API void DisposeControl(ControlRef theControl);

PLATFORM_API ControlKeyFilterUPP NewControlKeyFilterUPP(ControlKeyFilterProcPtr userRoutine);
PLATFORM_API void DisposeControlKeyFilterUPP(ControlKeyFilterUPP userUPP);

/* Keyboard focus: fields, popups, push buttons, check boxes and radio
 * buttons take it; user panes and static texts do not
 * (errControlDoesntSupportFocus).  A NULL control or kControlFocusNoPart
 * clears it.  GetKeyboardFocus gives the focused control (borrowed), NULL
 * when none; a focused control that was hidden or disabled since has
 * handed the focus on by then. */
PLATFORM_API OSErr SetKeyboardFocus(WindowRef inWindow, ControlRef inControl, ControlPartCode inPart);
PLATFORM_API OSErr GetKeyboardFocus(WindowRef inWindow, ControlRef *outControl);
PLATFORM_API OSErr ClearKeyboardFocus(WindowRef inWindow);

/* ---- Menus (the menus of popup buttons) -------------------------------- */

/* Items are counted from 1; CountMenuItems gives 0 for NULL.  paramErr for
 * an item out of range (*outAttributes untouched).  Change sets, then
 * clears, attribute bits. */
PLATFORM_API UInt16 CountMenuItems(MenuRef theMenu);
PLATFORM_API OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setTheseAttributes,
                                               MenuItemAttributes clearTheseAttributes);
PLATFORM_API OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes *outAttributes);
/* Appends an item with a copy of the text, the attributes and the command
 * ID; its number in *outNewItem when given.  paramErr for a NULL menu or
 * text, or a menu that already holds 65535 items. */
PLATFORM_API OSStatus AppendMenuItemTextWithCFString(MenuRef inMenu, CFStringRef inString,
                                                     MenuItemAttributes inAttributes, MenuCommand inCommandID,
                                                     MenuItemIndex *outNewItem);
/* Removes inNumItems items from inFirstItem on (those past the end are
 * none to remove).  paramErr for a NULL menu or an item 0.  A popup that
 * shows the menu keeps its value and range: its owner sets them anew. */
PLATFORM_API OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, ItemCount inNumItems);

/* ---- Windows and nibs --------------------------------------------------- */

/* Opens "<inNibName>.nib" from the bundle's resources: a language folder's
 * own nib, or the base nib (Base.lproj) with the language's
 * "<inNibName>.strings" over its texts (PlatformBundleCopyResourceURLWithStrings).
 * errNibFileNotFound when there is none, errNibFileMalformed when it is not
 * a nib; *outNibRef is NULL on failure. */
PLATFORM_API OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef *outNibRef);
PLATFORM_API void DisposeNibReference(IBNibRef inNibRef);
typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
enum { kDocumentWindowClass = 6, kMovableModalWindowClass = 3 };
/* A new, hidden, empty window whose content is bounds (top, left, bottom,
 * right); paramErr for NULL arguments. */
PLATFORM_API OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect *bounds,
                                      WindowRef *outWindow);
/* Builds a new, hidden window from the nib.  errNibWindowNotFound when the
 * nib has no such window, errNibFileMalformed when its description is
 * broken; *outWindow is NULL on failure. */
PLATFORM_API OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef *outWindow);
/* Disposes of the window, its controls and its port.  Safe inside one of
 * its handlers or a modal run: what the dispatch or the run works on stays
 * allocated until it lets go. */
PLATFORM_API void DisposeWindow(WindowRef window);
/* Shows the window and brings it to the front. */
PLATFORM_API void ShowWindow(WindowRef window);
PLATFORM_API void HideWindow(WindowRef window);
PLATFORM_API Boolean IsWindowVisible(WindowRef window);
/* The window's port (borrowed); NULL for NULL. */
PLATFORM_API CGrafPtr GetWindowPort(WindowRef window);
/* The default (cancel) button: the nib's Default (Cancel) push button, or
 * the default button SetWindowDefaultButton set since (a control of the
 * window; NULL clears it); errUnknownControl, and *outControl NULL, when
 * none. */
PLATFORM_API OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef *outControl);
PLATFORM_API OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl);
PLATFORM_API OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef *outControl);
/* A copy of the title the caller releases. */
PLATFORM_API OSStatus CopyWindowTitleAsCFString(WindowRef inWindow, CFStringRef *outString);

/* ---- Modal runs, alerts, beeps ----------------------------------------- */

/* Shows the window in front and takes input from the host's input pump
 * (PlatformHost.h) until QuitAppModalLoopForWindow(inWindow).  Returns
 * noErr when quit; the pump's status when it fails (a dry pump never
 * hangs the run); errInvalidWindowRef for NULL or when the window is
 * disposed of without a quit.  While it runs only this window takes
 * input. */
PLATFORM_API OSStatus RunAppModalLoopForWindow(WindowRef inWindow);
/* Ends the innermost modal run of inWindow once the current input is
 * handled; errInvalidWindowRef when no run of that window is on. */
PLATFORM_API OSStatus QuitAppModalLoopForWindow(WindowRef inWindow);

/* Makes an alert (message required, explanation optional; both retained)
 * that RunStandardAlert shows through the host's sink. */
PLATFORM_API OSStatus CreateStandardAlert(AlertType alertType, CFStringRef error, CFStringRef explanation,
                                          const AlertStdCFStringAlertParamRec *param, DialogRef *outAlert);
/* Shows the alert through the sink's alert, then disposes of it; the item
 * hit is the OK button. */
PLATFORM_API OSStatus RunStandardAlert(DialogRef inAlert, ModalFilterUPP filterProc, DialogItemIndex *outItemHit);
/* Disposes of an alert that was never run. */
PLATFORM_API void DisposeDialog(DialogRef theDialog);

/* A beep through the host's sink; held back while a paste collects them. */
PLATFORM_API void SysBeep(SInt16 duration);

/* Compares two length-prefixed strings byte by byte, the length included:
 * 0 when equal, negative when str1 sorts first, positive otherwise. */
PLATFORM_API SInt16 PLstrcmp(ConstStr255Param str1, ConstStr255Param str2);

PLATFORM_EXTERN_C_END

#endif
