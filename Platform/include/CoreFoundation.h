/*
 * CoreFoundation.h - core services: reference-counted objects, strings,
 * numbers, data, arrays, dictionaries, UUIDs, URLs, property lists,
 * bundles, plug-ins and user notices.
 *
 * Ownership: what a Create or Copy call returns belongs to the caller and is
 * released with CFRelease; what a Get call returns is borrowed.  Strings
 * hold UTF-16; the system encoding is UTF-8.  Constant strings made with
 * CFSTR are interned and never freed.
 */
#ifndef PLATFORM_COREFOUNDATION_H
#define PLATFORM_COREFOUNDATION_H

#include <stdarg.h>

#include "MacTypes.h"

PLATFORM_EXTERN_C_BEGIN

/* ---- Base ------------------------------------------------------------- */

typedef const void *CFTypeRef;
typedef unsigned long CFTypeID;
typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef unsigned long CFHashCode;
typedef double CFTimeInterval;
typedef struct CFRange {
  CFIndex location;
  CFIndex length;
} CFRange;
static inline CFRange CFRangeMake(CFIndex loc, CFIndex len) {
  CFRange r = {loc, len};
  return r;
}
enum { kCFNotFound = -1 };

typedef const struct __CFAllocator *CFAllocatorRef;
typedef const struct __CFString *CFStringRef;
typedef struct __CFString *CFMutableStringRef;
typedef const struct __CFNumber *CFNumberRef;
typedef const struct __CFBoolean *CFBooleanRef;
typedef const struct __CFData *CFDataRef;
typedef const struct __CFArray *CFArrayRef;
typedef struct __CFArray *CFMutableArrayRef;
typedef const struct __CFDictionary *CFDictionaryRef;
typedef struct __CFDictionary *CFMutableDictionaryRef;
typedef const struct __CFUUID *CFUUIDRef;
typedef const struct __CFURL *CFURLRef;
typedef struct __CFBundle *CFBundleRef;
typedef struct __CFBundle *CFPlugInRef;
typedef CFTypeRef CFPropertyListRef;

/* kCFAllocatorDefault is NULL; every allocator means the default heap. */
#define kCFAllocatorDefault ((CFAllocatorRef)0)
PLATFORM_API CFAllocatorRef CFAllocatorGetDefault(void);

PLATFORM_API CFTypeRef CFRetain(CFTypeRef cf);
PLATFORM_API void CFRelease(CFTypeRef cf);
PLATFORM_API CFIndex CFGetRetainCount(CFTypeRef cf);
PLATFORM_API CFTypeID CFGetTypeID(CFTypeRef cf);
PLATFORM_API Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
PLATFORM_API CFHashCode CFHash(CFTypeRef cf);
/* A short text for any object (a string's own text); owned by the caller.
 * "(null)" for NULL. */
PLATFORM_API CFStringRef CFCopyDescription(CFTypeRef cf);

/* ---- Strings ---------------------------------------------------------- */

typedef UInt32 CFStringEncoding;
enum {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100,
  kCFStringEncodingUTF16 = 0x0100
};

/* CFStringCompare option: letters compare without regard to case. */
enum { kCFCompareCaseInsensitive = 1 };

typedef enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 } CFComparisonResult;

PLATFORM_API CFTypeID CFStringGetTypeID(void);
/* Interned constant string; never freed, retain and release do nothing. */
PLATFORM_API CFStringRef __CFStringMakeConstantString(const char *cStr);
#define CFSTR(s) __CFStringMakeConstantString("" s "")

PLATFORM_API CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding);
PLATFORM_API CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                                 CFStringEncoding encoding, Boolean isExternalRepresentation);
PLATFORM_API CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar *chars, CFIndex numChars);
/* Format with printf conversions plus %@, which inserts a CF object's text
 * (a string as it is; other objects by a short description). */
