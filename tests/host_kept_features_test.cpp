// What the run keeps of a compiled PPD (HostKeptFeatures): each compiled
// PPD's own options and defaults, read once while it is among the last
// four asked about and read again after, and the dialogs of a run on one
// printer sharing them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostFeatures.h"
#include "HostKeptFeatures.h"
#include "HostOptions.h"
#include "HostStartingChoices.h"
#include "PPDLib.h"
#include "platform_test_util.h"

namespace {

const std::string kFeatures = std::string(TEST_FIXTURES_DIR) + "/ppd/features.ppd";
const std::string kOrvane = std::string(TEST_FIXTURES_DIR) + "/ppd/orvane.ppd";

HostCompiledPPD compile(const std::string &path) {
  CFDataRef data = nullptr;
  if (PlatformPPDCompileFile(path.c_str(), &data, nullptr) != noErr) return HostCompiledPPD();
  return HostCompiledPPD(data);
}

std::vector<std::string> keywords(const HostFeatures &features) {
  std::vector<std::string> all;
  for (const HostFeatureOption &option : features.options()) all.push_back(option.keyword);
  return all;
}

}  // namespace

TEST(HostKeptFeatures, EachCompiledPPDGivesItsOwnOptionsReadOnceWhileKept) {
  HostCompiledPPD features = compile(kFeatures), orvane = compile(kOrvane);
  ASSERT_TRUE(features);
  ASSERT_TRUE(orvane);
  std::shared_ptr<const HostFeatures> first = hostKeptFeatures(features);
  ASSERT_TRUE(first);
  EXPECT_EQ(hostKeptFeatures(features), first) << "asked again, the same options";
  EXPECT_EQ(keywords(*first), keywords(HostFeatures(features)));
  // Another compiled PPD, another printer's options and defaults.
  std::shared_ptr<const HostFeatures> other = hostKeptFeatures(orvane);
  EXPECT_NE(other, first);
  EXPECT_EQ(keywords(*other), keywords(HostFeatures(orvane)));
  EXPECT_NE(keywords(*other), keywords(*first));
  EXPECT_EQ(hostKeptChoiceDefaults(features),
            (std::map<std::string, std::string>{{"InputSlot", "Tray1"}, {"media", "A4"}, {"sides", "one-sided"}}));
  EXPECT_EQ(hostKeptChoiceDefaults(orvane), (std::map<std::string, std::string>{{"media", "Letter"}}));
  EXPECT_EQ(hostKeptFeatures(features), first) << "still kept beside one other";
  // The same file compiled again is another compiled PPD (a printer whose
  // PPD changed gets a new one): its options are read for it.
  HostCompiledPPD again = compile(kFeatures);
  EXPECT_NE(hostKeptFeatures(again), first);
  EXPECT_EQ(keywords(*hostKeptFeatures(again)), keywords(*first));
  // Once as many others have been asked about as are kept, the first is
  // read again, the same as before.
  std::vector<HostCompiledPPD> others;
  for (std::size_t i = 0; i < kHostKeptFeatures; ++i) {
    others.push_back(compile(kOrvane));
    ASSERT_TRUE(hostKeptFeatures(others.back()));
  }
  std::shared_ptr<const HostFeatures> reread = hostKeptFeatures(features);
  EXPECT_NE(reread, first);
  EXPECT_EQ(keywords(*reread), keywords(*first));
  EXPECT_EQ(hostKeptChoiceDefaults(features).at("media"), "A4");
  // No compiled PPD, no options.
  EXPECT_TRUE(hostKeptFeatures(HostCompiledPPD())->options().empty());
  EXPECT_TRUE(hostKeptChoiceDefaults(HostCompiledPPD()).empty());
}

TEST(HostKeptFeatures, LaterDialogsOnAPrinterShareItsOptionsAndStartTheSame) {
  platform_test::TempDir home("host_kept_features");
  setenv("HOME", home.path().c_str(), 1);
  HostOptions options = hostDefaultOptions();
  options.pluginDir = ACCOUNTING_PLUGIN_DIR;
  options.resourcesDir = HOST_RESOURCES_DIR;
  options.ppdPath = kFeatures;
  options.ppdCacheFolder = home.path() + "/cache";
  options.printOptions = {{"MediaType", "transparency"}};
  HostApp app;
  std::string error;
  ASSERT_TRUE(app.start(options, &error)) << error;
  std::vector<std::string> lines;
  const HostFeatures *shared = nullptr;
  for (int dialog = 0; dialog < 3; ++dialog) {
    SCOPED_TRACE(dialog);
    ASSERT_TRUE(app.openDialog(&error)) << error;
    // The command line's option placed with the PPD's keyword, over the
    // PPD's defaults.
    EXPECT_EQ(app.dialog()->choices().value("MediaType"), "Transparency");
    EXPECT_EQ(app.dialog()->choices().value("media"), "A4");
    std::vector<std::string> shown = app.dialog()->featuresLines();
    EXPECT_FALSE(shown.empty());
    if (dialog == 0) lines = shown;
    EXPECT_EQ(shown, lines) << "every dialog shows the same";
    const HostFeatures *now = &app.dialog()->features();
    if (dialog == 0) shared = now;
    EXPECT_EQ(now, shared) << "the options are read once for the run";
    EXPECT_EQ(now, hostKeptFeatures(app.printer().compiled).get());
    ASSERT_EQ(app.dialog()->pressCancel(), HostInput::Done);
  }
  app.stop();
}

// The options are shared, and keep the constraints of the last choices
// asked about: other choices find their own, and the same choices again
// the same.
TEST(HostKeptFeatures, TheConstraintsInForceFollowTheChoicesAskedAbout) {
  HostCompiledPPD compiled = compile(kFeatures);
  ASSERT_TRUE(compiled);
  std::shared_ptr<const HostFeatures> features = hostKeptFeatures(compiled);
  HostPrintChoices conflicting, defaults, changed;
  for (HostPrintChoices *choices : {&conflicting, &changed}) {
    choices->set("OptionDuplexer", "True");
    choices->set("MediaType", "Transparency");
    choices->set("sides", "two-sided-long-edge");
  }
  changed.set("MediaType", "Plain");
  auto texts = [&](const HostPrintChoices &choices) {
    std::vector<std::string> all;
    for (const HostFeatureConflict &conflict : features->conflicts(choices))
      for (const auto &member : conflict.members) all.push_back(features->memberText(member));
    return all;
  };
  const std::vector<std::string> inForce = {"Media Type: Transparency", "Two-Sided: Long Edge"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(texts(conflicting), inForce);
    EXPECT_EQ(texts(conflicting), inForce) << "asked again";
    EXPECT_TRUE(texts(defaults).empty());
    EXPECT_TRUE(texts(changed).empty()) << "one of them changed";
    EXPECT_EQ(hostKeptFeatures(compiled)->conflicts(conflicting).size(), 1u) << "the options shared";
  }
}
