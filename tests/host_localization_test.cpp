// The pane and print-dialog in every language they ship: each language
// folder of the plug-in's bundle and of the host's carries a strings table
// with exactly the development region's keys and a copy of the nib that
// differs from the English one only in its words (and, where a language
// needs room, in places); the Printer popup's labels and print-dialog as a
// person starts it speak the language the locale chooses, and a locale the
// bundles lack gives English.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AppleHelp.h"
#include "Controls.h"
#include "CoreFoundation.h"
#include "HostPrinters.h"
#include "HostText.h"
#include "Localizations.h"
#include "PaneFixture.h"
#include "PlatformToolkit.h"
#include "PrintDialogRun.h"
#include "platform_test_util.h"

namespace {

using platform_test::ScopedLang;
using platform_test::Utf8;

const std::string kPlugInResources = std::string(ACCOUNTING_PLUGIN_DIR) + "/Contents/Resources";
const std::string kHostBundle = std::string(HOST_RESOURCES_DIR) + "/PrintDialog.bundle";
const std::string kHostResources = kHostBundle + "/Contents/Resources";

// What one bundle localizes: its resources folder and its nib's windows.
struct LocalizedBundle {
  const char *name;
  std::string resources;
  const char *nib;
  std::vector<const char *> windows;
};

const LocalizedBundle kBundles[] = {{"the pane", kPlugInResources, "Accounting", {"Window", "Accounting", "Tallybox"}},
                                    {"print-dialog", kHostResources, "Dialog", {"Print"}}};

CFBundleRef openBundle(const std::string &path) { return openBundleAt(path); }

// The entries of a strings file, parsed as the bundles parse them; empty
// with a failure for a file that is missing or does not parse.
std::map<std::string, std::string> readStrings(const std::string &path) {
  std::map<std::string, std::string> entries;
  std::string bytes = platform_test::ReadFileBytes(path);
  if (bytes.empty()) {
    ADD_FAILURE() << "no strings table " << path;
    return entries;
  }
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), (CFIndex)bytes.size());
  CFStringRef error = nullptr;
  CFDictionaryRef table = PlatformStringsTableCreateFromData(data, &error);
  CFRelease(data);
  if (!table) {
    ADD_FAILURE() << path << ": " << Utf8(error);
    if (error) CFRelease(error);
    return entries;
  }
  CFIndex count = CFDictionaryGetCount(table);
  std::vector<const void *> keys(count), values(count);
  CFDictionaryGetKeysAndValues(table, keys.data(), values.data());
  for (CFIndex i = 0; i < count; ++i) entries[Utf8(keys[i])] = Utf8(values[i]);
  CFRelease(table);
  return entries;
}

