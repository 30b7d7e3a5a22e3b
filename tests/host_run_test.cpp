// What a run of print-dialog keeps for its dialogs: the helper thread that
// loads the bundles beside the start's compile and then writes the cache
// entries (HostWorker), the host bundle's nibs (HostNibs) and its texts
// (hostKeepLocalizedTexts).
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Controls.h"
#include "CoreFoundation.h"
#include "HostApp.h"
#include "HostDialog.h"
#include "HostNibs.h"
#include "HostPanes.h"
#include "HostText.h"
#include "HostWorker.h"
#include "PaneFixture.h"
#include "platform_test_util.h"

namespace {

using platform_test::ScopedLang;

const std::string kHostBundle = std::string(HOST_RESOURCES_DIR) + "/PrintDialog.bundle";

TEST(HostWorker, RunsWhatItIsHandedInTurnOnOneThreadThatStaysUntilStopped) {
  HostWorker worker;
  EXPECT_FALSE(worker.running());
  std::mutex lock;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  auto job = [&](int n) {
    return [&, n] {
      std::this_thread::sleep_for(std::chrono::milliseconds(n == 1 ? 20 : 0));  // the first is the slowest
      std::lock_guard<std::mutex> hold(lock);
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
    };
  };
  for (int n = 1; n <= 3; ++n) worker.post(job(n));
  worker.wait();
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[1], threads[0]);
    EXPECT_EQ(threads[2], threads[0]);
  }
  EXPECT_TRUE(worker.running()) << "the thread stays for the next work";
  worker.post(job(4));
  worker.stop();  // runs what is left, then ends
  EXPECT_FALSE(worker.running());
  EXPECT_EQ(order.back(), 4);
  worker.stop();
  worker.post(job(5));  // a new thread
  worker.wait();
  EXPECT_EQ(order.back(), 5);
}

TEST(HostTexts, ARunKeepsItsTextsInTheLanguageItFirstLookedThemUpIn) {
  CFBundleRef bundle = openBundleAt(kHostBundle);
  ASSERT_NE(bundle, nullptr);
  std::string german, french;
  {
    ScopedLang lang("de_DE.UTF-8");
    german = hostLocalizedText(bundle, "No options");
  }
  {
    ScopedLang lang("fr_FR.UTF-8");
    french = hostLocalizedText(bundle, "No options");
  }
  ASSERT_NE(german, french) << "a text that differs between the two languages";
  hostKeepLocalizedTexts(bundle);
  {
    ScopedLang lang("de_DE.UTF-8");
    EXPECT_EQ(hostLocalizedText(bundle, "No options"), german);
  }
  {
    ScopedLang lang("fr_FR.UTF-8");
    EXPECT_EQ(hostLocalizedText(bundle, "No options"), german) << "kept from its first look-up";
    EXPECT_EQ(hostLocalizedText(bundle, "%@ (no queue)", {"Office"}), "Office (sans file d\u2019attente)")
        << "a text first looked up now is in the language of now, its parts put in";
    EXPECT_EQ(hostLocalizedText(nullptr, "No options"), "No options");
    hostKeepLocalizedTexts(bundle);  // a second keeper
    hostForgetLocalizedTexts(bundle);
    EXPECT_EQ(hostLocalizedText(bundle, "No options"), german) << "kept while one keeper is left";
    hostForgetLocalizedTexts(bundle);
    EXPECT_EQ(hostLocalizedText(bundle, "No options"), french) << "looked up again once no one keeps them";
  }
  CFRelease(bundle);
}

// A copy of the host's bundle in a scratch folder, whose nibs a test may
// remove.
class ScratchBundle {
public:
  ScratchBundle() : folder_("host_run_test") {
    path_ = folder_.path() + "/PrintDialog.bundle";
    std::filesystem::copy(kHostBundle, path_, std::filesystem::copy_options::recursive);
    bundle_ = openBundleAt(path_);
  }
  ~ScratchBundle() {
    if (bundle_) CFRelease(bundle_);
  }
  CFBundleRef bundle() const { return bundle_; }
  void removeNib(const std::string &name) {
    std::filesystem::remove(path_ + "/Contents/Resources/Base.lproj/" + name + ".nib");
  }

private:
  platform_test::TempDir folder_;
  std::string path_;
  CFBundleRef bundle_ = nullptr;
};

