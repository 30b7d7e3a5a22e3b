/*
 * CFInternal.h - the object runtime and helpers of the core services, for
 * use by the other platform services (never installed, never seen by the
 * plug-in).
 *
 * Every core-services object starts with a CFRuntimeBase: its type ID and
 * its retain count.  A type is a CFRuntimeClass (name, finaliser, equality,
 * hash, description) registered once; the built-in types have fixed IDs so
 * that static objects (the booleans) are valid before any constructor runs.
 * A service that wants its own object type derives a struct from
 * CFRuntimeBase, registers a class with CFRuntimeRegisterClass and creates
 * instances with CFRuntimeCreate<T>.
 */
#ifndef PLATFORM_CFINTERNAL_H
#define PLATFORM_CFINTERNAL_H

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "CoreFoundation.h"
#include "PlatformHost.h"

/* Retain count of objects that live as long as the process (constant
 * strings, constant UUIDs, booleans): retain and release leave it alone. */
constexpr CFIndex kCFRuntimeImmortal = -1;

struct CFRuntimeBase {
  CFTypeID typeID = 0;
  CFIndex retainCount = 1;
};

struct CFRuntimeClass {
  const char *name;
  /* Destroys and frees the object; called once, at the last release. */
  void (*finalize)(CFRuntimeBase *obj);
  /* Both objects are of this class; NULL compares by identity. */
  bool (*equal)(const CFRuntimeBase *a, const CFRuntimeBase *b);
  /* NULL hashes by address.  Equal objects must hash alike. */
  CFHashCode (*hash)(const CFRuntimeBase *obj);
  /* Text that %@ inserts, UTF-8; NULL gives "<name 0xADDRESS>". */
  std::string (*describe)(const CFRuntimeBase *obj);
};

/* Fixed IDs of the built-in types. */
enum : CFTypeID {
  kCFRuntimeNotATypeID = 0,
  kCFRuntimeStringTypeID = 1,
  kCFRuntimeNumberTypeID,
  kCFRuntimeBooleanTypeID,
  kCFRuntimeDataTypeID,
  kCFRuntimeArrayTypeID,
  kCFRuntimeDictionaryTypeID,
  kCFRuntimeUUIDTypeID,
  kCFRuntimeURLTypeID,
  kCFRuntimeBundleTypeID,
  kCFRuntimeFirstDynamicTypeID
};

/* Registers a class (kept by pointer: it must outlive the process's use of
 * the type, normally a static) and returns its new type ID. */
CFTypeID CFRuntimeRegisterClass(const CFRuntimeClass *cls);
/* The class of a type ID, or NULL for an unknown one. */
const CFRuntimeClass *CFRuntimeGetClass(CFTypeID typeID);

/* Allocates a T (derived from CFRuntimeBase) with retain count 1 and the
 * given type ID.  Honours the allocation fault seam: NULL when it says the
 * allocation fails, or when memory runs out. */
template <class T>
T *CFRuntimeCreate(CFTypeID typeID) {
  if (PlatformAllocationFails()) return nullptr;
  T *obj = new (std::nothrow) T();
  if (!obj) return nullptr;
  obj->typeID = typeID;
  obj->retainCount = 1;
  return obj;
}

/* Finaliser for a type created with CFRuntimeCreate<T>. */
template <class T>
void CFRuntimeDelete(CFRuntimeBase *obj) {
  delete static_cast<T *>(obj);
}

static inline const CFRuntimeBase *CFRuntimeBaseOf(CFTypeRef cf) { return static_cast<const CFRuntimeBase *>(cf); }

/* True when cf is a live object of the given type. */
static inline bool CFRuntimeIsA(CFTypeRef cf, CFTypeID typeID) { return cf && CFRuntimeBaseOf(cf)->typeID == typeID; }

/* The UTF-8 text of any object as %@ shows it ("(null)" for NULL). */
std::string CFRuntimeDescribe(CFTypeRef cf);

/* Holds one reference and releases it when it goes out of scope. */
template <class T>
class CFOwned {
public:
  CFOwned() = default;
  explicit CFOwned(T ref) : ref_(ref) {}
  ~CFOwned() { reset(); }
  CFOwned(const CFOwned &) = delete;
  CFOwned &operator=(const CFOwned &) = delete;
  CFOwned(CFOwned &&other) noexcept : ref_(other.release()) {}
  CFOwned &operator=(CFOwned &&other) noexcept {
    if (this != &other) {
      reset();
      ref_ = other.release();
    }
    return *this;
  }
  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  /* Hands the reference to the caller. */
  T release() {
    T r = ref_;
    ref_ = nullptr;
    return r;
  }
  void reset(T ref = nullptr) {
    if (ref_) CFRelease(ref_);
    ref_ = ref;
  }

private:
  T ref_ = nullptr;
};

/* ---- Text ------------------------------------------------------------- */

/* The length of the well-formed UTF-8 sequence at bytes[at] (1 to 4), or 0
 * when none starts there (a stray continuation byte, an overlong form, a
 * surrogate, a value past U+10FFFF, a cut sequence).  Stores the decoded
 * code point in *codePoint when given and the sequence is well formed. */
