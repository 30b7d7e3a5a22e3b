// Host/Gui/GuiPainter.cpp - standard controls painted with Qt's Fusion
// style straight into the toolkit's ports.
#include "GuiPainter.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QtMath>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextLayout>
#include <QWidget>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "HostOutput.h"
#include "PlatformToolkit.h"

namespace {

// The layout is the nib's, in pixels: the font has the pixel size it was
// laid out for whatever the screen's DPI or scale.
const int kFontPixelSize = 11;
const int kFieldTextInset = 4;
// Space between a popup's title and its menu part.
const int kPopupTitleGap = 6;

QStyle *gStyle = nullptr;

// The families controls are drawn with: the fixed ones until the
// application has started and chosen (guiEnsureApplication).
QStringList gFamilies = guiControlFamilies(GuiScreen::Offscreen, QString(), QString());

QPalette palette() { return gStyle->standardPalette(); }

// The window's keyboard focus is the model's (GetKeyboardFocus).
bool hasFocus(ControlRef control) {
  ControlRef focused = nullptr;
  return GetKeyboardFocus(GetControlOwner(control), &focused) == noErr && focused == control;
}

// The focused control carries the style's focus indication: Fusion draws
// it only for a focus that the keyboard can move (State_KeyboardFocusChange,
// which a widget sets after a Tab), and every window here is worked with
// the keyboard, so the focus shows from the start, as in the prompt after
// Print and a dialog's first Tab alike.
void fillOption(QStyleOption *option, ControlRef control, bool enabled) {
  option->rect = guiControlRect(control);
  option->palette = palette();
  option->palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
  option->fontMetrics = QFontMetrics(guiControlFont());
  option->direction = Qt::LeftToRight;
  option->state = QStyle::State_Active;
  if (enabled) option->state |= QStyle::State_Enabled;
  if (enabled && hasFocus(control)) option->state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
}

// The bytes of a field's text; a concealing field's real text is read only
// to count its characters, never to draw it.
std::string fieldBytes(ControlRef field) {
  ResType tag = PlatformIsPasswordField(field) ? kControlEditTextPasswordTag : kControlEditTextTextTag;
  Size size = 0;
  if (GetControlDataSize(field, kControlEntireControlPart, tag, &size) != noErr || size <= 0) return std::string();
  std::string bytes(static_cast<std::size_t>(size), '\0');
  Size actual = 0;
  if (GetControlData(field, kControlEntireControlPart, tag, size, &bytes[0], &actual) != noErr) return std::string();
  if (actual < size) bytes.resize(static_cast<std::size_t>(actual));
  return bytes;
}

// How a field is laid out: what it shows, where each character boundary of
// its bytes falls in what it shows, and where the text starts.
struct FieldLayout {
  QString shown;
  std::vector<std::pair<SInt32, int>> boundaries;  // (byte offset, index into shown), ascending
  QRect textRect;
  int scroll = 0;                // pixels the text is moved left so that the insertion point stays in view
  int selStart = 0, selEnd = 0;  // indexes into shown
};

int indexOfByte(const FieldLayout &layout, SInt32 byte) {
  int index = 0;
  for (const auto &boundary : layout.boundaries) {
    if (boundary.first > byte) break;
    index = boundary.second;
  }
  return index;
}

FieldLayout layoutField(ControlRef field) {
  FieldLayout layout;
  layout.shown = guiDisplayText(field);
  std::string bytes = fieldBytes(field);
  bool concealed = PlatformIsPasswordField(field);
  int index = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if ((byte & 0xC0) == 0x80) continue;
    layout.boundaries.emplace_back(static_cast<SInt32>(i), index);
    // A character beyond the basic plane is two UTF-16 units of the text
    // shown; a bullet is always one.
    index += (!concealed && byte >= 0xF0) ? 2 : 1;
  }
  layout.boundaries.emplace_back(static_cast<SInt32>(bytes.size()), index);
  for (auto &boundary : layout.boundaries)
    if (boundary.second > layout.shown.size()) boundary.second = static_cast<int>(layout.shown.size());

  ControlEditTextSelectionRec selection = {0, 0};
  GetControlData(field, kControlEntireControlPart, kControlEditTextSelectionTag, sizeof selection, &selection, nullptr);
  layout.selStart = indexOfByte(layout, selection.selStart);
  layout.selEnd = indexOfByte(layout, selection.selEnd);
  if (layout.selEnd < layout.selStart) std::swap(layout.selStart, layout.selEnd);