TEST(HostNibs, ANibReadOnceServesTheRunsLaterWindowsWithoutItsFile) {
  ScratchBundle copy;
  ASSERT_NE(copy.bundle(), nullptr);
  HostNibs nibs;
  ASSERT_EQ(nibs.read(copy.bundle(), CFSTR("Dialog")), noErr);
  copy.removeNib("Dialog");
  copy.removeNib("CopiesPane");
  for (int dialog = 0; dialog < 2; ++dialog) {
    WindowRef window = nullptr;
    EXPECT_EQ(nibs.createWindow(copy.bundle(), CFSTR("Dialog"), CFSTR("Print"), &window), noErr);
    ASSERT_NE(window, nullptr);
    ControlID popup = {kHostControlSignature, kHostPanePopupID};
    ControlRef control = nullptr;
    EXPECT_EQ(GetControlByID(window, &popup, &control), noErr) << "the window of the nib, with its controls";
    DisposeWindow(window);
  }
  WindowRef window = nullptr;
  EXPECT_EQ(nibs.createWindow(copy.bundle(), CFSTR("Dialog"), CFSTR("Nope"), &window), errNibWindowNotFound);
  EXPECT_EQ(window, nullptr);
  // A nib not read before is read when asked for, and one that is not
  // there is not kept: each asking says so.
  for (int ask = 0; ask < 2; ++ask) {
    EXPECT_EQ(nibs.createWindow(copy.bundle(), CFSTR("CopiesPane"), CFSTR("Copies"), &window), errNibFileNotFound);
    EXPECT_EQ(window, nullptr);
  }
  EXPECT_EQ(nibs.createWindow(copy.bundle(), CFSTR("LayoutPane"), CFSTR("Layout"), &window), noErr);
  if (window) DisposeWindow(window);
  // Once given back, the nib is read again, and its file is gone.
  nibs.clear();
  EXPECT_EQ(nibs.createWindow(copy.bundle(), CFSTR("Dialog"), CFSTR("Print"), &window), errNibFileNotFound);
}

TEST(HostDialogAhead, ADialogBuiltAheadIsHiddenAndUnknownToThePaneUntilItOpens) {
  platform_test::TempDir scratch("host_run_test");
  HostOptions options = hostDefaultOptions();
  options.ppdPath = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";
  options.ppdCacheFolder = scratch.path() + "/compiled";
  HostApp app;
  std::string error;
  ASSERT_TRUE(app.start(options, &error)) << error;
  HostDialog dialog(app);
  ASSERT_TRUE(dialog.build(&error)) << error;
  ASSERT_NE(dialog.window(), nullptr);
  EXPECT_FALSE(IsWindowVisible(dialog.window()));
  EXPECT_FALSE(dialog.isOpen());
  EXPECT_EQ(dialog.settings(), PMTicketRef(0)) << "no session made, nothing handed to the pane";
  ASSERT_TRUE(dialog.open(&error)) << error;
  EXPECT_TRUE(IsWindowVisible(dialog.window()));
  EXPECT_TRUE(dialog.isOpen());
  EXPECT_NE(dialog.settings(), PMTicketRef(0));
  EXPECT_FALSE(dialog.build(&error)) << "an open dialog is not built again";
  dialog.close(noErr);
  EXPECT_FALSE(dialog.isOpen());
  // Closed, it is built anew by the next open, and opened on the printer.
  ASSERT_TRUE(dialog.open(&error)) << error;
  EXPECT_TRUE(IsWindowVisible(dialog.window()));
  dialog.close(noErr);
  // The run's own first dialog, built at its start, opens the same way.
  ASSERT_TRUE(app.openDialog(&error)) << error;
  ASSERT_NE(app.dialog(), nullptr);
  EXPECT_TRUE(app.dialog()->isOpen());
  EXPECT_TRUE(IsWindowVisible(app.dialog()->window()));
  app.stop();
}

}  // namespace
