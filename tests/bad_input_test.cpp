/*
 * bad_input_test.cpp - bad input to the host and the services: a clear
 * error, no crash, and the last good settings file never lost.
 *
 * The host cases run the built print-dialog on a copy of the built bundle
 * with one thing broken in it (its Info.plist, its executable, its nib,
 * pictures or strings), so each case differs from a working bundle in that
 * one respect.  The service cases call the platform directly.  Each row of
 * docs/BAD_INPUT.md names the test here (or the e2e script) behind it.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "Controls.h"
#include "PMPrinting.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"
#include "PrintDialogRun.h"

namespace fs = std::filesystem;

namespace {

/* ---- Scratch folders and files ------------------------------------------- */

class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = fs::temp_directory_path().string() + "/bad-input-XXXXXX";
    if (mkdtemp(&pattern[0]) != NULL) path_ = pattern;
  }
  ~ScratchFolder() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove_all(path_, ignored);
    }
  }
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

/* Replaces the first occurrence of from in the file; false when absent. */
bool replaceInFile(const std::string &path, const std::string &from, const std::string &to) {
  std::string text = readFile(path);
  size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  writeFile(path, text);
  return true;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> result;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) result.push_back(line);
  return result;
}

/* Replaces the file at path by a FIFO that nobody writes to: a reader
 * that opens it as a file waits for ever. */
