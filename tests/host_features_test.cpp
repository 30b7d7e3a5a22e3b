// The Printer Features pane's options: on every PPD the tests install (the
// fixtures, the host's, the scheduler tests' and a sample of
// openprinting-ppds with its largest), what the pane offers and the choice
// it shows are libcups's own, after ppdMarkDefaults and after the
// destination's lpoptions as cupsMarkOptions marks them, and the
// constraints in force are the ones ppdConflicts counts; a value is
// checked against the PPD's choices and custom ranges, each fault named;
// and in the dialog, conflicting choices are marked in both places they
// show while Print is refused, until one of them changes.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostFeatures.h"
#include "HostOptions.h"
#include "HostPanes.h"
#include "HostPrinters.h"
#include "HostStartingChoices.h"
#include "PPDLib.h"
#include "PlatformToolkit.h"
#include "platform_test_util.h"

// libcups marks its PPD reader deprecated; it is what the tests compare with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace fs = std::filesystem;

namespace {

const std::string kFeatures = std::string(TEST_FIXTURES_DIR) + "/ppd/features.ppd";

HostCompiledPPD compile(const std::string &path) {
  CFDataRef data = nullptr;
  if (PlatformPPDCompileFile(path.c_str(), &data, nullptr) != noErr) return HostCompiledPPD();
  return HostCompiledPPD(data);
}

// libcups's options in the order of its groups, which is the pane's.
std::vector<ppd_option_t *> libcupsOptions(ppd_file_t *ppd) {
  std::vector<ppd_option_t *> all;
  for (int g = 0; g < ppd->num_groups; ++g) {
    for (int o = 0; o < ppd->groups[g].num_options; ++o) all.push_back(&ppd->groups[g].options[o]);
    for (int s = 0; s < ppd->groups[g].num_subgroups; ++s)
      for (int o = 0; o < ppd->groups[g].subgroups[s].num_options; ++o)
        all.push_back(&ppd->groups[g].subgroups[s].options[o]);
  }
  return all;
}

int markedOf(const ppd_option_t *option) {
  for (int c = 0; c < option->num_choices; ++c)
    if (option->choices[c].marked) return c;
  return -1;
}

// Expects the pane's options of file to be libcups's: each option's
// keyword, text, kind and choices; the choice shown for its defaults; and,
// with lpoptions naming another choice of every other option (a choice of
// the duplex option that libcups maps to a sides), the choice shown as
// cupsMarkOptions marks them, and as many constraints in force as
// ppdConflicts counts.
void expectLibcupsPane(const std::string &file, std::size_t *options) {
  SCOPED_TRACE(file);
  HostCompiledPPD compiled = compile(file);
  if (!compiled) return;  // the PPD tests' refused files
  ppd_file_t *ppd = ppdOpenFile(file.c_str());
  ASSERT_NE(ppd, nullptr);
  ppdLocalize(ppd);
  ppdMarkDefaults(ppd);
  HostFeatures features(compiled);
  std::vector<ppd_option_t *> all = libcupsOptions(ppd);
  ASSERT_EQ(features.options().size(), all.size());
  HostPrintChoices none;
  bool inputSlot = false;
  HostPrinter printer;
  printer.compiled = compiled;
  for (std::size_t o = 0; o < all.size(); ++o) {
    const HostFeatureOption &mine = features.options()[o];
    SCOPED_TRACE(mine.keyword);
    EXPECT_EQ(mine.keyword, all[o]->keyword);
    EXPECT_EQ(mine.text, *all[o]->text ? all[o]->text : all[o]->keyword);
    EXPECT_EQ(mine.kind, UInt32(all[o]->ui));
    ASSERT_EQ(mine.choices.size(), std::size_t(all[o]->num_choices));
    for (int c = 0; c < all[o]->num_choices; ++c) {
      EXPECT_EQ(mine.choices[std::size_t(c)].keyword, all[o]->choices[c].choice);
      EXPECT_EQ(mine.choices[std::size_t(c)].text,
                *all[o]->choices[c].text ? all[o]->choices[c].text : all[o]->choices[c].choice);
    }
    if (strcasecmp(all[o]->keyword, "PageRegion") != 0) {
      EXPECT_EQ(features.chosen(none, o), markedOf(all[o]));
    }
    // lpoptions: the choice after the default, where the pane takes it.
    if (all[o]->ui == PPD_UI_PICKMANY || all[o]->num_choices < 2) continue;
    if (strcasecmp(all[o]->keyword, "PageRegion") == 0 || strcasecmp(all[o]->keyword, "ManualFeed") == 0) continue;
    const char *choice = all[o]->choices[(std::max(markedOf(all[o]), 0) + 1) % all[o]->num_choices].choice;
    if (strcmp(choice, "Custom") == 0) continue;
    if (mine.choiceName == "sides" && hostSidesOfDuplexChoice(choice).empty()) continue;
    inputSlot = inputSlot || strcasecmp(all[o]->keyword, "InputSlot") == 0;
    printer.destination.options.push_back({all[o]->keyword, choice});
  }
  HostPrintChoices choices;
  hostStartChoices(printer, {}, {}, &choices);
  cups_option_t *marks = nullptr;
  int count = 0;
  for (const auto &option : printer.destination.options)
    count = cupsAddOption(option.first.c_str(), option.second.c_str(), count, &marks);
  cupsMarkOptions(ppd, count, marks);
  cupsFreeOptions(count, marks);
  for (std::size_t o = 0; o < all.size(); ++o) {
    SCOPED_TRACE(std::string("after lpoptions: ") + all[o]->keyword);
    // A paper source unmarks the manual feed, which libcups keeps apart.
    bool apart = inputSlot && strcasecmp(all[o]->keyword, "ManualFeed") == 0;
    if (strcasecmp(all[o]->keyword, "PageRegion") != 0 && all[o]->ui != PPD_UI_PICKMANY && !apart) {
      EXPECT_EQ(features.chosen(choices, o), markedOf(all[o]));
    }
  }
  EXPECT_EQ(features.conflicts(choices).size(), std::size_t(ppdConflicts(ppd)));
  *options += all.size();
  ppdClose(ppd);
}

TEST(HostFeatures, ThePaneOfEveryInstalledPPDIsLibcupsOwnBeforeAndAfterLpoptions) {
  platform_test::TempDir work("host_features");
  std::vector<std::string> files;
  platform_test::CollectPPDs(std::string(TEST_FIXTURES_DIR) + "/ppd", &files);
  platform_test::CollectPPDs(std::string(TEST_FIXTURES_DIR) + "/host/ppd", &files);
  platform_test::CollectPPDs(HOST_RESOURCES_DIR, &files);
  // The scheduler tests' printers, their filter filled in.
  for (const char *name : {"features", "recorder"}) {
    platform_test::WriteFilledPPD(std::string(SOURCE_DIR "/tests/cups/") + name + ".ppd.in",
                                  work.path() + "/" + name + ".ppd");
    files.push_back(work.path() + "/" + name + ".ppd");
  }
  const char *driver = "/usr/lib/cups/driver/openprinting-ppds";
  if (access(driver, X_OK) == 0) {
    std::string command = "python3 '" SOURCE_DIR "/tests/ppd/extract_ppds.py' '" + std::string(driver) + "' '" +
                          work.path() + "/openprinting' --every 330 > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    platform_test::CollectPPDs(work.path() + "/openprinting", &files);
  }
  std::size_t options = 0;
  for (const std::string &file : files) expectLibcupsPane(file, &options);
  EXPECT_GT(files.size(), 15u);
  EXPECT_GT(options, 500u);
}

// A value of an option, and what checking it gives: the value it stands
// for with the PPD's keywords, or the status that names what is wrong.
TEST(HostFeatures, AValueIsOneOfTheChoicesOrACustomValueInRangeAndAFaultIsNamed) {
  HostFeatures features(compile(kFeatures));
  ASSERT_GE(features.find("Watermark"), 0);
  const struct {
    const char *option, *value;
    const char *canonical;  // nullptr: refused with status
    HostStatus status;
  } cases[] = {
      {"MediaType", "transparency", "Transparency", HostStatus::Count},
      {"MediaType", "Glossy", nullptr, HostStatus::FeatureNoSuchChoice},
      {"MediaType", "Custom.5", nullptr, HostStatus::FeatureNotCustom},
      {"Extras", "cover,Insert", "Cover,Insert", HostStatus::Count},
      {"Extras", "Cover,Glossy", nullptr, HostStatus::FeatureNoSuchChoice},
      {"Staple", "False", "False", HostStatus::Count},
      {"PageSize", "Custom", nullptr, HostStatus::FeatureNoSuchChoice},
      {"PageSize", "Custom.500x700", "Custom.500x700", HostStatus::Count},
      {"PageSize", "Custom.8.5x11in", "Custom.612x792", HostStatus::Count},
      {"PageSize", "Custom.72x1368", "Custom.72x1368", HostStatus::Count},
      {"PageSize", "Custom.71x700", nullptr, HostStatus::FeatureCustomRange},
      {"PageSize", "Custom.500x1369", nullptr, HostStatus::FeatureCustomRange},
      {"PageSize", "Custom.wx700", nullptr, HostStatus::FeatureCustomNotNumber},
      {"PageSize", "Custom.500", nullptr, HostStatus::FeatureCustomForm},
      {"Watermark", "{Text=\"Top secret\" Darkness=0.5}", "{Text=\"Top secret\" Darkness=0.5}", HostStatus::Count},
      {"Watermark", "{Darkness=0.5 text=Hi}", "{Text=\"Hi\" Darkness=0.5}", HostStatus::Count},
      {"Watermark", "{Text=Hi}", nullptr, HostStatus::FeatureCustomMissing},
      {"Watermark", "{Text=Hi Darkness=0.5 Size=3}", nullptr, HostStatus::FeatureCustomUnknown},
      {"Watermark", "{Text=\"\" Darkness=0.5}", nullptr, HostStatus::FeatureCustomLength},
      {"Watermark", "{Text=Hi Darkness=0.95}", nullptr, HostStatus::FeatureCustomRange},
      {"Watermark", "{Text=Hi Darkness}", nullptr, HostStatus::FeatureCustomForm},
      {"Watermark", "Custom.Hi", nullptr, HostStatus::FeatureCustomForm},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.option) + "=" + c.value);
    std::string canonical;
    HostMessage why = features.check(std::size_t(features.find(c.option)), c.value, &canonical);
    if (c.canonical) {
      EXPECT_TRUE(why.empty()) << why.english();
      EXPECT_EQ(canonical, c.canonical);
    } else {
      EXPECT_EQ(why.status(), c.status) << why.english();
      EXPECT_NE(why.english().find(c.option == std::string("PageSize") || c.option == std::string("Watermark")
                                       ? std::string()
                                       : std::string(c.option)),
                std::string::npos);
    }
  }
  // The PPD's names go in under the names that carry them.
  const struct {
    const char *name, *value, *choiceName, *choiceValue;
  } named[] = {{"pagesize", "letter", "media", "Letter"},
               {"PageRegion", "A4", "media", "A4"},
               {"Duplex", "DuplexTumble", "sides", "two-sided-short-edge"},
               {"Duplex", "none", "sides", "one-sided"},
               {"inputslot", "Tray2", "InputSlot", "Tray2"},
               {"MediaType", "Labels", "MediaType", "Labels"}};
  for (const auto &n : named) {
    SCOPED_TRACE(n.name);
    std::string name, value;
    HostMessage why;
    ASSERT_TRUE(features.choiceFor(n.name, n.value, &name, &value, &why)) << why.english();
    EXPECT_EQ(name, n.choiceName);
    EXPECT_EQ(value, n.choiceValue);
  }
  std::string name, value;
  HostMessage why;
  EXPECT_FALSE(features.choiceFor("Resolution", "600dpi", &name, &value, &why));
  EXPECT_TRUE(why.empty()) << "no such option is for the caller to name";
  EXPECT_FALSE(features.choiceFor("MediaType", "Glossy", &name, &value, &why));
  EXPECT_EQ(why.english(), "MediaType has no choice \"Glossy\" (its choices: Plain, Transparency, Labels)");
}

