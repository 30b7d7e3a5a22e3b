// The built Accounting.plugin seen from outside, as a printing system sees
// it: found through its Info.plist, created by its factory, used only
// through the interface table it hands out.  Nothing of the plug-in is
// linked in by hand here: every call below goes into the bundle's own
// executable.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "Controls.h"
#include "PMDialogExtension.h"
#include "PlatformHost.h"
#include "PlatformToolkit.h"

namespace {

// This is a macro because CFSTR takes only a string literal; the same literal is also joined into
// a failure message below. It has to equal the factory UUID registered in the bundle, or the
// lookups by factoryID find nothing.
#define kFactoryID "AC6ED827-8B5A-11D9-B90B-000A95BDF8C8"
const char kBundleID[] = "com.orvane.print.pde.Accounting_kvp2050_2080";

// A null string becomes "(null)", so a missing value shows up as a readable mismatch. The UTF-8
// buffer belongs to the caller and is freed here; the CFString itself is not released.
std::string textOf(CFStringRef string) {
  if (!string) return "(null)";
  char *bytes = PlatformStringCopyUTF8(string);
  std::string text = bytes ? bytes : "";
  free(bytes);
  return text;
}

// The final true marks the path as a directory, which a bundle is. The caller owns the returned
// URL and must release it.
CFURLRef urlFor(const std::string &path) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
                                                 static_cast<CFIndex>(path.size()), true);
}

class ConsumerTest : public ::testing::Test {
protected:
  void SetUp() override {
    typeID = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEPlugInTypeIDString));
    factoryID = CFUUIDCreateFromString(nullptr, CFSTR(kFactoryID));
    CFURLRef url = urlFor(ACCOUNTING_PLUGIN_DIR);
    plugIn = CFPlugInCreate(nullptr, url);
    // Released before the assertion, because a failing ASSERT leaves SetUp at once and would skip
    // anything after it.
    CFRelease(url);
    ASSERT_NE(plugIn, nullptr) << "cannot open " << ACCOUNTING_PLUGIN_DIR;
  }
  void TearDown() override {
    // TearDown runs even when SetUp failed, and CFRelease must not be given null. The two UUIDs
    // are created before anything can fail, so they need no such check.
    if (plugIn) CFRelease(plugIn);
    CFRelease(factoryID);
    CFRelease(typeID);
  }

  // The factory the Info.plist registers for the dialog-extension type.
  bool typeIsServedByFactory() const {
    // A type may have several factories, so one match anywhere in the array is enough. The array
    // is the caller's to release, and both the loop and the release allow for a null one.
    CFArrayRef factories = CFPlugInFindFactoriesForPlugInType(typeID);
    bool found = false;
    for (CFIndex i = 0; factories && i < CFArrayGetCount(factories); ++i) {
      found = found || CFEqual(CFArrayGetValueAtIndex(factories, i), factoryID);
    }
    if (factories) CFRelease(factories);
    return found;
  }

  CFUUIDRef typeID = nullptr;
  CFUUIDRef factoryID = nullptr;
  CFPlugInRef plugIn = nullptr;
};

TEST_F(ConsumerTest, InfoPlistNamesTheBundleAndItsFactory) {
  EXPECT_EQ(textOf(CFBundleGetIdentifier(CFPlugInGetBundle(plugIn))), kBundleID);
  EXPECT_TRUE(typeIsServedByFactory()) << "no factory " << kFactoryID << " for " << kPMPDEPlugInTypeIDString;
}