std::size_t countOf(const std::string &text, const std::string &piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// A window of a nib file, or nullptr with a failure.
WindowRef windowOf(const std::string &nibPath, const char *name) {
  IBNibRef nib = nullptr;
  if (PlatformCreateNibReferenceFromFile(nibPath.c_str(), &nib) != noErr) {
    ADD_FAILURE() << "cannot open the nib " << nibPath;
    return nullptr;
  }
  WindowRef window = nullptr;
  CFStringRef windowName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
  OSStatus status = CreateWindowFromNib(nib, windowName, &window);
  CFRelease(windowName);
  DisposeNibReference(nib);
  if (status != noErr) ADD_FAILURE() << nibPath << " has no window " << name;
  return status == noErr ? window : nullptr;
}

std::vector<ControlRef> controlsOf(WindowRef window) { return platform_test::WindowControls(window); }

ControlRef controlOf(WindowRef window, SInt32 id) {
  for (ControlRef control : controlsOf(window)) {
    ControlID cid = {0, 0};
    GetControlID(control, &cid);
    if (cid.id == id) return control;
  }
  return nullptr;
}

Rect boundsOf(ControlRef control) {
  Rect r = {0, 0, 0, 0};
  GetControlBounds(control, &r);
  return r;
}

std::string titleOf(ControlRef control) {
  CFStringRef title = PlatformCopyControlTitle(control);
  std::string text = Utf8(title);
  if (title) CFRelease(title);
  return text;
}

std::vector<std::string> itemsOf(ControlRef control) {
  std::vector<std::string> items;
  MenuRef menu = PlatformGetControlMenu(control);
  for (MenuItemIndex i = 1; menu && i <= CountMenuItems(menu); ++i) {
    CFStringRef text = PlatformCopyMenuItemText(menu, i);
    items.push_back(Utf8(text));
    if (text) CFRelease(text);
  }
  return items;
}

// Everything of a control but its words and its place.
std::string shapeOf(WindowRef window, ControlRef control) {
  ControlID id = {0, 0};
  GetControlID(control, &id);
  ControlRef defaultButton = nullptr, cancelButton = nullptr;
  GetWindowDefaultButton(window, &defaultButton);
  GetWindowCancelButton(window, &cancelButton);
  ControlID embedder = {0, 0};
  if (ControlRef outer = PlatformGetControlEmbedder(control)) GetControlID(outer, &embedder);
  return std::to_string(id.signature) + "/" + std::to_string(id.id) + " " + PlatformControlKindName(control) + " in " +
         std::to_string(embedder.id) + " visible=" + std::to_string(IsControlVisible(control)) +
         " enabled=" + std::to_string(IsControlEnabled(control)) +
         " value=" + std::to_string(GetControl32BitValue(control)) +
         " range=" + std::to_string(GetControl32BitMinimum(control)) + ".." +
         std::to_string(GetControl32BitMaximum(control)) + " items=" + std::to_string(itemsOf(control).size()) +
         " command=" + std::to_string(PlatformGetControlCommand(control)) +
         " password=" + std::to_string(PlatformIsPasswordField(control)) +
         " default=" + std::to_string(control == defaultButton) + " cancel=" + std::to_string(control == cancelButton);
}

TEST(Localizations, BothBundlesHaveTheSameLanguages) {
  std::set<std::string> expected;
  for (const TestLocalization &l : kTestLocalizations) expected.insert(l.folder);
  for (const std::string &path : {std::string(ACCOUNTING_PLUGIN_DIR), kHostBundle}) {
    CFBundleRef bundle = openBundle(path);
    ASSERT_NE(bundle, nullptr) << path;
    CFArrayRef names = CFBundleCopyBundleLocalizations(bundle);
    std::set<std::string> got;
    for (CFIndex i = 0; i < CFArrayGetCount(names); ++i) got.insert(Utf8(CFArrayGetValueAtIndex(names, i)));
    EXPECT_EQ(got, expected) << path << ": every language folder is in tests/support/Localizations.h";
    CFRelease(names);
    CFRelease(bundle);
  }
}

// A key missing from a language is a failure here, not an English text
// that slips into its dialog.
TEST(Localizations, EveryStringsTableHasTheDevelopmentRegionsKeys) {
  for (const LocalizedBundle &bundle : kBundles) {
    std::map<std::string, std::string> english = readStrings(bundle.resources + "/English.lproj/Localizable.strings");
    ASSERT_FALSE(english.empty()) << bundle.name;
    for (const TestLocalization &l : kTestLocalizations) {
      SCOPED_TRACE(std::string(bundle.name) + ", " + l.folder);
      std::map<std::string, std::string> table =
          readStrings(bundle.resources + "/" + l.folder + ".lproj/Localizable.strings");
      for (const auto &entry : english) {
        auto found = table.find(entry.first);
        if (found == table.end()) {
          ADD_FAILURE() << "no entry for \"" << entry.first << "\"";
          continue;
        }
        const std::string &text = found->second;
        EXPECT_FALSE(text.empty()) << "\"" << entry.first << "\"";
        EXPECT_EQ(countOf(text, "%@"), countOf(entry.first, "%@")) << "\"" << entry.first << "\" = \"" << text << "\"";
        // The summary's texts begin with the one blank of their keys.
        bool blank = entry.first[0] == ' ';
        EXPECT_EQ(text.compare(0, 1, " ") == 0 && text.compare(0, 2, "  ") != 0, blank)
            << "\"" << entry.first << "\" = \"" << text << "\"";
      }
      for (const auto &entry : table)
        EXPECT_TRUE(english.count(entry.first)) << "\"" << entry.first << "\" is no key of English";
    }
  }
}

TEST(Localizations, EveryNibIsTheEnglishNibInOtherWords) {
  for (const LocalizedBundle &bundle : kBundles) {
    std::string englishNib = bundle.resources + "/English.lproj/" + bundle.nib + ".nib";
    for (const TestLocalization &l : kTestLocalizations) {
      std::string nib = bundle.resources + "/" + l.folder + ".lproj/" + bundle.nib + ".nib";
      for (const char *name : bundle.windows) {
        SCOPED_TRACE(nib + ", window " + name);
        WindowRef english = windowOf(englishNib, name), window = windowOf(nib, name);
        if (!english || !window) {
          if (english) DisposeWindow(english);
          if (window) DisposeWindow(window);
          continue;
        }
        EXPECT_EQ(PlatformWindowGetWidth(window), PlatformWindowGetWidth(english));
        EXPECT_EQ(PlatformWindowGetHeight(window), PlatformWindowGetHeight(english));
        std::vector<ControlRef> want = controlsOf(english), got = controlsOf(window);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(shapeOf(window, got[i]), shapeOf(english, want[i]));
          EXPECT_EQ(titleOf(got[i]).empty(), titleOf(want[i]).empty()) << shapeOf(english, want[i]);
          for (const std::string &item : itemsOf(got[i])) EXPECT_FALSE(item.empty()) << shapeOf(english, want[i]);
        }
        // The pane's places keep what the control rules rely on: the
        // account label on the type label's row, and the account field
        // 8 pixels below it, where the user label and field stand.
        if (std::string(name) == "Window") {
          EXPECT_EQ(boundsOf(controlOf(window, 93)).top, boundsOf(controlOf(window, 301)).top);
          EXPECT_EQ(boundsOf(controlOf(window, 302)).top, boundsOf(controlOf(window, 301)).bottom + 8);
        }
        DisposeWindow(english);
        DisposeWindow(window);
      }
    }
  }
}

