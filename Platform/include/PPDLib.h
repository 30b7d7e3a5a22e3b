/*
 * PPDLib.h - the printing system's PPD library.
 *
 * The printing system compiles a printer's PPD once (one parse) and hands
 * the compiled form to every dialog in the printer-information ticket's
 * data item kPMCompiledPPDKey; opening reads that form in place, without
 * parsing, and its main keywords are then found by name and read by
 * index.  A ticket that holds no compiled PPD but names the PPD file in
 * its string item kPMPPDFilePathKey has the file compiled as it is
 * opened.
 *
 * Main keywords are numbered in the order of their first appearance in the
 * file: first the plain keywords ("Manufacturer", "NickName", ...), then
 * the options (OpenUI ... CloseUI) not already numbered.  The option index
 * of a plain keyword picks its n-th appearance (0 is the first); that of
 * an option picks its n-th choice, whose invocation is the choice's code.
 *
 * The compiled form carries the UI options too (groups, options, choices,
 * defaults, custom parameters, constraints), which the host reads with the
 * PlatformPPDOptions and PlatformPPDMarking functions below.
 */
#ifndef PLATFORM_PPDLIB_H
#define PLATFORM_PPDLIB_H

#include "CoreFoundation.h"
#include "PMPrinting.h"

#if defined(__has_include)
#if __has_include("Files.h")
#include "Files.h"
#define PLATFORM_PPDLIB_HAVE_FSSPEC 1
#endif
#endif
#ifndef PLATFORM_PPDLIB_HAVE_FSSPEC
struct FSSpec;
typedef struct FSSpec FSSpec;
#endif

PLATFORM_EXTERN_C_BEGIN

typedef struct OpaquePPDContext *PPDContext;

/* Status results of the PPD library, besides paramErr and the ticket's. */
enum {
  kPPDNoFilePathErr = -30950,     /* the ticket names no PPD file */
  kPPDFileNotFoundErr = -30951,   /* the PPD file does not exist */
  kPPDFileUnreadableErr = -30952, /* it exists but cannot be read */
  kPPDNotAPPDErr = -30953,        /* it is not a PPD (or is malformed) */
  kPPDBadIndexErr = -30954,       /* no such main keyword or option */
  kPPDBadCompiledErr = -30955     /* the compiled PPD is damaged or of another format */
};

/* Opens the compiled PPD that printerInfo holds (checked whole first), or
 * else compiles the PPD file it names.  On success *ctx is a new context,
 * closed (and freed) by ppdCloseCompiledPPDFromTicket, and *spec (when
 * given) is zeroed; the caller only hands it back.  kPMInvalidTicket for a
 * bad ticket, kPPDBadCompiledErr for a compiled PPD that is damaged (or an
 * item of that key that is no data), kPPDNoFilePathErr when it holds
 * neither, kPPDFileNotFoundErr, kPPDFileUnreadableErr, kPPDNotAPPDErr,
 * paramErr for a NULL ctx, memFullErr; *ctx is untouched on failure. */
PLATFORM_API OSStatus ppdOpenCompiledPPDFromTicket(PMTicketRef printerInfo, PPDContext *ctx, FSSpec *spec);
/* The index (>= 0) of the main keyword named by the length-prefixed
 * keyword (without its leading '*'; case matters); negative when the PPD
 * lacks it, or for a bad context or keyword. */
PLATFORM_API SInt16 ppdGetMainIndex(PPDContext ctx, ConstStr255Param keyword);
/* Stores the value of main keyword mainIndex, appearance or choice
 * optionIndex, as a length-prefixed string in buffer: at most 255 bytes
 * and never more than bufferSize - 1, cut at a character boundary.
 * Quoted values come without their quotes.  kPPDBadIndexErr for an index
 * that names nothing, paramErr for a bad context, a NULL buffer or
 * bufferSize < 1; the buffer is untouched on failure. */
PLATFORM_API OSStatus ppdGetInvocationString(PPDContext ctx, SInt16 mainIndex, SInt16 optionIndex, StringPtr buffer,
                                             SInt32 bufferSize);
