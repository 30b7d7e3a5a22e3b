// The help service: help books registered from bundles' Info.plist files,
// pages resolved strictly inside their book's folder, anchors found by
// scanning the book's pages, and pages shown through the host's sink.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "AppleHelp.h"
#include "CoreFoundation/CFInternal.h"
#include "PlatformHost.h"

namespace {

// Keeps a table from help book names to real folder paths, shared by the entry points and guarded
// by this lock. Registration reads a bundle's Info.plist, tries its localized folders in order and
// stores the first that lies inside Resources; a book must be registered before its pages or
// anchors can be found. Lookups copy the folder out under the lock, then do their file work and
// call the host's sink without it. A page named directly and a page found by anchor both pass
// through resolvePage before they are shown.
std::mutex gBooksLock;
std::map<std::string, std::string> gBooks;  // book name -> real path of its folder

// realpath resolves links and fails for a path that does not exist, so success also proves that
// the item was there. On failure *out is left alone.
bool realPath(const std::string &path, std::string *out) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  *out = buffer;
  return true;
}

// Compares text, so both paths must be real ones. The slash test keeps "/b/Help2/x.html" out of
// "/b/Help", and the folder does not count as inside itself.
bool isInside(const std::string &folder, const std::string &path) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A relative path that never steps up: not absolute, not empty, no "..".
bool isContainedRelativePath(const std::string &rel) {
  if (rel.empty() || rel[0] == '/') return false;
  // Whole components are compared: "a..b/c.html" passes, while "a/../b.html" is refused although
  // it would end up inside the folder.
  std::stringstream parts(rel);
  std::string part;
  while (std::getline(parts, part, '/'))
    if (part == "..") return false;
  return true;
}

// Resolves page rel inside folder (a real path): the statuses of
// AHGotoPage.
OSStatus resolvePage(const std::string &folder, const std::string &rel, std::string *resolved) {
  if (rel.empty()) return kPlatformHelpPageNotFoundErr;
  if (!isContainedRelativePath(rel)) return kPlatformHelpOutsideBookErr;
  std::string real;
  if (!realPath(folder + "/" + rel, &real)) return kPlatformHelpPageNotFoundErr;
  // A link inside the book may point anywhere; only where it ends counts.
  if (!isInside(folder, real)) return kPlatformHelpOutsideBookErr;
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kPlatformHelpPageNotFoundErr;
  *resolved = real;
  return noErr;
}

// The folder is copied while the lock is held, so the caller can go on using it when the book is
// registered again or removed meanwhile.
bool lookupBook(CFStringRef bookName, std::string *folder) {
  std::string name = PlatformCFStringGetCText(bookName);
  std::lock_guard<std::mutex> lock(gBooksLock);
  auto it = gBooks.find(name);
  if (it == gBooks.end()) return false;
  *folder = it->second;
  return true;
}

// Without a sink nothing is shown and nothing is reported. The resolved path points into the
// caller's string, so a sink that wants it after returning must copy it.
void showPage(CFStringRef bookName, CFStringRef page, const std::string &resolved) {
  const PlatformSink *sink = PlatformGetSink();
  if (sink != nullptr && sink->help != nullptr) sink->help(sink->userData, bookName, page, resolved.c_str());
}