bool becomeFifo(const std::string &path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  return mkfifo(path.c_str(), 0600) == 0;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

/* ---- Running print-dialog ------------------------------------------------- */

using HostRun = PrintDialogRun;

/* How the host cases run print-dialog: in folder, with args and the script
 * (a file of the folder, named with --script unless args name another),
 * under LANG=C, or the lang given, and without the XDG folders, so that
 * the user's folders are the folder's.  A run that has not ended after 50
 * seconds is killed and reported as not finished, so a hang fails the
 * test. */
PrintDialogStart inFolder(const std::string &folder, std::vector<std::string> args, const std::string &script,
                          const char *lang = "C") {
  return {
      std::move(args), script, folder, {"LANG=" + std::string(lang), "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}, 50, true};
}

std::string describe(const HostRun &run) {
  return "status " + std::to_string(run.status) + (run.signalled ? " (crashed)" : "") + "\n--- stdout\n" + run.out +
         "--- stderr\n" + run.err;
}

/* A copy of the built bundle in folder, to be broken in one respect. */
std::string copyBundle(const ScratchFolder &folder) {
  std::string copy = folder / "Accounting.plugin";
  fs::copy(ACCOUNTING_PLUGIN_DIR, copy, fs::copy_options::recursive);
  return copy;
}

/* ---- A damaged bundle: refused with a message naming what is wrong ------ */

struct BundleDamage {
  const char *name;
  std::function<bool(const std::string &bundle)> damage;
  const char *message; /* what the one error line must say */
};

class DamagedBundle : public ::testing::TestWithParam<BundleDamage> {};

TEST_P(DamagedBundle, IsRefusedWithOneLineNamingTheFault) {
  const BundleDamage &row = GetParam();
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string bundle = copyBundle(folder);
  ASSERT_TRUE(row.damage(bundle)) << "the damage could not be done to " << bundle;

  HostRun run = runPrintDialog(inFolder(folder.path(), {"--plugin", bundle}, "summary\n"));
  ASSERT_TRUE(run.finished) << "print-dialog did not end";
  EXPECT_FALSE(run.signalled) << describe(run);
  EXPECT_EQ(run.status, 1) << describe(run);
  EXPECT_EQ(run.out, "") << describe(run);
  std::vector<std::string> errLines = lines(run.err);
  ASSERT_EQ(errLines.size(), 1u) << describe(run);
  EXPECT_EQ(errLines[0].rfind("print-dialog: cannot load the plug-in " + bundle, 0), 0u) << "got: " << errLines[0];
  EXPECT_TRUE(contains(errLines[0], row.message)) << "got: " << errLines[0] << "\nexpected it to say: " << row.message;
}

const BundleDamage kBundleDamages[] = {
    {"NoInfoPlist", [](const std::string &b) { return fs::remove(b + "/Contents/Info.plist"); },
     "Contents/Info.plist: no such file"},
    {"InfoPlistNotXML",
     [](const std::string &b) {
       writeFile(b + "/Contents/Info.plist", "<plist><dict><key>CFBundleExecutable");
       return true;
     },
     "Contents/Info.plist: line"},
    {"NoExecutable", [](const std::string &b) { return fs::remove(b + "/Contents/MacOS/Accounting"); },
     "Contents/MacOS/Accounting: no executable"},
    {"ExecutableNotALibrary",
     [](const std::string &b) {
       writeFile(b + "/Contents/MacOS/Accounting", "not a shared object\n");
       return true;
     },
     "Contents/MacOS/Accounting"},
    {"NoFactorySymbol",
     [](const std::string &b) {
       return replaceInFile(b + "/Contents/Info.plist", "AccountingPluginFactory", "NoSuchFactory");
     },
     "factory function NoSuchFactory not found"},
    {"InfoPlistFifo", [](const std::string &b) { return becomeFifo(b + "/Contents/Info.plist"); },
     "Contents/Info.plist: not a regular file"},
    {"ExecutableFifo", [](const std::string &b) { return becomeFifo(b + "/Contents/MacOS/Accounting"); },
     "Contents/MacOS/Accounting: not a regular file"},
    {"WrongType",
     [](const std::string &b) {
       return replaceInFile(b + "/Contents/Info.plist", "BDB091F4-E57F-11D3-B5CC-0050E4603277",
                            "00000000-1111-2222-3333-444444444444");
     },
     "serves no factory for type BDB091F4-E57F-11D3-B5CC-0050E4603277"},
};

INSTANTIATE_TEST_SUITE_P(Bundles, DamagedBundle, ::testing::ValuesIn(kBundleDamages),
                         [](const ::testing::TestParamInfo<BundleDamage> &info) { return info.param.name; });

/* ---- Damaged resources: the dialog goes on, what cannot be done is not -- */

struct ResourceDamage {
  const char *name;
  std::function<bool(const std::string &resources)> damage;
  const char *script;
  int status;
  std::vector<std::string> outLines; /* lines the output must hold, in order */
  const char *lang = "C";            /* the run's LANG */
};

class DamagedResources : public ::testing::TestWithParam<ResourceDamage> {};

TEST_P(DamagedResources, DialogRunsAndRefusesWhatItCannotDo) {
  const ResourceDamage &row = GetParam();
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string bundle = copyBundle(folder);
  ASSERT_TRUE(row.damage(bundle + "/Contents/Resources")) << "the damage could not be done";

  HostRun run = runPrintDialog(inFolder(folder.path(), {"--plugin", bundle}, row.script, row.lang));
  ASSERT_TRUE(run.finished) << "print-dialog did not end";
  EXPECT_FALSE(run.signalled) << describe(run);
  EXPECT_EQ(run.status, row.status) << describe(run);
  std::vector<std::string> got = lines(run.out);
  size_t from = 0;
  for (const std::string &expected : row.outLines) {
    bool found = false;
    for (; from < got.size() && !found; from++) found = got[from] == expected;
    EXPECT_TRUE(found) << "expected the line: " << expected << "\n" << describe(run);
  }
}

const char *const kNib = "/Base.lproj/Accounting.nib";
const char *const kGermanNibStrings = "/German.lproj/Accounting.strings";

const ResourceDamage kResourceDamages[] = {
    /* Without the pane's window the pane is not built; the dialog is
     * usable and a pane control is simply not there. */
    {"NibWithoutPaneWindow",
     [](const std::string &r) { return replaceInFile(r + kNib, "<key>Window</key>", "<key>Other</key>"); },
     "summary\nprint\n",
     0,
     {"summary: \" Accounting\" \" Disabled\"", "print: accepted"}},
    {"NibNotANib",
     [](const std::string &r) {
       writeFile(r + kNib, "<plist version=\"1.0\"><array>");
       return true;
     },
     "summary\nprint\n",
     0,
     {"summary: \" Accounting\" \" Disabled\"", "print: accepted"}},
    {"NibMissing", [](const std::string &r) { return fs::remove(r + kNib); }, "print\n", 0, {"print: accepted"}},
    {"NibFifo", [](const std::string &r) { return becomeFifo(r + kNib); }, "print\n", 0, {"print: accepted"}},
    /* Input to the missing pane is a script error naming the control. */
    {"NibWithoutPaneWindowInput",
     [](const std::string &r) { return replaceInFile(r + kNib, "<key>Window</key>", "<key>Other</key>"); },
     "choose 100 3\n",
     2,
     {}},
    /* Without the prompt's window a press of Print that needs it is
     * refused: nothing prints without codes. */
    {"NibWithoutPromptWindow",
     [](const std::string &r) { return replaceInFile(r + kNib, "<key>Accounting</key>\n", "<key>NoPrompt</key>\n"); },
     "choose 100 3\nprint\n",
     0,
     {"print: refused"}},
    /* A code field the code looks up is missing: the default-code check
     * finds no code, says so and refuses the press. */
    {"NibWithoutUserField",
     [](const std::string &r) {
       return replaceInFile(r + kNib, "<key>ID</key><integer>302</integer>", "<key>ID</key><integer>3020</integer>");
     },
     "choose 100 3\nclick 300\ntype 304 \"ops\"\nprint\n",
     0,
     {"notice: \"Accounting\" \"Enter a default user ID and a default account ID in the Accounting pane, or "
      "choose to be asked for the codes when you print.\"",
      "print: refused"}},
    /* The picture's control is missing: nothing draws it, the rest works. */
    {"NibWithoutPicture",
     [](const std::string &r) {
       return replaceInFile(r + kNib, "<key>ID</key><integer>101</integer>", "<key>ID</key><integer>1010</integer>");
     },
     "choose 100 3\nsnapshot pane.png\nsummary\n",
     0,
     {"summary: \" Accounting\" \" Enabled\""}},
    {"PicturesMissing",
     [](const std::string &r) { return fs::remove(r + "/Accounting-On.gif") && fs::remove(r + "/Accounting-Off.gif"); },
     "choose 100 3\nsnapshot pane.png\nchoose 100 1\nsnapshot pane.png\nsummary\n",
     0,
     {"summary: \" Accounting\" \" Disabled\""}},
    {"PictureDamaged",
     [](const std::string &r) {
       writeFile(r + "/Accounting-On.gif", "GIF89a\x05");
       return true;
     },
     "choose 100 3\nsnapshot pane.png\nsummary\n",
     0,
     {"summary: \" Accounting\" \" Enabled\""}},
    {"PictureFifo",
     [](const std::string &r) { return becomeFifo(r + "/Accounting-On.gif"); },
     "choose 100 3\nsnapshot pane.png\nsummary\n",
     0,
     {"summary: \" Accounting\" \" Enabled\""}},
    /* Without the strings table every text is its key. */
    {"StringsMissing",
     [](const std::string &r) { return fs::remove(r + "/English.lproj/Localizable.strings"); },
     "summary\nchoose 100 3\nclick 300\nprint\n",
     0,
     {"summary: \" Accounting\" \" Disabled\"", "notice: \"Accounting\" \"Bad Default Codes Message\"",
      "print: refused"}},
    {"StringsFifo",
     [](const std::string &r) { return becomeFifo(r + "/English.lproj/Localizable.strings"); },
     "summary\nchoose 100 3\nclick 300\nprint\n",
     0,
     {"summary: \" Accounting\" \" Disabled\"", "notice: \"Accounting\" \"Bad Default Codes Message\"",
      "print: refused"}},
    {"StringsDamaged",
     [](const std::string &r) {
       writeFile(r + "/English.lproj/Localizable.strings", "\"Accounting\" = \"unterminated");
       return true;
     },
     "summary\nchoose 100 3\nclick 300\nprint\n",
     0,
     {"summary: \" Accounting\" \" Disabled\"", "notice: \"Accounting\" \"Bad Default Codes Message\"",
      "print: refused"}},
    /* German's table of the nib's texts broken: the pane keeps the base
     * nib's (English) words, the rest of the dialog speaks German. */
    {"NibStringsDamaged",
     [](const std::string &r) {
       writeFile(r + kGermanNibStrings, "\"Window.ORVa-100.Items.1\" = \"unterminated");
       return true;
     },
     "show 100\nshow 200\nsummary\n",
     0,
     {"control 100: popupButton visible=1 enabled=1 value=1 text=\"Off\" bounds=93,69,113,361 focus=0",
      "control 200: radioButton visible=0 enabled=1 value=0 text=\"Ask for codes when printing\" bounds=123,69,141,251 "
      "focus=0",
      "summary: \" Abrechnung\" \" Deaktiviert\""},
     "de_DE.UTF-8"},
    {"NibStringsFifo",
     [](const std::string &r) { return becomeFifo(r + kGermanNibStrings); },
     "show 100\nsummary\n",
     0,
     {"control 100: popupButton visible=1 enabled=1 value=1 text=\"Off\" bounds=93,69,113,361 focus=0",
      "summary: \" Abrechnung\" \" Deaktiviert\""},
     "de_DE.UTF-8"},
    /* A text the table lacks is the base nib's; a key of nothing is
     * passed over. */
    {"NibStringsWithoutAText",
     [](const std::string &r) {
       return replaceInFile(r + kGermanNibStrings, "\"Window.ORVa-100.Items.1\"", "\"Window.ORVa-1000.Items.1\"");
     },
     "show 100\nshow 200\n",
     0,
     {"control 100: popupButton visible=1 enabled=1 value=1 text=\"Off\" bounds=93,69,113,361 focus=0",
      "control 200: radioButton visible=0 enabled=1 value=0 text=\"Beim Drucken abfragen\" bounds=123,69,141,251 "
      "focus=0"},
     "de_DE.UTF-8"},
};

INSTANTIATE_TEST_SUITE_P(Resources, DamagedResources, ::testing::ValuesIn(kResourceDamages),
                         [](const ::testing::TestParamInfo<ResourceDamage> &info) { return info.param.name; });

/* ---- A file input that is no file: refused at once, never waited on ---- */

/* Every file the host reads whole, given as a FIFO that nobody writes to
 * (an ordinary open would wait for a writer for ever), or as the machine's
 * null device: exit 1 and one line naming it, before any dialog. */
TEST(FileInputs, AFifoOrADeviceIsRefusedWithOneLine) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  std::string fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Row {
    const char *what;
    std::vector<std::string> args;
    std::string line;
  };
  const Row rows[] = {
      {"PPD", {"--ppd", fifo}, "print-dialog: " + fifo + ": the PPD file cannot be read (not a regular file)"},
      {"settings file", {"--settings", fifo}, "print-dialog: " + fifo + ": not a regular file"},
      {"settings device", {"--settings", "/dev/null"}, "print-dialog: /dev/null: not a regular file"},
      {"ticket file", {"--ticket-file", fifo}, "print-dialog: " + fifo + ": not a regular file"},
      {"document", {"--no-settings", fifo}, "print-dialog: cannot print " + fifo + ": not a regular file"},
  };
  for (const Row &row : rows) {
    HostRun run = runPrintDialog(inFolder(folder.path(), row.args, "print\n"));
    ASSERT_TRUE(run.finished) << row.what << ": print-dialog waited on the FIFO";
    EXPECT_EQ(run.status, 1) << row.what << "\n" << describe(run);
    EXPECT_EQ(run.out, "") << row.what;
    EXPECT_EQ(lines(run.err), std::vector<std::string>{row.line}) << row.what << "\n" << describe(run);
  }
}

/* A --plugin or --ppd path that is not UTF-8 (the platform's paths are
 * UTF-8 text) is said as such, naming the path with its byte escaped. */
TEST(FileInputs, APathThatIsNotUTF8IsSaidAsSuch) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string ppd = folder / "caf\xE9.ppd";
  const std::string plugin = folder / "caf\xE9.plugin";
  fs::copy_file(std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd", ppd);
  fs::copy(ACCOUNTING_PLUGIN_DIR, plugin, fs::copy_options::recursive);
  const std::string shownFolder = folder.path();
  struct Row {
    const char *what;
    std::vector<std::string> args;
    std::string line;
  };
  const Row rows[] = {
      {"PPD",
       {"--no-settings", "--ppd", ppd},
       "print-dialog: " + shownFolder + "/caf\\xE9.ppd: the PPD's path is not UTF-8"},
      {"plug-in",
       {"--no-settings", "--plugin", plugin},
       "print-dialog: cannot load the plug-in " + shownFolder + "/caf\\xE9.plugin: the path is not UTF-8"},
  };
  for (const Row &row : rows) {
    HostRun run = runPrintDialog(inFolder(folder.path(), row.args, "summary\n"));
    ASSERT_TRUE(run.finished) << row.what;
    EXPECT_EQ(run.status, 1) << row.what << "\n" << describe(run);
    std::vector<std::string> errors = lines(run.err);
    ASSERT_FALSE(errors.empty()) << row.what;
    EXPECT_EQ(errors.back(), row.line) << row.what << "\n" << describe(run);
  }
}

/* ---- A script line over the limit --------------------------------------- */

/* A line longer than 1 MiB is a script error naming its line, found without
 * reading more than the limit (a stream without line ends, /dev/zero, ends
 * at once instead of filling memory); the line an error quotes is cut to a
 * few hundred bytes. */
TEST(ScriptLines, ALineOverTheLimitIsAScriptErrorNamingIt) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string limit = std::to_string(1024 * 1024);
  HostRun run = runPrintDialog(inFolder(folder.path(), {"--no-settings", "--script", "/dev/zero"}, ""));
  ASSERT_TRUE(run.finished) << "print-dialog read /dev/zero without end";
  EXPECT_EQ(run.status, 2) << describe(run);
  EXPECT_TRUE(contains(run.err, "print-dialog: /dev/zero: line 1: a line longer than " + limit + " bytes\n"))
      << describe(run);

  const std::string longLine(2 * 1024 * 1024, 'x');
  run = runPrintDialog(inFolder(folder.path(), {"--no-settings"}, "summary\n" + longLine + "\nsummary\n"));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 2) << describe(run);
  EXPECT_EQ(lines(run.out).size(), 1u) << "the line before it ran, none after it";
  EXPECT_TRUE(contains(run.err, ": line 2: a line longer than " + limit + " bytes\n")) << describe(run);

  // A line of exactly the limit is a line (a comment here).
  run = runPrintDialog(
      inFolder(folder.path(), {"--no-settings"}, "#" + std::string(1024 * 1024 - 1, 'x') + "\nsummary\n"));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0) << describe(run);
  EXPECT_EQ(lines(run.out).size(), 1u);

  // A bad line just under the limit is echoed cut.
  run = runPrintDialog(inFolder(folder.path(), {"--no-settings"}, "bogus" + std::string(1024 * 1024 - 10, 'y') + "\n"));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 2) << describe(run);
  std::vector<std::string> errors = lines(run.err);
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(contains(errors.back(), ": line 1: unknown command: \"bogusyyy")) << errors.back().substr(0, 300);
  EXPECT_TRUE(contains(errors.back(), "\"... (1048571 bytes)")) << errors.back().substr(0, 300);
  EXPECT_LT(errors.back().size(), 400u);
}

