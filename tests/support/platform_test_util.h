/*
 * platform_test_util.h - small helpers that the platform services' tests
 * share: the text of strings for assertions and messages, a string holder,
 * whole-file reads and writes, a temporary folder, a scoped locale, a
 * window's controls and a command's output.
 */
#ifndef TESTS_SUPPORT_PLATFORM_TEST_UTIL_H
#define TESTS_SUPPORT_PLATFORM_TEST_UTIL_H

#include <string>
#include <vector>

#include "Controls.h"
#include "CoreFoundation.h"

namespace platform_test {

/* The UTF-8 text of a string: "<NULL>" for NULL and "<not a string>" for
 * another kind of object, so a failure message shows what came back. */
std::string Utf8(CFTypeRef string);

/* Utf8(string), then releases string when it is not NULL: for the result
 * of a Copy or Create call. */
std::string TakeUtf8(CFStringRef string);

/* A string made from run-time UTF-8 text, released with the holder (NULL
 * when the text is not UTF-8). */
class CFText {
public:
  explicit CFText(const std::string &text);
  ~CFText();
  CFText(const CFText &) = delete;
  CFText &operator=(const CFText &) = delete;
  operator CFStringRef() const { return ref_; }

private:
  CFStringRef ref_;
};

/* The whole file's bytes; "" when it cannot be read. */
std::string ReadFileBytes(const std::string &path);
/* Replaces the file's contents with bytes (creating it). */
void WriteFileBytes(const std::string &path, const std::string &bytes);

/* Appends every regular .ppd and .ppd.gz file under root (none when it is
 * not a folder). */
void CollectPPDs(const std::string &root, std::vector<std::string> *files);
/* Writes the scheduler tests' PPD template at in (@MAKER@, @MODEL@ and
 * @FILTER@ filled with "x") to out, for tests that read it as a PPD. */
void WriteFilledPPD(const std::string &in, const std::string &out);

/* A new folder /tmp/PREFIX.XXXXXX, removed with everything in it when the
 * holder goes; the test fails when it cannot be made. */
class TempDir {
public:
  explicit TempDir(const std::string &prefix);
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

/* Every control of a window, depth first in creation order. */
std::vector<ControlRef> WindowControls(WindowRef window);
/* True when the control and every embedder are visible. */
bool IsSeen(ControlRef control);
/* The number of the control's ID; 0 for none. */
SInt32 ControlNumber(ControlRef control);

/* What a shell command writes on standard output (its exit status is not
 * looked at). */
std::string CommandOutput(const std::string &command);

/* Sets the four variables that choose the user's languages for one scope,
 * restoring what was there: LANG as given and LC_ALL, LC_MESSAGES and
 * LANGUAGE as given, each unset for NULL. */
class ScopedLang {
public:
  explicit ScopedLang(const char *lang, const char *lcAll = nullptr, const char *lcMessages = nullptr,
                      const char *language = nullptr);
  ~ScopedLang();
  ScopedLang(const ScopedLang &) = delete;
  ScopedLang &operator=(const ScopedLang &) = delete;

private:
  struct Saved {
    const char *name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

}  // namespace platform_test

#endif
