// The UI options of the compiled PPD: groups, options, choices, defaults
// and custom parameters as libcups gives them after ppdLocalize and
// ppdMarkDefaults, and the constraints' verdicts as ppdConflicts and
// cupsGetConflicts give them, over every PPD the tests install (the
// fixtures, the host's, the scheduler tests' and a sample of the
// openprinting-ppds package); the block is checked whole before a read,
// the texts are in the language of messages and the cache keeps one entry
// per language.
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <xxhash.h>

#include "HostPPDCache.h"
#include "PPDLib.h"
#include "platform_test_util.h"

// libcups marks its PPD reader deprecated; it is what the tests compare with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace fs = std::filesystem;
using platform_test::ReadFileBytes;
using platform_test::TempDir;
using platform_test::WriteFileBytes;

namespace {

const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/ppd/";
const std::string kFeatures = kFixtures + "features.ppd";

std::string str(PlatformPPDText text) { return std::string(text.bytes, text.length); }

std::string lower(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// A compiled PPD, as PlatformPPDCompileFile makes it; empty when it does not compile.
struct Compiled {
  explicit Compiled(const std::string &path) {
    CFStringRef error = nullptr;
    status = PlatformPPDCompileFile(path.c_str(), &data, &error);
    if (error) {
      message = platform_test::TakeUtf8(error);
    }
  }
  explicit Compiled(CFDataRef owned) : data(owned) {}
  ~Compiled() {
    if (data) CFRelease(data);
  }
  Compiled(const Compiled &) = delete;
  Compiled &operator=(const Compiled &) = delete;
  OSStatus status = noErr;
  CFDataRef data = nullptr;
  std::string message;
};

// The options of a compiled PPD, closed with the holder.
struct Options {
  explicit Options(CFDataRef data) { status = PlatformPPDOptionsOpen(data, &ref, nullptr); }
  ~Options() { PlatformPPDOptionsClose(ref); }
  Options(const Options &) = delete;
  Options &operator=(const Options &) = delete;
  PlatformPPDOption option(UInt32 o) const {
    PlatformPPDOption out{};
    EXPECT_TRUE(PlatformPPDOptionsGetOption(ref, o, &out));
    return out;
  }
  std::string choice(UInt32 o, UInt32 c) const {
    PlatformPPDChoice out{};
    EXPECT_TRUE(PlatformPPDOptionsGetChoice(ref, o, c, &out));
    return str(out.keyword);
  }
  UInt32 find(const char *keyword) const {
    SInt32 o = PlatformPPDOptionsFindOption(ref, keyword);
    EXPECT_GE(o, 0) << keyword;
    return UInt32(std::max(o, 0));
  }
  OSStatus status = noErr;
  PlatformPPDOptionsRef ref = nullptr;
};

struct Marking {
  explicit Marking(const Options &options) : ref(PlatformPPDMarkingCreate(options.ref)), options_(options) {}
  ~Marking() { PlatformPPDMarkingRelease(ref); }
  Marking(const Marking &) = delete;
  Marking &operator=(const Marking &) = delete;
  // What cupsGetConflicts would give for choice of option: lowercased option keyword -> choice keyword.
  std::map<std::string, std::string> conflicting(UInt32 option, UInt32 choice) const {
    std::vector<PlatformPPDOptionChoice> pairs(
        PlatformPPDMarkingCopyConflictingChoices(ref, option, choice, nullptr, 0));
    EXPECT_EQ(PlatformPPDMarkingCopyConflictingChoices(ref, option, choice, pairs.data(), UInt32(pairs.size())),
              pairs.size());
    std::map<std::string, std::string> out;
    for (const PlatformPPDOptionChoice &pair : pairs)
      out[lower(str(options_.option(pair.option).keyword))] = options_.choice(pair.option, pair.choice);
    return out;
  }
  // The constraints in force (ppdConflicts's count) and the options they name.
  std::pair<UInt32, std::set<std::string>> conflicts() const {
    std::vector<UInt32> found(PlatformPPDMarkingCopyConflicts(ref, -1, -1, nullptr, 0));
    EXPECT_EQ(PlatformPPDMarkingCopyConflicts(ref, -1, -1, found.data(), UInt32(found.size())), found.size());
    std::set<std::string> named;
    for (UInt32 k : found)
      for (UInt32 m = 0; m < PlatformPPDOptionsGetConstraintMemberCount(options_.ref, k); ++m) {
        UInt32 option = 0;
        SInt32 choice = 0;
        EXPECT_TRUE(PlatformPPDOptionsGetConstraintMember(options_.ref, k, m, &option, &choice));
        named.insert(str(options_.option(option).keyword));
      }
    return {UInt32(found.size()), named};
  }
  PlatformPPDMarkingRef ref;

private:
  const Options &options_;
};

// A PPD as libcups reads it for a dialog: localized, its defaults marked.
struct Libcups {
  explicit Libcups(const std::string &path) : ppd(ppdOpenFile(path.c_str())) {
    if (ppd) {
      ppdLocalize(ppd);
      ppdMarkDefaults(ppd);
    }
  }
  ~Libcups() {
    if (ppd) ppdClose(ppd);
  }
  Libcups(const Libcups &) = delete;
  Libcups &operator=(const Libcups &) = delete;
  ppd_file_t *ppd;
};

// libcups's groups, each followed by its subgroups, as the compiled form lays them out.
std::vector<std::pair<ppd_group_t *, int>> flatGroups(ppd_file_t *ppd) {
  std::vector<std::pair<ppd_group_t *, int>> groups;
  for (int g = 0; g < ppd->num_groups; ++g) {
    int index = int(groups.size());
    groups.push_back({&ppd->groups[g], -1});
    for (int s = 0; s < ppd->groups[g].num_subgroups; ++s) groups.push_back({&ppd->groups[g].subgroups[s], index});
  }
  return groups;
}

double limit(const ppd_cplimit_t &value, ppd_cptype_t type) {
  switch (type) {
    case PPD_CUSTOM_INT:
      return value.custom_int;
    case PPD_CUSTOM_PASSCODE:
      return value.custom_passcode;
    case PPD_CUSTOM_PASSWORD:
      return value.custom_password;
    case PPD_CUSTOM_STRING:
      return value.custom_string;
    default:
      return value.custom_real;
  }
}

// Counts what was compared, for the summary line.
struct Tally {
  std::size_t ppds = 0, options = 0, choices = 0, params = 0, markings = 0, conflicts = 0;
};

// Expects the compiled options of data to be libcups's own for file:
// groups, options, choices, defaults, custom parameters; then, for every
// option's every choice marked over the defaults (at most maxMarkings, spread
// over the options), cupsGetConflicts's answer and ppdConflicts's count and
// conflicted options.
void expectLibcupsOptions(const std::string &file, CFDataRef data, Tally *tally, std::size_t maxMarkings = 300) {
  SCOPED_TRACE(file);
  Libcups cups(file);
  ASSERT_NE(cups.ppd, nullptr);
  ppd_file_t *ppd = cups.ppd;
  Options options(data);
  ASSERT_EQ(options.status, noErr);
  EXPECT_EQ(str(PlatformPPDOptionsGetLanguage(options.ref)), cupsLangDefault()->language);

  auto groups = flatGroups(ppd);
  ASSERT_EQ(PlatformPPDOptionsGetGroupCount(options.ref), groups.size());
  std::vector<ppd_option_t *> all;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    PlatformPPDGroup group{};
    ASSERT_TRUE(PlatformPPDOptionsGetGroup(options.ref, UInt32(g), &group));
    EXPECT_EQ(str(group.name), groups[g].first->name);
    EXPECT_EQ(str(group.text), groups[g].first->text);
    EXPECT_EQ(group.parent, groups[g].second);
    ASSERT_EQ(group.firstOption, all.size());
    ASSERT_EQ(group.optionCount, UInt32(groups[g].first->num_options));
    for (int o = 0; o < groups[g].first->num_options; ++o) all.push_back(&groups[g].first->options[o]);
  }
  ASSERT_EQ(PlatformPPDOptionsGetOptionCount(options.ref), all.size());
  for (std::size_t o = 0; o < all.size(); ++o) {
    ppd_option_t *want = all[o];
    SCOPED_TRACE(want->keyword);
    PlatformPPDOption got = options.option(UInt32(o));
    EXPECT_EQ(str(got.keyword), want->keyword);
    EXPECT_EQ(str(got.text), want->text);
    EXPECT_EQ(str(got.defaultKeyword), want->defchoice);
    EXPECT_EQ(got.kind, UInt32(want->ui));
    EXPECT_EQ(got.section, UInt32(want->section));
    EXPECT_EQ(got.order, want->order);
    ASSERT_EQ(got.choiceCount, UInt32(want->num_choices));
    SInt32 marked = -1;
    for (int c = 0; c < want->num_choices; ++c) {
      if (want->choices[c].marked && marked < 0) marked = c;
      PlatformPPDChoice choice{};
      ASSERT_TRUE(PlatformPPDOptionsGetChoice(options.ref, UInt32(o), UInt32(c), &choice));
      EXPECT_EQ(str(choice.keyword), want->choices[c].choice);
      EXPECT_EQ(str(choice.text), want->choices[c].text);
    }
    EXPECT_EQ(got.defaultChoice, marked);
    ppd_coption_t *custom = ppdFindCustomOption(ppd, want->keyword);
    EXPECT_EQ(bool(got.custom), custom != nullptr);
    UInt32 p = 0;
    for (ppd_cparam_t *param = custom ? ppdFirstCustomParam(custom) : nullptr; param;
         param = ppdNextCustomParam(custom), ++p) {
      PlatformPPDCustomParam mine{};
      ASSERT_TRUE(PlatformPPDOptionsGetCustomParam(options.ref, UInt32(o), p, &mine));
      EXPECT_EQ(str(mine.name), param->name);
      EXPECT_EQ(str(mine.text), param->text);
      EXPECT_EQ(mine.type, SInt32(param->type));
      EXPECT_EQ(mine.order, param->order);
      EXPECT_EQ(mine.minimum, limit(param->minimum, param->type));
      EXPECT_EQ(mine.maximum, limit(param->maximum, param->type));
    }
    EXPECT_EQ(got.paramCount, p);
    tally->options += 1;
    tally->choices += std::size_t(want->num_choices);
    tally->params += p;
  }

  // Every option's every choice marked over the defaults, spread over the
  // options when there are more than maxMarkings.
  std::vector<std::pair<std::size_t, int>> markings;
  for (std::size_t o = 0; o < all.size(); ++o)
    for (int c = 0; c < all[o]->num_choices; ++c) markings.push_back({o, c});
  std::size_t step = std::max<std::size_t>(1, (markings.size() + maxMarkings - 1) / maxMarkings);
  Marking marking(options);
  auto expectSameConflicts = [&](const char *when) {
    SCOPED_TRACE(when);
    int count = ppdConflicts(ppd);
    std::set<std::string> conflicted;
    for (ppd_option_t *option : all)
      if (option->conflicted) conflicted.insert(option->keyword);
    auto mine = marking.conflicts();
    EXPECT_EQ(mine.first, UInt32(count));
    EXPECT_EQ(mine.second, conflicted);
    tally->conflicts += std::size_t(count);
  };
  expectSameConflicts("the defaults");
  for (std::size_t i = 0; i < markings.size(); i += step) {
    std::size_t o = markings[i].first;
    ppd_choice_t *choice = &all[o]->choices[markings[i].second];
    SCOPED_TRACE(std::string(all[o]->keyword) + "=" + choice->choice);
    ppdMarkDefaults(ppd);
    PlatformPPDMarkingMarkDefaults(marking.ref);
    cups_option_t *found = nullptr;
    int n = cupsGetConflicts(ppd, all[o]->keyword, choice->choice, &found);
    std::map<std::string, std::string> want;
    for (int k = 0; k < n; ++k) want[lower(found[k].name)] = found[k].value;
    cupsFreeOptions(n, found);
    EXPECT_EQ(marking.conflicting(UInt32(o), UInt32(markings[i].second)), want);
    ppdMarkOption(ppd, all[o]->keyword, choice->choice);
    EXPECT_TRUE(PlatformPPDMarkingMark(marking.ref, UInt32(o), choice->choice));
    expectSameConflicts("marked");
    tally->markings += 1;
  }
  tally->ppds += 1;
}

TEST(PPDOptions, TheCompiledOptionsAndConflictsAreLibcupsOwnOnEveryInstalledPPD) {
  TempDir work("ppd_options");
  std::vector<std::string> files;
  for (const auto &entry : fs::directory_iterator(kFixtures)) files.push_back(entry.path().string());
  platform_test::CollectPPDs(HOST_RESOURCES_DIR, &files);
  // The scheduler tests' recorder, with its maker and model filled in.
  platform_test::WriteFilledPPD(SOURCE_DIR "/tests/cups/recorder.ppd.in", work.path() + "/recorder.ppd");
  files.push_back(work.path() + "/recorder.ppd");
  platform_test::CollectPPDs("/usr/share/ppd", &files);
  // A sample of about 200 of openprinting-ppds's PPDs and its largest.
#if defined(__SANITIZE_ADDRESS__)
  const int every = 330;
#else
  const int every = 33;
#endif
  const char *driver = "/usr/lib/cups/driver/openprinting-ppds";
  if (access(driver, X_OK) == 0) {
    std::string command = "python3 '" SOURCE_DIR "/tests/ppd/extract_ppds.py' '" + std::string(driver) + "' '" +
                          work.path() + "/openprinting' --every " + std::to_string(every) + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    platform_test::CollectPPDs(work.path() + "/openprinting", &files);
  }
  Tally tally;
  std::size_t refused = 0;
  for (const std::string &file : files) {
    Compiled compiled(file);
    if (compiled.status != noErr) {
      // What does not compile is what libcups cannot parse.
      ppd_file_t *ppd = ppdOpenFile(file.c_str());
      EXPECT_EQ(ppd, nullptr) << compiled.message;
      if (ppd) ppdClose(ppd);
      ++refused;
      continue;
    }
    expectLibcupsOptions(file, compiled.data, &tally);
  }
  std::printf(
      "[  options ] %zu PPDs (%zu refused by libcups): %zu options, %zu choices, %zu custom parameters; "
      "%zu markings, %zu conflicts\n",
      tally.ppds, refused, tally.options, tally.choices, tally.params, tally.markings, tally.conflicts);
  EXPECT_GT(tally.ppds, 10u);
  EXPECT_GT(tally.conflicts, 0u) << "some marking must set off a constraint";
}

// The fixture's cases, plainly.
TEST(PPDOptions, TheFixtureShowsGroupsKindsDefaultsCustomValuesAndConstraints) {
  Compiled compiled(kFeatures);
  ASSERT_EQ(compiled.status, noErr) << compiled.message;
  Options options(compiled.data);
  ASSERT_EQ(options.status, noErr);

  // libcups keeps no subgroups: their options are their group's, and an
  // option outside any group is in "General".
  ASSERT_EQ(PlatformPPDOptionsGetGroupCount(options.ref), 2u);
  PlatformPPDGroup general{}, installable{};
  ASSERT_TRUE(PlatformPPDOptionsGetGroup(options.ref, 0, &general));
  ASSERT_TRUE(PlatformPPDOptionsGetGroup(options.ref, 1, &installable));
  EXPECT_EQ(str(general.name), "General");
  EXPECT_EQ(str(general.text), "General Settings");
  EXPECT_EQ(general.parent, -1);
  EXPECT_EQ(general.optionCount, 9u);
  EXPECT_EQ(str(installable.name), "InstallableOptions");
  EXPECT_EQ(str(installable.text), "Installed Options");
  EXPECT_EQ(installable.firstOption, 9u);
  EXPECT_EQ(installable.optionCount, 1u);
  EXPECT_EQ(options.option(options.find("OptionDuplexer")).group, 1u);
  EXPECT_FALSE(PlatformPPDOptionsGetGroup(options.ref, 2, &general));

  struct Case {
    const char *keyword, *text;
    UInt32 kind, section, choices;
    const char *defaultChoice;
    bool custom;
  };
  const Case cases[] = {
      {"PageSize", "Media Size", kPlatformPPDPickOne, kPlatformPPDAnySetup, 3, "A4", true},
      {"Duplex", "Two-Sided", kPlatformPPDPickOne, kPlatformPPDAnySetup, 3, "None", false},
      {"Staple", "Staple", kPlatformPPDBoolean, kPlatformPPDDocumentSetup, 2, "False", false},
      {"Extras", "Extras", kPlatformPPDPickMany, kPlatformPPDPageSetup, 2, "Cover", false},
      {"Watermark", "Watermark", kPlatformPPDPickOne, kPlatformPPDAnySetup, 3, "None", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keyword);
    PlatformPPDOption option = options.option(options.find(c.keyword));
    EXPECT_EQ(str(option.text), c.text);
    EXPECT_EQ(option.kind, c.kind);
    EXPECT_EQ(option.section, c.section);
    EXPECT_EQ(option.choiceCount, c.choices);
    ASSERT_GE(option.defaultChoice, 0);
    EXPECT_EQ(options.choice(options.find(c.keyword), UInt32(option.defaultChoice)), c.defaultChoice);
    EXPECT_EQ(bool(option.custom), c.custom);
  }
  // PageRegion is never marked by the defaults.
  EXPECT_EQ(options.option(options.find("PageRegion")).defaultChoice, -1);
  EXPECT_EQ(PlatformPPDOptionsFindOption(options.ref, "duplex"), SInt32(options.find("Duplex")));
  EXPECT_EQ(PlatformPPDOptionsFindOption(options.ref, "NoSuchOption"), -1);

  // The custom page size's parameters, with their ranges in points.
  UInt32 pageSize = options.find("PageSize");
  PlatformPPDOption page = options.option(pageSize);
  ASSERT_EQ(page.paramCount, 5u);
  PlatformPPDCustomParam width{}, height{}, orientation{}, text{};
  ASSERT_TRUE(PlatformPPDOptionsGetCustomParam(options.ref, pageSize, 0, &width));
  ASSERT_TRUE(PlatformPPDOptionsGetCustomParam(options.ref, pageSize, 1, &height));
  ASSERT_TRUE(PlatformPPDOptionsGetCustomParam(options.ref, pageSize, 4, &orientation));
  EXPECT_FALSE(PlatformPPDOptionsGetCustomParam(options.ref, pageSize, 5, &text));
  EXPECT_EQ(str(width.name), "Width");
  EXPECT_EQ(width.type, kPlatformPPDParamPoints);
  EXPECT_EQ(width.minimum, 72);
  EXPECT_EQ(width.maximum, 1008);
  EXPECT_EQ(str(height.name), "Height");
  EXPECT_EQ(height.maximum, 1368);
  EXPECT_EQ(orientation.type, kPlatformPPDParamInt);
  EXPECT_EQ(orientation.maximum, 3);
  ASSERT_TRUE(PlatformPPDOptionsGetCustomParam(options.ref, options.find("Watermark"), 0, &text));
  EXPECT_EQ(str(text.text), "Watermark Text");
  EXPECT_EQ(text.type, kPlatformPPDParamString);
  EXPECT_EQ(text.maximum, 30);

  // Duplex against Transparency (kept once of the pair given both ways),
  // Staple against Labels, the duplexer's absence against Duplex, the
  // manual feed against the second tray, a constraint of three with its
  // resolver, and a custom watermark against Transparency; the one on an
  // option the PPD lacks is dropped.
  ASSERT_EQ(PlatformPPDOptionsGetConstraintCount(options.ref), 6u);
  EXPECT_EQ(str(PlatformPPDOptionsGetConstraintResolver(options.ref, 3)), "");
  EXPECT_EQ(str(PlatformPPDOptionsGetConstraintResolver(options.ref, 4)), "duplexletter");
  EXPECT_EQ(PlatformPPDOptionsGetConstraintMemberCount(options.ref, 4), 3u);
  UInt32 duplex = options.find("Duplex"), mediaType = options.find("MediaType");
  Marking marking(options);
  EXPECT_EQ(marking.conflicts().first, 0u) << "the duplexer is not installed but Duplex is off: no conflict";
  UInt32 transparency = UInt32(PlatformPPDOptionsFindChoice(options.ref, mediaType, "Transparency"));
  UInt32 longEdge = UInt32(PlatformPPDOptionsFindChoice(options.ref, duplex, "duplexnotumble"));
  EXPECT_EQ(marking.conflicting(mediaType, transparency), (std::map<std::string, std::string>{}))
      << "Duplex is off by default";
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, duplex, "DuplexNoTumble"));
  EXPECT_EQ(PlatformPPDMarkingGetMarked(marking.ref, duplex), SInt32(longEdge));
  // Duplex on without the duplexer is a conflict already, which
  // cupsGetConflicts reports for any choice tried.
  EXPECT_EQ(marking.conflicting(mediaType, transparency),
            (std::map<std::string, std::string>{{"duplex", "DuplexNoTumble"}, {"optionduplexer", "False"}}));
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, mediaType, "Transparency"));
  auto now = marking.conflicts();
  EXPECT_EQ(now.first, 2u);
  EXPECT_EQ(now.second, (std::set<std::string>{"Duplex", "MediaType", "OptionDuplexer"}));
  EXPECT_FALSE(PlatformPPDMarkingMark(marking.ref, duplex, "NoSuchChoice"));
  EXPECT_EQ(PlatformPPDMarkingGetMarked(marking.ref, duplex), SInt32(longEdge)) << "a failed mark changes nothing";
  // The constraint of three: the short edge on Letter with a staple.
  PlatformPPDMarkingMarkDefaults(marking.ref);
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, options.find("Staple"), "True"));
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, pageSize, "Letter"));
  EXPECT_EQ(
      marking.conflicting(duplex, UInt32(PlatformPPDOptionsFindChoice(options.ref, duplex, "DuplexTumble"))),
      (std::map<std::string, std::string>{{"optionduplexer", "False"}, {"pagesize", "Letter"}, {"staple", "True"}}));
  // A paper source unmarks the manual feed, and the manual feed the source.
  // The defaults, in file order, have the source unmark the feed.
  UInt32 inputSlot = options.find("InputSlot"), manualFeed = options.find("ManualFeed");
  EXPECT_EQ(options.option(manualFeed).defaultChoice, -1);
  EXPECT_EQ(PlatformPPDMarkingGetMarked(marking.ref, manualFeed), -1);
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, manualFeed, "False"));
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, inputSlot, "Tray2"));
  EXPECT_EQ(PlatformPPDMarkingGetMarked(marking.ref, manualFeed), -1);
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, manualFeed, "True"));
  EXPECT_EQ(PlatformPPDMarkingGetMarked(marking.ref, inputSlot), -1);
  // The PageRegion stands for the page size as well.
  ASSERT_TRUE(PlatformPPDMarkingMark(marking.ref, options.find("PageRegion"), "A4"));
  EXPECT_EQ(PlatformPPDMarkingGetMarked(marking.ref, pageSize), -1) << "PageRegion unmarks PageSize";
  EXPECT_EQ(marking.conflicting(duplex, UInt32(PlatformPPDOptionsFindChoice(options.ref, duplex, "DuplexTumble"))),
            (std::map<std::string, std::string>{{"optionduplexer", "False"}}));

  Tally tally;
  expectLibcupsOptions(kFeatures, compiled.data, &tally, 1000);
  EXPECT_EQ(tally.markings, 25u) << "every choice of the fixture is marked once";
}

