// The settings of every printer and their file: format 2 (a ticket per
// printer) written and read back, format 1 carried over with nothing lost,
// one printer's save leaving the others alone (also across processes), the
// codes typed at print time kept out, files refused by name and never
// overwritten, and failed writes that keep the old file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "HostTicketHolder.h"
#include "HostSettings.h"
#include "HostTicketFile.h"
#include "HostTicketOptions.h"
#include "HostText.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;

namespace {

using platform_test::ReadFileBytes;
using platform_test::WriteFileBytes;

// Runs HostSettings through load, commit and saved on a file in a scratch folder, then judges the
// result by the file's bytes, its stat data or a second HostSettings that loads it afresh.
// Settings text is pieced together from XML fragments, and tickets are compared as lists of
// "KEY=VALUE" strings. One fixture owns the folder, the path and the error string; the table of
// refused files and the ticket-file tests derive from it. Load comes before commit throughout,
// since load is what receives the path. The tests at the end turn to reading ticket files and to
// filling in values from a stream standing for standard input.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

// Builds one entry of an Items dictionary. The value is ready-made XML put in as it stands, so
// nothing is escaped and the type need not match it: a Type of Integer with a <string> value is
// how the table below makes a bad item.
std::string item(const std::string &key, const std::string &type, const std::string &value) {
  return "<key>" + key + "</key><dict><key>Type</key><string>" + type + "</string><key>Value</key>" + value +
         "<key>Client</key><string>c</string><key>Locked</key><false/></dict>";
}

// A format 1 file: one ticket.
std::string oneTicketFile(const std::string &items) {
  // The two closing dict tags end Items and then the top level, so a caller passes only whole
  // entries, joined without separators.
  return kHead + "<dict><key>FormatVersion</key><integer>1</integer><key>Items</key><dict>" + items +
         "</dict></dict></plist>\n";
}

// The items of a ticket as "KEY=VALUE" lines, codes in the clear.
std::vector<std::string> itemsOf(PMTicketRef ticket) {
  // The lines come in the order hostTicketItems gives, which the expected lists here take to be by
  // key: a ticket made with On before CU is expected as CU, then On.
  std::vector<std::string> lines;
  // Texts are quoted and integers are not, so an item that changed its type on the way through the
  // file fails the comparison even when its digits are the same.
  for (const HostTicketItem &entry : hostTicketItems(ticket))
    lines.push_back(entry.key + "=" + (entry.isInteger ? std::to_string(entry.intValue) : "\"" + entry.text + "\""));
  return lines;
}

class HostSettingsTest : public ::testing::Test {
protected:
  // TearDown also runs when an ASSERT ends a test early, so a write failure one test switched on
  // cannot reach the next one in the same process.
  void TearDown() override { PlatformFailFileWritesAfter(-1); }

  // The saved items of printer in a fresh load of the file.
  std::vector<std::string> reloaded(const std::string &printer) {
    // A new object has nothing in memory from the test's commits, so what it returns can only have
    // come from the file.
    HostSettings again;
    // Hides the fixture's member of the same name, so a call in the middle of a test leaves that
    // test's own error text alone.
    std::string error;
    EXPECT_TRUE(again.load(path, false, {}, &error)) << error;
    PMTicketRef ticket = again.saved(printer, &error);
    // Holds for a printer the file doesn't know as well: it gets a ticket without items, not 0,
    // and so an empty list here.
    EXPECT_NE(ticket, 0) << error;
    // The strings are copied out while the HostSettings that gave the ticket still exists.
    return itemsOf(ticket);
  }

  // Must stay above path: members are initialized in the order they are declared, and path is
  // built from this folder's name.
  platform_test::TempDir temp{"host_settings_test"};
  std::string path = temp.path() + "/settings.plist";
  std::string error;
};

TEST_F(HostSettingsTest, APrintSavesThatPrinterAloneInAPrivateFile) {
  // Two printers are saved one after the other, with different values under the same keys, so a
  // commit that wrote into the wrong printer's entry would show in either reload.
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  EXPECT_FALSE(fs::exists(path)) << "loading a missing file makes none";
  Ticket office({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.Prm", 0),
                 textOption("com.orvane.Act.jopt.UID", "hal \xC3\xA9<&>")});
  ASSERT_TRUE(settings.commit("Office", office, &error)) << error;
  Ticket other({intOption("com.orvane.Act.jopt.On", 1), intOption("com.orvane.Act.jopt.Prm", 0),
                textOption("com.orvane.Act.jopt.UID", "")});
  ASSERT_TRUE(settings.commit("Other", other, &error)) << error;

  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file-type bits that st_mode also carries. 0600 means owner only, which
  // matters because the file can hold codes.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> officeItems = {"com.orvane.Act.jopt.On=3", "com.orvane.Act.jopt.Prm=0",
                                          "com.orvane.Act.jopt.UID=\"hal \xC3\xA9<&>\""};
  EXPECT_EQ(reloaded("Office"), officeItems) << "a print to Other changed Office's settings";
  EXPECT_EQ(reloaded("Other"), itemsOf(other));
  EXPECT_TRUE(reloaded("Nobody").empty()) << "a printer never printed to has no settings";
  // No item saved above has the value 2 (they are 3, 0, 1 and 0), so the only thing this can match
  // is the format number.
  EXPECT_NE(ReadFileBytes(path).find("<integer>2</integer>"), std::string::npos) << ReadFileBytes(path);
}

