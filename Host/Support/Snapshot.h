// Host/Support/Snapshot.h - a picture of a window as a PNG file.
#ifndef HOST_SNAPSHOT_H
#define HOST_SNAPSHOT_H

#include <string>

#include "Controls.h"

// Draws the window (PlatformDrawWindow, with whatever control painter is
// installed) and writes its port's pixels to path as an RGBA PNG.  False
// with a one-line message naming the file in *error when it cannot be
// written.  The host's own, for a build without the GUI.
bool hostWritePlainSnapshot(WindowRef window, const char *path, std::string *error);
// The same with the standard controls painted by the Qt renderer: defined
// by the GUI (Gui/GuiSnapshot.cpp), which the host reaches through
// hostSnapshot (HostGui.h).
bool hostWriteSnapshot(WindowRef window, const char *path, std::string *error);

// Writes width x height pixels in 0xAARRGGBB form, row after row, to path
// as an RGBA PNG; the same failures as hostWriteSnapshot.
bool hostWritePNG(const UInt32 *pixels, int width, int height, const char *path, std::string *error);

#endif
