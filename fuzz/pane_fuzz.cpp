/*
 * pane_fuzz.cpp - the Accounting pane built in a Print dialog and driven by
 * random input: clicks, popup choices, keys, typing, pastes, selections,
 * Print, OK, Cancel, Help, the dialog showing another pane and coming back,
 * and Sync in both directions.
 *
 * The input first gives the saved settings the ticket starts with (also
 * values of the wrong type and overlong ones), then one event after the
 * other.  A press of Print that runs the modal prompt takes the prompt's
 * input from the same bytes through the input pump; when they run out, the
 * pump presses the prompt's Cancel.  After each event every code buffer of
 * the context must hold its NUL within its 80 bytes, and a field that took
 * a key or a paste must not have grown past the mode's limit.  A press of
 * Print that goes through, or the dialog's Cancel, ends the dialog; the
 * next one opens on the same settings ticket.  Leaks are the leak
 * checker's.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "Accounting.h"
#include "FuzzSupport.h"
#include "PPDLib.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

namespace {

const OSType kHostSignature = FOUR_CC("HOST");
enum { kHostParentPaneID = 2, kHostCancelID = 5, kHostPrintID = 6 };
/* More dialogs than this on one input add nothing but time. */
const int kMaxDialogs = 3;
/* Deeper nesting of modal runs than the prompt's own is not possible by
 * hand; the pump refuses it. */
const int kMaxPumpDepth = 2;

/* The bytes of one input, read front to back; 0 once they run out. */
struct InputBytes {
  const uint8_t *data;
  size_t size;
  size_t next;
  bool empty() const { return next >= size; }
  uint8_t byte() { return empty() ? 0 : data[next++]; }
  std::string text(size_t maxLength) {
    size_t length = byte() % (maxLength + 1);
    std::string result;
    while (length-- > 0 && !empty()) result.push_back((char)byte());
    return result;
  }
};

struct Session {
  CFBundleRef plugIn = NULL;
  CFBundleRef host = NULL;
  std::string dialogNib; /* the host's Print window, made small */
  std::string ppdPath;   /* the example printer's PPD */
  CFDataRef compiledPPD = NULL;
  PMPrintSession session = NULL;
  PMTicketRef printerInfo = 0;
  PMTicketRef settings = 0;
  WindowRef dialog = NULL;
  ControlRef parentPane = NULL;
  ControlRef printButton = NULL;
  PMPDEContext context = NULL;
  InputBytes *input = NULL;
  bool dialogEnded = false;
  bool pumpCancelled = false;
  int pumpDepth = 0;
};

Session gSession;

void ignoreBeep(void *) {}
void ignoreAlert(void *, SInt16, CFStringRef, CFStringRef) {}
void ignoreNotice(void *, SInt16, CFStringRef, CFStringRef) {}
void ignoreHelp(void *, CFStringRef, CFStringRef, const char *) {}

CFBundleRef openBundle(const std::string &path) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(NULL, reinterpret_cast<const UInt8 *>(path.c_str()),
                                                         (CFIndex)path.size(), true);
  if (url == NULL) return NULL;
  CFBundleRef bundle = CFBundleCreate(NULL, url);
  CFRelease(url);
  return bundle;
}

ControlRef controlIn(WindowRef window, OSType signature, SInt32 id) {
  ControlID controlID = {signature, id};
  ControlRef control = NULL;
  if (window == NULL || GetControlByID(window, &controlID, &control) != noErr) return NULL;
  return control;
}

/* The field's text length in bytes; -1 for no field. */
Size fieldLength(ControlRef field) {
  if (field == NULL) return -1;
  char unused;
  Size size = 0;
  if (GetControlData(field, 0, kControlEditTextTextTag, 0, &unused, &size) == noErr) return size;
  if (GetControlData(field, 0, kControlEditTextPasswordTag, 0, &unused, &size) == noErr) return size;
  return -1;
}

void checkCodeBuffers() {
  AccountingContextPtr context = gContext;
  if (context == NULL) return;
  const char *buffers[] = {context->userID, context->acctID, context->defUserID, context->defAcctID};
  for (const char *buffer : buffers)
    if (memchr(buffer, '\0', kCodeBufferSize) == NULL)
      fuzzFail("a code buffer of the context holds no NUL within its 80 bytes");
}

/* A field that took input may not have grown past the mode's limit; it
 * may keep a longer text that it already had (from the ticket). */