PLATFORM_API CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                  CFStringRef format, ...);
PLATFORM_API CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                              CFStringRef format, va_list args);
PLATFORM_API CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);
PLATFORM_API CFIndex CFStringGetLength(CFStringRef str);
PLATFORM_API UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx);
PLATFORM_API void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar *buffer);
/* NUL-terminated copy into a buffer of bufferSize bytes.  Returns false, and
 * leaves an empty string in the buffer when it has room for one, when the
 * whole text does not fit with its NUL. */
PLATFORM_API Boolean CFStringGetCString(CFStringRef str, char *buffer, CFIndex bufferSize, CFStringEncoding encoding);
/* Like CFStringGetCString, but cuts a text that does not fit at the last
 * whole character and returns the number of bytes stored (NUL excluded).
 * Never writes past bufferSize; bufferSize 0 stores nothing. */
PLATFORM_API CFIndex PlatformStringGetCStringTruncated(CFStringRef str, char *buffer, CFIndex bufferSize);
PLATFORM_API CFStringEncoding CFStringGetSystemEncoding(void);
PLATFORM_API CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFOptionFlags options);
/* The UTF-8 bytes of a string as a std-free heap copy; the caller frees it
 * with free().  NULL for NULL. */
PLATFORM_API char *PlatformStringCopyUTF8(CFStringRef str);

/* ---- Numbers, booleans, data ------------------------------------------ */

typedef enum {
  kCFNumberSInt8Type = 1,
  kCFNumberSInt16Type = 2,
  kCFNumberSInt32Type = 3,
  kCFNumberSInt64Type = 4,
  kCFNumberFloat32Type = 5,
  kCFNumberFloat64Type = 6,
  kCFNumberIntType = 9,
  kCFNumberLongType = 10,
  kCFNumberDoubleType = 13
} CFNumberType;

PLATFORM_API CFTypeID CFNumberGetTypeID(void);
PLATFORM_API CFNumberRef CFNumberCreate(CFAllocatorRef alloc, CFNumberType type, const void *valuePtr);
/* Converts to the type asked for; false when the value does not fit
 * exactly (the nearest value is still stored). */
PLATFORM_API Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void *valuePtr);
PLATFORM_API Boolean CFNumberIsFloatType(CFNumberRef number);

PLATFORM_API CFTypeID CFBooleanGetTypeID(void);
PLATFORM_API extern const CFBooleanRef kCFBooleanTrue;
PLATFORM_API extern const CFBooleanRef kCFBooleanFalse;
PLATFORM_API Boolean CFBooleanGetValue(CFBooleanRef boolean);

PLATFORM_API CFTypeID CFDataGetTypeID(void);
PLATFORM_API CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex length);
PLATFORM_API CFIndex CFDataGetLength(CFDataRef data);
PLATFORM_API const UInt8 *CFDataGetBytePtr(CFDataRef data);

/* ---- Arrays ----------------------------------------------------------- */

typedef const void *(*CFArrayRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFArrayReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFArrayCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFArrayEqualCallBack)(const void *value1, const void *value2);
typedef struct {
  CFIndex version;
  CFArrayRetainCallBack retain;
  CFArrayReleaseCallBack release;
  CFArrayCopyDescriptionCallBack copyDescription;
  CFArrayEqualCallBack equal;
} CFArrayCallBacks;
/* Retains on insertion, releases on removal, compares with CFEqual. */
PLATFORM_API extern const CFArrayCallBacks kCFTypeArrayCallBacks;

PLATFORM_API CFTypeID CFArrayGetTypeID(void);
PLATFORM_API CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void **values, CFIndex numValues,
                                      const CFArrayCallBacks *callBacks);
PLATFORM_API CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                    const CFArrayCallBacks *callBacks);
PLATFORM_API CFIndex CFArrayGetCount(CFArrayRef array);
PLATFORM_API const void *CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx);
PLATFORM_API void CFArrayAppendValue(CFMutableArrayRef array, const void *value);
PLATFORM_API void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx);
/* A mutable copy with the same callbacks (owned). */
PLATFORM_API CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFArrayRef array);
PLATFORM_API void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void *value);
/* Replaces the value at idx (idx == count appends). */
PLATFORM_API void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void *value);
PLATFORM_API void CFArrayRemoveAllValues(CFMutableArrayRef array);
/* The first index in range whose value equals value; kCFNotFound if none. */
PLATFORM_API CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void *value);
PLATFORM_API Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void *value);

