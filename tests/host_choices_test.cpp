// A print's choices: what can be one, the PPD's defaults as libcups maps
// them, the starting values laid over one another, the command line's -o,
// and the printer's kept choices in the settings file (read back by the
// parse an earlier version runs too).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HostOptions.h"
#include "HostPrintChoices.h"
#include "HostSettings.h"
#include "HostStartingChoices.h"
#include "HostText.h"
#include "HostTicketOptions.h"
#include "PPDLib.h"
#include "platform_test_util.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Map = std::map<std::string, std::string>;

// Feeds small tables of options and choices through the dialog's choice code and compares the
// whole result each time. compiledPPD builds a PPD from short strings in a test's temporary
// folder, and its compiled form goes to hostPPDChoiceDefaults alone or, inside a HostPrinter, to
// hostStartChoices. The -o test runs in two stages: hostParseOptions gathers the raw texts and
// hostParsePrintOptions splits them into pairs. KeptChoicesTest writes a settings file through one
// HostSettings and reads it through a second, so what comes back must have passed through the
// file.
TEST(HostPrintChoices, TakesWhatTheSchedulerTakesAndRefusesTheRest) {
  // ok true means that problem() returns an empty text. The rows sit on both sides of each limit:
  // copies passes at 1 and 9999 and fails at 0 and 10000. Page ranges must rise without overlap,
  // so "2-3,3" fails because page 3 comes twice, and "4-5,1-2" because the second range goes back.
  // The bytes C3 28 are no valid UTF-8, as 28 cannot continue a sequence begun by C3.
  struct Case {
    const char *name, *value;
    bool ok;
  } cases[] = {
      {"copies", "1", true},
      {"copies", "9999", true},
      {"copies", "0", false},
      {"copies", "10000", false},
      {"copies", "2x", false},
      {"copies", "-1", false},
      {"collate", "true", true},
      {"collate", "yes", false},
      {"page-ranges", "2-3", true},
      {"page-ranges", "1,3-5,9", true},
      {"page-ranges", "3-2", false},
      {"page-ranges", "4-5,1-2", false},
      {"page-ranges", "2-3,3", false},
      {"page-ranges", "0-1", false},
      {"page-ranges", "1-", false},
      {"page-ranges", "1,,2", false},
      {"number-up", "16", true},
      {"number-up", "3", false},
      {"number-up-layout", "btrl", true},
      {"number-up-layout", "lrlr", false},
      {"orientation-requested", "3", true},
      {"orientation-requested", "6", true},
      {"orientation-requested", "7", false},
      {"sides", "two-sided-short-edge", true},
      {"sides", "duplex", false},
      {"output-order", "reverse", true},
      {"output-order", "backwards", false},
      {"page-set", "even", true},
      {"page-set", "none", false},
      {"media", "iso_a4_210x297mm", true},
      {"InputSlot", "Tray 2", true},
      {"InputSlot", "", false},
      {"InputSlot", "a\tb", false},
      {"InputSlot", "\xC3\x28", false},
      {"", "x", false},
      {"In put", "x", false},
      {"a=b", "x", false},
      {"job-name", "x", false},
      {"job-account-id", "x", false},
      {"job-accounting-user-id", "x", false},
      {"com.orvane.Act.jopt.UID", "x", false},
      {"job-hold-until", "23:00", true},
  };
  // problem() is called a second time for the message only, so a failing row shows its reason as
  // well as its pair.
  for (const Case &c : cases)
    EXPECT_EQ(HostPrintChoices::problem(c.name, c.value).empty(), c.ok)
        << c.name << "=" << c.value << ": " << HostPrintChoices::problem(c.name, c.value);
}

// start() lays down a starting value with its source, while set() stands for the user's own change
// and marks the name as touched.
TEST(HostPrintChoices, TouchedOnesButTheDocumentsAreKept) {
  HostPrintChoices choices;
  choices.start("media", "A4", HostChoiceSource::Printer);
  choices.start("InputSlot", "Tray2", HostChoiceSource::Kept);
  choices.set("sides", "two-sided-long-edge");
  choices.set("copies", "2");
  choices.set("page-ranges", "1-2");
  choices.start("number-up", "2", HostChoiceSource::CommandLine);
  // Three names were set, but copies and page-ranges belong to the one document and stay out.
  // media, InputSlot and number-up came in by start(), so they are not kept either, which leaves
  // sides alone.
  EXPECT_EQ(choices.keptOnes(), (Map{{"sides", "two-sided-long-edge"}}));
  EXPECT_TRUE(choices.touched("copies"));
  EXPECT_EQ(choices.source("InputSlot"), HostChoiceSource::Kept);
  // sides was set above, so this shows that a later start() takes the touched mark away again.
  choices.start("sides", "one-sided", HostChoiceSource::Destination);
  EXPECT_FALSE(choices.touched("sides")) << "a starting value is untouched";
}

