/*
 * PMPrinting.h - the print session and its tickets.
 *
 * A session stores values under string keys.  A ticket stores typed items
 * (32-bit integers, strings) under string keys, each with the client that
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

enum { kPMTopLevel = 0, kPMNodeIndexTop = 0 };

/* ---- Session ---------------------------------------------------------- */

/* The value stored under key, borrowed; kPMKeyNotFound when absent. */
PLATFORM_API OSStatus PMSessionGetDataFromSession(PMPrintSession session, CFStringRef key, CFTypeRef *data);
/* Stores (retains) data under key, replacing what was there. */
PLATFORM_API OSStatus PMSessionSetDataInSession(PMPrintSession session, CFStringRef key, CFTypeRef data);

/* ---- Tickets ---------------------------------------------------------- */

/* Reads an integer item; non-zero when the key is missing or holds another
 * type.  *value is untouched on failure. */
PLATFORM_API OSStatus PMTicketGetSInt32(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex,
                                        CFStringRef key, SInt32 *value);
PLATFORM_API OSStatus PMTicketSetSInt32(PMTicketRef ticket, CFStringRef clientID, CFStringRef key,
                                        SInt32 value, Boolean locked);
/* Reads a string item into buffer as a NUL-terminated string in encoding,
 * cut at a character boundary to fit bufferSize; non-zero (and the buffer
 * untouched) when the key is missing or holds another type. */
PLATFORM_API OSStatus PMTicketGetCString(PMTicketRef ticket, UInt32 nodeType, UInt32 nodeIndex,
                                         CFStringRef key, UInt32 bufferSize, CFStringEncoding encoding,
                                         char *buffer);
PLATFORM_API OSStatus PMTicketSetCString(PMTicketRef ticket, CFStringRef clientID, CFStringRef key,
                                         const char *value, Boolean locked);

PLATFORM_EXTERN_C_END

#endif
