/*
 * GuiPainted.h - the texts the renderer draws for one control, for the
 * tests that check that every text ends inside its control (ended in an
 * ellipsis where it is too long) instead of being cut at an edge: the
 * control is painted (guiPaintControlOn) onto a device that records each
 * text item, where it lies and the clip it is drawn under.  Header only,
 * so that only the programs built with the GUI take it in.
 */
#ifndef TESTS_SUPPORT_GUI_PAINTED_H
#define TESTS_SUPPORT_GUI_PAINTED_H

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QTextItem>

#include <climits>
#include <string>
#include <vector>

#include "GuiPainter.h"
#include "PlatformToolkit.h"

/* One text a painting drew: its text and font, the rectangle of its
 * advance and line height, and the clip it was drawn under (null without
 * one), both in window coordinates. */
struct GuiDrawnText {
  QString text;
  QFont font;
  QRectF rect;
  QRectF clip;
};

/* A paint engine that draws nothing and keeps the text items. */
class GuiTextRecorder : public QPaintEngine {
public:
  GuiTextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState &) override {}
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
  void drawPath(const QPainterPath &) override {}
  void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
  void drawTextItem(const QPointF &origin, const QTextItem &item) override {
    QTransform toWindow = painter()->combinedTransform();
    QRectF rect(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent());
    QRectF clip = painter()->hasClipping() ? toWindow.mapRect(painter()->clipBoundingRect()) : QRectF();
    texts.push_back({item.text(), item.font(), toWindow.mapRect(rect), clip});
  }
  Type type() const override { return QPaintEngine::User; }

  std::vector<GuiDrawnText> texts;
};

/* The device of a window's size the recorder paints on. */
class GuiTextDevice : public QPaintDevice {
public:
  GuiTextDevice(int width, int height) : width_(width), height_(height) {}
  QPaintEngine *paintEngine() const override { return &recorder_; }
  GuiTextRecorder &recorder() { return recorder_; }

protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return width_;
      case PdmHeight:
        return height_;
      case PdmWidthMM:
        return width_ * 254 / 960;
      case PdmHeightMM:
        return height_ * 254 / 960;
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
  }

private:
  int width_, height_;
  mutable GuiTextRecorder recorder_;
};

/* The texts the renderer draws for control. */
inline std::vector<GuiDrawnText> guiDrawnTexts(ControlRef control) {
  WindowRef window = GetControlOwner(control);
  GuiTextDevice device(PlatformWindowGetWidth(window), PlatformWindowGetHeight(window));
  {
    QPainter painter(&device);
    guiPaintControlOn(painter, control);
  }
  return device.recorder().texts;
}

/* What of control's texts is cut off, one line each: a text wider than the
 * clip it is drawn under (whose edge then cuts through a glyph), or than
 * the control's bounds.  A field's text is left out: a field scrolls a
 * text longer than itself, as every text field does. */
inline std::vector<std::string> guiTextsCutOff(ControlRef control) {
  std::vector<std::string> found;
  if (std::string(PlatformControlKindName(control)) == "editText") return found;
  Rect r = {0, 0, 0, 0};
  GetControlBounds(control, &r);
  QRectF bounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
  // Half a pixel for the rounding of advances.
  auto across = [](const QRectF &text, const QRectF &room) {
    return text.left() < room.left() - 0.5 || text.right() > room.right() + 0.5 || text.top() < room.top() - 0.5 ||
           text.bottom() > room.bottom() + 0.5;
  };
  for (const GuiDrawnText &drawn : guiDrawnTexts(control)) {
    auto extent = [](const QRectF &rect) {
      return std::to_string(rect.left()) + "," + std::to_string(rect.top()) + " to " + std::to_string(rect.right()) +
             "," + std::to_string(rect.bottom());
    };
    std::string what = "\"" + drawn.text.toStdString() + "\" (" + extent(drawn.rect) + ")";
    if (across(drawn.rect, bounds))
      found.push_back(what + " runs out of the bounds (" + extent(bounds) + ")");
    else if (!drawn.clip.isNull() && across(drawn.rect, drawn.clip))
      found.push_back(what + " is cut at its clip (" + extent(drawn.clip) + ")");
  }
  return found;
}

#endif
