// Host/Settings/HostSettings.h - the print settings of every printer: one
// print-settings ticket per printer, kept in a settings file between runs.
//
// The file is an XML property list:
//
//   { FormatVersion = 2;
//     Printers = { NAME = ITEMS; ... };     (NAME: "Office", "Office/draft",
//                                            or the PPD path of a printer
//                                            without a queue)
//     EveryPrinter = ITEMS; }               (optional: the settings of a
//                                            printer with none of its own)
//
// ITEMS being a ticket's items in the platform's dictionary form.  Beside
// the pane's items, a printer's ITEMS keep the print choices that the
// person made for that printer (layout, paper, its PPD's features) as
// String items named kHostChoiceKeyPrefix + the option's lp name
// ("print-dialog.choice.sides" = "two-sided-long-edge"): items of the same
// form as every other, which a reader of an earlier version takes into the
// printer's ticket, where nothing reads them, and writes back as they were.
// They are kept out of the ticket the pane gets (saved()) and read with
// keptChoices().  A file
// of format 1, { FormatVersion = 1; Items = ITEMS; }, the one ticket that
// earlier versions kept, is read as the settings of every printer and is
// rewritten as format 2, that ticket as EveryPrinter, at the next save.
#ifndef HOST_HOSTSETTINGS_H
#define HOST_HOSTSETTINGS_H

#include <functional>
#include <istream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostMessage.h"
#include "HostOptions.h"
#include "PMPrinting.h"

// The client name under which the host writes print settings, the same as
// the dialog extensions use, so items from the command line look as a saved
// ticket would hold them.
#define kHostTicketClient "com.pmvendor.printingmanager"

// The start of the name of a printer's item that keeps one of its print
// choices (the rest: the option's name as lp takes it).
#define kHostChoiceKeyPrefix "print-dialog.choice."

class HostSettings {
public:
  HostSettings() = default;
  ~HostSettings() { clear(); }
  HostSettings(const HostSettings &) = delete;
  HostSettings &operator=(const HostSettings &) = delete;

  // Reads the settings file at path ("" keeps nothing) and remembers the
  // command line's ticket items, which every printer's settings get over
  // what the file holds.  A file that does not exist is no error (it is
  // made at the first save; with makeFolder, its folder too).  A file that
  // cannot be read, is larger than 64 MiB (unread: some 34,000 printers'
  // entries) or is not a settings file is refused: false with a one-line
  // message naming it, nothing kept, the file left alone.  With
  // makeFolder, the file's folder (the user's own) is made 0700 when it is
  // open to others, and notice() says so.
  bool load(const std::string &path, bool makeFolder, const std::vector<HostTicketOption> &items, std::string *error);
  // Forgets everything loaded; the tickets handed out are released.
  void clear();

  // The saved settings of the printer (borrowed, alive until clear()):
  // the file's ticket for it, else its EveryPrinter ticket, else an empty
  // one, with the command line's items over it.  0 with *error when the
  // platform runs out of memory or refuses an item of the command line.
  PMTicketRef saved(const std::string &printer, std::string *error);

  // The print choices kept for the printer, by option name: those of the
  // last print to it of this run, else the file's (none for a printer
  // without an entry of its own).
  std::map<std::string, std::string> keptChoices(const std::string &printer) const;

  // True when the printer has settings of its own or of every printer:
  // in the file as loaded, from a print of this run, or from the command
  // line's items.  False for a printer that has never been set up.
  bool has(const std::string &printer) const;

  // A print to the printer went through with the job's ticket: that ticket
  // becomes the printer's saved settings, except for the codes typed at
  // print time, which belong to the job: a key whose row in
  // HostTicketKeys.h has a job-only key that the job's ticket holds as an
  // integer other than 0, or does not hold (its default, 1, asks at print
  // time) stays as it was saved: the user and account codes when the job
  // asked for its codes at print time (com.orvane.Act.jopt.Prm).  Then
  // the file, when one is named, gets this printer's settings under an
  // advisory lock: it is read again and only this printer's entry is
  // replaced, so other printers' settings (also those another process
  // saved meanwhile) stay as they are; it is written atomically with mode
  // 0600.  False with a one-line
  // message naming the file when it cannot be written (the old file stays
  // as it was), has become something else than a settings file (or one
  // larger than 64 MiB) or belongs to another user (it is then not
  // overwritten), when the settings would take more than 64 MiB (nothing
  // is saved, so the file always loads again), or when another process
  // holds the lock for more than 5 seconds (nothing is saved); the
  // settings in memory are taken all the same.  Loading and saving take
  // time in proportion to the file: one read, one parse, one write.
  // With choices, those become the printer's kept print choices (each
  // name that HostPrintChoices would keep: its caller leaves out those of
  // one document); without, the kept ones stay as they were.
  bool commit(const std::string &printer, PMTicketRef job, std::string *error,
              const std::map<std::string, std::string> *choices = nullptr);
  // The same with the message as a window shows it (HostMessage.h).  With
  // write, the file's part (when a file is named) is not done but handed
  // over in *write (empty when there is none): the write as commit would
  // do it, with its message, to be run once, before these settings are
  // used again or cleared; it touches nothing but the file and the
  // printer's committed ticket, so it may run on another thread while the
  // caller does other work that uses neither (the job's requests).
  using PendingWrite = std::function<bool(HostMessage *error)>;
  bool commit(const std::string &printer, PMTicketRef job, HostMessage *error,
              const std::map<std::string, std::string> *choices = nullptr, PendingWrite *write = nullptr);

  const std::string &path() const { return path_; }
  // What load did that the user is told in one line ("" when nothing): the
  // user's own settings folder (makeFolder) brought to 0700 from a looser
  // mode.
  const std::string &notice() const { return notice_; }

private:
  bool save(const std::string &printer, PMTicketRef ticket, const std::map<std::string, std::string> &choices,
            HostMessage *error);

  std::string path_;
  bool makeFolder_ = false;
  std::string notice_;
  std::vector<HostTicketOption> items_;
  std::map<std::string, PMTicketRef> filePrinters_;  // as the file held them
  PMTicketRef fileEveryPrinter_ = 0;
  std::map<std::string, PMTicketRef> saved_;                           // handed out
  std::set<std::string> committed_;                                    // printed to in this run
  std::map<std::string, std::map<std::string, std::string>> choices_;  // kept by a print of this run
};

// The settings file's contents: its printers' tickets and the ticket of
// every printer (0 when none), which the caller releases.  False with the
// reason (without the file's name) when bytes are not a settings file.
bool hostParseSettingsFile(const std::string &bytes, std::map<std::string, PMTicketRef> *printers,
                           PMTicketRef *everyPrinter, std::string *reason);

// Puts the command line's items into the ticket, in order.  False, with a
// message naming the item, when the ticket refuses one.
bool hostApplyTicketOptions(PMTicketRef ticket, const std::vector<HostTicketOption> &items, std::string *error);

#endif
