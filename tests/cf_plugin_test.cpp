// Plug-ins: loading a bundle's executable through its Info.plist, making
// instances with the factories, counting them, keeping the code loaded
// while they live, and refusing bad bundles with a message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "CoreFoundation.h"
#include "PlatformHost.h"
#include "platform_test_util.h"

namespace {

using platform_test::Utf8;

// The failure tests search error messages for this exact text, so its upper case and hyphens have
// to match what the messages print.
const char kTypeUUID[] = "6E1C51A8-0F0B-4C4B-9E55-2B4D3C2A1F00";
// The built test plug-in has to list this same UUID, because its factory is compared with it
// below.
const char kFactoryUUID[] = "0C9F3A52-7D41-4E8A-B1C6-5A2E8D7F4B10";

// The caller owns the returned URL and releases it. The last argument to the URL call marks the
// path as a directory, which is what a bundle is.
CFURLRef urlFor(const std::string &path) {
  CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, true);
  CFRelease(p);
  return url;
}

// Returns a new reference that the caller releases. The text must be in the usual 8-4-4-4-12 hex
// form.
CFUUIDRef uuid(const char *text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFUUIDRef u = CFUUIDCreateFromString(nullptr, s);
  CFRelease(s);
  return u;
}

// Opens a bundle and turns the optional CFString message into plain text. An empty *error means no
// message was given, so error must not be null. The caller owns the returned plug-in, which is
// null when the bundle is refused.
CFPlugInRef openChecked(const std::string &path, std::string *error) {
  CFURLRef url = urlFor(path);
  CFStringRef message = nullptr;
  CFPlugInRef plugIn = PlatformPlugInCreateChecked(url, &message);
  CFRelease(url);
  *error = message ? Utf8(message) : "";
  // The message belongs to this function once it is set, so its text is copied out first and it is
  // released here.
  if (message) CFRelease(message);
  return plugIn;
}

ULONG releaseInstance(void *instance) {
  // An instance follows the COM layout: it points to a pointer to its function table. Hence the
  // double pointer, and the object itself passed as the first argument. The result is the number
  // of references left, 0 when the instance is gone.
  IUnknownVTbl **unknown = static_cast<IUnknownVTbl **>(instance);
  return (*unknown)->Release(instance);
}

// An empty argument leaves out its whole key, which is how the tests make a plist that lacks one
// thing. For example ("TestPlugIn", "", kTypes) gives CFBundleExecutable and CFPlugInTypes but no
// CFPlugInFactories. The arguments are pasted in unescaped, so factories and types must already be
// XML and executable must hold no markup characters.
std::string plistWith(const std::string &executable, const std::string &factories, const std::string &types) {
  std::string xml = "<plist version=\"1.0\"><dict>";
  if (!executable.empty()) xml += "<key>CFBundleExecutable</key><string>" + executable + "</string>";
  if (!factories.empty()) xml += "<key>CFPlugInFactories</key>" + factories;
  if (!types.empty()) xml += "<key>CFPlugInTypes</key>" + types;
  return xml + "</dict></plist>";
}

// Maps the factory UUID to the name of the function that makes instances.
const std::string kFactories =
    std::string("<dict><key>") + kFactoryUUID + "</key><string>TestPlugInFactory</string></dict>";
// Maps the type UUID to the factories that serve it. Making an instance goes from type to factory
// here, then from factory to function name in kFactories.
const std::string kTypes =
    std::string("<dict><key>") + kTypeUUID + "</key><array><string>" + kFactoryUUID + "</string></array></dict>";

class CFPlugInTest : public ::testing::Test {
protected:
  void SetUp() override {
    type_ = uuid(kTypeUUID);
    factory_ = uuid(kFactoryUUID);
  }
  void TearDown() override {
    // Google Test runs this even after a failed ASSERT in the test body, so the two UUIDs are
    // released on that path too.
    CFRelease(type_);
    CFRelease(factory_);
  }

  // A bundle in the temporary folder with the given Info.plist (none when
  // empty) and, when copyExecutable, the test plug-in's executable.
  std::string makeBundle(const std::string &name, const std::string &plist, bool copyExecutable,
                         const std::string &executableName = "TestPlugIn") {
    std::string dir = temp_ + "/" + name;
    // mkdir makes one level at a time, so parents come before children.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/Contents").c_str(), 0755);
    mkdir((dir + "/Contents/MacOS").c_str(), 0755);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before anyone opens the bundle.
    if (!plist.empty()) std::ofstream(dir + "/Contents/Info.plist") << plist;
    if (copyExecutable) {
      // Only the bytes are copied, in binary mode so that none are altered; the file mode of the
      // original is not carried over.
      std::ifstream in(std::string(CF_TEST_PLUGIN_DIR) + "/Contents/MacOS/TestPlugIn", std::ios::binary);
      std::ofstream(dir + "/Contents/MacOS/" + executableName, std::ios::binary) << in.rdbuf();
    }
    return dir;
  }

