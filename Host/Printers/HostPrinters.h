// Host/Printers/HostPrinters.h - the printers the Print dialog offers: the CUPS
// destinations of this machine, each with its own PPD from its server, or
// a PPD file alone that describes a printer with no queue (--ppd, or the
// example printer when CUPS has none).
#ifndef HOST_HOSTPRINTERS_H
#define HOST_HOSTPRINTERS_H

#include <sys/types.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "CupsDestinations.h"
#include "CupsPPD.h"
#include "HostOptions.h"
#include "HostPPDCache.h"
#include "HostWorker.h"
#include "PMPrinting.h"

// What the PPD library reads from a printer's PPD: the main keywords
// "Manufacturer" and "NickName", each "" when the PPD lacks it.
struct HostPrinterInfo {
  std::string manufacturer;
  std::string nickName;
};

// Reads the manufacturer and model name of a compiled PPD through the PPD
// library, from a printer-information ticket that holds it, as the pane
// reads them.  False with a one-line message when it cannot be opened.
bool hostReadPrinterInfo(const HostCompiledPPD &compiled, HostPrinterInfo *info, HostMessage *error);
bool hostReadPrinterInfo(const HostCompiledPPD &compiled, HostPrinterInfo *info, std::string *error);

struct HostPrinter {
  CupsDestination destination;  // name "" for a printer without a queue
  std::string ppdPath;          // what describes it; for a destination, its own once fetched (or --ppd)
  HostCompiledPPD compiled;     // ppdPath compiled, once prepared: what every dialog's ticket holds
  HostPrinterInfo info;         // read from the compiled PPD
  HostPPDSource ppdSeen;        // ppdPath as the cache of compiled PPDs last looked at it, had no entry for
  HostPPDStamp stamp;           // ppdPath as it was when compiled was taken from it

  bool hasQueue() const { return !destination.name.empty(); }
  // Its PPD names the maker whose printers the pane serves ("Orvane", as
  // the pane compares it): its jobs are the ones the pane decides.
  bool isPanesMaker() const { return info.manufacturer == "Orvane"; }
  // "NAME" or "NAME/INSTANCE", "" without a queue.
  std::string name() const { return destination.fullName(); }
  // Under which its settings are kept: its name, or the absolute path of
  // the PPD of a printer without a queue.
  std::string settingsKey() const;
  // How the Printer popup shows it: the name, with the queue's state when
  // it is stopped or does not accept jobs; a printer without a queue by
  // its model name and "(no queue)"; UTF-8, a name in Latin-1 converted,
  // controls made visible and cut after 80 characters (hostOutsideText).
  // The words come from the strings table of texts (the host's bundle) in
  // the user's language; English without one.
  std::string label(CFBundleRef texts = nullptr) const;
};

class HostPrinters {
public:
  HostPrinters() = default;
  ~HostPrinters();
  HostPrinters(const HostPrinters &) = delete;
  HostPrinters &operator=(const HostPrinters &) = delete;

  // Finds the printers the options ask for and the one the dialog opens
  // on: the named destination (--printer, its PPD overridden by --ppd), or
  // the PPD file alone (--ppd without --printer), or CUPS's default
  // destination as lp picks it (LPDEST, PRINTER, lpoptions, the server's
  // default; the first destination when none is marked).  The named
  // destination, or the default, is looked up alone (one destination asked
  // for, cupsLookUpDestination), so a server of a thousand queues costs the
  // start one; the others come with listAll().  Where no default is set
  // (or the one set is not there), or a named one is missing (for the
  // message that names the others), they are all listed at once.  With
  // listEverything, they are all listed at once whatever is named.  Where
  // CUPS has no destination or cannot be reached, the example printer, and
  // *notice says so in one line.  False with a one-line message when the
  // named destination does not exist or CUPS cannot be asked for it.
  bool discover(const HostOptions &options, std::string *notice, std::string *error, bool listEverything = false);

  // True once every destination is in all() (listed, or no print server
  // to ask).
  bool listed() const { return listed_; }
  // Lists every destination (once; true at once when listed() is), keeping
  // what the printers known so far have (their PPDs), the one at *index
  // (the printer of the moment) kept at its new place in *index even when
  // the server no longer has it.  False with a one-line message, all() as
  // it was, when the server cannot be asked.
  bool listAll(int *index, std::string *error);
  // The same with a listing made elsewhere (the window's listing thread):
  // all() becomes these destinations, the default first, then by name,
  // and *index follows its printer.  Waits for a compile that
  // beginPrepare began.
  void adopt(std::vector<CupsDestination> listing, int *index);

  // In the Printer popup's order: a printer without a queue first, then
  // the default destination, then the others by name.
  const std::vector<HostPrinter> &all() const { return printers_; }
  // The index in all() of the printer named NAME or NAME/INSTANCE (as CUPS
  // matches names, without regard to case); -1 when none.
  int find(const std::string &name) const;
  int initial() const { return initial_; }
  // The destinations as lpstat lists them, sorted by name.
  const std::vector<CupsDestination> &destinations() const { return destinations_; }

