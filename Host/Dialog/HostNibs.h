// Host/Dialog/HostNibs.h - the nibs of the host's bundle as a run keeps them:
// each read and parsed the first time a window is built from it, and kept
// until the run ends, as a printing system keeps its nibs loaded for the
// dialogs of an application, so that a later dialog (and a pane it shows)
// builds its window from what is in memory.
#ifndef HOST_HOSTNIBS_H
#define HOST_HOSTNIBS_H

#include <map>
#include <string>

#include "Controls.h"

class HostNibs {
public:
  HostNibs() = default;
  ~HostNibs() { clear(); }
  HostNibs(const HostNibs &) = delete;
  HostNibs &operator=(const HostNibs &) = delete;

  // Reads the nib NAME of bundle now when it is not kept yet (the start
  // does this for the first dialog's nibs beside the compile of its PPD);
  // noErr, or the status of CreateNibReferenceWithCFBundle, nothing kept.
  OSStatus read(CFBundleRef bundle, CFStringRef name);
  // A new, hidden window WINDOW built from the nib NAME of bundle, the nib
  // read when it is not kept yet; noErr, or the status of
  // CreateNibReferenceWithCFBundle or CreateWindowFromNib (*out NULL).
  // The nibs kept are of one bundle: another bundle's are read anew.
  OSStatus createWindow(CFBundleRef bundle, CFStringRef name, CFStringRef window, WindowRef *out);
  // Gives back every nib kept (before the bundle goes).
  void clear();

private:
  CFBundleRef bundle_ = nullptr;  // whose nibs are kept; not retained
  std::map<std::string, IBNibRef> nibs_;
};

#endif
