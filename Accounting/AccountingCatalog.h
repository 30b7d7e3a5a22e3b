/*
 * AccountingCatalog.h - the fixed vocabulary of the Accounting pane.
 *
 * The code knows the pane's nib, its controls and its settings only by the
 * names below: the control signature and IDs, nib and window names, command
 * codes, event type lists, the control property read from the Print button,
 * localized-string keys, picture names, ticket keys and the help page.  Each
 * value is written here once and used by name everywhere else.
 */
#ifndef ACCOUNTING_ACCOUNTINGCATALOG_H
#define ACCOUNTING_ACCOUNTINGCATALOG_H

#include "Carbon.h"

/* ---- Plug-in identity ---------------------------------------------------- */

/* The factory that Info.plist registers under AccountingPluginFactory. */
#define kAccountingFactoryIDString "AC6ED827-8B5A-11D9-B90B-000A95BDF8C8"
/* The plug-in type and the interface come from PMDialogExtension.h:
 * kPMPDEPlugInTypeIDString and kPMPDEInterfaceIDString. */

/* The values GetAPIVersion reports. */
enum {
  kAccountingBuildVersionMajor = 1,
  kAccountingBuildVersionMinor = 0,
  kAccountingBaseVersionMajor = 1,
  kAccountingBaseVersionMinor = 0
};

/* ---- The pane as Prologue describes it ----------------------------------- */

#define kAccountingBundleID CFSTR("com.orvane.print.pde.Accounting_kvp2050_2080")
#define kAccountingPaneKind CFSTR("com.orvane.print.pde.AccountingKind")
/* The creator is kPMPDECreator ('pde ') of PMDialogExtension.h. */
enum { kAccountingPaneMaxH = 150, kAccountingPaneMaxV = 378 };

/* The printer's PPD must name this manufacturer (length-prefixed strings). */
static const unsigned char kManufacturerKeyword[] = "\014Manufacturer";
static const unsigned char kAccountingMakerName[] = "\006Orvane";
enum { kPPDValueBufferSize = 256 };

/* ---- Settings ------------------------------------------------------------ */

/* Accounting mode (acctEnabled), mirrored by popup 100. */
enum { kAccountingOff = 1, kAccountingTallybox = 2, kAccountingGeneral = 3 };
/* Accounting type (accountType): 1 user ID only, 2 or more user and account ID. */
enum { kAccountTypeUserOnly = 1 };

/* A code buffer holds at most kCodeBufferSize - 1 bytes and the NUL. */
enum { kCodeBufferSize = 80 };
/* Bytes a code field accepts by typing, by mode (the key filter). */
enum { kTallyboxCodeLimit = 32, kGeneralCodeLimit = 64 };
/* Bytes the prompt reads back from each entry (gMaxChars), by mode. */
enum { kTallyboxReadBackLimit = 12, kGeneralReadBackLimit = 64 };

/* ---- Print-settings ticket ----------------------------------------------- */

#define kTicketClientName CFSTR("com.pmvendor.printingmanager")
#define kTicketKeyEnabled CFSTR("com.orvane.Act.jopt.On")
#define kTicketKeyPrompt CFSTR("com.orvane.Act.jopt.Prm")
#define kTicketKeyConcealUser CFSTR("com.orvane.Act.jopt.CU")
#define kTicketKeyConcealAccount CFSTR("com.orvane.Act.jopt.CA")
#define kTicketKeyAccountType CFSTR("com.orvane.Act.jopt.AT")
#define kTicketKeyUserID CFSTR("com.orvane.Act.jopt.UID")
#define kTicketKeyAccountID CFSTR("com.orvane.Act.jopt.AID")

/* Session data keys of the two tickets (PMPrinting.h). */
#define kAccountingPrinterInfoTicket CFSTR(kPMPrinterInfoTicketKey)
#define kAccountingPrintSettingsTicket CFSTR(kPMPrintSettingsTicketKey)

/* ---- Controls ------------------------------------------------------------ */

/* Every control of the pane and of the prompt windows carries this signature. */
static const OSType kAccountingSignature = FOUR_CC("ORVa");

