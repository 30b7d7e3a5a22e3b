// StatusPicture.cpp - the on/off picture of the pane: the picture
// control's draw handler and the drawing of one picture file.
#include "StatusPicture.h"

#include "Accounting.h"
#include "ImageImportManager.h"

Rect statusPictureDestRect(const Rect &drawRect, Rect imageRect) {
  imageRect.bottom = (SInt16)(imageRect.bottom + (SInt16)(drawRect.top - imageRect.top));
  imageRect.right = (SInt16)(imageRect.right + (SInt16)(drawRect.left - imageRect.left));
  imageRect.top = drawRect.top;
  imageRect.left = drawRect.left;
  return imageRect;
}

OSStatus AccountingDrawEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent, void *inUserData) {
  (void)inHandlerRef;
  if (GetEventClass(inEvent) != kEventClassControl || GetEventKind(inEvent) != kEventControlDraw)
    return eventNotHandledErr;
  AccountingContextPtr context = static_cast<AccountingContextPtr>(inUserData);
  ControlRef controlToDraw = eventControl(inEvent);
  // Only a draw of the picture control is handled: an event without a
  // control is not one, even for a context that has no picture control.
  if (context == NULL || controlToDraw == NULL || controlToDraw != context->iconRef) return eventNotHandledErr;

  CFStringRef picture = context->acctEnabled == kAccountingOff ? kAccountingOffPicture : kAccountingOnPicture;
  DrawImage(picture, context->iconRef, false);
  // Handled whatever could be drawn: the area is at least erased.
  return noErr;
}

// Draws the importer's picture at its natural size from drawRect's
// top-left corner into port; stops quietly at the first importer error.
static void drawPicture(GraphicsImportComponent importer, CGrafPtr port, const Rect &drawRect) {
  if (GraphicsImportSetGWorld(importer, port, NULL) != noErr) return;
  Rect imageRect = {0, 0, 0, 0};
  if (GraphicsImportGetNaturalBounds(importer, &imageRect) != noErr) return;
  imageRect = statusPictureDestRect(drawRect, imageRect);
  if (GraphicsImportSetDestRect(importer, &imageRect) != noErr) return;
  GraphicsImportDraw(importer);
}

void DrawImage(CFStringRef inFilename, ControlRef inUserPane, Boolean isOverlay) {
  if (inUserPane == NULL) return;
  Rect drawRect = {0, 0, 0, 0};
  GetControlBounds(inUserPane, &drawRect);

  // The area is erased in the current port: the one the control is being
  // drawn into (a draw event has its window's port current).
  if (!isOverlay) EraseRect(&drawRect);
  if (inFilename == NULL) return;
  // Borrowed from the manager's cache; not closed here.
  GraphicsImportComponent importer = ImageImportManager::componentForFilename(inFilename);
  if (importer == NULL) return;
  // The importer draws into the port of the control's own window.
  drawPicture(importer, GetWindowPort(GetControlOwner(inUserPane)), drawRect);
}