  layout.textRect = guiControlRect(field).adjusted(kFieldTextInset, 1, -kFieldTextInset, -1);
  QFontMetrics metrics(guiControlFont());
  // The focused field keeps its insertion point in view; any other shows
  // the start of its text, as every text field does.
  int caretX = metrics.horizontalAdvance(layout.shown.left(layout.selEnd));
  if (hasFocus(field) && caretX > layout.textRect.width() - 1) layout.scroll = caretX - (layout.textRect.width() - 1);
  return layout;
}

// A text that is wider than its room ends in an ellipsis, as the
// platform's controls show it, rather than a glyph cut in the middle (a
// desktop's font may be wider than the one the layout was made for).
QString fitted(const QString &text, int room) {
  return QFontMetrics(guiControlFont()).elidedText(text, Qt::ElideRight, qMax(room, 0));
}

void paintButton(QPainter &p, ControlRef control, bool enabled) {
  QStyleOptionButton option;
  fillOption(&option, control, enabled);
  option.text = guiDisplayText(control);
  option.text = fitted(option.text, gStyle->subElementRect(QStyle::SE_PushButtonContents, &option, nullptr).width());
  ControlRef defaultButton = nullptr;
  GetWindowDefaultButton(GetControlOwner(control), &defaultButton);
  if (defaultButton == control) option.features |= QStyleOptionButton::DefaultButton;
  option.state |= QStyle::State_Raised;
  gStyle->drawControl(QStyle::CE_PushButton, &option, &p, nullptr);
}

void paintToggle(QPainter &p, ControlRef control, bool enabled, QStyle::ControlElement element) {
  QStyleOptionButton option;
  fillOption(&option, control, enabled);
  option.text = guiDisplayText(control);
  QStyle::SubElement contents =
      element == QStyle::CE_CheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
  option.text = fitted(option.text, gStyle->subElementRect(contents, &option, nullptr).width());
  option.state |= GetControl32BitValue(control) ? QStyle::State_On : QStyle::State_Off;
  gStyle->drawControl(element, &option, &p, nullptr);
}

QString controlTitle(ControlRef control) {
  CFStringRef title = PlatformCopyControlTitle(control);
  QString text = guiQString(title);
  if (title) CFRelease(title);
  return text;
}

// A titled popup draws its title at the left of its bounds, in the
// window's text colour, and its menu part in the width that is left.
void paintPopup(QPainter &p, ControlRef control, bool enabled) {
  QStyleOptionComboBox option;
  fillOption(&option, control, enabled);
  QString title = controlTitle(control);
  if (!title.isEmpty()) {
    QRect menuPart = guiPopupMenuRect(control);
    QRect titleRoom(option.rect.left(), option.rect.top(), menuPart.left() - kPopupTitleGap - option.rect.left(),
                    option.rect.height());
    p.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(titleRoom, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted(title, titleRoom.width()));
    option.rect = menuPart;
    if (option.rect.width() <= 0) return;
  }
  option.editable = false;
  option.frame = true;
  option.subControls = QStyle::SC_All;
  // A choice longer than the menu part ends in an ellipsis, as the
  // platform's popups show it, rather than a word cut in the middle.
  QRect field = gStyle->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, nullptr);
  // The style draws the choice a pixel in from either side of its field.
  option.currentText = fitted(guiDisplayText(control), field.width() - 2);
  gStyle->drawComplexControl(QStyle::CC_ComboBox, &option, &p, nullptr);
  gStyle->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, nullptr);
}

// A static text wraps at word boundaries in its bounds.  One that needs
// more lines than its bounds hold shows the lines that fit, the last one
// ending in an ellipsis; a word wider than the bounds breaks.
void paintStaticText(QPainter &p, ControlRef control, bool enabled) {
  QPalette colors = palette();
  p.setPen(colors.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  QRect bounds = guiControlRect(control);
  QString text = guiDisplayText(control);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  QFontMetrics metrics(guiControlFont());
  QRect needed = metrics.boundingRect(QRect(0, 0, bounds.width(), INT_MAX / 2), flags, text);
  if (needed.width() <= bounds.width() && needed.height() <= bounds.height()) {
    p.drawText(bounds, flags, text);
    return;
  }
  QString flat = text;
  flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flat, guiControlFont());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(bounds.width());
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  for (int i = 0; i < layout.lineCount(); ++i) {
    QTextLine line = layout.lineAt(i);
    bool nextFits = i + 1 < layout.lineCount() && layout.lineAt(i + 1).naturalTextRect().bottom() <= bounds.height();
    if (nextFits) {
      line.draw(&p, bounds.topLeft());
      continue;
    }
    // The last line that fits (or the first, when none does) takes the rest.
    QString rest = flat.mid(line.textStart());
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    p.drawText(QPointF(bounds.left(), bounds.top() + line.y() + line.ascent()), fitted(rest, bounds.width()));
    break;
  }
}