// A PPD of the given options (each "KEYWORD DEFAULT CHOICE..."), compiled.
HostCompiledPPD compiledPPD(const std::string &folder, const std::vector<std::string> &options) {
  // The fixed header comes first; the options are appended to it below.
  std::string text =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"T.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(T)\"\n"
      "*ModelName: \"T\"\n*ShortNickName: \"T\"\n*NickName: \"T\"\n*PSVersion: \"(3010.000) 0\"\n";
  for (const std::string &option : options) {
    std::vector<std::string> words;
    std::string word;
    // A word is stored only when a space follows it, so the added space at the end flushes the
    // last one. Runs of spaces give no empty words.
    for (char c : option + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        words.push_back(word);
        word.clear();
      }
    }
    // Each option needs at least a keyword and a default, since words[0] and words[1] are read
    // unchecked. "Duplex None None DuplexTumble" becomes an OpenUI block for Duplex with
    // DefaultDuplex None and the choices None and DuplexTumble. The default is not written as a
    // choice by itself, which is why the strings name it twice.
    text += "*OpenUI *" + words[0] + ": PickOne\n*Default" + words[0] + ": " + words[1] + "\n";
    for (std::size_t i = 2; i < words.size(); ++i) text += "*" + words[0] + " " + words[i] + ": \"\"\n";
    text += "*CloseUI: *" + words[0] + "\n";
  }
  // Calls with the same folder write over the same file, so each PPD has to be compiled before the
  // next is written.
  std::string path = folder + "/test.ppd";
  platform_test::WriteFileBytes(path, text);
  CFDataRef data = nullptr;
  // A fatal assertion cannot be used in a function that returns a value, so a failed compile is
  // only recorded here. The caller has to test the result before relying on it.
  EXPECT_EQ(PlatformPPDCompileFile(path.c_str(), &data, nullptr), noErr) << text;
  return HostCompiledPPD(data);
}

TEST(HostStartingChoices, ThePPDsDefaultsAreReadAsLibcupsMapsThem) {
  platform_test::TempDir temp("host_choices_test");
  // defaults is the complete map expected, so a PPD option that is no starting choice, such as
  // Resolution, must leave it empty. The duplex rows cover several keywords and choice spellings
  // that all end as one of the three sides values.
  struct Case {
    std::vector<std::string> options;
    Map defaults;
  } cases[] = {
      {{"PageSize A4 A4 Letter", "Duplex None None DuplexNoTumble DuplexTumble"},
       {{"media", "A4"}, {"sides", "one-sided"}}},
      {{"PageSize Letter A4 Letter", "InputSlot Tray2 Tray1 Tray2"}, {{"media", "Letter"}, {"InputSlot", "Tray2"}}},
      {{"Duplex DuplexTumble None DuplexTumble"}, {{"sides", "two-sided-short-edge"}}},
      {{"JCLDuplex DuplexNoTumble False DuplexNoTumble"}, {{"sides", "two-sided-long-edge"}}},
      {{"EFDuplex False False True"}, {{"sides", "one-sided"}}},
      {{"EFDuplexing LongEdge None LongEdge"}, {{"sides", "two-sided-long-edge"}}},
      {{"KD03Duplex ShortEdge None ShortEdge"}, {{"sides", "two-sided-short-edge"}}},
      {{"KD03Duplex Top None Top Bottom"}, {{"sides", "two-sided-long-edge"}}},
      // The first of libcups's names is the duplex option; a choice it does
      // not map gives no sides.
      {{"KD03Duplex ShortEdge None ShortEdge", "Duplex None None DuplexTumble"}, {{"sides", "one-sided"}}},
      {{"EFDuplex True False True"}, {}},
      {{"Resolution 600dpi 300dpi 600dpi"}, {}},
  };
  // In the row with two duplex options, KD03Duplex stands first in the PPD with ShortEdge, yet
  // Duplex with None decides and the result is one-sided. The order in the PPD therefore does not
  // settle which one counts.
  for (const Case &c : cases) {
    HostCompiledPPD compiled = compiledPPD(temp.path(), c.options);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(hostPPDChoiceDefaults(compiled), c.defaults) << c.options[0];
  }
  // Without a compiled PPD there are no defaults, and the call must cope with that.
  EXPECT_TRUE(hostPPDChoiceDefaults(HostCompiledPPD()).empty());
}