TEST(Localizations, PrinterLabelsInTheUsersLanguage) {
  CFBundleRef texts = openBundle(kHostBundle);
  ASSERT_NE(texts, nullptr);
  HostPrinter stopped;
  stopped.destination.name = "Office";
  stopped.destination.options = {{"printer-state", "5"}, {"printer-is-accepting-jobs", "false"}};
  HostPrinter alone;
  alone.ppdPath = "/x/Orvane.ppd";
  alone.info.nickName = "Orvane KVP-2050 PS";
  alone.info.nickName += "\xE9";  // Latin-1, as older PPDs are written
  const struct {
    const char *lang, *language;
    const char *stopped, *alone;
  } rows[] = {
      {"de_DE.UTF-8", nullptr, "Office (angehalten, lehnt Aufträge ab)",
       "Orvane KVP-2050 PS\xC3\xA9 (keine Warteschlange)"},
      {"ja_JP.UTF-8", nullptr, "Office（停止中、ジョブ受付不可）", "Orvane KVP-2050 PS\xC3\xA9（キューなし）"},
      {"de_DE.UTF-8", "fr", "Office (arrêtée, refuse les tâches)", "Orvane KVP-2050 PS\xC3\xA9 (sans file d’attente)"},
      {"sv_SE.UTF-8", nullptr, "Office (stopped, not accepting jobs)", "Orvane KVP-2050 PS\xC3\xA9 (no queue)"},
      {"C", "de", "Office (stopped, not accepting jobs)", "Orvane KVP-2050 PS\xC3\xA9 (no queue)"},
  };
  for (const auto &row : rows) {
    ScopedLang scope(row.lang, nullptr, nullptr, row.language);
    EXPECT_EQ(stopped.label(texts), row.stopped) << row.lang;
    EXPECT_EQ(alone.label(texts), row.alone) << row.lang;
    EXPECT_EQ(stopped.label(), "Office (stopped, not accepting jobs)") << "without the host's bundle: English";
  }
  CFRelease(texts);
  EXPECT_EQ(hostLocalizedText(nullptr, "%@: %@", {"a%@", "b"}), "a%@: b") << "what is put in is not read again";
  EXPECT_EQ(hostLocalizedText(nullptr, "%@ and %@", {"one"}), "one and %@");
}