/* Closes the context that ppdOpenCompiledPPDFromTicket made and frees it.
 * paramErr for NULL or a context already closed (nothing is freed twice). */
PLATFORM_API OSStatus ppdCloseCompiledPPDFromTicket(PPDContext ctx, FSSpec *spec);

/* ---- Host side -------------------------------------------------------- */

/* The largest PPD file the library reads (50 times the largest of the
 * drivers Debian ships): a larger one is refused unread, as
 * kPPDFileUnreadableErr, so that a crafted file costs seconds at most.  A
 * FIFO or a device is refused the same way, never waited for. */
enum { kPlatformPPDMaxFileBytes = 32 * 1024 * 1024 };

/* A one-line text for a status of this library (any other status gives a
 * generic line with its number); the caller releases it. */
PLATFORM_API CFStringRef PlatformPPDCopyErrorString(OSStatus status);
/* Compiles the PPD at path: libcups parses it once, and *compiled is a new
 * data object holding the compiled form (the caller releases it), for the
 * printer-information ticket's kPMCompiledPPDKey item.  noErr, or the
 * status that opening the file would give (kPPDNoFilePathErr for a NULL or
 * empty path, kPPDFileNotFoundErr, kPPDFileUnreadableErr, kPPDNotAPPDErr,
 * memFullErr; paramErr for a NULL compiled), with a one-line message
 * naming the file (and, for a malformed file, the parser's reason and
 * line) in *error when given (owned by the caller). */
PLATFORM_API OSStatus PlatformPPDCompileFile(const char *path, CFDataRef *compiled, CFStringRef *error);
/* Checks that the file at path compiles, as PlatformPPDCompileFile. */
PLATFORM_API OSStatus PlatformPPDCheckFile(const char *path, CFStringRef *error);
/* Checks length bytes as a compiled PPD, as a host does before it keeps
 * one (a cache file's): its format version and byte order, its length,
 * the checksums of both its sections (the main keywords' and the UI
 * options'), and that every part of the main keywords lies inside it, as
 * opening does before it reads them.  The UI options' records are checked
 * by PlatformPPDOptionsOpen, which alone reads them.  noErr, or
 * kPPDBadCompiledErr with the reason in *error when given. */
PLATFORM_API OSStatus PlatformPPDCheckCompiled(const UInt8 *bytes, CFIndex length, CFStringRef *error);
/* The leading bytes of a compiled PPD that hold the checksums of all of
 * it: a record that binds itself to a compiled PPD (a cache entry's) need
 * hash no more of it, when PlatformPPDCheckCompiled checks the rest. */
enum { kPlatformPPDCompiledHeaderBytes = 96 };

/* ---- Host side: the UI options of a compiled PPD ----------------------
 *
 * What a "Printer Features" pane shows, read from the compiled PPD where it
 * is (no parse): the groups (each followed by its subgroups) with their
 * options in the PPD's order, each option's choices, its default as libcups
 * marks it, its custom parameters; texts in the language that libcups
 * localized them to when it compiled the PPD (see
 * PlatformPPDCopyLanguageKey).  Texts are bytes inside the compiled PPD,
 * not NUL-terminated, valid while the options are open.  A marking of
 * choices tells the constraints that it sets off, as libcups's
 * ppdConflicts and cupsGetConflicts tell them. */

typedef struct OpaquePlatformPPDOptions *PlatformPPDOptionsRef;
typedef struct OpaquePlatformPPDMarking *PlatformPPDMarkingRef;

typedef struct PlatformPPDText {
  const char *bytes;
  UInt32 length;
} PlatformPPDText;