/* ---- The last good settings file survives every failure ----------------- */

const char *const kGoodPrint = "choose 100 3\nclick 300\ntype 302 \"hal\"\ntype 304 \"ops\"\nprint\n";

class LastGoodSettings : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    settings = folder / "settings.plist";
    HostRun first = runPrintDialog(inFolder(folder.path(), {"--settings", settings}, kGoodPrint));
    ASSERT_TRUE(first.finished);
    ASSERT_EQ(first.status, 0) << describe(first);
    good = readFile(settings);
    ASSERT_FALSE(good.empty()) << "the first run saved no settings";
  }

  /* The settings file is byte for byte the one the good run saved. */
  void expectKept(const char *after) {
    EXPECT_EQ(readFile(settings), good) << "the settings file changed after: " << after;
  }

  ScratchFolder folder;
  std::string settings;
  std::string good;
};

TEST_F(LastGoodSettings, SurvivesRunsThatFail) {
  struct FailingRun {
    const char *what;
    std::vector<std::string> args;
    const char *script;
    int status;
  };
  std::string missingPPD = folder / "missing.ppd";
  std::string notAPPD = std::string(HOST_RESOURCES_DIR) + "/Document.ps";
  std::string noBundle = folder / "NoSuch.plugin";
  const FailingRun runs[] = {
      {"a bundle that cannot be loaded", {"--plugin", noBundle}, kGoodPrint, 1},
      {"a missing PPD", {"--ppd", missingPPD}, kGoodPrint, 1},
      {"a file that is not a PPD", {"--ppd", notAPPD}, kGoodPrint, 1},
      {"a bad ticket option", {"--ticket-int", "com.orvane.Act.jopt.On=three"}, kGoodPrint, 2},
      {"a script error before the print", {}, "choose 100 1\nfrobnicate\nprint\n", 2},
      {"a script that ends inside the prompt", {}, "choose 100 3\nclick 200\nprint\n", 2},
      {"a print refused for missing codes", {}, "choose 100 3\nclick 300\nprint\n", 0},
      {"a cancelled prompt", {}, "choose 100 3\nclick 200\nprint\nclick 1001\n", 0},
      {"a cancelled dialog", {}, "choose 100 1\ncancel\n", 0},
  };
  for (const FailingRun &failing : runs) {
    std::vector<std::string> args = failing.args;
    args.push_back("--settings");
    args.push_back(settings);
    HostRun run = runPrintDialog(inFolder(folder.path(), args, failing.script));
    ASSERT_TRUE(run.finished) << failing.what << ": print-dialog did not end";
    EXPECT_FALSE(run.signalled) << failing.what << "\n" << describe(run);
    EXPECT_EQ(run.status, failing.status) << failing.what << "\n" << describe(run);
    expectKept(failing.what);
  }
}