void paintField(QPainter &p, ControlRef field, bool enabled) {
  bool focused = enabled && hasFocus(field);
  QStyleOptionFrame frame;
  fillOption(&frame, field, enabled);
  frame.lineWidth = gStyle->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, nullptr);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  if (focused) frame.state |= QStyle::State_HasFocus;
  gStyle->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &p, nullptr);

  FieldLayout layout = layoutField(field);
  QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
  QPalette colors = palette();
  QFontMetrics metrics(guiControlFont());
  p.save();
  p.setClipRect(layout.textRect, Qt::IntersectClip);
  int x = layout.textRect.left() - layout.scroll;
  int baseline = layout.textRect.top() + (layout.textRect.height() + metrics.ascent() - metrics.descent()) / 2;
  p.setPen(colors.color(group, QPalette::Text));
  p.drawText(x, baseline, layout.shown);
  // Only the field with the focus shows its selection and insertion point,
  // as a person expects of a text field.
  if (focused && layout.selStart != layout.selEnd) {
    int left = x + metrics.horizontalAdvance(layout.shown.left(layout.selStart));
    int right = x + metrics.horizontalAdvance(layout.shown.left(layout.selEnd));
    QRect band(left, layout.textRect.top() + 1, right - left, layout.textRect.height() - 2);
    p.fillRect(band, colors.color(group, QPalette::Highlight));
    p.setClipRect(band, Qt::IntersectClip);
    p.setPen(colors.color(group, QPalette::HighlightedText));
    p.drawText(x, baseline, layout.shown);
  } else if (focused) {
    int caret = x + metrics.horizontalAdvance(layout.shown.left(layout.selEnd));
    p.fillRect(QRect(caret, baseline - metrics.ascent(), 1, metrics.ascent() + metrics.descent()),
               colors.color(group, QPalette::Text));
  }
  p.restore();
}

}  // namespace

QString guiDisplayText(ControlRef control) {
  CFStringRef shown = PlatformCopyControlDisplayText(control);
  QString text = guiQString(shown);
  if (shown) CFRelease(shown);
  return text;
}

bool guiLooksShown(ControlRef control) {
  for (ControlRef c = control; c; c = PlatformGetControlEmbedder(c))
    if (!IsControlVisible(c)) return false;
  return true;
}

bool guiLooksEnabled(ControlRef control) {
  for (ControlRef c = control; c; c = PlatformGetControlEmbedder(c))
    if (!IsControlEnabled(c)) return false;
  return true;
}

QRect guiControlRect(ControlRef control) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  return QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

QString guiQString(CFStringRef string) {
  if (!string) return QString();
  CFIndex length = CFStringGetLength(string);
  std::vector<UniChar> units(static_cast<std::size_t>(length));
  if (length > 0) CFStringGetCharacters(string, CFRangeMake(0, length), units.data());
  return QString(reinterpret_cast<const QChar *>(units.data()), static_cast<int>(length));
}

QStringList guiControlFamilies(GuiScreen screen, const QString &desktopFamily, const QString &setting) {
  // DejaVu Sans has no Chinese, Japanese or Korean; WenQuanYi Micro Hei
  // (Debian's fonts-wqy-microhei) draws those, named here so that the
  // choice does not depend on what else the machine has.
  const QStringList fixed = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")};
  if (screen != GuiScreen::Display || setting == QLatin1String("fixed")) return fixed;
  // What Qt gives when no desktop names a font (its own default, an alias
  // of fontconfig's) names none.
  static const char *const kGeneric[] = {"",      "sans",      "sans serif", "sans-serif",
                                         "serif", "monospace", "system-ui",  "ui-sans-serif"};
  QString family = desktopFamily.trimmed();
  for (const char *generic : kGeneric)
    if (family.compare(QLatin1String(generic), Qt::CaseInsensitive) == 0) return fixed;
  if (fixed.contains(family, Qt::CaseInsensitive)) return fixed;
  return QStringList{family} + fixed;
}