  // Must stay declared before temp_, which is initialised from it: members are built in
  // declaration order.
  platform_test::TempDir tempDir_{"cf_plugin_test"};
  const std::string temp_ = tempDir_.path();
  CFUUIDRef type_ = nullptr;
  CFUUIDRef factory_ = nullptr;
};

TEST_F(CFPlugInTest, TheBuiltPlugInMakesCountedInstances) {
  std::string error;
  CFPlugInRef plugIn = openChecked(CF_TEST_PLUGIN_DIR, &error);
  ASSERT_NE(plugIn, nullptr) << error;
  // The plug-in and its bundle are one object here, which is why plugIn is passed straight to the
  // CFBundle calls below.
  EXPECT_EQ(CFPlugInGetBundle(plugIn), plugIn);
  EXPECT_EQ(Utf8(CFBundleGetIdentifier(CFPlugInGetBundle(plugIn))), "test.cf.TestPlugIn");
  // The count belongs to the factory UUID and not to this plug-in object, so the test first makes
  // sure it starts from zero.
  EXPECT_EQ(PlatformPlugInGetInstanceCount(factory_), 0);

  CFStringRef message = nullptr;
  void *first = PlatformPlugInInstanceCreateChecked(plugIn, type_, &message);
  ASSERT_NE(first, nullptr) << Utf8(message);
  EXPECT_EQ(message, nullptr);
  // This second route names the factory and no plug-in. It works because the open plug-in has
  // registered its factory, and it adds to the same count, giving 2.
  void *second = CFPlugInInstanceCreate(nullptr, factory_, type_);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(factory_), 2);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn));

  // The executable stays while instances live, even past the plug-in's
  // unload request.
  CFBundleUnloadExecutable(plugIn);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn));
  // The test holds the only reference to each instance, so one Release brings it to 0 and takes
  // one off the factory's count.
  EXPECT_EQ(releaseInstance(first), 0u);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(factory_), 1);
  CFBundleUnloadExecutable(plugIn);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(plugIn));
  EXPECT_EQ(releaseInstance(second), 0u);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(factory_), 0);
  // The earlier requests came at counts of 2 and 1 and had no visible effect. This one comes at 0,
  // and now the code must go.
  CFBundleUnloadExecutable(plugIn);
  EXPECT_FALSE(CFBundleIsExecutableLoaded(plugIn));

  // Functions resolve by their plain names, loading again as needed.
  void *symbol = CFBundleGetFunctionPointerForName(plugIn, CFSTR("TestPlugInAnswer"));
  ASSERT_NE(symbol, nullptr);
  // The pointer leads into the plug-in's executable, so it is called before the plug-in is
  // released.
  int (*answer)(void) = reinterpret_cast<int (*)(void)>(symbol);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(CFBundleGetFunctionPointerForName(plugIn, CFSTR("NoSuchFunction")), nullptr);
  CFRelease(plugIn);
}

TEST_F(CFPlugInTest, FactoriesAreFoundByTypeOnlyWhileOpen) {
  CFArrayRef none = CFPlugInFindFactoriesForPlugInType(type_);
  // With no plug-in open the answer is an empty array, not null, and the caller still has to
  // release it.
  EXPECT_EQ(CFArrayGetCount(none), 0);
  CFRelease(none);

  CFURLRef url = urlFor(CF_TEST_PLUGIN_DIR);
  CFPlugInRef plugIn = CFPlugInCreate(nullptr, url);
  CFRelease(url);
  ASSERT_NE(plugIn, nullptr);
  CFArrayRef found = CFPlugInFindFactoriesForPlugInType(type_);
  ASSERT_EQ(CFArrayGetCount(found), 1);
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(found, 0), factory_));
  CFRelease(found);

  // A well-formed UUID that the test plug-in does not list. It stands in first for the type and
  // then for the factory, so each call has exactly one wrong argument.
  CFUUIDRef otherType = uuid("11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory_, otherType), nullptr) << "the factory does not serve it";
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, otherType, type_), nullptr) << "no such factory";
  CFRelease(otherType);
  // This drops the last reference, which takes the factory out of the registry. The same call with
  // valid UUIDs therefore fails afterwards.
  CFRelease(plugIn);
  EXPECT_EQ(CFPlugInInstanceCreate(nullptr, factory_, type_), nullptr) << "the plug-in is closed";
}

