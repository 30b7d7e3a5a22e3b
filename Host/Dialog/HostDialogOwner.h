// Host/Dialog/HostDialogOwner.h - what a Print dialog is given by the run
// that opens it: the extension and the bundles, the printers and their
// settings, and where a printed job goes.  The run (HostApp) owns the
// dialog and gives it this much of itself, so that the dialog depends on
// this interface and not on the run.
#ifndef HOST_HOSTDIALOGOWNER_H
#define HOST_HOSTDIALOGOWNER_H

#include <string>

#include "CoreFoundation.h"
#include "HostMessage.h"
#include "HostNibs.h"
#include "HostOptions.h"
#include "HostPrinters.h"
#include "HostSettings.h"
#include "PlugInLoader.h"

class HostJobTarget;

class HostDialogOwner {
public:
  virtual ~HostDialogOwner() = default;

  virtual const HostOptions &options() const = 0;
  virtual const HostPlugIn &plugIn() const = 0;
  // The host's bundle (its nib and texts) and the primary extension's.
  virtual CFBundleRef hostBundle() const = 0;
  virtual CFBundleRef primaryBundle() const = 0;
  // The host bundle's nibs, kept for the run.
  virtual HostNibs &nibs() = 0;

  virtual HostPrinters &printers() = 0;
  virtual HostSettings &settings() = 0;
  // The printer the dialog is on (index into printers().all()), and
  // making another one that: false with the reason when it cannot be had,
  // the printer staying the same.
  virtual int printerIndex() const = 0;
  virtual const HostPrinter &printer() const = 0;
  virtual bool choosePrinter(int index, HostMessage *error) = 0;

  // Where a press of Print sends its job; NULL sends the documents to the
  // printer's queue.
  virtual HostJobTarget *jobTarget() const = 0;

  // The pane a person last chose in the run's dialogs (its script name),
  // "" before any: the pane the next dialog opens on.
  virtual const std::string &lastPane() const = 0;
  virtual void setLastPane(const std::string &name) = 0;
};

#endif
