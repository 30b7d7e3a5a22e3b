// Host/Dialog/PlugInLoader.h - loading a print-dialog extension as a printing
// system does: through its bundle's Info.plist, the factory for the
// dialog-extension type, and the dialog-extension interface.
#ifndef HOST_PLUGINLOADER_H
#define HOST_PLUGINLOADER_H

#include <string>

#include "PMDialogExtension.h"

class HostPlugIn {
public:
  HostPlugIn() = default;
  ~HostPlugIn() { unload(); }
  HostPlugIn(const HostPlugIn &) = delete;
  HostPlugIn &operator=(const HostPlugIn &) = delete;

  // Opens the bundle directory, creates an instance from a factory that
  // serves the dialog-extension type, asks it for the dialog-extension
  // interface, checks the API version and that every slot of the function
  // table is filled.  Validated once here, the table is trusted afterwards.
  // Returns false with a one-line message naming what is missing or wrong
  // in *error; nothing stays loaded then.
  bool load(const std::string &bundleDir, std::string *error);

  // Releases the interface record, then the instance, then the plug-in.
  // Safe to call twice.
  void unload();

  bool isLoaded() const { return table_ != nullptr; }
  // The validated function table; NULL when nothing is loaded.
  const PlugInIntfVTable *table() const { return table_; }
  PMPlugInAPIVersion apiVersion() const { return version_; }
  // The bundle's identifier (CFBundleIdentifier), "" when it has none: the
  // name scripts give its pane.
  const std::string &identifier() const { return identifier_; }

private:
  CFPlugInRef plugIn_ = nullptr;
  void *instance_ = nullptr;  // the IUnknown instance
  PMPlugInHeaderInterface *interface_ = nullptr;
  const PlugInIntfVTable *table_ = nullptr;
  PMPlugInAPIVersion version_ = {0, 0, 0, 0};
  std::string identifier_;
};

// The major API version of the interface this host speaks; an extension
// whose base version has another major number is refused.
enum { kHostPDEAPIVersionMajor = 1 };

#endif