// The compile on a thread of its own, whose libcups takes the language
// from the environment afresh.
void compileIn(const std::string &language, const std::string &path, CFDataRef *data, std::string *key) {
  platform_test::ScopedLang lang(language.c_str());
  std::thread([&] {
    CFStringRef error = nullptr;
    EXPECT_EQ(PlatformPPDCompileFile(path.c_str(), data, &error), noErr);
    if (error) CFRelease(error);
    *key = platform_test::TakeUtf8(PlatformPPDCopyLanguageKey());
  }).join();
}

TEST(PPDOptions, TextsAreInTheLanguageOfMessagesAndTheCacheKeepsOneEntryPerLanguage) {
  struct Case {
    const char *language, *duplex, *longEdge, *general, *watermark, *libcups;
  };
  const Case cases[] = {
      {"fr_FR.UTF-8", "Recto verso", "Bord long", "R\xC3\xA9glages g\xC3\xA9n\xC3\xA9raux", "Texte du filigrane",
       "fr_FR"},
      {"de_DE.UTF-8", "Two-Sided", "Long Edge", "General Settings", "Watermark Text", "de_DE"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    CFDataRef data = nullptr;
    std::string key;
    compileIn(c.language, kFeatures, &data, &key);
    ASSERT_NE(data, nullptr);
    Compiled compiled(data);
    EXPECT_EQ(key, c.language);
    Options options(compiled.data);
    ASSERT_EQ(options.status, noErr);
    EXPECT_EQ(str(PlatformPPDOptionsGetLanguage(options.ref)), c.libcups);
    UInt32 duplex = options.find("Duplex");
    EXPECT_EQ(str(options.option(duplex).text), c.duplex);
    PlatformPPDChoice longEdge{};
    ASSERT_TRUE(PlatformPPDOptionsGetChoice(options.ref, duplex, 1, &longEdge));
    EXPECT_EQ(str(longEdge.text), c.longEdge);
    PlatformPPDGroup general{};
    ASSERT_TRUE(PlatformPPDOptionsGetGroup(options.ref, 0, &general));
    EXPECT_EQ(str(general.text), c.general);
    PlatformPPDCustomParam text{};
    ASSERT_TRUE(PlatformPPDOptionsGetCustomParam(options.ref, options.find("Watermark"), 0, &text));
    EXPECT_EQ(str(text.text), c.watermark);
  }

  // One entry per language: a run in another language compiles its own,
  // and each language's next run parses nothing.
  TempDir work("ppd_options_cache");
  HostPPDCache cache(work.path() + "/cache");
  for (int round = 0; round < 2; ++round)
    for (const char *language : {"fr_FR.UTF-8", "en_US.UTF-8"}) {
      SCOPED_TRACE(std::string(language) + (round ? ", again" : ""));
      platform_test::ScopedLang lang(language);
      unsigned long before = PlatformPPDGetParseCount();
      std::string text;
      std::thread([&] {
        HostCompiledPPD compiled;
        std::string error;
        ASSERT_TRUE(cache.compiled(kFeatures, &compiled, &error)) << error;
        Options options(compiled.get());
        ASSERT_EQ(options.status, noErr);
        text = str(options.option(options.find("Duplex")).text);
      }).join();
      EXPECT_EQ(PlatformPPDGetParseCount() - before, round == 0 ? 1u : 0u);
      EXPECT_EQ(text, std::strcmp(language, "fr_FR.UTF-8") == 0 ? "Recto verso" : "Two-Sided");
    }
}

// The header's counts and the options section's tables, as CompiledPPD.h
// lays them out (the pair flags' count is not in the header: a word per
// 32 pairs).
struct Layout {
  explicit Layout(const std::string &block) : bytes(block) {
    std::size_t at = word(40);
    for (std::size_t t = 0, counted = 0; t < 9; ++t) {
      table[t] = at;
      count[t] = t == kPairFlags ? (count[kPairs] + 31) / 32 : word(56 + 4 * counted++);
      at += count[t] * kWords[t] * 4;
    }
    strings = block.size() - at;
  }
  std::uint32_t word(std::size_t at) const {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  }
  // Field f of record i of table t.
  std::size_t field(std::size_t t, std::size_t i, std::size_t f) const { return table[t] + (i * kWords[t] + f) * 4; }
  static constexpr std::size_t kWords[9] = {7, 17, 6, 8, 2, 1, 5, 1, 4};
  enum { kGroups, kOptions, kChoices, kParams, kPairs, kPairFlags, kConstraints, kMembers, kResolvers };
  std::string bytes;
  std::size_t table[9], count[9], strings;
};

// Every damage to the options section, its checksum made right: the
// options' open refuses it with a reason, while the host's check (the
// checksums and the main keywords) and a reader of the main keywords take
// the block, since they read nothing of the options.
TEST(PPDOptions, ABlockWithAnyOptionsOffsetOrCountOutOfRangeIsRefused) {
  Compiled compiled(kFeatures);
  ASSERT_EQ(compiled.status, noErr);
  const std::string block(reinterpret_cast<const char *>(CFDataGetBytePtr(compiled.data)),
                          std::size_t(CFDataGetLength(compiled.data)));
  Layout layout(block);
  const std::uint32_t strings = std::uint32_t(layout.strings);
  ASSERT_EQ(layout.count[Layout::kGroups], 2u);
  ASSERT_EQ(layout.count[Layout::kPairs], 4u);
  ASSERT_EQ(layout.count[Layout::kConstraints], 2u);
  ASSERT_EQ(layout.count[Layout::kMembers], 5u);
  const std::uint32_t options = std::uint32_t(layout.count[Layout::kOptions]),
                      choices = std::uint32_t(layout.count[Layout::kChoices]);
  struct Damage {
    const char *what;
    std::size_t at;
    std::uint32_t value;
  };
  const Damage damages[] = {
      {"a group's name past the strings", layout.field(Layout::kGroups, 1, 0), strings},
      {"a group's text longer than the strings", layout.field(Layout::kGroups, 0, 3), strings + 1},
      {"a subgroup of itself", layout.field(Layout::kGroups, 1, 4), 1},
      {"a subgroup of a later group", layout.field(Layout::kGroups, 0, 4), 1},
      {"a group's options past the options", layout.field(Layout::kGroups, 1, 6), options},
      {"a group's first option out of place", layout.field(Layout::kGroups, 1, 5), 0},
      {"an option of another group", layout.field(Layout::kOptions, 0, 4), 1},
      {"an option of no kind", layout.field(Layout::kOptions, 0, 5), 3},
      {"an option of no section", layout.field(Layout::kOptions, 0, 6), 6},
      {"a default past the choices", layout.field(Layout::kOptions, 0, 10), 3},
      {"an option's choices past the choices", layout.field(Layout::kOptions, options - 1, 12), choices},
      {"an option's parameters past them", layout.field(Layout::kOptions, 0, 14), 100},
      {"an option's flags unknown", layout.field(Layout::kOptions, 0, 15), 4},
      {"an option named as a later option", layout.field(Layout::kOptions, 0, 16), 1},
      {"a choice's keyword past the strings", layout.field(Layout::kChoices, 0, 0), 0xFFFFFFF0u},
      {"a choice's flags unknown", layout.field(Layout::kChoices, 0, 4), 4},
      {"a choice of another option", layout.field(Layout::kChoices, 0, 5), 1},
      {"a parameter of no type", layout.field(Layout::kParams, 0, 4), 8},
      {"a pair's member on no choice", layout.field(Layout::kPairs, 0, 0), choices},
      {"a pair's member on any choice of no option", layout.field(Layout::kPairs, 1, 1), 0x80000000u | options},
      {"a pair's flags past the pairs", layout.field(Layout::kPairFlags, 0, 0), 1u << 4},
      {"a constraint without members", layout.field(Layout::kConstraints, 0, 3), 0},
      {"a constraint's members past them", layout.field(Layout::kConstraints, 1, 3), 100},
      {"a constraint's flags unknown", layout.field(Layout::kConstraints, 0, 4), 2},
      {"a member on no choice", layout.field(Layout::kMembers, 0, 0), choices},
      {"a member on any choice of no option", layout.field(Layout::kMembers, 1, 0), 0x80000000u | options},
      {"a resolver's value past the strings", layout.field(Layout::kResolvers, 0, 3), strings + 1},
      {"the language past the strings", 88, strings + 1},
      {"an options count that does not add up", 60, options + 1},
  };
  // Resealed: the options' checksum, then the main one (which covers the
  // header).
  auto reseal = [](std::string bytes) {
    std::uint32_t optionsAt;
    std::memcpy(&optionsAt, bytes.data() + 40, 4);
    // Seeded with the header's words that lay the section out.
    std::uint64_t layout = XXH3_64bits(bytes.data() + 56, 40) ^ (std::uint64_t(optionsAt) << 32 | bytes.size());
    std::uint64_t sum = XXH3_64bits_withSeed(bytes.data() + optionsAt, bytes.size() - optionsAt, layout);
    std::memcpy(&bytes[48], &sum, sizeof sum);
    sum = XXH3_64bits(bytes.data() + 16, optionsAt - 16);
    std::memcpy(&bytes[8], &sum, sizeof sum);
    return bytes;
  };
  struct Result {
    OSStatus checked, opened, optionsOpened;
    std::string reason;
  };
  auto check = [&](const std::string &bytes) {
    Result result;
    CFStringRef error = nullptr;
    result.checked =
        PlatformPPDCheckCompiled(reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size()), nullptr);
    CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), CFIndex(bytes.size()));
    PlatformPPDOptionsRef options = nullptr;
    result.optionsOpened = PlatformPPDOptionsOpen(data, &options, &error);
    result.reason = error ? platform_test::TakeUtf8(error) : std::string();
    PlatformPPDOptionsClose(options);
    PMTicketRef printerInfo = 0;
    EXPECT_EQ(PlatformTicketCreate(&printerInfo), noErr);
    PMTicketSetCFData(printerInfo, CFSTR("test"), CFSTR(kPMCompiledPPDKey), data, false);
    PPDContext ppd = nullptr;
    result.opened = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, nullptr);
    if (result.opened == noErr) ppdCloseCompiledPPDFromTicket(ppd, nullptr);
    PlatformTicketRelease(printerInfo);
    CFRelease(data);
    return result;
  };
  Result whole = check(reseal(block));
  EXPECT_EQ(whole.checked, noErr) << "resealed unchanged, the block is whole";
  EXPECT_EQ(whole.optionsOpened, noErr) << whole.reason;
  EXPECT_EQ(whole.opened, noErr);
  for (const Damage &damage : damages) {
    SCOPED_TRACE(damage.what);
    std::string bytes = block;
    std::memcpy(&bytes[damage.at], &damage.value, 4);
    Result result = check(reseal(bytes));
    EXPECT_EQ(result.optionsOpened, kPPDBadCompiledErr);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_EQ(result.checked, noErr) << "the host's check reads no options";
    EXPECT_EQ(result.opened, noErr) << "a reader of the main keywords reads no options";
  }
}

}  // namespace

#pragma GCC diagnostic pop