// Whatever a ticket holds, the file keeps and gives back unchanged: also
// text an XML file cannot hold as it is.
TEST_F(HostSettingsTest, EveryCodeATicketHoldsIsSavedAndReadBackUnchanged) {
  // XML 1.0 has no way to write the bytes 01 and 1B or the code points U+FFFF and U+FFFE, even as
  // character references, and a parser turns a raw CR LF into a single LF. Text put into the file
  // with only the usual escaping would therefore not come back as it was.
  const std::string code = "x\x01\x1B[2J\xEF\xBF\xBF\xEF\xBF\xBE\r\n\ty";
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  // Prm is 0 so that the code is saved at all: with Prm at 1 or absent, commit leaves the codes
  // out, as the next test shows.
  Ticket ticket({intOption("com.orvane.Act.jopt.Prm", 0), textOption("com.orvane.Act.jopt.UID", code.c_str())});
  ASSERT_TRUE(settings.commit("Office", ticket, &error)) << error;
  EXPECT_EQ(reloaded("Office"),
            (std::vector<std::string>{"com.orvane.Act.jopt.Prm=0", "com.orvane.Act.jopt.UID=\"" + code + "\""}));
}

// First saves codes with Prm at 0, then commits jobs whose codes must not replace them. The
// earlier codes have to survive, not just the typed ones stay away, so both are checked.
TEST_F(HostSettingsTest, CodesTypedAtPrintTimeStayOutOfTheSavedSettings) {
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket defaults({intOption("com.orvane.Act.jopt.Prm", 0), textOption("com.orvane.Act.jopt.UID", "hal"),
                   textOption("com.orvane.Act.jopt.AID", "ops")});
  ASSERT_TRUE(settings.commit("Office", defaults, &error)) << error;

  // The two ways a job says its codes were typed: Prm at 1, or no Prm at all. A missing Prm must
  // not be read as 0.
  const struct {
    const char *what;
    std::vector<HostTicketOption> job;
  } jobs[] = {
      {"asked at print time",
       {intOption("com.orvane.Act.jopt.Prm", 1), textOption("com.orvane.Act.jopt.UID", "typed"),
        textOption("com.orvane.Act.jopt.AID", "secret")}},
      {"no prompt setting (the pane asks)",
       {textOption("com.orvane.Act.jopt.UID", "typed"), textOption("com.orvane.Act.jopt.AID", "secret")}},
  };
  // Both rows run on the same HostSettings, so the second also shows that hal and ops outlived the
  // first commit.
  for (const auto &row : jobs) {
    Ticket job(row.job);
    ASSERT_TRUE(settings.commit("Office", job, &error)) << error;
    // Searches the raw bytes, not the parsed items, so a typed code would be found wherever in the
    // file it had ended up.
    std::string file = ReadFileBytes(path);
    EXPECT_EQ(file.find("typed"), std::string::npos) << row.what << ":\n" << file;
    EXPECT_EQ(file.find("secret"), std::string::npos) << row.what << ":\n" << file;
    std::vector<std::string> saved = itemsOf(settings.saved("Office", &error));
    EXPECT_NE(std::find(saved.begin(), saved.end(), "com.orvane.Act.jopt.UID=\"hal\""), saved.end()) << row.what;
    EXPECT_NE(std::find(saved.begin(), saved.end(), "com.orvane.Act.jopt.AID=\"ops\""), saved.end()) << row.what;
    // What is in memory and what is in the file must agree; dropping the codes in only one of the
    // two would bring them back at the next start or the next save.
    EXPECT_EQ(reloaded("Office"), saved) << row.what;
  }

  // A printer without saved codes keeps none.
  Ticket job({intOption("com.orvane.Act.jopt.Prm", 1), textOption("com.orvane.Act.jopt.UID", "typed")});
  ASSERT_TRUE(settings.commit("Other", job, &error)) << error;
  // Prm itself is kept, and the UID is left out altogether: an entry with an empty text would fail
  // this comparison.
  EXPECT_EQ(reloaded("Other"), std::vector<std::string>{"com.orvane.Act.jopt.Prm=1"});
}

TEST_F(HostSettingsTest, AFileOfTheOneTicketFormatServesEveryPrinterAndLosesNothing) {
  // Carries no printer's name, which is why the one ticket has to answer for any printer asked
  // about.
  const std::string old = oneTicketFile(item("com.orvane.Act.jopt.On", "Integer", "<integer>3</integer>") +
                                        item("com.orvane.Act.jopt.UID", "String", "<string>hal</string>"));
  WriteFileBytes(path, old);
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  const std::vector<std::string> before = {"com.orvane.Act.jopt.On=3", "com.orvane.Act.jopt.UID=\"hal\""};
  EXPECT_EQ(itemsOf(settings.saved("Office", &error)), before);
  EXPECT_EQ(itemsOf(settings.saved("Other", &error)), before);
  EXPECT_EQ(ReadFileBytes(path), old) << "loading changes nothing";

  // Has no UID, unlike the old ticket, so the reload of Office below also shows that a printer's
  // own ticket stands in place of the shared one and isn't merged with it.
  Ticket changed({intOption("com.orvane.Act.jopt.On", 1), intOption("com.orvane.Act.jopt.Prm", 0)});
  ASSERT_TRUE(settings.commit("Office", changed, &error)) << error;
  // The first save turns the file into format 2. The old ticket moves under this key, as its
  // settings would otherwise be lost to the printers not yet saved.
  EXPECT_NE(ReadFileBytes(path).find("<key>EveryPrinter</key>"), std::string::npos) << ReadFileBytes(path);
  EXPECT_EQ(reloaded("Office"), itemsOf(changed));
  EXPECT_EQ(reloaded("Other"), before) << "the old ticket still serves the printers that have none";
}