  // Makes sure printer index has its PPD (fetched from its server into the
  // cache folder, or a stand-in for a queue without one), compiled (from
  // the cache of compiled PPDs, else by one parse) and what it says.  A
  // printer prepared before keeps what it has while its PPD file is the
  // one it was compiled from (a stat; see HostPPDStamp), and is compiled
  // again, through the cache, when the file has been changed or replaced
  // since.  False with a one-line message naming the printer when it
  // cannot be had.
  // The reason as a window shows it (HostMessage.h).
  bool prepare(int index, HostMessage *error);
  bool prepare(int index, std::string *error);
  // Prepares printer index from the cache of compiled PPDs alone, when its
  // PPD file is known and the cache has it: true then, or when it was
  // prepared before; false when prepare() has work to do (a fetch, a
  // parse), which it then does without looking at the cache again.
  bool prepareFromCache(int index);
  // Begins compiling the PPD of printer index, when its PPD file is known (a
  // PPD named on the command line, or the example printer's) and it is not
  // prepared yet, so that the compile goes on while the host does other
  // work (a window's Qt starts); prepare(index) then waits for it.  The
  // compile runs in a child process, whose dynamic loader and memory are its
  // own, so that loading libcups and parsing hold up nothing this process
  // loads meanwhile; the child is forked, so when this process has another
  // thread already, or no child can be made, a thread compiles instead.
  // The child (or thread) only reads the file and parses it, hands the
  // compiled PPD over (the child through a pipe), and writes its cache
  // entry.
  void beginPrepare(int index);
  // Waits for a compile that beginPrepare began, and for a cache entry to
  // be written, if they are under way; entries still held back (no dialog
  // came up) are not written.
  void finishPending();
  // The first dialog is up (the window's, or script mode's before its
  // first line): the cache entries that prepare() made are written from
  // now on, on the helper thread (see runBeside), so that writing never
  // delays a dialog; until then they are held back.
  void dialogIsUp();
  // Runs work on the helper thread, beside what this thread does next (the
  // start's loading of bundles beside the first compile), and waits for it:
  // the thread stays for the cache entries' writes, so that a run makes one
  // thread for both and a dialog that compiles a PPD makes none.
  // finishPending() waits for it and ends it.
  void runBeside(std::function<void()> work) { helper_.post(std::move(work)); }
  void waitBeside() { helper_.wait(); }

  // The `destination:` line of the printers listing for the destination:
  // destination: "NAME" maker="MAKER" model="NICKNAME" state=... accepting=0|1 default=0|1
  //   location="LOCATION" info="DESCRIPTION" message="STATE MESSAGE"
  // (maker and model from its own PPD, compiled through the cache; a queue
  // without one has no maker and the model the server gives).
  // fetcher, when given, is the connection the PPD is asked for on.
  std::string listingLine(const CupsDestination &destination, CupsPPDFetcher *fetcher = nullptr);
  // The lines of the destinations, in their order: every queue's PPD asked
  // for over one connection (CupsPPDFetcher), the GETs pipelined, so that
  // a PPD that has not changed costs the server's answer and no round trip.
  std::vector<std::string> listingLines(const std::vector<CupsDestination> &destinations);
  // Called before the destinations are listed for listingLines: the PPDs of
  // the queues whose copies are kept are asked for meanwhile, on a
  // connection and thread of their own (CupsPPDFetcher::prefetchKept).
  void beginListing();
  // The folder of compiled PPDs for listingLine without discover (which
  // takes it from the options): "" keeps none.
  void setPPDCacheFolder(const std::string &folder) { compiledCache_.setFolder(folder); }

private:
  // The folder of fetched PPDs: the user's cache folder, else a private
  // temporary folder for this run; "" with *error when neither can be made.
  std::string cacheFolder(std::string *error);
  // The queue's own PPD (or its stand-in) into printer->ppdPath: see
  // cupsFetchPPD for whole and *cachedCopy.
  // fetcher, when given, is the connection it is asked for on.
  bool fetchOwnPPD(HostPrinter *printer, bool whole, bool *cachedCopy, HostMessage *error,
                   CupsPPDFetcher *fetcher = nullptr);

  std::vector<CupsDestination> destinations_;
  std::vector<HostPrinter> printers_;
  std::unique_ptr<CupsPPDFetcher> listingFetcher_;  // beginListing()'s, for listingLines
  int initial_ = -1;
  bool listed_ = false;
  bool useCups_ = false;
  std::string chosen_;       // the destination named at the start ("" for the default)
  std::string ppdOverride_;  // its PPD named on the command line
  bool ppdAlone_ = false;    // the PPD named alone is one of the printers
  std::string cacheFolder_;
  std::string temporaryFolder_;            // removed with this object
  std::unique_ptr<CupsPPDFetcher> ahead_;  // the PPD of the destination named, asked for beside its lookup
  HostPPDCache compiledCache_;
  struct Compiled {
    bool ok = false;
    HostCompiledPPD compiled;
    HostMessage error;
  };
  int pendingIndex_ = -1;
  std::future<Compiled> pending_;        // beginPrepare's compile of printer pendingIndex_
  std::thread compiler_;                 // the thread that makes it (when no child can)
  HostWorker helper_;                    // runBeside's work, then the cache entries' writes
  std::vector<HostPPDCacheEntry> held_;  // entries made before the first dialog was up
  bool dialogUp_ = false;
  void writeHeldEntries();
  pid_t child_ = -1;    // or the child process that makes it (until it is waited for),
  int childPipe_ = -1;  // and the pipe it hands the result over in (until it is read)
  // The child's compile of printer pendingIndex_, read from its pipe.
  Compiled takeFromChild();
};

#endif
