// Host/Support/HostStatus.cpp - the message table: each status's pattern and
// exit status.
#include "HostStatus.h"

#include <cstring>

namespace {

const int kFail = 1;   // a failure
const int kUsage = 2;  // a bad argument or script
const int kNone = kHostNoExit;

#define ROW(name, exit, pattern) \
  { HostStatus::name, #name, exit, false, pattern }
#define INTERNAL(name, exit, pattern) \
  { HostStatus::name, #name, exit, true, pattern }

// clang-format off
const HostStatusRow kRows[] = {
  // Support/
  ROW(FolderInTheWay, kFail, "cannot make the folder %@: a file of that name is in the way"),
  ROW(FolderCannotBeMade, kFail, "cannot make the folder %@: %@"),
  ROW(NamedProblem, kFail, "%@: %@"),
  ROW(CannotWrite, kFail, "cannot write %@: %@"),
  ROW(WillNotReplace, kFail, "will not replace %@: %@"),
  ROW(ReplaceSymbolicLink, kNone, "it is a symbolic link"),
  ROW(ItIsNotARegularFile, kNone, "it is not a regular file"),
  ROW(ReplaceAnotherUsersFile, kNone, "it belongs to another user"),
  INTERNAL(SnapshotNoPixels, kFail, "%@: the window has no pixels to write"),
  INTERNAL(SnapshotNotAPNG, kFail, "%@: cannot be written as a PNG"),
  INTERNAL(SnapshotNoWindow, kFail, "%@: no window to take a picture of"),
  ROW(OptionGivenTwice, kUsage, "%@ given twice"),
  ROW(EmptyArgument, kUsage, "an empty argument"),
  ROW(UnexpectedArgument, kUsage, "unexpected argument: %@"),
  ROW(UnknownOption, kUsage, "unknown option: %@"),
  ROW(DashONeedsValue, kUsage, "-o needs NAME=VALUE"),
  ROW(AgentTakesNoDashO, kUsage, "--agent leaves each held job's options as its application sent them: no -o"),
  ROW(DashONeedsPair, kUsage, "-o needs NAME=VALUE, got: %@"),
  ROW(DashOProblem, kUsage, "-o %@: %@"),
  ROW(OptionNeedsName, kNone, "an option needs a name (NAME=VALUE)"),
  ROW(OptionNameTooLong, kNone, "an option's name has at most 255 bytes"),
  ROW(OptionNameCharacters, kNone, "an option's name is printable ASCII without blanks, quotes, '=', '\\' or braces: %@"),
  ROW(OptionSetByDialog, kNone, "the dialog sets %@ itself"),
  ROW(OptionNeedsValueOf, kNone, "%@ needs a value (%@=VALUE)"),
  ROW(OptionValueControl, kNone, "the value of %@ holds a control character"),
  ROW(OptionValueTooLong, kNone, "the value of %@ has more than 1023 bytes"),
  ROW(OptionValueNotOf, kNone, "%@ is %@, not %@"),
  INTERNAL(OptionsUnreadable, kFail, "the options cannot be read: %@"),
  INTERNAL(ScriptCommandsForm, kUsage, "--script-commands needs readme or manual, got: %@"),
  ROW(OptionNeedsValue, kUsage, "%@ needs a value"),
  ROW(TicketIntNeedsPair, kUsage, "%@ needs KEY=N, got: %@"),
  ROW(TicketStringNeedsPair, kUsage, "%@ needs KEY=TEXT, got: %@"),
  ROW(OptionNotUTF8, kUsage, "%@ needs UTF-8 text: the KEY or the value is not UTF-8"),
  ROW(OptionKeyControl, kUsage, "%@ needs a KEY without control characters"),
  ROW(TicketIntNotANumber, kUsage, "--ticket-int needs a signed 32-bit decimal number, got: %@"),
  ROW(ScriptAndGui, kUsage, "--script and --gui exclude each other"),
  ROW(AgentTakesFromTheJob, kUsage, "--agent takes the printer, the documents and the title from each held job"),
  ROW(HoldAndNoHold, kUsage, "--hold-jobs and --no-hold-jobs exclude each other"),
  ROW(SettingsAndNoSettings, kUsage, "--settings and --no-settings exclude each other"),
  ROW(PagesAtendNoCount, kNone, "its %%Pages: (atend) comment has no count at its end"),
  ROW(PagesNoComment, kNone, "a PostScript document without a %%Pages: comment"),
  ROW(PagesNotACount, kNone, "its %%Pages: comment is no page count"),
  INTERNAL(PdfNotCounted, kNone, "this build counts no PDF pages"),
  ROW(PdfModuleNotRegular, kNone, "the PDF module %@ is not a regular file"),
  ROW(PdfModuleNotLoaded, kNone, "the PDF module cannot be loaded: %@"),
  INTERNAL(PdfModuleNoSymbol, kNone, "the PDF module %@ has no %@"),
  ROW(PdfEncrypted, kNone, "an encrypted PDF: it needs a password"),
  INTERNAL(PdfWithoutPages, kNone, "a PDF without pages"),
  ROW(PdfDamaged, kNone, "a damaged PDF"),
  INTERNAL(AnEmptyFile, kNone, "an empty file"),
  ROW(NeitherPdfNorPostScript, kNone, "neither PDF nor PostScript"),
  ROW(PdfTooLarge, kNone, "a PDF of more than %@ MiB"),
  ROW(PdfEndCutOff, kNone, "a damaged PDF: its end is cut off"),
  // Cups/: the CUPS client
  ROW(AFIFO, kNone, "a FIFO"),
  ROW(AFolder, kNone, "a folder"),
  ROW(ASocket, kNone, "a socket"),
  ROW(ADevice, kNone, "a device"),
  ROW(NotAFile, kNone, "not a file"),
  ROW(LpoptionsIgnored, kNone, "%@: not a regular file (%@); the printer options in it are ignored"),
  ROW(ClientConfIgnored, kNone, "%@: not a regular file (%@); the print-server settings in it are ignored"),
  INTERNAL(NoStandInFolder, kNone, "no stand-in folder could be made for CUPS's files: the files beside them are ignored too"),
  ROW(NoSuchDestination, kFail, "no printer %@ on the print server %@ (it has none)"),
  ROW(NoSuchDestinationHas, kFail, "no printer %@ on the print server %@ (it has %@)"),
  ROW(OneSecond, kNone, "1 second"),
  ROW(Seconds, kNone, "%@ seconds"),
  ROW(SocketMissing, kNone, "the socket does not exist"),
  ROW(NotASocket, kNone, "not a socket"),
  ROW(NothingListens, kNone, "nothing listens on the socket"),
  ROW(HostDoesNotResolve, kNone, "the host name does not resolve"),
  ROW(NoAnswerOnPort, kNone, "no answer on port %@"),
  ROW(TimeoutValue, kUsage, "PRINT_DIALOG_CUPS_TIMEOUT=\"%@\" is not a whole number of seconds from %@ to %@"),
  ROW(ServerCannotBeAsked, kFail, "the print server cannot be asked: %@"),
  ROW(ServerUnreachable, kFail, "the print server %@ cannot be reached (%@)"),
  ROW(NoProgress, kFail, "no progress from the print server %@ for %@"),
  ROW(NoAnswer, kFail, "no answer from the print server %@ (after %@)"),
  ROW(ServerClosed, kFail, "the print server %@ closed the connection"),
  ROW(HoldCannotFindPrinter, kFail, "cannot find the printer \"%@\": %@"),
  INTERNAL(PrinterWent, kFail, "the printer \"%@\" went from the print server %@"),
  ROW(LpoptionsNotSaved, kFail, "cannot save the lpoptions of \"%@\": %@"),
  ROW(HeldJobsNotListed, kFail, "cannot list the held jobs: %@"),
  INTERNAL(JobNotLookedAt, kFail, "cannot look at job %@: %@"),
  INTERNAL(NoSuchJob, kNone, "no such job"),
  INTERNAL(JobNotReleased, kFail, "cannot release job %@: %@"),
  INTERNAL(JobNotCancelled, kFail, "cannot cancel job %@: %@"),
  ROW(ValueNotUTF8, kNone, "the value of %@ is not UTF-8 text"),
  ROW(NoSuchQueue, kNone, "no such queue on the print server %@"),
  ROW(QueueNotAccepting, kNone, "the queue is not accepting jobs (%@)"),
  ROW(JobNotAllowed, kNone, "the print server did not allow the job (%@)"),
  ROW(ServerFailed, kNone, "the print server %@ failed (%@)"),
  ROW(JobRefused, kNone, "the print server refused the job (%@)"),
  ROW(NoSuchFile, kNone, "no such file"),
  ROW(CannotBeRead, kNone, "cannot be read (%@)"),
  ROW(NotARegularFile, kNone, "not a regular file"),
  INTERNAL(NotAValidQueueName, kNone, "not a valid queue name"),
  ROW(CannotPrintToQueue, kFail, "cannot print to queue \"%@\": %@"),
  ROW(DocumentProblem, kNone, "the document %@: %@"),
  INTERNAL(NoJobNumber, kNone, "the print server accepted the job but gave no job number"),
  ROW(WhileSending, kNone, "%@ (sending %@)"),
  ROW(PasswordNoneGiven, kNone, "the print server %@ asks for the password of user \"%@\", and none was given"),
  ROW(PasswordRefused, kNone, "the print server %@ did not accept the password of user \"%@\""),
  INTERNAL(PPDNotFetchedInto, kFail, "cannot fetch the PPD of \"%@\" into %@: %@"),
  ROW(PPDNotFetched, kFail, "cannot fetch the PPD of \"%@\": %@"),
  INTERNAL(PPDNotKept, kFail, "cannot keep the PPD of \"%@\" in %@: %@"),
  INTERNAL(PPDNotModified, kFail, "cannot fetch the PPD of \"%@\": the print server %@ sent none (\"not modified\")"),
  INTERNAL(PPDServerSays, kFail, "cannot fetch the PPD of \"%@\": the print server %@ says %@"),
  // Settings/: the settings file, ticket files
  ROW(NotADictionary, kNone, "%@ is not a dictionary"),
  INTERNAL(OutOfMemory, kNone, "out of memory"),
  ROW(NotAPropertyList, kNone, "not a property list"),
  ROW(TopLevelNotADictionary, kNone, "the top level is not a dictionary"),
  ROW(NoFormatVersion, kNone, "no FormatVersion"),
  ROW(NoItemsDictionary, kNone, "no Items dictionary"),
  ROW(UnexpectedKeysBesideItems, kNone, "unexpected keys beside FormatVersion and Items"),
  ROW(NoPrintersDictionary, kNone, "no Printers dictionary"),
  ROW(UnexpectedKeysBesidePrinters, kNone, "unexpected keys beside FormatVersion, Printers and EveryPrinter"),
  ROW(PrinterNameNotAString, kNone, "a printer's name is empty or not a string"),
  ROW(SettingsOfPrinter, kNone, "printer \"%@\""),
  ROW(FormatVersionNotSupported, kNone, "FormatVersion %@ is not supported"),
  INTERNAL(CannotStoreOutOfMemory, kFail, "cannot store %@: out of memory"),
  INTERNAL(CannotStoreItem, kFail, "cannot store %@ in the print settings (status %@)"),
  ROW(NotASettingsFile, kFail, "%@: not a print-settings file: %@"),
  ROW(SettingsFolderMadePrivate, kNone, "%@: the settings folder was open to others (mode %@); it is now 0700"),
  INTERNAL(SettingsFolderStaysOpen, kNone, "%@: the settings folder is open to others (mode %@) and cannot be made 0700: %@"),
  INTERNAL(CannotMakeSettingsOutOfMemory, kFail, "cannot make the print settings of %@: out of memory"),
  ROW(SettingsLockHeld, kNone, "another process has held its lock (%@) for more than %@ seconds; nothing is saved"),
  INTERNAL(CannotKeepSettingsOutOfMemory, kFail, "cannot keep the print settings of %@: out of memory"),
  ROW(AnotherUsersSettings, kFail, "will not replace %@: it belongs to another user (uid %@); nothing is saved"),
  ROW(SettingsFileChanged, kFail, "%@: not a print-settings file any more (%@); it is left as it is"),
  INTERNAL(SettingsNotAPropertyList, kFail, "cannot write %@: the settings are not a property list"),
  ROW(SettingsWouldBeTooLarge, kFail, "cannot write %@: the settings would take %@ bytes, more than the %@ a settings file may hold; nothing is saved"),
  ROW(WhereTheLinkLeads, kNone, "%@ (where %@ leads)"),
  ROW(TicketLineShape, kNone, "not KEY=N, KEY=\"TEXT\" or KEY=-"),
  ROW(TicketKeyControl, kNone, "a KEY with a control character"),
  ROW(TextUnclosed, kNone, "a text without its closing quote"),
  ROW(TicketTextBackslash, kNone, "a text that ends in a backslash"),
  ROW(TicketUnknownEscape, kNone, "an unknown escape \\%@"),
  ROW(TicketValueShape, kNone, "neither a signed 32-bit decimal number nor a \"TEXT\""),
  ROW(NotUTF8Text, kNone, "not UTF-8 text"),
  ROW(TicketFileOthersRead, kNone, "%@ may be read by others (mode %@); a file that holds codes is best kept to its owner (chmod 600)"),
  ROW(MoreThanOneTicket, kNone, "it holds more than one ticket"),
  ROW(NotATicketFile, kFail, "%@: not a ticket file: %@"),
  ROW(AtLine, kNone, "%@: line %@: %@"),
  ROW(StdinValueWhileScript, kUsage, "the value of %@ cannot come from standard input: the script is read from it"),
  ROW(StdinEnded, kFail, "standard input ended before the value of %@"),
  ROW(StdinValueNotUTF8, kFail, "the value of %@ on standard input is not UTF-8"),
  ROW(StdinValueNotANumber, kFail, "the value of %@ on standard input is not a signed 32-bit decimal number"),
  // Printers/: printers, the compiled-PPD cache, sessions
  ROW(CannotFindPrinter, kFail, "cannot find the printer %@: %@"),
  ROW(ServerHasNoPrinters, kNone, "the print server %@ has no printers"),
  ROW(ExamplePrinterStandsIn, kNone, "%@; the dialog shows the example printer, which prints nowhere"),
  INTERNAL(NoPPDFolder, kFail, "no folder to keep the printers' PPDs in (%@)"),
  ROW(PPDPathNotUTF8, kFail, "%@: the PPD's path is not UTF-8"),
  INTERNAL(PrinterInfoTicketNotMade, kFail, "cannot make a printer-information ticket"),
  INTERNAL(SessionTicketNotMade, kFail, "cannot make the printer-information ticket"),
  INTERNAL(SessionNotMade, kFail, "cannot make the print session"),
  INTERNAL(PPDCannotBeOpened, kFail, "the PPD cannot be opened"),
  INTERNAL(NoSuchPrinter, kNone, "no such printer"),
  INTERNAL(CompiledPPDOutOfMemory, kFail, "out of memory for the compiled PPD"),
  INTERNAL(PPDCannotBeCompiled, kFail, "the PPD %@ cannot be compiled"),
  // Dialog/: the extension, the Print dialog, the job, the run
  ROW(PlugInNotLoaded, kFail, "cannot load the plug-in %@: %@"),
  ROW(PathNotUTF8, kNone, "the path is not UTF-8"),
  INTERNAL(BundleCannotBeOpened, kNone, "cannot be opened"),
  INTERNAL(NoDialogExtensionInstance, kNone, "no instance of the dialog-extension type"),
  INTERNAL(NoIUnknownTable, kNone, "the instance has no complete IUnknown table"),
  ROW(NoDialogExtensionInterface, kNone, "the instance does not provide the dialog-extension interface %@"),
  INTERNAL(NoFunctionTable, kNone, "the dialog-extension interface has no function table"),
  ROW(TableLacks, kNone, "the dialog-extension table lacks %@"),
  INTERNAL(GetAPIVersionFailed, kNone, "GetAPIVersion failed with status %@"),
  ROW(APIVersionMismatch, kNone, "it needs API version %@.%@, print-dialog speaks %@.x"),
  ROW(GuiModuleNotLoaded, kFail, "the GUI module %@ cannot be loaded: %@"),
  ROW(ItIsAFolder, kNone, "it is a folder"),
  INTERNAL(GuiModuleLacksSymbol, kNone, "it has no %@"),
  INTERNAL(GuiModuleNoEntryPoints, kNone, "it has no entry points"),
  ROW(NoPicture, kFail, "%@: no picture: %@"),
  ROW(CannotPrintDocument, kFail, "cannot print %@: %@"),
  INTERNAL(HostBundleNotOpened, kFail, "cannot open the host's bundle %@"),
  INTERNAL(PrimaryBundleNotOpened, kFail, "cannot open the primary extension's bundle %@"),
  INTERNAL(HelpBookNotRegistered, kFail, "cannot register the help book of %@ (status %@)"),
  INTERNAL(DialogIsOpen, kUsage, "a Print dialog is open"),
  ROW(DialogIsOpenAlready, kUsage, "a Print dialog is open already"),
  INTERNAL(ThisDialogIsOpenAlready, kUsage, "the Print dialog is open already"),
  INTERNAL(NoExtensionLoaded, kFail, "no dialog extension is loaded"),
  INTERNAL(DialogNotBuilt, kFail, "cannot build the Print dialog from Dialog.nib in %@/PrintDialog.bundle (status %@)"),
  INTERNAL(DialogLacksControl, kFail, "the Print dialog in Dialog.nib lacks its control HOST %@"),
  INTERNAL(PaneNotBuilt, kFail, "cannot build the pane of %@.nib in %@/PrintDialog.bundle (status %@)"),
  INTERNAL(DialogPrintNotDefault, kFail, "the Print dialog in Dialog.nib does not have Print as its default button"),
  INTERNAL(DialogNoPrinterPopup, kFail, "the Print dialog in Dialog.nib has no Printer popup as its control HOST 1"),
  INTERNAL(SettingsTicketOutOfMemory, kFail, "cannot make the print-settings ticket: out of memory"),
  INTERNAL(PrologueFailed, kFail, "the dialog extension's Prologue failed with status %@"),
  INTERNAL(InitializeFailed, kFail, "the dialog extension's Initialize failed with status %@"),
  ROW(CannotPrintTo, kFail, "cannot print to %@"),
  INTERNAL(BuiltWithoutGui, kNone, "built without a GUI"),
  // Agent/: the agent that releases held jobs
  ROW(LibraryNotLoaded, kNone, "%@ cannot be loaded (%@)"),
  ROW(NoReasonGiven, kNone, "no reason given"),
  INTERNAL(LibraryLacks, kNone, "%@ lacks %@"),
  ROW(BusUnreachable, kNone, "the system bus %@ cannot be reached (%@)"),
  INTERNAL(BusRefusedConnection, kNone, "the system bus %@ did not take the connection (%@)"),
  INTERNAL(BusRefusedSignals, kNone, "the system bus %@ refused to pass on the print server's signals (%@)"),
  INTERNAL(FollowJob, kNone, "cannot follow job %@"),
  INTERNAL(FollowPrinterJobs, kNone, "cannot follow the jobs of %@"),
  INTERNAL(RenewSubscription, kNone, "cannot renew subscription %@"),
  INTERNAL(CancelSubscription, kNone, "cannot cancel subscription %@"),
  INTERNAL(NoConnection, kNone, "no connection to the print server"),
  INTERNAL(NoSubscription, kNone, "the print server named no subscription"),
  ROW(PollingEvery, kNone, "asking the print server %@ for held jobs every %@ ms"),
  ROW(PollingEveryBecause, kNone, "asking the print server %@ for held jobs every %@ ms (%@)"),
  ROW(PollingEveryRemote, kNone, "asking the print server %@ for held jobs every %@ ms (it is not this machine's)"),
  ROW(PushedOnBus, kNone, "told of new jobs by the print server %@ on the system bus"),
  ROW(BusSilentPolling, kNone, "the print server %@ does not tell of its jobs on the system bus; asking it every %@ ms"),
  ROW(BusGonePolling, kNone, "the system bus went away; asking the print server %@ every %@ ms"),
  INTERNAL(AgentFolderNotMade, kFail, "cannot make %@: %@"),
  INTERNAL(NotAPrivateFolder, kFail, "%@ is not a private folder of this user"),
  INTERNAL(AgentLockNotOpened, kFail, "cannot open the agent's lock %@: %@"),
  ROW(AgentRunning, kFail, "an agent is running already for the print server %@"),
  INTERNAL(CannotLock, kFail, "cannot lock %@: %@"),
  INTERNAL(JobProblem, kNone, "job %@: %@"),
  ROW(AskingAgainLater, kNone, "%@; asking again later"),
  ROW(ServerAnswersAgain, kNone, "the print server %@ answers again"),
  INTERNAL(SettingsReadBeforeUsed, kNone, "%@; the settings read before are used"),
  INTERNAL(HeldJobGone, kNone, "the held job is gone"),
  // Script/: script mode
  ROW(LineTooLong, kUsage, "a line longer than %@ bytes"),
  ROW(EndedInModal, kUsage, "script ended inside a modal window"),
  ROW(NoSuchControl, kUsage, "no such control: %@"),
  ROW(ControlIsNot, kUsage, "control %@ is not %@"),
  ROW(InputAfterClose, kUsage, "input after the dialog has closed"),
  ROW(CannotWhileModal, kUsage, "cannot %@ while a modal window is up"),
  INTERNAL(NoJobDialogOpen, kUsage, "no job's dialog is open (wait-job takes one)"),
  INTERNAL(AgentCommand, kUsage, "%@ is a command of the agent (print-dialog --agent)"),
  INTERNAL(AgentOpensDialogs, kUsage, "the agent opens a dialog for each job (wait-job)"),
  ROW(NoSuchPrinterNamed, kUsage, "no such printer: %@"),
  ROW(NoSuchPane, kUsage, "no such pane: %@ (the dialog has %@)"),
  INTERNAL(JobDialogOpen, kUsage, "the dialog of job %@ is open: print or cancel it first"),
  ROW(UnknownEscapeInText, kUsage, "unknown escape \\%@ in a text"),
  ROW(TextNeedsBlank, kUsage, "a text must be followed by a blank"),
  ROW(QuoteInWord, kUsage, "a quote inside a word"),
  ROW(UnknownCommand, kUsage, "unknown command: %@"),
  ROW(Usage, kUsage, "usage: %@"),
  ROW(UserNameControl, kUsage, "a user name holds no control character and no ':'"),
  ROW(UserNameLength, kUsage, "a user name has 1 to %@ bytes"),
  ROW(UnknownKey, kUsage, "unknown key: %@"),
  ROW(TextNotUTF8, kUsage, "a text that is not UTF-8"),
  // Main/: the program
  INTERNAL(HoldNotEffective, kFail, "the lpoptions of \"%@\" were saved, but its jobs are not held"),
  ROW(ScriptNotRead, kFail, "cannot read the script %@: %@"),
  ROW(UsageHint, kUsage, "%@ (print-dialog --help for the usage)"),
  INTERNAL(SampleNotRead, kFail, "cannot read the sample print %@"),
  INTERNAL(PicturesFolderNotMade, kFail, "cannot make the folder for the pictures %@: %@"),
  // Gui/: the window
  INTERNAL(GuiNeedsDisplay, kFail, "--gui needs a display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
  ROW(FontNotKnown, kNone, "PRINT_DIALOG_FONT is %@, neither \"fixed\" nor \"desktop\": the desktop's font is used"),
  INTERNAL(QtCannotStart, kFail, "the Qt renderer cannot start (no Fusion style)"),
  INTERNAL(NotAPdf, kNone, "not a PDF"),
  ROW(PreviewImpossible, kNone, "%@ cannot be shown here, nor opened in a viewer (%@)"),
};
// clang-format on

#undef ROW
#undef INTERNAL

const std::size_t kRowCount = sizeof kRows / sizeof kRows[0];

}  // namespace

const HostStatusRow *hostStatusRow(HostStatus status) {
  std::size_t at = static_cast<std::size_t>(status);
  // The rows are in the order of the enumeration; a search where one is
  // missing or out of place.
  if (at < kRowCount && kRows[at].status == status) return &kRows[at];
  for (const HostStatusRow &row : kRows)
    if (row.status == status) return &row;
  return nullptr;
}

const char *hostStatusPattern(HostStatus status) {
  const HostStatusRow *row = hostStatusRow(status);
  return row ? row->pattern : "";
}

bool hostStatusOfPattern(const char *pattern, HostStatus *status) {
  for (const HostStatusRow &row : kRows)
    if (std::strcmp(row.pattern, pattern) == 0) {
      *status = row.status;
      return true;
    }
  return false;
}

const HostStatusRow *hostStatusRows(std::size_t *count) {
  *count = kRowCount;
  return kRows;
}