// The order is the PPD's defaults, the destination's options, the kept choices and last the
// command line. A later value replaces an earlier one only if it is accepted.
TEST(HostStartingChoices, EachSourceGoesOverTheOneBefore) {
  platform_test::TempDir temp("host_choices_test");
  HostPrinter printer;
  printer.destination.name = "Office";
  printer.compiled = compiledPPD(temp.path(), {"PageSize Letter A4 Letter", "InputSlot Tray1 Tray1 Tray2 Tray3",
                                               "Duplex DuplexNoTumble None DuplexNoTumble", "Staple Off Off On"});
  // The server's defaults and lpoptions, as libcups merges them; the
  // printer's own attributes are no choices.
  printer.destination.options = {{"copies", "1"},    {"printer-state", "3"}, {"InputSlot", "Tray2"},
                                 {"Staple", "On"},   {"Unknown", "x"},       {"job-sheets", "none,none"},
                                 {"number-up", "2"}, {"sides", "one-sided"}};
  // copies=0 is outside 1 to 9999, so this kept value is passed over and the destination's 1
  // stands.
  Map kept = {{"InputSlot", "Tray3"}, {"number-up", "4"}, {"copies", "0"}};
  Pairs commandLine = {{"number-up", "6"}, {"fit-to-page", "true"}};
  HostPrintChoices choices;
  choices.set("media", "A3");  // what a dialog before had is gone
  hostStartChoices(printer, kept, commandLine, &choices);
  // InputSlot goes from Tray1 in the PPD to Tray2 from the destination to Tray3 from the kept
  // choices. number-up goes from 2 to 4 to 6. printer-state, job-sheets and Unknown are dropped
  // from the destination's options, while fit-to-page comes through from the command line although
  // the PPD has no such option.
  Map expected = {{"media", "Letter"}, {"InputSlot", "Tray3"}, {"sides", "one-sided"}, {"copies", "1"},
                  {"Staple", "On"},    {"number-up", "6"},     {"fit-to-page", "true"}};
  EXPECT_EQ(choices.all(), expected);
  // The source is that of the last accepted value: copies stays with Destination because the kept
  // 0 was refused, and media stays with Printer because no later layer names it.
  const std::pair<const char *, HostChoiceSource> sources[] = {
      {"media", HostChoiceSource::Printer},          {"InputSlot", HostChoiceSource::Kept},
      {"sides", HostChoiceSource::Destination},      {"copies", HostChoiceSource::Destination},
      {"Staple", HostChoiceSource::Destination},     {"number-up", HostChoiceSource::CommandLine},
      {"fit-to-page", HostChoiceSource::CommandLine}};
  for (const auto &source : sources) {
    EXPECT_EQ(choices.source(source.first), source.second) << source.first;
    EXPECT_FALSE(choices.touched(source.first)) << source.first;
  }
}

TEST(HostStartingChoices, DashOIsReadAsLpReadsIt) {
  HostOptions options = hostDefaultOptions();
  // The option text may follow -o as its own word or be joined to it, as in -omedia=A4. The count
  // of 10 passed below must match this array.
  const char *argv[] = {"print-dialog",
                        "-o",
                        "copies=2 sides=two-sided-long-edge",
                        "-omedia=A4",
                        "-o",
                        "InputSlot='Tray 2'",
                        "-o",
                        "copies=3",
                        "--title",
                        "T"};
  std::string error;
  ASSERT_TRUE(hostParseOptions(10, argv, &options, &error)) << error;
  // At this stage the texts are unsplit: quotes are still there and both copies entries remain.
  EXPECT_EQ(options.printOptionTexts, (std::vector<std::string>{"copies=2 sides=two-sided-long-edge", "media=A4",
                                                                "InputSlot='Tray 2'", "copies=3"}));
  Pairs parsed;
  ASSERT_TRUE(hostParsePrintOptions(options.printOptionTexts, &parsed, &error)) << error;
  // The later copies=3 replaces the value 2 but keeps the first place in the list. The quotes are
  // gone, and the space inside them did not split Tray 2.
  EXPECT_EQ(parsed,
            (Pairs{{"copies", "3"}, {"sides", "two-sided-long-edge"}, {"media", "A4"}, {"InputSlot", "Tray 2"}}));

  struct Bad {
    std::vector<std::string> texts;
    const char *error;
  } bad[] = {
      {{"copies=0"}, "-o \"copies=0\": copies is a whole number from 1 to 9999, not \"0\""},
      {{"media=A4 job-account-id=42"}, "-o \"job-account-id=42\": the dialog sets job-account-id itself"},
      {{"  "}, "-o needs NAME=VALUE, got: \"  \""},
  };
  // The error is compared whole. For "media=A4 job-account-id=42" it quotes only the pair at
  // fault, not the full text given to -o.
  for (const Bad &b : bad) {
    EXPECT_FALSE(hostParsePrintOptions(b.texts, &parsed, &error)) << b.texts[0];
    EXPECT_EQ(error, b.error);
  }
  HostOptions unchanged = hostDefaultOptions();
  // Here -o is the last word, so there is no text for it to take.
  const char *missing[] = {"print-dialog", "-o"};
  EXPECT_FALSE(hostParseOptions(2, missing, &unchanged, &error));
  EXPECT_EQ(error, "-o needs NAME=VALUE");
  const char *agent[] = {"print-dialog", "--agent", "-o", "copies=2"};
  EXPECT_FALSE(hostParseOptions(4, agent, &unchanged, &error));
  EXPECT_EQ(error, "--agent leaves each held job's options as its application sent them: no -o");
}

