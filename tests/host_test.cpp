// Tests of print-dialog's pieces: the command line, quoting and concealed
// codes, the script language, the settings file, the job request, the PNG
// writer and the loading of dialog extensions.
#include <gtest/gtest.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <limits.h>
#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <cctype>
#include <sstream>

#include "CupsSubmit.h"
#include "HostJob.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "HostFiles.h"
#include "HostPlaces.h"
#include "HostSettings.h"
#include "HostPrinters.h"
#include "HostText.h"
#include "HostTicketOptions.h"
#include "PlatformHost.h"
#include "PlugInLoader.h"
#include "PrintDialogRun.h"
#include "PlatformToolkit.h"
#include "ScriptCommands.h"
#include "ScriptParser.h"
#include "Snapshot.h"

namespace {

std::string hostFixture(const std::string &relative) { return std::string(TEST_FIXTURES_DIR) + "/host/" + relative; }

// A scratch folder of its own for each test, removed afterwards.
class ScratchFolder {
public:
  // mkdtemp writes the folder's name over the six X's, so the pattern is a local array and not a
  // string literal. The folder gets mode 0700 and a name not in use, so tests running at the same
  // time do not meet.
  ScratchFolder() {
    char pattern[] = "/tmp/host_test.XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ScratchFolder() {
    // Gives the owner access back first, since a test may have taken it away and rm could then not
    // empty the folder. The path comes from the fixed pattern, so it holds no quote that would end
    // the '...' of the command. A failed removal is printed and does not fail the test.
    chmod(path_.c_str(), 0700);
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", path_.c_str());
  }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// ---- The command line ---------------------------------------------------

struct OptionsCase {
  std::vector<const char *> args;
  bool ok;
  const char *errorPart;  // for the refused rows: part of the message
};

class HostOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(HostOptionsTest, ParsesOrRefuses) {
  const OptionsCase &row = GetParam();
  std::vector<const char *> argv = {"print-dialog"};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  HostOptions options = hostDefaultOptions();
  // A copy from before the parse, to show that a refusal leaves the options alone. It matters for
  // a row such as --ppd a --ppd b, where a first value was read before the second one is refused.
  HostOptions before = options;
  std::string error;
  bool ok = hostParseOptions(static_cast<int>(argv.size()), argv.data(), &options, &error);
  EXPECT_EQ(ok, row.ok) << "error: " << error;
  if (!row.ok) {
    EXPECT_NE(error.find(row.errorPart), std::string::npos)
        << "got \"" << error << "\", expected it to hold \"" << row.errorPart << "\"";
    EXPECT_EQ(options.ppdPath, before.ppdPath) << "a refused command line changes nothing";
    EXPECT_TRUE(options.ticketItems.empty());
  }
}

// Some rows sit at the limits: -2147483648 is the lowest 32-bit number and is taken, 2147483648 is
// one above the highest and is refused. A ticket key ends at the first '=', so "k=a=b" has the
// value "a=b". A value may follow its option as the next argument or after '='.
INSTANTIATE_TEST_SUITE_P(
    Table, HostOptionsTest,
    ::testing::Values(
        OptionsCase{{}, true, ""}, OptionsCase{{"--ppd", "x.ppd", "--script", "s"}, true, ""},
        OptionsCase{{"--ppd=x.ppd", "--settings=s.plist"}, true, ""},
        OptionsCase{{"--ticket-int", "k=-2147483648", "--ticket-string", "k=a=b"}, true, ""},
        OptionsCase{{"--ticket-string", "k="}, true, ""}, OptionsCase{{"--gui", "--cups", "q"}, true, ""},
        OptionsCase{{"--printer", "Office/draft", "--no-settings", "--list-printers"}, true, ""},
        OptionsCase{{"--printer", "a", "--cups", "b"}, false, "--printer (or --cups) given twice"},
        OptionsCase{{"--no-settings", "--no-settings"}, false, "--no-settings given twice"},
        OptionsCase{{"--settings", "s", "--no-settings"}, false, "--settings and --no-settings exclude each other"},
        OptionsCase{{"--bogus"}, false, "unknown option: --bogus"},
        OptionsCase{{"--ppd"}, false, "--ppd needs a value"}, OptionsCase{{"--ppd="}, false, "--ppd needs a value"},
        OptionsCase{{"--ppd", "a", "--ppd", "b"}, false, "--ppd given twice"},
        OptionsCase{{"--ticket-int", "k=12x"}, false, "signed 32-bit"},
        OptionsCase{{"--ticket-int", "k=2147483648"}, false, "signed 32-bit"},
        OptionsCase{{"--ticket-int", "k="}, false, "signed 32-bit"},
        OptionsCase{{"--ticket-int", "=1"}, false, "KEY=N"}, OptionsCase{{"--ticket-string", "k"}, false, "KEY=TEXT"},
        OptionsCase{{"--script", "s", "--gui"}, false, "exclude each other"},
        OptionsCase{{"--title", "a", "--title", "b"}, false, "--title given twice"},
        OptionsCase{{"--title"}, false, "--title needs a value"},
        OptionsCase{{"--ticket-string", "k=a\xFF"}, false, "not UTF-8"},
        OptionsCase{{"--ticket-int", "k\xFF=1"}, false, "not UTF-8"},
        OptionsCase{{"--ticket-string", "k\x1B[2J=x"}, false, "without control characters"},
        OptionsCase{{"--gui", "report.pdf"}, true, ""}, OptionsCase{{"--version"}, true, ""},
        OptionsCase{{"--version", "--version"}, false, "--version given twice"},
        OptionsCase{{"-x"}, false, "unexpected argument: -x"}, OptionsCase{{"-"}, false, "unexpected argument: -"},
        OptionsCase{{"--hold-jobs", "Office/draft"}, true, ""}, OptionsCase{{"--no-hold-jobs=Office"}, true, ""},
        OptionsCase{{"--hold-jobs"}, false, "--hold-jobs needs a value"},
        OptionsCase{{"--no-hold-jobs", "a", "--no-hold-jobs", "b"}, false, "--no-hold-jobs given twice"},
        OptionsCase{{"--hold-jobs", "a", "--no-hold-jobs", "a"}, false, "--hold-jobs and --no-hold-jobs exclude"},
        OptionsCase{{""}, false, "an empty argument"}),
    // The row's number and its first argument, in letters and digits.
    [](const ::testing::TestParamInfo<OptionsCase> &info) {
      // googletest wants each name unique and made of letters, digits and underscores. The index
      // makes it unique; the argument is there for the reader, cut at 24 characters. Row 2,
      // "--ppd=x.ppd", becomes "Row2_ppdxppd", and row 0, without arguments, is "Row0". The cast
      // to unsigned char is needed because isalnum is undefined for a negative char, which a byte
      // above 0x7F can be.
      std::string first;
      for (const char *c = info.param.args.empty() ? "" : info.param.args[0]; *c && first.size() < 24; c++)
        if (std::isalnum(static_cast<unsigned char>(*c))) first += *c;
      return "Row" + std::to_string(info.index) + (first.empty() ? "" : "_" + first);
    });

// The options of the command line print-dialog ARGS, parsed over the
// defaults; a refusal fails the test.
HostOptions parsedOptions(const std::vector<const char *> &args) {
  std::vector<const char *> argv = {"print-dialog"};
  argv.insert(argv.end(), args.begin(), args.end());
  HostOptions options = hostDefaultOptions();
  std::string error;
  // An ASSERT cannot stand here, as it returns without a value; after a refusal the caller still
  // gets options and goes on, with the failure recorded.
  EXPECT_TRUE(hostParseOptions(int(argv.size()), argv.data(), &options, &error)) << error;
  return options;
}

// The documents: every argument that is no option, --document FILE, and
// everything after "--", in order; a file manager passes them so.
TEST(HostOptions, DocumentsAreTheArgumentsInOrder) {
  // "Report" is the value of --title and so no document, while the value of --document and the
  // bare arguments go to one list. The "--" itself is dropped; behind it even "--gui" and "-" are
  // file names, though a "-" before it is refused.
  const char *argv[] = {"print-dialog", "a.pdf", "--title", "Report", "--document",
                        "b.ps",         "c.txt", "--",      "--gui",  "-"};
  HostOptions options = hostDefaultOptions();
  std::string error;
  ASSERT_TRUE(hostParseOptions(10, argv, &options, &error)) << error;
  EXPECT_EQ(options.documents, (std::vector<std::string>{"a.pdf", "b.ps", "c.txt", "--gui", "-"}));
  EXPECT_EQ(options.title, "Report");
  EXPECT_FALSE(options.gui) << "after \"--\" nothing is an option";
}

// The third item has its value after '=': the first '=' ends "--ticket-int", the next ends the key
// "x", and "-7" is left as the number. In the second item the key ends at the first '=' as well,
// so its text keeps the blank and the later '='.
TEST(HostOptions, KeepsTicketItemsInOrderWithTheirTypes) {
  const char *argv[] = {"print-dialog",
                        "--ticket-int",
                        "com.orvane.Act.jopt.On=3",
                        "--ticket-string",
                        "com.orvane.Act.jopt.UID=a b=c",
                        "--ticket-int=x=-7"};
  HostOptions options = hostDefaultOptions();
  std::string error;
  ASSERT_TRUE(hostParseOptions(6, argv, &options, &error)) << error;
  ASSERT_EQ(options.ticketItems.size(), 3u);
  EXPECT_EQ(options.ticketItems[0].key, "com.orvane.Act.jopt.On");
  EXPECT_TRUE(options.ticketItems[0].isInteger);
  EXPECT_EQ(options.ticketItems[0].intValue, 3);
  EXPECT_EQ(options.ticketItems[1].key, "com.orvane.Act.jopt.UID");
  EXPECT_FALSE(options.ticketItems[1].isInteger);
  EXPECT_EQ(options.ticketItems[1].text, "a b=c");
  EXPECT_EQ(options.ticketItems[2].key, "x");
  EXPECT_EQ(options.ticketItems[2].intValue, -7);
}

// This is the state before a command line is parsed. Parsing even an empty one turns CUPS on and
// sets a settings path, as TheCommandLineChoosesThePrintersAndTheSettingsFile shows, so the bare
// defaults are for tests that want neither.
TEST(HostOptions, DefaultsNameTheBuiltBundleAndTheExamplePrinterWithoutCupsOrSettings) {
  HostOptions options = hostDefaultOptions();
  EXPECT_EQ(options.pluginDir, ACCOUNTING_PLUGIN_DIR);
  EXPECT_EQ(hostExamplePPD(options), std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd");
  EXPECT_TRUE(options.ppdPath.empty());
  EXPECT_FALSE(options.useCups);
  EXPECT_TRUE(options.settingsPath.empty());
}

// ---- Where the extension and the resources are ---------------------------

// Sets or unsets environment variables for one scope.
class ScopedVariables {
public:
  // Keeps the value from before the scope at the first call for a name, and later calls for that
  // name leave the saved one alone; otherwise a second call would save what the first one had set.
  // A null value unsets the variable.
  void set(const char *name, const char *value) {
    if (saved_.find(name) == saved_.end()) {
      const char *old = std::getenv(name);
      // The flag tells a variable that was unset from one that was set to nothing, which the
      // destructor must put back differently. The text is copied, because the pointer from getenv
      // may not outlive the setenv below.
      saved_[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Runs also when an ASSERT leaves the test early, so later tests in the same process see the
  // environment they started with.
  ~ScopedVariables() {
    for (const auto &entry : saved_) {
      if (entry.second.first)
        setenv(entry.first.c_str(), entry.second.second.c_str(), 1);
      else
        unsetenv(entry.first.c_str());
    }
  }

private:
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

// The programs of the build tree have its places compiled in, whatever the
// user's extension folder holds.
TEST(HostPlaces, TheBuildTreeHasTheBuiltBundleAndTheSourceResources) {
  ScratchFolder scratch;
  ScopedVariables variables;
  variables.set("XDG_DATA_HOME", scratch.path().c_str());
  ASSERT_EQ(mkdir(scratch.file("print-dialog").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(scratch.file("print-dialog/Extensions").c_str(), 0700), 0);
  // A bundle where an installed program would look first, as
  // AnInstalledProgramFindsItsPlacesBesideItself shows. It is there to be passed over: without it
  // the test would hold even if the user's folder were consulted. mkdir makes one level at a time,
  // hence the three calls.
  ASSERT_EQ(mkdir(scratch.file("print-dialog/Extensions/Accounting.plugin").c_str(), 0700), 0);
  ASSERT_NE(hostBuildTree(), nullptr);
  HostPlaces places = hostPlaces();
  EXPECT_EQ(places.pluginDir, ACCOUNTING_PLUGIN_DIR);
  EXPECT_EQ(places.resourcesDir, HOST_RESOURCES_DIR);
  EXPECT_EQ(defaultDocumentPath(), std::string(HOST_RESOURCES_DIR) + "/Document.ps");
}

TEST(HostPlaces, TheExecutableFolderIsThisProgramsOwn) {
  std::string folder = hostExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder[0], '/');
  struct stat info;
  EXPECT_EQ(stat((folder + "/host_test").c_str(), &info), 0) << folder;
}

// An installed print-dialog: the extension in the user's folder when a
// folder of that name is there, else the system's beside the program; the
// resources beside the program.
TEST(HostPlaces, AnInstalledProgramFindsItsPlacesBesideItself) {
  ScratchFolder scratch;
  ScopedVariables variables;
  std::string prefix = scratch.file("usr"), data = scratch.file("data");
  for (const std::string &folder : {prefix, prefix + "/bin", data, data + "/print-dialog"})
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
  std::string user = data + "/print-dialog/Extensions";
  std::string system = prefix + "/lib/print-dialog/Extensions/Accounting.plugin";
  const struct {
    const char *what;
    const char *dataHome;    // XDG_DATA_HOME; nullptr unset (HOME is data's parent)
    const char *userBundle;  // what is at user/Accounting.plugin: "folder", "file" or nothing
    std::string plugin;
  } rows[] = {
      {"no user extension", data.c_str(), nullptr, system},
      {"a user extension", data.c_str(), "folder", user + "/Accounting.plugin"},
      {"a file of that name", data.c_str(), "file", system},
      {"XDG_DATA_HOME relative", "relative/data", "folder", system},
      {"XDG_DATA_HOME unset", nullptr, "folder", system},
  };
  // With XDG_DATA_HOME unset the user's folder is looked for under HOME, and this one has no
  // .local/share. So the last row gets the system's bundle although a user bundle lies in the data
  // folder.
  variables.set("HOME", scratch.path().c_str());
  for (const auto &row : rows) {
    std::string bundle = user + "/Accounting.plugin";
    // Each row starts from an empty user folder, as a bundle left from the row before would decide
    // this one. The folder itself is there in each row, so its presence alone must not be enough.
    ASSERT_EQ(std::system(("rm -rf '" + user + "'").c_str()), 0);
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    std::string kind = row.userBundle ? row.userBundle : "";
    if (kind == "folder") {
      ASSERT_EQ(mkdir(bundle.c_str(), 0700), 0);
    } else if (kind == "file") {
      std::ofstream(bundle) << "not a bundle";
    }
    variables.set("XDG_DATA_HOME", row.dataHome);
    // "/usr/bin/.." and "/usr/bin/../lib" come out as plain paths.
    for (const std::string &folder : {prefix + "/bin", prefix + "/bin/"}) {
      HostPlaces places = hostInstalledPlaces(folder);
      EXPECT_EQ(places.pluginDir, row.plugin) << row.what;
      EXPECT_EQ(places.resourcesDir, prefix + "/share/print-dialog") << row.what;
    }
  }
  // Without XDG_DATA_HOME the user's folder is ~/.local/share/print-dialog.
  variables.set("XDG_DATA_HOME", nullptr);
  std::string home = scratch.file("home");
  variables.set("HOME", home.c_str());
  EXPECT_EQ(hostUserExtensionsFolder(), home + "/.local/share/print-dialog/Extensions");
  std::string homeUser = home + "/.local/share/print-dialog/Extensions/Accounting.plugin";
  ASSERT_EQ(std::system(("mkdir -p '" + homeUser + "'").c_str()), 0);
  EXPECT_EQ(hostInstalledPlaces(prefix + "/bin").pluginDir, homeUser);
  EXPECT_EQ(hostSystemExtensionsFolder("/usr/bin"), "/usr/lib/print-dialog/Extensions");
}

// Where a person's command line takes the printers and the settings from.
TEST(HostOptions, TheCommandLineChoosesThePrintersAndTheSettingsFile) {
  const char *savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char *savedHome = std::getenv("HOME");
  // The texts are copied before the first setenv, which may invalidate what getenv returned.
  // Afterwards savedConfig and savedHome serve as flags alone: null means that the variable was
  // unset and has to be unset again.
  std::string restore = savedConfig ? savedConfig : "", restoreHome = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/home/u/conf", 1);
  // A PPD given alone turns CUPS off, and a printer named beside it turns it on again. --settings
  // and --no-settings both take the place of the user's own file, so userFolder is false for them.
  const struct {
    std::vector<const char *> args;
    bool useCups;
    const char *printer, *settings;
    bool userFolder;
  } rows[] = {
      {{}, true, "", "/home/u/conf/print-dialog/settings.plist", true},
      {{"--printer", "Office/draft"}, true, "Office/draft", "/home/u/conf/print-dialog/settings.plist", true},
      {{"--cups", "Office"}, true, "Office", "/home/u/conf/print-dialog/settings.plist", true},
      {{"--ppd", "x.ppd"}, false, "", "/home/u/conf/print-dialog/settings.plist", true},
      {{"--ppd", "x.ppd", "--printer", "Office"}, true, "Office", "/home/u/conf/print-dialog/settings.plist", true},
      {{"--settings", "s.plist"}, true, "", "s.plist", false},
      {{"--no-settings"}, true, "", "", false},
  };
  for (const auto &row : rows) {
    HostOptions options = parsedOptions(row.args);
    std::string what = row.args.empty() ? "no options" : row.args[0];
    EXPECT_EQ(options.useCups, row.useCups) << what;
    EXPECT_EQ(options.printer, row.printer) << what;
    EXPECT_EQ(options.settingsPath, row.settings) << what;
    EXPECT_EQ(options.settingsInUserFolder, row.userFolder) << what;
  }
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say.
  setenv("XDG_CONFIG_HOME", "relative/conf", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(hostConfigFolder(), "/home/u/.config/print-dialog");
  if (savedConfig)
    setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  if (savedHome)
    setenv("HOME", restoreHome.c_str(), 1);
  else
    unsetenv("HOME");
}

// ---- Quoting and concealed codes ---------------------------------------

TEST(HostText, QuotesWithTheThreeEscapes) {
  const struct {
    const char *text, *quoted;
  } rows[] = {{"", "\"\""},
              {"plain", "\"plain\""},
              {"say \"hi\"", "\"say \\\"hi\\\"\""},
              {"back\\slash", "\"back\\\\slash\""},
              {"two\nlines", "\"two\\nlines\""},
              {"tab\tstays", "\"tab\tstays\""},
              {"\xC3\xA9t\xC3\xA9", "\"\xC3\xA9t\xC3\xA9\""},
              // Nothing that could command a terminal goes out raw.
              {"clear\x1B[2J", "\"clear\\e[2J\""},
              {"back\rover", "\"back\\rover\""},
              {"bell\x07 del\x7F", "\"bell\\x07 del\\x7F\""},
              {"latin-1 caf\xE9", "\"latin-1 caf\\xE9\""},
              {"c1 \xC2\x9B", "\"c1 \\u009B\""},
              {"cut \xE2\x82", "\"cut \\xE2\\x82\""},
              {"\xEF\xBF\xBF kept", "\"\xEF\xBF\xBF kept\""}};
  for (const auto &row : rows) EXPECT_EQ(hostQuote(row.text), row.quoted) << "for " << row.text;
}

TEST(HostText, AQuoteOfInputIsCutAtACharacterBoundary) {
  EXPECT_EQ(hostQuoteCut("short"), "\"short\"");
  EXPECT_EQ(hostQuoteCut(std::string(kHostEchoBytes, 'a')), "\"" + std::string(kHostEchoBytes, 'a') + "\"");
  // The limit counts bytes of the input, and the number behind the dots is the length of the whole
  // input: 3 of 6 are kept here.
  EXPECT_EQ(hostQuoteCut("abcdef", 3), "\"abc\"... (6 bytes)");
  // A character is never cut in two: "é" is two bytes.
  EXPECT_EQ(hostQuoteCut("ab\xC3\xA9"
                         "cd",
                         3),
            "\"ab\"... (6 bytes)");
  // Two bytes are kept and each becomes two characters, so the limit applies before escaping and
  // an escape is not cut in half.
  EXPECT_EQ(hostQuoteCut("\x1B\x1B\x1B\x1B", 2), "\"\\e\\e\"... (4 bytes)");
}

// Every line on standard error is escaped whole, so a path or a name from
// outside cannot command the terminal, whichever message quotes it.
TEST(HostOutput, AnErrorLineNeverWritesWhatCouldCommandATerminal) {
  const struct {
    std::string message, line;
  } rows[] = {
      {"cannot read the script /tmp/a\x1B]0;PWNED\x07\x1B[2J: No such file or directory",
       "print-dialog: cannot read the script /tmp/a\\e]0;PWNED\\x07\\e[2J: No such file or directory\n"},
      {"cannot write /tmp/b\r\n: Permission denied", "print-dialog: cannot write /tmp/b\\r\\n: Permission denied\n"},
      {"no printer \"x\" on the print server /s\xC2\x9B"
       "2J (it has A\x7F)",
       "print-dialog: no printer \"x\" on the print server /s\\u009B2J (it has A\\x7F)\n"},
      {"latin-1 caf\xE9", "print-dialog: latin-1 caf\\xE9\n"},
  };
  for (const auto &row : rows) {
    // HostOutput takes both streams from its caller, so temporary files stand for standard output
    // and standard error, and the test reads back what was written.
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    ASSERT_TRUE(out && err);
    HostOutput output(out, err);
    output.error(row.message);
    output.scriptError("s\x1B", 3, row.message);
    std::rewind(err);
    std::string written;
    for (int c; (c = std::fgetc(err)) != EOF;) written += static_cast<char>(c);
    std::fclose(out);
    std::fclose(err);
    // Both calls share the text after "print-dialog: ", so the second line is built from the
    // row's: that prefix is cut off and the new one, with the escaped script name and the line
    // number, put in front. The comparison below therefore also checks the order of the two lines
    // and that nothing else was written.
    std::string scriptLine = "print-dialog: s\\e: line 3: " + row.line.substr(std::strlen("print-dialog: "));
    EXPECT_EQ(written, row.line + scriptLine);
  }
}

// Text from outside shown in the window: plain, with every control made
// visible, cut to its length.
TEST(HostText, OutsideTextShowsControlsAndIsCut) {
  // ASCII controls become the picture at U+2400 plus their code: ESC, 0x1B, is U+241B, bytes E2 90
  // 9B; DEL has its own at U+2421. C1 controls and the marks that turn the direction of text
  // become U+FFFD. A lone byte E9 is taken as Latin-1 and comes out as "é". Markup stays as it is,
  // letter for letter.
  const struct {
    std::string text;
    std::size_t maxChars;
    std::string shown;
  } rows[] = {
      {"Office", 64, "Office"},
      {"<b>x</b><img src=\"file:///etc/passwd\">", 64, "<b>x</b><img src=\"file:///etc/passwd\">"},
      {"a\x1B[2Jb", 64, "a\xE2\x90\x9B[2Jb"},
      {"two\nlines\ttab", 64, "two\xE2\x90\x8Alines\xE2\x90\x89tab"},
      {"del\x7F", 64, "del\xE2\x90\xA1"},
      {"c1\xC2\x9B", 64, "c1\xEF\xBF\xBD"},
      {"rtl\xE2\x80\xAEtxt.exe", 64, "rtl\xEF\xBF\xBDtxt.exe"},
      {"isolate\xE2\x81\xA6x", 64, "isolate\xEF\xBF\xBDx"},
      {"caf\xE9", 64, "caf\xC3\xA9"},
      {"abcdef", 3, "abc\xE2\x80\xA6"},
      {"abc", 3, "abc"},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
  };
  for (const auto &row : rows) EXPECT_EQ(hostOutsideText(row.text, row.maxChars), row.shown) << "for " << row.text;
  // The limit counts characters and the ellipsis comes on top, so 80 letters and one "…" remain of
  // 10000. In the table "abc" with a limit of 3 stays whole, while "abcdef" loses its end.
  const std::string title(10000, 'T');
  EXPECT_EQ(hostOutsideText(title, 80), std::string(80, 'T') + "\xE2\x80\xA6");
}

TEST(HostText, KnowsWellFormedUTF8) {
  // In the last row a continuation byte stands without a lead byte; the literal is in two pieces
  // since 'b' would otherwise be taken as a third hex digit of \x80. "\xC3" is the opposite case,
  // a lead byte at the end of the text.
  const struct {
    const char *text;
    bool utf8;
  } rows[] = {{"", true},
              {"plain", true},
              {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x96\xA8", true},
              {"\xFF", false},
              {"\xC3", false},
              {"\xC0\xAF", false},          // overlong '/'
              {"\xED\xA0\x80", false},      // a surrogate
              {"\xF4\x90\x80\x80", false},  // above U+10FFFF
              {"a\x80"
               "b",
               false}};
  for (const auto &row : rows) EXPECT_EQ(hostIsUTF8(row.text), row.utf8) << "for \"" << row.text << "\"";
}

TEST(HostText, ConcealsOneBulletPerCharacter) {
  EXPECT_EQ(hostConcealedText(""), "");
  EXPECT_EQ(hostConcealedText("abc"), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
  // Two characters of two and three bytes: two bullets, not five.
  EXPECT_EQ(hostConcealedText("\xC3\xA9\xE2\x82\xAC"), "\xE2\x80\xA2\xE2\x80\xA2");
}

HostTicketItem intItem(const char *key, long value) {
  HostTicketItem item;
  item.key = key;
  item.isInteger = true;
  item.intValue = value;
  return item;
}

// Leaves isInteger as a new item has it, so the text rows count on that default being false.
HostTicketItem textItem(const char *key, const char *text) {
  HostTicketItem item;
  item.key = key;
  item.text = text;
  return item;
}

TEST(HostText, TicketLinesHideCodesUnlessTheirConcealKeyIsZero) {
  const std::string dots3 = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
  // CU decides on UID and CA on AID. A code is shown if its key is there, is a number and is 0;
  // the values 1 and 2, a missing key and the text "0" all conceal. A key can come after its code,
  // as CA does after AID, so the other items have to be searched before a code's line can be
  // settled.
  const struct {
    const char *name;
    std::vector<HostTicketItem> items;
    std::vector<std::string> lines;
  } rows[] = {
      {"both shown",
       {textItem("com.orvane.Act.jopt.AID", "acc"), intItem("com.orvane.Act.jopt.CA", 0),
        intItem("com.orvane.Act.jopt.CU", 0), textItem("com.orvane.Act.jopt.UID", "bob")},
       {"ticket: com.orvane.Act.jopt.AID = \"acc\"", "ticket: com.orvane.Act.jopt.CA = 0",
        "ticket: com.orvane.Act.jopt.CU = 0", "ticket: com.orvane.Act.jopt.UID = \"bob\""}},
      {"both concealed",
       {textItem("com.orvane.Act.jopt.AID", "acc"), intItem("com.orvane.Act.jopt.CA", 1),
        intItem("com.orvane.Act.jopt.CU", 2), textItem("com.orvane.Act.jopt.UID", "bob")},
       {"ticket: com.orvane.Act.jopt.AID = \"" + dots3 + "\"", "ticket: com.orvane.Act.jopt.CA = 1",
        "ticket: com.orvane.Act.jopt.CU = 2", "ticket: com.orvane.Act.jopt.UID = \"" + dots3 + "\""}},
      {"conceal keys absent",
       {textItem("com.orvane.Act.jopt.AID", "acc"), textItem("com.orvane.Act.jopt.UID", "bob")},
       {"ticket: com.orvane.Act.jopt.AID = \"" + dots3 + "\"", "ticket: com.orvane.Act.jopt.UID = \"" + dots3 + "\""}},
      {"conceal key of the wrong type, code stored as a number",
       {textItem("com.orvane.Act.jopt.CU", "0"), intItem("com.orvane.Act.jopt.UID", 123)},
       {"ticket: com.orvane.Act.jopt.CU = \"0\"", "ticket: com.orvane.Act.jopt.UID = \"" + dots3 + "\""}},
      {"user shown, account concealed",
       {intItem("com.orvane.Act.jopt.CU", 0), textItem("com.orvane.Act.jopt.UID", "x\"y"),
        textItem("com.orvane.Act.jopt.AID", "")},
       {"ticket: com.orvane.Act.jopt.CU = 0", "ticket: com.orvane.Act.jopt.UID = \"x\\\"y\"",
        "ticket: com.orvane.Act.jopt.AID = \"\""}},
  };
  for (const auto &row : rows) EXPECT_EQ(hostTicketLines(row.items), row.lines) << row.name;
}

// ---- The script language -------------------------------------------------

TEST(ScriptParser, ReadsEveryCommand) {
  // Fields a command has no use for are expected as 0 or empty. The number in "key 302 233" is a
  // character code, while "press 7" means the character '7'. press takes one character of UTF-8
  // and yields its code point: C3 A9 gives 0xE9. Blanks around a command do not count, even a tab
  // in front and a carriage return behind.
  const struct {
    const char *line;
    ScriptVerb verb;
    SInt32 id, first, second;
    const char *text;
  } rows[] = {
      {"", ScriptVerb::None, 0, 0, 0, ""},
      {"   # a comment", ScriptVerb::None, 0, 0, 0, ""},
      {"choose 100 3", ScriptVerb::Choose, 100, 3, 0, ""},
      {"click -5", ScriptVerb::Click, -5, 0, 0, ""},
      {"type 501 \"a \\\"b\\\" \\\\ c\"", ScriptVerb::Type, 501, 0, 0, "a \"b\" \\ c"},
      {"type 501 \"\"", ScriptVerb::Type, 501, 0, 0, ""},
      {"paste 302 \"x\\ny\"", ScriptVerb::Paste, 302, 0, 0, "x\ny"},
      {"key 302 backspace", ScriptVerb::Key, 302, 8, 0, ""},
      {"key 302 return", ScriptVerb::Key, 302, 13, 0, ""},
      {"key 302 233", ScriptVerb::Key, 302, 233, 0, ""},
      {"select 302 1 4", ScriptVerb::Select, 302, 1, 4, ""},
      {"\tprint\r", ScriptVerb::Print, 0, 0, 0, ""},
      {"cancel", ScriptVerb::Cancel, 0, 0, 0, ""},
      {"help", ScriptVerb::Help, 0, 0, 0, ""},
      {"reopen", ScriptVerb::Reopen, 0, 0, 0, ""},
      {"sync store", ScriptVerb::SyncStore, 0, 0, 0, ""},
      {"sync load", ScriptVerb::SyncLoad, 0, 0, 0, ""},
      {"dialog", ScriptVerb::Dialog, 0, 0, 0, ""},
      {"summary", ScriptVerb::Summary, 0, 0, 0, ""},
      {"show", ScriptVerb::Show, 0, 0, 0, ""},
      {"show 92", ScriptVerb::Show, 92, 0, 0, ""},
      {"ticket", ScriptVerb::Ticket, 0, 0, 0, ""},
      {"printer", ScriptVerb::Printer, 0, 0, 0, ""},
      {"snapshot out/pane.png", ScriptVerb::Snapshot, 0, 0, 0, "out/pane.png"},
      {"printers", ScriptVerb::Printers, 0, 0, 0, ""},
      {"select-printer \"Office/draft\"", ScriptVerb::SelectPrinter, 0, 0, 0, "Office/draft"},
      {"password \"a \\\"b\\\"\"", ScriptVerb::Password, 0, 0, 0, "a \"b\""},
      {"paste 302", ScriptVerb::Paste, 302, 0, 0, ""},
      {"copy 302", ScriptVerb::Copy, 302, 0, 0, ""},
      {"cut 501", ScriptVerb::Cut, 501, 0, 0, ""},
      {"close", ScriptVerb::Close, 0, 0, 0, ""},
      {"press tab", ScriptVerb::Press, 0, 9, 0, ""},
      {"press escape", ScriptVerb::Press, 0, 27, 0, ""},
      {"option sides=two-sided-long-edge", ScriptVerb::Option, 0, 0, 0, "sides=two-sided-long-edge"},
      {"option \"InputSlot=Tray 2\"", ScriptVerb::Option, 0, 0, 0, "InputSlot=Tray 2"},
      {"option media=a=b", ScriptVerb::Option, 0, 0, 0, "media=a=b"},
      {"options", ScriptVerb::Options, 0, 0, 0, ""},
      {"press x", ScriptVerb::Press, 0, 'x', 0, ""},
      {"press 7", ScriptVerb::Press, 0, '7', 0, ""},
      {"press \",\"", ScriptVerb::Press, 0, ',', 0, ""},
      {"press \xC3\xA9", ScriptVerb::Press, 0, 0xE9, 0, ""},
      {"press \xF0\x9F\x98\x80", ScriptVerb::Press, 0, 0x1F600, 0, ""},
  };
  for (const auto &row : rows) {
    ScriptCommand command;
    std::string error;
    ASSERT_TRUE(hostParseScriptLine(row.line, &command, &error)) << row.line << ": " << error;
    EXPECT_EQ(command.verb, row.verb) << row.line;
    EXPECT_EQ(command.id, row.id) << row.line;
    EXPECT_EQ(command.first, row.first) << row.line;
    EXPECT_EQ(command.second, row.second) << row.line;
    EXPECT_EQ(command.text, row.text) << row.line;
  }
}

TEST(ScriptParser, KeyNamesCarryTheirModifiersAndPasteWithoutTextReadsTheClipboard) {
  const struct {
    const char *line;
    SInt32 code;
    UInt32 modifiers;
  } rows[] = {{"press shift-tab", 9, kPlatformShiftModifier},
              {"key 302 shift-left", 28, kPlatformShiftModifier},
              {"key 302 shift-end", 4, kPlatformShiftModifier},
              {"key 302 ctrl-a", 'a', kPlatformControlModifier},
              {"key 302 home", 1, 0},
              {"press space", 32, 0},
              {"press return", 13, 0},
              {"key 302 left", 28, 0}};
  for (const auto &row : rows) {
    ScriptCommand command;
    std::string error;
    ASSERT_TRUE(hostParseScriptLine(row.line, &command, &error)) << row.line << ": " << error;
    EXPECT_EQ(command.first, row.code) << row.line;
    EXPECT_EQ(command.modifiers, row.modifiers) << row.line;
  }
  ScriptCommand command;
  std::string error;
  ASSERT_TRUE(hostParseScriptLine("paste 302", &command, &error));
  EXPECT_FALSE(command.hasText);
  // Both lines give an empty text, so hasText is what tells pasting an empty text from pasting the
  // clipboard. The same command object is parsed into twice, so the parser has to set the flag
  // anew.
  ASSERT_TRUE(hostParseScriptLine("paste 302 \"\"", &command, &error));
  EXPECT_TRUE(command.hasText);
}

TEST(ScriptParser, RefusesWhatIsNotALineOfTheLanguage) {
  // The whole message is compared, not a part. A word in quotes is no command name and no key
  // name. Numbers have to fit their field: 99999999999 does not fit 32 bits, and 65536 is too high
  // for a key's code. press has no numeric codes, so "13" is two characters and unknown, while key
  // takes 233.
  const struct {
    const char *line, *error;
  } rows[] = {
      {"jump 3", "unknown command: \"jump\""},
      {"\"print\"", "unknown command: \"print\""},
      {"click", "usage: click ID"},
      {"click x", "usage: click ID"},
      {"click 1 2", "usage: click ID"},
      {"click 99999999999", "usage: click ID"},
      {"choose 100", "usage: choose ID N"},
      {"type 501 abc", "usage: type ID \"TEXT\""},
      {"type 501 \"abc", "a text without its closing quote"},
      {"type 501 \"a\\qb\"", "unknown escape \\q in a text"},
      {"type 501 \"a\"b", "a text must be followed by a blank"},
      {"type 501 \"a\xFF"
       "b\"",
       "a text that is not UTF-8"},
      {"paste 501 \"\xC0\xAF\"", "a text that is not UTF-8"},
      {"key 302 escapes", "unknown key: \"escapes\""},
      {"press", "usage: press KEY"},
      {"press tab tab", "usage: press KEY"},
      {"press ab", "unknown key: \"ab\""},
      {"press 13", "unknown key: \"13\""},
      {"press \"tab\"", "unknown key: \"tab\""},
      {"copy", "usage: copy ID"},
      {"cut 302 \"x\"", "usage: cut ID"},
      {"close now", "usage: close"},
      {"paste 302 x", "usage: paste ID [\"TEXT\"]"},
      {"key 302 65536", "unknown key: \"65536\""},
      {"key 302 -1", "unknown key: \"-1\""},
      {"select 302 1", "usage: select ID START END"},
      {"sync", "usage: sync store|load"},
      {"sync both", "usage: sync store|load"},
      {"print now", "usage: print"},
      {"show 1 2", "usage: show [ID]"},
      {"snapshot", "usage: snapshot FILE"},
      {"select-printer Office", "usage: select-printer \"NAME\""},
      {"select-printer \"\"", "usage: select-printer \"NAME\""},
      {"password", "usage: password \"TEXT\""},
      {"printers all", "usage: printers"},
      {"option", "usage: option NAME=VALUE"},
      {"option copies", "usage: option NAME=VALUE"},
      {"option copies=2 media=A4", "usage: option NAME=VALUE"},
      {"option copies=", "copies needs a value (copies=VALUE)"},
      {"option =2", "an option needs a name (NAME=VALUE)"},
      {"option copies=10000", "copies is a whole number from 1 to 9999, not \"10000\""},
      {"option job-account-id=42", "the dialog sets job-account-id itself"},
      {"options all", "usage: options"},
      {"pages all", "usage: pages"},
      {"preview \"x.pdf\"", "usage: preview"},
      // What an error quotes of the line is quoted as output is: nothing
      // that could command a terminal goes out raw, and a long word is cut.
      {"bogus\x1B]0;PWNED\x07\x1B[2J", "unknown command: \"bogus\\e]0;PWNED\\x07\\e[2J\""},
      {"\xC2\x9B"
       "2J\x7F",
       "unknown command: \"\\u009B2J\\x7F\""},
      {"press \x1B\x1B", "unknown key: \"\\e\\e\""},
      {"key 302 \"\x1B\"", "usage: key ID NAME"},
      {"key 302 a\x1B[2J", "unknown key: \"a\\e[2J\""},
  };
  for (const auto &row : rows) {
    ScriptCommand command;
    std::string error;
    EXPECT_FALSE(hostParseScriptLine(row.line, &command, &error)) << row.line;
    EXPECT_EQ(error, row.error) << "for the line: " << row.line;
  }
  // Ten million bytes in one word: the error repeats the first kHostEchoBytes of them and gives
  // the full length, so its size does not grow with the line.
  const std::string longWord(10 * 1000 * 1000, 'x');
  ScriptCommand command;
  std::string error;
  EXPECT_FALSE(hostParseScriptLine(longWord, &command, &error));
  EXPECT_EQ(error, "unknown command: \"" + std::string(kHostEchoBytes, 'x') + "\"... (10000000 bytes)");
}

// Each command is one row of the table, and the row that holds its lines in
// the documents (its own, or the one before it that speaks for several)
// names it; packaging.manual-page checks that the documents hold those
// lines.
TEST(ScriptCommands, EveryCommandHasOneRowThatTheDocumentsName) {
  std::size_t count = 0;
  const ScriptCommandRow *rows = hostScriptCommands(&count);
  ASSERT_GT(count, 0u);
  // The loop reads readme and manual in its first turn, and they begin as null; with these two
  // checks row 0 sets both. They are ASSERTs because going on would follow a null pointer.
  ASSERT_NE(rows[0].readmeCommands, nullptr) << "the first row has no lines of its own to share";
  ASSERT_NE(rows[0].manual, nullptr);
  std::set<std::string> names;
  std::set<int> verbs;
  // The rows that last had lines of their own. They carry over from turn to turn, so a row with
  // null speaks through the nearest one above it; the order of the table is thus part of its
  // meaning.
  const ScriptCommandRow *readme = nullptr, *manual = nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const ScriptCommandRow &row = rows[i];
    const std::string name = row.name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second) << "two rows of one name";
    EXPECT_TRUE(verbs.insert(static_cast<int>(row.verb)).second) << "two rows of one verb";
    EXPECT_TRUE((row.readmeCommands == nullptr) == (row.readmeEffect == nullptr));
    if (row.readmeCommands) readme = &row;
    if (row.manual) manual = &row;
    // The README names it as `NAME`, `NAME ARGUMENTS...`; the manual page's
    // tag (the line after .TP) with roff's \- for each '-'.
    std::string cell = readme->readmeCommands;
    // The name has to end at a backquote or a blank, so `printers` does not pass for `print`.
    EXPECT_TRUE(cell.find("`" + name + "`") != std::string::npos || cell.find("`" + name + " ") != std::string::npos)
        << "the README's line names it not: " << cell;
    std::string tag = manual->manual;
    ASSERT_EQ(tag.compare(0, 4, ".TP\n"), 0) << tag;
    // Keeps the one line after ".TP": with ".TP\nab\ntext" the next line end is at 6, and 6 - 4 =
    // 2 characters remain.
    tag = tag.substr(4, tag.find('\n', 4) - 4);
    std::string roffName;
    for (char c : name) roffName += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(tag.find(roffName), std::string::npos) << "the manual page's tag names it not: " << tag;
    // Its usage starts with its name, and the name alone either parses as
    // the row's command or is refused with that usage.
    const std::string usage = row.usage;
    // Comparing one character more than the name has takes in the blank, so the usage "printers"
    // would not do for the command "print".
    EXPECT_TRUE(usage == name || usage.compare(0, name.size() + 1, name + " ") == 0) << usage;
    ScriptCommand command;
    std::string error;
    if (hostParseScriptLine(name, &command, &error)) {
      EXPECT_EQ(command.verb, row.verb);
      // The addresses are compared: the parser must point into this same table and not at a copy.
      EXPECT_EQ(command.row, &row);
    } else {
      EXPECT_EQ(error, "usage: " + std::string(row.usage));
    }
  }
  // Every verb of the language but the one that `sync load` gives.
  for (int verb = static_cast<int>(ScriptVerb::Choose); verb <= static_cast<int>(ScriptVerb::Held); ++verb) {
    // One row holds one verb, while `sync` parses to two, so SyncLoad has no row to be found. The
    // loop ends at Held: a verb added after it is checked once the bound is moved.
    if (verb == static_cast<int>(ScriptVerb::SyncLoad)) continue;
    EXPECT_EQ(verbs.count(verb), 1u) << "no row of verb " << verb;
  }
}

// ---- The job request -------------------------------------------------------

TEST(HostJob, RequestCarriesTheSevenKeysAndTheCodesOnlyWithAccountingOn) {
  // The value 1 of On is accounting off; 2 and 3 both turn it on, and the codes are sent with
  // these two.
  const struct {
    const char *name;
    SInt32 on;
    bool accounting;
  } rows[] = {{"off", 1, false}, {"Tallybox", 2, true}, {"general", 3, true}};
  for (const auto &row : rows) {
    PMTicketRef ticket = 0;
    ASSERT_EQ(PlatformTicketCreate(&ticket), noErr);
    PMTicketSetSInt32(ticket, CFSTR(kHostTicketClient), CFSTR("com.orvane.Act.jopt.On"), row.on, false);
    PMTicketSetSInt32(ticket, CFSTR(kHostTicketClient), CFSTR("com.orvane.Act.jopt.AT"), 2, false);
    PMTicketSetCString(ticket, CFSTR(kHostTicketClient), CFSTR("com.orvane.Act.jopt.UID"), "u1", false);
    PMTicketSetCString(ticket, CFSTR(kHostTicketClient), CFSTR("com.orvane.Act.jopt.AID"), "a1", false);
    PMTicketSetCString(ticket, CFSTR(kHostTicketClient), CFSTR("unrelated"), "x", false);
    HostPrinter printer;
    printer.destination.name = "Queue";
    printer.destination.instance = "draft";
    // job-account-id is among the destination's saved options here; hostBuildJobRequest leaves it
    // in destinationOptions and keeps the ticket's keys apart in options.
    printer.destination.options = {{"copies", "2"}, {"job-account-id", "from-lpoptions"}};
    CupsJobRequest request;
    hostBuildJobRequest(printer, HostJobContent{{"/tmp/doc.ps", "/tmp/annex.pdf"}, "Report", {}}, ticket, &request);
    // Released before the checks, so the request has to own its texts and not point into the
    // ticket.
    PlatformTicketRelease(ticket);

    EXPECT_EQ(request.queue, "Queue") << row.name << ": the queue, without the instance";
    EXPECT_EQ(request.destinationOptions, printer.destination.options) << row.name;
    EXPECT_EQ(request.documents, (std::vector<std::string>{"/tmp/doc.ps", "/tmp/annex.pdf"})) << row.name;
    EXPECT_EQ(request.title, "Report") << row.name;
    // With accounting off the codes stay at home: their keys go empty.
    std::vector<std::pair<std::string, std::string>> want = {{"com.orvane.Act.jopt.On", std::to_string(row.on)},
                                                             {"com.orvane.Act.jopt.AT", "2"},
                                                             {"com.orvane.Act.jopt.UID", row.accounting ? "u1" : ""},
                                                             {"com.orvane.Act.jopt.AID", row.accounting ? "a1" : ""}};
    // Order counts in this comparison: On, AT, UID, AID. With accounting off the two codes are
    // still present, with empty values, in place of being left out.
    EXPECT_EQ(request.options, want) << row.name;
    EXPECT_EQ(request.accounting, row.accounting) << row.name;
  }
}

// A job to a printer of the pane's maker went through the pane: a hold for
// the codes gives way to no-hold, a time of day stays; another maker's job
// goes with the destination's options as they are, as lp's would.
TEST(HostJob, APrinterOfThePanesMakerHoldsItsJobOnlyUntilATime) {
  // A clock time has to be a real one: 23:30 and 7:05:09 stay, while 24:00 is past the last hour
  // and gives way to no-hold. A destination of this maker without a hold gets a no-hold added. For
  // another maker the value goes through as it stands, and none is added.
  const struct {
    const char *maker;
    const char *hold;  // the destination's job-hold-until; nullptr: none
    const char *sent;  // what the request carries; nullptr: none
  } rows[] = {{"Orvane", nullptr, "no-hold"},
              {"Orvane", "indefinite", "no-hold"},
              {"Orvane", "no-hold", "no-hold"},
              {"Orvane", "night", "night"},
              {"Orvane", "weekend", "weekend"},
              {"Orvane", "23:30", "23:30"},
              {"Orvane", "7:05:09", "7:05:09"},
              {"Orvane", "24:00", "no-hold"},
              {"Orvane", "auth-info-required", "no-hold"},
              {"Kestrel", "indefinite", "indefinite"},
              {"Kestrel", nullptr, nullptr},
              {"", "indefinite", "indefinite"}};
  for (const auto &row : rows) {
    PMTicketRef ticket = 0;
    ASSERT_EQ(PlatformTicketCreate(&ticket), noErr);
    PMTicketSetSInt32(ticket, CFSTR(kHostTicketClient), CFSTR("com.orvane.Act.jopt.On"), 1, false);
    HostPrinter printer;
    printer.destination.name = "Held";
    printer.destination.options = {{"copies", "2"}};
    if (row.hold) printer.destination.options.emplace_back("job-hold-until", row.hold);
    printer.destination.options.emplace_back("sides", "one-sided");
    printer.info.manufacturer = row.maker;
    CupsJobRequest request;
    hostBuildJobRequest(printer, HostJobContent{}, ticket, &request);
    PlatformTicketRelease(ticket);
    std::string what = std::string(row.maker) + " " + (row.hold ? row.hold : "(none)");
    int holds = 0;
    for (const auto &option : request.destinationOptions) {
      if (option.first != "job-hold-until") continue;
      ++holds;
      EXPECT_EQ(option.second, row.sent ? row.sent : "(none)") << what;
    }
    EXPECT_EQ(holds, row.sent ? 1 : 0) << what;
    // For Orvane without a hold the size goes from 2 to 3; with one it is 3 before and after, as
    // the value is replaced and not added a second time. For Kestrel without a hold 2 stays 2.
    EXPECT_EQ(request.destinationOptions.size(), printer.destination.options.size() + (row.hold || !row.sent ? 0 : 1))
        << what << ": every other option goes as it is";
    EXPECT_EQ(request.destinationOptions.front(), (std::pair<std::string, std::string>{"copies", "2"})) << what;
  }
}

// ---- The printers ------------------------------------------------------------

TEST(HostPrinters, APopupLabelNamesTheQueueAndAStateThatStopsPrinting) {
  // The states are IPP's: 3 idle, 4 processing, 5 stopped. Idle and processing do not stop
  // printing, so the label says nothing of them; two reasons for not printing are joined with a
  // comma in one pair of brackets.
  const struct {
    const char *state, *accepting, *label;
  } rows[] = {{"3", "true", "Office/draft"},
              {"4", "true", "Office/draft"},
              {"5", "true", "Office/draft (stopped)"},
              {"3", "false", "Office/draft (not accepting jobs)"},
              {"5", "false", "Office/draft (stopped, not accepting jobs)"}};
  for (const auto &row : rows) {
    HostPrinter printer;
    printer.destination.name = "Office";
    printer.destination.instance = "draft";
    printer.destination.options = {{"printer-state", row.state}, {"printer-is-accepting-jobs", row.accepting}};
    EXPECT_EQ(printer.label(), row.label) << row.state << " " << row.accepting;
    EXPECT_EQ(printer.settingsKey(), "Office/draft");
  }
  HostPrinter alone;
  // The path goes through "..", and realpath gives the form without it. settingsKey has to give
  // that form, so one PPD reached by two spellings has one set of settings.
  alone.ppdPath = std::string(HOST_RESOURCES_DIR) + "/../Resources/Orvane.ppd";
  alone.info.nickName = "Orvane KVP-2050 PS";
  EXPECT_EQ(alone.label(), "Orvane KVP-2050 PS (no queue)");
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(alone.ppdPath.c_str(), resolved), nullptr);
  EXPECT_EQ(alone.settingsKey(), resolved) << "a printer without a queue is kept under its PPD's own path";
}

// A printer's name and model come from outside: the label shows them as
// plain text with their controls made visible, cut after 80 characters.
TEST(HostPrinters, APopupLabelShowsANameFromOutsideAsPlainTextCut) {
  HostPrinter printer;
  printer.destination.name = "Off\x1B]0;x\x07ice";
  EXPECT_EQ(printer.label(), "Off\xE2\x90\x9B]0;x\xE2\x90\x87ice");
  printer.destination.name = std::string(200, 'Q');
  printer.destination.options = {{"printer-state", "5"}};
  // The limit is for the name alone: the state is added after the cut, so a long name cannot push
  // "(stopped)" out of the label.
  EXPECT_EQ(printer.label(), std::string(80, 'Q') + "\xE2\x80\xA6 (stopped)");
  HostPrinter alone;
  alone.ppdPath = "/tmp/x.ppd";
  // Split because the 'f' of "fdp" would be read as part of \xAE. The mark E2 80 AE would turn the
  // text after it around on screen; the label shows U+FFFD in its place.
  alone.info.nickName =
      "<b>x</b>\xE2\x80\xAE"
      "fdp.exe";
  EXPECT_EQ(alone.label(),
            "<b>x</b>\xEF\xBF\xBD"
            "fdp.exe (no queue)");
}

TEST(HostPrinters, WithoutAPrintServerTheExamplePrinterStandsInAndSaysSo) {
  ScratchFolder scratch;
  std::string socket = scratch.file("no-cups.sock");
  // A server name that begins with '/' is a local socket to libcups. This one does not exist, so
  // the test gives the same result on a machine with a running CUPS.
  cupsSetServer(socket.c_str());
  HostOptions options = hostDefaultOptions();
  options.useCups = true;
  HostPrinters printers;
  std::string notice, error;
  ASSERT_TRUE(printers.discover(options, &notice, &error)) << error;
  EXPECT_EQ(notice, "the print server " + socket +
                        " cannot be reached (the socket does not exist); the dialog shows the example printer, "
                        "which prints nowhere");
  ASSERT_EQ(printers.all().size(), 1u);
  EXPECT_FALSE(printers.all()[0].hasQueue());
  EXPECT_EQ(printers.all()[0].ppdPath, hostExamplePPD(options));
  ASSERT_TRUE(printers.prepare(0, &error)) << error;
  EXPECT_EQ(printers.all()[0].label(), "Orvane KVP-2050 PS (no queue)");

  // A printer named is not stood in for.
  options.printer = "Office";
  // useCups is still true from above, so the one difference is the name; now discover fails, and
  // the reason goes to error in place of notice.
  EXPECT_FALSE(printers.discover(options, &notice, &error));
  EXPECT_EQ(error, "cannot find the printer \"Office\": the print server " + socket +
                       " cannot be reached (the socket does not exist)");
  // Without CUPS (a PPD alone, or the host's own defaults) nothing is said.
  options = hostDefaultOptions();
  ASSERT_TRUE(printers.discover(options, &notice, &error)) << error;
  // The first discover filled the notice, so this also shows that a later one clears it.
  EXPECT_EQ(notice, "");
  // The name set above lasts beyond this test, so it is taken back; null gives libcups its default
  // again.
  cupsSetServer(nullptr);
}

// ---- Snapshots ---------------------------------------------------------------

TEST(HostSnapshot, WritesThePixelsAsAnRGBAPNG) {
  ScratchFolder scratch;
  // Each pixel is alpha, red, green, blue from the top byte down, in two rows of three. The second
  // is half transparent with full green, so a writer that multiplied the colours by the alpha
  // would fail.
  const UInt32 pixels[] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0x00000000u, 0xFFFFFFFFu, 0xFF102030u};
  std::string path = scratch.file("picture.png");
  std::string error;
  ASSERT_TRUE(hostWritePNG(pixels, 3, 2, path.c_str(), &error)) << error;

  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  // Set after the header is read, which puts the file's own format there, and before
  // PNG_IMAGE_SIZE, which depends on it: 3 * 2 pixels of 4 bytes are 24.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(image.width, 3u);
  EXPECT_EQ(image.height, 2u);
  for (int i = 0; i < 6; ++i) {
    // Puts the four bytes back in the order of the source: 00 FF 00 80 becomes 0x8000FF00. The
    // casts come before the shifts, as 0xFF shifted by 24 does not fit an int.
    UInt32 got = (UInt32(rgba[i * 4 + 3]) << 24) | (UInt32(rgba[i * 4]) << 16) | (UInt32(rgba[i * 4 + 1]) << 8) |
                 rgba[i * 4 + 2];
    EXPECT_EQ(got, pixels[i]) << "pixel " << i;
  }
}

// A picture can show default codes: it is private from its first byte,
// whatever the umask, and it never replaces what is not the user's own
// regular file (a link's target is not overwritten, a FIFO not waited on).
TEST(HostSnapshot, IsPrivateAndReplacesOnlyTheUsersOwnFile) {
  ScratchFolder scratch;
  const UInt32 pixel = 0xFF336699u;
  std::string error;
  // With a umask of 0 a mode given to open arrives unchanged, so the 0600 below must be the
  // writer's own. The old umask is put back before the ASSERT, which could otherwise leave the
  // test with 0 still set.
  mode_t umaskBefore = umask(0);
  std::string fresh = scratch.file("fresh.png");
  bool written = hostWritePNG(&pixel, 1, 1, fresh.c_str(), &error);
  umask(umaskBefore);
  ASSERT_TRUE(written) << error;
  struct stat info;
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  std::string old = scratch.file("old.png");
  std::ofstream(old) << "old";
  chmod(old.c_str(), 0644);
  ASSERT_TRUE(hostWritePNG(&pixel, 1, 1, old.c_str(), &error)) << error;
  ASSERT_EQ(stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "a replaced picture becomes private too";

  std::string target = scratch.file("target"), link = scratch.file("link.png"), fifo = scratch.file("fifo.png");
  std::ofstream(target) << "keep";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Refused {
    std::string path;
    const char *why;
  } refused[] = {{link, "it is a symbolic link"},
                 {fifo, "it is not a regular file"},
                 {scratch.path(), "it is not a regular file"}};
  std::vector<Refused> rows(std::begin(refused), std::end(refused));
  std::string others = scratch.file("others.png");
  if (getuid() == 0) {  // only root can give a file to another user
    std::ofstream(others) << "theirs";
    ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
    rows.push_back({others, "it belongs to another user"});
  }
  for (const Refused &row : rows) {
    // Cleared so that the reason of the row before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(hostWritePNG(&pixel, 1, 1, row.path.c_str(), &error)) << row.path;
    EXPECT_EQ(error, "will not replace " + row.path + ": " + row.why);
  }
  std::ifstream kept(target);
  // The extra brackets around the first iterator keep this from being read as the declaration of a
  // function.
  std::string contents((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "keep") << "the link's target was overwritten";
}

TEST(HostSnapshot, UnwritablePathIsNamedInTheError) {
  UInt32 pixel = 0xFF000000u;
  std::string error;
  EXPECT_FALSE(hostWritePNG(&pixel, 1, 1, "/nonexistent-folder/x.png", &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << "got: " << error;
}

// ---- The printer line through the program ------------------------------------

// libcups marks its PPD reader deprecated; it is what the test compares with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Runs a shell command; its standard output.
std::string runCommand(const std::string &command) {
  // A popen that fails and a command that fails are not told apart: the output is whatever came,
  // perhaps none, and the exit status is dropped. The callers compare the text, so they notice
  // what is missing from it. Standard error is not collected.
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

// A keyword that is missing, or that has no value, gives an empty text. The result is a copy, so
// it stays good after ppdClose.
std::string ppdValue(ppd_file_t *ppd, const char *keyword) {
  ppd_attr_t *attr = ppdFindAttr(ppd, keyword, nullptr);
  return attr && attr->value ? attr->value : "";
}

// `printer` shows what the PPD library reads from real PPDs of the machine,
// the same as libcups finds in them.
TEST(HostPrinter, ShowsMakerAndModelOfRealPPDs) {
  const std::string folder = "/usr/share/ppd/cupsfilters";
  DIR *dir = opendir(folder.c_str());
  if (!dir) GTEST_SKIP() << "no PPDs in " << folder << " on this machine";
  std::vector<std::string> files;
  while (dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Takes names that end in ".ppd" and have something before it; a compressed one, such as
    // "x.ppd.gz", is passed over.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ppd") == 0) files.push_back(folder + "/" + name);
  }
  closedir(dir);
  if (files.empty()) GTEST_SKIP() << "no PPDs in " << folder << " on this machine";
  // readdir gives the names in no set order, so they are sorted before the first three are taken,
  // and each run over the same folder tests the same files.
  std::sort(files.begin(), files.end());
  if (files.size() > 3) files.resize(3);
  for (const std::string &file : files) {
    ppd_file_t *ppd = ppdOpenFile(file.c_str());
    if (!ppd) continue;
    // libcups gives the raw values, and hostQuote puts them in the form in which the program
    // prints them, so the comparison is about the reading and not the quoting.
    std::string want =
        "printer: " + hostQuote(ppdValue(ppd, "Manufacturer")) + " " + hostQuote(ppdValue(ppd, "NickName")) + "\n";
    ppdClose(ppd);
    EXPECT_EQ(runPrintDialog({{"--no-settings", "--ppd", file}, "printer\n"}).out, want) << file;
  }
}

#pragma GCC diagnostic pop

// Without --script, what standard input is decides, never how soon it
// speaks: a pipe that is silent for a while, or a file, is the script; a
// terminal or /dev/null gives the sample print (there is no display here).
TEST(HostStandardInput, IsTheScriptWhenItIsAFileOrAPipeHoweverSlow) {
  ScratchFolder scratch;
  std::ofstream(scratch.file("script")) << "summary\n";
  // print-dialog in the scratch folder with standard input from INPUT.
  auto run = [&](const std::string &input) {
    // The subshell changes folder, so "< script" is found in the scratch folder, and a pipe in
    // front of the brackets reaches print-dialog as standard input. Both display variables are
    // taken away, HOME and CUPS_SERVER point into the scratch folder and not at the user's own
    // files and printers, and timeout ends a run that hangs.
    return "(cd '" + scratch.path() + "' && env -u DISPLAY -u WAYLAND_DISPLAY CUPS_SERVER='" +
           scratch.file("no-cups.sock") + "' HOME='" + scratch.path() +
           "' timeout 60 " PRINT_DIALOG_EXE " --no-settings " + input + " 2>/dev/null)";
  };
  const std::string summary = "summary: \" Accounting\" \" Disabled\"\n";
  // In the first row nothing comes for 1.5 seconds, so a program that looked once and gave up
  // would print no summary. In the last row sed reduces the line "pictures: ..." to its first
  // word, as the rest is not what is tested.
  const struct {
    std::string command;
    std::string expected;
  } rows[] = {
      {"(sleep 1.5; printf 'summary\\n') | " + run(""), summary},
      {run("< script"), summary},
      {run("< /dev/null") + " | sed -n 's/^pictures: .*/pictures/p'", "pictures\n"},
  };
  for (const auto &row : rows) EXPECT_EQ(runCommand(row.command), row.expected) << row.command;
}

// ---- Loading dialog extensions -----------------------------------------------

TEST(HostPlugIn, LoadsTheBuiltBundleAndReleasesBothRecords) {
  // Names the factory whose instances are counted below. A Create function gives a reference that
  // the caller has to release, which CFRelease does at the end, after the block has ended the life
  // of plugIn.
  CFUUIDRef factory = CFUUIDCreateFromString(nullptr, CFSTR("AC6ED827-8B5A-11D9-B90B-000A95BDF8C8"));
  {
    HostPlugIn plugIn;
    std::string error;
    ASSERT_TRUE(plugIn.load(ACCOUNTING_PLUGIN_DIR, &error)) << error;
    ASSERT_NE(plugIn.table(), nullptr);
    EXPECT_EQ(plugIn.apiVersion().baseVersionMajor, 1u);
    // One instance lives while the bundle is loaded. The count of 0 after unload shows that each
    // reference to it was given up; one kept too long would leave it at 1.
    EXPECT_EQ(PlatformPlugInGetInstanceCount(factory), 1);
    plugIn.unload();
    EXPECT_EQ(plugIn.table(), nullptr);
    EXPECT_EQ(PlatformPlugInGetInstanceCount(factory), 0);
    plugIn.unload();  // twice is harmless
  }
  CFRelease(factory);
}

TEST(HostPlugIn, RefusesABrokenBundleSayingWhatIsWrong) {
  const std::string plugins = HOST_TEST_PLUGINS_DIR;
  const struct {
    std::string dir;
    const char *why;  // part of the message
  } rows[] = {
      {hostFixture("bundles/Nowhere.plugin"), ""},
      {hostFixture("bundles/NoInfoPlist.plugin"), ""},
      {hostFixture("bundles/BadInfoPlist.plugin"), ""},
      {hostFixture("bundles/NoFactories.plugin"), ""},
      {hostFixture("bundles/OtherType.plugin"), ""},
      {hostFixture("bundles/NoExecutable.plugin"), ""},
      {plugins + "/NullFactory.plugin", ""},
      {plugins + "/NoInterface.plugin", "does not provide the dialog-extension interface"},
      {plugins + "/MissingSlots.plugin", "the dialog-extension table lacks Sync, Close"},
      {plugins + "/OtherAPI.plugin", "needs API version 2.0"},
  };
  for (const auto &row : rows) {
    HostPlugIn plugIn;
    std::string error;
    EXPECT_FALSE(plugIn.load(row.dir, &error)) << row.dir;
    EXPECT_FALSE(plugIn.isLoaded()) << row.dir;
    // Position 0 means that the message begins with this text; the folder's name is in it, so with
    // several extensions it is plain which one failed.
    EXPECT_EQ(error.find("cannot load the plug-in " + row.dir + ": "), 0u) << "got: " << error;
    EXPECT_GT(error.size(), ("cannot load the plug-in " + row.dir + ": ").size()) << "a reason follows: " << error;
    EXPECT_NE(error.find(row.why), std::string::npos) << "got \"" << error << "\", expected \"" << row.why << "\"";
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

}  // namespace
