/*
 * The plug-in's spine: the factory, the instance and interface records with
 * their reference counts, and the life cycle entry points Prologue,
 * Initialize, GetSummaryText, Close, Terminate and GetTicketFromSession.
 */
#include <ctype.h>
#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ImageImportManager.h"
#include "PaneFixture.h"

namespace {

// The caller owns the UUID that comes back and has to release it; the intermediate string is
// released here.
CFUUIDRef createUUID(const char *text) {
  CFStringRef string = CFStringCreateWithCString(NULL, text, kCFStringEncodingUTF8);
  CFUUIDRef uuid = CFUUIDCreateFromString(NULL, string);
  CFRelease(string);
  return uuid;
}

// The bytes are returned by value, so they outlive the UUID object they came from.
CFUUIDBytes uuidBytes(const char *text) {
  CFUUIDRef uuid = createUUID(text);
  CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
  CFRelease(uuid);
  return bytes;
}

// Counts the instances registered for the pane's factory. It allocates a UUID itself, so it must
// not be called while allocations are set to fail.
CFIndex liveInstances() {
  CFUUIDRef factory = createUUID(kAccountingFactoryIDString);
  CFIndex count = PlatformPlugInGetInstanceCount(factory);
  CFRelease(factory);
  return count;
}

/* A factory instance for the dialog-extension type, released at the end. */
class FactoryTest : public ::testing::Test {
protected:
  // The baseline is taken before the factory runs. With the fixture's instance alive, the tests
  // therefore expect baseline + 1, and baseline after its last release.
  void SetUp() override {
    baseline = liveInstances();
    CFUUIDRef type = createUUID(kPMPDEPlugInTypeIDString);
    instance = static_cast<IUnknownInstance *>(AccountingPluginFactory(NULL, type));
    CFRelease(type);
    ASSERT_NE(instance, nullptr);
  }
  void TearDown() override {
    // A test stopped by a failed assertion may have left the allocation failure armed, and the
    // count below needs memory. -1 turns it off.
    PlatformFailAllocationsAfter(-1);
    // Release returns the references that remain, so the loop also drops those a test took and
    // left. A null instance means the test has already done the last release.
    while (instance != nullptr && IUnknownRelease(instance) != 0) {
    }
    EXPECT_EQ(liveInstances(), baseline) << "an instance outlived its last release";
  }
  /* Drops the fixture's reference; the test has released it itself. */
  void forgetInstance() { instance = nullptr; }

  // Each call makes a new record with one reference, which the caller must give back with Release.
  AccountingPlugInInterface *queryDialogInterface() {
    LPVOID result = reinterpret_cast<LPVOID>(0x1);
    EXPECT_EQ(QueryInterface(instance, uuidBytes(kPMPDEInterfaceIDString), &result), S_OK);
    return static_cast<AccountingPlugInInterface *>(result);
  }

  IUnknownInstance *instance = nullptr;
  CFIndex baseline = 0;
};

// The function table lies inside the instance itself, so it lives exactly as long as the instance
// does.
TEST_F(FactoryTest, MakesAnInstanceWithOneReferenceAndItsOwnTable) {
  EXPECT_EQ(instance->refCount, 1u);
  EXPECT_EQ(instance->vtable, &instance->vtableStorage);
  EXPECT_EQ(instance->vtableStorage._reserved, nullptr);
  EXPECT_EQ(instance->vtableStorage.QueryInterface, &QueryInterface);
  EXPECT_EQ(instance->vtableStorage.AddRef, &IUnknownAddRef);
  EXPECT_EQ(instance->vtableStorage.Release, &IUnknownRelease);
  CFUUIDRef factory = createUUID(kAccountingFactoryIDString);
  EXPECT_TRUE(CFEqual(instance->factoryID, factory));
  CFRelease(factory);
  EXPECT_EQ(liveInstances(), baseline + 1);
}

// The pane's interface ID and the factory's own ID are refused as types too: only the plug-in type
// identifies what the factory makes. The unchanged count shows that nothing was registered on the
// way.
TEST_F(FactoryTest, RefusesAnyOtherType) {
  const char *others[] = {kPMPDEInterfaceIDString, kAccountingFactoryIDString, "00000000-0000-0000-C000-000000000046"};
  for (const char *other : others) {
    CFUUIDRef type = createUUID(other);
    EXPECT_EQ(AccountingPluginFactory(NULL, type), nullptr) << "type " << other;
    CFRelease(type);
  }
  EXPECT_EQ(AccountingPluginFactory(NULL, NULL), nullptr);
  EXPECT_EQ(liveInstances(), baseline + 1);
}

TEST_F(FactoryTest, GivesNullWhenMemoryIsShort) {
  /* Let n allocations through, for every n until the factory succeeds:
   * each failure gives null and registers nothing. */
  CFUUIDRef type = createUUID(kPMPDEPlugInTypeIDString);
  void *made = nullptr;
  // The limit of 50 ends the loop if the factory never succeeds; the assertion after it then
  // reports that.
  long n = 0;
  for (; made == nullptr && n < 50; n++) {
    PlatformFailAllocationsAfter(n);
    made = AccountingPluginFactory(NULL, type);
    // Turned off before anything else runs, as the expectation below allocates too.
    PlatformFailAllocationsAfter(-1);
    if (made == nullptr) {
      EXPECT_EQ(liveInstances(), baseline + 1) << "a failed factory call registered an instance, n = " << n;
    }
  }
  CFRelease(type);
  ASSERT_NE(made, nullptr);
  // n is stepped once more after the success. Success at the first try would leave n at 1, so 2 or
  // more means that at least one call failed.
  EXPECT_GT(n, 1) << "the instance's own allocation never failed";
  EXPECT_EQ(IUnknownRelease(made), 0u);
}

// Asking for IUnknown returns the instance itself, not a new record, and adds a reference that the
// caller has to release.
TEST_F(FactoryTest, IUnknownGivesTheSameInstanceWithOneMoreReference) {
  LPVOID result = nullptr;
  CFUUIDBytes iUnknown = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  EXPECT_EQ(QueryInterface(instance, iUnknown, &result), S_OK);
  EXPECT_EQ(result, instance);
  EXPECT_EQ(instance->refCount, 2u);

  EXPECT_EQ(IUnknownRelease(instance), 1u);
  EXPECT_EQ(liveInstances(), baseline + 1);
  // The last release destroys the instance, so the fixture must forget it before TearDown tries to
  // release it again.
  EXPECT_EQ(IUnknownRelease(instance), 0u);
  forgetInstance();
  EXPECT_EQ(liveInstances(), baseline);
}

// A null result pointer turns QueryInterface into a plain question: S_OK or E_NOINTERFACE still
// tells whether the interface exists, but no reference may be added that no one could give back.
TEST_F(FactoryTest, WithoutAPlaceForTheInterfaceNothingIsGivenOrCounted) {
  const struct {
    const char *what;
    CFUUIDBytes iID;
    HRESULT result;
  } rows[] = {
      {"IUnknown",
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46},
       S_OK},
      {"the dialog-extension interface", uuidBytes(kPMPDEInterfaceIDString), S_OK},
      {"another interface", uuidBytes(kPMPDEPlugInTypeIDString), E_NOINTERFACE},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(QueryInterface(instance, row.iID, NULL), row.result) << row.what;
    EXPECT_EQ(instance->refCount, 1u) << row.what << ": a reference nobody holds";
  }
  /* The factory's one reference is the last: its release unregisters the
   * instance, so the bundle can be unloaded. */
  EXPECT_EQ(IUnknownRelease(instance), 0u);
  forgetInstance();
  EXPECT_EQ(liveInstances(), baseline);
}

