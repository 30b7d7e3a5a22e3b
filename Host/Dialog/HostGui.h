// Host/Dialog/HostGui.h - the Print dialog in a window on the screen, and pictures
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

// What a run of the window does besides taking the person's input, for a
// dialog that a held job opened: first() is called once inside the run,
// before any input, so that a press of Print it makes brings its prompt up
// in a window; tick() is called every second while the run lasts, and may
// close the dialog (the job went elsewhere), which ends the run.  Either
// may be NULL.  Every window of the run shows caption() of the app's job
// target in its title.
struct HostGuiRunHooks {
  void (*first)(void *data);
  void (*tick)(void *data);
  void *data;
};
int hostRunGuiWith(HostApp &app, HostOutput &output, const HostGuiRunHooks *hooks);

// What the GUI module hands the host: its two entry points.
struct HostGuiEntryPoints {
  int (*runGui)(HostApp &app, HostOutput &output);
  // Snapshot.h's hostWriteSnapshot, with the standard controls painted.
  bool (*writeSnapshot)(WindowRef window, const char *path, std::string *error);
  // Starts Qt on the display (once; runGui would otherwise): false when it
  // cannot, which runGui then reports.
  bool (*startApplication)();
  // hostRunGuiWith.
  int (*runGuiWith)(HostApp &app, HostOutput &output, const HostGuiRunHooks *hooks);
  // The preview of document over the front window (GuiPreview.h), its
  // words from the host's bundle texts.
  void (*preview)(CFBundleRef texts, const std::string &document, HostOutput &output);
};
// The module's one exported function, extern "C", returning its entry points.
#define kHostGuiEntryPointsSymbol "printDialogGuiEntryPoints"
typedef const HostGuiEntryPoints *(*HostGuiEntryPointsFunction)();

// True when a display is named: DISPLAY or WAYLAND_DISPLAY is set and not
// empty.
bool hostDisplayNamed();

// The file of the GUI module: $PRINT_DIALOG_GUI_MODULE when it is set (for
// tests), else the module built beside print-dialog; "" in a build without
// the GUI.
std::string hostGuiModulePath();
// The GUI's entry points: the GUI linked into this program (the gui tests),
// else the module, loaded the first time and kept until the process ends.
// NULL with a one-line message naming the module and the loader's reason
// when it cannot be loaded, or in a build without the GUI.
const HostGuiEntryPoints *hostLoadGui(std::string *error);
// For a run that will open a window: loads the module and, when a display
// is named, starts Qt, while the printer's PPD is compiled in a child
// process (HostPrinters::beginPrepare).  A module that cannot be loaded is
// reported by hostRunWindow.
void hostStartGui();

// --gui: the dialog in a window (hostRunGui of the module); when the
// module cannot be loaded, the reason on output and exit status 1 (2 in a
// build without the GUI).
int hostRunWindow(HostApp &app, HostOutput &output, const HostGuiRunHooks *hooks = nullptr);
// The preview of a document: while a window runs (hostRunWindow), the
// preview window over the front window (its pages, else the document in the
// desktop's viewer), script mode's line of what came of it on output;
// otherwise what a preview would show, in script mode's line
// (hostPreviewLine), worked out without loading the GUI.
void hostPreview(HostApp &app, const std::string &document, HostOutput &output);

// `snapshot FILE`: the GUI's picture of the window when the build has the
// GUI (false with the reason when its module cannot be loaded), else the
// host's own drawing (hostWritePlainSnapshot).
bool hostSnapshot(WindowRef window, const char *path, std::string *error);

#endif
