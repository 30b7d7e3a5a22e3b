// The popup of panes: which panes a dialog offers and opens on, the
// plug-in's Open and Close as it sees them while its pane is shown and
// hidden, the pane remembered for the run, a held job's dialog, and what
// the standard panes show of the print's choices.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostApp.h"
#include "HostOptions.h"
#include "HostText.h"
#include "PlatformToolkit.h"
#include "PrintDialogRun.h"
#include "platform_test_util.h"

namespace {

const std::string kOrvane = HOST_RESOURCES_DIR "/Orvane.ppd";
const std::string kOtherMaker = HOST_RESOURCES_DIR "/OtherMaker.ppd";
const std::string kLogger = HOST_TEST_PLUGINS_DIR "/Logger.plugin";
const std::string kLoggerPane = "local.print-dialog.test.Logger";

// The logging extension's calls of its life cycle, in order (its
// summaries and syncs left out).
std::vector<std::string> lifeCycle(const std::string &err) {
  std::vector<std::string> calls;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("logger: ", 0) != 0) continue;
    std::string call = line.substr(8);
    if (call != "GetSummaryText" && call.rfind("Sync", 0) != 0) calls.push_back(call);
  }
  return calls;
}

PrintDialogRun runLogger(const std::string &ppd, const std::string &script) {
  return runPrintDialog({{"--plugin", kLogger, "--ppd", ppd, "--no-settings", "--script", "-"}, script});
}

// Each Open is followed by a Close before the next Open and before
// Terminate.
void expectPaired(const std::vector<std::string> &calls) {
  bool open = false;
  for (const std::string &call : calls) {
    if (call == "Open") {
      EXPECT_FALSE(open) << "an Open without a Close before it";
      open = true;
    } else if (call == "Close") {
      EXPECT_TRUE(open) << "a Close without an Open";
      open = false;
    } else if (call == "Terminate") {
      EXPECT_FALSE(open) << "Terminate while the pane is open";
    }
  }
}

TEST(Panes, ThePlugInIsOpenExactlyWhileItsPaneIsShown) {
  PrintDialogRun run = runLogger(kOrvane,
                                 "pane\n"
                                 "pane copies\n"
                                 "pane\n"
                                 "pane layout\n"
                                 "pane " +
                                     kLoggerPane +
                                     "\n"
                                     "pane " +
                                     kLoggerPane +
                                     "\n"
                                     "pane summary\n"
                                     "show 81\n"
                                     "print\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "pane: " + kLoggerPane +
                "\n"
                "pane: copies\n"
                "control 81: staticText visible=1 enabled=1 value=0 text=\"Copies & Pages: 1 copy, all pages\\n"
                "Layout: 1 page per sheet, Portrait\\nPaper Handling: A4\\nPrinter Features: No options\\n"
                "Logger: Logged\" bounds=94,28,254,472 focus=0\n"
                "print: accepted\n");
  std::vector<std::string> calls = lifeCycle(run.err);
  EXPECT_EQ(calls, (std::vector<std::string>{"Prologue", "Initialize", "Open", "Close", "Open", "Close", "Terminate"}))
      << run.err;
  expectPaired(calls);
}