/* ---- Dictionaries ----------------------------------------------------- */

typedef const void *(*CFDictionaryRetainCallBack)(CFAllocatorRef allocator, const void *value);
typedef void (*CFDictionaryReleaseCallBack)(CFAllocatorRef allocator, const void *value);
typedef CFStringRef (*CFDictionaryCopyDescriptionCallBack)(const void *value);
typedef Boolean (*CFDictionaryEqualCallBack)(const void *value1, const void *value2);
typedef CFHashCode (*CFDictionaryHashCallBack)(const void *value);
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
  CFDictionaryHashCallBack hash;
} CFDictionaryKeyCallBacks;
typedef struct {
  CFIndex version;
  CFDictionaryRetainCallBack retain;
  CFDictionaryReleaseCallBack release;
  CFDictionaryCopyDescriptionCallBack copyDescription;
  CFDictionaryEqualCallBack equal;
} CFDictionaryValueCallBacks;
/* Keys retained and compared by CFEqual / CFHash. */
PLATFORM_API extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
/* Values retained and released. */
PLATFORM_API extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;
typedef void (*CFDictionaryApplierFunction)(const void *key, const void *value, void *context);

PLATFORM_API CFTypeID CFDictionaryGetTypeID(void);
/* NULL callbacks: the keys or values are stored as plain pointers, neither
 * retained nor released, keys compared by pointer. */
PLATFORM_API CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                              const CFDictionaryKeyCallBacks *keyCallBacks,
                                                              const CFDictionaryValueCallBacks *valueCallBacks);
/* A dictionary filled from numValues keys and values (owned). */
PLATFORM_API CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void **keys, const void **values,
                                                CFIndex numValues, const CFDictionaryKeyCallBacks *keyCallBacks,
                                                const CFDictionaryValueCallBacks *valueCallBacks);
/* A mutable copy with the same callbacks and order (owned). */
PLATFORM_API CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity,
                                                                  CFDictionaryRef dict);
PLATFORM_API CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
PLATFORM_API const void *CFDictionaryGetValue(CFDictionaryRef dict, const void *key);
PLATFORM_API Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void *key, const void **value);
PLATFORM_API Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void *key);
/* Keys and values in insertion order. */
PLATFORM_API void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void **keys, const void **values);
PLATFORM_API void CFDictionarySetValue(CFMutableDictionaryRef dict, const void *key, const void *value);
PLATFORM_API void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void *key);
PLATFORM_API void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict);
PLATFORM_API void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void *context);

/* ---- UUIDs ------------------------------------------------------------ */

typedef struct {
  UInt8 byte0, byte1, byte2, byte3, byte4, byte5, byte6, byte7;
  UInt8 byte8, byte9, byte10, byte11, byte12, byte13, byte14, byte15;
} CFUUIDBytes;

PLATFORM_API CFTypeID CFUUIDGetTypeID(void);
/* "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; NULL for a malformed string. */
PLATFORM_API CFUUIDRef CFUUIDCreateFromString(CFAllocatorRef alloc, CFStringRef uuidStr);
PLATFORM_API CFUUIDRef CFUUIDCreateFromUUIDBytes(CFAllocatorRef alloc, CFUUIDBytes bytes);
/* A process-wide constant UUID object per byte pattern; never released. */
PLATFORM_API CFUUIDRef CFUUIDGetConstantUUIDWithBytes(CFAllocatorRef alloc, UInt8 byte0, UInt8 byte1, UInt8 byte2,
                                                      UInt8 byte3, UInt8 byte4, UInt8 byte5, UInt8 byte6, UInt8 byte7,
                                                      UInt8 byte8, UInt8 byte9, UInt8 byte10, UInt8 byte11,
                                                      UInt8 byte12, UInt8 byte13, UInt8 byte14, UInt8 byte15);
