/*
 * GraphicsImporter.h - graphics importers: decoders for picture files that
 * draw into a QuickDraw port.
 *
 * An importer is chosen for a file and decodes it on first need (natural
 * bounds or drawing); afterwards it draws the decoded picture at its
 * destination rectangle in its port, scaled to that rectangle, keeping
 * transparency.  GIF (first frame) and PNG files are understood.
 *
 * Importers are plain objects owned by whoever got them; CloseComponent
 * frees one.  Every call on a pointer that is not a live importer returns
 * kGraphicsImportBadInstanceErr and touches nothing.
 */
#ifndef PLATFORM_GRAPHICSIMPORTER_H
#define PLATFORM_GRAPHICSIMPORTER_H

#include "Files.h"
#include "MacTypes.h"
#include "QuickDraw.h"

PLATFORM_EXTERN_C_BEGIN

typedef struct ComponentInstanceRecord *ComponentInstance;
typedef ComponentInstance GraphicsImportComponent;
typedef SInt32 ComponentResult;

enum {
  /* Choose the importer by the name extension alone, without reading the
   * file's contents. */
  kDontUseValidateToFindGraphicsImporter = 1
};

enum {
  /* No importer understands the file (by extension, or by contents). */
  kGraphicsImportNoImporterErr = -3000,
  /* The pointer is not a live importer. */
  kGraphicsImportBadInstanceErr = -3001,
  /* The file is empty, damaged, truncated or not of the importer's kind. */
  kGraphicsImportBadDataErr = -3002,
  /* Drawing with no port set and no current port. */
  kGraphicsImportNoPortErr = -3003
};

/* Finds an importer for theFile and stores it in *gi (owned by the caller,
 * freed with CloseComponent).  With kDontUseValidateToFindGraphicsImporter
 * the name extension decides (".gif", ".png", any case) and the file is
 * not opened; without it the file's first bytes decide.  On failure *gi is
 * NULL and the status is fnfErr (no such file, also dirNFErr for an
 * unknown folder), kGraphicsImportNoImporterErr or paramErr. */
PLATFORM_API OSErr GetGraphicsImporterForFileWithFlags(const FSSpec *theFile, ComponentInstance *gi, long flags);

/* The port to draw into (NULL: the current port at the time of drawing);
 * the device is not used. */
PLATFORM_API ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent gi, CGrafPtr port, GDHandle gd);
/* (0, 0, height, width) of the picture; decodes the file if needed and
 * gives kGraphicsImportBadDataErr (or fnfErr) when that fails. */
PLATFORM_API ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent gi, Rect *naturalBounds);
/* Where drawing puts the picture (until set: its natural bounds).  A
 * rectangle with bottom < top or right < left is paramErr; an empty one
 * makes drawing draw nothing. */
PLATFORM_API ComponentResult GraphicsImportSetDestRect(GraphicsImportComponent gi, const Rect *destRect);
PLATFORM_API ComponentResult GraphicsImportGetDestRect(GraphicsImportComponent gi, Rect *destRect);
/* Decodes if needed and draws the picture into the port at the
 * destination rectangle, scaled to it, blended by its alpha and clipped to
 * the port. */
PLATFORM_API ComponentResult GraphicsImportDraw(GraphicsImportComponent gi);

/* Frees an importer.  kGraphicsImportBadInstanceErr for anything that is
 * not a live importer (NULL included). */
PLATFORM_API OSErr CloseComponent(ComponentInstance ci);

PLATFORM_EXTERN_C_END

#endif
