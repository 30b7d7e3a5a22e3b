// Host/Gui/GuiPassword.h - the window's answer to a print server that asks
// for a password.
#ifndef HOST_GUI_GUIPASSWORD_H
#define HOST_GUI_GUIPASSWORD_H

#include <string>

#include "CoreFoundation.h"
#include "CupsPassword.h"

class QWidget;

// Asks in a modal dialog over parent (titled "Password"), which names the
// server and the user, says when an earlier answer was not accepted, and
// conceals what is typed in its entry (object name "password"); its words
// in the user's language from texts (the host's bundle; English without
// one).  True with the password when the person presses OK, false when they
// cancel; the entry is emptied again either way.
bool guiAskPassword(QWidget *parent, CFBundleRef texts, const CupsPasswordRequest &request, std::string *password);

#endif
