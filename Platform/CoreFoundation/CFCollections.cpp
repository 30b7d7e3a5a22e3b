// Arrays and dictionaries, with the retain/release/equal callbacks that
// decide whether they own their elements.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdint>
#include <vector>

#include "CFInternal.h"

// Stores plain pointers in arrays and dictionaries, and leaves ownership and equality to callbacks
// copied in at creation. With the kCFType callbacks a container retains what it stores and
// releases what it drops; with null callbacks it keeps bare pointers and compares them by
// identity. A dictionary keeps its entries in insertion order and finds them through a separate
// hash table of positions, so a change to one must be matched in the other. Mutators finish
// changing the container before they release old values, because a release callback can run other
// code.
struct __CFArray : CFRuntimeBase {
  CFArrayCallBacks callBacks = {0, nullptr, nullptr, nullptr, nullptr};
  std::vector<const void *> values;
};

// Copying an entry retains nothing. The references belong to the dictionary's entry list, or to
// the code that has just taken an entry out of it.
struct CFDictionaryEntry {
  const void *key;
  const void *value;
  CFHashCode hash;  // of the key, kept so that growing never calls back
};

struct __CFDictionary : CFRuntimeBase {
  CFDictionaryKeyCallBacks keyCallBacks = {0, nullptr, nullptr, nullptr, nullptr, nullptr};
  CFDictionaryValueCallBacks valueCallBacks = {0, nullptr, nullptr, nullptr, nullptr};
  // The entries in insertion order, and an open-addressing table (linear
  // probing, a power of two in size, at most three quarters full) of
  // entry positions plus one (0 marks a free slot), each with the low bits
  // of its key's hash, so that a probe only visits entries that may match.
  struct Slot {
    uint32_t position;
    uint32_t tag;
  };
  std::vector<CFDictionaryEntry> entries;
  // Whenever entries is not empty, each entry has exactly one slot here. With no entries this may
  // be empty or hold only free slots, as after the last key is removed.
  std::vector<Slot> slots;
  // The base-two logarithm of the table size. It is 0 without a table, and firstSlot must not run
  // then, since it would shift a 64-bit value by 64.
  unsigned slotBits = 0;

  // Runs through the class record's CFRuntimeDelete. Arrays have no such destructor and release
  // their elements in arrayFinalize.
  ~__CFDictionary() {
    for (CFDictionaryEntry &e : entries) {
      if (keyCallBacks.release) keyCallBacks.release(nullptr, e.key);
      if (valueCallBacks.release) valueCallBacks.release(nullptr, e.value);
    }
  }