class KeptChoicesTest : public ::testing::Test {
protected:
  platform_test::TempDir temp{"host_choices_test"};
  // Members are initialised in the order they are declared, so temp must stay above path, which is
  // built from it.
  std::string path = temp.path() + "/settings.plist";
  std::string error;
};

// The items of a ticket by key, as text.
Map itemsOf(PMTicketRef ticket) {
  Map items;
  // Integers are turned into decimal text so that one map can be compared with both kinds of item:
  // the integer 3 becomes "3".
  for (const HostTicketItem &item : hostTicketItems(ticket))
    items[item.key] = item.isInteger ? std::to_string(item.intValue) : item.text;
  return items;
}

TEST_F(KeptChoicesTest, APrintersChoicesComeBackAfterAPrintToAnother) {
  PMTicketRef job = 0;
  ASSERT_EQ(PlatformTicketCreate(&job), noErr);
  ASSERT_TRUE(hostApplyTicketOptions(job, {intOption("com.orvane.Act.jopt.On", 3)}, &error)) << error;
  {
    // This object ends with the block, so the checks after it can rest only on what commit wrote
    // to path.
    HostSettings settings;
    ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
    Map office = {{"media", "A4"}, {"sides", "two-sided-long-edge"}};
    ASSERT_TRUE(settings.commit("Office", job, &error, &office)) << error;
    Map other = {{"InputSlot", "Tray2"}};
    ASSERT_TRUE(settings.commit("Other", job, &error, &other)) << error;
    // The commit for Other must leave Office's entry as it was.
    EXPECT_EQ(settings.keptChoices("Office"), office);
    // A print without choices (a held job's) leaves them as they were.
    ASSERT_TRUE(settings.commit("Office", job, &error)) << error;
  }
  HostSettings again;
  ASSERT_TRUE(again.load(path, false, {}, &error)) << error;
  EXPECT_EQ(again.keptChoices("Office"), (Map{{"media", "A4"}, {"sides", "two-sided-long-edge"}}));
  EXPECT_EQ(again.keptChoices("Other"), (Map{{"InputSlot", "Tray2"}}));
  EXPECT_TRUE(again.keptChoices("Nobody").empty());
  // The pane's ticket holds the pane's items alone.
  PMTicketRef saved = again.saved("Office", &error);
  ASSERT_NE(saved, 0) << error;
  // The kept choices share the printer's entry in the file, so this shows that saved() filters
  // them out.
  EXPECT_EQ(itemsOf(saved), (Map{{"com.orvane.Act.jopt.On", "3"}}));

  // The file is as a reader of the earlier version parses it: format 2,
  // the printer's choices items of its entry among the pane's, which that
  // reader takes into the printer's ticket as they are.
  std::map<std::string, PMTicketRef> printers;
  PMTicketRef every = 0;
  std::string reason;
  std::string bytes = platform_test::ReadFileBytes(path);
  EXPECT_NE(bytes.find("<key>FormatVersion</key>\n\t<integer>2</integer>"), std::string::npos) << bytes;
  ASSERT_TRUE(hostParseSettingsFile(bytes, &printers, &every, &reason)) << reason;
  // The size is checked first because the lookups by name below would add an empty entry for a
  // printer that is absent.
  ASSERT_EQ(printers.size(), 2u);
  // The prefix joins the names as adjacent string literals, so it has to remain a macro that
  // expands to a literal.
  EXPECT_EQ(itemsOf(printers["Office"]), (Map{{"com.orvane.Act.jopt.On", "3"},
                                              {kHostChoiceKeyPrefix "media", "A4"},
                                              {kHostChoiceKeyPrefix "sides", "two-sided-long-edge"}}));
  // The tickets that the parse put in the map are released here by the caller.
  for (auto &entry : printers) PlatformTicketRelease(entry.second);
  PlatformTicketRelease(job);
}

}  // namespace