TEST_F(HostSettingsTest, SavesOfTwoProcessesKeepEachOthersPrinters) {
  HostSettings first, second;
  ASSERT_TRUE(first.load(path, false, {}, &error)) << error;
  ASSERT_TRUE(second.load(path, false, {}, &error)) << error;  // loaded before the first one saves
  Ticket a({intOption("com.orvane.Act.jopt.On", 3)});
  Ticket b({intOption("com.orvane.Act.jopt.On", 2)});
  ASSERT_TRUE(first.commit("A", a, &error)) << error;
  // The second object has never seen A. A survives only if commit takes in the file as it is at
  // the time of the save, and doesn't just write out what was loaded.
  ASSERT_TRUE(second.commit("B", b, &error)) << error;
  EXPECT_EQ(reloaded("A"), itemsOf(a));
  EXPECT_EQ(reloaded("B"), itemsOf(b));
}

TEST_F(HostSettingsTest, CommandLineItemsGoOverEveryPrintersSettingsButNotIntoTheFile) {
  // CU is saved as 1 and given as 0 at the second load, so the result tells which of the two won.
  Ticket saved({intOption("com.orvane.Act.jopt.On", 3), intOption("com.orvane.Act.jopt.CU", 1)});
  {
    HostSettings settings;
    ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
    ASSERT_TRUE(settings.commit("Office", saved, &error)) << error;
  }
  const std::string file = ReadFileBytes(path);
  HostSettings settings;
  // The third argument holds the items given on the command line; they're laid over whatever
  // ticket saved returns.
  ASSERT_TRUE(settings.load(path, false, {intOption("com.orvane.Act.jopt.CU", 0)}, &error)) << error;
  EXPECT_EQ(itemsOf(settings.saved("Office", &error)),
            (std::vector<std::string>{"com.orvane.Act.jopt.CU=0", "com.orvane.Act.jopt.On=3"}));
  // A printer with no entry gets the command-line items alone, without anything of Office's.
  EXPECT_EQ(itemsOf(settings.saved("New", &error)), std::vector<std::string>{"com.orvane.Act.jopt.CU=0"});
  // Compared byte for byte: neither loading with such items nor asking for tickets may write.
  EXPECT_EQ(ReadFileBytes(path), file);
}

// A settings file that is a link is written where the link leads; what a
// killed writer left beside it goes at the next save.
TEST_F(HostSettingsTest, ALinkIsWrittenThroughAndLeftTemporaryFilesGo) {
  std::string elsewhere = temp.path() + "/real";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  std::string target = elsewhere + "/settings.plist";
  // A relative link is resolved from the folder the link is in, not from the working directory, so
  // this leads to target.
  ASSERT_EQ(symlink("real/settings.plist", path.c_str()), 0);  // leads nowhere yet
  // Two shapes of temporary name, both beside the link's target: a clean-up that looked in the
  // link's own folder would miss them.
  const std::vector<std::string> left = {target + ".tmp-Ab3dEf", target + ".tmp.4242.1"};
  for (const std::string &file : left) WriteFileBytes(file, "a code of a killed writer");
  // Begins with the settings file's name too, but isn't one of the temporary names, so the
  // clean-up must pass it by.
  WriteFileBytes(target + ".backup", "the user's own");

  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket ticket({intOption("com.orvane.Act.jopt.On", 3)});
  ASSERT_TRUE(settings.commit("Office", ticket, &error)) << error;
  struct stat info;
  // lstat looks at the link itself; stat would follow it and report a regular file either way.
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(reloaded("Office"), itemsOf(ticket));
  // Reads the target by its own name, which shows that the data went there and not only that path
  // can be loaded.
  EXPECT_NE(ReadFileBytes(target).find("com.orvane.Act.jopt.On"), std::string::npos);
  for (const std::string &file : left) EXPECT_FALSE(fs::exists(file)) << file << " was left";
  EXPECT_EQ(ReadFileBytes(target + ".backup"), "the user's own");
}

TEST_F(HostSettingsTest, TheUsersFolderIsMadeAtTheFirstSave) {
  // Neither config nor print-dialog exists yet, so more than one level has to be made.
  std::string nested = temp.path() + "/config/print-dialog/settings.plist";
  HostSettings settings;
  // The true marks the folder as the user's own. Loading succeeds although the folder is missing.
  ASSERT_TRUE(settings.load(nested, true, {}, &error)) << error;
  Ticket ticket({intOption("com.orvane.Act.jopt.On", 3)});
  ASSERT_TRUE(settings.commit("Office", ticket, &error)) << error;
  struct stat info;
  ASSERT_EQ(stat((temp.path() + "/config/print-dialog").c_str(), &info), 0);
  // Only the innermost folder's mode is checked; what mode config gets is left open here.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::exists(nested));
}