TEST_F(ConsumerTest, InstanceGivesTheInterfaceAndIsCountedUntilReleased) {
  void *instance = CFPlugInInstanceCreate(nullptr, factoryID, typeID);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(factoryID), 1);
  // An instance points to a structure whose first field is the pointer to its function table, as
  // in COM, so one dereference reaches the table.
  IUnknownVTbl *unknown = *static_cast<IUnknownVTbl **>(instance);

  LPVOID same = nullptr;
  // A successful query adds a reference: creation made it 1 and this makes it 2, so the Release
  // below must report 1 left.
  EXPECT_EQ(unknown->QueryInterface(instance, CFUUIDGetUUIDBytes(IUnknownUUID), &same), S_OK);
  EXPECT_EQ(same, instance);
  EXPECT_EQ(unknown->Release(instance), 1u);

  CFUUIDRef interfaceID = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEInterfaceIDString));
  LPVOID record = nullptr;
  EXPECT_EQ(unknown->QueryInterface(instance, CFUUIDGetUUIDBytes(interfaceID), &record), S_OK);
  // Only the UUID's bytes were needed. It goes before the assertion, so a failed query does not
  // leak it.
  CFRelease(interfaceID);
  ASSERT_NE(record, nullptr);
  PMPlugInHeaderInterface *header = static_cast<PMPlugInHeaderInterface *>(record);
  const PlugInIntfVTable *table = reinterpret_cast<const PlugInIntfVTable *>(header->vtable);
  ASSERT_NE(table, nullptr);
  // The table's functions are gathered as plain pointers so that one loop can check them; the
  // index in a failure message counts from 0 for Retain to 9 for Terminate.
  const void *slots[] = {reinterpret_cast<const void *>(table->plugInHeader.Retain),
                         reinterpret_cast<const void *>(table->plugInHeader.Release),
                         reinterpret_cast<const void *>(table->plugInHeader.GetAPIVersion),
                         reinterpret_cast<const void *>(table->Prologue),
                         reinterpret_cast<const void *>(table->Initialize),
                         reinterpret_cast<const void *>(table->Sync),
                         reinterpret_cast<const void *>(table->GetSummaryText),
                         reinterpret_cast<const void *>(table->Open),
                         reinterpret_cast<const void *>(table->Close),
                         reinterpret_cast<const void *>(table->Terminate)};
  for (std::size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;

  // The nines differ from each expected number, so a field that GetAPIVersion leaves unwritten
  // fails the checks below.
  PMPlugInAPIVersion version = {9, 9, 9, 9};
  EXPECT_EQ(table->plugInHeader.GetAPIVersion(header, &version), noErr);
  EXPECT_EQ(version.buildVersionMajor, 1u);
  EXPECT_EQ(version.buildVersionMinor, 0u);
  EXPECT_EQ(version.baseVersionMajor, 1u);
  EXPECT_EQ(version.baseVersionMinor, 0u);

  // This Release takes the address of the pointer and must clear it. The table was fetched
  // earlier, so clearing header does not lose it. The creation reference goes last, which brings
  // both the reference count and the factory's instance count to 0.
  EXPECT_EQ(table->plugInHeader.Release(&header), noErr);
  EXPECT_EQ(header, nullptr);
  EXPECT_EQ(unknown->Release(instance), 0u);
  EXPECT_EQ(PlatformPlugInGetInstanceCount(factoryID), 0);
}

TEST_F(ConsumerTest, ExportsTheFactoryAndNothingElseOfItsOwn) {
  // Opening a bundle need not load its code. It is loaded explicitly because RTLD_NOLOAD below
  // returns a handle only for an executable already in memory, and so cannot load a second copy.
  ASSERT_TRUE(CFBundleLoadExecutable(CFPlugInGetBundle(plugIn)));
  std::string executable = std::string(ACCOUNTING_PLUGIN_DIR) + "/Contents/MacOS/Accounting";
  void *handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_NE(dlsym(handle, "AccountingPluginFactory"), nullptr);
  // dlsym on a handle also searches the libraries that the executable depends on, so a name here
  // would be reported even if one of those exported it.
  for (const char *internal : {"Prologue", "Initialize", "Sync", "Open", "Terminate", "gContext", "gMaxChars",
                               "setControls", "accountKeyFilter", "QueryInterface", "IUnknownRelease"}) {
    EXPECT_EQ(dlsym(handle, internal), nullptr) << internal << " is exported";
  }
  dlclose(handle);
}

