// Numbers, booleans and data.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "CFInternal.h"

// Implements number, boolean and data objects on the shared runtime, which reaches them through
// the class tables for comparing, hashing, describing and freeing. A number is widened on creation
// to a 64-bit integer or a double and narrowed again on reading, with the result telling whether
// the value survived. The public getters check the type ID first, so NULL or an object of another
// type gives false, zero or NULL. The class callbacks make no such check and rely on the runtime
// to pass objects of their own class.
struct __CFNumber : CFRuntimeBase {
  // Tells which of the two fields below holds the value; the other stays zero.
  bool isFloat = false;
  SInt64 integer = 0;
  double real = 0;
};

// Must remain an aggregate: the two static booleans are brace-initialised through the base, and a
// constructor here would break that form.
struct __CFBoolean : CFRuntimeBase {
  bool value;
};

struct __CFData : CFRuntimeBase {
  std::vector<UInt8> bytes;
};

namespace {

// ---- Numbers

const __CFNumber *asNumber(CFNumberRef n) { return CFRuntimeIsA(n, kCFRuntimeNumberTypeID) ? n : nullptr; }

// Brings both forms to one type for comparison. Where long double has a 64-bit mantissa, no SInt64
// is rounded on the way.
long double numberValue(const __CFNumber *n) {
  return n->isFloat ? static_cast<long double>(n->real) : static_cast<long double>(n->integer);
}

bool numberEqual(const CFRuntimeBase *a, const CFRuntimeBase *b) {
  const __CFNumber *x = static_cast<const __CFNumber *>(a);
  const __CFNumber *y = static_cast<const __CFNumber *>(b);
  // Two integers are compared directly, so large neighbouring values stay distinct whatever the
  // precision of long double.
  if (!x->isFloat && !y->isFloat) return x->integer == y->integer;
  // Integer 3 equals real 3.0 here. A NaN equals nothing, not even itself.
  return numberValue(x) == numberValue(y);
}

CFHashCode numberHash(const CFRuntimeBase *obj) {
  const __CFNumber *n = static_cast<const __CFNumber *>(obj);
  // An integral real hashes like the integer it equals.
  if (!n->isFloat) return static_cast<CFHashCode>(n->integer);
  // The bound keeps the value inside the SInt64 range, since converting a larger double would be
  // undefined. Thus 3.0 hashes as 3, and -0.0 as 0, matching the integers they equal.
  if (std::isfinite(n->real) && n->real == std::trunc(n->real) && std::fabs(n->real) < 9.2e18)
    return static_cast<CFHashCode>(static_cast<SInt64>(n->real));
  UInt64 bits;
  // Fractions, infinities, NaN and very large reals hash by their bit pattern.
  memcpy(&bits, &n->real, sizeof bits);
  return static_cast<CFHashCode>(bits);
}

std::string numberDescribe(const CFRuntimeBase *obj) {
  const __CFNumber *n = static_cast<const __CFNumber *>(obj);
  char text[64];
  // Seventeen significant digits are enough to read the same double back, at the price of text
  // such as 0.10000000000000001 for 0.1.
  if (n->isFloat)
    snprintf(text, sizeof text, "%.17g", n->real);
  else
    snprintf(text, sizeof text, "%lld", static_cast<long long>(n->integer));
  return text;
}

// Stores v into an integer of type T, clamped; true when exact.
template <class T>
bool storeInteger(const __CFNumber *n, void *valuePtr) {
  T out;
  bool exact;
  if (n->isFloat) {
    double v = n->real;
    // NaN must be caught first: it fails both range comparisons and would reach the cast below,
    // which is undefined for it.
    if (std::isnan(v)) {
      out = 0;
      exact = false;
    } else if (v <= static_cast<double>(std::numeric_limits<T>::min())) {
      out = std::numeric_limits<T>::min();
      exact = v == static_cast<double>(out);
    } else if (v >= static_cast<double>(std::numeric_limits<T>::max())) {
      // For SInt64 the maximum rounds up to 2^63 as a double, so testing with >= keeps 2^63 itself
      // away from the cast. For SInt8, 127.0 stores 127 and is exact, while 127.5 stores 127 and
      // is not.
      out = std::numeric_limits<T>::max();
      exact = static_cast<long double>(v) == static_cast<long double>(out);
    } else {
      out = static_cast<T>(v);
      // The cast drops the fraction toward zero: 3.7 stores 3 and returns false, because 3.0
      // differs from 3.7.
      exact = static_cast<double>(out) == v;
    }
  } else {
    SInt64 v = n->integer;
    // An integer outside T is clamped, not wrapped: 300 read as SInt8 stores 127 and returns
    // false.
    if (v < static_cast<SInt64>(std::numeric_limits<T>::min())) {
      out = std::numeric_limits<T>::min();
      exact = false;
    } else if (v > static_cast<SInt64>(std::numeric_limits<T>::max())) {
      out = std::numeric_limits<T>::max();
      exact = false;
    } else {
      out = static_cast<T>(v);
      exact = true;
    }
  }
  // The result is stored even when it is inexact. Copying bytes means valuePtr needs no particular
  // alignment.
  memcpy(valuePtr, &out, sizeof out);
  return exact;
}

template <class T>
bool storeReal(const __CFNumber *n, void *valuePtr) {
  // The nearest value is stored even if precision is lost: integer 16777217 read as float gives
  // 16777216 and returns false.
  T out = n->isFloat ? static_cast<T>(n->real) : static_cast<T>(n->integer);
  memcpy(valuePtr, &out, sizeof out);
  // NaN counts as exact, although comparing it with itself would say otherwise.
  if (n->isFloat) return std::isnan(n->real) || static_cast<double>(out) == n->real;
  return static_cast<long double>(out) == static_cast<long double>(n->integer);
}

// ---- Booleans

bool booleanEqual(const CFRuntimeBase *a, const CFRuntimeBase *b) {
  return static_cast<const __CFBoolean *>(a)->value == static_cast<const __CFBoolean *>(b)->value;
}

CFHashCode booleanHash(const CFRuntimeBase *obj) { return static_cast<const __CFBoolean *>(obj)->value ? 1 : 0; }

std::string booleanDescribe(const CFRuntimeBase *obj) {
  return static_cast<const __CFBoolean *>(obj)->value ? "true" : "false";
}

// The two booleans are static and immortal; constant-initialised, so they
// are valid before any constructor runs and after every destructor.
__CFBoolean gTrue{{kCFRuntimeBooleanTypeID, kCFRuntimeImmortal}, true};
__CFBoolean gFalse{{kCFRuntimeBooleanTypeID, kCFRuntimeImmortal}, false};

// ---- Data

const __CFData *asData(CFDataRef d) { return CFRuntimeIsA(d, kCFRuntimeDataTypeID) ? d : nullptr; }

bool dataEqual(const CFRuntimeBase *a, const CFRuntimeBase *b) {
  return static_cast<const __CFData *>(a)->bytes == static_cast<const __CFData *>(b)->bytes;
}

CFHashCode dataHash(const CFRuntimeBase *obj) {
  const std::vector<UInt8> &bytes = static_cast<const __CFData *>(obj)->bytes;
  // The length goes into the seed, so data with the same leading bytes but different lengths
  // starts from different states. Long data of equal length that differs only after byte 80 shares
  // a hash, and dataEqual tells it apart.
  CFHashCode h = 1469598103934665603ull ^ bytes.size();
  // The first bytes are enough to spread keys; long data hashes fast.
  for (size_t i = 0; i < bytes.size() && i < 80; i++) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

std::string dataDescribe(const CFRuntimeBase *obj) {
  const std::vector<UInt8> &bytes = static_cast<const __CFData *>(obj)->bytes;
  std::string text = "<";
  char hex[3];
  for (size_t i = 0; i < bytes.size(); i++) {
    // Groups the hex digits by four bytes: 01 02 03 04 05 gives "<01020304 05>", and empty data
    // gives "<>".
    if (i && i % 4 == 0) text.push_back(' ');
    snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text + ">";
}

}  // namespace

extern const CFRuntimeClass kCFNumberClass = {"CFNumber", CFRuntimeDelete<__CFNumber>, numberEqual, numberHash,
                                              numberDescribe};
// Booleans are never freed: no finaliser.
extern const CFRuntimeClass kCFBooleanClass = {"CFBoolean", nullptr, booleanEqual, booleanHash, booleanDescribe};
extern const CFRuntimeClass kCFDataClass = {"CFData", CFRuntimeDelete<__CFData>, dataEqual, dataHash, dataDescribe};

extern "C" {

const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;

CFTypeID CFNumberGetTypeID(void) { return kCFRuntimeNumberTypeID; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void *valuePtr) {
  // The value is decoded before anything is allocated, so a NULL pointer or an unknown type
  // returns NULL with nothing to free.
  if (!valuePtr) return nullptr;
  bool isFloat = false;
  SInt64 integer = 0;
  double real = 0;
  switch (type) {
    case kCFNumberSInt8Type: {
      SInt8 v;
      memcpy(&v, valuePtr, sizeof v);
      // Assigning to SInt64 keeps the sign, so -1 stays -1 from every integer width.
      integer = v;
      break;
    }
    case kCFNumberSInt16Type: {
      SInt16 v;
      memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberSInt32Type: {
      SInt32 v;
      memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberSInt64Type: {
      SInt64 v;
      memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberIntType: {
      int v;
      memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberLongType: {
      long v;
      memcpy(&v, valuePtr, sizeof v);
      integer = v;
      break;
    }
    case kCFNumberFloat32Type: {
      float v;
      memcpy(&v, valuePtr, sizeof v);
      // Widening a float is exact, so it reads back unchanged as a float; read as a double it
      // shows the float's rounding, not the decimal first written.
      real = v;
      isFloat = true;
      break;
    }
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType: {
      double v;
      memcpy(&v, valuePtr, sizeof v);
      real = v;
      isFloat = true;
      break;
    }
    default:
      return nullptr;
  }
  __CFNumber *n = CFRuntimeCreate<__CFNumber>(kCFRuntimeNumberTypeID);
  if (!n) return nullptr;
  n->isFloat = isFloat;
  n->integer = integer;
  n->real = real;
  return n;
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void *valuePtr) {
  const __CFNumber *n = asNumber(number);
  // False here means valuePtr was not written. False from the store helpers means a clamped or
  // rounded value was written, so the result alone does not tell the two apart.
  if (!n || !valuePtr) return false;
  switch (type) {
    case kCFNumberSInt8Type:
      return storeInteger<SInt8>(n, valuePtr);
    case kCFNumberSInt16Type:
      return storeInteger<SInt16>(n, valuePtr);
    case kCFNumberSInt32Type:
      return storeInteger<SInt32>(n, valuePtr);
    case kCFNumberSInt64Type:
      return storeInteger<SInt64>(n, valuePtr);
    case kCFNumberIntType:
      return storeInteger<int>(n, valuePtr);
    case kCFNumberLongType:
      return storeInteger<long>(n, valuePtr);
    case kCFNumberFloat32Type:
      return storeReal<float>(n, valuePtr);
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
      return storeReal<double>(n, valuePtr);
    default:
      return false;
  }
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  const __CFNumber *n = asNumber(number);
  return n && n->isFloat;
}

CFTypeID CFBooleanGetTypeID(void) { return kCFRuntimeBooleanTypeID; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
  // NULL or another type reads as false, the same answer as kCFBooleanFalse.
  return CFRuntimeIsA(boolean, kCFRuntimeBooleanTypeID) && boolean->value;
}

CFTypeID CFDataGetTypeID(void) { return kCFRuntimeDataTypeID; }

CFDataRef CFDataCreate(CFAllocatorRef, const UInt8 *bytes, CFIndex length) {
  // A NULL pointer is accepted only with length zero, which makes an empty object.
  if (length < 0 || (!bytes && length > 0)) return nullptr;
  __CFData *d = CFRuntimeCreate<__CFData>(kCFRuntimeDataTypeID);
  // The object keeps its own copy, so the caller may reuse or free its buffer afterwards.
  if (d && length > 0) d->bytes.assign(bytes, bytes + length);
  return d;
}

CFIndex CFDataGetLength(CFDataRef data) {
  const __CFData *d = asData(data);
  return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}

const UInt8 *CFDataGetBytePtr(CFDataRef data) {
  static const UInt8 kEmpty = 0;
  const __CFData *d = asData(data);
  if (!d) return nullptr;
  // An empty vector may have a null data pointer; the static byte keeps NULL reserved for
  // something that is not data. The pointer is borrowed and is good only while the object lives.
  return d->bytes.empty() ? &kEmpty : d->bytes.data();
}

}  // extern "C"