void checkFieldGrowth(ControlRef field, Size before) {
  Size after = fieldLength(field);
  if (after < 0 || gContext == NULL) return;
  ControlID id = {0, 0};
  GetControlID(field, &id);
  Size limit = accountCodeLimit(id.id, gContext->acctEnabled);
  if (after > before && after > limit) fuzzFail("typing or pasting took a code field past its limit");
}

/* Keys worth trying more often than a random byte would: the editing keys,
 * the refused delimiters, characters of two, three and four UTF-8 bytes. */
const UInt32 kInterestingKeys[] = {kPlatformBackspaceCharCode,
                                   kPlatformDeleteCharCode,
                                   kPlatformLeftArrowCharCode,
                                   kPlatformRightArrowCharCode,
                                   kPlatformUpArrowCharCode,
                                   kPlatformDownArrowCharCode,
                                   kPlatformTabCharCode,
                                   kPlatformReturnCharCode,
                                   ',',
                                   '"',
                                   '/',
                                   '?',
                                   '\\',
                                   0x00E9,
                                   0x20AC,
                                   0x1F600,
                                   'a',
                                   '7',
                                   ' '};

UInt32 pickKey(InputBytes &in) {
  uint8_t choice = in.byte();
  if (choice < 128) return choice;
  return kInterestingKeys[choice % (sizeof kInterestingKeys / sizeof kInterestingKeys[0])];
}

WindowRef frontWindow() {
  WindowRef front = PlatformGetFrontWindow();
  return front != NULL ? front : gSession.dialog;
}

/* A field of the front window: the pane's two in the dialog, the prompt's
 * two in the prompt. */
ControlRef pickField(InputBytes &in) {
  WindowRef front = frontWindow();
  bool prompt = front != gSession.dialog;
  static const SInt32 kPaneFields[] = {kUserIDFieldID, kAccountIDFieldID};
  static const SInt32 kPromptFields[] = {kPromptUserFieldID, kPromptAccountFieldID};
  SInt32 id = (prompt ? kPromptFields : kPaneFields)[in.byte() % 2];
  return controlIn(front, kAccountingSignature, id);
}

ControlRef pickControl(InputBytes &in) {
  WindowRef front = frontWindow();
  static const SInt32 kPaneControls[] = {kAccountingPopupID, kAccountingTypePopupID, kPromptRadioID,
                                         kUseDefaultRadioID, kConcealUserCheckID,    kConcealAccountCheckID,
                                         kUserIDFieldID,     kAccountIDFieldID,      kAccountingIconID};
  static const SInt32 kPromptControls[] = {kPromptUserFieldID, kPromptAccountFieldID, kPromptTypeControlID,
                                           kPromptOKButtonID, kPromptCancelButtonID};
  if (front != gSession.dialog)
    return controlIn(front, kAccountingSignature,
                     kPromptControls[in.byte() % (sizeof kPromptControls / sizeof kPromptControls[0])]);
  return controlIn(front, kAccountingSignature,
                   kPaneControls[in.byte() % (sizeof kPaneControls / sizeof kPaneControls[0])]);
}

bool modalUp() { return frontWindow() != gSession.dialog; }

void endDialog();

/* A press of Print: when the pane lets it through, the printing system
 * stores the settings and the dialog goes away. */
void pressPrint() {
  OSStatus status = PlatformClickControl(gSession.printButton);
  if (status == eventNotHandledErr && !gSession.dialogEnded) {
    Sync(gSession.context, gSession.session, kSyncDirectionSetTickets);
    gSession.dialogEnded = true;
  }
}

