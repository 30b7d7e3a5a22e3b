/*
 * MacTypes.h - basic scalar and record types of the platform.
 *
 * Every other platform header includes this one.  Sizes are fixed-width so
 * that the records keep their documented layout on a 64-bit machine;
 * references (pointers) are pointer-sized.
 */
#ifndef PLATFORM_MACTYPES_H
#define PLATFORM_MACTYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define PLATFORM_EXTERN_C_BEGIN extern "C" {
#define PLATFORM_EXTERN_C_END }
#else
#define PLATFORM_EXTERN_C_BEGIN
#define PLATFORM_EXTERN_C_END
#endif

/* Symbols of libPlatform.so are exported; everything else is hidden. */
#define PLATFORM_API __attribute__((visibility("default")))

PLATFORM_EXTERN_C_BEGIN

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;

typedef unsigned char Boolean;
typedef char *Ptr;
typedef Ptr *Handle;
typedef long Size;
typedef unsigned long ItemCount;
typedef unsigned long ByteCount;

typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef UInt32 ULONG;
typedef SInt32 HRESULT;
typedef UInt16 UniChar;
typedef UInt16 EventModifiers;

typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char *StringPtr;
typedef const unsigned char *ConstStringPtr;
typedef const unsigned char *ConstStr255Param;

/* QuickDraw rectangle and point: signed 16-bit coordinates. */
typedef struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
} Rect;

typedef struct Point {
  SInt16 v;
  SInt16 h;
} Point;

/* Builds a four-character code from a literal such as FOUR_CC("cntl"). */
#define FOUR_CC(s)                                                                                               \
  ((FourCharCode)(((UInt32)(UInt8)(s)[0] << 24) | ((UInt32)(UInt8)(s)[1] << 16) | ((UInt32)(UInt8)(s)[2] << 8) | \
                  (UInt32)(UInt8)(s)[3]))

enum {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  fnfErr = -43,
  ioErr = -36,
  eofErr = -39,
  dirNFErr = -120,
  errFSBadFSRef = -1401,
  resNotFound = -192,
  eventNotHandledErr = -9874,
  eventLoopTimedOutErr = -9875,
  eventLoopQuitErr = -9876,
  eventNotInQueueErr = -9877,
  eventHotKeyExistsErr = -9878,
  eventParameterNotFoundErr = -9870,
  errUnknownControl = -30584,
  errCouldNotResizeControl = -30585,
  errControlDoesntSupportFocus = -30586,
  errInvalidWindowRef = -5600,
  errInvalidWindowPtr = -5600,
  errUnrecognizedWindowClass = -5601,
  errWindowDoesNotHaveProxy = -5602,
  errDataNotSupported = -30583,
  errControlPropertyNotFound = -5603,
  errControlPropertyInvalid = -5604,
  errUnknownEventTarget = -9880,
  errNibFileNotFound = -10000,
  errNibWindowNotFound = -10001,
  kPMGeneralError = -30870,
  kPMInvalidParameter = -30879,
  kPMInvalidTicket = -30891,
  kPMKeyNotFound = -9589,
  kPMInvalidKey = -9590,
  kPMInvalidValue = -9591,
  kPMInvalidPDEContext = -9530,
  kAHInternalErr = -10790,
  kAHInternetConfigPrefErr = -10791
};

#define E_NOINTERFACE ((HRESULT)0x80000004)
#define S_OK ((HRESULT)0)

PLATFORM_EXTERN_C_END

#endif