PLATFORM_API CFUUIDBytes CFUUIDGetUUIDBytes(CFUUIDRef uuid);
PLATFORM_API CFStringRef CFUUIDCreateString(CFAllocatorRef alloc, CFUUIDRef uuid);

/* ---- URLs ------------------------------------------------------------- */

typedef enum { kCFURLPOSIXPathStyle = 0 } CFURLPathStyle;

struct FSRef;

PLATFORM_API CFTypeID CFURLGetTypeID(void);
PLATFORM_API CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef filePath,
                                                    CFURLPathStyle pathStyle, Boolean isDirectory);
PLATFORM_API CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8 *buffer, CFIndex bufLen,
                                                              Boolean isDirectory);
PLATFORM_API CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
PLATFORM_API Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer,
                                                      CFIndex maxBufLen);
/* Path helpers; each returns a new object owned by the caller, NULL for a
 * NULL URL (CFURLCopyPathExtension: also for a name without extension). */
PLATFORM_API CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef alloc, CFURLRef url,
                                                            CFStringRef pathComponent, Boolean isDirectory);
PLATFORM_API CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef alloc, CFURLRef url);
PLATFORM_API CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
PLATFORM_API CFStringRef CFURLCopyPathExtension(CFURLRef url);
/* File references (implemented with the file services, Files.h).  The
 * FSRef of the existing item a file URL names; false when there is none
 * or the URL is not a file URL. */
PLATFORM_API Boolean CFURLGetFSRef(CFURLRef url, struct FSRef *fsRef);
/* A new file URL (owned by the caller) for the item ref names; NULL for a
 * bad reference. */
PLATFORM_API CFURLRef CFURLCreateFromFSRef(CFAllocatorRef alloc, const struct FSRef *fsRef);

/* ---- Property lists (XML) --------------------------------------------- */

typedef enum {
  kCFPropertyListImmutable = 0,
  kCFPropertyListMutableContainers = 1,
  kCFPropertyListMutableContainersAndLeaves = 2
} CFPropertyListMutabilityOptions;

/* Parses an XML property list (dict, array, string, integer, real, true,
 * false, data, date as string).  NULL on failure, with a message in
 * *errorString (owned by the caller) when errorString is given. */
PLATFORM_API CFPropertyListRef CFPropertyListCreateFromXMLData(CFAllocatorRef alloc, CFDataRef xmlData,
                                                               CFOptionFlags mutabilityOption,
                                                               CFStringRef *errorString);
/* Serialises a property list as XML; NULL for a value that is not one. */
PLATFORM_API CFDataRef CFPropertyListCreateXMLData(CFAllocatorRef alloc, CFPropertyListRef propertyList);

/* Reads the whole of a regular file.  It is opened without blocking and
 * checked before a byte is read, so a FIFO, a socket or a device is
 * refused, never waited for.  noErr with the bytes in *outData (the caller
 * releases them); fnfErr when there is no such file; ioErr when it is not a
 * regular file, cannot be opened or read, or holds more than maxBytes (a
 * negative maxBytes sets no limit); paramErr for NULL arguments.  On
 * failure *outData is untouched and *reason (when given; owned by the
 * caller) says why in a few words, without the file's name ("not a
 * regular file", "cannot open: Not a directory", "too large (...)"). */
PLATFORM_API OSStatus PlatformFileCopyData(const char *path, long maxBytes, CFDataRef *outData, CFStringRef *reason);

/* Reads and parses a property-list file.  NULL on failure with a one-line
 * message naming the file in *errorString (owned by the caller). */
PLATFORM_API CFPropertyListRef PlatformPropertyListCreateFromFile(const char *path, CFStringRef *errorString);

/* Parses a .strings table ("key" = "value"; with comments, escapes, UTF-8
 * or UTF-16 with BOM) into a dictionary of strings.  NULL on a syntax
 * error, with a message in *errorString. */