// The test ends with two references still held, which TearDown's loop drops. A null instance
// counts as zero references in both calls.
TEST_F(FactoryTest, AddRefAndReleaseCount) {
  EXPECT_EQ(IUnknownAddRef(instance), 2u);
  EXPECT_EQ(IUnknownAddRef(instance), 3u);
  EXPECT_EQ(IUnknownRelease(instance), 2u);
  EXPECT_EQ(IUnknownAddRef(NULL), 0u);
  EXPECT_EQ(IUnknownRelease(NULL), 0u);
}

TEST(IUnknownReleaseTest, ACountAlreadyAtZeroIsLeftAlone) {
  // The record is on the stack and registered with no factory, so a Release that went on to
  // destroy it would do visible harm.
  IUnknownInstance spent = {};
  spent.vtable = &spent.vtableStorage;
  spent.refCount = 0;
  EXPECT_EQ(IUnknownRelease(&spent), 0u);
  EXPECT_EQ(spent.refCount, 0u);
}

// Interface records are counted apart from the instance: two requests give two records with a
// table and a count of their own, while the instance stays at one reference.
TEST_F(FactoryTest, EachDialogInterfaceRequestMakesAnIndependentRecord) {
  AccountingPlugInInterface *first = queryDialogInterface();
  AccountingPlugInInterface *second = queryDialogInterface();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first->vtable, second->vtable);
  EXPECT_EQ(first->refCount, 1u);
  EXPECT_EQ(second->refCount, 1u);
  EXPECT_EQ(instance->refCount, 1u) << "the interface records must not count on the instance";

  const PlugInIntfVTable *table = first->vtable;
  EXPECT_EQ(table->plugInHeader.Retain, &Retain);
  EXPECT_EQ(table->plugInHeader.Release, &Release);
  EXPECT_EQ(table->plugInHeader.GetAPIVersion, &GetAPIVersion);
  EXPECT_EQ(table->Prologue, &Prologue);
  EXPECT_EQ(table->Initialize, &Initialize);
  EXPECT_EQ(table->Sync, &Sync);
  EXPECT_EQ(table->GetSummaryText, &GetSummaryText);
  EXPECT_EQ(table->Open, &Open);
  EXPECT_EQ(table->Close, &Close);
  EXPECT_EQ(table->Terminate, &Terminate);

  // The cast works because the table pointer is the record's first field and the header is the
  // first part of the table. A field put in front of either would break the host's view.
  PMPlugInHeaderInterface *header = reinterpret_cast<PMPlugInHeaderInterface *>(first);
  EXPECT_EQ(header->vtable, &table->plugInHeader) << "the host reaches the table through the first field";
  // The first record is released through its table, as a host does it, and the second by a direct
  // call, so both routes are covered.
  header->vtable->Release(&header);
  PMPlugInHeaderInterface *other = reinterpret_cast<PMPlugInHeaderInterface *>(second);
  Release(&other);
}

// A plug-in type ID is not an interface ID. The junk in result must be replaced with null, so that
// a caller who ignores the status does not use it.
TEST_F(FactoryTest, AnyOtherInterfaceIsRefused) {
  LPVOID result = reinterpret_cast<LPVOID>(0x1);
  EXPECT_EQ(QueryInterface(instance, uuidBytes(kPMPDEPlugInTypeIDString), &result), E_NOINTERFACE);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(instance->refCount, 1u);
}