// print-dialog as a person starts it: the locale's language in the pane,
// the dialog, the summary and the notices; English where the bundles lack
// the language, and under the C locale.
TEST(Localizations, PrintDialogSpeaksTheLanguageTheLocaleChooses) {
  struct Row {
    std::string environment, folder;
  };
  std::vector<Row> rows;
  for (const TestLocalization &l : kTestLocalizations) rows.push_back({std::string("LANG=") + l.locale, l.folder});
  rows.push_back({"LANG=de_CH.UTF-8", "German"});
  rows.push_back({"LANG=zh_HK.UTF-8", "zh_TW"});
  rows.push_back({"LANG=zh_SG.UTF-8", "zh_CN"});
  rows.push_back({"LANG=de_DE.UTF-8 LANGUAGE=it:de", "Italian"});
  rows.push_back({"LANG=sv_SE.UTF-8", "English"});
  rows.push_back({"LANG=C LANGUAGE=de", "English"});
  rows.push_back({"LANG=de_DE.UTF-8 LC_ALL=C", "English"});
  for (const Row &row : rows) {
    SCOPED_TRACE(row.environment);
    std::string folder = row.folder;
    std::map<std::string, std::string> pane =
        readStrings(kPlugInResources + "/" + folder + ".lproj/Localizable.strings");
    WindowRef dialog = windowOf(kHostResources + "/" + folder + ".lproj/Dialog.nib", "Print");
    WindowRef template_ = windowOf(kPlugInResources + "/" + folder + ".lproj/Accounting.nib", "Window");
    ASSERT_TRUE(dialog && template_);
    std::string printTitle = titleOf(controlOf(dialog, 6));
    std::vector<std::string> modes = itemsOf(controlOf(template_, 100));
    DisposeWindow(dialog);
    DisposeWindow(template_);
    ASSERT_EQ(modes.size(), 3u);

    // print-dialog on the example printer with the row's environment.
    std::istringstream words(row.environment);
    std::vector<std::string> environment{std::istream_iterator<std::string>(words), {}};
    std::string out = runPrintDialog({{"--ppd", HOST_RESOURCES_DIR "/Orvane.ppd", "--no-settings", "--script", "-"},
                                      "summary\nshow 6\nchoose 100 3\nshow 100\nclick 300\nprint\n",
                                      "",
                                      environment})
                          .out;
    EXPECT_NE(out.find("summary: " + hostQuote(pane[" Accounting"]) + " " + hostQuote(pane[" Disabled"]) + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("control 6: pushButton visible=1 enabled=1 value=0 text=" + hostQuote(printTitle)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("control 100: popupButton visible=1 enabled=1 value=3 text=" + hostQuote(modes[2])),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("notice: " + hostQuote(pane["Accounting"]) + " " + hostQuote(pane["Bad Default Codes Message"])),
              std::string::npos)
        << out;
  }
}

}  // namespace

namespace {

const std::string kPrimaryBundle = std::string(HOST_RESOURCES_DIR) + "/PrimaryPDE.bundle";
const char *const kHelpPages[] = {"index.htm", "Mac_topics/M_accounting_dialog.htm"};

std::string fileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a help page is made of besides its words: the language it says it
// is in, its title, the anchors and links a book's reader follows.
struct PageShape {
  std::string lang, title;
  std::vector<std::string> anchors, links;
};

PageShape shapeOf(const std::string &html) {
  PageShape shape;
  std::smatch match;
  if (std::regex_search(html, match, std::regex("<html lang=\"([^\"]*)\">"))) shape.lang = match[1];
  if (std::regex_search(html, match, std::regex("<title>([^<]*)</title>"))) shape.title = match[1];
  static const std::regex anchor("(?:id|name)=\"([^\"]*)\""), link("href=\"([^\"]*)\"");
  for (std::sregex_iterator it(html.begin(), html.end(), anchor), end; it != end; ++it)
    shape.anchors.push_back((*it)[1]);
  for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) shape.links.push_back((*it)[1]);
  return shape;
}

}  // namespace