TEST(HostFeatures, ADuplexChoiceWithoutSidesIsNoChoiceOfTheDialog) {
  platform_test::TempDir work("host_features");
  std::string text = platform_test::ReadFileBytes(kFeatures);
  std::string tumble = "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n";
  std::size_t at = text.find(tumble);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + tumble.size(), "*Duplex Booklet/Booklet: \"\"\n");
  platform_test::WriteFileBytes(work.path() + "/booklet.ppd", text);
  HostFeatures features(compile(work.path() + "/booklet.ppd"));
  std::string name, value;
  HostMessage why;
  EXPECT_FALSE(features.choiceFor("Duplex", "Booklet", &name, &value, &why));
  EXPECT_EQ(why.status(), HostStatus::FeatureNoSides);
  // Nor does a starting value give it a second name beside sides.
  HostPrinter printer;
  printer.compiled = compile(work.path() + "/booklet.ppd");
  printer.destination.options = {{"Duplex", "Booklet"}, {"MediaType", "Glossy"}};
  HostPrintChoices choices;
  hostStartChoices(printer, {}, {}, &choices);
  EXPECT_EQ(choices.value("Duplex"), "");
  EXPECT_EQ(choices.value("sides"), "one-sided");
  EXPECT_EQ(choices.value("MediaType"), "Glossy") << "the scheduler passes it over, as lp would send it";
}