void runEvent(InputBytes &in) {
  uint8_t op = in.byte() % 13;
  switch (op) {
    case 0:
      PlatformClickControl(pickControl(in));
      break;
    case 1: {
      WindowRef front = frontWindow();
      SInt32 id = modalUp() ? kPromptTypeControlID : (in.byte() & 1 ? kAccountingPopupID : kAccountingTypePopupID);
      PlatformChoosePopupItem(controlIn(front, kAccountingSignature, id), (SInt32)(in.byte() % 6));
      break;
    }
    case 2: {
      ControlRef field = pickField(in);
      Size before = fieldLength(field);
      PlatformKey(field, pickKey(in));
      checkFieldGrowth(field, before);
      break;
    }
    case 3: {
      ControlRef field = pickField(in);
      size_t count = in.byte() % 24;
      for (size_t i = 0; i < count && field != NULL; i++) {
        Size before = fieldLength(field);
        PlatformKey(field, pickKey(in));
        /* A Return may have ended the prompt and with it the field. */
        if (fieldLength(field) < 0 || gSession.dialogEnded) break;
        checkFieldGrowth(field, before);
      }
      break;
    }
    case 4: {
      ControlRef field = pickField(in);
      std::string text = in.text(120);
      Size before = fieldLength(field);
      PlatformPaste(field, text.c_str());
      checkFieldGrowth(field, before);
      break;
    }
    case 5: {
      ControlRef field = pickField(in);
      SInt32 start = (SInt8)in.byte();
      SInt32 end = (SInt8)in.byte();
      PlatformSelect(field, start, end);
      break;
    }
    case 6:
      if (!modalUp()) pressPrint();
      break;
    case 7:
      PlatformClickControl(controlIn(frontWindow(), kAccountingSignature, kPromptOKButtonID));
      break;
    case 8:
      if (modalUp()) {
        PlatformClickControl(controlIn(frontWindow(), kAccountingSignature, kPromptCancelButtonID));
      } else {
        PlatformClickControl(controlIn(gSession.dialog, kHostSignature, kHostCancelID));
        gSession.dialogEnded = true;
      }
      break;
    case 9:
      if (!modalUp()) PlatformSendCommand(gSession.dialog, kAccountingHelpCommand);
      break;
    case 10:
      /* The dialog shows another pane and comes back. */
      if (!modalUp()) {
        Close(gSession.context);
        Open(gSession.context);
      }
      break;
    case 11:
      if (!modalUp())
        Sync(gSession.context, gSession.session,
             (in.byte() & 1) ? kSyncDirectionSetUserInterface : kSyncDirectionSetTickets);
      break;
    default:
      /* Typing into a hidden or disabled field, or a Return in one. */
      PlatformKey(controlIn(frontWindow(), kAccountingSignature, kUserIDFieldID), kPlatformReturnCharCode);
      break;
  }
  checkCodeBuffers();
}

/* Input for the modal prompt: the next event of the input, then Cancel. */
OSStatus pumpInput(void *) {
  Session &s = gSession;
  if (s.input == NULL || s.pumpDepth >= kMaxPumpDepth) return eventLoopQuitErr;
  if (s.input->empty()) {
    if (s.pumpCancelled) return eventLoopQuitErr;
    s.pumpCancelled = true;
    PlatformClickControl(controlIn(frontWindow(), kAccountingSignature, kPromptCancelButtonID));
    return noErr;
  }
  s.pumpDepth++;
  runEvent(*s.input);
  s.pumpDepth--;
  return noErr;
}

/* Puts what a saved settings file could hold into the ticket: each of the
 * seven keys absent, an integer (any value) or a string (any length). */
void putSavedSettings(InputBytes &in) {
  static const CFStringRef kKeys[] = {kTicketKeyEnabled,        kTicketKeyPrompt,      kTicketKeyConcealUser,
                                      kTicketKeyConcealAccount, kTicketKeyAccountType, kTicketKeyUserID,
                                      kTicketKeyAccountID};
  for (CFStringRef key : kKeys) {
    uint8_t kind = in.byte() % 4;
    if (kind == 1) {
      PMTicketSetSInt32(gSession.settings, kTicketClientName, key, (SInt32)(SInt8)in.byte(), false);
    } else if (kind == 2) {
      std::string text = in.text(200);
      PMTicketSetCString(gSession.settings, kTicketClientName, key, text.c_str(), false);
    } else if (kind == 3) {
      /* A plausible value: a small integer for the switches, a code. */
      SInt32 value = (SInt32)(in.byte() % 4);
      if (key == kTicketKeyUserID || key == kTicketKeyAccountID)
        PMTicketSetCString(gSession.settings, kTicketClientName, key, "user-7", false);
      else
        PMTicketSetSInt32(gSession.settings, kTicketClientName, key, value, false);
    }
  }
}

