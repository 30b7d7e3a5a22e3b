// Host/Support/HostPlaces.h - where print-dialog finds its dialog extension and its
// own resources.  These are all the rules, in the order they apply:
//
//  1. --plugin DIR and --resources DIR, when given (HostOptions).
//  2. A print-dialog that runs in the build tree (build/*/bin/print-dialog,
//     and the tests and benchmarks that link the host's pieces) has the
//     bundle the build assembled and the source tree's Host/Resources
//     compiled in: hostBuildTree().
//  3. An installed print-dialog has no path compiled in: it finds both
//     relative to its own executable (/proc/self/exe).  With PREFIX the
//     folder above the executable's (/usr for /usr/bin/print-dialog):
//     - the extension is Accounting.plugin in the user's folder
//       $XDG_DATA_HOME/print-dialog/Extensions (else
//       ~/.local/share/print-dialog/Extensions) when a folder of that name
//       is there, else the one in the system folder
//       PREFIX/lib/print-dialog/Extensions;
//     - the resources are PREFIX/share/print-dialog;
//     - the GUI module is PREFIX/lib/print-dialog/print-dialog-gui.so;
//     - the PDF module is PREFIX/lib/print-dialog/print-dialog-pdf.so.
//  The GUI module's place can also be named with $PRINT_DIALOG_GUI_MODULE
//  (HostGui.h), the PDF module's with $PRINT_DIALOG_PDF_MODULE
//  (HostDocument.h); a build without the GUI, or without poppler-cpp, has
//  none.
// The installed tree is relocatable: a copy of it anywhere works the same.
#ifndef HOST_HOSTPLACES_H
#define HOST_HOSTPLACES_H

#include <string>

struct HostPlaces {
  std::string pluginDir;     // the dialog extension's bundle
  std::string resourcesDir;  // the host's own resources
  std::string guiModule;     // the GUI module; "" in a build without the GUI
  std::string pdfModule;     // the PDF module (page counts); "" in a build without poppler-cpp
};

// The bundle's name in the extension folders.
extern const char *const kHostExtensionBundle;

// Rule 2: the build tree's places; nullptr in the installed print-dialog.
// Host/HostBuildTree.cpp defines it, compiled twice: with the build tree's
// places (the object library PrintDialogBuildTree) and without them
// (PrintDialogInstalled).  Every program that links the host's pieces
// links exactly one of the two.
const HostPlaces *hostBuildTree();

// Rule 3 for an executable in executableFolder (an absolute path), with
// the user's folder as hostDataFolder() gives it now.
HostPlaces hostInstalledPlaces(const std::string &executableFolder);

// The extension folders of rule 3, the user's first.
std::string hostUserExtensionsFolder();
std::string hostSystemExtensionsFolder(const std::string &executableFolder);

// The folder that holds the running executable, from /proc/self/exe; ""
// when it cannot be read.
std::string hostExecutableFolder();

// Rules 2 and 3 for this program.
HostPlaces hostPlaces();

#endif
