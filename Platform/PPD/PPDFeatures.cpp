// Platform/PPD/PPDFeatures.cpp - the UI options of a compiled PPD for the
// host, read in place, and markings of their choices with the constraints
// they set off (see PPDLib.h).
#include <strings.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "CoreFoundation/CFInternal.h"
#include "PPD/CompiledPPD.h"
#include "PPD/PPDMarking.h"
#include "PPDLib.h"

using platform_ppd::CompiledView;
using platform_ppd::kNone;

// An open set of options: the data together with a view that only points into its bytes. The view
// is usable just as long as the retained data is, so the two are set up and dropped together.
struct OpaquePlatformPPDOptions {
  CFDataRef compiled = nullptr;  // retained; the view reads it in place
  CompiledView view;
};

struct OpaquePlatformPPDMarking {
  // The marking is built on this object's own view, not on the caller's, so view must stay
  // declared before marking: members are initialised in the order they are declared. The
  // constructor takes no reference to the data; PlatformPPDMarkingCreate does that once
  // construction has succeeded.
  OpaquePlatformPPDMarking(CFDataRef data, const CompiledView &checked)
      : compiled(data), view(checked), marking(view) {}
  CFDataRef compiled;  // retained
  CompiledView view;
  platform_ppd::Marking marking;
};