TEST_F(FactoryTest, NoInterfaceRecordGoesOutWhenMemoryIsShort) {
  /* Let n allocations through, for every n until a record comes out.  The
   * last two failures are the record's and its table's: 0 and null.  An
   * earlier one, of an identifier, can only be E_NOINTERFACE. */
  CFUUIDBytes interfaceBytes = uuidBytes(kPMPDEInterfaceIDString);
  std::vector<HRESULT> failures;
  LPVOID result = nullptr;
  for (long n = 0; result == nullptr && n < 50; n++) {
    // Junk instead of null, so a call that stores nothing shows up: the loop ends on the junk
    // value and the assertion below reports it.
    result = reinterpret_cast<LPVOID>(0x1);
    PlatformFailAllocationsAfter(n);
    HRESULT status = QueryInterface(instance, interfaceBytes, &result);
    PlatformFailAllocationsAfter(-1);
    if (result == nullptr) {
      failures.push_back(status);
    } else {
      EXPECT_EQ(status, S_OK);
      ASSERT_NE(result, reinterpret_cast<LPVOID>(0x1)) << "nothing stored through intfPtr, n = " << n;
    }
  }
  ASSERT_NE(result, nullptr);
  ASSERT_GE(failures.size(), 2u);
  // S_OK with a null result is what a caller gets when the record or its table cannot be
  // allocated, so the status alone does not prove there is an interface.
  EXPECT_EQ(failures[failures.size() - 1], S_OK) << "the table's allocation failing";
  EXPECT_EQ(failures[failures.size() - 2], S_OK) << "the record's allocation failing";
  EXPECT_NE(static_cast<AccountingPlugInInterface *>(result)->vtable, nullptr);
  PMPlugInHeaderInterface *header = static_cast<PMPlugInHeaderInterface *>(result);
  Release(&header);
  // Neither the failed requests nor the successful one may have touched the instance's own count.
  EXPECT_EQ(instance->refCount, 1u);
}

// Release takes the address of the caller's pointer and nulls it whether or not the record lives
// on. A holder of a second reference therefore needs its own copy of the pointer.
TEST_F(FactoryTest, ReleaseClearsTheCallersPointerEvenWhileReferencesRemain) {
  AccountingPlugInInterface *record = queryDialogInterface();
  ASSERT_NE(record, nullptr);
  PMPlugInHeaderInterface *header = reinterpret_cast<PMPlugInHeaderInterface *>(record);
  EXPECT_EQ(Retain(header), noErr);
  EXPECT_EQ(record->refCount, 2u);

  // A copy is released so that header still points to the record, which has one reference left.
  PMPlugInHeaderInterface *first = header;
  EXPECT_EQ(Release(&first), noErr);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(record->refCount, 1u);
  EXPECT_EQ(Release(&first), noErr) << "a cleared pointer is a no-op";

  // The second copy gives up the last reference; from here on the record and header must not be
  // used.
  PMPlugInHeaderInterface *last = header;
  EXPECT_EQ(Release(&last), noErr);
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(Retain(NULL), noErr);
  EXPECT_EQ(Release(NULL), noErr);
}

TEST_F(FactoryTest, ReportsAPIVersionOneZeroOnOneZero) {
  PMPlugInAPIVersion version;
  // The fill pattern makes a field that GetAPIVersion leaves unwritten fail its check, where
  // zeroed memory would hide a missing 0.
  memset(&version, 0xA5, sizeof version);
  EXPECT_EQ(GetAPIVersion(NULL, &version), noErr);
  EXPECT_EQ(version.buildVersionMajor, 1u);
  EXPECT_EQ(version.buildVersionMinor, 0u);
  EXPECT_EQ(version.baseVersionMajor, 1u);
  EXPECT_EQ(version.baseVersionMinor, 0u);
  EXPECT_EQ(GetAPIVersion(NULL, NULL), paramErr) << "no record to write the version into";
}

/* The names of the symbols a 64-bit ELF file defines in its dynamic symbol
 * table: what a host can find in it with dlsym.  *error says why the file
 * could not be read. */
std::set<std::string> definedDynamicSymbols(const std::string &path, std::string *error) {
  std::set<std::string> names;
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  // The size is tested first, as the comparisons read from the front of the bytes. A 32-bit file
  // is refused because its structures have another layout.
  if (bytes.size() < sizeof header || memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 || bytes[EI_CLASS] != ELFCLASS64) {
    *error = "not a 64-bit ELF file";
    return names;
  }
  // Headers and symbols are copied out rather than read in place, since the file's bytes have no
  // guaranteed alignment in the vector.
  memcpy(&header, bytes.data(), sizeof header);
  // Gives the section header at an index. An index past the table, or a header beyond the end of
  // the file, gives a zeroed one, whose type is not SHT_DYNSYM and so is passed over by the loop
  // below.
  auto section = [&](size_t index) {
    Elf64_Shdr shdr = {};
    size_t at = header.e_shoff + index * header.e_shentsize;
    if (index < header.e_shnum && at + sizeof shdr <= bytes.size()) memcpy(&shdr, bytes.data() + at, sizeof shdr);
    return shdr;
  };
  for (size_t i = 0; i < header.e_shnum; i++) {
    Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    // For a symbol table sh_link is the index of the string table that holds its names.
    Elf64_Shdr strings = section(symbols.sh_link);
    if (symbols.sh_offset + symbols.sh_size > bytes.size() || strings.sh_offset + strings.sh_size > bytes.size()) {
      *error = "a section lies outside the file";
      return names;
    }
    // Steps through whole entries; a remainder smaller than one symbol is not read.
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= symbols.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      memcpy(&symbol, bytes.data() + symbols.sh_offset + at, sizeof symbol);
      // An undefined symbol is one the file imports from elsewhere, so it is no export.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
      int binding = ELF64_ST_BIND(symbol.st_info);
      // Local symbols cannot be found with dlsym. Weak ones can, so an inline function or template
      // instance that slips out is counted as well.
      if (binding != STB_GLOBAL && binding != STB_WEAK) continue;
      const char *name = bytes.data() + strings.sh_offset + symbol.st_name;
      // The length is limited to what is left of the string table, in case the last name has no
      // terminating zero.
      names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
    }
    return names;
  }
  *error = "no dynamic symbol table";
  return names;
}

