// Host/Dialog/HostApp.cpp - print-dialog's run: bundles, extension, session.
#include "HostApp.h"

#include "AppleHelp.h"
#include "CupsConfigFiles.h"
#include "CupsSubmit.h"
#include "HostGui.h"
#include "HostText.h"
#include "LibcupsOnDemand.h"

#include <future>
#include <thread>

CFBundleRef hostOpenBundle(const std::string &path) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(path.c_str()), static_cast<CFIndex>(path.size()), true);
  if (!url) return nullptr;
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  return bundle;
}

bool HostApp::start(const HostOptions &options, std::string *error, std::string *notice) {
  stop();
  options_ = options;
  // A document that cannot be printed is said before anything else.
  for (const std::string &document : options.documents) {
    std::string problem = cupsDocumentProblem(document);
    if (!problem.empty()) {
      *error = hostStatusText(HostStatus::CannotPrintDocument, {document, problem});
      return false;
    }
  }

  if (!options.gui && options.useCups) return startOnServer(options, error, notice);
  std::string found;
  if (!printers_.discover(options, &found, error)) {
    stop();
    return false;
  }

  // The PPD of the printer the dialog opens on: taken from the cache of
  // compiled PPDs at once, else compiled (one parse) beside the rest of the
  // start.  For a window in a child process while Qt starts here (the
  // dynamic loader lets one thread of a process load at a time, and libcups
  // takes about as long to load as the parse); headless here, while a
  // thread of its own loads the bundles and the settings.
  int initial = printers_.initial();
  bool fromCache = printers_.prepareFromCache(initial);
  bool started = false, prepared = fromCache;
  std::string startError, ppdError;
  auto load = [&] { started = loadExtension(options, &startError) && loadSettings(options, &startError); };
  if (fromCache || options.gui) {
    if (!fromCache) printers_.beginPrepare(initial);
    load();
    if (started && options.gui) hostStartGui();
    if (started && !fromCache) prepared = printers_.prepare(initial, &ppdError);
  } else {
    // On the thread that then writes the cache entry, so that the start
    // makes one thread.
    printers_.runBeside([&] {
      load();
      // The first dialog's window too, beside the parse; a dialog that
      // cannot be built is built again by openDialog, which names why.
      std::string unused;
      if (started) next_.reset(new HostDialog(*this));
      if (next_ && !next_->build(&unused)) next_.reset();
    });
    prepared = printers_.prepare(initial, &ppdError);
    printers_.waitBeside();
  }
  if (!started || !prepared) {
    *error = started ? ppdError : startError;
    stop();
    return false;
  }
  printer_ = initial;
  if (notice) *notice = found;
  return true;
}

bool HostApp::startOnServer(const HostOptions &options, std::string *error, std::string *notice) {
  // The bundles and the extension load on a thread of their own, beside
  // the lookup of the printer (the server's answer) and its PPD (fetched,
  // taken from the cache of compiled PPDs or compiled); the settings file
  // is read there once the printer is found, so that a printer that is not
  // there is said alone, with nothing read.  libcups is loaded first,
  // alone: the dynamic loader lets one thread load at a time, and the
  // lookup waits for libcups while the extension can wait for the server.
  // (One that cannot be loaded is said by the lookup.)
  std::string unloadable;
  libcupsLoad(&unloadable);
  std::promise<bool> discovered;
  std::future<bool> printerFound = discovered.get_future();
  bool started = false;
  std::string startError, ppdError;
  // Where the configuration files have stand-ins, the lookup's threads set
  // the environment for a moment: the loader, which reads it, waits.
  bool afterLookUp = cupsConfigFilesGuarded();
  std::thread loader([&] {
    bool found = !afterLookUp || printerFound.get();
    started = loadExtension(options, &startError);
    if (!afterLookUp) found = printerFound.get();
    if (found && started) started = loadSettings(options, &startError);
  });
  std::string found;
  bool ok = printers_.discover(options, &found, error);
  discovered.set_value(ok);
  int initial = printers_.initial();
  bool prepared = ok && (printers_.prepareFromCache(initial) || printers_.prepare(initial, &ppdError));
  loader.join();
  if (!ok || !started || !prepared) {
    if (ok) *error = started ? ppdError : startError;
    stop();
    return false;
  }
  printer_ = initial;
  if (notice) *notice = found;
  return true;
}

bool HostApp::loadSettings(const HostOptions &options, std::string *error) {
  return settings_.load(options.settingsPath, options.settingsInUserFolder, options.ticketItems, error);
}