TEST_F(LastGoodSettings, CorruptFileIsRefusedAndLeftAlone) {
  const std::string corrupt = "<?xml version=\"1.0\"?><plist><dict><key>FormatVersion</key>";
  writeFile(settings, corrupt);
  HostRun run = runPrintDialog(inFolder(folder.path(), {"--settings", settings}, kGoodPrint));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 1) << describe(run);
  EXPECT_TRUE(contains(run.err, "print-dialog: " + settings + ": not a print-settings file")) << describe(run);
  EXPECT_EQ(readFile(settings), corrupt) << "a refused settings file was overwritten";
}

/* True when files can no longer be made in folder: a folder without write
 * permission, or one made immutable where permissions do not bind (root). */
bool makeUnwritable(const std::string &folder) {
  chmod(folder.c_str(), 0555);
  std::string probe = folder + "/probe";
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0) return true;
  close(fd);
  unlink(probe.c_str());
  std::string command = "chattr +i '" + folder + "' 2>/dev/null";
  if (system(command.c_str()) != 0) return false;
  fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0600);
  if (fd < 0) return true;
  close(fd);
  unlink(probe.c_str());
  return false;
}

void makeWritable(const std::string &folder) {
  std::string command = "chattr -i '" + folder + "' 2>/dev/null";
  if (system(command.c_str()) != 0) {
    /* Not immutable, or chattr absent: the chmod below is enough. */
  }
  chmod(folder.c_str(), 0755);
}