// The whole set is compared, so one extra visible symbol fails the test, and so does a missing
// factory. The names are collected into the message to show which one it was.
TEST(BundleExecutableTest, ExportsTheFactoryAndNothingElse) {
  std::string path = std::string(ACCOUNTING_PLUGIN_DIR) + "/Contents/MacOS/Accounting";
  std::string error;
  std::set<std::string> exported = definedDynamicSymbols(path, &error);
  ASSERT_TRUE(error.empty()) << path << ": " << error;
  std::string list;
  for (const std::string &name : exported) list += " " + name;
  EXPECT_EQ(exported, std::set<std::string>{"AccountingPluginFactory"}) << "exported:" << list;
}

/* Every localized-string key the pane uses has its own entry in the
 * bundle's strings table; the summary's texts are exactly their keys. */
TEST(BundleStringsTest, EveryKeyHasAnEntry) {
  CFBundleRef bundle = openBundleAt(ACCOUNTING_PLUGIN_DIR);
  ASSERT_NE(bundle, nullptr);
  const struct {
    CFStringRef key;
    const char *text; /* null: any text but the key itself */
  } rows[] = {{kPaneTitleKey, "Accounting"},      {kSummaryTitleKey, " Accounting"}, {kSummaryEnabledKey, " Enabled"},
              {kSummaryDisabledKey, " Disabled"}, {kCancelAlertKey, nullptr},        {kBadDefaultCodesKey, nullptr}};
  for (const auto &row : rows) {
    std::string key = stringFromCF(row.key);
    // The fallback is a text that differs from the key. With the key as fallback, a missing entry
    // would look the same as an entry whose text equals its key.
    CFStringRef value = CFBundleCopyLocalizedString(bundle, row.key, CFSTR("(missing)"), NULL);
    std::string text = stringFromCF(value);
    if (value != NULL) CFRelease(value);
    EXPECT_NE(text, "(missing)") << "no entry for \"" << key << "\"";
    // Rows with a text must match it exactly. For the two alert messages it is enough that the
    // table says something other than the key.
    if (row.text != nullptr)
      EXPECT_EQ(text, row.text) << "key \"" << key << "\"";
    else
      EXPECT_NE(text, key) << "key \"" << key << "\" needs a real message";
  }
  CFRelease(bundle);
}

/* ---- Life cycle ---------------------------------------------------------- */

using LifecycleTest = PaneFixture;

// Prologue reads no ticket: the values checked here are the fresh record's own. prompt and
// concealUser are 0, while loading an empty ticket makes them 1, which the Initialize tests use to
// tell whether settings were loaded.
TEST_F(LifecycleTest, PrologueDescribesThePaneAndMakesAFreshContext) {
  ASSERT_EQ(runPrologue(), noErr);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(gContext, context);
  EXPECT_EQ(creator, (OSType)0x70646520) << "'pde '";
  EXPECT_EQ(stringFromCF(userOptionKind), "com.orvane.print.pde.AccountingKind");
  EXPECT_EQ(stringFromCF(title), "Accounting");
  // The same string object, not a copy: the title handed out is the one the context holds.
  EXPECT_EQ(title, context->theTitleRef);
  EXPECT_EQ(maxH, 150u);
  EXPECT_EQ(maxV, 378u);
  EXPECT_EQ(context->theBundleRef, bundle);

  EXPECT_EQ(context->acctEnabled, 1);
  EXPECT_EQ(context->accountType, 1);
  EXPECT_EQ(context->prompt, 0);
  EXPECT_EQ(context->concealUser, 0);
  EXPECT_EQ(context->concealAccount, 0);
  EXPECT_FALSE(context->cancelled);
  EXPECT_STREQ(context->userID, "");
  EXPECT_STREQ(context->acctID, "");
  EXPECT_STREQ(context->defUserID, "");
  EXPECT_STREQ(context->defAcctID, "");
  EXPECT_EQ(context->accountIDTextRect.top, 0);
  EXPECT_EQ(context->accountIDRect.top, 0);
  EXPECT_FALSE(context->initialized);
  // No control is known yet. Later entry points take a null reference to mean that the pane has
  // not been built.
  const ControlRef controls[] = {context->parentUserPane,
                                 context->accountingUserPane,
                                 context->accountingPopupRef,
                                 context->iconRef,
                                 context->userIDRef,
                                 context->userIDTextRef,
                                 context->accountIDRef,
                                 context->accountIDTextRef,
                                 context->promptIDRef,
                                 context->concealUserIDRef,
                                 context->concealAccountIDRef,
                                 context->useDefaultIDRef,
                                 context->printButton,
                                 context->accountingTypePopupRef,
                                 context->accountingTypeTextRef,
                                 context->accountingNoAccountingTextRef};
  for (size_t i = 0; i < sizeof controls / sizeof controls[0]; i++)
    EXPECT_EQ(controls[i], nullptr) << "control field " << i;
  EXPECT_EQ(context->accountWindow, nullptr);
  EXPECT_EQ(context->userOptionEventHandlerUPP, nullptr);
  EXPECT_EQ(context->printButtonHandler, nullptr);
  EXPECT_EQ(context->helpEventHandlerUPP, nullptr);
  EXPECT_EQ(context->helpEventHandlerRef, nullptr);
  EXPECT_EQ(context->primaryPDEBundle, nullptr);
  EXPECT_EQ(context->imageImporter, nullptr);
}

