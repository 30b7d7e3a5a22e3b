// The pane and print-dialog in every language they ship: each bundle has
// one base nib per window set (Base.lproj), and each language folder a
// strings table with exactly the development region's keys and a table of
// the base nib's texts in its words (keyed by object, as NIB_FORMAT.md
// says); every language builds the base nib's windows with only their
// words (and, where a language needs room, places) changed; the Printer
// popup's labels and print-dialog as a person starts it speak the language
// the locale chooses, and a locale the bundles lack gives English.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
// The bundle's root and its Resources folder are kept apart because openBundle takes the root,
// while the resources path reaches one named language folder directly, with no locale having a
// say.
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
                                    {"print-dialog", kHostResources, "Dialog", {"Print"}},
                                    {"Copies & Pages", kHostResources, "CopiesPane", {"Copies"}},
                                    {"Layout", kHostResources, "LayoutPane", {"Layout"}},
                                    {"Paper Handling", kHostResources, "PaperPane", {"Paper"}},
                                    {"Summary", kHostResources, "SummaryPane", {"Summary"}}};

CFBundleRef openBundle(const std::string &path) { return openBundleAt(path); }

// The entries of a strings file, parsed as the bundles parse them; empty
// with a failure for a file that is missing or does not parse.
std::map<std::string, std::string> readStrings(const std::string &path) {
  std::map<std::string, std::string> entries;
  std::string bytes = platform_test::ReadFileBytes(path);
  // An empty file counts as a missing one. The empty map returned then makes the callers' lookups
  // fail too, so the first failure reported is the one to read.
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
  // The dictionary still owns these keys and values, so their text is copied into the map before
  // the table is released.
  for (CFIndex i = 0; i < count; ++i) entries[Utf8(keys[i])] = Utf8(values[i]);
  CFRelease(table);
  return entries;
}

// Counts hits that do not overlap, resuming after the end of the last one: "%@%@" holds two "%@".
// piece must not be empty, or the search would stay in one place.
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
  // The nib reference is needed only to make the window, which lives on after it. A window
  // returned from here belongs to the caller, who ends it with DisposeWindow.
  DisposeNibReference(nib);
  if (status != noErr) ADD_FAILURE() << nibPath << " has no window " << name;
  return status == noErr ? window : nullptr;
}

std::vector<ControlRef> controlsOf(WindowRef window) { return platform_test::WindowControls(window); }

// Compares the id number alone, not the signature, and gives the first match, or nullptr when the
// window has no such control.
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
  // A control without a title has no text ("", not Utf8's "<NULL>").
  CFStringRef title = PlatformCopyControlTitle(control);
  std::string text = title ? Utf8(title) : std::string();
  if (title) CFRelease(title);
  return text;
}

std::vector<std::string> itemsOf(ControlRef control) {
  std::vector<std::string> items;
  MenuRef menu = PlatformGetControlMenu(control);
  // Menu items are numbered from 1, so item 3 lands at index 2 of the result. A control without a
  // menu gives an empty list, which lets shapeOf and the nib test call this on any control.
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
  // Default and cancel are properties of the window, not of the button, so window must be the one
  // that holds control. Comparing the references below turns them into plain flags that can be
  // matched across two windows.
  ControlRef defaultButton = nullptr, cancelButton = nullptr;
  GetWindowDefaultButton(window, &defaultButton);
  GetWindowCancelButton(window, &cancelButton);
  ControlID embedder = {0, 0};
  if (ControlRef outer = PlatformGetControlEmbedder(control)) GetControlID(outer, &embedder);
  // One string holds all the properties, so that a single comparison covers them and a failure
  // prints both controls in full. Menus count by their number of items, since the items' texts are
  // words and may differ.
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
  // Each bundle is held against the test's own list rather than against the other, so a language
  // missing from both still fails, as does a folder that nobody added to the list.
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
    // With an empty English table the loop over its entries would check nothing, so the test stops
    // here.
    ASSERT_FALSE(english.empty()) << bundle.name;
    for (const TestLocalization &l : kTestLocalizations) {
      SCOPED_TRACE(std::string(bundle.name) + ", " + l.folder);
      std::map<std::string, std::string> table =
          readStrings(bundle.resources + "/" + l.folder + ".lproj/Localizable.strings");
      for (const auto &entry : english) {
        auto found = table.find(entry.first);
        if (found == table.end()) {
          ADD_FAILURE() << "no entry for \"" << entry.first << "\"";
          // Going on to the next key reports all the missing ones in one run, and keeps the end
          // iterator from being read below.
          continue;
        }
        const std::string &text = found->second;
        EXPECT_FALSE(text.empty()) << "\"" << entry.first << "\"";
        // A translation may move its placeholders but must keep their number: one too few drops a
        // value, and one too many would stay in the text as "%@".
        EXPECT_EQ(countOf(text, "%@"), countOf(entry.first, "%@")) << "\"" << entry.first << "\" = \"" << text << "\"";
        // The summary's texts begin with the one blank of their keys.
        bool blank = entry.first[0] == ' ';
        // For a key such as " Disabled" exactly one leading blank passes: a text starting with
        // none fails the first comparison, and one starting with two fails the second.
        EXPECT_EQ(text.compare(0, 1, " ") == 0 && text.compare(0, 2, "  ") != 0, blank)
            << "\"" << entry.first << "\" = \"" << text << "\"";
      }
      for (const auto &entry : table)
        EXPECT_TRUE(english.count(entry.first)) << "\"" << entry.first << "\" is no key of English";
    }
  }
}

