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
/* Checks length bytes as a compiled PPD, as opening does before it uses
 * one: its format version and byte order, its length, its checksum, and
 * that every part lies inside it.  noErr, or kPPDBadCompiledErr with the
 * reason in *error when given. */
PLATFORM_API OSStatus PlatformPPDCheckCompiled(const UInt8 *bytes, CFIndex length, CFStringRef *error);

/* Test seam: how many times libcups has parsed a PPD in this process (each
 * compile is one parse; opening a compiled PPD is none). */
PLATFORM_API unsigned long PlatformPPDGetParseCount(void);

PLATFORM_EXTERN_C_END

#endif