// Prologue must be all or nothing. Every output starts with a recognisable value and has to keep
// it when the context cannot be allocated, and gContext must not name a record that was never
// made.
TEST_F(LifecycleTest, PrologueOutOfMemoryWritesNoOutput) {
  PMPDEContext made = reinterpret_cast<PMPDEContext>(0x1);
  OSType madeCreator = 7;
  CFStringRef kind = reinterpret_cast<CFStringRef>(0x2);
  CFStringRef madeTitle = reinterpret_cast<CFStringRef>(0x3);
  UInt32 h = 9, v = 9;
  // 0 lets no allocation through, so the very first one fails.
  PlatformFailAllocationsAfter(0);
  OSStatus status = Prologue(&made, &madeCreator, &kind, &madeTitle, &h, &v);
  PlatformFailAllocationsAfter(-1);
  EXPECT_EQ(status, -9530);
  EXPECT_EQ(made, reinterpret_cast<PMPDEContext>(0x1));
  EXPECT_EQ(madeCreator, 7u);
  EXPECT_EQ(kind, reinterpret_cast<CFStringRef>(0x2));
  EXPECT_EQ(madeTitle, reinterpret_cast<CFStringRef>(0x3));
  EXPECT_EQ(h, 9u);
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(gContext, nullptr);
}

TEST_F(LifecycleTest, PrologueWithoutItsBundleFallsBackToTheKey) {
  /* Closing the only reference makes the bundle unknown by identifier. */
  CFRelease(bundle);
  // The reference is gone, so the fixture must not hold on to it.
  bundle = nullptr;
  ASSERT_EQ(runPrologue(), noErr);
  // Prologue still succeeds without a bundle; the title is then the key itself, which reads the
  // same as the table's text.
  EXPECT_EQ(context->theBundleRef, nullptr);
  EXPECT_EQ(stringFromCF(title), "Accounting");
  CFArrayRef titles = nullptr, summaries = nullptr;
  ASSERT_EQ(GetSummaryText(context, &titles, &summaries), noErr);
  ASSERT_NE(titles, nullptr);
  // The summary's keys are also its texts, so it stays readable without the strings table.
  EXPECT_EQ(stringFromCF((CFStringRef)CFArrayGetValueAtIndex(summaries, 0)), " Disabled");
  CFRelease(titles);
  CFRelease(summaries);
}

/* One PPD fixture and what Initialize makes of it. */
struct ManufacturerCase {
  const char *ppd;
  bool connects;
  OSStatus status; /* Initialize's result: the PPD library's when it cannot open the file */
};

// Runs a pane against one PPD per row. Connecting means that the pane, the Print button and the
// handlers were recorded and the settings loaded.
class InitializeTest : public PaneFixture, public ::testing::WithParamInterface<ManufacturerCase> {};

TEST_P(InitializeTest, ConnectsOnlyForTheMakersName) {
  const ManufacturerCase &row = GetParam();
  // A bare name is looked up among the accounting fixtures; a path that starts with a slash is
  // used as it stands.
  setPrinterPPD(row.ppd[0] == '/' ? std::string(row.ppd) : accountingPPDPath(row.ppd));
  ASSERT_EQ(runPrologue(), noErr);
  // A byte for byte copy, so the comparison below notices a change to any field, including ones
  // added later.
  AccountingContext before;
  memcpy(&before, context, sizeof before);

  // A printer of another maker is not an error: Initialize returns noErr and simply does not
  // connect. An error comes back only where the PPD could not be opened.
  EXPECT_EQ(runInitialize(), row.status) << row.ppd;

  if (row.connects) {
    EXPECT_EQ(context->parentUserPane, parentPane) << row.ppd;
    EXPECT_EQ(context->printButton, printButton) << row.ppd;
    EXPECT_NE(context->userOptionEventHandlerUPP, nullptr) << row.ppd;
    EXPECT_NE(context->printButtonHandler, nullptr) << row.ppd;
    /* The empty ticket's defaults show that the settings were loaded. */
    EXPECT_EQ(context->prompt, 1) << row.ppd;
    EXPECT_EQ(context->concealUser, 1) << row.ppd;
  } else {
    // Compares the whole record, since a pane that does not connect must leave no pointer or
    // handler behind for later calls to act on.
    EXPECT_EQ(memcmp(&before, context, sizeof before), 0) << row.ppd << ": the context was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    PPDs, InitializeTest,
    ::testing::Values(ManufacturerCase{"maker.ppd", true, noErr}, ManufacturerCase{"case.ppd", false, noErr},
                      ManufacturerCase{"trailing-space.ppd", false, noErr}, ManufacturerCase{"added.ppd", false, noErr},
                      ManufacturerCase{"empty.ppd", false, noErr}, ManufacturerCase{"missing.ppd", false, noErr},
                      ManufacturerCase{"twice-maker-first.ppd", true, noErr},
                      ManufacturerCase{"twice-other-first.ppd", false, noErr},
                      ManufacturerCase{"crlf.ppd", true, noErr}, ManufacturerCase{"other.ppd", false, noErr},
                      ManufacturerCase{"not-a-ppd.ppd", false, kPPDNotAPPDErr},
                      ManufacturerCase{"does-not-exist.ppd", false, kPPDFileNotFoundErr}),
    [](const ::testing::TestParamInfo<ManufacturerCase> &info) {
      // Test names may not contain dots or dashes, so "trailing-space.ppd" becomes
      // "trailing_space_ppd".
      std::string name = info.param.ppd;
      for (char &c : name)
        if (!isalnum((unsigned char)c)) c = '_';
      return name;
    });

// The printer ticket is needed before anything else, to learn the maker. Without it the call fails
// with the status GetTicketFromSession gives for a missing ticket, and the parent pane is not
// recorded.
TEST_F(LifecycleTest, InitializeWithoutPrinterTicketFails) {
  PMPrintSession bare = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&bare), noErr);
  ASSERT_EQ(runPrologue(), noErr);
  PMPDEFlags flags = 0;
  EXPECT_EQ(Initialize(context, &flags, nullptr, parentPane, bare), -30891);
  EXPECT_EQ(context->parentUserPane, nullptr);
  PlatformPrintSessionRelease(bare);
}

