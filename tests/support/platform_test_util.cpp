// Helpers shared by the platform services' tests; see platform_test_util.h.
#include "platform_test_util.h"

#include <cstdio>

#include "PlatformToolkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "PlatformHost.h"

namespace platform_test {

// Gives tests shared plumbing for files, string texts, the environment and a window's controls.
// The holders acquire in their constructors and undo in their destructors, so a folder, a string
// or a locale lasts for one scope. Reading and walking raise no error: a file that cannot be
// opened reads as empty, and a folder walk that cannot go on keeps what it has found.
void CollectPPDs(const std::string &root, std::vector<std::string> *files) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    auto endsWith = [&](const char *end) {
      std::size_t n = std::strlen(end);
      // The name must be longer than the ending, so a file called just ".ppd" does not count.
      return name.size() > n && name.compare(name.size() - n, n, end) == 0;
    };
    if (it->is_regular_file(ec) && (endsWith(".ppd") || endsWith(".ppd.gz"))) files->push_back(it->path().string());
  }
}

void WriteFilledPPD(const std::string &in, const std::string &out) {
  std::string text = ReadFileBytes(in);
  // Each search starts again from the front until the field is gone, which ends because the "x"
  // put in holds no field.
  for (const char *field : {"@MAKER@", "@MODEL@", "@FILTER@"})
    for (std::size_t at; (at = text.find(field)) != std::string::npos;) text.replace(at, std::strlen(field), "x");
  WriteFileBytes(out, text);
}

std::string Utf8(CFTypeRef string) {
  if (string == nullptr) return "<NULL>";
  if (CFGetTypeID(string) != CFStringGetTypeID()) return "<not a string>";
  // The text is this function's to free, once copied into out; free accepts null, so both outcomes
  // share one path.
  char *text = PlatformStringCopyUTF8(static_cast<CFStringRef>(string));
  std::string out = text != nullptr ? text : "<NULL>";
  std::free(text);
  return out;
}

std::string TakeUtf8(CFStringRef string) {
  std::string out = Utf8(string);
  if (string != nullptr) CFRelease(string);
  return out;
}

CFText::CFText(const std::string &text)
    : ref_(CFStringCreateWithCString(kCFAllocatorDefault, text.c_str(), kCFStringEncodingUTF8)) {}

CFText::~CFText() {
  if (ref_ != nullptr) CFRelease(ref_);
}

std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // the caller goes on, for example to start a child that reads them.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TempDir::TempDir(const std::string &prefix) {
  std::string pattern = "/tmp/" + prefix + ".XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer with its
  // own terminator.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr)
    path_ = buffer.data();
  else
    ADD_FAILURE() << "cannot make a temporary folder " << pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ScopedLang::ScopedLang(const char *lang, const char *lcAll, const char *lcMessages, const char *language) {
  const struct {
    const char *name, *value;
  } wanted[] = {{"LANG", lang}, {"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANGUAGE", language}};
  for (const auto &variable : wanted) {
    const char *old = std::getenv(variable.name);
    // The flag tells a variable that was unset from one set to "". The value is copied now because
    // setenv may invalidate what getenv returned.
    saved_.push_back({variable.name, old != nullptr, old ? old : ""});
    if (variable.value != nullptr)
      setenv(variable.name, variable.value, 1);
    else
      unsetenv(variable.name);
  }
}

ScopedLang::~ScopedLang() {
  for (const Saved &variable : saved_) {
    if (variable.had)
      setenv(variable.name, variable.value.c_str(), 1);
    else
      unsetenv(variable.name);
  }
}

std::vector<ControlRef> WindowControls(WindowRef window) {
  // The first call passes no buffer and only gets the count, which sizes the vector that the
  // second call fills.
  ItemCount count = PlatformWindowGetControls(window, nullptr, 0);
  std::vector<ControlRef> controls(count);
  if (count) PlatformWindowGetControls(window, controls.data(), count);
  return controls;
}

bool IsSeen(ControlRef control) {
  for (ControlRef c = control; c; c = PlatformGetControlEmbedder(c))
    if (!IsControlVisible(c)) return false;
  return true;
}

SInt32 ControlNumber(ControlRef control) {
  ControlID id = {0, 0};
  GetControlID(control, &id);
  return id.id;
}

std::string CommandOutput(const std::string &command) {
  std::string output;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  // Reading by byte count keeps zero bytes in the output, where a line read as a C string would be
  // cut short.
  char buffer[512];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  pclose(pipe);
  return output;
}

}  // namespace platform_test