// One row of the table of refused files. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores.
struct BadFile {
  const char *name;
  std::string contents;  // "/": a folder in its place
  const char *reason;    // part of the message
};

// Takes the scratch path and the error text from the fixture and the row from the parameter
// interface, so the body below can use both.
class HostSettingsBadFile : public HostSettingsTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(HostSettingsBadFile, IsRefusedByNameAndLeftAsItWas) {
  const BadFile &row = GetParam();
  // A lone slash can't be mistaken for one of the table's file texts, so it serves as the mark for
  // a folder.
  if (row.contents == "/")
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  else
    WriteFileBytes(path, row.contents);
  HostSettings settings;
  EXPECT_FALSE(settings.load(path, false, {}, &error));
  // Position 0 means the message starts with the path, so the user sees first which file is meant.
  EXPECT_EQ(error.find(path + ": "), 0u) << "got: " << error;
  EXPECT_NE(error.find(row.reason), std::string::npos) << "got: " << error << "\nexpected: " << row.reason;
  // A folder has no bytes to read back, so only real files are compared.
  if (row.contents != "/") {
    EXPECT_EQ(ReadFileBytes(path), row.contents);
  }
}

// Ends right after the Printers key, so whatever is joined on next becomes its value: "<dict/>"
// gives a file with no printers.
const std::string kPrinters = "<key>FormatVersion</key><integer>2</integer><key>Printers</key>";

// The rows go from the outside in: what is no readable plist, then a wrong top level or version,
// then the shape of format 1, then that of format 2. The integer 4294967296 is 2^32, too big for
// 32 bits even without a sign. Reasons are matched as parts of the message, so a row may give just
// the words that set it apart. The function at the end puts the row's name into the test's name,
// so a failure tells which file it was.
INSTANTIATE_TEST_SUITE_P(
    Files, HostSettingsBadFile,
    ::testing::Values(
        BadFile{"AFolder", "/", "not a regular file"}, BadFile{"Empty", "", "not a print-settings file"},
        BadFile{"NotXML", "FormatVersion = 1;", "not a print-settings file: line 1"},
        BadFile{"Truncated", kHead + "<dict><key>FormatVersion</key>", "not a print-settings file"},
        BadFile{"TopLevelArray", kHead + "<array/></plist>", "the top level is not a dictionary"},
        BadFile{"NoVersion", kHead + "<dict><key>CFBundleName</key><string>X</string></dict></plist>",
                "no FormatVersion"},
        BadFile{"LaterVersion", kHead + "<dict><key>FormatVersion</key><integer>3</integer></dict></plist>",
                "FormatVersion 3 is not supported"},
        BadFile{"OneTicketWithoutItems", kHead + "<dict><key>FormatVersion</key><integer>1</integer></dict></plist>",
                "no Items dictionary"},
        BadFile{"OneTicketAndMore",
                kHead + "<dict><key>FormatVersion</key><integer>1</integer><key>Items</key><dict/>"
                        "<key>X</key><true/></dict></plist>",
                "unexpected keys"},
        BadFile{"ItemOfUnknownType", oneTicketFile(item("k", "Real", "<real>1.5</real>")), "unknown Type \"Real\""},
        BadFile{"IntegerOutOfRange", oneTicketFile(item("k", "Integer", "<integer>4294967296</integer>")),
                "32-bit integer"},
        BadFile{"NoPrinters", kHead + "<dict><key>FormatVersion</key><integer>2</integer></dict></plist>",
                "no Printers dictionary"},
        BadFile{"PrinterNotADictionary",
                kHead + "<dict>" + kPrinters + "<dict><key>Office</key><true/></dict></dict></plist>",
                "printer \"Office\" is not a dictionary"},
        BadFile{"PrinterWithABadItem",
                kHead + "<dict>" + kPrinters + "<dict><key>Office</key><dict>" +
                    item("k", "Integer", "<string>3</string>") + "</dict></dict></dict></plist>",
                "printer \"Office\": item \"k\" needs a 32-bit integer Value"},
        BadFile{"EveryPrinterNotADictionary",
                kHead + "<dict>" + kPrinters + "<dict/><key>EveryPrinter</key><integer>1</integer></dict></plist>",
                "EveryPrinter is not a dictionary"},
        BadFile{"PerPrinterAndMore", kHead + "<dict>" + kPrinters + "<dict/><key>Items</key><dict/></dict></plist>",
                "unexpected keys"}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return info.param.name; });

