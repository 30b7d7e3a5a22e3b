// Host/Printers/HostPrinters.cpp - the printers the Print dialog offers.
#include "HostPrinters.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "CupsConfigFiles.h"
#include "CupsPPD.h"
#include "HostFiles.h"
#include "HostSettings.h"
#include "HostText.h"
#include "LibcupsOnDemand.h"
#include "PPDLib.h"

namespace {

// How many characters of a printer's name its label in the Printer popup
// shows.
const std::size_t kLabelChars = 80;

// The value of one main keyword, "" when the PPD lacks it.
std::string mainKeywordValue(PPDContext ppd, const char *keyword) {
  Str255 name;
  std::size_t length = std::char_traits<char>::length(keyword);
  name[0] = static_cast<unsigned char>(length);
  for (std::size_t i = 0; i < length; ++i) name[i + 1] = static_cast<unsigned char>(keyword[i]);
  SInt16 index = ppdGetMainIndex(ppd, name);
  if (index < 0) return std::string();
  Str255 value;
  if (ppdGetInvocationString(ppd, index, 0, value, sizeof(value)) != noErr) return std::string();
  return std::string(reinterpret_cast<const char *>(value + 1), value[0]);
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

const char *stateName(CupsQueueState state) {
  switch (state) {
    case CupsQueueState::Processing:
      return "processing";
    case CupsQueueState::Stopped:
      return "stopped";
    case CupsQueueState::Idle:
      break;
  }
  return "idle";
}

}  // namespace

bool hostReadPrinterInfo(const HostCompiledPPD &compiled, HostPrinterInfo *info, std::string *error) {
  HostMessage message;
  if (hostReadPrinterInfo(compiled, info, &message)) return true;
  *error = message.english();
  return false;
}

bool hostReadPrinterInfo(const HostCompiledPPD &compiled, HostPrinterInfo *info, HostMessage *error) {
  PMTicketRef ticket = 0;
  if (!compiled || PlatformTicketCreate(&ticket) != noErr ||
      PMTicketSetCFData(ticket, CFSTR(kHostTicketClient), CFSTR(kPMCompiledPPDKey), compiled.get(), false) != noErr) {
    if (ticket) PlatformTicketRelease(ticket);
    *error = HostMessage(HostStatus::PrinterInfoTicketNotMade);
    return false;
  }
  PPDContext ppd = nullptr;
  FSSpec spec;
  OSStatus status = ppdOpenCompiledPPDFromTicket(ticket, &ppd, &spec);
  if (status != noErr) {
    PlatformTicketRelease(ticket);
    CFStringRef message = PlatformPPDCopyErrorString(status);
    *error = message ? HostMessage(hostStringFromCF(message)) : HostMessage(HostStatus::PPDCannotBeOpened);
    if (message) CFRelease(message);
    return false;
  }
  info->manufacturer = mainKeywordValue(ppd, "Manufacturer");
  info->nickName = mainKeywordValue(ppd, "NickName");
  ppdCloseCompiledPPDFromTicket(ppd, &spec);
  PlatformTicketRelease(ticket);
  return true;
}

std::string HostPrinter::settingsKey() const {
  if (hasQueue()) return name();
  char resolved[PATH_MAX];
  return realpath(ppdPath.c_str(), resolved) ? std::string(resolved) : ppdPath;
}

std::string HostPrinter::label(CFBundleRef texts) const {
  // The name as a person reads it (a PPD may be in Latin-1) before the
  // words around it, which are UTF-8.
  // The names come from outside (the print server, the PPD): shown as
  // plain text, controls made visible, cut to what a popup shows.
  if (!hasQueue())
    return hostLocalizedText(texts, "%@ (no queue)",
                             {hostOutsideText(info.nickName.empty() ? ppdPath : info.nickName, kLabelChars)});
  bool stopped = destination.state() == CupsQueueState::Stopped, refusing = !destination.accepting();
  if (!stopped && !refusing) return hostOutsideText(name(), kLabelChars);
  const char *form = !refusing ? "%@ (stopped)"
                     : stopped ? "%@ (stopped, not accepting jobs)"
                               : "%@ (not accepting jobs)";
  return hostLocalizedText(texts, form, {hostOutsideText(name(), kLabelChars)});
}

HostPrinters::~HostPrinters() {
  finishPending();
  if (!temporaryFolder_.empty()) nftw(temporaryFolder_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool HostPrinters::discover(const HostOptions &options, std::string *notice, std::string *error, bool listEverything) {
  destinations_.clear();
  printers_.clear();
  initial_ = -1;
  notice->clear();
  finishPending();
  compiledCache_.setFolder(options.ppdCacheFolder);
  useCups_ = options.useCups;
  chosen_ = options.printer;
  ppdOverride_ = options.printer.empty() ? std::string() : options.ppdPath;
  ppdAlone_ = options.printer.empty() && !options.ppdPath.empty();
  listed_ = !options.useCups;

  std::string unreachable;
  bool listNow = options.useCups && listEverything;
  ahead_.reset();
  if (options.useCups && !listEverything && !ppdAlone_) {
    // The one destination the dialog opens on, alone.  Without a window,
    // the PPD of a destination named (and not overridden) is asked for on
    // a connection of its own beside it, since the queue's name is all the
    // request needs: its answer waits for the first fetch of the queue's
    // PPD, and goes unused when the destination is not there.  (The
    // window's start forks its compile, and keeps to one thread here.)
    std::string queue = options.printer.substr(0, options.printer.find('/'));
    std::string folder, unused;
    if (!options.gui && options.ppdPath.empty() && !queue.empty() && libcupsLoad(&unused))
      folder = cacheFolder(&unused);
    // The stand-ins of the configuration files are in the environment
    // while the thread makes its first call: this one waits for that.
    std::promise<void> guarded;
    std::thread asking;
    if (!folder.empty()) {
      ahead_.reset(new CupsPPDFetcher(folder));
      std::future<void> guard = guarded.get_future();
      asking = std::thread([fetcher = ahead_.get(), queue, &guarded] {
        cupsGuardConfigFilesOnThisThread();
        guarded.set_value();
        fetcher->askAhead(queue);
      });
      if (cupsConfigFilesGuarded()) guard.wait();
    }
    CupsDestination one;
    std::string why;
    CupsLookUp found = cupsLookUpDestination(options.printer, &one, &why);
    if (asking.joinable()) asking.join();
    if (found != CupsLookUp::Found || one.name != queue) ahead_.reset();
    switch (found) {
      case CupsLookUp::Found:
        destinations_.push_back(std::move(one));
        break;
      case CupsLookUp::Unreachable:
        unreachable = why;
        listed_ = true;  // nothing to list
        break;
      case CupsLookUp::Missing:
        // No default set, or the one set or named is not there: the others
        // are listed to find the first, or to name them.
        listNow = true;
        break;
    }
  }
  if (listNow) {
    if (!cupsListDestinations(&destinations_, &unreachable)) destinations_.clear();
    listed_ = true;
  }
  if (!options.printer.empty()) {
    if (!unreachable.empty()) {
      *error = hostStatusText(HostStatus::CannotFindPrinter, {hostQuoteCut(options.printer), unreachable});
      return false;
    }
    if (!cupsFindDestination(destinations_, options.printer)) {
      *error = cupsNoSuchDestination(destinations_, options.printer);
      return false;
    }
  }

  // A printer without a queue: the PPD named alone, or the example printer
  // when CUPS offers nothing to print to.
  bool fallBack = options.printer.empty() && options.ppdPath.empty() && destinations_.empty();
  if (ppdAlone_ || fallBack) {
    HostPrinter printer;
    printer.ppdPath = ppdAlone_ ? options.ppdPath : hostExamplePPD(options);
    printers_.push_back(printer);
    if (fallBack && options.useCups) {
      *notice = hostStatusText(HostStatus::ExamplePrinterStandsIn,
                               {unreachable.empty() ? HostMessage(HostStatus::ServerHasNoPrinters, {cupsServerName()})
                                                    : HostMessage(unreachable)});
    }
  }

  const CupsDestination *chosen =
      options.printer.empty() ? nullptr : cupsFindDestination(destinations_, options.printer);
  for (int pass = 0; pass < 2; ++pass) {
    // The default destination first, then the rest in name order.
    for (const CupsDestination &destination : destinations_) {
      if (destination.isDefault != (pass == 0)) continue;
      HostPrinter printer;
      printer.destination = destination;
      if (chosen && &destination == chosen && !options.ppdPath.empty()) printer.ppdPath = options.ppdPath;
      printers_.push_back(printer);
      if (chosen == &destination) initial_ = int(printers_.size()) - 1;
    }
  }
  if (initial_ < 0) initial_ = 0;  // the printer without a queue, or the default (else first) destination
  return true;
}

bool HostPrinters::listAll(int *index, std::string *error) {
  if (listed_) return true;
  std::vector<CupsDestination> listing;
  if (!cupsListDestinations(&listing, error)) return false;
  adopt(std::move(listing), index);
  return true;
}

namespace {

bool sameDestination(const CupsDestination &a, const CupsDestination &b) {
  return strcasecmp(a.name.c_str(), b.name.c_str()) == 0 && strcasecmp(a.instance.c_str(), b.instance.c_str()) == 0;
}

}  // namespace

void HostPrinters::adopt(std::vector<CupsDestination> listing, int *index) {
  finishPending();
  std::vector<HostPrinter> known = std::move(printers_);
  const HostPrinter *current = *index >= 0 && *index < int(known.size()) ? &known[std::size_t(*index)] : nullptr;
  const HostPrinter *first = initial_ >= 0 && initial_ < int(known.size()) ? &known[std::size_t(initial_)] : nullptr;
  destinations_ = std::move(listing);
  listed_ = true;
  printers_.clear();
  int found = -1, initial = -1;
  auto place = [&](const HostPrinter *printer) {
    if (printer == current) found = int(printers_.size()) - 1;
    if (printer == first) initial = int(printers_.size()) - 1;
  };
  // A printer without a queue stays where it was, first: the PPD named
  // alone, or the example printer while a dialog is on it.
  for (const HostPrinter &printer : known)
    if (!printer.hasQueue() && (ppdAlone_ || &printer == current)) {
      printers_.push_back(printer);
      place(&printer);
    }
  const CupsDestination *chosen = chosen_.empty() ? nullptr : cupsFindDestination(destinations_, chosen_);
  for (int pass = 0; pass < 2; ++pass) {
    for (const CupsDestination &destination : destinations_) {
      if (destination.isDefault != (pass == 0)) continue;
      HostPrinter printer;
      const HostPrinter *before = nullptr;
      for (const HostPrinter &one : known)
        if (one.hasQueue() && sameDestination(one.destination, destination)) before = &one;
      if (before)
        printer = *before;  // its PPD, compiled, as it was
      else if (&destination == chosen && !ppdOverride_.empty())
        printer.ppdPath = ppdOverride_;
      printer.destination = destination;
      printers_.push_back(printer);
      place(before);
    }
  }
  // The printer of the moment, gone from the server, stays until another
  // is chosen.
  if (current && found < 0) {
    printers_.push_back(*current);
    found = int(printers_.size()) - 1;
    if (current == first) initial = found;
  }
  if (printers_.empty()) {
    // The server has none now: the example printer is what there is.
    for (const HostPrinter &printer : known)
      if (!printer.hasQueue()) printers_.push_back(printer);
  }
  *index = found >= 0 ? found : (*index >= 0 ? 0 : -1);
  initial_ = initial >= 0 ? initial : 0;
}

int HostPrinters::find(const std::string &name) const {
  const CupsDestination *destination = cupsFindDestination(destinations_, name);
  for (std::size_t i = 0; destination && i < printers_.size(); ++i)
    if (printers_[i].hasQueue() && printers_[i].name() == destination->fullName()) return int(i);
  return -1;
}

std::string HostPrinters::cacheFolder(std::string *error) {
  if (!cacheFolder_.empty()) return cacheFolder_;
  std::string folder = hostCacheFolder();
  std::string reason;
  if (!folder.empty() && hostMakeFolders(folder + "/ppd", &reason) && access((folder + "/ppd").c_str(), W_OK) == 0) {
    cacheFolder_ = folder + "/ppd";
    cupsDropOldPPDFolders(cacheFolder_);  // copies of another layout, never read
    return cacheFolder_;
  }
  // No cache folder of the user's: the PPDs live in a folder of this run.
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/print-dialog-ppd.XXXXXX";
  if (!mkdtemp(&pattern[0])) {
    *error = hostStatusText(HostStatus::NoPPDFolder, {reason.empty() ? folder : reason});
    return std::string();
  }
  temporaryFolder_ = cacheFolder_ = pattern;
  return cacheFolder_;
}

bool HostPrinters::fetchOwnPPD(HostPrinter *printer, bool whole, bool *cachedCopy, HostMessage *error,
                               CupsPPDFetcher *fetcher) {
  *cachedCopy = false;
  std::string folderError;
  std::string folder = cacheFolder(&folderError);
  if (folder.empty()) {
    *error = HostMessage(folderError);
    return false;
  }
  const std::string &queue = printer->destination.name;
  std::string path;
  std::unique_ptr<CupsPPDFetcher> own;
  // The first fetch of the queue's PPD takes the answer asked for ahead
  // (discover), on its connection.
  if (!fetcher && ahead_ && !whole) own = std::move(ahead_);
  ahead_.reset();
  if (!fetcher && !own) own.reset(new CupsPPDFetcher(folder));
  if (!fetcher) fetcher = own.get();
  switch (fetcher->fetch(queue, printer->destination.option("printer-type"), &path, error, whole, cachedCopy)) {
    case CupsPPDResult::Fetched:
      break;
    case CupsPPDResult::None: {
      // A raw or driverless queue: a printer of no maker, by the model the
      // server gives.
      std::string model = printer->destination.option("printer-make-and-model");
      std::string standInError;
      if (!cupsWriteStandInPPD(queue, model.empty() ? queue : model, folder, &path, &standInError)) {
        *error = HostMessage(standInError);
        return false;
      }
      break;
    }
    case CupsPPDResult::Failed:
      return false;
  }
  printer->ppdPath = path;
  return true;
}

bool HostPrinters::prepare(int index, std::string *error) {
  HostMessage message;
  if (prepare(index, &message)) return true;
  *error = message.english();
  return false;
}

bool HostPrinters::prepare(int index, HostMessage *error) {
  if (index < 0 || index >= int(printers_.size())) {
    *error = HostMessage(HostStatus::NoSuchPrinter);
    return false;
  }
  HostPrinter &printer = printers_[std::size_t(index)];
  if (printer.compiled) {
    if (hostPPDStillStamped(&printer.stamp, printer.ppdPath)) return true;
    printer.compiled = HostCompiledPPD();  // a PPD changed since: compiled again
    printer.ppdSeen = HostPPDSource();
  }
  // Compiled before the pane sees it: a PPD that does not compile is named
  // with the reason, and the pane opens what every read here reads.
  HostCompiledPPD compiled;
  if (pendingIndex_ == index) {
    Compiled done = childPipe_ >= 0 ? takeFromChild() : pending_.get();
    pendingIndex_ = -1;
    if (!done.ok) {
      *error = done.error;
      return false;
    }
    compiled = done.compiled;
  } else {
    bool cachedCopy = false;
    if (printer.ppdPath.empty() && !fetchOwnPPD(&printer, false, &cachedCopy, error)) return false;
    HostPPDCacheEntry entry;
    HostPPDSource seen = printer.ppdSeen;
    printer.ppdSeen = HostPPDSource();
    bool hit = seen.path.empty() && compiledCache_.cached(printer.ppdPath, &compiled, &seen);
    if (!hit && !compiledCache_.compile(printer.ppdPath, seen, &compiled, error, &entry)) {
      // A kept copy that does not parse is fetched whole, once.
      if (!cachedCopy || !fetchOwnPPD(&printer, true, &cachedCopy, error)) return false;
      seen = HostPPDSource();
      hit = compiledCache_.cached(printer.ppdPath, &compiled, &seen);
      if (!hit && !compiledCache_.compile(printer.ppdPath, seen, &compiled, error, &entry)) return false;
    }
    // The file as it was looked at before it was read, so that a change
    // while it was read shows at the next dialog.
    printer.stamp = seen.stamp;
    // The entry is written once the first dialog is up, and the dialog
    // goes on while it is.
    if (!entry.empty()) {
      held_.push_back(std::move(entry));
      if (dialogUp_) writeHeldEntries();
    }
  }
  HostPrinterInfo info;
  if (!hostReadPrinterInfo(compiled, &info, error)) return false;
  printer.compiled = compiled;
  printer.info = info;
  return true;
}

bool HostPrinters::prepareFromCache(int index) {
  if (index < 0 || index >= int(printers_.size()) || pendingIndex_ == index) return false;
  HostPrinter &printer = printers_[std::size_t(index)];
  if (printer.compiled) return true;
  if (printer.ppdPath.empty()) return false;
  HostCompiledPPD compiled;
  HostPrinterInfo info;
  std::string error;
  if (!compiledCache_.cached(printer.ppdPath, &compiled, &printer.ppdSeen) ||
      !hostReadPrinterInfo(compiled, &info, &error))
    return false;
  printer.stamp = printer.ppdSeen.stamp;
  printer.compiled = compiled;
  printer.info = info;
  return true;
}

namespace {

// True when this process runs no thread but the calling one.
bool singleThreaded() {
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) return false;
  int count = 0;
  while (struct dirent *entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count == 1;
}

// What the child hands over: 'K' and the compiled PPD's bytes, or 'E' and
// the error, each after its length (8 bytes).
const char kCompiledTag = 'K', kErrorTag = 'E';
const std::size_t kChildHeaderBytes = 1 + sizeof(std::uint64_t);

}  // namespace

HostPrinters::Compiled HostPrinters::takeFromChild() {
  std::string message;
  char piece[64 * 1024];
  ssize_t n;
  while ((n = read(childPipe_, piece, sizeof piece)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    message.append(piece, std::size_t(n));
  }
  close(childPipe_);
  childPipe_ = -1;
  // The child goes on to write the cache entry; it is waited for at the end.
  Compiled done;
  std::uint64_t length = 0;
  bool whole = message.size() >= kChildHeaderBytes;
  if (whole) std::memcpy(&length, message.data() + 1, sizeof length);
  whole =
      whole && length == message.size() - kChildHeaderBytes && (message[0] == kCompiledTag || message[0] == kErrorTag);
  if (!whole) {
    // The child did not finish (killed, out of memory): compiled here.
    const HostPrinter &printer = printers_[std::size_t(pendingIndex_)];
    done.ok = compiledCache_.compiled(printer.ppdPath, &done.compiled, &done.error);
    return done;
  }
  if (message[0] == kErrorTag) {
    // The error as the child worded it; bytes that are no message, as they are.
    std::string bytes = message.substr(kChildHeaderBytes);
    if (!HostMessage::parse(bytes, &done.error)) done.error = HostMessage(bytes);
    return done;
  }
  done.compiled = HostCompiledPPD(CFDataCreate(
      kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(message.data() + kChildHeaderBytes), CFIndex(length)));
  done.ok = bool(done.compiled);
  if (!done.ok) done.error = HostMessage(HostStatus::CompiledPPDOutOfMemory);
  return done;
}

void HostPrinters::beginPrepare(int index) {
  if (index < 0 || index >= int(printers_.size()) || pendingIndex_ >= 0) return;
  HostPrinter &printer = printers_[std::size_t(index)];
  if (printer.compiled || printer.ppdPath.empty()) return;
  finishPending();  // a cache entry still being written
  printer.stamp = hostStampPPD(printer.ppdPath);
  int pipeEnds[2];
  if (singleThreaded() && pipe2(pipeEnds, O_CLOEXEC) == 0) {
    std::fflush(nullptr);  // nothing buffered twice
    pid_t pid = fork();
    if (pid == 0) {
      close(pipeEnds[0]);
      Compiled done;
      HostPPDCacheEntry entry;
      done.ok = compiledCache_.compiled(printer.ppdPath, &done.compiled, &done.error, &entry);
      const char tag = done.ok ? kCompiledTag : kErrorTag;
      std::string error = done.ok ? std::string() : done.error.serialized();
      const char *bytes =
          done.ok ? reinterpret_cast<const char *>(CFDataGetBytePtr(done.compiled.get())) : error.data();
      std::uint64_t length = done.ok ? std::uint64_t(CFDataGetLength(done.compiled.get())) : error.size();
      // Room for the whole of it, so that the child need not wait for the
      // reader (at most the system's limit for a pipe).
      fcntl(pipeEnds[1], F_SETPIPE_SZ, int(std::min<std::uint64_t>(length + 16, 1 << 20)));
      bool sent = hostWriteAll(pipeEnds[1], &tag, 1) && hostWriteAll(pipeEnds[1], &length, sizeof length) &&
                  hostWriteAll(pipeEnds[1], bytes, std::size_t(length));
      close(pipeEnds[1]);  // the reader has it all
      entry.write();
      _exit(sent ? 0 : 1);
    }
    close(pipeEnds[1]);
    if (pid > 0) {
      child_ = pid;
      childPipe_ = pipeEnds[0];
      pendingIndex_ = index;
      return;
    }
    close(pipeEnds[0]);
  }
  std::promise<Compiled> promise;
  pending_ = promise.get_future();
  pendingIndex_ = index;
  compiler_ = std::thread([cache = compiledCache_, path = printer.ppdPath, promise = std::move(promise)]() mutable {
    Compiled done;
    HostPPDCacheEntry entry;
    done.ok = cache.compiled(path, &done.compiled, &done.error, &entry);
    promise.set_value(std::move(done));
    entry.write();
  });
}

void HostPrinters::dialogIsUp() {
  dialogUp_ = true;
  writeHeldEntries();
}

void HostPrinters::writeHeldEntries() {
  if (held_.empty()) return;
  if (compiler_.joinable()) compiler_.join();
  helper_.post([entries = std::move(held_)] {
    for (const HostPPDCacheEntry &entry : entries) entry.write();
  });
  held_.clear();
}

void HostPrinters::finishPending() {
  if (pendingIndex_ >= 0) {
    if (childPipe_ >= 0)
      takeFromChild();
    else
      pending_.get();
    pendingIndex_ = -1;
  }
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
  }
  if (compiler_.joinable()) compiler_.join();
  helper_.stop();
  // Entries no dialog came up for: a run that ends before its dialog does
  // not stay to write them.
  held_.clear();
}

std::vector<std::string> HostPrinters::listingLines(const std::vector<CupsDestination> &destinations) {
  std::vector<std::string> lines;
  std::string folderError;
  std::string folder = cacheFolder(&folderError);
  // (Without a folder each line says nothing of its PPD, as fetchOwnPPD finds.)
  std::unique_ptr<CupsPPDFetcher> fetcher = std::move(listingFetcher_);
  if (!fetcher && !folder.empty()) fetcher.reset(new CupsPPDFetcher(folder));
  // The GETs pipelined in the order of the lines (CupsPPDFetcher::plan).
  if (fetcher) {
    std::vector<std::string> queues;
    for (const CupsDestination &destination : destinations) queues.push_back(destination.name);
    fetcher->plan(std::move(queues));
  }
  for (const CupsDestination &destination : destinations) lines.push_back(listingLine(destination, fetcher.get()));
  return lines;
}

void HostPrinters::beginListing() {
  std::string folderError;
  std::string folder = cacheFolder(&folderError);
  if (folder.empty()) return;
  listingFetcher_.reset(new CupsPPDFetcher(folder));
  listingFetcher_->prefetchKept();
}

std::string HostPrinters::listingLine(const CupsDestination &destination, CupsPPDFetcher *fetcher) {
  HostPrinter printer;
  printer.destination = destination;
  HostMessage error;
  bool cachedCopy = false;
  bool compiled = fetchOwnPPD(&printer, false, &cachedCopy, &error, fetcher) &&
                  compiledCache_.compiled(printer.ppdPath, &printer.compiled, &error);
  // A kept copy that does not parse is fetched whole, once.
  if (!compiled && cachedCopy)
    compiled = fetchOwnPPD(&printer, true, &cachedCopy, &error, fetcher) &&
               compiledCache_.compiled(printer.ppdPath, &printer.compiled, &error);
  if (compiled) hostReadPrinterInfo(printer.compiled, &printer.info, &error);
  std::string model =
      printer.info.nickName.empty() ? destination.option("printer-make-and-model") : printer.info.nickName;
  return "destination: " + hostQuote(destination.fullName()) + " maker=" + hostQuote(printer.info.manufacturer) +
         " model=" + hostQuote(model) + " state=" + stateName(destination.state()) +
         " accepting=" + (destination.accepting() ? "1" : "0") + " default=" + (destination.isDefault ? "1" : "0") +
         " location=" + hostQuote(destination.location()) + " info=" + hostQuote(destination.info()) +
         " message=" + hostQuote(destination.stateMessage);
}
