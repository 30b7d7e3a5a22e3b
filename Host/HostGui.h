// Host/HostGui.h - the Print dialog in a window on the screen, and pictures
// drawn by the same renderer: the GUI (Gui/, Qt), a module that the host
// loads only when a window or a picture is wanted, so that a headless run
// loads no Qt library.
#ifndef HOST_HOSTGUI_H
#define HOST_HOSTGUI_H

#include <string>

#include "Controls.h"

class HostApp;
class HostOutput;

// Runs the Print dialog of app (already open: app.dialog()) in a window
// until it ends or the window is closed, and returns print-dialog's exit
// status.  The GUI drives the dialog only through HostDialog's actions and
// installs its own sink and input pump.  Defined by the GUI.
int hostRunGui(HostApp &app, HostOutput &output);

// What the GUI module hands the host: its two entry points.
struct HostGuiEntryPoints {
  int (*runGui)(HostApp &app, HostOutput &output);
  // Snapshot.h's hostWriteSnapshot, with the standard controls painted.
  bool (*writeSnapshot)(WindowRef window, const char *path, std::string *error);
};
// The module's one exported function, extern "C", returning its entry points.
#define kHostGuiEntryPointsSymbol "printDialogGuiEntryPoints"
typedef const HostGuiEntryPoints *(*HostGuiEntryPointsFunction)();

// The file of the GUI module: $PRINT_DIALOG_GUI_MODULE when it is set (for
// tests), else the module built beside print-dialog; "" in a build without
// the GUI.
std::string hostGuiModulePath();
// The GUI's entry points: the GUI linked into this program (the gui tests),
// else the module, loaded the first time and kept until the process ends.
// NULL with a one-line message naming the module and the loader's reason
// when it cannot be loaded, or in a build without the GUI.
const HostGuiEntryPoints *hostLoadGui(std::string *error);
// Begins loading the module on a thread of its own, for a run that will
// open a window: the Qt libraries load while the host reads its bundles and
// compiles the printer's PPD.  Begun after the last of the host's own
// dlopen calls (the dialog extension's), which would otherwise wait for it.
void hostPreloadGui();

// --gui: the dialog in a window (hostRunGui of the module); when the
// module cannot be loaded, the reason on output and exit status 1 (2 in a
// build without the GUI).
int hostRunWindow(HostApp &app, HostOutput &output);
// `snapshot FILE`: the GUI's picture of the window when the build has the
// GUI (false with the reason when its module cannot be loaded), else the
// host's own drawing (hostWritePlainSnapshot).
bool hostSnapshot(WindowRef window, const char *path, std::string *error);

#endif
