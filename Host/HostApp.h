// Host/HostApp.h - what print-dialog holds for the whole run: its options,
// its own bundle and the sample primary extension, the loaded dialog
// extension, the print session, and the Print dialog of the moment.
#ifndef HOST_HOSTAPP_H
#define HOST_HOSTAPP_H

#include <memory>
#include <string>

#include "HostDialog.h"
#include "HostOptions.h"
#include "HostSession.h"
#include "PlugInLoader.h"

class HostApp {
public:
  HostApp() = default;
  ~HostApp() { stop(); }
  HostApp(const HostApp &) = delete;
  HostApp &operator=(const HostApp &) = delete;

  // Opens the host's bundle and the primary extension's (registering its
  // help book), loads the dialog extension, checks the PPD and makes the
  // print session.  False with a one-line message naming what failed;
  // whatever was made is given back then.
  bool start(const HostOptions &options, std::string *error);
  // Closes an open dialog without saving, releases both records of the
  // extension, the session and the bundles.  Safe to call twice.
  void stop();

  // Opens a new Print dialog on the same settings ticket; false when one is
  // open already, or with the reason it could not be opened.
  bool openDialog(std::string *error);
  // The dialog of the moment; NULL before the first and after stop().
  HostDialog *dialog() const { return dialog_.get(); }

  const HostOptions &options() const { return options_; }
  const HostSession &session() const { return session_; }
  const HostPlugIn &plugIn() const { return plugIn_; }
  const HostPrinterInfo &printer() const { return printer_; }
  CFBundleRef hostBundle() const { return hostBundle_; }
  CFBundleRef primaryBundle() const { return primaryBundle_; }

private:
  HostOptions options_;
  CFBundleRef hostBundle_ = nullptr;
  CFBundleRef primaryBundle_ = nullptr;
  HostPlugIn plugIn_;
  HostSession session_;
  HostPrinterInfo printer_;
  std::unique_ptr<HostDialog> dialog_;
};

// Opens the bundle directory at path; NULL when it cannot be opened.  The
// caller releases it.
CFBundleRef hostOpenBundle(const std::string &path);

#endif