TEST_F(LastGoodSettings, FolderThatCannotBeWrittenKeepsTheOldFileAndNamesIt) {
  std::string locked = folder / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  std::string lockedSettings = locked + "/settings.plist";
  writeFile(lockedSettings, good);
  if (!makeUnwritable(locked)) {
    makeWritable(locked);
    GTEST_SKIP() << "no way to make a folder unwritable here (root without chattr +i); the seam test of "
                    "LastGoodSettingsService covers the service";
  }
  HostRun run = runPrintDialog(inFolder(folder.path(), {"--settings", lockedSettings},
                                        "choose 100 3\nclick 300\ntype 302 \"new\"\ntype 304 \"code\"\nprint\n"));
  makeWritable(locked);
  ASSERT_TRUE(run.finished);
  EXPECT_FALSE(run.signalled) << describe(run);
  EXPECT_EQ(run.status, 1) << describe(run);
  EXPECT_TRUE(contains(run.out, "print: accepted")) << describe(run);
  std::vector<std::string> errLines = lines(run.err);
  ASSERT_FALSE(errLines.empty()) << describe(run);
  EXPECT_EQ(errLines.back().rfind("print-dialog: cannot write " + lockedSettings, 0), 0u) << "got: " << errLines.back();
  EXPECT_EQ(readFile(lockedSettings), good) << "the old settings file was not kept";
  for (const auto &entry : fs::directory_iterator(locked))
    EXPECT_EQ(entry.path().filename(), "settings.plist") << "a temporary file was left: " << entry.path();
}