// The session has the printer ticket but no print settings. The maker matches, so the pane
// connects and noErr is returned, but the step that loads settings and finds the Print button is
// left out.
TEST_F(LifecycleTest, InitializeWithUnreadableSettingsLoadsNothingAndLeavesPrintButtonNull) {
  PMPrintSession printerOnly = nullptr;
  ASSERT_EQ(PlatformPrintSessionCreate(&printerOnly), noErr);
  ASSERT_EQ(PlatformSessionSetTicket(printerOnly, CFSTR(kPMPrinterInfoTicketKey), printerInfo), noErr);
  ASSERT_EQ(runPrologue(), noErr);
  PMPDEFlags flags = 0;
  EXPECT_EQ(Initialize(context, &flags, nullptr, parentPane, printerOnly), noErr);
  EXPECT_EQ(context->parentUserPane, parentPane);
  EXPECT_EQ(context->printButton, nullptr);
  // An empty settings ticket would have given 1 here, so 0 shows that no defaults were loaded
  // either.
  EXPECT_EQ(context->prompt, 0) << "nothing may be loaded";
  EXPECT_NE(context->userOptionEventHandlerUPP, nullptr) << "the procedure pointer is made all the same";
  EXPECT_EQ(context->printButtonHandler, nullptr);
  // Terminated by hand while the session still exists, which is released right after.
  EXPECT_EQ(runTerminate(), noErr);
  PlatformPrintSessionRelease(printerOnly);
}

// With no default button there is nothing to hang the press handler on. Both the button and its
// handler stay null, Initialize still succeeds, and Terminate has to cope with the missing
// handler.
TEST_F(LifecycleTest, InitializeInADialogWithoutDefaultButtonDoesNotFail) {
  createDialog("PrintWithoutDefault");
  ASSERT_EQ(runPrologue(), noErr);
  EXPECT_EQ(runInitialize(), noErr);
  EXPECT_EQ(context->parentUserPane, parentPane);
  EXPECT_EQ(context->printButton, nullptr);
  EXPECT_NE(context->userOptionEventHandlerUPP, nullptr);
  EXPECT_EQ(context->printButtonHandler, nullptr);
  EXPECT_EQ(runTerminate(), noErr);
}

TEST_F(LifecycleTest, ThePrintButtonHandlerGoesWithTerminate) {
  /* General accounting with default codes but none typed: the handler
   * holds the press back with a notice, so its presence shows. */
  putTicketInt(kTicketKeyEnabled, kAccountingGeneral);
  // With prompting off, a press leads to the check of the default codes instead of a modal prompt,
  // so no scripted input is needed.
  putTicketInt(kTicketKeyPrompt, 0);
  ASSERT_EQ(runPrologue(), noErr);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(runInitialize(), noErr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(context->printButtonHandler, nullptr);
  EXPECT_EQ(PlatformClickControl(printButton), noErr) << "the handler consumes the press";
  EXPECT_EQ(sink.notices.size(), 1u);

  EXPECT_EQ(runTerminate(), noErr);
  sink.clear();
  // Terminate must take the handler off, because the button belongs to the dialog and outlives the
  // pane. A handler left there would run with a context that is gone.
  EXPECT_EQ(PlatformClickControl(printButton), eventNotHandledErr) << "no handler is left on the button";
  EXPECT_TRUE(sink.notices.empty());
}

// A popup value and the text it has to give. Values above 1 count as enabled; 1 and below,
// including 0 and -1, as disabled.
struct SummaryCase {
  SInt16 popupValue;
  const char *summary;
};

class SummaryTest : public PaneFixture, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryTest, ThePopupDecides) {
  // This dialog comes with the pane's controls, which are bound by hand, so the summary can be
  // tested without running Initialize or Open.
  createDialog("PrintWithPane");
  ASSERT_EQ(runPrologue(), noErr);
  bindPaneControls();
  // The minimum is lowered so that 0 and -1 are accepted as values; the assertion after it makes
  // sure that the control did not clamp them.
  SetControl32BitMinimum(context->accountingPopupRef, -1);
  SetControlValue(context->accountingPopupRef, GetParam().popupValue);
  ASSERT_EQ(GetControlValue(context->accountingPopupRef), GetParam().popupValue);
  context->acctEnabled = 3; /* must not matter */

