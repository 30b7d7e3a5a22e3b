// A headless start loads no GUI library: print-dialog in script mode
// without `snapshot`, with --list-printers and on every error path loads
// no Qt library (the dynamic loader's own account of what it loads,
// LD_DEBUG=libs, dlopen included), and a picture or a window loads the GUI
// module, or says clearly that it cannot.  libcups is loaded only to parse
// a PPD or to ask the print server, and a libcups that cannot be loaded is
// said as such.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "PrintDialogRun.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;
using platform_test::ReadFileBytes;
using platform_test::TempDir;
using platform_test::WriteFileBytes;

namespace {

const std::string kExample = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";

struct HostRun : PrintDialogRun {
  std::string loaded;  // the loader's lines
};

// Runs print-dialog (runPrintDialog) in dir with arguments and script on standard input, with
// a private home, cache and configuration folder of dir, and the loader
// telling what it loads; extra is more environment (NAME=VALUE ...).
HostRun runWithLoader(const TempDir &dir, const std::vector<std::string> &arguments, const std::string &script,
                      const std::vector<std::string> &extra = {}, int seconds = 60) {
  fs::create_directories(dir.path() + "/ld");
  std::vector<std::string> environment = {"HOME=" + dir.path() + "/home", "XDG_CACHE_HOME=" + dir.path() + "/cache",
                                          "XDG_CONFIG_HOME=" + dir.path() + "/config", "LD_DEBUG=libs",
                                          "LD_DEBUG_OUTPUT=" + dir.path() + "/ld/out"};
  environment.insert(environment.end(), extra.begin(), extra.end());
  HostRun run;
  static_cast<PrintDialogRun &>(run) = ::runPrintDialog({arguments, script, dir.path(), environment, seconds});
  for (const auto &entry : fs::directory_iterator(dir.path() + "/ld")) {
    run.loaded += ReadFileBytes(entry.path().string());
    fs::remove(entry.path());
  }
  return run;
}

bool loadedQt(const HostRun &run) { return run.loaded.find("libQt6") != std::string::npos; }
bool loadedLibcups(const HostRun &run) { return run.loaded.find("libcups.so.2") != std::string::npos; }
bool loadedPoppler(const HostRun &run) {
  return run.loaded.find("libpoppler-cpp.so") != std::string::npos ||
         run.loaded.find("print-dialog-pdf.so") != std::string::npos;
}

const std::string kPdf = TEST_FIXTURES_DIR "/document/three-pages.pdf";

// The sanitizer build links the window into print-dialog: there is no
// module to load or leave out.
#ifdef ACCOUNTING_GUI_LINKED_IN
#define SKIP_WHEN_LINKED_IN() GTEST_SKIP() << "the sanitizer build links the window in"
#else
#define SKIP_WHEN_LINKED_IN() (void)0
#endif

TEST(HostLibraries, AHeadlessStartLoadsNoQtLibrary) {
  SKIP_WHEN_LINKED_IN();
  struct Case {
    const char *what;
    std::vector<std::string> arguments;
    std::string script;
    int status;
  } cases[] = {
      {"a script without snapshot",
       {"--no-settings", "--ppd", kExample, "--script", "-"},
       "summary\nprinter\nshow 100\nchoose 100 3\nticket\ncancel\n",
       0},
      {"--list-printers", {"--list-printers"}, "", 1},
      {"--help", {"--help"}, "", 0},
      {"a bad option", {"--no-such-option"}, "", 2},
      {"a bundle that is not there",
       {"--plugin", "/nonexistent.plugin", "--no-settings", "--ppd", kExample},
       "summary\n",
       1},
      {"a PPD that is not one",
       {"--no-settings", "--ppd", TEST_FIXTURES_DIR "/ppd/not-a-ppd.ppd", "--script", "-"},
       "summary\n",
       1},
      {"a script that is not there", {"--no-settings", "--ppd", kExample, "--script", "/nonexistent.script"}, "", 1},
      {"a script error", {"--no-settings", "--ppd", kExample, "--script", "-"}, "summary\nno-such-command\n", 2},
      {"a document that is not there",
       {"--no-settings", "--ppd", kExample, "--script", "-", "/nonexistent.ps"},
       "summary\n",
       1},
      {"a PDF's pages counted and its preview told",
       {"--no-settings", "--ppd", kExample, "--script", "-", kPdf},
       "pages\npreview\n",
       0},
  };
  TempDir dir("host_libraries");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostRun run = runWithLoader(dir, c.arguments, c.script);
    EXPECT_EQ(run.status, c.status) << run.err;
    ASSERT_NE(run.loaded.find("libPlatform"), std::string::npos) << "the loader said nothing:\n" << run.loaded;
    EXPECT_FALSE(loadedQt(run)) << run.loaded;
  }
}

