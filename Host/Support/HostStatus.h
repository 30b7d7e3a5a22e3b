// Host/Support/HostStatus.h - every error, refusal and notice the host writes,
// one status each, with its English pattern and the exit status it gives.
#ifndef HOST_HOSTSTATUS_H
#define HOST_HOSTSTATUS_H

#include <cstddef>

// One status per sentence of the host's.  Its pattern (hostStatusPattern)
// is the English text, with "%@" for each part, and the key of the host's
// strings table; a HostMessage made of a status and its parts says it.
// docs/BAD_INPUT.md names the status each bad input gives.
enum class HostStatus {
  // Support/: files, pictures, the command line.
  FolderInTheWay,
  FolderCannotBeMade,
  NamedProblem,
  CannotWrite,
  WillNotReplace,
  ReplaceSymbolicLink,
  ItIsNotARegularFile,
  ReplaceAnotherUsersFile,
  SnapshotNoPixels,
  SnapshotNotAPNG,
  SnapshotNoWindow,
  OptionGivenTwice,
  EmptyArgument,
  UnexpectedArgument,
  UnknownOption,
  DashONeedsValue,
  AgentTakesNoDashO,
  DashONeedsPair,
  DashOProblem,
  OptionNeedsName,
  OptionNameTooLong,
  OptionNameCharacters,
  OptionSetByDialog,
  OptionNeedsValueOf,
  OptionValueControl,
  OptionValueTooLong,
  OptionValueNotOf,
  OptionsUnreadable,
  ScriptCommandsForm,
  OptionNeedsValue,
  TicketIntNeedsPair,
  TicketStringNeedsPair,
  OptionNotUTF8,
  OptionKeyControl,
  TicketIntNotANumber,
  ScriptAndGui,
  AgentTakesFromTheJob,
  HoldAndNoHold,
  SettingsAndNoSettings,

  PagesAtendNoCount,
  PagesNoComment,
  PagesNotACount,
  PdfNotCounted,
  PdfModuleNotRegular,
  PdfModuleNotLoaded,
  PdfModuleNoSymbol,
  PdfEncrypted,
  PdfWithoutPages,
  PdfDamaged,
  AnEmptyFile,
  NeitherPdfNorPostScript,
  PdfTooLarge,
  PdfEndCutOff,
  // Cups/: the CUPS client
  AFIFO,
  AFolder,
  ASocket,
  ADevice,
  NotAFile,
  LpoptionsIgnored,
  ClientConfIgnored,
  NoStandInFolder,
  NoSuchDestination,
  NoSuchDestinationHas,
  OneSecond,
  Seconds,
  SocketMissing,
  NotASocket,
  NothingListens,
  HostDoesNotResolve,
  NoAnswerOnPort,
  TimeoutValue,
  ServerCannotBeAsked,
  ServerUnreachable,
  NoProgress,
  NoAnswer,
  ServerClosed,
  HoldCannotFindPrinter,
  PrinterWent,
  LpoptionsNotSaved,
  HeldJobsNotListed,
  JobNotLookedAt,
  NoSuchJob,
  JobNotReleased,
  JobNotCancelled,
  ValueNotUTF8,
  NoSuchQueue,
  QueueNotAccepting,
  JobNotAllowed,
  ServerFailed,
  JobRefused,
  NoSuchFile,
  CannotBeRead,
  NotARegularFile,
  NotAValidQueueName,
  CannotPrintToQueue,
  DocumentProblem,
  NoJobNumber,
  WhileSending,
  PasswordNoneGiven,
  PasswordRefused,
  PPDNotFetchedInto,
  PPDNotFetched,
  PPDNotKept,
  PPDNotModified,
  PPDServerSays,

  // Settings/: the settings file, ticket files
  NotADictionary,
  OutOfMemory,
  NotAPropertyList,
  TopLevelNotADictionary,
  NoFormatVersion,
  NoItemsDictionary,
  UnexpectedKeysBesideItems,
  NoPrintersDictionary,
  UnexpectedKeysBesidePrinters,
  PrinterNameNotAString,
  SettingsOfPrinter,
  FormatVersionNotSupported,
  CannotStoreOutOfMemory,
  CannotStoreItem,
  NotASettingsFile,
  SettingsFolderMadePrivate,
  SettingsFolderStaysOpen,
  CannotMakeSettingsOutOfMemory,
  SettingsLockHeld,
  CannotKeepSettingsOutOfMemory,
  AnotherUsersSettings,
  SettingsFileChanged,
  SettingsNotAPropertyList,
  SettingsWouldBeTooLarge,
  WhereTheLinkLeads,
  TicketLineShape,
  TicketKeyControl,
  TextUnclosed,
  TicketTextBackslash,
  TicketUnknownEscape,
  TicketValueShape,
  NotUTF8Text,
  TicketFileOthersRead,
  MoreThanOneTicket,
  NotATicketFile,
  AtLine,
  StdinValueWhileScript,
  StdinEnded,
  StdinValueNotUTF8,
  StdinValueNotANumber,