std::string baseNibPath(const LocalizedBundle &bundle) {
  return bundle.resources + "/Base.lproj/" + bundle.nib + ".nib";
}

// The strings-table key of a control of a window of a nib (NIB_FORMAT.md).
std::string keyOf(const char *window, ControlRef control) {
  ControlID id = {0, 0};
  GetControlID(control, &id);
  std::string signature;
  for (int shift = 24; shift >= 0; shift -= 8) signature += char((id.signature >> shift) & 0xFF);
  return std::string(window) + "." + signature + "-" + std::to_string(id.id);
}

// Every text of the base nib a language translates, by key, with the
// base's (English) text; and the keys that may carry a language's place.
struct BaseTexts {
  std::map<std::string, std::string> texts;
  std::set<std::string> places;
};

BaseTexts baseTexts(const LocalizedBundle &bundle) {
  BaseTexts base;
  for (const char *name : bundle.windows) {
    WindowRef window = windowOf(baseNibPath(bundle), name);
    if (!window) continue;
    CFStringRef title = nullptr;
    CopyWindowTitleAsCFString(window, &title);
    if (!Utf8(title).empty()) base.texts[std::string(name) + ".Title"] = Utf8(title);
    if (title) CFRelease(title);
    base.places.insert(std::string(name) + ".Bounds");
    for (ControlRef control : controlsOf(window)) {
      std::string key = keyOf(name, control);
      EXPECT_FALSE(base.places.count(key + ".Bounds")) << key << ": two controls of the window share the key";
      base.places.insert(key + ".Bounds");
      if (!titleOf(control).empty()) base.texts[key + ".Title"] = titleOf(control);
      std::vector<std::string> items = itemsOf(control);
      for (std::size_t i = 0; i < items.size(); ++i) base.texts[key + ".Items." + std::to_string(i + 1)] = items[i];
    }
    DisposeWindow(window);
  }
  return base;
}

// Each window has one nib, the base one: no language folder carries its
// own, and every language but the development region (whose words the
// base nib's are) carries a table with a text for each of the base nib's
// texts and keys of nothing else.  A text missing from a language is a
// failure here, not an English word that slips into its dialog.
TEST(Localizations, EveryLanguageHasATextForEachTextOfTheBaseNib) {
  for (const LocalizedBundle &bundle : kBundles) {
    BaseTexts base = baseTexts(bundle);
    ASSERT_FALSE(base.texts.empty()) << bundle.name;
    for (const TestLocalization &l : kTestLocalizations) {
      SCOPED_TRACE(std::string(bundle.name) + ", " + l.folder);
      const std::string folder = bundle.resources + "/" + l.folder + ".lproj/";
      EXPECT_FALSE(std::filesystem::exists(folder + bundle.nib + ".nib")) << "a second copy of the layout";
      if (std::string(l.folder) == "English") {
        EXPECT_FALSE(std::filesystem::exists(folder + bundle.nib + ".strings")) << "English is the base nib's";
        continue;
      }
      std::map<std::string, std::string> table = readStrings(folder + bundle.nib + ".strings");
      for (const auto &entry : base.texts) {
        auto found = table.find(entry.first);
        if (found == table.end())
          ADD_FAILURE() << "no text for \"" << entry.first << "\" (\"" << entry.second << "\")";
        else
          EXPECT_FALSE(found->second.empty()) << "\"" << entry.first << "\"";
      }
      for (const auto &entry : table)
        EXPECT_TRUE(base.texts.count(entry.first) || base.places.count(entry.first))
            << "\"" << entry.first << "\" is no text or place of the base nib";
    }
  }
}

