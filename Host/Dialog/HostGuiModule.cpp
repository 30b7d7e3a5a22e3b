// Host/Dialog/HostGuiModule.cpp - the GUI module, loaded on demand.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "HostApp.h"
#include "HostDocument.h"
#include "HostGui.h"
#include "HostMessage.h"
#include "HostOutput.h"
#include "HostPlaces.h"
#include "Snapshot.h"

// The GUI's own function when it is linked into the program (the gui
// tests); null in print-dialog, which loads the module instead.
extern "C" __attribute__((weak)) const HostGuiEntryPoints *printDialogGuiEntryPoints();

std::string hostGuiModulePath() {
  const char *chosen = std::getenv("PRINT_DIALOG_GUI_MODULE");
  if (chosen && *chosen) return chosen;
  return hostPlaces().guiModule;
}

namespace {

// A window runs: hostRunWindow is under way.
bool gWindowRuns = false;

struct Loaded {
  const HostGuiEntryPoints *entryPoints = nullptr;
  std::string error;
};

// Loads the module at path and finds its entry points.
Loaded loadModule(const std::string &path) {
  Loaded loaded;
  if (path.empty()) {
    loaded.error = hostStatusText(HostStatus::BuiltWithoutGui);
    return loaded;
  }
  // The loader opens the file and reads it as it is: a FIFO would keep it
  // waiting, a device would feed it without end.  Only a regular file is
  // given to it.
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    loaded.error = hostStatusText(
        HostStatus::GuiModuleNotLoaded,
        {path, HostMessage(S_ISDIR(info.st_mode) ? HostStatus::ItIsAFolder : HostStatus::ItIsNotARegularFile)});
    return loaded;
  }
  // Kept open until the process ends: Qt's objects live as long as that.
  void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char *reason = module ? nullptr : dlerror();
  auto entry =
      module ? reinterpret_cast<HostGuiEntryPointsFunction>(dlsym(module, kHostGuiEntryPointsSymbol)) : nullptr;
  HostMessage why = reason ? HostMessage(std::string(reason)) : HostMessage(HostStatus::GuiModuleNoEntryPoints);
  if (module && !entry) why = HostMessage(HostStatus::GuiModuleLacksSymbol, {std::string(kHostGuiEntryPointsSymbol)});
  loaded.entryPoints = entry ? entry() : nullptr;
  if (!loaded.entryPoints) {
    loaded.error = hostStatusText(HostStatus::GuiModuleNotLoaded, {path, why});
    if (module) dlclose(module);
  }
  return loaded;
}

}  // namespace

const HostGuiEntryPoints *hostLoadGui(std::string *error) {
  if (printDialogGuiEntryPoints) return printDialogGuiEntryPoints();
  static const Loaded loaded = loadModule(hostGuiModulePath());
  if (!loaded.entryPoints) *error = loaded.error;
  return loaded.entryPoints;
}

bool hostDisplayNamed() {
  const char *x11 = std::getenv("DISPLAY");
  const char *wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

void hostStartGui() {
  std::string error;
  const HostGuiEntryPoints *gui = hostLoadGui(&error);
  if (gui && hostDisplayNamed()) gui->startApplication();
}

int hostRunWindow(HostApp &app, HostOutput &output, const HostGuiRunHooks *hooks) {
  std::string error;
  const HostGuiEntryPoints *gui = hostLoadGui(&error);
  if (!gui) {
    output.error(error);
    return hostGuiModulePath().empty() ? 2 : 1;
  }
  gWindowRuns = true;
  int status = hooks ? gui->runGuiWith(app, output, hooks) : gui->runGui(app, output);
  gWindowRuns = false;
  return status;
}

void hostPreview(HostApp &app, const std::string &document, HostOutput &output) {
  std::string error;
  const HostGuiEntryPoints *gui = gWindowRuns ? hostLoadGui(&error) : nullptr;
  if (gui)
    gui->preview(app.hostBundle(), document, output);
  else
    output.line(hostPreviewLine(hostDocumentPageCount(document)));
}

bool hostSnapshot(WindowRef window, const char *path, std::string *error) {
  if (hostGuiModulePath().empty() && !printDialogGuiEntryPoints) return hostWritePlainSnapshot(window, path, error);
  const HostGuiEntryPoints *gui = hostLoadGui(error);
  if (!gui) {
    *error = hostStatusText(HostStatus::NoPicture, {std::string(path), *error});
    return false;
  }
  return gui->writeSnapshot(window, path, error);
}