// The help book of the primary extension, in every language: the user's
// locale picks that language's book, each page is there, in its language
// (its lang and title are its own), with English's anchors and links; the
// host's table names the book in the language.
TEST(Localizations, TheHelpBookSpeaksTheUsersLanguage) {
  std::map<std::string, PageShape> english;
  for (const char *page : kHelpPages)
    english[page] = shapeOf(fileText(kPrimaryBundle + "/Contents/Resources/English.lproj/PrimaryHelp/" + page));
  ASSERT_EQ(english["Mac_topics/M_accounting_dialog.htm"].anchors,
            (std::vector<std::string>{"modes", "modes", "codes", "codes", "conceal", "conceal", "print", "print"}));
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(kPrimaryBundle.c_str()), CFIndex(kPrimaryBundle.size()), true);
  ASSERT_NE(url, nullptr);
  for (const TestLocalization &l : kTestLocalizations) {
    SCOPED_TRACE(l.folder);
    ScopedLang lang(l.locale);
    ASSERT_EQ(AHRegisterHelpBookWithURL(url), noErr);
    char *folder = PlatformHelpCopyBookFolder(CFSTR("Printer Features Help"));
    ASSERT_NE(folder, nullptr);
    std::string found = folder;
    std::free(folder);
    std::string wanted = std::string("/") + l.folder + ".lproj/PrimaryHelp";
    EXPECT_EQ(found.substr(found.size() - std::min(found.size(), wanted.size())), wanted);
    CFBundleRef host = openBundle(kHostBundle);
    ASSERT_NE(host, nullptr);
    std::string book = hostLocalizedText(host, "Printer Features Help");
    CFRelease(host);
    bool isEnglish = std::string(l.folder) == "English";
    for (const char *page : kHelpPages) {
      SCOPED_TRACE(page);
      PageShape shape = shapeOf(fileText(found + "/" + page));
      EXPECT_EQ(shape.anchors, english[page].anchors);
      EXPECT_EQ(shape.links, english[page].links);
      EXPECT_FALSE(shape.title.empty());
      EXPECT_EQ(shape.lang == "en", isEnglish) << shape.lang;
      EXPECT_EQ(shape.title == english[page].title, isEnglish) << shape.title;
    }
    EXPECT_EQ(shapeOf(fileText(found + "/index.htm")).title, book);
    EXPECT_EQ(book == "Printer Features Help", isEnglish) << book;
  }
  CFRelease(url);
  // The German page in German words.
  ScopedLang german("de_DE.UTF-8");
  ASSERT_EQ(AHRegisterHelpBookWithURL(url = CFURLCreateFromFileSystemRepresentation(
                                          nullptr, reinterpret_cast<const UInt8 *>(kPrimaryBundle.c_str()),
                                          CFIndex(kPrimaryBundle.size()), true)),
            noErr);
  CFRelease(url);
  char *folder = PlatformHelpCopyBookFolder(CFSTR("Printer Features Help"));
  ASSERT_NE(folder, nullptr);
  std::string page = fileText(std::string(folder) + "/Mac_topics/M_accounting_dialog.htm");
  std::free(folder);
  EXPECT_NE(page.find("<h1>Mit Abrechnungscodes drucken</h1>"), std::string::npos);
  EXPECT_NE(page.find("<b>Beim Drucken abfragen</b>"), std::string::npos);
  EXPECT_EQ(page.find("When codes are asked for"), std::string::npos);
}