TEST_F(HostSettingsTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket good({intOption("com.orvane.Act.jopt.On", 3), textOption("com.orvane.Act.jopt.UID", "hal")});
  ASSERT_TRUE(settings.commit("Office", good, &error)) << error;
  // Taken after a good save, so there is real content that a failed write could damage.
  const std::string before = ReadFileBytes(path);

  Ticket changed({intOption("com.orvane.Act.jopt.On", 1), textOption("com.orvane.Act.jopt.UID", "changed")});
  // With 0 the very first write fails, before any byte of the new settings is stored.
  PlatformFailFileWritesAfter(0);
  EXPECT_FALSE(settings.commit("Office", changed, &error));
  // Switched off straight after the commit, so the second half of the test fails for its own
  // reason and not for this one.
  PlatformFailFileWritesAfter(-1);
  EXPECT_EQ(error.find("cannot write " + path), 0u) << "got: " << error;
  EXPECT_EQ(ReadFileBytes(path), before);
  for (const auto &entry : fs::directory_iterator(temp.path())) {
    std::string name = entry.path().filename();
    // The lock file may stay after a save; a temporary file may not, as it could hold codes.
    EXPECT_TRUE(name == "settings.plist" || name == "settings.plist.lock") << "left behind: " << name;
  }
  // In a folder that is no folder, the file is named too.
  HostSettings elsewhere;
  std::string blocked = temp.path() + "/plain-file/settings.plist";
  // Must come before plain-file is made: at this moment the folder is merely missing, which load
  // accepts. The next line puts a regular file where the folder should be, so the commit can't
  // create it.
  ASSERT_TRUE(elsewhere.load(blocked, false, {}, &error)) << error;
  WriteFileBytes(temp.path() + "/plain-file", "not a folder");
  EXPECT_FALSE(elsewhere.commit("Office", good, &error));
  EXPECT_NE(error.find(blocked), std::string::npos) << "got: " << error;
}

// The settings of a site with many printers: a file of 10,000 printers'
// entries, each the pane's seven items with codes of their longest, loads;
// a save rewrites every entry (in the writer's layout more than 16 MiB),
// and the file loads again with each printer's settings as they were.
TEST_F(HostSettingsTest, TenThousandPrintersLoadAndSaveEveryEntry) {
  const int kCount = 10000;
  // Adding 10000 and cutting off the first digit pads with zeros: 42 gives "10042" and so
  // "Printer-0042". This works for 0 to 9999, which is all the loop uses.
  auto name = [](int i) { return "Printer-" + std::to_string(10000 + i).substr(1); };
  // Pads to 64 characters: "user4321-" has 9 and gets 55 x. The printer's number is part of the
  // code, so entries swapped between printers would be noticed. The text before the padding must
  // not pass 64, or the unsigned subtraction would wrap.
  auto code = [](const char *what, int i) {
    std::string text = what + std::to_string(i) + "-";
    return text + std::string(64 - text.size(), 'x');
  };
  auto integer = [](const char *key, int value) {
    return item(key, "Integer", "<integer>" + std::to_string(value) + "</integer>");
  };
  // Opens the top level and the Printers dictionary; both are closed after the loop.
  std::string file = kHead + "<dict>" + kPrinters + "<dict>";
  for (int i = 0; i < kCount; ++i)
    file += "<key>" + name(i) + "</key><dict>" + integer("com.orvane.Act.jopt.On", 3) +
            integer("com.orvane.Act.jopt.Prm", 0) + integer("com.orvane.Act.jopt.CU", 0) +
            integer("com.orvane.Act.jopt.CA", 1) + integer("com.orvane.Act.jopt.AT", 2) +
            item("com.orvane.Act.jopt.UID", "String", "<string>" + code("user", i) + "</string>") +
            item("com.orvane.Act.jopt.AID", "String", "<string>" + code("account", i) + "</string>") + "</dict>";
  file += "</dict></dict></plist>\n";
  WriteFileBytes(path, file);

  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket changed({intOption("com.orvane.Act.jopt.On", 1), intOption("com.orvane.Act.jopt.Prm", 0)});
  // Changes one printer in the middle, so that entries on both sides of it have to be carried
  // through the rewrite.
  ASSERT_TRUE(settings.commit(name(4321), changed, &error)) << error;
  // 16 MiB is 16,777,216 bytes, so this asks for more than about 1,677 bytes per printer.
  EXPECT_GT(fs::file_size(path), 16u * 1024 * 1024) << "the rewritten file is past the size once refused";

  HostSettings again;
  ASSERT_TRUE(again.load(path, false, {}, &error)) << error;
  for (int i = 0; i < kCount; ++i) {
    PMTicketRef ticket = again.saved(name(i), &error);
    ASSERT_NE(ticket, 0) << error;
    // Listed by key, unlike the order in which the entries were written above. The changed printer
    // has just its two new items: its old codes and counts are gone, not merged in.
    std::vector<std::string> expected =
        i == 4321 ? std::vector<std::string>{"com.orvane.Act.jopt.On=1", "com.orvane.Act.jopt.Prm=0"}
                  : std::vector<std::string>{"com.orvane.Act.jopt.AID=\"" + code("account", i) + "\"",
                                             "com.orvane.Act.jopt.AT=2",
                                             "com.orvane.Act.jopt.CA=1",
                                             "com.orvane.Act.jopt.CU=0",
                                             "com.orvane.Act.jopt.On=3",
                                             "com.orvane.Act.jopt.Prm=0",
                                             "com.orvane.Act.jopt.UID=\"" + code("user", i) + "\""};
    // An ASSERT, so a fault common to all the entries is reported once and not ten thousand times.
    ASSERT_EQ(itemsOf(ticket), expected) << name(i);
  }
}

