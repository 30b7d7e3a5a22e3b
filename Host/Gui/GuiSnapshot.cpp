// Host/Gui/GuiSnapshot.cpp - pictures of windows with their standard
// controls painted by the Qt renderer, reached through the module's entry
// points; without the module the host draws only user panes.
#include <string>

#include "GuiPainter.h"
#include "PlatformToolkit.h"
#include "Snapshot.h"

// Starts Qt (offscreen unless a platform was chosen, so that pictures are
// the same with or without a display) before the window is drawn, then
// writes the port as the host's snapshot does.
bool hostWriteSnapshot(WindowRef window, const char *path, std::string *error) {
  if (!window) {
    *error = hostStatusText(HostStatus::SnapshotNoWindow, {std::string(path)});
    return false;
  }
  if (!guiEnsureApplication(GuiScreen::Offscreen)) {
    *error = hostStatusText(HostStatus::NamedProblem, {std::string(path), HostMessage(HostStatus::QtCannotStart)});
    return false;
  }
  PlatformDrawWindow(window);
  SInt16 width = 0, height = 0;
  const UInt32 *pixels = PlatformPortGetPixels(GetWindowPort(window), &width, &height);
  return hostWritePNG(pixels, width, height, path, error);
}