// Each language as the bundles give it to the pane and the host: the base
// nib's windows with the same controls, kinds, flags, values and items,
// and the language's texts; the pane's places keep what the control rules
// rely on.
TEST(Localizations, EveryLanguageBuildsTheBaseNibInItsWords) {
  for (const LocalizedBundle &bundle : kBundles) {
    BaseTexts base = baseTexts(bundle);
    for (const TestLocalization &l : kTestLocalizations) {
      SCOPED_TRACE(std::string(bundle.name) + ", " + l.folder);
      std::map<std::string, std::string> table;
      if (std::string(l.folder) != "English")
        table = readStrings(bundle.resources + "/" + l.folder + ".lproj/" + bundle.nib + ".strings");
      auto wanted = [&](const std::string &key) { return table.count(key) ? table[key] : base.texts[key]; };
      ScopedLang lang(l.locale);
      CFBundleRef cfBundle =
          openBundle(bundle.name == std::string("the pane") ? std::string(ACCOUNTING_PLUGIN_DIR) : kHostBundle);
      ASSERT_NE(cfBundle, nullptr);
      IBNibRef nib = nullptr;
      CFStringRef nibName = CFStringCreateWithCString(nullptr, bundle.nib, kCFStringEncodingUTF8);
      ASSERT_EQ(CreateNibReferenceWithCFBundle(cfBundle, nibName, &nib), noErr);
      CFRelease(nibName);
      CFRelease(cfBundle);
      for (const char *name : bundle.windows) {
        SCOPED_TRACE(std::string("window ") + name);
        WindowRef english = windowOf(baseNibPath(bundle), name), window = nullptr;
        CFStringRef windowName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
        EXPECT_EQ(CreateWindowFromNib(nib, windowName, &window), noErr);
        CFRelease(windowName);
        if (!english || !window) {
          if (english) DisposeWindow(english);
          if (window) DisposeWindow(window);
          continue;
        }
        EXPECT_EQ(PlatformWindowGetWidth(window), PlatformWindowGetWidth(english));
        EXPECT_EQ(PlatformWindowGetHeight(window), PlatformWindowGetHeight(english));
        CFStringRef title = nullptr;
        CopyWindowTitleAsCFString(window, &title);
        EXPECT_EQ(platform_test::TakeUtf8(title), wanted(std::string(name) + ".Title"));
        std::vector<ControlRef> want = controlsOf(english), got = controlsOf(window);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
          const std::string key = keyOf(name, want[i]);
          EXPECT_EQ(shapeOf(window, got[i]), shapeOf(english, want[i]));
          EXPECT_EQ(titleOf(got[i]), titleOf(want[i]).empty() ? "" : wanted(key + ".Title")) << key;
          std::vector<std::string> items = itemsOf(got[i]);
          for (std::size_t n = 0; n < items.size(); ++n)
            EXPECT_EQ(items[n], wanted(key + ".Items." + std::to_string(n + 1))) << key;
        }
        if (std::string(name) == "Window") {
          EXPECT_EQ(boundsOf(controlOf(window, 93)).top, boundsOf(controlOf(window, 301)).top);
          EXPECT_EQ(boundsOf(controlOf(window, 302)).top, boundsOf(controlOf(window, 301)).bottom + 8);
        }
        DisposeWindow(english);
        DisposeWindow(window);
      }
      DisposeNibReference(nib);
    }
  }
}

TEST(Localizations, PrinterLabelsInTheUsersLanguage) {
  CFBundleRef texts = openBundle(kHostBundle);
  ASSERT_NE(texts, nullptr);
  HostPrinter stopped;
  stopped.destination.name = "Office";
  // State 5 is "stopped" in IPP. With jobs refused as well, both remarks have to appear together
  // inside one pair of brackets.
  stopped.destination.options = {{"printer-state", "5"}, {"printer-is-accepting-jobs", "false"}};
  HostPrinter alone;
  alone.ppdPath = "/x/Orvane.ppd";
  alone.info.nickName = "Orvane KVP-2050 PS";
  alone.info.nickName += "\xE9";  // Latin-1, as older PPDs are written
  // The rows also fix who wins: LANGUAGE=fr overrides a German LANG, a locale the bundles lack
  // gives English, and under the C locale LANGUAGE=de changes nothing.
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
  // The first value holds a placeholder itself. Scanning the result again would put "b" into it
  // and give "ab: %@".
  EXPECT_EQ(hostLocalizedText(nullptr, "%@: %@", {"a%@", "b"}), "a%@: b") << "what is put in is not read again";
  // With fewer values than placeholders, those left over stay as they are.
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
    // The words of the language's tables over the base nibs' (English's).
    std::string printTitle = baseTexts(kBundles[1]).texts["Print.HOST-6.Title"];
    std::string generalMode = baseTexts(kBundles[0]).texts["Window.ORVa-100.Items.3"];
    if (folder != "English") {
      printTitle = readStrings(kHostResources + "/" + folder + ".lproj/Dialog.strings")["Print.HOST-6.Title"];
      generalMode =
          readStrings(kPlugInResources + "/" + folder + ".lproj/Accounting.strings")["Window.ORVa-100.Items.3"];
    }
    ASSERT_FALSE(printTitle.empty() || generalMode.empty());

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
    EXPECT_NE(out.find("control 100: popupButton visible=1 enabled=1 value=3 text=" + hostQuote(generalMode)),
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