  CFArrayRef titles = nullptr, summaries = nullptr;
  ASSERT_EQ(GetSummaryText(context, &titles, &summaries), noErr);
  ASSERT_NE(titles, nullptr);
  ASSERT_NE(summaries, nullptr);
  ASSERT_EQ(CFArrayGetCount(titles), 1);
  ASSERT_EQ(CFArrayGetCount(summaries), 1);
  EXPECT_EQ(stringFromCF((CFStringRef)CFArrayGetValueAtIndex(titles, 0)), " Accounting");
  EXPECT_EQ(stringFromCF((CFStringRef)CFArrayGetValueAtIndex(summaries, 0)), GetParam().summary)
      << "popup at " << GetParam().popupValue;
  CFRelease(titles);
  CFRelease(summaries);
}

INSTANTIATE_TEST_SUITE_P(PopupValues, SummaryTest,
                         ::testing::Values(SummaryCase{1, " Disabled"}, SummaryCase{2, " Enabled"},
                                           SummaryCase{3, " Enabled"}, SummaryCase{0, " Disabled"},
                                           SummaryCase{-1, " Disabled"}),
                         [](const ::testing::TestParamInfo<SummaryCase> &info) {
                           // A minus sign is not allowed in a test name, so the one negative value
                           // gets a word.
                           SInt16 value = info.param.popupValue;
                           return value < 0 ? std::string("MinusOne") : "Value" + std::to_string(value);
                         });

TEST_F(LifecycleTest, SummaryShortOfMemoryGivesMemFullErrAndNullOutputs) {
  ASSERT_EQ(runPrologue(), noErr);
  /* 0: the title array fails; 1: the summary array, after the title
   * array was made (the sanitizer build sees it is released). */
  for (long n = 0; n <= 1; n++) {
    // Both outputs start as junk: a failure has to null the two of them, even when only the second
    // array could not be made.
    CFArrayRef titles = reinterpret_cast<CFArrayRef>(0x1), summaries = reinterpret_cast<CFArrayRef>(0x1);
    PlatformFailAllocationsAfter(n);
    OSStatus status = GetSummaryText(context, &titles, &summaries);
    PlatformFailAllocationsAfter(-1);
    // -108 is memFullErr.
    EXPECT_EQ(status, -108) << "arrays failing after " << n << " allocations";
    EXPECT_EQ(titles, nullptr) << "n = " << n;
    EXPECT_EQ(summaries, nullptr) << "n = " << n;
  }
  // With memory back the same context gives a summary, so the failures left no damage in it.
  CFArrayRef titles = nullptr, summaries = nullptr;
  ASSERT_EQ(GetSummaryText(context, &titles, &summaries), noErr);
  ASSERT_NE(titles, nullptr);
  CFRelease(titles);
  CFRelease(summaries);
}

// Without a place for either array there is nothing to hand out: paramErr,
// the place that was given nulled, nothing made (the sanitizer build sees
// no array left behind); a missing context still comes first.
TEST_F(LifecycleTest, SummaryWithoutAPlaceForItsArraysIsParamErr) {
  ASSERT_EQ(runPrologue(), noErr);
  CFArrayRef titles = reinterpret_cast<CFArrayRef>(0x1), summaries = reinterpret_cast<CFArrayRef>(0x1);
  // The output that was supplied is nulled although the call fails, so the caller cannot release
  // the junk it held.
  EXPECT_EQ(GetSummaryText(context, nullptr, &summaries), paramErr);
  EXPECT_EQ(summaries, nullptr);
  EXPECT_EQ(GetSummaryText(context, &titles, nullptr), paramErr);
  EXPECT_EQ(titles, nullptr);
  EXPECT_EQ(GetSummaryText(context, nullptr, nullptr), paramErr);
  // Both faults at once: the missing context decides the status, and clearing the outputs must
  // cope with null places.
  EXPECT_EQ(GetSummaryText(NULL, nullptr, nullptr), -9530);
}

// Without a popup to read, the summary falls back to disabled. The mode in the context, 3 here, is
// not consulted.
TEST_F(LifecycleTest, SummaryBeforeThePaneExistsIsDisabled) {
  ASSERT_EQ(runPrologue(), noErr);
  context->acctEnabled = 3;
  CFArrayRef titles = nullptr, summaries = nullptr;
  ASSERT_EQ(GetSummaryText(context, &titles, &summaries), noErr);
  ASSERT_NE(summaries, nullptr);
  EXPECT_EQ(stringFromCF((CFStringRef)CFArrayGetValueAtIndex(titles, 0)), " Accounting");
  EXPECT_EQ(stringFromCF((CFStringRef)CFArrayGetValueAtIndex(summaries, 0)), " Disabled");
  CFRelease(titles);
  CFRelease(summaries);
}

