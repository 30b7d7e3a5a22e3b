// File URLs: absolute POSIX paths with a directory flag.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "CFInternal.h"

// Holds a file URL as a plain path and a flag, and answers questions about it by cutting that path
// at its slashes and dots. The creating calls end in PlatformURLCreateWithPath, which runs
// normalisedPath before storing, so the readers can rely on a leading slash, single slashes and no
// trailing one. The calls that take a URL go through asURL first and treat an object of another
// type like a missing one. A derived URL is a new object; the one it came from is not changed.
struct __CFURL : CFRuntimeBase {
  std::string path;  // absolute, no trailing slash except for "/"
  bool isDirectory = false;
};

namespace {

const __CFURL *asURL(CFURLRef url) { return CFRuntimeIsA(url, kCFRuntimeURLTypeID) ? url : nullptr; }

bool urlEqual(const CFRuntimeBase *a, const CFRuntimeBase *b) {
  const __CFURL *x = static_cast<const __CFURL *>(a);
  const __CFURL *y = static_cast<const __CFURL *>(b);
  return x->path == y->path && x->isDirectory == y->isDirectory;
}

CFHashCode urlHash(const CFRuntimeBase *obj) {
  // The directory flag is left out of the hash. Equal URLs have equal paths, so they still hash
  // alike, as a hash table requires.
  return std::hash<std::string>()(static_cast<const __CFURL *>(obj)->path);
}

std::string urlDescribe(const CFRuntimeBase *obj) {
  const __CFURL *u = static_cast<const __CFURL *>(obj);
  std::string text = "file://" + u->path;
  if (u->isDirectory && u->path != "/") text += "/";
  return text;
}

// With /tmp as the current directory, "x//y/" becomes "/tmp/x/y". The parts "." and ".." stay in
// the path as they are.
std::string normalisedPath(const std::string &path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
    full = base + (base == "/" ? "" : "/") + full;
  }
  // Collapse repeated slashes and drop a trailing one.
  std::string out;
  for (char c : full)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out.push_back(c);
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

extern const CFRuntimeClass kCFURLClass = {"CFURL", CFRuntimeDelete<__CFURL>, urlEqual, urlHash, urlDescribe};

CFURLRef PlatformURLCreateWithPath(const std::string &path, bool isDirectory) {
  // An empty path must stop here, since normalisedPath would turn it into the current directory.
  if (path.empty()) return nullptr;
  __CFURL *url = CFRuntimeCreate<__CFURL>(kCFRuntimeURLTypeID);
  if (!url) return nullptr;
  url->path = normalisedPath(path);
  url->isDirectory = isDirectory;
  return url;
}

std::string PlatformURLGetPath(CFURLRef url) {
  const __CFURL *u = asURL(url);
  return u ? u->path : std::string();
}

extern "C" {

CFTypeID CFURLGetTypeID(void) { return kCFRuntimeURLTypeID; }

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle, Boolean isDirectory) {
  if (!CFRuntimeIsA(filePath, kCFRuntimeStringTypeID)) return nullptr;
  return PlatformURLCreateWithPath(PlatformCFStringGetUTF8(filePath), isDirectory);
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8 *buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  const char *text = reinterpret_cast<const char *>(buffer);
  // The text ends at the first NUL or after bufLen bytes, so the buffer need not be terminated.
  size_t length = strnlen(text, static_cast<size_t>(bufLen));
  if (!PlatformUTF8IsValid(text, length)) return nullptr;
  return PlatformURLCreateWithPath(std::string(text, length), isDirectory);
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle) {
  const __CFURL *u = asURL(url);
  return u ? PlatformCFStringCreateWithUTF8(u->path) : nullptr;
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8 *buffer, CFIndex maxBufLen) {
  const __CFURL *u = asURL(url);
  // The terminating NUL needs room too: "/tmp" takes 5 bytes. When it does not fit, the buffer is
  // left untouched.
  if (!u || !buffer || maxBufLen <= 0 || u->path.size() + 1 > static_cast<size_t>(maxBufLen)) return false;
  memcpy(buffer, u->path.c_str(), u->path.size() + 1);
  return true;
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  const __CFURL *u = asURL(url);
  if (!u || !CFRuntimeIsA(pathComponent, kCFRuntimeStringTypeID)) return nullptr;
  // Appending to the root gives "//name" at first; normalisedPath folds the two slashes into one.
  return PlatformURLCreateWithPath(u->path + "/" + PlatformCFStringGetUTF8(pathComponent), isDirectory);
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  const __CFURL *u = asURL(url);
  if (!u) return nullptr;
  size_t slash = u->path.rfind('/');
  // "/a/b" is cut at index 2 and gives "/a". For "/a" the slash is at 0 and the cut would leave
  // nothing, so the root is named outright; the root is thus its own parent.
  std::string parent = slash == 0 || slash == std::string::npos ? "/" : u->path.substr(0, slash);
  return PlatformURLCreateWithPath(parent, true);
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  const __CFURL *u = asURL(url);
  if (!u) return nullptr;
  // The text after the root's slash is empty, so the root answers with its own name.
  if (u->path == "/") return PlatformCFStringCreateWithUTF8("/");
  return PlatformCFStringCreateWithUTF8(u->path.substr(u->path.rfind('/') + 1));
}

CFStringRef CFURLCopyPathExtension(CFURLRef url) {
  const __CFURL *u = asURL(url);
  if (!u) return nullptr;
  std::string name = u->path.substr(u->path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  // A leading dot marks no extension and neither does a trailing one: ".profile" and "name." give
  // NULL, "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return nullptr;
  return PlatformCFStringCreateWithUTF8(name.substr(dot + 1));
}

}  // extern "C"