/* An option's kind, as the PPD's OpenUI line gives it. */
enum { kPlatformPPDBoolean = 0, kPlatformPPDPickOne = 1, kPlatformPPDPickMany = 2 };
/* The section of an option's *OrderDependency. */
enum {
  kPlatformPPDAnySetup = 0,
  kPlatformPPDDocumentSetup = 1,
  kPlatformPPDExitServer = 2,
  kPlatformPPDJCLSetup = 3,
  kPlatformPPDPageSetup = 4,
  kPlatformPPDProlog = 5
};
/* A custom parameter's type (its *ParamCustom<Option> line). */
enum {
  kPlatformPPDParamUnknown = -1,
  kPlatformPPDParamCurve = 0,
  kPlatformPPDParamInt = 1,
  kPlatformPPDParamInvCurve = 2,
  kPlatformPPDParamPasscode = 3,
  kPlatformPPDParamPassword = 4,
  kPlatformPPDParamPoints = 5,
  kPlatformPPDParamReal = 6,
  kPlatformPPDParamString = 7
};

typedef struct PlatformPPDGroup {
  PlatformPPDText name, text;
  SInt32 parent; /* the group this is a subgroup of, -1 for a group */
  UInt32 firstOption, optionCount;
} PlatformPPDGroup;

typedef struct PlatformPPDOption {
  PlatformPPDText keyword, text;
  PlatformPPDText defaultKeyword; /* its *Default line's value, as the PPD gives it */
  UInt32 group;
  UInt32 kind;    /* kPlatformPPDBoolean, ... */
  UInt32 section; /* kPlatformPPDAnySetup, ... */
  float order;
  SInt32 defaultChoice; /* the choice ppdMarkDefaults marks, -1 none */
  UInt32 choiceCount;
  UInt32 paramCount; /* custom parameters */
  Boolean custom;    /* it takes custom values (its Custom choice) */
} PlatformPPDOption;

typedef struct PlatformPPDChoice {
  PlatformPPDText keyword, text;
} PlatformPPDChoice;

typedef struct PlatformPPDCustomParam {
  PlatformPPDText name, text;
  SInt32 type; /* kPlatformPPDParamCurve, ... */
  SInt32 order;
  /* The range: a number for Curve, InvCurve, Points (in points) and Real;
   * the number for Int; the length in characters for Passcode, Password
   * and String. */
  double minimum, maximum;
} PlatformPPDCustomParam;

/* Opens the UI options of a compiled PPD (as PlatformPPDCompileFile makes
 * it), checked whole first (the main keywords and the options' section,
 * whose records only this open checks); the options hold on to compiled.  noErr,
 * kPPDBadCompiledErr with the reason in *error when given, paramErr for a
 * NULL argument, memFullErr. */
PLATFORM_API OSStatus PlatformPPDOptionsOpen(CFDataRef compiled, PlatformPPDOptionsRef *options, CFStringRef *error);
/* Closes them (NULL is ignored); markings made from them stay usable. */
PLATFORM_API void PlatformPPDOptionsClose(PlatformPPDOptionsRef options);
/* The language of the texts, as libcups names it ("fr_FR", "C"). */
PLATFORM_API PlatformPPDText PlatformPPDOptionsGetLanguage(PlatformPPDOptionsRef options);
PLATFORM_API UInt32 PlatformPPDOptionsGetGroupCount(PlatformPPDOptionsRef options);
PLATFORM_API UInt32 PlatformPPDOptionsGetOptionCount(PlatformPPDOptionsRef options);
/* Each false, *out untouched, for an index out of range. */
PLATFORM_API Boolean PlatformPPDOptionsGetGroup(PlatformPPDOptionsRef options, UInt32 group, PlatformPPDGroup *out);
PLATFORM_API Boolean PlatformPPDOptionsGetOption(PlatformPPDOptionsRef options, UInt32 option, PlatformPPDOption *out);
PLATFORM_API Boolean PlatformPPDOptionsGetChoice(PlatformPPDOptionsRef options, UInt32 option, UInt32 choice,
                                                 PlatformPPDChoice *out);
PLATFORM_API Boolean PlatformPPDOptionsGetCustomParam(PlatformPPDOptionsRef options, UInt32 option, UInt32 param,
                                                      PlatformPPDCustomParam *out);
/* The option with that keyword, or its choice with that keyword, matched
 * as libcups matches them (without regard to case); -1 when none. */
PLATFORM_API SInt32 PlatformPPDOptionsFindOption(PlatformPPDOptionsRef options, const char *keyword);
PLATFORM_API SInt32 PlatformPPDOptionsFindChoice(PlatformPPDOptionsRef options, UInt32 option, const char *keyword);