// The entry points share one status for a missing context, except Sync, which has its own. Close
// and Terminate must refuse as well, since a host may call them after a failed Prologue.
TEST_F(LifecycleTest, EveryEntryPointRefusesANullContext) {
  CFArrayRef titles = reinterpret_cast<CFArrayRef>(0x1), summaries = reinterpret_cast<CFArrayRef>(0x1);
  PMPDEFlags flags = 0;
  EXPECT_EQ(Initialize(NULL, &flags, nullptr, parentPane, session), -9530);
  EXPECT_EQ(GetSummaryText(NULL, &titles, &summaries), -9530);
  EXPECT_EQ(titles, nullptr) << "outputs are cleared before the context is checked";
  EXPECT_EQ(summaries, nullptr);
  EXPECT_EQ(Open(NULL), -9530);
  EXPECT_EQ(Close(NULL), -9530);
  EXPECT_EQ(Terminate(NULL, noErr), -9530);
  EXPECT_EQ(Sync(NULL, session, kSyncDirectionSetUserInterface), -30879);

  // From here the context is valid and the session is the missing part; the same two statuses
  // apply.
  ASSERT_EQ(runPrologue(), noErr);
  EXPECT_EQ(Initialize(context, &flags, nullptr, parentPane, NULL), -9530);
  EXPECT_EQ(Sync(context, NULL, kSyncDirectionSetTickets), -30879);
}

// Close must not assume that Open ran: no help handler was installed, and calling it twice is no
// error either.
TEST_F(LifecycleTest, CloseOfANeverOpenedPaneSucceeds) {
  ASSERT_EQ(runPrologue(), noErr);
  EXPECT_EQ(runClose(), noErr);
  EXPECT_EQ(runClose(), noErr);
}

// Close forgets the help handler it removed: a second Close (a printing
// system may close a pane it never showed again) removes nothing twice,
// and the next Open registers afresh.
TEST_F(LifecycleTest, CloseForgetsTheHandlerItRemoved) {
  startPane();
  ASSERT_NE(context->helpEventHandlerRef, nullptr);
  ASSERT_EQ(runClose(), noErr);
  // Both the handler reference and its procedure pointer are cleared; they are what a second Close
  // would otherwise remove again.
  EXPECT_EQ(context->helpEventHandlerRef, nullptr);
  EXPECT_EQ(context->helpEventHandlerUPP, nullptr);
  EXPECT_EQ(runClose(), noErr);
  // Open has to work on a context that was already open and closed, and install a new handler.
  ASSERT_EQ(runOpen(), noErr);
  EXPECT_NE(context->helpEventHandlerRef, nullptr);
  EXPECT_EQ(runClose(), noErr);
}

// Records go in as 0, 1, 2. Ending 1 leaves gContext at 2; ending 2 then has to skip the dead 1
// and fall back to 0; ending 0 leaves null. Remembering just the previous record would name a dead
// one here.
TEST_F(LifecycleTest, GContextNamesTheNewestRecordStillAlive) {
  PMPDEContext records[3] = {};
  OSType c;
  CFStringRef k, t;
  UInt32 h, v;
  for (PMPDEContext &record : records) {
    // Prologue is called directly, as the fixture keeps track of a single context. The test has to
    // terminate all three itself.
    ASSERT_EQ(Prologue(&record, &c, &k, &t, &h, &v), noErr);
    EXPECT_EQ(gContext, record);
  }
  EXPECT_EQ(Terminate(records[1], noErr), noErr);
  EXPECT_EQ(gContext, records[2]) << "terminating an older record leaves gContext alone";
  EXPECT_EQ(Terminate(records[2], noErr), noErr);
  EXPECT_EQ(gContext, records[0]) << "the newest gone, gContext falls back to the newest still alive";
  EXPECT_EQ(Terminate(records[0], noErr), noErr);
  EXPECT_EQ(gContext, nullptr);
}

// The picture index is looked up without an object, so entries can outlast the pane that made
// them. Terminate has to delete the manager and with it the entry for the bundle's picture.
TEST_F(LifecycleTest, TerminateAfterOpenDeletesTheImageImportManager) {
  startPane();
  ASSERT_NE(context->imageImporter, nullptr);
  ASSERT_NE(ImageImportManager::componentForFilename(kAccountingOnPicture), nullptr)
      << "the bundle's picture should be indexed while the pane lives";
  // The pane is closed before it is terminated, the order in which a host ends an open pane.
  ASSERT_EQ(runClose(), noErr);
  EXPECT_EQ(runTerminate(), noErr);
  EXPECT_EQ(ImageImportManager::componentForFilename(kAccountingOnPicture), nullptr);
}

// A session stores a ticket as a number under a key. The lookup gives the very ticket the fixture
// put in.
TEST_F(LifecycleTest, TicketFromSession) {
  SInt32 ticket = -1;
  EXPECT_EQ(GetTicketFromSession(session, CFSTR(kPMPrintSettingsTicketKey), &ticket), noErr);
  EXPECT_EQ(ticket, settings);
  EXPECT_EQ(GetTicketFromSession(session, CFSTR(kPMPrinterInfoTicketKey), &ticket), noErr);
  EXPECT_EQ(ticket, printerInfo);

  // A recognisable value, to show that a failed lookup writes nothing.
  ticket = 12345;
  EXPECT_EQ(GetTicketFromSession(session, CFSTR("NoSuchTicket"), &ticket), -30891);
  EXPECT_EQ(ticket, 12345) << "the container must stay untouched";

  // Data of the wrong type under the key is treated like a missing ticket: same status, and the
  // container keeps its value.
  ASSERT_EQ(PMSessionSetDataInSession(session, CFSTR("NotANumber"), CFSTR("text")), noErr);
  EXPECT_EQ(GetTicketFromSession(session, CFSTR("NotANumber"), &ticket), -30891);
  EXPECT_EQ(ticket, 12345);
}

}  // namespace