namespace {

// No bytes are copied: the pointer leads into the block and is good only while the data is held.
// The length has to be used, since a string in the block is an offset and a length, with no
// terminator promised.
PlatformPPDText textOf(platform_ppd::BlockText text) {
  return PlatformPPDText{text.bytes, static_cast<UInt32>(text.length)};
}

// A limit as its type gives it: a float's bits or an integer.
double limitOf(std::uint32_t bits, SInt32 type) {
  // The cast goes through a signed 32-bit integer so that a negative limit keeps its sign: the
  // bits 0xFFFFFFFF give -1, not 4294967295.
  if (type == kPlatformPPDParamInt || type == kPlatformPPDParamPasscode || type == kPlatformPPDParamPassword ||
      type == kPlatformPPDParamString)
    return static_cast<double>(static_cast<std::int32_t>(bits));
  float value;
  // Copying the bits reads them as a float without breaking the aliasing rules; 0x3F800000 gives
  // 1.0.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Compares without regard to case, and the lengths must agree first, so "A4" does not match
// "A4Small". a needs no terminator, while b does.
bool sameName(const char *a, std::size_t length, const char *b) {
  return std::strlen(b) == length && strncasecmp(a, b, length) == 0;
}

}  // namespace

namespace {

// The compiled PPDs whose options were checked last, held (a data object
// does not change, and one held is not freed, so its address names the
// same bytes): a pane that opens the options of the same printer's
// compiled PPD dialog after dialog checks them once.
struct CheckedOptions {
  CFDataRef data = nullptr;  // retained
  CompiledView view;
};
const std::size_t kCheckedKept = 4;
std::mutex gCheckedLock;
CheckedOptions gChecked[kCheckedKept];
// The slot to fill next, going round 0, 1, 2, 3, 0. A hit does not move it, so the entry put in
// first is replaced first, however often it is used. Guarded by gCheckedLock, as gChecked is.
std::size_t gNextChecked = 0;

// Matches by the object's address, not its contents, so equal bytes in another data object are
// checked afresh. compiled must not be null, because an unused slot holds null and would match
// with an empty view. The view is copied out under the lock, so a later eviction does not touch
// the caller's copy.
bool knownChecked(CFDataRef compiled, CompiledView *view) {
  std::lock_guard<std::mutex> lock(gCheckedLock);
  for (const CheckedOptions &checked : gChecked)
    if (checked.data == compiled) {
      *view = checked.view;
      return true;
    }
  return false;
}

void rememberChecked(CFDataRef compiled, const CompiledView &view) {
  CFDataRef evicted = nullptr;
  {
    std::lock_guard<std::mutex> lock(gCheckedLock);
    // Looks again, because the lock was not held between knownChecked() and here: two threads may
    // both have checked the same data, and it should not take up two slots.
    for (const CheckedOptions &checked : gChecked)
      if (checked.data == compiled) return;
    CheckedOptions &slot = gChecked[gNextChecked];
    gNextChecked = (gNextChecked + 1) % kCheckedKept;
    evicted = slot.data;
    // The cache takes a reference of its own, apart from the one each open handle holds, so
    // closing every handle leaves the entry valid.
    CFRetain(compiled);
    slot.data = compiled;
    slot.view = view;
  }
  // Released only after the lock is given up, since this may be the last reference and freeing the
  // data should not hold up other threads.
  if (evicted != nullptr) CFRelease(evicted);
}

}  // namespace

// On success the caller owns the handle and ends it with PlatformPPDOptionsClose. On failure
// *options is left as it was, and error is set only when the block itself is refused.
extern "C" PLATFORM_API OSStatus PlatformPPDOptionsOpen(CFDataRef compiled, PlatformPPDOptionsRef *options,
                                                        CFStringRef *error) {
  if (compiled == nullptr || options == nullptr) return paramErr;
  OpaquePlatformPPDOptions *made = new (std::nothrow) OpaquePlatformPPDOptions;
  if (made == nullptr) return memFullErr;
  // The options' section (and the header) is checked here, when it is
  // first read, and the main section is not: a reader of either pays only
  // for the part it reads.
  if (!knownChecked(compiled, &made->view)) {
    std::string reason;
    if (!made->view.checkOptions(CFDataGetBytePtr(compiled), static_cast<std::size_t>(CFDataGetLength(compiled)),
                                 &reason)) {
      // Nothing to release here: the data is retained only further down, after the check has
      // passed.
      delete made;
      PlatformSetError(error, reason);
      return kPPDBadCompiledErr;
    }
    rememberChecked(compiled, made->view);
  }
  // The handle's own reference, so that it outlives both the caller's reference and an eviction
  // from the cache.
  CFRetain(compiled);
  made->compiled = compiled;
  *options = made;
  return noErr;
}

extern "C" PLATFORM_API void PlatformPPDOptionsClose(PlatformPPDOptionsRef options) {
  if (options == nullptr) return;
  CFRelease(options->compiled);
  delete options;
}

extern "C" PLATFORM_API PlatformPPDText PlatformPPDOptionsGetLanguage(PlatformPPDOptionsRef options) {
  return options != nullptr ? textOf(options->view.language()) : PlatformPPDText{"", 0};
}

extern "C" PLATFORM_API UInt32 PlatformPPDOptionsGetGroupCount(PlatformPPDOptionsRef options) {
  return options != nullptr ? static_cast<UInt32>(options->view.groupCount()) : 0;
}

extern "C" PLATFORM_API UInt32 PlatformPPDOptionsGetOptionCount(PlatformPPDOptionsRef options) {
  return options != nullptr ? static_cast<UInt32>(options->view.optionCount()) : 0;
}

// The texts handed out point into the block and are not to be freed. When the result is false, out
// has not been written.
extern "C" PLATFORM_API Boolean PlatformPPDOptionsGetGroup(PlatformPPDOptionsRef options, UInt32 group,
                                                           PlatformPPDGroup *out) {
  if (options == nullptr || out == nullptr || group >= options->view.groupCount()) return false;
  const CompiledView &v = options->view;
  out->name = textOf(v.groupText(group, CompiledView::kGroupName));
  out->text = textOf(v.groupText(group, CompiledView::kGroupText));
  std::uint32_t parent = v.group(group, CompiledView::kGroupParent);
  // A group at the top level has kNone as its parent, which the host sees as -1.
  out->parent = parent == kNone ? -1 : static_cast<SInt32>(parent);
  out->firstOption = v.group(group, CompiledView::kGroupFirstOption);
  out->optionCount = v.group(group, CompiledView::kGroupOptionCount);
  return true;
}

extern "C" PLATFORM_API Boolean PlatformPPDOptionsGetOption(PlatformPPDOptionsRef options, UInt32 option,
                                                            PlatformPPDOption *out) {
  if (options == nullptr || out == nullptr || option >= options->view.optionCount()) return false;
  const CompiledView &v = options->view;
  out->keyword = textOf(v.optionText(option, CompiledView::kOptionKeyword));
  out->text = textOf(v.optionText(option, CompiledView::kOptionText));
  out->defaultKeyword = textOf(v.optionText(option, CompiledView::kOptionDefaultKeyword));
  out->group = v.option(option, CompiledView::kOptionGroup);
  out->kind = v.option(option, CompiledView::kOptionKind);
  out->section = v.option(option, CompiledView::kOptionSection);
  std::uint32_t bits = v.option(option, CompiledView::kOptionOrder);
  // The order is kept as a float's bits, so they are copied as they are; converting the number
  // would turn 0x41200000 into 1092616192 instead of 10.
  std::memcpy(&out->order, &bits, sizeof out->order);
  std::uint32_t chosen = v.option(option, CompiledView::kOptionDefaultChoice);
  out->defaultChoice = chosen == kNone ? -1 : static_cast<SInt32>(chosen);
  out->choiceCount = v.option(option, CompiledView::kOptionChoiceCount);
  out->paramCount = v.option(option, CompiledView::kOptionParamCount);
  out->custom = (v.option(option, CompiledView::kOptionFlags) & platform_ppd::kOptionCustom) != 0;
  return true;
}

extern "C" PLATFORM_API Boolean PlatformPPDOptionsGetChoice(PlatformPPDOptionsRef options, UInt32 option, UInt32 choice,
                                                            PlatformPPDChoice *out) {
  if (options == nullptr || out == nullptr || option >= options->view.optionCount()) return false;
  const CompiledView &v = options->view;
  // Checked against this option's own count, not the total: the choices of all options lie in one
  // table, and an index too high would read the next option's choice.
  if (choice >= v.option(option, CompiledView::kOptionChoiceCount)) return false;
  // From an index within the option to one in the whole table: with a first choice of 40, choice 2
  // is record 42.
  std::size_t c = v.option(option, CompiledView::kOptionFirstChoice) + choice;
  out->keyword = textOf(v.choiceText(c, CompiledView::kChoiceKeyword));
  out->text = textOf(v.choiceText(c, CompiledView::kChoiceText));
  return true;
}

extern "C" PLATFORM_API Boolean PlatformPPDOptionsGetCustomParam(PlatformPPDOptionsRef options, UInt32 option,
                                                                 UInt32 param, PlatformPPDCustomParam *out) {
  if (options == nullptr || out == nullptr || option >= options->view.optionCount()) return false;
  const CompiledView &v = options->view;
  if (param >= v.option(option, CompiledView::kOptionParamCount)) return false;
  std::size_t p = v.option(option, CompiledView::kOptionFirstParam) + param;
  out->name = textOf(v.paramText(p, CompiledView::kParamName));
  out->text = textOf(v.paramText(p, CompiledView::kParamText));
  out->type = static_cast<SInt32>(v.param(p, CompiledView::kParamType));
  out->order = static_cast<SInt32>(v.param(p, CompiledView::kParamOrder));
  // out->type must already be set, as it decides whether the bits of both limits are read as an
  // integer or a float.
  out->minimum = limitOf(v.param(p, CompiledView::kParamMinimum), out->type);
  out->maximum = limitOf(v.param(p, CompiledView::kParamMaximum), out->type);
  return true;
}

// Searches in file order, so for a keyword that is repeated, in whatever case, the first option is
// found.
extern "C" PLATFORM_API SInt32 PlatformPPDOptionsFindOption(PlatformPPDOptionsRef options, const char *keyword) {
  if (options == nullptr || keyword == nullptr) return -1;
  const CompiledView &v = options->view;
  for (std::size_t o = 0; o < v.optionCount(); ++o) {
    platform_ppd::BlockText name = v.optionText(o, CompiledView::kOptionKeyword);
    if (sameName(name.bytes, name.length, keyword)) return static_cast<SInt32>(o);
  }
  return -1;
}

// The result counts from the option's first choice, as PlatformPPDOptionsGetChoice expects, not
// from the start of the choice table.
extern "C" PLATFORM_API SInt32 PlatformPPDOptionsFindChoice(PlatformPPDOptionsRef options, UInt32 option,
                                                            const char *keyword) {
  if (options == nullptr || keyword == nullptr || option >= options->view.optionCount()) return -1;
  const CompiledView &v = options->view;
  std::size_t first = v.option(option, CompiledView::kOptionFirstChoice),
              count = v.option(option, CompiledView::kOptionChoiceCount);
  for (std::size_t c = 0; c < count; ++c) {
    platform_ppd::BlockText name = v.choiceText(first + c, CompiledView::kChoiceKeyword);
    if (sameName(name.bytes, name.length, keyword)) return static_cast<SInt32>(c);
  }
  return -1;
}

extern "C" PLATFORM_API UInt32 PlatformPPDOptionsGetConstraintCount(PlatformPPDOptionsRef options) {
  return options != nullptr ? static_cast<UInt32>(options->view.constraintCount()) : 0;
}

extern "C" PLATFORM_API UInt32 PlatformPPDOptionsGetConstraintMemberCount(PlatformPPDOptionsRef options,
                                                                          UInt32 constraint) {
  if (options == nullptr || constraint >= options->view.constraintCount()) return 0;
  return static_cast<UInt32>(options->view.constraintMemberCount(constraint));
}

extern "C" PLATFORM_API Boolean PlatformPPDOptionsGetConstraintMember(PlatformPPDOptionsRef options, UInt32 constraint,
                                                                      UInt32 member, UInt32 *option, SInt32 *choice) {
  if (options == nullptr || option == nullptr || choice == nullptr || constraint >= options->view.constraintCount())
    return false;
  const CompiledView &v = options->view;
  if (member >= v.constraintMemberCount(constraint)) return false;
  // The word holds the choice's index among all choices. The option is worked out first, because
  // its first choice is then subtracted: word 42 in an option starting at 40 gives choice 2. A
  // member on any choice gives -1.
  std::uint32_t word = v.constraintMember(constraint, member);
  *option = v.memberOption(word);
  std::uint32_t chosen = CompiledView::memberChoice(word);
  *choice = chosen == kNone ? -1 : static_cast<SInt32>(chosen - v.option(*option, CompiledView::kOptionFirstChoice));
  return true;
}

// A constraint from the pairs, which come first in the numbering, has no resolver and gives a text
// of length 0.
extern "C" PLATFORM_API PlatformPPDText PlatformPPDOptionsGetConstraintResolver(PlatformPPDOptionsRef options,
                                                                                UInt32 constraint) {
  if (options == nullptr || constraint >= options->view.constraintCount()) return PlatformPPDText{"", 0};
  return textOf(options->view.constraintResolver(constraint));
}

// The marking holds the data itself, so the options may be closed before it. Running out of memory
// gives null, as the exception must not cross the C interface.
extern "C" PLATFORM_API PlatformPPDMarkingRef PlatformPPDMarkingCreate(PlatformPPDOptionsRef options) {
  if (options == nullptr) return nullptr;
  try {
    PlatformPPDMarkingRef made = new OpaquePlatformPPDMarking(options->compiled, options->view);
    CFRetain(options->compiled);
    return made;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

extern "C" PLATFORM_API void PlatformPPDMarkingRelease(PlatformPPDMarkingRef marking) {
  if (marking == nullptr) return;
  CFRelease(marking->compiled);
  delete marking;
}

extern "C" PLATFORM_API void PlatformPPDMarkingMarkDefaults(PlatformPPDMarkingRef marking) {
  if (marking != nullptr) marking->marking.markDefaults();
}

extern "C" PLATFORM_API Boolean PlatformPPDMarkingMark(PlatformPPDMarkingRef marking, UInt32 option,
                                                       const char *choice) {
  if (marking == nullptr || choice == nullptr) return false;
  return marking->marking.mark(option, std::string_view(choice));
}

extern "C" PLATFORM_API SInt32 PlatformPPDMarkingGetMarked(PlatformPPDMarkingRef marking, UInt32 option) {
  return marking != nullptr ? static_cast<SInt32>(marking->marking.marked(option)) : -1;
}

extern "C" PLATFORM_API UInt32 PlatformPPDMarkingCopyConflicts(PlatformPPDMarkingRef marking, SInt32 option,
                                                               SInt32 choice, UInt32 *constraints, UInt32 capacity) {
  if (marking == nullptr) return 0;
  // A negative option asks about no particular choice, so whatever choice came with it is replaced
  // by -1.
  std::vector<std::uint32_t> found = marking->marking.active(option, option >= 0 ? choice : -1);
  for (std::size_t i = 0; constraints != nullptr && i < found.size() && i < capacity; ++i) constraints[i] = found[i];
  // The number found, not the number written: with 10 found and a capacity of 4, four are written
  // and 10 is returned. A caller can pass null first to learn the size it needs.
  return static_cast<UInt32>(found.size());
}

// Fills the array and returns the count in the same way as PlatformPPDMarkingCopyConflicts, with
// an option and choice in each entry.
extern "C" PLATFORM_API UInt32 PlatformPPDMarkingCopyConflictingChoices(PlatformPPDMarkingRef marking, UInt32 option,
                                                                        UInt32 choice, PlatformPPDOptionChoice *pairs,
                                                                        UInt32 capacity) {
  if (marking == nullptr) return 0;
  auto found = marking->marking.conflicting(option, choice);
  for (std::size_t i = 0; pairs != nullptr && i < found.size() && i < capacity; ++i)
    pairs[i] = PlatformPPDOptionChoice{found[i].first, found[i].second};
  return static_cast<UInt32>(found.size());
}

extern "C" PLATFORM_API CFStringRef PlatformPPDCopyLanguageKey(void) {
  // libcups's order: the locale of messages the process has set, else
  // the environment (a variable set empty counts as set).
  const char *set = std::setlocale(LC_MESSAGES, nullptr);
  std::string key;
  // "C" and "POSIX" count as no locale set, since a process that has never called setlocale
  // reports "C"; the environment then decides.
  if (set != nullptr && std::strcmp(set, "C") != 0 && std::strcmp(set, "POSIX") != 0) {
    key = set;
  } else {
    const char *value = nullptr;
    // LC_MESSAGES is asked before LC_ALL, the reverse of the usual POSIX precedence. The first
    // variable present ends the search even when empty: an empty LC_MESSAGES with LANG=fr_FR gives
    // an empty key, not fr_FR.
    for (const char *variable : {"LC_MESSAGES", "LC_ALL", "LANG"})
      if ((value = std::getenv(variable)) != nullptr) break;
    key = value != nullptr ? value : "(default)";
  }
  return PlatformCFStringCreateWithUTF8(key);
}
