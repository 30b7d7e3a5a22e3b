// The README's pictures in docs/pictures are current, in every language:
// scripts/pictures, rerun with the print-dialog of this build into a
// scratch folder, makes the same pixels.  When the pane, the prompt or the renderer changes, this
// fails until `scripts/pictures` has been run and its pictures committed.
// And print-dialog started with neither a script nor a display runs the
// sample print and says where its pictures are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform_test_util.h"

namespace {

std::string scratchFolder() {
  char pattern[] = "/tmp/gui_pictures_XXXXXX";
  const char *made = mkdtemp(pattern);
  return made ? made : "";
}

std::string runCommand(const std::string &command) { return platform_test::CommandOutput(command); }

TEST(SamplePrint, RunsWithoutADisplayAndSaysWhereThePicturesAre) {
  std::string folder = scratchFolder();
  ASSERT_FALSE(folder.empty());
  std::string output = runCommand("cd '" + folder +
                                  "' && env -u DISPLAY -u WAYLAND_DISPLAY LANG=C timeout 60 '" PRINT_DIALOG_EXE
                                  "' < /dev/null 2> /dev/null");
  std::string pictures = folder + "/print-dialog-pictures";
  EXPECT_NE(output.find("print: accepted\n"), std::string::npos) << "got:\n" << output;
  EXPECT_NE(output.find("pictures: \"" + pictures + "\"\n"), std::string::npos) << "got:\n" << output;
  for (const char *name : {"pane-off.png", "pane-general.png", "prompt.png"}) {
    std::string path = pictures + "/" + name;
    struct stat status;
    EXPECT_TRUE(stat(path.c_str(), &status) == 0 && status.st_size > 0) << "no picture " << path;
    std::remove(path.c_str());
  }
  std::remove(pictures.c_str());
  std::remove(folder.c_str());
}

}  // namespace

#ifdef ACCOUNTING_HAVE_GUI

#include <QImage>

#include <filesystem>
#include <iterator>
#include <set>
#include <vector>

#include "Localizations.h"

namespace {

// The pictures of one folder: the development language's, or a language's
// under its code.
const char *const kPictureNames[] = {"pane-off.png", "pane-tallybox.png", "pane-general.png", "prompt.png"};

std::set<std::string> languageFolders(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder))
    if (entry.is_directory()) names.insert(entry.path().filename().string());
  return names;
}

TEST(GuiPictures, ReadmePicturesAreCurrent) {
  std::string folder = scratchFolder();
  ASSERT_FALSE(folder.empty());
  std::string command =
      "timeout 120 bash '" SOURCE_DIR "/scripts/pictures' '" PRINT_DIALOG_EXE "' '" + folder + "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  // One folder of pictures for every language but the development region's.
  std::set<std::string> languages = languageFolders(folder);
  EXPECT_EQ(languages.size(), std::size(kTestLocalizations) - 1)
      << "scripts/pictures and tests/support/Localizations.h";
  EXPECT_EQ(languageFolders(SOURCE_DIR "/docs/pictures"), languages) << "docs/pictures has other languages";
  std::vector<std::string> subfolders = {""};
  for (const std::string &language : languages) subfolders.push_back(language + "/");

  for (const std::string &subfolder : subfolders) {
    for (const char *name : kPictureNames) {
      std::string picture = subfolder + name;
      SCOPED_TRACE(picture);
      QImage made(QString::fromStdString(folder + "/" + picture));
      QImage committed(QString::fromStdString(std::string(SOURCE_DIR "/docs/pictures/") + picture));
      ASSERT_FALSE(made.isNull()) << "scripts/pictures made no " << picture;
      ASSERT_FALSE(committed.isNull()) << "docs/pictures has no " << picture;
      made = made.convertToFormat(QImage::Format_ARGB32);
      committed = committed.convertToFormat(QImage::Format_ARGB32);
      ASSERT_EQ(made.size(), committed.size()) << "got " << made.width() << "x" << made.height() << ", committed "
                                               << committed.width() << "x" << committed.height();
      int differing = 0;
      for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width(); ++x)
          if (made.pixel(x, y) != committed.pixel(x, y)) ++differing;
      EXPECT_EQ(differing, 0) << differing << " pixels differ from docs/pictures/" << picture
                              << ": rerun scripts/pictures and commit what it makes";
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace

#else

TEST(GuiPictures, NeedsTheGui) { GTEST_SKIP() << "print-dialog is built without the GUI (no Qt 6)"; }

#endif