// poppler-cpp (and the libraries it brings) is loaded, through the PDF
// module, only to count a PDF's pages.
TEST(HostLibraries, PopplerIsLoadedOnlyToCountAPdfsPages) {
  TempDir dir("host_libraries");
  const std::string postScript = std::string(HOST_RESOURCES_DIR) + "/Document.ps";
  auto alone = [&](const std::string &document) {
    return std::vector<std::string>{"--no-settings", "--ppd", kExample, "--script", "-", document};
  };
  struct Case {
    const char *what;
    std::vector<std::string> arguments;
    std::string script, output;
    bool poppler;
  } cases[] = {
      {"a PDF printed, its pages not asked for", alone(kPdf), "cancel\n", "dialog: cancelled\n", false},
      {"a PostScript document's pages", alone(postScript), "pages\n", "pages: 1\n", false},
      {"a PostScript document's preview", alone(postScript), "preview\n", "preview: unavailable (not a PDF)\n", false},
      {"a PDF's pages", alone(kPdf), "pages\n", "pages: 3\n", true},
      {"a PDF's preview", alone(kPdf), "preview\n", "preview: 3 pages\n", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostRun run = runWithLoader(dir, c.arguments, c.script);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.loaded.find("libPlatform"), std::string::npos) << "the loader said nothing:\n" << run.loaded;
    EXPECT_EQ(loadedPoppler(run), c.poppler) << run.loaded;
    EXPECT_EQ(run.out, c.output);
  }
}

// A PDF module that cannot be loaded leaves the count unknown, with the
// loader's reason; one that is not a regular file is not given to it.
TEST(HostLibraries, APdfModuleThatCannotBeLoadedLeavesTheCountUnknown) {
  TempDir dir("host_libraries");
  const std::string fifo = dir.path() + "/fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir.path() + "/no/print-dialog-pdf.so";
  const struct {
    std::string module, line;
  } cases[] = {
      {missing, "pages: unknown (the PDF module cannot be loaded: " + missing +
                    ": cannot open shared object file: No such file or directory)\n"},
      {fifo, "pages: unknown (the PDF module " + fifo + " is not a regular file)\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.module);
    HostRun run = runWithLoader(dir, {"--no-settings", "--ppd", kExample, "--script", "-", kPdf}, "pages\n",
                                {"PRINT_DIALOG_PDF_MODULE=" + c.module}, 20);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.line);
    EXPECT_FALSE(loadedPoppler(run));
  }
}