// A settings file holds at most 64 MiB: a bigger one is refused by name
// and size, unread, at the start and at a save, and left as it was; a save
// that would make a bigger one is refused and the old file kept.
TEST_F(HostSettingsTest, AFileOverTheLimitIsRefusedAndLeftAsItWas) {
  // 67,108,864 bytes. The number also appears in the expected messages, so it has to equal the
  // limit the program uses.
  const long kLimit = 64L * 1024 * 1024;
  const std::string tooLarge = "too large (more than " + std::to_string(kLimit) + " bytes)";
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket good({intOption("com.orvane.Act.jopt.On", 3), textOption("com.orvane.Act.jopt.UID", "hal")});
  ASSERT_TRUE(settings.commit("Office", good, &error)) << error;
  const std::string before = ReadFileBytes(path);

  // A save that would pass the limit: one printer's code whose every
  // character the file holds as the five of "&amp;".
  const std::string huge(static_cast<std::size_t>(kLimit / 5 + 1), '&');
  // The code has 67,108,864 / 5 + 1 = 13,421,773 characters, which take 67,108,865 bytes once
  // escaped: past the limit by one before anything else is counted. Prm at 0 is needed again, or
  // the code would be left out and the save would fit.
  Ticket big({intOption("com.orvane.Act.jopt.Prm", 0), textOption("com.orvane.Act.jopt.UID", huge.c_str())});
  EXPECT_FALSE(settings.commit("Big", big, &error));
  // The message is cut to 200 characters where it is printed, in case it ever carries the huge
  // code.
  EXPECT_EQ(error.find("cannot write " + path + ": the settings would take "), 0u) << error.substr(0, 200);
  EXPECT_NE(error.find("more than the " + std::to_string(kLimit) + " a settings file may hold; nothing is saved"),
            std::string::npos)
      << error.substr(0, 200);
  EXPECT_EQ(ReadFileBytes(path), before);

  // A file past the limit (sparse: nothing of it is read).
  ASSERT_EQ(truncate(path.c_str(), kLimit + 1), 0);
  struct stat was;
  ASSERT_EQ(stat(path.c_str(), &was), 0);
  // This object loaded the file when it was small. The refusal shows that commit looks at the file
  // again and doesn't rely on what it saw at load.
  EXPECT_FALSE(settings.commit("Office", good, &error));
  EXPECT_NE(error.find(path + ": " + tooLarge), std::string::npos) << error;
  HostSettings later;
  EXPECT_FALSE(later.load(path, false, {}, &error));
  EXPECT_EQ(error, path + ": " + tooLarge);
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_size, was.st_size);
  EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
  EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
  // Size and times alone could miss a copy moved into place; a new inode number gives it away.
  EXPECT_EQ(now.st_ino, was.st_ino) << "the file was replaced";

  // At the limit itself the size is no reason to refuse.
  ASSERT_EQ(truncate(path.c_str(), kLimit), 0);
  // Load still fails, since the file is now mostly zero bytes. What counts is the next line: the
  // reason given must not be the size.
  EXPECT_FALSE(later.load(path, false, {}, &error));
  EXPECT_EQ(error.find(tooLarge), std::string::npos) << error;
}

TEST_F(HostSettingsTest, AFileThatBecameSomethingElseIsNotOverwritten) {
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  const std::string foreign = kHead + "<array/></plist>\n";
  // Written after the load, so only the check made at the save can notice it.
  WriteFileBytes(path, foreign);
  Ticket ticket({intOption("com.orvane.Act.jopt.On", 3)});
  EXPECT_FALSE(settings.commit("Office", ticket, &error));
  EXPECT_NE(error.find(path), std::string::npos) << "got: " << error;
  EXPECT_NE(error.find("not a print-settings file"), std::string::npos) << "got: " << error;
  EXPECT_EQ(ReadFileBytes(path), foreign);
  // A false from commit doesn't mean that nothing changed: the file keeps its old content, but
  // saved already returns the new ticket, so the run goes on with it.
  EXPECT_EQ(itemsOf(settings.saved("Office", &error)), itemsOf(ticket)) << "the settings in memory are taken";
}

// Another process holds the file's lock: the save waits a few seconds,
// then gives up in one line, saving nothing and losing nothing.
TEST_F(HostSettingsTest, ASaveGivesUpOnALockHeldByAnotherProcess) {
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket good({intOption("com.orvane.Act.jopt.On", 3), textOption("com.orvane.Act.jopt.UID", "hal")});
  ASSERT_TRUE(settings.commit("Office", good, &error)) << error;
  const std::string before = ReadFileBytes(path);

  // A lock of its own open file description stands for another process's.
  int holder = open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  // Opened without O_CREAT, so this holds only because the commit above left its lock file in
  // place.
  ASSERT_GE(holder, 0);
  // flock belongs to the open file description, so even within one process this one shuts out the
  // descriptor commit opens. LOCK_NB makes the test fail at once, not hang, if something else has
  // the lock.
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  Ticket changed({intOption("com.orvane.Act.jopt.On", 1)});
  // Waits out the whole time limit, so this test takes more than five seconds.
  EXPECT_FALSE(settings.commit("Office", changed, &error));
  EXPECT_EQ(error, "cannot write " + path + ": another process has held its lock (" + path +
                       ".lock) for more than 5 seconds; nothing is saved");
  EXPECT_EQ(ReadFileBytes(path), before);
  for (const auto &entry : fs::directory_iterator(temp.path())) {
    std::string name = entry.path().filename();
    EXPECT_TRUE(name == "settings.plist" || name == "settings.plist.lock") << "left behind: " << name;
  }
  // Closing the only descriptor of that description releases the lock.
  close(holder);
  // Once the lock is free the next save goes.
  EXPECT_TRUE(settings.commit("Office", changed, &error)) << error;
  // The refused save left nothing behind that could get in the way of this one.
  EXPECT_EQ(reloaded("Office"), itemsOf(changed));
}