bool openDialog() {
  Session &s = gSession;
  IBNibRef nib = NULL;
  if (PlatformCreateNibReferenceFromFile(s.dialogNib.c_str(), &nib) != noErr)
    fuzzFail("the host's dialog nib cannot be opened");
  OSStatus status = CreateWindowFromNib(nib, CFSTR("Print"), &s.dialog);
  DisposeNibReference(nib);
  if (status != noErr) fuzzFail("the host's Print window cannot be built");
  ShowWindow(s.dialog);
  s.parentPane = controlIn(s.dialog, kHostSignature, kHostParentPaneID);
  s.printButton = controlIn(s.dialog, kHostSignature, kHostPrintID);
  s.dialogEnded = false;
  s.pumpCancelled = false;

  OSType creator = 0;
  CFStringRef kind = NULL, title = NULL;
  UInt32 maxH = 0, maxV = 0;
  if (Prologue(&s.context, &creator, &kind, &title, &maxH, &maxV) != noErr) return false;
  PMPDEFlags flags = 0;
  if (Initialize(s.context, &flags, NULL, s.parentPane, s.session) != noErr) return false;
  if (Open(s.context) != noErr) fuzzFail("Open failed on a connected pane");
  checkCodeBuffers();
  return true;
}

void endDialog() {
  Session &s = gSession;
  if (s.context != NULL) {
    Close(s.context);
    Terminate(s.context, noErr);
    s.context = NULL;
  }
  if (s.dialog != NULL) DisposeWindow(s.dialog);
  s.dialog = NULL;
  s.parentPane = NULL;
  s.printButton = NULL;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Session &s = gSession;
  s.plugIn = openBundle(ACCOUNTING_PLUGIN_DIR);
  s.host = openBundle(std::string(HOST_RESOURCES_DIR) + "/PrintDialog.bundle");
  if (s.plugIn == NULL || s.host == NULL) fuzzFail("the plug-in bundle or the host's bundle cannot be opened");
  /* The host's Print window with its controls where they are, in a window
   * of a few pixels: every drawing is clipped to it, and a dialog's port
   * costs nothing to make and fill. */
  std::string path = std::string(HOST_RESOURCES_DIR) + "/PrintDialog.bundle/Contents/Resources/Base.lproj/Dialog.nib";
  FILE *file = fopen(path.c_str(), "rb");
  if (file == NULL) fuzzFail("the host's dialog nib cannot be read");
  std::string nib;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) nib.append(chunk, n);
  fclose(file);
  const std::string window = "<integer>0</integer><integer>0</integer><integer>338</integer><integer>500</integer>";
  size_t at = nib.find(window);
  if (at == std::string::npos) fuzzFail("the host's Print window has other bounds than the target expects");
  nib.replace(at, window.size(), "<integer>0</integer><integer>0</integer><integer>8</integer><integer>8</integer>");
  s.dialogNib = fuzzWriteScratchFile("Dialog.nib", reinterpret_cast<const uint8_t *>(nib.data()), nib.size());
  s.ppdPath = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";
  if (PlatformPPDCompileFile(s.ppdPath.c_str(), &s.compiledPPD, NULL) != noErr)
    fuzzFail("the example PPD does not compile");
  PlatformSink sink = {};
  sink.beep = ignoreBeep;
  sink.alert = ignoreAlert;
  sink.notice = ignoreNotice;
  sink.help = ignoreHelp;
  PlatformSetSink(&sink);
  PlatformSetInputPump(pumpInput, NULL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Session &s = gSession;
  InputBytes in = {data, size, 0};
  s.input = &in;

  if (PlatformPrintSessionCreate(&s.session) != noErr || PlatformTicketCreate(&s.printerInfo) != noErr ||
      PlatformTicketCreate(&s.settings) != noErr)
    fuzzFail("no print session");
  PlatformSessionSetTicket(s.session, kAccountingPrinterInfoTicket, s.printerInfo);
  PlatformSessionSetTicket(s.session, kAccountingPrintSettingsTicket, s.settings);
  /* The printer as the host hands it over: the PPD's path and its form
   * compiled once for the whole run. */
  PMTicketSetCString(s.printerInfo, kTicketClientName, CFSTR(kPMPPDFilePathKey), s.ppdPath.c_str(), false);
  PMTicketSetCFData(s.printerInfo, kTicketClientName, CFSTR(kPMCompiledPPDKey), s.compiledPPD, false);
  putSavedSettings(in);

  for (int dialogs = 0; dialogs < kMaxDialogs; dialogs++) {
    if (!openDialog()) fuzzFail("the pane does not start on the example PPD");
    while (!in.empty() && !s.dialogEnded) runEvent(in);
    endDialog();
    if (in.empty()) break;
  }

  PlatformPrintSessionRelease(s.session);
  PlatformTicketRelease(s.printerInfo);
  PlatformTicketRelease(s.settings);
  s.session = NULL;
  s.printerInfo = s.settings = 0;
  s.input = NULL;
  gContext = NULL;
  return 0;
}