std::string titleOf(ControlRef control) {
  CFStringRef title = PlatformCopyControlTitle(control);
  std::string text = platform_test::TakeUtf8(title);
  return text;
}

std::string descriptionOf(ControlRef control) {
  UInt32 size = 0;
  GetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, 0, &size, nullptr);
  std::string text(size, '\0');
  if (size) GetControlProperty(control, kHostPropertyCreator, kHostDescriptionTag, size, &size, &text[0]);
  return text;
}

// In the dialog: the pane's rows are made when it is first shown;
// Transparency with two-sided printing (a *UIConstraints pair) marks the
// Printer Features' popup and Layout's two-sided popup (a mark before their
// titles, their accessible descriptions naming the other), and Print is
// refused naming both, changing nothing; once one changes, the marks go and
// the job goes.
TEST(HostFeatures, ConflictingChoicesAreMarkedInBothPanesAndPrintWaitsForAChange) {
  platform_test::TempDir home("host_features");
  setenv("HOME", home.path().c_str(), 1);
  HostOptions options = hostDefaultOptions();
  options.pluginDir = ACCOUNTING_PLUGIN_DIR;
  options.resourcesDir = HOST_RESOURCES_DIR;
  options.ppdPath = kFeatures;
  options.ppdCacheFolder = home.path() + "/cache";
  HostApp app;
  std::string error;
  ASSERT_TRUE(app.start(options, &error)) << error;
  ASSERT_TRUE(app.openDialog(&error)) << error;
  HostDialog &dialog = *app.dialog();
  EXPECT_EQ(dialog.findControl(kHostFeaturesFirstRowID), nullptr) << "no row before the pane is shown";
  for (const char *option : {"OptionDuplexer=True", "MediaType=Transparency", "sides=two-sided-long-edge"}) {
    std::string text = option;
    dialog.choices().set(text.substr(0, text.find('=')), text.substr(text.find('=') + 1));
  }
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("features")), HostInput::Done);
  ControlRef mediaType = dialog.findControl(1006);
  ASSERT_NE(mediaType, nullptr);
  EXPECT_EQ(titleOf(mediaType), "\u26A0 Media Type");
  EXPECT_EQ(descriptionOf(mediaType), "Conflicts with Two-Sided: Long Edge");
  EXPECT_EQ(titleOf(dialog.findControl(1009)), "Staple") << "a choice in no conflict is not marked";
  EXPECT_EQ(descriptionOf(dialog.findControl(1009)), "");
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("layout")), HostInput::Done);
  ControlRef sides = dialog.findControl(kHostSidesPopupID);
  EXPECT_EQ(titleOf(sides).rfind("\u26A0 ", 0), 0u) << titleOf(sides);
  EXPECT_EQ(descriptionOf(sides), "Conflicts with Media Type: Transparency");

  ASSERT_EQ(dialog.pressPrint(), HostInput::Done);
  EXPECT_TRUE(dialog.isOpen());
  EXPECT_EQ(dialog.takePrintRefusal().english(),
            "Media Type: Transparency conflicts with Two-Sided: Long Edge: change one of them to print");
  EXPECT_EQ(dialog.choices().value("MediaType"), "Transparency");
  EXPECT_EQ(dialog.choices().value("sides"), "two-sided-long-edge");

  ASSERT_EQ(dialog.choose(kHostSidesPopupID, 1), HostInput::Done);  // one-sided
  EXPECT_EQ(descriptionOf(sides), "");
  EXPECT_EQ(titleOf(sides).find("\u26A0"), std::string::npos);
  ASSERT_EQ(dialog.pressPrint(), HostInput::Done);
  EXPECT_TRUE(dialog.printRefusal().empty());
  EXPECT_EQ(dialog.ending(), HostEnding::Printed);
  app.stop();
}

}  // namespace

#pragma GCC diagnostic pop