// True when the HTML text has an element whose name or id attribute is
// exactly anchor.  Comments are skipped; attribute names are compared
// without regard to case, values exactly.
bool htmlHasAnchor(const std::string &html, const std::string &anchor) {
  size_t i = 0, n = html.size();
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while ((i = html.find('<', i)) != std::string::npos) {
    if (html.compare(i, 4, "<!--") == 0) {
      size_t end = html.find("-->", i + 4);
      // A comment that is never closed swallows the rest of the page, so no later anchor can
      // count.
      if (end == std::string::npos) return false;
      i = end + 3;
      continue;
    }
    ++i;
    while (i < n && !isSpace(html[i]) && html[i] != '>') ++i;  // the tag's name
    // Each round takes one attribute. For <a class=x name="top"> the first round reads class and
    // x, the second reads name and top, and the > then ends the loop.
    while (i < n && html[i] != '>') {
      while (i < n && (isSpace(html[i]) || html[i] == '/')) ++i;
      size_t nameStart = i;
      while (i < n && !isSpace(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
      std::string name = html.substr(nameStart, i - nameStart);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      while (i < n && isSpace(html[i])) ++i;
      // An attribute without a value, such as disabled in <input disabled id=x>, is dropped here
      // and the next round starts at id.
      if (i >= n || html[i] != '=') {
        if (name.empty() && i < n && html[i] != '>') ++i;
        continue;
      }
      ++i;
      while (i < n && isSpace(html[i])) ++i;
      std::string value;
      // A quoted value runs to the same kind of quote, so it may hold spaces, > or the other
      // quote. If the closing quote is missing, the search of this page ends.
      if (i < n && (html[i] == '"' || html[i] == '\'')) {
        char quote = html[i++];
        size_t end = html.find(quote, i);
        if (end == std::string::npos) return false;
        value = html.substr(i, end - i);
        i = end + 1;
      } else {
        // An unquoted value ends at a space or >, not at a slash: <a id=top/> gives "top/", which
        // does not match "top".
        size_t start = i;
        while (i < n && !isSpace(html[i]) && html[i] != '>') ++i;
        value = html.substr(start, i - start);
      }
      if ((name == "name" || name == "id") && value == anchor) return true;
    }
  }
  return false;
}

// Only the text after the last dot counts: "Index.HTML" is a page, "index.html.bak" is not.
bool isHtmlName(const std::string &name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == "htm" || ext == "html";
}

// Walks dir (relative path rel inside the book folder) depth first, names
// in byte order; the first page holding the anchor goes to *page.
bool findAnchor(const std::string &folder, const std::string &rel, const std::string &anchor, std::string *page,
                std::string *resolved) {
  std::string dirPath = rel.empty() ? folder : folder + "/" + rel;
  DIR *dir = opendir(dirPath.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir gives names in no set order; sorting makes the same page win each time when several
  // hold the anchor.
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    std::string childRel = rel.empty() ? name : rel + "/" + name;
    std::string childPath = folder + "/" + childRel;
    struct stat st;
    // lstat sees a link as a link, so a linked folder fails the directory test below. A linked
    // page goes on to resolvePage, which judges where it ends.
    if (lstat(childPath.c_str(), &st) != 0) continue;
    // Linked folders are not entered: they could loop or leave the book.
    if (S_ISDIR(st.st_mode)) {
      if (findAnchor(folder, childRel, anchor, page, resolved)) return true;
      continue;
    }
    if (!isHtmlName(name)) continue;
    std::string real;
    if (resolvePage(folder, childRel, &real) != noErr) continue;
    std::string html;
    if (PlatformReadFile(real, &html, nullptr) && htmlHasAnchor(html, anchor)) {
      *page = childRel;
      *resolved = real;
      return true;
    }
  }
  return false;
}

// The .lproj folders to look in, most wanted first: the user's languages
// (as the bundles' resources are chosen), the bundle's development region,
// English; then any other.
std::vector<std::string> lprojCandidates(const std::string &developmentRegion) {
  std::vector<std::string> wanted = PlatformPreferredLocalizations();
  if (!developmentRegion.empty()) wanted.push_back(developmentRegion);
  wanted.push_back("English");
  wanted.push_back("en");
  std::vector<std::string> out;
  for (const std::string &w : wanted) {
    std::string dir = w + ".lproj";
    // A repeated language keeps its first, most wanted place: en, fr with development region en
    // gives en.lproj, fr.lproj, English.lproj.
    if (std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
  }
  return out;
}

std::vector<std::string> otherLprojs(const std::string &resources, const std::vector<std::string> &known) {
  std::vector<std::string> out;
  DIR *dir = opendir(resources.c_str());
  if (dir == nullptr) return out;
  while (struct dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The name must be longer than the six characters of the suffix, so a folder called just
    // ".lproj" is passed over.
    if (name.size() > 6 && name.compare(name.size() - 6, 6, ".lproj") == 0 &&
        std::find(known.begin(), known.end(), name) == known.end())
      out.push_back(name);
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" PLATFORM_API OSStatus AHGotoPage(CFStringRef bookName, CFStringRef path, CFStringRef anchorName) {
  (void)anchorName;
  if (bookName == nullptr || path == nullptr) return paramErr;
  std::string folder;
  if (!lookupBook(bookName, &folder)) return kPlatformHelpBookNotFoundErr;
  std::string resolved;
  OSStatus status = resolvePage(folder, PlatformCFStringGetCText(path), &resolved);
  if (status != noErr) return status;
  // The sink gets the page path as the caller wrote it beside the resolved one. The result is
  // noErr even when there is no sink to show it.
  showPage(bookName, path, resolved);
  return noErr;
}

extern "C" PLATFORM_API OSStatus AHLookupAnchor(CFStringRef bookName, CFStringRef anchorName) {
  if (bookName == nullptr || anchorName == nullptr) return paramErr;
  std::string folder;
  if (!lookupBook(bookName, &folder)) return kPlatformHelpBookNotFoundErr;
  std::string anchor = PlatformCFStringGetCText(anchorName);
  std::string page, resolved;
  // An empty anchor is refused before the scan, since it would otherwise match the first element
  // with an empty name or id.
  if (anchor.empty() || !findAnchor(folder, "", anchor, &page, &resolved)) return kPlatformHelpAnchorNotFoundErr;
  CFStringRef pageString = CFStringCreateWithCString(kCFAllocatorDefault, page.c_str(), kCFStringEncodingUTF8);
  if (pageString == nullptr) return memFullErr;
  showPage(bookName, pageString, resolved);
  // The sink has returned by now; if it wants to keep the page string it must have retained it.
  CFRelease(pageString);
  return noErr;
}

extern "C" PLATFORM_API OSStatus AHRegisterHelpBookWithURL(CFURLRef bundleURL) {
  char bundlePath[PATH_MAX];
  if (bundleURL == nullptr ||
      !CFURLGetFileSystemRepresentation(bundleURL, true, reinterpret_cast<UInt8 *>(bundlePath), sizeof bundlePath))
    return paramErr;
  std::string contents = std::string(bundlePath) + "/Contents";
  CFPropertyListRef info = PlatformPropertyListCreateFromFile((contents + "/Info.plist").c_str(), nullptr);
  if (info == nullptr) return paramErr;
  std::string bookName, folderName, developmentRegion;
  // A property list may have another type at its root, such as an array. The names then stay empty
  // and the bundle counts as having no book.
  if (CFGetTypeID(info) == CFDictionaryGetTypeID()) {
    CFDictionaryRef dict = static_cast<CFDictionaryRef>(info);
    bookName = PlatformCFStringGetCText(CFDictionaryGetValue(dict, CFSTR("CFBundleHelpBookName")));
    folderName = PlatformCFStringGetCText(CFDictionaryGetValue(dict, CFSTR("CFBundleHelpBookFolder")));
    developmentRegion = PlatformCFStringGetCText(CFDictionaryGetValue(dict, CFSTR("CFBundleDevelopmentRegion")));
  }
  // The dictionary owns the values read from it, so it is released only after their text has been
  // copied.
  CFRelease(info);
  if (bookName.empty() || folderName.empty()) return kPlatformHelpNoBookErr;
  while (folderName.size() > 1 && folderName.back() == '/') folderName.pop_back();
  // The trimming above turns "Help//" into "Help" but leaves one slash of a name made only of
  // slashes, which is refused here as absolute.
  if (!isContainedRelativePath(folderName)) return kPlatformHelpOutsideBookErr;

  std::string resources;
  // isInside needs the real path here: with a bundle reached through a link, the candidates' real
  // paths would not start with the unresolved one.
  if (!realPath(contents + "/Resources", &resources)) return kPlatformHelpPageNotFoundErr;
  std::vector<std::string> places = lprojCandidates(developmentRegion);
  std::vector<std::string> others = otherLprojs(resources, places);
  places.push_back("");  // the folder directly in Resources
  places.insert(places.end(), others.begin(), others.end());

  // A candidate that leads outside Resources does not end the search; it only decides the error
  // when no later place fits.
  bool sawOutside = false;
  for (const std::string &place : places) {
    std::string candidate = place.empty() ? resources + "/" + folderName : resources + "/" + place + "/" + folderName;
    std::string real;
    if (!PlatformPathIsDirectory(candidate) || !realPath(candidate, &real)) continue;
    if (!isInside(resources, real)) {
      sawOutside = true;
      continue;
    }
    std::lock_guard<std::mutex> lock(gBooksLock);
    // Registering a name again replaces its earlier folder.
    gBooks[bookName] = real;
    return noErr;
  }
  return sawOutside ? kPlatformHelpOutsideBookErr : kPlatformHelpPageNotFoundErr;
}

// The caller owns the returned copy and releases it with free. Null means a null or unregistered
// name, or that strdup ran out of memory.
extern "C" PLATFORM_API char *PlatformHelpCopyBookFolder(CFStringRef bookName) {
  std::string folder;
  if (bookName == nullptr || !lookupBook(bookName, &folder)) return nullptr;
  return strdup(folder.c_str());
}

extern "C" PLATFORM_API void PlatformHelpUnregisterAll(void) {
  std::lock_guard<std::mutex> lock(gBooksLock);
  gBooks.clear();
}
