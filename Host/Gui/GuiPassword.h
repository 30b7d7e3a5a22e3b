// Host/Gui/GuiPassword.h - the window's answer to a print server that asks
// for a password.
#ifndef HOST_GUI_GUIPASSWORD_H
#define HOST_GUI_GUIPASSWORD_H

#include <string>

#include "CoreFoundation.h"
#include "CupsPassword.h"

class QWidget;

// Asks in a modal dialog over parent (titled "Password"), which names the
// server, the printer and the document (those the request has), says when
// an earlier answer was not accepted, and has two entries: the user name
// (object name "user"), filled with *user and editable, and the password
// (object name "password"), which conceals what is typed; its words in the
// user's language from texts (the host's bundle; English without one).
// True with the name in *user and the password when the person presses OK
// (which waits for a name), false when they cancel; the password's entry
// is emptied again either way.
bool guiAskPassword(QWidget *parent, CFBundleRef texts, const CupsPasswordRequest &request, std::string *user,
                    std::string *password);

#endif