/* ---- The services: ticket values of the wrong type, overlong values ------ */

PMTicketRef ticketWithCodes() {
  PMTicketRef ticket = 0;
  EXPECT_EQ(PlatformTicketCreate(&ticket), noErr);
  EXPECT_EQ(PMTicketSetSInt32(ticket, CFSTR("com.pmvendor.printingmanager"), CFSTR("com.orvane.Act.jopt.On"), 3, false),
            noErr);
  EXPECT_EQ(
      PMTicketSetCString(ticket, CFSTR("com.pmvendor.printingmanager"), CFSTR("com.orvane.Act.jopt.UID"), "hal", false),
      noErr);
  return ticket;
}

TEST(TicketValues, WrongTypeReadFailsAndLeavesTheOutputAlone) {
  PMTicketRef ticket = ticketWithCodes();
  SInt32 number = 77;
  EXPECT_NE(PMTicketGetSInt32(ticket, kPMTopLevel, kPMNodeIndexTop, CFSTR("com.orvane.Act.jopt.UID"), &number), noErr);
  EXPECT_EQ(number, 77) << "an integer read of a string item changed the output";
  char buffer[8] = "keep";
  EXPECT_NE(PMTicketGetCString(ticket, kPMTopLevel, kPMNodeIndexTop, CFSTR("com.orvane.Act.jopt.On"), sizeof buffer,
                               kCFStringEncodingUTF8, buffer),
            noErr);
  EXPECT_STREQ(buffer, "keep") << "a string read of an integer item changed the output";
  PlatformTicketRelease(ticket);
}