PLATFORM_API CFDictionaryRef PlatformStringsTableCreateFromData(CFDataRef data, CFStringRef *errorString);

/* ---- Bundles ---------------------------------------------------------- */

PLATFORM_API CFTypeID CFBundleGetTypeID(void);
/* Opens the bundle directory at bundleURL (Contents/Info.plist, optional).
 * A bundle already open for the same directory is returned retained.  Open
 * bundles are found by identifier until their last release.  NULL when the
 * directory does not exist or its Info.plist is unreadable. */
PLATFORM_API CFBundleRef CFBundleCreate(CFAllocatorRef alloc, CFURLRef bundleURL);
PLATFORM_API CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID);
PLATFORM_API CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
PLATFORM_API CFDictionaryRef CFBundleGetInfoDictionary(CFBundleRef bundle);
PLATFORM_API CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
PLATFORM_API CFStringRef CFBundleGetDevelopmentRegion(CFBundleRef bundle);
PLATFORM_API CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
PLATFORM_API CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
/* A resource file directly in Resources, else in the first language folder
 * that has it: <Language>.lproj for each of the user's languages (see
 * CFBundleCopyPreferredLocalizationsFromArray), then for the development
 * region, then Base.lproj (the base localization); NULL when absent. */
PLATFORM_API CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                              CFStringRef subDirName);
/* A resource with a base localization, as the nib loader finds it: directly
 * in Resources, else in the folders of the bundle's language (chosen as
 * CFBundleCopyLocalizedString chooses it, most specific first) the
 * folder's own whole copy, or, when the folder has the table
 * <resourceName>.strings, the Base.lproj copy with that table in
 * *outStringsURL; else the Base.lproj copy alone.  A bundle without a
 * Base.lproj copy is searched as CFBundleCopyResourceURL searches.
 * *outStringsURL is NULL unless a table was found (owned by the caller, as
 * the result is); NULL when there is no such resource. */
PLATFORM_API CFURLRef PlatformBundleCopyResourceURLWithStrings(CFBundleRef bundle, CFStringRef resourceName,
                                                               CFStringRef resourceType, CFURLRef *outStringsURL);
/* The entry for key in <tableName or "Localizable">.strings of the
 * bundle's language: the first of the user's languages that the bundle has
 * a folder for, else its development region.  That language's folders are
 * looked in, most specific first (e.g. de_CH, de, German), then Resources;
 * no other language's table is.  Where none of them has the key: value;
 * else (value NULL or empty) key.  A NULL bundle gives the fallback.  The
 * result is owned by the caller. */
PLATFORM_API CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value,
                                                     CFStringRef tableName);
/* The names of the bundle's language folders (<Name>.lproj in Resources,
 * Base.lproj aside: the base localization is no language), sorted; owned by
 * the caller.  NULL for a NULL bundle. */
PLATFORM_API CFArrayRef CFBundleCopyBundleLocalizations(CFBundleRef bundle);
/* The localizations of locArray that the user prefers, most wanted first.
 * The user's languages are read as gettext reads them: the locale is the
 * first set of LC_ALL, LC_MESSAGES, LANG; under the C or POSIX locale none;
 * else LANGUAGE (a colon list), when set, else the locale.  Each language
 * matches its folder names: de_CH.UTF-8 -> de_CH, de, German; pt_BR ->
 * pt_BR, pt, Portuguese; zh_TW, zh_HK, zh_MO -> zh_TW; zh, zh_CN, zh_SG ->
 * zh_CN, zh, Chinese.  When none matches: English (or en) where locArray
 * has it, else its first element.  Owned by the caller. */
PLATFORM_API CFArrayRef CFBundleCopyPreferredLocalizationsFromArray(CFArrayRef locArray);
PLATFORM_API Boolean CFBundleLoadExecutable(CFBundleRef bundle);
PLATFORM_API Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
/* Does nothing while a factory of the bundle has live instances. */
PLATFORM_API void CFBundleUnloadExecutable(CFBundleRef bundle);
PLATFORM_API void *CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);