TEST_F(CFPlugInTest, InstanceCountsAreKeptPerFactory) {
  // A constant UUID is not owned by the caller, so a is not released at the end while aCopy and b
  // are. Bytes 1 to 16 print as 01020304-0506-0708-090A-0B0C0D0E0F10, which makes aCopy an equal
  // value in a separate object.
  CFUUIDRef a = CFUUIDGetConstantUUIDWithBytes(nullptr, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  CFUUIDRef aCopy = uuid("01020304-0506-0708-090A-0B0C0D0E0F10");
  // Differs from a only in its first four bytes, so a lookup that ignored them would mix up the
  // two counts.
  CFUUIDRef b = uuid("FFFFFFFF-0506-0708-090A-0B0C0D0E0F10");
  CFPlugInAddInstanceForFactory(a);
  CFPlugInAddInstanceForFactory(aCopy);
  CFPlugInAddInstanceForFactory(b);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(a), 2) << "counted by value, not by object";
  EXPECT_EQ(PlatformPlugInGetInstanceCount(b), 1);
  CFPlugInRemoveInstanceForFactory(a);
  CFPlugInRemoveInstanceForFactory(a);
  CFPlugInRemoveInstanceForFactory(a);  // one too many: stays at zero
  // Read through the equal copy: 2 less three removals stops at 0 and does not become -1.
  EXPECT_EQ(PlatformPlugInGetInstanceCount(aCopy), 0);
  CFPlugInRemoveInstanceForFactory(b);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(b), 0);
  CFRelease(aCopy);
  CFRelease(b);
}

TEST_F(CFPlugInTest, BadBundlesAreRefusedWithAMessage) {
  // Each of these three fragments breaks one rule and is otherwise well formed, so the expected
  // message can only come from that rule.
  const std::string badUUID = "<dict><key>not-a-uuid</key><string>TestPlugInFactory</string></dict>";
  const std::string noFunction = std::string("<dict><key>") + kFactoryUUID + "</key><integer>1</integer></dict>";
  const std::string typesNotArray = std::string("<dict><key>") + kTypeUUID + "</key><string>x</string></dict>";
  // The bundles are written while this array is initialised, so all of them exist before the loop
  // starts. Each needs its own name, or one case would overwrite another's files.
  struct Case {
    const char *name;
    std::string dir;
    std::string errorPart;
  } cases[] = {
      {"no such directory", temp_ + "/Missing.plugin", temp_ + "/Missing.plugin: no such directory"},
      {"no Info.plist", makeBundle("NoInfo.plugin", "", true), "Contents/Info.plist: no such file"},
      {"unreadable Info.plist", makeBundle("Broken.plugin", "<plist><dict>", true), "Contents/Info.plist: line 1"},
      {"no factories", makeBundle("NoFactories.plugin", plistWith("TestPlugIn", "", kTypes), true),
       "no CFPlugInFactories dictionary"},
      {"no types", makeBundle("NoTypes.plugin", plistWith("TestPlugIn", kFactories, ""), true),
       "no CFPlugInTypes dictionary"},
      {"factory key not a UUID", makeBundle("BadUUID.plugin", plistWith("TestPlugIn", badUUID, kTypes), true),
       "CFPlugInFactories: \"not-a-uuid\" is not a UUID"},
      {"factory without function", makeBundle("NoFunction.plugin", plistWith("TestPlugIn", noFunction, kTypes), true),
       std::string("factory ") + kFactoryUUID + " names no function"},
      {"type without array", makeBundle("TypeNoArray.plugin", plistWith("TestPlugIn", kFactories, typesNotArray), true),
       std::string("type ") + kTypeUUID + " has no array of factories"},
  };
  for (const Case &c : cases) {
    std::string error;
    CFPlugInRef plugIn = openChecked(c.dir, &error);
    EXPECT_EQ(plugIn, nullptr) << c.name;
    // Only part of the message is compared, because the full text can include the path of the
    // temporary folder.
    EXPECT_NE(error.find(c.errorPart), std::string::npos)
        << c.name << "\n  error: \"" << error << "\"\n  expected it to contain: \"" << c.errorPart << "\"";
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": one line";
    // Reached only when a bad bundle was wrongly accepted. Releasing it keeps its factory from
    // staying registered for the cases that follow.
    if (plugIn) CFRelease(plugIn);
  }
}

