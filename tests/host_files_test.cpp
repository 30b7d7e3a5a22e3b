// The host's one atomic writer, through which every file that holds codes
// is written: a private file from the first byte, the old file replaced in
// one step or left as it was, no temporary file left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "HostFiles.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace fs = std::filesystem;

namespace {

using platform_test::ReadFileBytes;
using platform_test::WriteFileBytes;

std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Restores the process's umask.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

private:
  mode_t old_;
};

class HostFilesTest : public ::testing::Test {
protected:
  void TearDown() override { PlatformFailFileWritesAfter(-1); }
  platform_test::TempDir temp{"host_files_test"};
  std::string path = temp.path() + "/settings.plist";
  std::string error;
};

// Whatever the umask and whatever mode the old file had, the file is
// 0600; a later write replaces it whole, durable or not.
TEST_F(HostFilesTest, AnAtomicWriteMakesAPrivateFileAndReplacesTheOldOneWhole) {
  ScopedUmask open(0);
  WriteFileBytes(path, "an old file, longer than the new one and open to all");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  for (bool durable : {true, false}) {
    const std::string bytes = durable ? "first" : "second\n\x01 bytes";
    ASSERT_TRUE(hostWriteFileAtomically(path, bytes, &error, durable)) << error;
    EXPECT_EQ(ReadFileBytes(path), bytes);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "durable " << durable;
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"settings.plist"}) << "no temporary file left";
  }
}

TEST_F(HostFilesTest, AFailedAtomicWriteLeavesTheOldFileAndNamesIt) {
  ASSERT_TRUE(hostWriteFileAtomically(path, "old", &error)) << error;
  WriteFileBytes(temp.path() + "/plain-file", "x");
  struct Case {
    const char *name;
    std::string path;
    long faultAfter;  // -1: no injected fault
    const char *reason;
  } cases[] = {
      {"injected write fault", path, 0, "Input/output error"},
      {"missing folder", temp.path() + "/missing/settings.plist", -1, "No such file or directory"},
      {"folder is a file", temp.path() + "/plain-file/settings.plist", -1, "Not a directory"},
  };
  for (const Case &c : cases) {
    PlatformFailFileWritesAfter(c.faultAfter);
    HostMessage message;
    EXPECT_FALSE(hostWriteFileAtomically(c.path, "new", &message)) << c.name;
    EXPECT_FALSE(hostWriteFileAtomically(c.path, "new", &error)) << c.name;
    PlatformFailFileWritesAfter(-1);
    EXPECT_EQ(error, "cannot write " + c.path + ": " + c.reason) << c.name;
    EXPECT_EQ(message.english(), error) << c.name;
    EXPECT_EQ(ReadFileBytes(path), "old") << c.name;
  }
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"plain-file", "settings.plist"}))
      << "no temporary file left";

  // After one good write, the seam fails the next.
  PlatformFailFileWritesAfter(1);
  EXPECT_TRUE(hostWriteFileAtomically(path, "first", &error)) << error;
  EXPECT_FALSE(hostWriteFileAtomically(path, "second", &error));
  PlatformFailFileWritesAfter(-1);
  EXPECT_EQ(ReadFileBytes(path), "first");
}

}  // namespace