TEST(HostLibraries, LibcupsIsLoadedOnlyToParseAPPDOrToAskThePrintServer) {
  TempDir dir("host_libraries");
  const std::vector<std::string> alone = {"--no-settings", "--ppd", kExample, "--script", "-"};
  std::vector<std::string> uncached = alone;
  uncached.insert(uncached.begin(), "--no-ppd-cache");
  struct Case {
    const char *what;
    std::vector<std::string> arguments;
    bool libcups;
  } cases[] = {
      {"the PPD parsed, its compiled form cached", alone, true},
      {"the compiled form from the cache", alone, false},
      {"the cache not used", uncached, true},
      {"the print server asked", {"--list-printers"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HostRun run = runWithLoader(dir, c.arguments, "summary\n");
    ASSERT_NE(run.loaded.find("libPlatform"), std::string::npos) << "the loader said nothing:\n" << run.loaded;
    EXPECT_EQ(loadedLibcups(run), c.libcups) << run.loaded;
  }
}

TEST(HostLibraries, ALibcupsThatCannotBeLoadedIsSaidAsSuch) {
  TempDir dir("host_libraries");
  // The loader finds this one first: it is not a library.
  WriteFileBytes(dir.path() + "/libcups.so.2", "not a library\n");
  const std::vector<std::string> broken = {"LD_LIBRARY_PATH=" + dir.path()};
  HostRun run =
      runWithLoader(dir, {"--no-ppd-cache", "--no-settings", "--ppd", kExample, "--script", "-"}, "summary\n", broken);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(kExample + ": the PPD file cannot be read (libcups.so.2 cannot be loaded ("),
            std::string::npos)
      << run.err;
  run = runWithLoader(dir, {"--printer", "Orvane", "--no-settings", "--script", "-"}, "summary\n", broken);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the print server cannot be asked: libcups.so.2 cannot be loaded ("), std::string::npos)
      << run.err;
}

#ifdef ACCOUNTING_HAVE_GUI

TEST(HostLibraries, APictureLoadsTheGuiModuleOrSaysWhyItCannot) {
  SKIP_WHEN_LINKED_IN();
  TempDir dir("host_libraries");
  const std::vector<std::string> arguments = {"--no-settings", "--ppd", kExample, "--script", "-"};
  HostRun run = runWithLoader(dir, arguments, "snapshot pane.png\nsummary\n", {"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(loadedQt(run)) << "a picture is drawn by the Qt renderer";
  EXPECT_NE(run.loaded.find("print-dialog-gui.so"), std::string::npos);
  EXPECT_TRUE(fs::file_size(dir.path() + "/pane.png") > 0);

  const std::string missing = dir.path() + "/no/print-dialog-gui.so";
  run = runWithLoader(dir, arguments, "snapshot other.png\nsummary\n", {"PRINT_DIALOG_GUI_MODULE=" + missing});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the GUI module " + missing + " cannot be loaded"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() + "/other.png"));
  EXPECT_FALSE(loadedQt(run));

  run = runWithLoader(dir, {"--no-settings", "--ppd", kExample, "--gui"}, "", {"PRINT_DIALOG_GUI_MODULE=" + missing});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the GUI module " + missing + " cannot be loaded"), std::string::npos) << run.err;
  EXPECT_FALSE(loadedQt(run));
}

// A module path that names a FIFO (nobody writing), a device or a folder is
// refused before the loader opens it: a FIFO would keep the loader waiting
// for ever, /dev/zero would feed it zeros.
TEST(HostLibraries, AGuiModuleThatIsNoRegularFileIsRefusedUnread) {
  SKIP_WHEN_LINKED_IN();
  TempDir dir("host_libraries");
  const std::string fifo = dir.path() + "/fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir.path() + "/folder.so");
  const std::vector<std::string> arguments = {"--no-settings", "--ppd", kExample, "--script", "-"};
  const struct {
    std::string path, why;
  } cases[] = {{fifo, "it is not a regular file"},
               {"/dev/zero", "it is not a regular file"},
               {dir.path() + "/folder.so", "it is a folder"}};
  for (const auto &item : cases) {
    SCOPED_TRACE(item.path);
    HostRun run =
        runWithLoader(dir, arguments, "snapshot pane.png\nsummary\n", {"PRINT_DIALOG_GUI_MODULE=" + item.path}, 20);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(
        run.err.find("pane.png: no picture: the GUI module " + item.path + " cannot be loaded: " + item.why + "\n"),
        std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(dir.path() + "/pane.png"));
    EXPECT_FALSE(loadedQt(run));
  }
}

#endif

}  // namespace
