// Host/Gui/GuiModule.cpp - what the GUI module hands print-dialog: its entry
// points (HostGui.h), found by the host with dlsym.
#include "GuiPainter.h"
#include "HostGui.h"
#include "Snapshot.h"

namespace {

bool startApplication() { return guiEnsureApplication(GuiScreen::Display); }

}  // namespace

extern "C" __attribute__((visibility("default"))) const HostGuiEntryPoints *printDialogGuiEntryPoints() {
  static const HostGuiEntryPoints entryPoints = {&hostRunGui, &hostWriteSnapshot, &startApplication, &hostRunGuiWith};
  return &entryPoints;
}