size_t PlatformUTF8SequenceLength(const char *bytes, size_t length, size_t at, char32_t *codePoint);
/* True when bytes[0..length) is well-formed UTF-8. */
bool PlatformUTF8IsValid(const char *bytes, size_t length);
/* Well-formed UTF-8: every byte that starts no well-formed sequence becomes
 * U+FFFD. */
std::string PlatformUTF8Sanitize(const char *bytes, size_t length);
/* Appends the UTF-8 form of a code point (at most U+10FFFF). */
void PlatformUTF8Append(std::string *out, char32_t codePoint);
/* UTF-8 to UTF-16; false for malformed UTF-8 (overlong forms, surrogates,
 * values past U+10FFFF, cut sequences). */
bool PlatformUTF8ToUTF16(const char *bytes, size_t length, std::u16string *out);
/* UTF-8 to UTF-16 where every malformed byte becomes U+FFFD. */
std::u16string PlatformUTF8ToUTF16Lossy(const std::string &text);
/* UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD. */
std::string PlatformUTF16ToUTF8(std::u16string_view text);
/* The number of leading bytes of the UTF-8 text that fit, with a NUL, in a
 * buffer of bufferSize bytes, cut at a character boundary (0 when the
 * buffer has room for the NUL only, or none). */
size_t PlatformUTF8FitLength(const char *text, size_t length, size_t bufferSize);
/* Copies text into buffer cut at a character boundary, always
 * NUL-terminated when bufferSize > 0; returns the bytes stored without NUL. */
size_t PlatformUTF8CopyTruncated(const std::string &text, char *buffer, size_t bufferSize);

/* A new string from UTF-8 (owned); NULL for malformed UTF-8 or when the
 * allocation fails. */
CFStringRef PlatformCFStringCreateWithUTF8(const std::string &text);
/* The UTF-8 text of a string; "" for NULL or a non-string. */
std::string PlatformCFStringGetUTF8(CFStringRef str);
/* The UTF-8 text of a string as a C string shows it: cut at its first NUL
 * character; "" for NULL or a non-string. */
std::string PlatformCFStringGetCText(CFTypeRef str);
/* The UTF-16 characters of a string (borrowed; valid while str lives;
 * empty for NULL or a non-string). */
std::u16string_view PlatformCFStringGetUTF16(CFStringRef str);
/* A new string from UTF-16 characters (owned); NULL when allocation fails. */
CFStringRef PlatformCFStringCreateWithUTF16(std::u16string_view text);
/* True when a string holds any UTF-16 surrogate unit (false for NULL or a
 * non-string); known from when the string was made. */
bool PlatformCFStringHasSurrogates(CFStringRef str);
/* A new string (owned) of the pieces one after another, made in one
 * allocation; NULL when allocation fails. */
CFStringRef PlatformCFStringCreateByJoining(const std::u16string_view *pieces, size_t count);

/* ---- URLs ------------------------------------------------------------- */

/* A file URL for an absolute or relative POSIX path (owned; relative paths
 * are resolved against the working directory). */
CFURLRef PlatformURLCreateWithPath(const std::string &path, bool isDirectory);
/* The absolute POSIX path of a file URL; "" for NULL or a non-URL. */
std::string PlatformURLGetPath(CFURLRef url);

/* True when an XML property list can hold the UTF-8 text as a string: no
 * control character but tab, newline and return, no U+FFFE or U+FFFF. */
bool PlatformXMLCanHold(const std::string &text);

/* ---- Files ------------------------------------------------------------ */

/* True when path names a folder (links followed). */
bool PlatformPathIsDirectory(const std::string &path);
/* Reads a whole regular file of at most platform_files::kMaxFileBytes (a FIFO or a
 * device is refused, never waited for); false with the reason on failure. */
bool PlatformReadFile(const std::string &path, std::string *contents, std::string *reason);

/* ---- Localizations ---------------------------------------------------- */

/* The user's languages, most wanted first, read from the environment as
 * gettext reads them: the locale of messages is the first of LC_ALL,
 * LC_MESSAGES and LANG that is set and not empty; when it is C or POSIX
 * (any codeset), or none is set, the list is empty; else LANGUAGE, when set
 * and not empty, lists the languages (colon-separated, a C entry ends the
 * list), else the locale names the one.  Codesets and modifiers are
 * dropped: "de_CH.UTF-8" gives "de_CH". */
std::vector<std::string> PlatformPreferredLanguages();
/* Appends name and the other names of its language folder, most specific
 * first, each once: "de_CH" -> de_CH, de, German; "English" -> English, en;
 * "pt_BR" -> pt_BR, pt, Portuguese; Chinese by script: "zh_HK" -> zh_HK,
 * zh_TW; "zh_SG" -> zh_SG, zh_CN, zh, Chinese. */
void PlatformAddLocalizationSpellings(const std::string &name, std::vector<std::string> *order);
/* The spellings of every preferred language, in order. */
std::vector<std::string> PlatformPreferredLocalizations();

/* Stores a new string (owned by the caller) in *errorString when it is given. */
void PlatformSetError(CFStringRef *errorString, const std::string &message);

#endif
