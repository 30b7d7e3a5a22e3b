// Host/Gui/GuiInput.h - how the window's mouse and keys map onto the
// toolkit's model: which control is under the mouse, which character code
// a key is.
#ifndef HOST_GUI_GUIINPUT_H
#define HOST_GUI_GUIINPUT_H

#include "Controls.h"

// The topmost control at (x, y) in window coordinates that a person can
// reach (PlatformIsControlReachable), user panes left out: they are the
// containers and pictures here, not something to press.  Later controls
// in depth-first creation order are drawn over earlier ones, so the last
// hit wins.  NULL when there is none (borrowed).
ControlRef guiControlAt(WindowRef window, int x, int y);

// The toolkit's character code of a Qt key that the window or a control
// acts on (Home 1, Enter 3, End 4, Backspace 8, Tab and Backtab 9, Return
// 13, Escape 27, Left 28, Right 29, Up 30, Down 31, Space 32, Delete 127);
// 0 for any other key, whose text is typed.
UInt16 guiCharCodeForKey(int qtKey);

#endif