  // Without a hash callback the address serves as the hash, less its low three bits, which are
  // zero for objects aligned to 8 bytes.
  CFHashCode hashKey(const void *key) const {
    return keyCallBacks.hash ? keyCallBacks.hash(key) : static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(key) >> 3);
  }

  // Identity is tested first, which saves the callback. With no equal callback, two different
  // pointers are different keys.
  bool keysEqual(const void *a, const void *b) const {
    if (a == b) return true;
    return keyCallBacks.equal && keyCallBacks.equal(a, b);
  }

  // Where a probe for hash h starts: the hash's bits spread over the whole
  // table whatever their quality (pointers, short strings).
  size_t firstSlot(CFHashCode h) const {
    // The product wraps at 64 bits and its top slotBits bits become the index. In a table of 8 the
    // shift is 61, so hash 1 starts at slot 4 and hash 2 at slot 1.
    return static_cast<size_t>((static_cast<uint64_t>(h) * 0x9E3779B97F4A7C15ull) >> (64 - slotBits));
  }

  // The slot that holds key, or the free slot where it would go.  The table
  // must not be empty.
  size_t probe(const void *key, CFHashCode h) const {
    const size_t mask = slots.size() - 1;
    const uint32_t tag = static_cast<uint32_t>(h);
    // The loop ends because the fill limit leaves free slots in the table. Without one, a search
    // for an absent key would run for ever.
    for (size_t at = firstSlot(h);; at = (at + 1) & mask) {
      const Slot &held = slots[at];
      // A free slot proves the key absent. That holds because removal refills the table and leaves
      // no gap in a probe run.
      if (held.position == 0) return at;
      if (held.tag != tag) continue;
      const CFDictionaryEntry &e = entries[held.position - 1];
      // The tag is only the low 32 bits, so the full hash is compared before the costlier equality
      // callback.
      if (e.hash == h && keysEqual(e.key, key)) return at;
    }
  }

  // The empty test also covers a dictionary that has no table yet. The pointer returned is good
  // until entries is next changed.
  CFDictionaryEntry *find(const void *key) {
    if (entries.empty()) return nullptr;
    size_t at = probe(key, hashKey(key));
    return slots[at].position ? &entries[slots[at].position - 1] : nullptr;
  }

  const CFDictionaryEntry *find(const void *key) const { return const_cast<__CFDictionary *>(this)->find(key); }

  // Makes the table big enough for count entries and fills it afresh.
  void rebuild(size_t count) {
    // The table has at least 8 slots. Six entries fit (24 is not below 24); seven need 16 slots
    // (24 is below 28).
    unsigned bits = 3;
    while ((size_t{1} << bits) * 3 < count * 4) bits++;
    slotBits = bits;
    slots.assign(size_t{1} << bits, Slot{0, 0});
    const size_t mask = slots.size() - 1;
    // Keys are known to be distinct, so a free slot is all that is looked for. The stored hashes
    // are used and no callback runs.
    for (size_t i = 0; i < entries.size(); i++) {
      size_t at = firstSlot(entries[i].hash);
      while (slots[at].position != 0) at = (at + 1) & mask;
      slots[at] = Slot{static_cast<uint32_t>(i + 1), static_cast<uint32_t>(entries[i].hash)};
    }
  }

  // Appends an entry known to be absent; its slot was found by probe for
  // the current table (ignored when the table has to grow).
  void append(const CFDictionaryEntry &entry, size_t at) {
    entries.push_back(entry);
    // The size already counts the new entry. The first one builds a table of 8; the seventh
    // exceeds three quarters (28 > 24), and rebuild(14) makes 32 slots.
    if (slots.empty() || entries.size() * 4 > slots.size() * 3) {
      rebuild(entries.size() * 2);
      return;
    }
    slots[at] = Slot{static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(entry.hash)};
  }

  // Drops the entries without releasing them; the caller must have taken over their references
  // first.
  void clear() {
    entries.clear();
    slots.clear();
    slotBits = 0;
  }
};

