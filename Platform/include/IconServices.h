/*
 * IconServices.h - icon families and icon references.
 *
 * An icon file is an 'icns' container: the type 'icns' and the whole
 * length (big-endian, header included), then elements, each a four-byte
 * type, a big-endian length (its 8-byte header included) and the data.
 * In memory an icon family is those same bytes, unchanged.
 *
 * An IconRef holds a private copy of a family's elements and a reference
 * count; AcquireIconRef adds a reference, ReleaseIconRef drops one and the
 * last one frees it.  Every call on a pointer that is not a live IconRef
 * returns kIconServicesBadRefErr and touches nothing.
 */
#ifndef PLATFORM_ICONSERVICES_H
#define PLATFORM_ICONSERVICES_H

#include "Files.h"
#include "MacTypes.h"

PLATFORM_EXTERN_C_BEGIN

/* The fields are stored big-endian, as in the file. */
typedef struct IconFamilyElement {
  OSType elementType;
  SInt32 elementSize;
  unsigned char elementData[1];
} IconFamilyElement;

typedef struct IconFamilyResource {
  OSType resourceType;
  SInt32 resourceSize;
  IconFamilyElement elements[1];
} IconFamilyResource;

typedef IconFamilyResource *IconFamilyPtr;
typedef IconFamilyPtr *IconFamilyHandle;

typedef struct OpaqueIconRef *IconRef;

enum {
  /* The icon family resource type and the file's first four bytes. */
  kIconFamilyType = 0x69636E73 /* 'icns' */
};

enum {
  /* The pointer is not a live IconRef. */
  kIconServicesBadRefErr = -2580,
  /* The data is not a well-formed icon family (magic, a length that does
   * not add up, an element running past the end). */
  kIconServicesBadFormatErr = -2581
};

/* Reads the icon file named by theFile into *iconFamily.  When
 * *iconFamily is a handle already (for example an empty one from
 * NewHandle) it is resized and filled; when it is NULL a new handle is
 * made, which the caller disposes of.  The file is checked throughout.
 * fnfErr / dirNFErr when there is no such file, kIconServicesBadFormatErr
 * for a malformed one, memFullErr when the handle cannot grow, paramErr
 * for NULL.  On failure a new handle is not made and a given handle keeps
 * its size. */
PLATFORM_API OSErr ReadIconFile(const FSSpec *theFile, IconFamilyHandle *iconFamily);

/* Makes an IconRef (reference count 1, owned by the caller) from size
 * bytes of icon family data at iconFamily.  kIconServicesBadFormatErr for
 * malformed data, paramErr for NULL; *theIconRef is NULL on failure. */
PLATFORM_API OSErr GetIconRefFromIconFamilyPtr(const IconFamilyResource *iconFamily, Size size, IconRef *theIconRef);

/* Adds a reference; drops one, the last freeing the icon. */
PLATFORM_API OSErr AcquireIconRef(IconRef theIconRef);
PLATFORM_API OSErr ReleaseIconRef(IconRef theIconRef);
/* The current reference count; noErr or kIconServicesBadRefErr. */
PLATFORM_API OSErr GetIconRefOwners(IconRef theIconRef, UInt16 *owners);

/* Platform side: the number of elements (0 for a bad IconRef), and the
 * data of the first element of a type (borrowed; valid while the IconRef
 * lives); false for a bad IconRef or a type it does not hold. */
PLATFORM_API ItemCount PlatformIconRefGetElementCount(IconRef theIconRef);
PLATFORM_API Boolean PlatformIconRefGetElement(IconRef theIconRef, OSType elementType, const UInt8 **data, Size *size);

PLATFORM_EXTERN_C_END

#endif
