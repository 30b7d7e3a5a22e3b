// Host/Dialog/HostApp.h - what print-dialog holds for the whole run: its options,
// its own bundle and the sample primary extension, the loaded dialog
// extension, the printers and their settings, and the Print dialog of the
// moment.
#ifndef HOST_HOSTAPP_H
#define HOST_HOSTAPP_H

#include <memory>
#include <string>

#include "HostDialog.h"
#include "HostDialogOwner.h"

class HostApp final : public HostDialogOwner {
public:
  HostApp() = default;
  ~HostApp() override { stop(); }
  HostApp(const HostApp &) = delete;
  HostApp &operator=(const HostApp &) = delete;

  // Checks the documents to print, opens the host's bundle and the primary
  // extension's (registering its help book), loads the dialog extension, finds the printers and the one
  // to open on (fetching its PPD and checking it), and reads the settings
  // file.  False with a one-line message naming what failed; whatever was
  // made is given back then.  *notice (when given) gets a line worth
  // telling the person, or "": that the example printer stands in for the
  // printers CUPS does not have.
  bool start(const HostOptions &options, std::string *error, std::string *notice = nullptr);
  // Closes an open dialog without saving, releases both records of the
  // extension, the settings and the bundles.  Safe to call twice.
  void stop();

  // Opens a new Print dialog on the printer the last one used and its
  // settings (the printer's PPD compiled again when its file has changed
  // since the last dialog); false when one is open already, or with the
  // reason it could not be opened.
  bool openDialog(std::string *error);
  // The dialog of the moment; NULL before the first and after stop().
  HostDialog *dialog() const { return dialog_.get(); }

  // The printer a new dialog opens on (index into printers().all()), and
  // making another one that: its PPD fetched and checked.  False with a
  // one-line message naming it when it cannot be had; the printer stays.
  int printerIndex() const override { return printer_; }
  const HostPrinter &printer() const override { return printers_.all()[std::size_t(printer_)]; }
  // The reason as a window shows it (HostMessage.h), or its English.
  bool choosePrinter(int index, HostMessage *error) override;
  bool choosePrinter(int index, std::string *error);

  // Reads the settings file again, as another process may have saved it
  // since (the agent, before each job).  Only while no dialog is open;
  // false with a one-line message, the settings read before kept.
  bool reloadSettings(std::string *error);
  // Lists the print server's destinations again, when a queue has come
  // or gone since the start; the printer of the moment stays the same
  // when it is still there.  Only while no dialog is open.
  bool rediscoverPrinters(std::string *error);
  // The start looks up the printer the dialog opens on alone; this lists
  // every destination, once (what `printers`, `select-printer` and the
  // script's choice in the Printer popup need), the printer of the moment
  // staying the same; an open dialog's Printer popup shows them.  False
  // with a one-line message when the server cannot be asked.
  bool listPrinters(std::string *error);
  // The same with a listing made elsewhere (the window's listing thread),
  // as often as one comes: a queue that came or went since shows in the
  // popup.
  void adoptPrinters(std::vector<CupsDestination> listing);

  // The print-settings ticket as the `ticket` command shows it: the open
  // dialog's, else the saved settings of the printer.
  PMTicketRef currentTicket();

  // Where a press of Print sends its job (HostJobTarget); NULL, as at the
  // start, sends the documents to the printer's queue.  Not owned.
  void setJobTarget(HostJobTarget *target) { jobTarget_ = target; }
  HostJobTarget *jobTarget() const override { return jobTarget_; }
  const std::string &lastPane() const override { return lastPane_; }
  void setLastPane(const std::string &name) override { lastPane_ = name; }

  const HostOptions &options() const override { return options_; }
  const HostPlugIn &plugIn() const override { return plugIn_; }
  HostPrinters &printers() override { return printers_; }
  HostSettings &settings() override { return settings_; }
  CFBundleRef hostBundle() const override { return hostBundle_; }
  CFBundleRef primaryBundle() const override { return primaryBundle_; }
  HostNibs &nibs() override { return nibs_; }

private:
  // Opens the host's bundle and the primary extension's (registering its
  // help book) and loads the dialog extension; false with a one-line
  // message naming what failed.  Then reads what the first dialog builds
  // from that needs no PPD: the nibs of the dialog and of Copies & Pages,
  // and the host's strings table.  Runs beside the printer's lookup and the
  // compile of a PPD on another thread (where a headless start then builds
  // the first dialog ahead, HostDialog::build): it touches nothing they do.
  bool loadExtension(const HostOptions &options, std::string *error);
  // Reads the settings file; false with a one-line message.
  bool loadSettings(const HostOptions &options, std::string *error);
  // start() without a window on the print server's printers: the
  // extension loads beside the printer's lookup and its PPD.
  bool startOnServer(const HostOptions &options, std::string *error, std::string *notice);

  HostOptions options_;
  CFBundleRef hostBundle_ = nullptr;
  CFBundleRef primaryBundle_ = nullptr;
  HostNibs nibs_;
  HostPlugIn plugIn_;
  HostPrinters printers_;
  HostSettings settings_;
  int printer_ = -1;
  std::unique_ptr<HostDialog> dialog_;
  std::unique_ptr<HostDialog> next_;  // the first dialog, built ahead at the start (HostDialog::build)
  HostJobTarget *jobTarget_ = nullptr;
  std::string lastPane_;
};

// Opens the bundle directory at path; NULL when it cannot be opened.  The
// caller releases it.
CFBundleRef hostOpenBundle(const std::string &path);

#endif