TEST(Panes, AnotherMakersPrinterOpensOnCopiesAndNeverOpensThePlugIn) {
  PrintDialogRun run = runLogger(kOtherMaker, "pane\npane summary\npane " + kLoggerPane + "\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "pane: copies\n");
  EXPECT_NE(run.err.find("line 3: no such pane: \"" + kLoggerPane +
                         "\" (the dialog has copies, layout, paper, features, summary)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(lifeCycle(run.err), (std::vector<std::string>{"Prologue", "Initialize", "Terminate"})) << run.err;
}

TEST(Panes, ThePaneLastChosenIsWhereTheRunsNextDialogOpens) {
  PrintDialogRun run = runLogger(kOrvane, "pane layout\ncancel\ndialog\npane\npane summary\nprint\ndialog\npane\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "dialog: cancelled\npane: layout\nprint: accepted\npane: summary\n");
  // After the first dialog, the plug-in's pane is never shown: no Open.
  EXPECT_EQ(lifeCycle(run.err),
            (std::vector<std::string>{"Prologue", "Initialize", "Open", "Close", "Terminate", "Prologue", "Initialize",
                                      "Terminate", "Prologue", "Initialize", "Terminate"}))
      << run.err;
}

HostOptions exampleOptions(const std::string &cacheFolder) {
  HostOptions options = hostDefaultOptions();
  options.pluginDir = ACCOUNTING_PLUGIN_DIR;
  options.resourcesDir = HOST_RESOURCES_DIR;
  options.ppdPath = kOrvane;
  options.settingsPath.clear();
  options.ppdCacheFolder = cacheFolder;
  return options;
}

SInt32 valueOf(HostDialog &dialog, SInt32 id) { return GetControl32BitValue(dialog.findControl(id)); }

std::string textOf(HostDialog &dialog, SInt32 id) {
  CFStringRef text = PlatformCopyControlDisplayText(dialog.findControl(id));
  std::string result = hostStringFromCF(text);
  if (text) CFRelease(text);
  return result;
}

// What the print's choices hold (the starting values that the printer,
// lpoptions, the settings or the command line give them) is what each pane
// shows when it is shown; showing it touches none.
TEST(Panes, EachPaneShowsWhatTheChoicesHold) {
  platform_test::TempDir cache("host_panes_test");
  HostApp app;
  std::string error;
  ASSERT_TRUE(app.start(exampleOptions(cache.path()), &error)) << error;
  ASSERT_TRUE(app.openDialog(&error)) << error;
  HostDialog &dialog = *app.dialog();
  const std::pair<const char *, const char *> starting[] = {{"copies", "4"},
                                                            {"collate", "false"},
                                                            {"page-ranges", "3-7"},
                                                            {"number-up", "2"},
                                                            {"number-up-layout", "btrl"},
                                                            {"orientation-requested", "5"},
                                                            {"sides", "two-sided-long-edge"},
                                                            {"media", "Letter"},
                                                            {"page-set", "odd"},
                                                            {"output-order", "reverse"}};
  for (const auto &choice : starting) dialog.choices().start(choice.first, choice.second);

  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("copies")), HostInput::Done);
  EXPECT_EQ(textOf(dialog, kHostCopiesFieldID), "4");
  EXPECT_EQ(valueOf(dialog, kHostCollateBoxID), 0);
  EXPECT_EQ(valueOf(dialog, kHostPageRangeRadioID), 1);
  EXPECT_EQ(valueOf(dialog, kHostAllPagesRadioID), 0);
  EXPECT_EQ(textOf(dialog, kHostFirstPageFieldID), "3");
  EXPECT_EQ(textOf(dialog, kHostLastPageFieldID), "7");
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("layout")), HostInput::Done);
  EXPECT_EQ(textOf(dialog, kHostNumberUpPopupID), "2");
  EXPECT_EQ(textOf(dialog, kHostNumberUpLayoutPopupID), "Bottom to top, right to left");
  EXPECT_EQ(textOf(dialog, kHostOrientationPopupID), "Reverse Landscape");
  EXPECT_EQ(textOf(dialog, kHostSidesPopupID), "Long-Edge Binding");
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("paper")), HostInput::Done);
  EXPECT_EQ(textOf(dialog, kHostPaperSizePopupID), "Letter");
  EXPECT_EQ(textOf(dialog, kHostPageSetPopupID), "Odd Pages Only");
  EXPECT_EQ(valueOf(dialog, kHostReverseOrderBoxID), 1);
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("summary")), HostInput::Done);
  EXPECT_EQ(textOf(dialog, kHostSummaryTextID),
            "Copies & Pages: 4 copies, pages 3–7\n"
            "Layout: 2 pages per sheet, Bottom to top, right to left, Reverse Landscape, Two-Sided: Long-Edge "
            "Binding\n"
            "Paper Handling: Letter, Odd Pages Only, reverse order\n"
            "Printer Features: No options\n"
            "Accounting: Disabled");
  for (const auto &choice : starting) EXPECT_FALSE(dialog.choices().touched(choice.first)) << choice.first;
  // A size the PPD does not list (from lpoptions) is shown as it is.
  dialog.choices().start("media", "Legal");
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("paper")), HostInput::Done);
  EXPECT_EQ(textOf(dialog, kHostPaperSizePopupID), "Legal");
}