bool HostApp::loadExtension(const HostOptions &options, std::string *error) {
  std::string hostBundlePath = options.resourcesDir + "/PrintDialog.bundle";
  hostBundle_ = hostOpenBundle(hostBundlePath);
  if (!hostBundle_) {
    *error = hostStatusText(HostStatus::HostBundleNotOpened, {hostBundlePath});
    return false;
  }
  hostKeepLocalizedTexts(hostBundle_);  // its texts looked up once a run

  // The primary extension's bundle names the help book that the pane's
  // Help opens; the dialog hands it to the pane on the Print button.
  std::string primaryPath = options.resourcesDir + "/PrimaryPDE.bundle";
  primaryBundle_ = hostOpenBundle(primaryPath);
  if (!primaryBundle_) {
    *error = hostStatusText(HostStatus::PrimaryBundleNotOpened, {primaryPath});
    return false;
  }
  CFURLRef primaryURL = CFBundleCopyBundleURL(primaryBundle_);
  OSStatus helpStatus = primaryURL ? AHRegisterHelpBookWithURL(primaryURL) : paramErr;
  if (primaryURL) CFRelease(primaryURL);
  if (helpStatus != noErr) {
    *error = hostStatusText(HostStatus::HelpBookNotRegistered, {primaryPath, std::to_string(helpStatus)});
    return false;
  }
  if (!plugIn_.load(options.pluginDir, error)) return false;
  // What the first dialog reads that no PPD decides, read here (beside the
  // compile): its window's nib, the nib of Copies & Pages (the pane a
  // printer of another maker than the plug-in's opens on), and the strings
  // table its texts come from.  A nib that cannot be read is named by the
  // dialog that builds from it.
  nibs_.read(hostBundle_, CFSTR("Dialog"));
  nibs_.read(hostBundle_, CFSTR("CopiesPane"));
  hostLocalizedText(hostBundle_, "No options");
  return true;
}

bool HostApp::choosePrinter(int index, HostMessage *error) {
  if (!printers_.prepare(index, error)) return false;
  printer_ = index;
  return true;
}

bool HostApp::choosePrinter(int index, std::string *error) {
  HostMessage message;
  if (choosePrinter(index, &message)) return true;
  *error = message.english();
  return false;
}

bool HostApp::reloadSettings(std::string *error) {
  if (dialog_ && dialog_->isOpen()) {
    *error = hostStatusText(HostStatus::DialogIsOpen);
    return false;
  }
  dialog_.reset();
  HostSettings fresh;
  if (!fresh.load(options_.settingsPath, options_.settingsInUserFolder, options_.ticketItems, error)) return false;
  return settings_.load(options_.settingsPath, options_.settingsInUserFolder, options_.ticketItems, error);
}

bool HostApp::rediscoverPrinters(std::string *error) {
  if (dialog_ && dialog_->isOpen()) {
    *error = hostStatusText(HostStatus::DialogIsOpen);
    return false;
  }
  dialog_.reset();
  std::string current = printer_ >= 0 ? printer().name() : std::string();
  std::string notice;
  HostOptions options = options_;
  options.printer.clear();
  printers_.finishPending();
  if (!printers_.discover(options, &notice, error, true)) return false;
  int found = current.empty() ? -1 : printers_.find(current);
  printer_ = found >= 0 ? found : printers_.initial();
  return true;
}

bool HostApp::listPrinters(std::string *error) {
  if (printers_.listed()) return true;
  if (!printers_.listAll(&printer_, error)) return false;
  if (dialog_ && dialog_->isOpen()) dialog_->printersChanged();
  return true;
}

void HostApp::adoptPrinters(std::vector<CupsDestination> listing) {
  printers_.adopt(std::move(listing), &printer_);
  if (dialog_ && dialog_->isOpen()) dialog_->printersChanged();
}

PMTicketRef HostApp::currentTicket() {
  if (dialog_ && dialog_->isOpen()) return dialog_->settings();
  std::string error;
  return settings_.saved(printer().settingsKey(), &error);
}

void HostApp::stop() {
  // The pane's handlers and controls live in the dialog's window: it goes
  // before the code that handles them is unloaded.
  next_.reset();
  dialog_.reset();
  printers_.finishPending();
  nibs_.clear();
  plugIn_.unload();
  settings_.clear();
  printer_ = -1;
  if (primaryBundle_) CFRelease(primaryBundle_);
  primaryBundle_ = nullptr;
  if (hostBundle_) {
    hostForgetLocalizedTexts(hostBundle_);
    CFRelease(hostBundle_);
  }
  hostBundle_ = nullptr;
}

bool HostApp::openDialog(std::string *error) {
  if (dialog_ && dialog_->isOpen()) {
    *error = hostStatusText(HostStatus::DialogIsOpenAlready);
    return false;
  }
  dialog_.reset();
  // The printer's PPD compiled again when its file has changed since the
  // last dialog.
  if (!printers_.prepare(printer_, error)) return false;
  std::unique_ptr<HostDialog> dialog(next_ ? next_.release() : new HostDialog(*this));
  if (!dialog->open(error)) return false;
  dialog_ = std::move(dialog);
  printers_.dialogIsUp();  // a compiled PPD's cache entry is written now, beside the dialog
  return true;
}