namespace {

const void *retainCallBack(CFAllocatorRef, const void *value) { return CFRetain(value); }
void releaseCallBack(CFAllocatorRef, const void *value) { CFRelease(value); }
// Returns a new string that the caller of the callback releases.
CFStringRef describeCallBack(const void *value) { return PlatformCFStringCreateWithUTF8(CFRuntimeDescribe(value)); }
Boolean equalCallBack(const void *a, const void *b) { return CFEqual(a, b); }
CFHashCode hashCallBack(const void *value) { return CFHash(value); }

// ---- Arrays

__CFArray *asArray(CFArrayRef a) {
  // Mutable and immutable arrays share one record type, so the const is dropped here for both.
  return CFRuntimeIsA(a, kCFRuntimeArrayTypeID) ? const_cast<__CFArray *>(a) : nullptr;
}

void arrayFinalize(CFRuntimeBase *obj) {
  __CFArray *a = static_cast<__CFArray *>(obj);
  if (a->callBacks.release)
    for (const void *v : a->values) a->callBacks.release(nullptr, v);
  delete a;
}

// Order matters, and the first array's callback decides. Without an equal callback, elements must
// be the same pointers.
bool arrayEqual(const CFRuntimeBase *x, const CFRuntimeBase *y) {
  const __CFArray *a = static_cast<const __CFArray *>(x);
  const __CFArray *b = static_cast<const __CFArray *>(y);
  if (a->values.size() != b->values.size()) return false;
  for (size_t i = 0; i < a->values.size(); i++) {
    const void *v = a->values[i], *w = b->values[i];
    if (v == w) continue;
    if (!a->callBacks.equal || !a->callBacks.equal(v, w)) return false;
  }
  return true;
}

// Equal arrays have equal counts, so this agrees with arrayEqual. Arrays of the same length share
// a hash and are told apart by comparison.
CFHashCode arrayHash(const CFRuntimeBase *obj) { return static_cast<const __CFArray *>(obj)->values.size(); }

std::string describeElement(const void *value, bool isObject) {
  if (isObject) return CFRuntimeDescribe(value);
  char text[32];
  snprintf(text, sizeof text, "%p", value);
  return text;
}

std::string arrayDescribe(const CFRuntimeBase *obj) {
  const __CFArray *a = static_cast<const __CFArray *>(obj);
  std::string text = "(";
  for (size_t i = 0; i < a->values.size(); i++) {
    text += i ? ", " : "";
    // A retain callback is taken as the sign that the elements are objects that can describe
    // themselves; otherwise the address is printed.
    text += describeElement(a->values[i], a->callBacks.retain != nullptr);
  }
  return text + ")";
}

// The callbacks are copied, so the caller's structure need not outlive the call.
__CFArray *newArray(const CFArrayCallBacks *callBacks) {
  __CFArray *a = CFRuntimeCreate<__CFArray>(kCFRuntimeArrayTypeID);
  if (a && callBacks) a->callBacks = *callBacks;
  return a;
}

// ---- Dictionaries

__CFDictionary *asDictionary(CFDictionaryRef d) {
  return CFRuntimeIsA(d, kCFRuntimeDictionaryTypeID) ? const_cast<__CFDictionary *>(d) : nullptr;
}

// With equal counts and distinct keys, finding each key of one in the other is enough. Insertion
// order plays no part.
bool dictionaryEqual(const CFRuntimeBase *x, const CFRuntimeBase *y) {
  const __CFDictionary *a = static_cast<const __CFDictionary *>(x);
  const __CFDictionary *b = static_cast<const __CFDictionary *>(y);
  if (a->entries.size() != b->entries.size()) return false;
  for (const CFDictionaryEntry &e : a->entries) {
    const CFDictionaryEntry *other = b->find(e.key);
    if (!other) return false;
    if (other->value == e.value) continue;
    if (!a->valueCallBacks.equal || !a->valueCallBacks.equal(e.value, other->value)) return false;
  }
  return true;
}

// The count alone, which agrees with dictionaryEqual for the same reason as in arrayHash.
CFHashCode dictionaryHash(const CFRuntimeBase *obj) { return static_cast<const __CFDictionary *>(obj)->entries.size(); }

std::string dictionaryDescribe(const CFRuntimeBase *obj) {
  const __CFDictionary *d = static_cast<const __CFDictionary *>(obj);
  std::string text = "{";
  bool first = true;
  for (const CFDictionaryEntry &e : d->entries) {
    text += first ? "" : ", ";
    first = false;
    text += describeElement(e.key, d->keyCallBacks.retain != nullptr);
    text += " = ";
    text += describeElement(e.value, d->valueCallBacks.retain != nullptr);
  }
  return text + "}";
}

}  // namespace

extern const CFRuntimeClass kCFArrayClass = {"CFArray", arrayFinalize, arrayEqual, arrayHash, arrayDescribe};
extern const CFRuntimeClass kCFDictionaryClass = {"CFDictionary", CFRuntimeDelete<__CFDictionary>, dictionaryEqual,
                                                  dictionaryHash, dictionaryDescribe};

extern "C" {

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainCallBack, releaseCallBack, describeCallBack, equalCallBack};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainCallBack, releaseCallBack, describeCallBack, equalCallBack, hashCallBack};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, retainCallBack, releaseCallBack,
                                                                    describeCallBack, equalCallBack};

// ---- Arrays

CFTypeID CFArrayGetTypeID(void) { return kCFRuntimeArrayTypeID; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void **values, CFIndex numValues, const CFArrayCallBacks *callBacks) {
  // A null list is accepted when the count is zero.
  if (numValues < 0 || (!values && numValues > 0)) return nullptr;
  __CFArray *a = newArray(callBacks);
  if (!a) return nullptr;
  a->values.reserve(static_cast<size_t>(numValues));
  for (CFIndex i = 0; i < numValues; i++)
    a->values.push_back(a->callBacks.retain ? a->callBacks.retain(nullptr, values[i]) : values[i]);
  return a;
}

// The capacity argument is ignored; the array grows as needed.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks *callBacks) {
  return newArray(callBacks);
}

