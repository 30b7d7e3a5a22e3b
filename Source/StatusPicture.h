/*
 * StatusPicture.h - the pane's on/off picture: the picture control's draw
 * handler, the drawing of one picture file, and where a picture goes
 * inside its control.
 */
#ifndef ACCOUNTING_STATUSPICTURE_H
#define ACCOUNTING_STATUSPICTURE_H

#include "CarbonEvents.h"
#include "Controls.h"
#include "CoreFoundation.h"
#include "MacTypes.h"

/* Draws the on or off picture for draw events of the picture control; 0
 * for those, eventNotHandledErr for every other event. */
OSStatus AccountingDrawEventHandler(EventHandlerCallRef inHandlerRef, EventRef inEvent, void *inUserData);
/* Draws the picture file inFilename at the top-left of inUserPane, in the
 * port of the control's window, erasing the control's area in the current
 * port first unless isOverlay. */
void DrawImage(CFStringRef inFilename, ControlRef inUserPane, Boolean isOverlay);

/* imageRect (a picture's natural bounds) moved so that its top-left corner
 * is drawRect's, its size kept: the bottom and right grow by the offset in
 * 16-bit arithmetic, as QuickDraw coordinates do.  The picture is neither
 * scaled nor centred. */
Rect statusPictureDestRect(const Rect &drawRect, Rect imageRect);

#endif