// The whole life of a pane, driven through the table: the dialog from the
// host's own nib, a session with the example Orvane PPD.
TEST_F(ConsumerTest, RunsAPaneFromPrologueToTerminate) {
  void *instance = CFPlugInInstanceCreate(nullptr, factoryID, typeID);
  ASSERT_NE(instance, nullptr);
  IUnknownVTbl *unknown = *static_cast<IUnknownVTbl **>(instance);
  CFUUIDRef interfaceID = CFUUIDCreateFromString(nullptr, CFSTR(kPMPDEInterfaceIDString));
  LPVOID record = nullptr;
  // The result code is not checked here; record starts as null, and the assertion below catches a
  // failed query.
  unknown->QueryInterface(instance, CFUUIDGetUUIDBytes(interfaceID), &record);
  CFRelease(interfaceID);
  ASSERT_NE(record, nullptr);
  PMPlugInHeaderInterface *header = static_cast<PMPlugInHeaderInterface *>(record);
  const PlugInIntfVTable *table = reinterpret_cast<const PlugInIntfVTable *>(header->vtable);

  CFURLRef hostURL = urlFor(std::string(HOST_RESOURCES_DIR) + "/PrintDialog.bundle");
  CFBundleRef hostBundle = CFBundleCreate(nullptr, hostURL);
  CFRelease(hostURL);
  ASSERT_NE(hostBundle, nullptr);
  IBNibRef nib = nullptr;
  WindowRef window = nullptr;
  ASSERT_EQ(CreateNibReferenceWithCFBundle(hostBundle, CFSTR("Dialog"), &nib), noErr);
  ASSERT_EQ(CreateWindowFromNib(nib, CFSTR("Print"), &window), noErr);
  // The nib reference is needed only to build the window, which stays valid after it is disposed.
  DisposeNibReference(nib);
  ControlRef parentPane = nullptr;
  ControlID paneID = {FOUR_CC("HOST"), 2};
  ASSERT_EQ(GetControlByID(window, &paneID, &parentPane), noErr);

  PMTicketRef printerInfo = 0, settings = 0;
  PMPrintSession session = nullptr;
  ASSERT_EQ(PlatformTicketCreate(&printerInfo), noErr);
  ASSERT_EQ(PlatformTicketCreate(&settings), noErr);
  std::string ppd = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";
  PMTicketSetCString(printerInfo, CFSTR("host"), CFSTR(kPMPPDFilePathKey), ppd.c_str(), false);
  // This is the one setting stored in advance. The popup must later show this 3 and the summary "
  // Enabled", while the absent Prm key must come out as its default.
  PMTicketSetSInt32(settings, CFSTR("host"), CFSTR("com.orvane.Act.jopt.On"), 3, false);
  ASSERT_EQ(PlatformPrintSessionCreate(&session), noErr);
  // Both tickets are in the session before Initialize receives it, so the pane can find the PPD
  // path and the stored setting there.
  PlatformSessionSetTicket(session, CFSTR(kPMPrinterInfoTicketKey), printerInfo);
  PlatformSessionSetTicket(session, CFSTR(kPMPrintSettingsTicketKey), settings);

  PMPDEContext context = nullptr;
  OSType creator = 0;
  CFStringRef kind = nullptr, title = nullptr;
  UInt32 maxH = 0, maxV = 0;
  // Prologue supplies the context that the later calls on the pane take, so it has to come first.
  ASSERT_EQ(table->Prologue(&context, &creator, &kind, &title, &maxH, &maxV), noErr);
  EXPECT_NE(context, nullptr);
  EXPECT_EQ(creator, kPMPDECreator);
  EXPECT_EQ(textOf(kind), "com.orvane.print.pde.AccountingKind");
  EXPECT_EQ(textOf(title), "Accounting");
  EXPECT_EQ(maxH, 150u);
  EXPECT_EQ(maxV, 378u);

  PMPDEFlags flags = 0;
  EXPECT_EQ(table->Initialize(context, &flags, nullptr, parentPane, session), noErr);
  ShowWindow(window);
  EXPECT_EQ(table->Open(context), noErr);
  ControlRef popup = nullptr;
  ControlID popupID = {FOUR_CC("ORVa"), 100};
  ASSERT_EQ(GetControlByID(window, &popupID, &popup), noErr) << "the pane is in the dialog after Open";
  EXPECT_EQ(GetControl32BitValue(popup), 3) << "loaded from the ticket";
  // Two steps up from the popup must reach the host's pane: the popup sits in one intermediate
  // control, which is embedded in parentPane.
  EXPECT_EQ(PlatformGetControlEmbedder(PlatformGetControlEmbedder(popup)), parentPane);

  CFArrayRef titles = nullptr, texts = nullptr;
  ASSERT_EQ(table->GetSummaryText(context, &titles, &texts), noErr);
  ASSERT_NE(titles, nullptr);
  ASSERT_NE(texts, nullptr);
  ASSERT_EQ(CFArrayGetCount(titles), 1);
  EXPECT_EQ(textOf(static_cast<CFStringRef>(CFArrayGetValueAtIndex(titles, 0))), " Accounting");
  EXPECT_EQ(textOf(static_cast<CFStringRef>(CFArrayGetValueAtIndex(texts, 0))), " Enabled");
  // GetSummaryText hands both arrays over to the caller.
  CFRelease(titles);
  CFRelease(texts);

  // This direction writes the pane's values to the tickets, which is how settings gains the Prm
  // key that nobody stored above.
  EXPECT_EQ(table->Sync(context, session, kSyncDirectionSetTickets), noErr);
  // Starting from 0 keeps a failed read from passing for the expected 1.
  SInt32 stored = 0;
  EXPECT_EQ(PMTicketGetSInt32(settings, kPMTopLevel, kPMNodeIndexTop, CFSTR("com.orvane.Act.jopt.Prm"), &stored),
            noErr);
  EXPECT_EQ(stored, 1) << "prompting, the default of a ticket without the key";

  // The pane is closed and terminated while its window, session and tickets still exist; these are
  // given up only afterwards, and the instance last.
  EXPECT_EQ(table->Close(context), noErr);
  EXPECT_EQ(table->Terminate(context, noErr), noErr);
  DisposeWindow(window);
  PlatformPrintSessionRelease(session);
  PlatformTicketRelease(settings);
  PlatformTicketRelease(printerInfo);
  CFRelease(hostBundle);
  table->plugInHeader.Release(&header);
  EXPECT_EQ(unknown->Release(instance), 0u);
}

}  // namespace