/* The constraints libcups keeps (*UIConstraints and *NonUIConstraints
 * pairs, then *cupsUIConstraints), each of members on an option and one of
 * its choices or, choice -1, any of its choices but None, Off and False;
 * and the name of the *cupsUIResolver it names ("" when none). */
PLATFORM_API UInt32 PlatformPPDOptionsGetConstraintCount(PlatformPPDOptionsRef options);
PLATFORM_API UInt32 PlatformPPDOptionsGetConstraintMemberCount(PlatformPPDOptionsRef options, UInt32 constraint);
PLATFORM_API Boolean PlatformPPDOptionsGetConstraintMember(PlatformPPDOptionsRef options, UInt32 constraint,
                                                           UInt32 member, UInt32 *option, SInt32 *choice);
PLATFORM_API PlatformPPDText PlatformPPDOptionsGetConstraintResolver(PlatformPPDOptionsRef options, UInt32 constraint);

/* A marking: a choice marked for each option, as libcups marks them.  Made
 * with the defaults marked (as ppdMarkDefaults marks them); NULL for NULL
 * options or without memory.  Released by PlatformPPDMarkingRelease. */
PLATFORM_API PlatformPPDMarkingRef PlatformPPDMarkingCreate(PlatformPPDOptionsRef options);
PLATFORM_API void PlatformPPDMarkingRelease(PlatformPPDMarkingRef marking);
/* Every option back to its default. */
PLATFORM_API void PlatformPPDMarkingMarkDefaults(PlatformPPDMarkingRef marking);
/* Marks the choice of option named by its keyword (or "Custom.…" for its
 * Custom choice), as ppdMarkOption: the choice of a PickOne or Boolean
 * option replaces the one marked; PageSize and PageRegion replace each
 * other, InputSlot unmarks ManualFeed, ManualFeed True unmarks InputSlot.
 * False, nothing marked, when the option has no such choice. */
PLATFORM_API Boolean PlatformPPDMarkingMark(PlatformPPDMarkingRef marking, UInt32 option, const char *choice);
/* The choice of option marked (the first marked of a PickMany), -1 none. */
PLATFORM_API SInt32 PlatformPPDMarkingGetMarked(PlatformPPDMarkingRef marking, UInt32 option);
/* The constraints the marking sets off, as ppdConflicts counts them (or,
 * with option >= 0, those it would set off with choice of option marked
 * instead, as cupsGetConflicts tests them): their number, and the first
 * capacity of their indexes in constraints (NULL with capacity 0 to count). */
PLATFORM_API UInt32 PlatformPPDMarkingCopyConflicts(PlatformPPDMarkingRef marking, SInt32 option, SInt32 choice,
                                                    UInt32 *constraints, UInt32 capacity);

/* What cupsGetConflicts reports for choice of option: the choices of the
 * other options that conflict with it, one per option (by option index),
 * a member on any choice giving the one marked.  Their number, the first
 * capacity of them in pairs. */
typedef struct PlatformPPDOptionChoice {
  UInt32 option;
  UInt32 choice;
} PlatformPPDOptionChoice;
PLATFORM_API UInt32 PlatformPPDMarkingCopyConflictingChoices(PlatformPPDMarkingRef marking, UInt32 option,
                                                             UInt32 choice, PlatformPPDOptionChoice *pairs,
                                                             UInt32 capacity);

/* The language of messages as libcups takes it for localizing a PPD (the
 * locale of messages this process has set, else the first of LC_MESSAGES,
 * LC_ALL and LANG that is set, else its default): the compiled PPD's texts
 * are in the language it names, so a cache of compiled PPDs keys its
 * entries by it.  Read without loading libcups; the caller releases it. */
PLATFORM_API CFStringRef PlatformPPDCopyLanguageKey(void);

/* Test seam: how many times libcups has parsed a PPD in this process (each
 * compile is one parse; opening a compiled PPD is none). */
PLATFORM_API unsigned long PlatformPPDGetParseCount(void);

PLATFORM_EXTERN_C_END

#endif