TEST(TicketValues, OverlongStringIsCutInsideTheBufferAtACharacterBoundary) {
  struct Case {
    std::string value;
    std::string expected; /* what an 80-byte buffer receives */
  };
  const std::string e = "\xC3\xA9"; /* two bytes */
  const Case cases[] = {
      {std::string(79, 'u'), std::string(79, 'u')},
      {std::string(80, 'u'), std::string(79, 'u')},
      {std::string(300, 'u'), std::string(79, 'u')},
      {std::string(78, 'a') + e + "bb", std::string(78, 'a')},
      {std::string(77, 'a') + e + "bb", std::string(77, 'a') + e},
  };
  PMTicketRef ticket = 0;
  ASSERT_EQ(PlatformTicketCreate(&ticket), noErr);
  for (const Case &c : cases) {
    ASSERT_EQ(PMTicketSetCString(ticket, CFSTR("c"), CFSTR("k"), c.value.c_str(), false), noErr);
    char buffer[80 + 4];
    memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(PMTicketGetCString(ticket, kPMTopLevel, kPMNodeIndexTop, CFSTR("k"), 80, kCFStringEncodingUTF8, buffer),
              noErr);
    ASSERT_NE(memchr(buffer, '\0', 80), nullptr)
        << "no NUL inside the 80 bytes for a value of " << c.value.size() << " bytes";
    EXPECT_EQ(std::string(buffer), c.expected) << "for a value of " << c.value.size() << " bytes";
    EXPECT_EQ(std::string(buffer + 80, 4), "XXXX") << "written past the buffer";
  }
  PlatformTicketRelease(ticket);
}

/* ---- The services: nibs without what the code looks up ------------------ */

TEST(NibLookups, MissingWindowAndControlGiveErrorsAndNullReferences) {
  ScratchFolder folder;
  std::string path = folder / "Small.nib";
  writeFile(path,
            "<plist version=\"1.0\"><dict><key>Windows</key><dict><key>Window</key><dict>"
            "<key>Bounds</key><array><integer>0</integer><integer>0</integer><integer>10</integer>"
            "<integer>10</integer></array><key>Controls</key><array/></dict></dict></dict></plist>");
  IBNibRef nib = NULL;
  ASSERT_EQ(PlatformCreateNibReferenceFromFile(path.c_str(), &nib), noErr);

  WindowRef window = (WindowRef)&folder; /* must become NULL */
  EXPECT_EQ(CreateWindowFromNib(nib, CFSTR("Accounting"), &window), errNibWindowNotFound);
  EXPECT_EQ(window, nullptr);

  ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Window"), &window), noErr);
  ControlID id = {0x4F525661 /* 'ORVa' */, 302};
  ControlRef control = (ControlRef)&folder;
  EXPECT_NE(GetControlByID(window, &id, &control), noErr);
  EXPECT_EQ(control, nullptr) << "a failed lookup left the reference set";
  DisposeWindow(window);
  DisposeNibReference(nib);

  IBNibRef missing = (IBNibRef)&folder;
  EXPECT_EQ(PlatformCreateNibReferenceFromFile((folder / "None.nib").c_str(), &missing), errNibFileNotFound);
  EXPECT_EQ(missing, nullptr);
}

}  // namespace