TEST_F(CFPlugInTest, InstancesThatCannotBeMadeSayWhy) {
  // Lists the known factory, but under another type, so a search for type_ finds nothing.
  const std::string otherType = "<dict><key>11111111-2222-3333-4444-555555555555</key><array><string>" +
                                std::string(kFactoryUUID) + "</string></array></dict>";
  // Lists the right type, but with a factory that kFactories does not contain.
  const std::string unlisted = std::string("<dict><key>") + kTypeUUID +
                               "</key><array><string>22222222-2222-3333-4444-555555555555</string></array></dict>";
  const auto factoriesNamed = [](const std::string &function) {
    return std::string("<dict><key>") + kFactoryUUID + "</key><string>" + function + "</string></dict>";
  };
  // Made without the executable, so that the next line can put a text file where the loader will
  // look.
  std::string notELF = makeBundle("NotELF.plugin", plistWith("TestPlugIn", kFactories, kTypes), false);
  std::ofstream(notELF + "/Contents/MacOS/TestPlugIn") << "this is not a shared object\n";
  // The cases follow the steps of making an instance: type, factory, executable name, file,
  // loader, symbol and finally the factory's own result. For the loader case only the path and
  // colon are checked, since the rest is the loader's wording.
  struct Case {
    const char *name;
    std::string dir;
    std::string errorPart;
  } cases[] = {
      {"type not served", makeBundle("OtherType.plugin", plistWith("TestPlugIn", kFactories, otherType), true),
       std::string("CFPlugInTypes serves no factory for type ") + kTypeUUID},
      {"factory not in CFPlugInFactories",
       makeBundle("Unlisted.plugin", plistWith("TestPlugIn", kFactories, unlisted), true),
       "factory 22222222-2222-3333-4444-555555555555 of type " + std::string(kTypeUUID) +
           " is not in CFPlugInFactories"},
      {"no executable named", makeBundle("NoExeKey.plugin", plistWith("", kFactories, kTypes), true),
       "Contents/Info.plist: no CFBundleExecutable"},
      {"no executable file", makeBundle("NoExe.plugin", plistWith("TestPlugIn", kFactories, kTypes), false),
       "Contents/MacOS/TestPlugIn: no executable"},
      {"loader refuses", notELF, "NotELF.plugin/Contents/MacOS/TestPlugIn:"},
      {"factory symbol missing",
       makeBundle("NoSymbol.plugin", plistWith("TestPlugIn", factoriesNamed("NoSuchFactory"), kTypes), true),
       "factory function NoSuchFactory not found"},
      {"factory returns NULL",
       makeBundle("NullFactory.plugin", plistWith("TestPlugIn", factoriesNamed("TestPlugInNullFactory"), kTypes), true),
       "factory function TestPlugInNullFactory returned NULL"},
  };
  for (const Case &c : cases) {
    std::string error;
    CFPlugInRef plugIn = openChecked(c.dir, &error);
    // All of these bundles must open. Their faults only show when an instance is asked for, so a
    // null plug-in here would mean the check came too early.
    ASSERT_NE(plugIn, nullptr) << c.name << ": " << error;
    CFStringRef message = nullptr;
    void *instance = PlatformPlugInInstanceCreateChecked(plugIn, type_, &message);
    EXPECT_EQ(instance, nullptr) << c.name;
    std::string text = Utf8(message);
    EXPECT_NE(text.find(c.errorPart), std::string::npos)
        << c.name << "\n  error: \"" << text << "\"\n  expected it to contain: \"" << c.errorPart << "\"";
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.name << ": one line";
    if (message) CFRelease(message);
    if (instance) releaseInstance(instance);
    // Each case that lists a factory uses the same factory UUID, so the plug-in is closed before
    // the next bundle registers it again.
    CFRelease(plugIn);
  }
  // A null plug-in is refused with a message like any other failure.
  CFStringRef message = nullptr;
  EXPECT_EQ(PlatformPlugInInstanceCreateChecked(nullptr, type_, &message), nullptr);
  EXPECT_EQ(Utf8(message), "not a plug-in");
  if (message) CFRelease(message);
}

}  // namespace
