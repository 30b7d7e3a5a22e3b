/*
 * PMPrinting.h - the print session and its tickets.
 *
 * A session stores values under string keys.  A ticket stores typed items
 * (32-bit integers, strings, data) under string keys, each with the client that
 * wrote it and a locked flag.  The session holds a ticket as a number
 * object whose signed 32-bit value is the ticket reference: a handle into
 * the platform's ticket table, never a pointer.
 */
#ifndef PLATFORM_PMPRINTING_H
#define PLATFORM_PMPRINTING_H

#include "CoreFoundation.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct OpaquePMPrintSession *PMPrintSession;
/* A handle into the ticket table; 0 is no ticket. */
typedef SInt32 PMTicketRef;

#define kPMPrinterInfoTicketKey "PMPrinterInfoTicket"
#define kPMPrintSettingsTicketKey "PMPrintSettingsTicket"
/* The printer-information ticket's item that names the PPD file (string). */
#define kPMPPDFilePathKey "com.pmvendor.ticket.PPDFilePath"
/* The printer-information ticket's item that holds the printer's PPD as the
 * printing system compiled it (data; see PPDLib.h). */
#define kPMCompiledPPDKey "com.pmvendor.ticket.CompiledPPD"

enum { kPMTopLevel = 0, kPMNodeIndexTop = 0 };

/* ---- Session ---------------------------------------------------------- */

/* The value stored under key, borrowed (the session keeps it).
 * kPMKeyNotFound when absent, kPMInvalidParameter for a bad session or a
 * NULL key or data; *data is untouched on failure. */
PLATFORM_API OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef *data);
/* Stores (retains) data under key, replacing (and releasing) what was
 * there; NULL data removes the key.  kPMInvalidParameter for a bad session
 * or a NULL key. */
PLATFORM_API OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data);

/* ---- Tickets ---------------------------------------------------------- */

/* Reads an integer item from the top level (nodeType kPMTopLevel,
 * nodeIndex kPMNodeIndexTop; other nodes fail with paramErr).
 * kPMKeyNotFound when the key is missing, kPMInvalidValue when it holds
 * another type, kPMInvalidTicket for a bad ticket.  *value is untouched on
 * failure. */
PLATFORM_API OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex, CFStringRef key,
                                        SInt32 *value);
/* Stores an integer item under key with the writing client (NULL: none)
 * and the locked flag, replacing an unlocked item of any type.
 * kPMInvalidTicket for a bad ticket, paramErr for a NULL key,
 * kPlatformTicketItemLockedErr when the item there is locked. */
PLATFORM_API OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, SInt32 value,
                                        Boolean locked);
/* Reads a string item into buffer as a NUL-terminated string in encoding
 * (UTF-8, the system encoding, or ASCII), cut at a character boundary to
 * fit bufferSize with its NUL; a cut value still succeeds.  Fails as
 * PMTicketGetSInt32, and with paramErr for a NULL buffer, bufferSize 0 or
 * another encoding, kPMInvalidValue for ASCII asked of a value that is not
 * ASCII; the buffer is untouched on failure. */
PLATFORM_API OSStatus PMTicketGetCString(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex, CFStringRef key,
                                         UInt32 bufferSize, CFStringEncoding encoding, char *buffer);
/* Stores a string item (a copy of the NUL-terminated bytes, which must be
 * UTF-8, the system encoding); failures as PMTicketSetSInt32, and
 * kPMInvalidValue for a NULL value or bytes that are not UTF-8. */
PLATFORM_API OSStatus PMTicketSetCString(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, const char *value,
                                         Boolean locked);

/* Reads a data item: *data is the ticket's data object, retained for the
 * caller, who releases it.  Fails as PMTicketGetSInt32, and with paramErr
 * for a NULL data; *data is untouched on failure. */
PLATFORM_API OSStatus PMTicketCopyCFData(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex, CFStringRef key,
                                         CFDataRef *data);
/* Stores a data item: the data object itself, retained (data objects do
 * not change).  Failures as PMTicketSetSInt32, and kPMInvalidValue for a
 * NULL data or an object that is not a data object. */
PLATFORM_API OSStatus PMTicketSetCFData(PMTicketRef ticket, CFStringRef clientID, CFStringRef key, CFDataRef data,
                                        Boolean locked);

/* ---- Host side: sessions ---------------------------------------------- */

/* Makes an empty print session.  paramErr for a NULL out, memFullErr when
 * it cannot be allocated; the caller releases it with
 * PlatformPrintSessionRelease. */
PLATFORM_API OSStatus PlatformPrintSessionCreate(PMPrintSession *outSession);
/* Releases the session and everything stored in it.  NULL, or a session
 * already released, is ignored.  The tickets it named stay alive: they
 * belong to whoever created them. */
