/*
 * StatusPicture.h - where the status picture goes inside its control.
 * The draw handler and DrawImage themselves are declared in Accounting.h.
 */
#ifndef ACCOUNTING_STATUSPICTURE_H
#define ACCOUNTING_STATUSPICTURE_H

#include "MacTypes.h"

/* imageRect (a picture's natural bounds) moved so that its top-left corner
 * is drawRect's, its size kept: the bottom and right grow by the offset in
 * 16-bit arithmetic, as QuickDraw coordinates do.  The picture is neither
 * scaled nor centred. */
Rect statusPictureDestRect(const Rect &drawRect, Rect imageRect);

#endif
