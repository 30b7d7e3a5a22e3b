// Host/Gui/GuiPainter.h - the Qt renderer: standard controls painted with
// QStyle into their window's port, and the one Qt application of the run.
#ifndef HOST_GUI_GUIPAINTER_H
#define HOST_GUI_GUIPAINTER_H

#include <QFont>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QRect>
#include <QStringList>

#include <memory>

#include "Controls.h"
#include "CoreFoundation.h"
#include "HostMessage.h"

// How the Qt application should reach a screen.
enum class GuiScreen {
  Offscreen,  // no display needed: pictures only (QT_QPA_PLATFORM=offscreen unless the caller set one)
  Display     // the real display of DISPLAY or WAYLAND_DISPLAY
};

// Makes the process's Qt application on first use (Fusion style, its
// standard palette, the control font of guiControlFamilies for screen,
// which every widget of the application uses too; offscreen without the
// screen scaling of the environment, so that pictures are the same
// whatever it asks for) and installs guiPaintControl as the toolkit's
// painter.  Later calls return the same application, with the same font,
// whatever they ask for.  False when the Fusion style is missing; nothing
// is installed then.  Qt itself ends the process when it cannot reach the
// screen asked for, so callers ask for Display only when DISPLAY or
// WAYLAND_DISPLAY is set.
bool guiEnsureApplication(GuiScreen screen);

// The painter hook: paints one standard control (the toolkit never passes a
// user pane) into port, clipped to the control's bounds, with its window's
// default button marked, its own and its embedders' enabled state, and for
// an edit-text field its text, selection and, when it has the focus, the
// insertion point.  A concealing field shows one bullet per character.
// A text wider than its room ends in an ellipsis; a static text that
// needs more lines than its bounds hold ends its last line in one.
void guiPaintControl(ControlRef control, CGrafPtr port, void *userData);

// The same painting of one standard control with any painter whose
// coordinates are the window's (a widget's at the screen's pixel ratio, an
// image of a larger size): at the painter's resolution, not clipped (the
// caller clips to the control's bounds).
void guiPaintControlOn(QPainter &p, ControlRef control);

// The window as the plug-in alone draws it: the toolkit's drawing with no
// painter (the erased port and whatever user panes draw), copied.  The
// port keeps that drawing, without the controls; whatever reads the port's
// pixels draws the window first (as snapshots do), and the window's view
// paints the controls over the copy itself, so drawing them here as well
// would only delay the window.
QImage guiDrawBackdrop(WindowRef window);

// Paints window with p at p's resolution: the backdrop scaled to the
// window's size (smoothly, where the ratio is above 1), then every seen
// standard control over it, clipped to its bounds.  The backdrop holds no
// control, so no blurred nib-sized copy shows around a sharp one.
void guiPaintWindow(QPainter &p, WindowRef window, const QImage &backdrop);

// The window drawn afresh at ratio device pixels per window pixel: an
// image of the window's size times ratio with that device pixel ratio.  At
// ratio 1 it holds the same pixels as the port.
QImage guiRenderWindow(WindowRef window, qreal ratio);

// A QImage over the port's pixels (0xAARRGGBB, Format_ARGB32), sharing
// them: valid while the port lives.  A null image for a port without
// pixels.
QImage guiPortImage(CGrafPtr port);

// The byte offset into an edit-text field's text of the insertion point
// nearest to x (window coordinates), as the field is painted; 0 for a
// control that is no field.
SInt32 guiFieldOffsetAt(ControlRef field, int x);
// Where character index (of the text the field shows, in UTF-16 units) of
// an edit-text field is painted, in window coordinates: from its insertion
// point before to the one after, the text's height; a null rectangle out
// of range or for a control that is no field.
QRect guiFieldCharacterRect(ControlRef field, int index);

// Where a popup button's menu part lies, in window coordinates: its whole
// bounds, or, for a popup with a title, the width right of the title (which
// takes at most three quarters of the bounds).  A
// click anywhere in the bounds still opens the menu; this only says where
// the menu part is drawn and where its menu opens.
QRect guiPopupMenuRect(ControlRef popup);

// The font families controls are drawn with, the first that has a glyph
// drawing it: for a window on a display (screen Display) the desktop's
// family, desktopFamily (Qt's application font before the program sets
// its own: the platform theme's), where it names one (not Qt's generic
// "Sans Serif" or another alias), then DejaVu Sans, then WenQuanYi Micro
// Hei for Chinese, Japanese and Korean; offscreen (pictures, tests), or
// with setting "fixed" (PRINT_DIALOG_FONT), the last two alone, so that
// pictures are the same on every machine.
QStringList guiControlFamilies(GuiScreen screen, const QString &desktopFamily, const QString &setting);

// The font every control is drawn with: guiControlFamilies' families as
// the application chose them, at the pixel size the nibs are laid out for
// (11 logical pixels, so twice as many device pixels at ratio 2).
QFont guiControlFont();

// A string's text for Qt; empty for NULL.
QString guiQString(CFStringRef string);
// A control's bounds as a rectangle of its window.
QRect guiControlRect(ControlRef control);
// What a person sees of the control (PlatformCopyControlDisplayText).
QString guiDisplayText(ControlRef control);
// False when the control or any embedder is hidden: it is not seen.
bool guiLooksShown(ControlRef control);
// False when the control or any embedder is disabled: it looks disabled.
bool guiLooksEnabled(ControlRef control);

// How many characters of the reason of a refusal (the print server's or
// the system's words) a message box shows (hostOutsideText).
const std::size_t kGuiReasonChars = 600;
// hostOutsideText for a QString: text from outside as plain text, controls
// made visible, cut after maxChars characters.
QString guiOutsideText(const QString &text, std::size_t maxChars);
// The reason of a refusal as a message box shows it: the host's words in
// the user's language from texts, what came from outside through
// hostOutsideText (kGuiReasonChars).
QString guiReasonText(CFBundleRef texts, const HostMessage &reason);

// The message boxes of the window (GuiMessageBox.cpp), modal to parent
// (the application's when there is none): the icon of level (stop, note,
// caution, plain), plain buttons, room for the sentence on two lines, and
// the host's words and OK button in the user's language from texts (the
// host's bundle; English without one); every text plain text (never rich
// text), the reason through guiOutsideText:
enum class GuiMessage {
  Alert,            // the pane's alert: titled paneTitle ("Alert" without one), text first, explanation second
  Notice,           // the pane's notice: header first as title, message second as text
  PrinterRefused,   // title "Printer", a line that says the printer cannot be chosen, the reason first
  JobRefused,       // title "Print", a line that says the job could not be sent, the reason first
  PaneNotBuilt,     // title "Print", a line that says the pane cannot be shown, the reason first
  SettingsNotSaved  // title "Settings", a line that says the settings could not be saved, the reason first
};
std::unique_ptr<QMessageBox> guiMessageBox(GuiMessage kind, SInt16 level, CFBundleRef texts, const QString &first,
                                           const QString &second, const QString &paneTitle, QWidget *parent);
// The help window's title for book.
QString guiHelpWindowTitle(CFBundleRef texts, const QString &book);

#endif
