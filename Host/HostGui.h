// Host/HostGui.h - the Print dialog in a window on the screen.
#ifndef HOST_HOSTGUI_H
#define HOST_HOSTGUI_H

class HostApp;
class HostOutput;

// Runs the Print dialog of app (already open: app.dialog()) in a window
// until it ends or the window is closed, and returns print-dialog's exit
// status.  The GUI drives the dialog only through HostDialog's actions and
// installs its own sink and input pump.  A build without a GUI has only a
// weak default, which reports "built without a GUI" on output and returns 2.
int hostRunGui(HostApp &app, HostOutput &output);

#endif