// A shallow copy: both arrays hold the same elements, retained once more through the source's
// callbacks.
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex, CFArrayRef array) {
  __CFArray *source = asArray(array);
  if (!source) return nullptr;
  return const_cast<CFMutableArrayRef>(
      CFArrayCreate(alloc, source->values.data(), static_cast<CFIndex>(source->values.size()), &source->callBacks));
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  __CFArray *a = asArray(array);
  return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

// An index out of range gives null, which looks the same as a stored null. The element is
// borrowed.
const void *CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx) {
  __CFArray *a = asArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) >= a->values.size()) return nullptr;
  return a->values[static_cast<size_t>(idx)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void *value) {
  CFArrayInsertValueAtIndex(array, CFArrayGetCount(array), value);
}

// An index equal to the count appends, which CFArrayAppendValue relies on. Anything beyond is
// ignored without a sign to the caller.
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void *value) {
  __CFArray *a = asArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) > a->values.size()) return;
  a->values.insert(a->values.begin() + idx, a->callBacks.retain ? a->callBacks.retain(nullptr, value) : value);
}

void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void *value) {
  __CFArray *a = asArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) > a->values.size()) return;
  if (static_cast<size_t>(idx) == a->values.size()) {
    CFArrayAppendValue(array, value);
    return;
  }
  // Retain the new value before releasing the old: they may be the same.
  const void *stored = a->callBacks.retain ? a->callBacks.retain(nullptr, value) : value;
  const void *old = a->values[static_cast<size_t>(idx)];
  a->values[static_cast<size_t>(idx)] = stored;
  if (a->callBacks.release) a->callBacks.release(nullptr, old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx) {
  __CFArray *a = asArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) >= a->values.size()) return;
  const void *old = a->values[static_cast<size_t>(idx)];
  // Taken out before the release, so a callback that reads this array no longer finds the old
  // value.
  a->values.erase(a->values.begin() + idx);
  if (a->callBacks.release) a->callBacks.release(nullptr, old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
  __CFArray *a = asArray(array);
  if (!a) return;
  std::vector<const void *> old;
  // The array is already empty when the callbacks run, and the loop below walks a list they cannot
  // change.
  old.swap(a->values);
  if (a->callBacks.release)
    for (const void *v : old) a->callBacks.release(nullptr, v);
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void *value) {
  __CFArray *a = asArray(array);
  if (!a || range.location < 0) return kCFNotFound;
  // Clamped without adding location and length, which may overflow.
  const size_t from = static_cast<size_t>(range.location);
  const size_t count = static_cast<size_t>(std::max<CFIndex>(range.length, 0));
  // With 5 values, location 3 and a huge length, the end is 3 + min(length, 2) = 5. A start at or
  // past the count gives an empty range, and a negative length counts as 0.
  const size_t end = from >= a->values.size() ? from : from + std::min(count, a->values.size() - from);
  for (size_t i = from; i < end; i++) {
    const void *v = a->values[i];
    if (v == value || (a->callBacks.equal && a->callBacks.equal(v, value))) return static_cast<CFIndex>(i);
  }
  return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void *value) {
  return CFArrayGetFirstIndexOfValue(array, range, value) != kCFNotFound;
}

// ---- Dictionaries

CFTypeID CFDictionaryGetTypeID(void) { return kCFRuntimeDictionaryTypeID; }

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks) {
  __CFDictionary *d = CFRuntimeCreate<__CFDictionary>(kCFRuntimeDictionaryTypeID);
  if (!d) return nullptr;
  if (keyCallBacks) d->keyCallBacks = *keyCallBacks;
  if (valueCallBacks) d->valueCallBacks = *valueCallBacks;
  return d;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void **keys, const void **values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks) {
  if (numValues < 0 || ((!keys || !values) && numValues > 0)) return nullptr;
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(alloc, numValues, keyCallBacks, valueCallBacks);
  // Pairs go in one by one, so for a repeated key the last value wins with the first key kept, and
  // the count is below numValues.
  for (CFIndex i = 0; d && i < numValues; i++) CFDictionarySetValue(d, keys[i], values[i]);
  return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDictionaryRef dict) {
  __CFDictionary *source = asDictionary(dict);
  if (!source) return nullptr;
  CFMutableDictionaryRef d = CFDictionaryCreateMutable(alloc, capacity, &source->keyCallBacks, &source->valueCallBacks);
  if (!d) return nullptr;
  // Walking the entries in order gives the copy the same order. Keys and values are shared and
  // retained again.
  for (const CFDictionaryEntry &e : source->entries) CFDictionarySetValue(d, e.key, e.value);
  return d;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  __CFDictionary *d = asDictionary(dict);
  return d ? static_cast<CFIndex>(d->entries.size()) : 0;
}

