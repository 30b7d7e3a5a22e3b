// Host/Main/HostBuildTree.cpp - the build tree's places (rule 2 of HostPlaces.h).
// Compiled with HOST_BUILD_PLUGIN_DIR, HOST_BUILD_RESOURCES_DIR (and
// HOST_BUILD_GUI_MODULE when the GUI is built, HOST_BUILD_PDF_MODULE when
// the PDF module is) into the
// programs that run in the build tree (the object library
// PrintDialogBuildTree), and without them into the installed print-dialog
// (PrintDialogInstalled), which so holds no path of the build tree.
#include "HostPlaces.h"

const HostPlaces *hostBuildTree() {
#if defined(HOST_BUILD_PLUGIN_DIR) && defined(HOST_BUILD_RESOURCES_DIR)
#ifndef HOST_BUILD_GUI_MODULE
#define HOST_BUILD_GUI_MODULE ""
#endif
#ifndef HOST_BUILD_PDF_MODULE
#define HOST_BUILD_PDF_MODULE ""
#endif
  static const HostPlaces places = {HOST_BUILD_PLUGIN_DIR, HOST_BUILD_RESOURCES_DIR, HOST_BUILD_GUI_MODULE,
                                    HOST_BUILD_PDF_MODULE};
  return &places;
#else
  return nullptr;
#endif
}
