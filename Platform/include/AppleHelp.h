/*
 * AppleHelp.h - the help service.
 *
 * A bundle registers its help book from its Info.plist: the book's name
 * (CFBundleHelpBookName) and its folder (CFBundleHelpBookFolder), found in
 * Contents/Resources/<Language>.lproj/ or in Contents/Resources/.  Pages
 * are paths relative to the book's folder and resolve inside it only.  A
 * page is shown through the host's sink (PlatformHost.h, help callback).
 */
#ifndef PLATFORM_APPLEHELP_H
#define PLATFORM_APPLEHELP_H

#include "CoreFoundation.h"

PLATFORM_EXTERN_C_BEGIN

/* Status results of the help service, besides paramErr. */
enum {
  kPlatformHelpNoBookErr = -10795,        /* the bundle names no help book */
  kPlatformHelpBookNotFoundErr = -10796,  /* no book of that name is registered */
  kPlatformHelpPageNotFoundErr = -10797,  /* no such page in the book */
  kPlatformHelpOutsideBookErr = -10798,   /* the path leads out of the book's folder */
  kPlatformHelpAnchorNotFoundErr = -10799 /* no page of the book has the anchor */
};

/* Shows page path of the book bookName.  anchorName is accepted and not
 * checked: the page is shown whether or not it holds the anchor.
 * paramErr for a NULL book or path; kPlatformHelpBookNotFoundErr;
 * kPlatformHelpOutsideBookErr for an absolute path, a ".." step or a link
 * that leaves the folder; kPlatformHelpPageNotFoundErr for a page that is
 * missing or not a file.  Nothing is shown on failure. */
PLATFORM_API OSStatus AHGotoPage(CFStringRef bookName, CFStringRef path, CFStringRef anchorName);
/* Shows the first page of the book (depth first, names in byte order)
 * that holds the anchor: an element with name="ANCHOR" or id="ANCHOR".
 * paramErr for a NULL argument, kPlatformHelpBookNotFoundErr,
 * kPlatformHelpAnchorNotFoundErr. */
PLATFORM_API OSStatus AHLookupAnchor(CFStringRef bookName, CFStringRef anchorName);
/* Registers the help book of the bundle directory at bundleURL.  Doing it
 * again (for the same or another bundle) replaces the book of that name.
 * paramErr for NULL or a directory without a readable Info.plist,
 * kPlatformHelpNoBookErr when the Info.plist names no book or folder,
 * kPlatformHelpPageNotFoundErr when the folder is not there,
 * kPlatformHelpOutsideBookErr when it lies outside Contents/Resources. */
PLATFORM_API OSStatus AHRegisterHelpBookWithURL(CFURLRef bundleURL);

/* ---- Host side -------------------------------------------------------- */

/* The real path of a registered book's folder as a heap copy the caller
 * frees with free(); NULL when no such book is registered. */
PLATFORM_API char *PlatformHelpCopyBookFolder(CFStringRef bookName);
/* Forgets every registered book. */
PLATFORM_API void PlatformHelpUnregisterAll(void);

PLATFORM_EXTERN_C_END

#endif