QFont guiControlFont() {
  QFont font;
  font.setFamilies(gFamilies);
  font.setPixelSize(kFontPixelSize);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

QImage guiPortImage(CGrafPtr port) {
  SInt16 width = 0, height = 0;
  UInt32 *pixels = PlatformPortGetPixels(port, &width, &height);
  if (!pixels || width <= 0 || height <= 0) return QImage();
  return QImage(reinterpret_cast<uchar *>(pixels), width, height, width * 4, QImage::Format_ARGB32);
}

void guiPaintControlOn(QPainter &p, ControlRef control) {
  if (!gStyle) return;
  p.save();
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(guiControlFont());
  bool enabled = guiLooksEnabled(control);
  PlatformControlKind kind = PlatformControlGetKind(control);
  if (kind == kPlatformPushButton) {
    paintButton(p, control, enabled);
  } else if (kind == kPlatformCheckBox) {
    paintToggle(p, control, enabled, QStyle::CE_CheckBox);
  } else if (kind == kPlatformRadioButton) {
    paintToggle(p, control, enabled, QStyle::CE_RadioButton);
  } else if (kind == kPlatformPopupButton) {
    paintPopup(p, control, enabled);
  } else if (kind == kPlatformStaticText) {
    paintStaticText(p, control, enabled);
  } else if (kind == kPlatformEditText) {
    paintField(p, control, enabled);
  }
  p.restore();
}

void guiPaintControl(ControlRef control, CGrafPtr port, void *) {
  if (!gStyle) return;
  QImage image = guiPortImage(port);
  if (image.isNull()) return;
  QPainter p(&image);
  p.setClipRect(guiControlRect(control));
  guiPaintControlOn(p, control);
}

QImage guiDrawBackdrop(WindowRef window) {
  // With no painter the toolkit erases the port and lets user panes draw.
  PlatformSetControlPainter(nullptr, nullptr);
  PlatformDrawWindow(window);
  QImage backdrop = guiPortImage(GetWindowPort(window)).copy();
  if (gStyle) PlatformSetControlPainter(guiPaintControl, nullptr);
  return backdrop;
}

void guiPaintWindow(QPainter &p, WindowRef window, const QImage &backdrop) {
  p.save();
  // The plug-in's own pixels can only be scaled up; smoothly, at least.
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  QRect all(0, 0, PlatformWindowGetWidth(window), PlatformWindowGetHeight(window));
  if (backdrop.isNull())
    p.fillRect(all, QColor::fromRgba(kPlatformWindowBackground));
  else
    p.drawImage(QRect(QPoint(0, 0), backdrop.size()), backdrop);
  p.restore();
  // Every seen standard control, in the order the toolkit draws them.
  std::vector<ControlRef> controls = hostWindowControls(window);
  for (ControlRef control : controls) {
    if (PlatformControlGetKind(control) == kPlatformUserPane || !guiLooksShown(control)) continue;
    p.save();
    p.setClipRect(guiControlRect(control));
    guiPaintControlOn(p, control);
    p.restore();
  }
}

QImage guiRenderWindow(WindowRef window, qreal ratio) {
  QImage backdrop = guiDrawBackdrop(window);
  if (backdrop.isNull() || ratio <= 0) return QImage();
  QImage image(qCeil(backdrop.width() * ratio), qCeil(backdrop.height() * ratio), QImage::Format_ARGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor::fromRgba(kPlatformWindowBackground));
  QPainter p(&image);
  guiPaintWindow(p, window, backdrop);
  return image;
}

QRect guiPopupMenuRect(ControlRef popup) {
  QRect rect = guiControlRect(popup);
  QString title = controlTitle(popup);
  if (title.isEmpty()) return rect;
  // The title takes what it needs, up to three quarters of the bounds (a
  // longer one ends in an ellipsis), so that the menu part keeps a quarter.
  int labelWidth = qCeil(QFontMetricsF(guiControlFont()).horizontalAdvance(title));
  labelWidth = qMax(qMin(labelWidth, rect.width() * 3 / 4 - kPopupTitleGap), 0);
  rect.setLeft(qMin(rect.left() + labelWidth + kPopupTitleGap, rect.right() + 1));
  return rect;
}

SInt32 guiFieldOffsetAt(ControlRef field, int x) {
  if (PlatformControlGetKind(field) != kPlatformEditText) return 0;
  FieldLayout layout = layoutField(field);
  QFontMetrics metrics(guiControlFont());
  int origin = layout.textRect.left() - layout.scroll;
  SInt32 best = 0;
  int bestDistance = -1;
  for (const auto &boundary : layout.boundaries) {
    int distance = std::abs(origin + metrics.horizontalAdvance(layout.shown.left(boundary.second)) - x);
    if (bestDistance < 0 || distance < bestDistance) {
      bestDistance = distance;
      best = boundary.first;
    }
  }
  return best;
}

QRect guiFieldCharacterRect(ControlRef field, int index) {
  if (PlatformControlGetKind(field) != kPlatformEditText) return QRect();
  FieldLayout layout = layoutField(field);
  if (index < 0 || index >= layout.shown.size()) return QRect();
  QFontMetrics metrics(guiControlFont());
  int origin = layout.textRect.left() - layout.scroll;
  int left = origin + metrics.horizontalAdvance(layout.shown.left(index));
  int right = origin + metrics.horizontalAdvance(layout.shown.left(index + 1));
  int height = metrics.height();
  int top = layout.textRect.top() + (layout.textRect.height() - height) / 2;
  return QRect(left, top, qMax(right - left, 1), height);
}

namespace {

// Qt's own warnings (a missing runtime folder, no session bus) would mix
// into print-dialog's standard error, which scripts compare; only its
// critical messages get through.
void quietQtMessages(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "print-dialog: Qt: %s\n", qPrintable(message));
}

// Fusion with one addition: a focused push button also gets the focus
// frame (PE_FrameFocusRect) inside its bevel.  Fusion marks a focused
// button only with the outline it gives the default button, so a focused
// default button (Print, OK) looked just as it does without the focus.
// The application's widgets draw with it too, so a message box's OK shows
// the focus the same way.
//
// And a popup's menu scrolls in one column within the screen: Fusion lays
// a menu taller than the screen out in columns, which for a server of
// hundreds of queues ran off the screen's side.
class FocusFramedStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
  void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                   const QWidget *widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element != CE_PushButton || !(option->state & State_HasFocus) || !(option->state & State_KeyboardFocusChange))
      return;
    const QStyleOptionButton *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button) return;
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(*button);
    frame.rect = subElementRect(SE_PushButtonFocusRect, button, widget);
    drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
  }
};

