// Host/Gui/GuiModule.cpp - what the GUI module hands print-dialog: its entry
// points (HostGui.h), found by the host with dlsym.
#include <QApplication>

#include "GuiPainter.h"
#include "GuiPreview.h"
#include "HostGui.h"
#include "Snapshot.h"

namespace {

bool startApplication() { return guiEnsureApplication(GuiScreen::Display); }

// Over the front window: the modal one (a prompt) when one is up.
void preview(CFBundleRef texts, const std::string &document, HostOutput &output) {
  QWidget *front = QApplication::activeModalWidget();
  if (!front) front = QApplication::activeWindow();
  guiPreview(front, texts, document, output);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const HostGuiEntryPoints *printDialogGuiEntryPoints() {
  static const HostGuiEntryPoints entryPoints = {&hostRunGui, &hostWriteSnapshot, &startApplication, &hostRunGuiWith,
                                                 &preview};
  return &entryPoints;
}
