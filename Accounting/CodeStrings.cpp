// CodeStrings.cpp - filling the 80-byte code buffers.
//
// A code buffer holds at most 79 bytes and the NUL, in the system encoding
// (UTF-8).  Every text that goes into one - a field's text, a ticket value,
// a string object - is cut at the last whole character that fits, so a
// buffer never overflows and never ends in half a character.
#include <string.h>

#include "Accounting.h"

// The most bytes a code buffer holds before its NUL.
static const size_t kCodeMaxBytes = kCodeBufferSize - 1;

// True for the second and later bytes of a UTF-8 character.
static bool isContinuationByte(char byte) { return ((unsigned char)byte & 0xC0) == 0x80; }

size_t codeStringCutLength(const char *bytes, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t cut = limit;
  while (cut > 0 && isContinuationByte(bytes[cut])) cut--;
  return cut;
}

size_t codeStringCopy(char *dest, const char *src, size_t length, size_t limit) {
  if (dest == NULL) return 0;
  if (limit > kCodeMaxBytes) limit = kCodeMaxBytes;
  size_t count = src != NULL ? codeStringCutLength(src, length, limit) : 0;
  if (count > 0) memmove(dest, src, count);
  dest[count] = '\0';
  return count;
}

bool codeStringFromField(ControlRef field, ResType tag, char *dest, size_t limit) {
  if (field == NULL || dest == NULL) return false;
  if (limit > kCodeMaxBytes) limit = kCodeMaxBytes;

  // One byte past the limit shows whether the cut splits a character.
  char text[kCodeBufferSize];
  Size actualSize = 0;
  if (GetControlData(field, kAccountingControlPart, tag, (Size)(limit + 1), text, &actualSize) != noErr) return false;
  // The toolkit may stop short of the buffer at a character boundary and
  // zero-fill the rest, so the bytes read end at the first NUL.
  size_t available = actualSize < 0 ? 0 : (size_t)actualSize;
  if (available > limit + 1) available = limit + 1;
  available = strnlen(text, available);
  codeStringCopy(dest, text, available, limit);
  return true;
}

size_t codeStringFromCFString(CFStringRef string, char *dest) {
  if (dest == NULL) return 0;
  dest[0] = '\0';
  if (string == NULL) return 0;
  CFIndex stored = PlatformStringGetCStringTruncated(string, dest, kCodeBufferSize);
  dest[kCodeMaxBytes] = '\0';
  return stored < 0 ? 0 : (size_t)stored;
}

void codeStringToField(ControlRef field, const char *code) {
  if (field == NULL || code == NULL) return;
  size_t length = strnlen(code, kCodeBufferSize);
  SetControlData(field, kAccountingControlPart, kControlEditTextTextTag, (Size)length, code);
}

size_t codeCharacterUTF8Length(UInt16 charCode) {
  if (charCode < 0x80) return 1;
  if (charCode < 0x800) return 2;
  if (charCode >= 0xD800 && charCode <= 0xDFFF) return 4;
  return 3;
}