// Null means either an absent key or a stored null; CFDictionaryGetValueIfPresent tells them
// apart.
const void *CFDictionaryGetValue(CFDictionaryRef dict, const void *key) {
  const void *value = nullptr;
  CFDictionaryGetValueIfPresent(dict, key, &value);
  return value;
}

// When the key is absent, *value is left untouched, so callers set it beforehand.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void *key, const void **value) {
  __CFDictionary *d = asDictionary(dict);
  if (!d) return false;
  const CFDictionaryEntry *found = d->find(key);
  if (!found) return false;
  if (value) *value = found->value;
  return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void *key) {
  return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

// Each array given needs room for CFDictionaryGetCount items; either may be null. The same index
// in both belongs to one entry, in insertion order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void **keys, const void **values) {
  __CFDictionary *d = asDictionary(dict);
  if (!d) return;
  size_t i = 0;
  for (const CFDictionaryEntry &e : d->entries) {
    if (keys) keys[i] = e.key;
    if (values) values[i] = e.value;
    i++;
  }
}

void CFDictionarySetValue(CFMutableDictionaryRef dict, const void *key, const void *value) {
  __CFDictionary *d = asDictionary(dict);
  if (!d) return;
  // Retained before the old value is released further down, since both may be the same object.
  const void *stored = d->valueCallBacks.retain ? d->valueCallBacks.retain(nullptr, value) : value;
  const CFHashCode h = d->hashKey(key);
  // Stays 0 when there is no table; append then builds one and ignores it.
  size_t at = 0;
  if (!d->slots.empty()) {
    at = d->probe(key, h);
    if (d->slots[at].position != 0) {
      // The entry keeps its key and its place in the order.
      CFDictionaryEntry &found = d->entries[d->slots[at].position - 1];
      const void *old = found.value;
      found.value = stored;
      if (d->valueCallBacks.release) d->valueCallBacks.release(nullptr, old);
      return;
    }
  }
  // Reached only for a new key, so replacing a value leaves the key's reference count alone.
  const void *storedKey = d->keyCallBacks.retain ? d->keyCallBacks.retain(nullptr, key) : key;
  d->append({storedKey, stored, h}, at);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void *key) {
  __CFDictionary *d = asDictionary(dict);
  if (!d) return;
  // An empty dictionary may have no table, and probe must not run without one.
  if (d->entries.empty()) return;
  size_t at = d->probe(key, d->hashKey(key));
  if (d->slots[at].position == 0) return;
  // Removal is rare: the later entries move up and the table is refilled.
  size_t position = d->slots[at].position - 1;
  CFDictionaryEntry entry = d->entries[position];
  d->entries.erase(d->entries.begin() + static_cast<std::ptrdiff_t>(position));
  // Each position after the removed one has dropped by one, so the old slots are wrong: with entry
  // 1 of 0 to 3 gone, 2 and 3 are now 1 and 2.
  d->rebuild(d->entries.size());
  if (d->keyCallBacks.release) d->keyCallBacks.release(nullptr, entry.key);
  if (d->valueCallBacks.release) d->valueCallBacks.release(nullptr, entry.value);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) {
  __CFDictionary *d = asDictionary(dict);
  if (!d) return;
  std::vector<CFDictionaryEntry> old;
  // The entries move out and the table goes before any release, so a callback that looks in finds
  // an empty, consistent dictionary.
  old.swap(d->entries);
  d->clear();
  for (CFDictionaryEntry &e : old) {
    if (d->keyCallBacks.release) d->keyCallBacks.release(nullptr, e.key);
    if (d->valueCallBacks.release) d->valueCallBacks.release(nullptr, e.value);
  }
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void *context) {
  __CFDictionary *d = asDictionary(dict);
  if (!d || !applier) return;
  // A snapshot, so that an applier may change the dictionary.
  std::vector<CFDictionaryEntry> snapshot(d->entries.begin(), d->entries.end());
  // Entries that the applier adds are not visited in this call.
  for (const CFDictionaryEntry &e : snapshot) applier(e.key, e.value, context);
}

}  // extern "C"