// The application's own widgets (message boxes, the password dialog, help)
// show their focus the same way from the moment they appear: Fusion draws
// the focus of a widget only in a window that has seen a keyboard focus
// change, so every window is marked as one when it is shown.
class FocusShown : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      QWidget *widget = static_cast<QWidget *>(watched);
      if (widget->isWindow()) widget->setAttribute(Qt::WA_KeyboardFocusChange);
    }
    return false;
  }
};

}  // namespace

bool guiEnsureApplication(GuiScreen screen) {
  if (gStyle) return true;
  if (!QApplication::instance()) {
    qInstallMessageHandler(quietQtMessages);
    if (screen == GuiScreen::Offscreen) {
      if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
      // Pictures have the nib's size and the same pixels whatever the
      // screen's scale: Qt's styles paint at the application's pixel ratio.
      setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
      unsetenv("QT_SCALE_FACTOR");
      unsetenv("QT_SCREEN_SCALE_FACTORS");
    }
    // The toolkit's modal loops (the prompt, an alert) run inside the
    // handler of the click or key that opened them.  GLib's main loop does
    // not dispatch a source from within that source's own dispatch, so a
    // modal loop begun while Qt's X event source was being dispatched never
    // saw the new window's expose, clicks or keys, and the prompt stayed
    // black and deaf (under load, about one run in six).  Qt's own Unix
    // event dispatcher has no such limit.
    setenv("QT_NO_GLIB", "1", 1);
    // QApplication keeps argc and argv for the whole run.
    static int argc = 1;
    static char name[] = "print-dialog";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  if (!fusion) return false;
  QStyle *style = new FocusFramedStyle(fusion);  // which owns fusion
  QApplication::setStyle(style);                 // the application owns it from here
  gStyle = style;
  QApplication::setPalette(style->standardPalette());
  // The desktop's font, as Qt's platform theme gives it before the program
  // sets its own, for a window on a display.
  const char *setting = std::getenv("PRINT_DIALOG_FONT");
  gFamilies =
      guiControlFamilies(screen, QGuiApplication::font().family(), QString::fromLocal8Bit(setting ? setting : ""));
  QApplication::setFont(guiControlFont());
  qApp->installEventFilter(new FocusShown(qApp));
  PlatformSetControlPainter(guiPaintControl, nullptr);
  return true;
}