PLATFORM_API void PlatformPrintSessionRelease(PMPrintSession session);
/* Stores ticket under key as a number object holding the handle (a signed
 * 32-bit number), as the printing system does.  paramErr for a bad session or key,
 * kPMInvalidTicket for a handle that names no live ticket. */
PLATFORM_API OSStatus PlatformSessionSetTicket(PMPrintSession session, CFStringRef key, PMTicketRef ticket);

/* ---- Host side: tickets ----------------------------------------------- */

/* Status of a write to an item whose locked flag is set; the item stays. */
enum { kPlatformTicketItemLockedErr = -30960 };

/* Makes an empty ticket and returns its handle.  Handles count up and are
 * never reused while the process lives, so a released handle keeps
 * failing cleanly.  paramErr for a NULL out, memFullErr when the table is
 * exhausted.  The caller releases it with PlatformTicketRelease. */
PLATFORM_API OSStatus PlatformTicketCreate(PMTicketRef *outTicket);
/* Destroys the ticket; its handle then names nothing.  0 and stale
 * handles are ignored. */
PLATFORM_API void PlatformTicketRelease(PMTicketRef ticket);
/* True when the handle names a live ticket. */
PLATFORM_API Boolean PlatformTicketIsValid(PMTicketRef ticket);

typedef enum {
  kPlatformTicketItemSInt32 = 1,
  kPlatformTicketItemString = 2,
  kPlatformTicketItemData = 3
} PlatformTicketItemType;

/* One item as the enumeration shows it.  The strings are borrowed from
 * the ticket and stay valid until the ticket next changes or is released. */
typedef struct PlatformTicketItem {
  const char *key; /* UTF-8 */
  PlatformTicketItemType type;
  SInt32 intValue;         /* kPlatformTicketItemSInt32 */
  const char *stringValue; /* kPlatformTicketItemString: UTF-8; else NULL */
  CFDataRef dataValue;     /* kPlatformTicketItemData; else NULL */
  const char *client;      /* UTF-8; "" when no client was named */
  Boolean locked;
} PlatformTicketItem;

/* The ticket's items, sorted by key (byte order of the UTF-8 key), in one
 * pass: fills at most max entries of out (out may be NULL when max is 0)
 * and returns the number of items; 0 for a bad ticket. */
PLATFORM_API ItemCount PlatformTicketGetItems(PMTicketRef ticket, PlatformTicketItem *out, ItemCount max);
/* Removes the item under key, locked or not.  kPMKeyNotFound when absent. */
PLATFORM_API OSStatus PlatformTicketRemoveItem(PMTicketRef ticket, CFStringRef key);

/* Makes a new ticket holding a copy of every item of ticket: values,
 * clients and locked flags.  kPMInvalidTicket for a bad ticket, paramErr
 * for a NULL out, memFullErr when the handles have run out; *outTicket is
 * untouched on failure.  The caller releases the copy. */
PLATFORM_API OSStatus PlatformTicketCreateCopy(PMTicketRef ticket, PMTicketRef *outTicket);

/* The dictionary form of a ticket's items, as a settings file keeps them:
 *
 *   { KEY = { Type = "Integer" or "String"; Value = the value;
 *             Client = a string; Locked = a boolean; } ... }
 *
 * A String item whose text an XML property list cannot hold (a control
 * character but tab, newline and return; U+FFFE; U+FFFF) has its UTF-8
 * bytes as a data Value, which reading turns back into the same text.
 *
 * PlatformTicketCopyItemsDictionary returns a new dictionary of that shape
 * (the caller releases it); NULL for a bad ticket or when memory runs out.
 * Data items (a printer-information ticket's compiled PPD) have no place
 * in it: settings files keep print settings, and those are integers and
 * strings. */
PLATFORM_API CFDictionaryRef PlatformTicketCopyItemsDictionary(PMTicketRef ticket);
/* Makes a new ticket from a dictionary of that shape, checked strictly:
 * anything else (a key that is empty or not a string, an item with other
 * fields, an unknown Type, an Integer Value that is no 32-bit whole number,
 * a String Value that is no string) is refused with kPMInvalidValue and the
 * reason in *error (when given; owned by the caller), naming the item.
 * paramErr for NULL arguments, memFullErr when the handles have run out;
 * *outTicket is untouched on failure. */
PLATFORM_API OSStatus PlatformTicketCreateFromItemsDictionary(CFDictionaryRef items, PMTicketRef *outTicket,
                                                              CFStringRef *error);

/* Fault seam for tests: after n more successful ticket writes
 * (PMTicketSetSInt32, PMTicketSetCString, PMTicketSetCFData) every further one fails with
 * kPMGeneralError and changes nothing; n < 0 switches it off (the
 * default). */
PLATFORM_API void PlatformTicketFailWritesAfter(long n);

PLATFORM_EXTERN_C_END

#endif