/* The pane, inside user pane 50 of the nib window "Window". */
enum {
  kAccountingUserPaneID = 50,   /* user pane: container of all below */
  kAccountingPopupID = 100,     /* popup: accounting mode */
  kAccountingIconID = 101,      /* user pane: the on/off picture */
  kNoAccountingTextID = 91,     /* static text: shown while accounting is off */
  kAccountingTypePopupID = 92,  /* popup: accounting type */
  kAccountingTypeTextID = 93,   /* static text: label of 92 */
  kPromptRadioID = 200,         /* radio: ask for the codes at print time */
  kUseDefaultRadioID = 300,     /* radio: use the default codes */
  kConcealUserCheckID = 202,    /* check box: conceal the user ID */
  kConcealAccountCheckID = 203, /* check box: conceal the account ID */
  kUserIDTextID = 301,          /* static text: label of 302 */
  kUserIDFieldID = 302,         /* edit text: default user ID */
  kAccountIDTextID = 303,       /* static text: label of 304 */
  kAccountIDFieldID = 304       /* edit text: default account ID */
};

/* The prompt windows "Accounting" and "Tallybox". */
enum {
  kPromptUserFieldID = 501,    /* edit text: user code */
  kPromptAccountTextID = 502,  /* static text: label of 503 */
  kPromptAccountFieldID = 503, /* edit text: account code */
  kPromptTypeControlID = 505,  /* accounting type: 1 user only, 2+ both */
  kPromptOKButtonID = 1000,
  kPromptCancelButtonID = 1001,
  kReplacedUserFieldID = 9998,   /* the nib's user entry once a concealing one took 501 */
  kReplacedAccountFieldID = 9999 /* the nib's account entry once a concealing one took 503 */
};

/* Item 2 of popup 100 (Tallybox accounting) is hidden from its menu. */
enum { kTallyboxMenuItem = 2 };

/* Control part code 0: data of the whole control. */
enum { kAccountingControlPart = 0 };

/* ---- Nib and windows ----------------------------------------------------- */

#define kAccountingNibName CFSTR("Accounting")
#define kPaneTemplateWindowName CFSTR("Window")
#define kGeneralPromptWindowName CFSTR("Accounting")
#define kTallyboxPromptWindowName CFSTR("Tallybox")

/* ---- Commands, property, help -------------------------------------------- */

static const UInt32 kAccountingHelpCommand = FOUR_CC("help"); /* dialog window */
static const UInt32 kPromptHelpCommand = FOUR_CC("Ohlp");     /* prompt window */

/* The primary extension's bundle, a CFBundleRef stored on the Print button. */
static const OSType kPrimaryPDEPropertyCreator = FOUR_CC("OPDE");
static const OSType kPrimaryPDEPropertyTag = FOUR_CC("MBND");

#define kHelpBookNameKey CFSTR("CFBundleHelpBookName")
#define kAccountingHelpPage CFSTR("Mac_topics/M_accounting_dialog.htm")

/* ---- Event type lists ---------------------------------------------------- */

/* The Print button's hits (accountingEventHandler, installed by Initialize). */
static const EventTypeSpec userOptionEvents[] = {{kEventClassControl, kEventControlHit}};
/* The dialog window's commands (accountingEventHandler, each Open). */
static const EventTypeSpec commandEvents[] = {{kEventClassCommand, kEventProcessCommand}};
/* The picture control's draws (AccountingDrawEventHandler, first Open). */
static const EventTypeSpec drawEvents[] = {{kEventClassControl, kEventControlDraw}};
/* Hits of every control in the pane (accountingEventHandler, first Open). */
static const EventTypeSpec paneControlEvents[] = {{kEventClassControl, kEventControlHit}};
/* The prompt window (accountingInputEventHandler), in this order. */
static const EventTypeSpec promptEvents[] = {{kEventClassControl, kEventControlHit},
                                             {kEventClassKeyboard, kEventRawKeyUp},
                                             {kEventClassCommand, kEventProcessCommand}};

#define ACCOUNTING_EVENT_COUNT(list) ((ItemCount)(sizeof(list) / sizeof((list)[0])))

/* ---- Localized strings (key doubles as the fallback text) ---------------- */

#define kPaneTitleKey CFSTR("Accounting")
#define kSummaryTitleKey CFSTR(" Accounting")
#define kSummaryEnabledKey CFSTR(" Enabled")
#define kSummaryDisabledKey CFSTR(" Disabled")
#define kCancelAlertKey CFSTR("Cancel Alert")
#define kBadDefaultCodesKey CFSTR("Bad Default Codes Message")
/* The header of the notice about missing default codes is the pane title. */
#define kBadDefaultCodesHeaderKey kPaneTitleKey

/* ---- Pictures ------------------------------------------------------------ */

#define kAccountingOnPicture CFSTR("Accounting-On.gif")
#define kAccountingOffPicture CFSTR("Accounting-Off.gif")

#endif