/* ---- Plug-ins (COM-style) --------------------------------------------- */

typedef CFUUIDBytes REFIID;
typedef void *LPVOID;

#define IUNKNOWN_C_GUTS                                                  \
  void *_reserved;                                                       \
  HRESULT (*QueryInterface)(void *thisPointer, REFIID iid, LPVOID *ppv); \
  ULONG (*AddRef)(void *thisPointer);                                    \
  ULONG (*Release)(void *thisPointer)

typedef struct IUnknownVTbl {
  IUNKNOWN_C_GUTS;
} IUnknownVTbl;

#define IUnknownUUID                                                                                                 \
  CFUUIDGetConstantUUIDWithBytes(NULL, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, \
                                 0x00, 0x00, 0x46)

typedef void *(*CFPlugInFactoryFunction)(CFAllocatorRef allocator, CFUUIDRef typeUUID);

/* A plug-in is a bundle whose Info.plist has CFPlugInFactories (factory
 * UUID string -> factory function name) and CFPlugInTypes (type UUID string
 * -> array of factory UUID strings). */
PLATFORM_API CFPlugInRef CFPlugInCreate(CFAllocatorRef alloc, CFURLRef plugInURL);
PLATFORM_API CFBundleRef CFPlugInGetBundle(CFPlugInRef plugIn);
/* The factories of all open plug-ins that serve typeUUID: a new array of
 * UUIDs, owned by the caller (empty when none). */
PLATFORM_API CFArrayRef CFPlugInFindFactoriesForPlugInType(CFUUIDRef typeUUID);
/* Finds factoryUUID among the open plug-ins (it must be listed for
 * typeUUID), loads the executable, resolves the factory by name and calls
 * it.  The returned pointer is the IUnknown instance, or NULL. */
PLATFORM_API void *CFPlugInInstanceCreate(CFAllocatorRef alloc, CFUUIDRef factoryUUID, CFUUIDRef typeUUID);
/* Count one live instance more, or less, for a factory; while a factory
 * of a plug-in has live instances its executable stays loaded. */
PLATFORM_API void CFPlugInAddInstanceForFactory(CFUUIDRef factoryID);
PLATFORM_API void CFPlugInRemoveInstanceForFactory(CFUUIDRef factoryID);
/* Live instances counted for a factory (host and tests). */
PLATFORM_API CFIndex PlatformPlugInGetInstanceCount(CFUUIDRef factoryID);

/* Opens a plug-in and checks its Info.plist once (CFPlugInFactories and
 * CFPlugInTypes present, every UUID well formed, every factory naming a
 * function).  Returns the plug-in (owned) or NULL with a one-line message in
 * *error (owned) naming what is missing or wrong. */
PLATFORM_API CFPlugInRef PlatformPlugInCreateChecked(CFURLRef url, CFStringRef *error);
/* Makes an instance for typeUUID with the first factory that the plug-in
 * lists for it: loads the executable, resolves the factory function and
 * calls it.  NULL with a one-line message in *error (owned): the type not
 * served, the factory not in CFPlugInFactories, no executable, the loader's
 * message, the function not found, or the factory returning NULL. */
PLATFORM_API void *PlatformPlugInInstanceCreateChecked(CFPlugInRef plugIn, CFUUIDRef typeUUID, CFStringRef *error);

/* ---- User notices ----------------------------------------------------- */

enum {
  kCFUserNotificationStopAlertLevel = 0,
  kCFUserNotificationNoteAlertLevel = 1,
  kCFUserNotificationCautionAlertLevel = 2,
  kCFUserNotificationPlainAlertLevel = 3
};

/* Shows a notice through the host's sink (PlatformHost.h); returns 0. */
PLATFORM_API SInt32 CFUserNotificationDisplayNotice(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL,
                                                    CFURLRef soundURL, CFURLRef localizationURL,
                                                    CFStringRef alertHeader, CFStringRef alertMessage,
                                                    CFStringRef defaultButtonTitle);

PLATFORM_EXTERN_C_END

#endif