// A settings file of another user is theirs: it is never replaced (a new
// file in its place would lock its owner out), also when root saves it.
TEST_F(HostSettingsTest, AnotherUsersFileIsNeverReplaced) {
  HostSettings settings;
  ASSERT_TRUE(settings.load(path, false, {}, &error)) << error;
  Ticket good({intOption("com.orvane.Act.jopt.On", 3)});
  ASSERT_TRUE(settings.commit("Office", good, &error)) << error;
  const std::string before = ReadFileBytes(path);
  // The other user must differ from the one running the test: root picks 65534, anyone else picks
  // 0. In the second case the chown is expected to fail and the test is skipped.
  const uid_t other = geteuid() == 0 ? 65534 : 0;
  // A group of -1 leaves the file's group as it is.
  if (chown(path.c_str(), other, static_cast<gid_t>(-1)) != 0)
    GTEST_SKIP() << "only root can give a file to another user";
  Ticket changed({intOption("com.orvane.Act.jopt.On", 1)});
  EXPECT_FALSE(settings.commit("Office", changed, &error));
  // Only a run that may give files away gets here, so this is the case of root, whom the file's
  // mode would not have stopped.
  EXPECT_EQ(error, "will not replace " + path + ": it belongs to another user (uid " + std::to_string(other) +
                       "); nothing is saved");
  EXPECT_EQ(ReadFileBytes(path), before);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // A file written anew and moved into place would belong to whoever saved it, so the owner would
  // have changed.
  EXPECT_EQ(info.st_uid, other) << "the file is still its owner's";
}

// The user's own settings folder holds codes: a looser one is made 0700
// when the settings are loaded, and that is said; a file named with
// --settings leaves its folder alone.
TEST_F(HostSettingsTest, TheUsersFolderIsMadePrivateAndThatIsSaid) {
  const std::string folder = temp.path() + "/config/print-dialog";
  fs::create_directories(folder);
  // Set outright, because the mode create_directories leaves depends on the umask.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  HostSettings named;
  // False stands for a file named by the user. The folder is the same in both halves, so the flag
  // alone makes the difference.
  ASSERT_TRUE(named.load(folder + "/settings.plist", false, {}, &error)) << error;
  EXPECT_EQ(named.notice(), "");
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  HostSettings own;
  // There is no settings file in the folder yet; its mode is put right all the same.
  ASSERT_TRUE(own.load(folder + "/settings.plist", true, {}, &error)) << error;
  EXPECT_EQ(own.notice(), folder + ": the settings folder was open to others (mode 0755); it is now 0700");
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  HostSettings again;
  ASSERT_TRUE(again.load(folder + "/settings.plist", true, {}, &error)) << error;
  // The notice tells of a change, not of a state: a folder that is 0700 already gives an empty
  // text.
  EXPECT_EQ(again.notice(), "") << "nothing to say the second time";
}

}  // namespace