  // Printers/: printers, the compiled-PPD cache, sessions
  CannotFindPrinter,
  ServerHasNoPrinters,
  ExamplePrinterStandsIn,
  NoPPDFolder,
  PPDPathNotUTF8,
  PrinterInfoTicketNotMade,
  SessionTicketNotMade,
  SessionNotMade,
  PPDCannotBeOpened,
  NoSuchPrinter,
  CompiledPPDOutOfMemory,
  PPDCannotBeCompiled,

  // Dialog/: the extension, the Print dialog, the job, the run
  PlugInNotLoaded,
  PathNotUTF8,
  BundleCannotBeOpened,
  NoDialogExtensionInstance,
  NoIUnknownTable,
  NoDialogExtensionInterface,
  NoFunctionTable,
  TableLacks,
  GetAPIVersionFailed,
  APIVersionMismatch,
  GuiModuleNotLoaded,
  ItIsAFolder,
  GuiModuleLacksSymbol,
  GuiModuleNoEntryPoints,
  NoPicture,
  CannotPrintDocument,
  HostBundleNotOpened,
  PrimaryBundleNotOpened,
  HelpBookNotRegistered,
  DialogIsOpen,
  DialogIsOpenAlready,
  ThisDialogIsOpenAlready,
  NoExtensionLoaded,
  DialogNotBuilt,
  DialogLacksControl,
  PaneNotBuilt,
  DialogPrintNotDefault,
  DialogNoPrinterPopup,
  SettingsTicketOutOfMemory,
  PrologueFailed,
  InitializeFailed,
  CannotPrintTo,

  BuiltWithoutGui,
  // Agent/: the agent that releases held jobs
  LibraryNotLoaded,
  NoReasonGiven,
  LibraryLacks,
  BusUnreachable,
  BusRefusedConnection,
  BusRefusedSignals,
  FollowJob,
  FollowPrinterJobs,
  RenewSubscription,
  CancelSubscription,
  NoConnection,
  NoSubscription,
  PollingEvery,
  PollingEveryBecause,
  PollingEveryRemote,
  PushedOnBus,
  BusSilentPolling,
  BusGonePolling,
  AgentFolderNotMade,
  NotAPrivateFolder,
  AgentLockNotOpened,
  AgentRunning,
  CannotLock,
  JobProblem,
  AskingAgainLater,
  ServerAnswersAgain,
  SettingsReadBeforeUsed,
  HeldJobGone,

  // Script/: script mode
  LineTooLong,
  EndedInModal,
  NoSuchControl,
  ControlIsNot,
  InputAfterClose,
  CannotWhileModal,
  NoJobDialogOpen,
  AgentCommand,
  AgentOpensDialogs,
  NoSuchPrinterNamed,
  NoSuchPane,
  JobDialogOpen,
  UnknownEscapeInText,
  TextNeedsBlank,
  QuoteInWord,
  UnknownCommand,
  Usage,
  UserNameControl,
  UserNameLength,
  UnknownKey,
  TextNotUTF8,

  // Main/: the program
  HoldNotEffective,
  ScriptNotRead,
  UsageHint,
  SampleNotRead,
  PicturesFolderNotMade,

  // Gui/: the window
  GuiNeedsDisplay,
  FontNotKnown,
  QtCannotStart,

  NotAPdf,
  PreviewImpossible,
  Count  // not a status: how many there are
};

const std::size_t kHostStatusCount = static_cast<std::size_t>(HostStatus::Count);

// The exit status of a status that ends the run by itself: 1 a failure, 2
// a bad argument or script; kHostNoExit for one that does not (a part of
// another sentence, a notice, a refusal the run goes on after).
const int kHostNoExit = 0;

struct HostStatusRow {
  HostStatus status;
  const char *name;     // the enumerator's name, as docs/BAD_INPUT.md writes it
  int exitStatus;       // 1, 2 or kHostNoExit
  bool internal;        // no row of docs/BAD_INPUT.md names it (see hostStatusRow)
  const char *pattern;  // the English text, "%@" for each part; the strings table's key
};

// A status is internal when docs/BAD_INPUT.md has no row for it: a fault of
// the host, its build or the system (out of memory, its own bundle or nib
// broken), a fallback for a platform call that gives no reason, or a
// refusal that no row covers yet.  The test host_status_test checks that
// every other status is named by a row, and an internal one by none.
//
// The row of status; nullptr for a status without one (a fault the test
// host_status_test finds).
const HostStatusRow *hostStatusRow(HostStatus status);

// The English pattern of status ("" without a row).
const char *hostStatusPattern(HostStatus status);

// The status whose pattern is pattern; false when no status has it.
bool hostStatusOfPattern(const char *pattern, HostStatus *status);

// Every row, in the order of the enumeration.
const HostStatusRow *hostStatusRows(std::size_t *count);

#endif
