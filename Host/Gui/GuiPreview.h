// Host/Gui/GuiPreview.h - a document's pages as they will print, in a modal
// window over the Print dialog (poppler-qt6 draws a PDF's pages); anything
// it cannot show is opened in the desktop's viewer.
#ifndef HOST_GUIPREVIEW_H
#define HOST_GUIPREVIEW_H

#include <string>

#include "CoreFoundation.h"

class HostOutput;
class QWidget;

enum class GuiPreviewShown {
  Pages,   // the preview window showed the pages, and was closed
  Viewer,  // the document went to the desktop's viewer
  Failed   // neither: the person was told in one line
};

struct GuiPreviewResult {
  GuiPreviewShown shown = GuiPreviewShown::Failed;
  int pages = 0;       // Pages: the document's page count (the window shows up to kHostPreviewMostPages)
  std::string reason;  // Viewer, Failed: why the window could not show it
};

// Shows the preview of document, window-modal over parent (the front
// window; NULL: centred on the screen), and returns once it is closed
// (Close, Escape, its close box).  The pages are a scrollable column, each
// with its number under it ("Page N of M"), drawn as they come into view;
// the first kHostPreviewMostPages pages at most.  A document that is not a
// PDF, or that poppler cannot open (damaged, encrypted), is handed to the
// desktop's viewer as a file URL (QDesktopServices::openUrl: no shell);
// when that fails too, a message box says so in one line.  Its words are
// in the user's language (texts: the host's bundle).  Writes script mode's
// line of what came of it on output: `preview: N pages` (as
// hostPreviewLine), `preview: viewer (REASON)`, or an error.
GuiPreviewResult guiPreview(QWidget *parent, CFBundleRef texts, const std::string &document, HostOutput &output);

#endif