// Copies & Pages tells the pages of what the job prints where each
// document's count is known: the shipped page, a PDF, the two as one job;
// a damaged PDF's count is unknown, and so is the job's.
TEST(Panes, CopiesAndPagesTellsTheDocumentsPages) {
  const std::string documents = TEST_FIXTURES_DIR "/document/";
  const struct {
    std::vector<std::string> files;
    std::string shown;
  } rows[] = {{{}, "visible=1 enabled=1 value=0 text=\"of 1 page\""},
              {{documents + "three-pages.pdf"}, "visible=1 enabled=1 value=0 text=\"of 3 pages\""},
              {{documents + "three-pages.pdf", HOST_RESOURCES_DIR "/Document.ps"},
               "visible=1 enabled=1 value=0 text=\"of 4 pages\""},
              {{documents + "three-pages.pdf", documents + "damaged.pdf"}, "visible=0 enabled=1 value=0 text=\"\""}};
  for (const auto &row : rows) {
    std::vector<std::string> args = {"--ppd", kOrvane, "--no-settings", "--script", "-", "--"};
    args.insert(args.end(), row.files.begin(), row.files.end());
    PrintDialogRun run = runPrintDialog({args, "pane copies\nshow 30\n"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("control 30: staticText " + row.shown), std::string::npos) << run.out;
  }
}

// A pane whose nib is gone (a damaged installation) is named when it is
// chosen (in script mode the run ends with it, exit status 1), and a
// dialog that would open on it cannot open.
TEST(Panes, APaneThatCannotBeBuiltLeavesTheDialogAsItWas) {
  platform_test::TempDir scratch("host_panes_test");
  std::string resources = scratch.path() + "/Resources";
  std::filesystem::copy(HOST_RESOURCES_DIR, resources, std::filesystem::copy_options::recursive);
  std::filesystem::remove(resources + "/PrintDialog.bundle/Contents/Resources/Base.lproj/CopiesPane.nib");
  PrintDialogRun run = runPrintDialog(
      {{"--ppd", kOrvane, "--resources", resources, "--no-settings", "--script", "-"}, "pane layout\npane copies\n"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot build the pane of CopiesPane.nib in " + resources + "/PrintDialog.bundle"),
            std::string::npos)
      << run.err;
  run =
      runPrintDialog({{"--ppd", kOtherMaker, "--resources", resources, "--no-settings", "--script", "-"}, "summary\n"});
  EXPECT_EQ(run.status, 1) << "a dialog that opens on Copies & Pages cannot open";
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("cannot build the pane of CopiesPane.nib"), std::string::npos) << run.err;
}

// The Preview button in script mode: each document's `preview` line, the
// dialog left on its pane with its choices; disabled (ignored) without a
// document; a document it cannot show said in its line, and still printed.
TEST(Panes, ThePreviewButtonSaysWhatThePreviewShowsAndTheDialogStays) {
  const std::string documents = TEST_FIXTURES_DIR "/document/";
  platform_test::TempDir scratch("host_panes_test");
  const std::string letter = scratch.path() + "/letter.txt";
  platform_test::WriteFileBytes(letter, "Dear reader,\n");
  const struct {
    std::vector<std::string> files;
    std::string script, out;
  } rows[] = {
      {{documents + "three-pages.pdf"},
       "pane layout\nchoose 43 3\nclick 10\npane\nshow 43\n",
       "preview: 3 pages\npane: layout\ncontrol 43: popupButton visible=1 enabled=1 value=3"},
      {{}, "show 10\nclick 10\n", "control 10: pushButton visible=1 enabled=0 value=0 text=\"Preview\""},
      {{}, "click 10\n", "ignored: 10\n"},
      {{letter}, "click 10\nprint\n", "preview: unavailable (neither PDF nor PostScript)\nprint: accepted\n"},
      {{documents + "three-pages.pdf", documents + "damaged.pdf"},
       "click 10\n",
       "preview: 3 pages\npreview: unavailable (a damaged PDF)\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.script);
    std::vector<std::string> args = {"--ppd", kOrvane, "--no-settings", "--script", "-", "--"};
    args.insert(args.end(), row.files.begin(), row.files.end());
    PrintDialogRun run = runPrintDialog({args, row.script});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(row.out), std::string::npos) << run.out;
    if (row.files.empty()) {
      EXPECT_EQ(run.out.find("preview:"), std::string::npos) << run.out;
    }
  }
}

// A held job's dialog: where the agent sends it is no matter here.
class NoJob final : public HostJobTarget {
public:
  bool send(const HostPrinter &, PMTicketRef, std::string *, HostMessage *) override { return false; }
  void cancelled() override {}
  std::string caption() const override { return "\"Budget\" (Office-1)"; }
};

TEST(Panes, AHeldJobsDialogOffersThePlugInsPaneAndTheSummaryAlone) {
  platform_test::TempDir cache("host_panes_test");
  HostApp app;
  NoJob job;
  std::string error;
  ASSERT_TRUE(app.start(exampleOptions(cache.path()), &error)) << error;
  app.setJobTarget(&job);
  ASSERT_TRUE(app.openDialog(&error)) << error;
  HostDialog &dialog = *app.dialog();
  EXPECT_EQ(dialog.paneNames(), (std::vector<std::string>{"com.orvane.print.pde.Accounting_kvp2050_2080", "summary"}));
  EXPECT_EQ(dialog.paneName(), "com.orvane.print.pde.Accounting_kvp2050_2080");
  EXPECT_EQ(dialog.paneIndex("copies"), -1);
  ASSERT_EQ(dialog.choosePane(dialog.paneIndex("summary")), HostInput::Done);
  EXPECT_EQ(textOf(dialog, kHostSummaryTextID), "Accounting: Disabled") << "the summary lists the panes offered alone";
  app.setJobTarget(nullptr);
}

}  // namespace