namespace {

// ---- Ticket files and values from standard input ----------------------------

std::string describeItems(const std::vector<HostTicketOption> &items) {
  std::string text;
  // A value still to come from standard input is shown as "=-", whatever its type, so that an item
  // not yet filled in can't pass for an empty text or a 0.
  for (const HostTicketOption &item : items)
    text += item.key +
            (item.fromStandardInput ? "=-"
             : item.isInteger       ? "=" + std::to_string(item.intValue)
                                    : "=\"" + item.text + "\"") +
            "\n";
  return text;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own while they use its
// folder and error text.
class TicketFileTest : public HostSettingsTest {};

TEST_F(TicketFileTest, LinesAndTheOneTicketFormatGiveTheirItemsInOrder) {
  std::string file = temp.path() + "/items";
  WriteFileBytes(file,
                 "# codes for the Office printer\n"
                 "com.orvane.Act.jopt.On=3\r\n"
                 "\n"
                 "com.orvane.Act.jopt.UID=\"a \\\"b\\\" \\\\ c\\td\"\n"
                 "com.orvane.Act.jopt.AID=-\n"
                 "negative=-2147483648\n");
  // Set outright, so that no warning about other readers comes up whatever the umask is.
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  std::vector<HostTicketOption> items;
  std::string warning;
  ASSERT_TRUE(hostReadTicketFile(file, &items, &warning, &error)) << error;
  EXPECT_EQ(describeItems(items),
            "com.orvane.Act.jopt.On=3\ncom.orvane.Act.jopt.UID=\"a \"b\" \\ c\td\"\ncom.orvane.Act.jopt.AID=-\n"
            "negative=-2147483648\n");
  EXPECT_EQ(warning, "");

  std::string plist = temp.path() + "/items.plist";
  WriteFileBytes(
      plist, oneTicketFile(item("k", "String", "<string>v</string>") + item("n", "Integer", "<integer>7</integer>")));
  ASSERT_EQ(chmod(plist.c_str(), 0644), 0);
  // Emptied so that the text expected below lists the second file's items alone.
  items.clear();
  // The same call takes both formats, so the caller doesn't say which one it has.
  ASSERT_TRUE(hostReadTicketFile(plist, &items, &warning, &error)) << error;
  EXPECT_EQ(describeItems(items), "k=\"v\"\nn=7\n");
  // A file others can read is still accepted; the caller only gets a warning to pass on.
  EXPECT_NE(warning.find(plist + " may be read by others (mode 0644)"), std::string::npos) << warning;
}

TEST_F(TicketFileTest, WhatIsNoTicketFileIsRefusedWithItsLine) {
  // A file of more than 1 MiB of valid lines is not read at all.
  std::string huge;
  while (huge.size() <= 1024 * 1024) huge += "com.orvane.Act.jopt.On=3\n";
  // The number rows stand just outside what is allowed: 2147483648 is one more than the largest
  // signed 32-bit integer. The format 2 row holds a single printer and is refused even so, as the
  // format goes by printer.
  const struct {
    std::string contents;
    const char *reason;
  } rows[] = {
      {huge, "too large (more than 1048576 bytes)"},
      {"ok=1\nno equals sign\n", "line 2: not KEY=N"},
      {"=1\n", "line 1: not KEY=N"},
      {"k=12x\n", "line 1: neither a signed 32-bit decimal number"},
      {"k=2147483648\n", "line 1: neither a signed 32-bit decimal number"},
      {"k=\"open\n", "line 1: a text without its closing quote"},
      {"k=\"a\\qb\"\n", "line 1: an unknown escape \\q"},
      {"k\x01=1\n", "line 1: a KEY with a control character"},
      {"k=\"caf\xE9\"\n", "not UTF-8 text"},
      {"<?xml version=\"1.0\"?><plist><dict><key>FormatVersion</key><integer>2</integer><key>Printers</key><dict>"
       "<key>A</key><dict/></dict></dict></plist>",
       "not a ticket file: it holds more than one ticket"},
  };
  std::string file = temp.path() + "/items";
  for (const auto &row : rows) {
    WriteFileBytes(file, row.contents);
    std::vector<HostTicketOption> items;
    std::string warning;
    EXPECT_FALSE(hostReadTicketFile(file, &items, &warning, &error)) << row.contents.substr(0, 80);
    EXPECT_EQ(error.find(file + ": "), 0u) << error;
    EXPECT_NE(error.find(row.reason), std::string::npos) << "got: " << error << "\nexpected: " << row.reason;
    // All or nothing: in the row whose second line is bad, ok=1 on the first line was good and is
    // still not handed out.
    EXPECT_TRUE(items.empty());
  }
}

TEST_F(TicketFileTest, ValuesFromStandardInputAreReadInOrderAndOnlyWhereTheScriptIsNot) {
  std::string file = temp.path() + "/items";
  WriteFileBytes(file, "from.file=-\nplain=\"x\"\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // The empty text only sets the type; the flag says that the value is still to be read. The same
  // goes for the 0 of the number below.
  HostTicketOption code = textOption("com.orvane.Act.jopt.UID", "");
  code.fromStandardInput = true;
  HostTicketOption number = intOption("com.orvane.Act.jopt.On", 0);
  number.fromStandardInput = true;
  // An option with a file name and no key stands for all the items of that file, which take its
  // place in the list.
  HostTicketOption fileItems;
  fileItems.file = file;
  const std::vector<HostTicketOption> given = {code, fileItems, number};

  // Resolving changes the list in place, so each run starts from a copy and given stays as it was.
  std::vector<HostTicketOption> items = given;
  // One line per open value, in list order: s3cret, without its CR, goes to UID, "second line" to
  // from.file and 3 to On. The item plain has its value already and uses up no line.
  std::istringstream input("s3cret\r\nsecond line\n3\n");
  std::vector<std::string> warnings;
  int status = 0;
  ASSERT_TRUE(hostResolveTicketOptions(&items, &input, &warnings, &status, &error)) << error;
  EXPECT_EQ(describeItems(items),
            "com.orvane.Act.jopt.UID=\"s3cret\"\nfrom.file=\"second line\"\nplain=\"x\"\ncom.orvane.Act.jopt.On=3\n");
  EXPECT_TRUE(warnings.empty());

  // The status tells the kinds of failure apart: 2 where the options or a value are wrong, 1 where
  // the input runs out. In the second row "one" goes to UID and nothing is left for from.file; in
  // the third, a and b are used up and On is left with "three".
  const struct {
    const char *what;
    std::istream *input;
    int status;
    const char *message;
  } rows[] = {
      {"the script is on standard input", nullptr, 2, "cannot come from standard input"},
      {"it ends too soon", new std::istringstream("one\n"), 1, "standard input ended before the value of from.file"},
      {"a number that is none", new std::istringstream("a\nb\nthree\n"), 2, "is not a signed 32-bit decimal"},
  };
  for (const auto &row : rows) {
    items = given;
    EXPECT_FALSE(hostResolveTicketOptions(&items, row.input, &warnings, &status, &error)) << row.what;
    EXPECT_EQ(status, row.status) << row.what;
    EXPECT_NE(error.find(row.message), std::string::npos) << row.what << ": " << error;
    // The rows own their streams, and deleting the null one does nothing. The checks above are
    // EXPECTs, so a failing row still gets here.
    delete row.input;
  }
}

}  // namespace
