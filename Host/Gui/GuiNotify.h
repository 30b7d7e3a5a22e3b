// Host/Gui/GuiNotify.h - a line for the desktop's notifications.
#ifndef HOST_GUI_GUINOTIFY_H
#define HOST_GUI_GUINOTIFY_H

#include <QString>

// Shows body under summary in the desktop's notifications
// (org.freedesktop.Notifications on the session bus), waiting at most a
// second for the server's answer.  False, with nothing shown, when there
// is no session bus (none named by DBUS_SESSION_BUS_ADDRESS or at
// $XDG_RUNTIME_DIR/bus: a bus is never started for it) or no notification
// server on it.
bool guiNotify(const QString &summary, const QString &body);

#endif
