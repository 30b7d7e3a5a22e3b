// One parse per printer: a dialog start parses its PPD with libcups at
// most once, and not at all with a warm cache of compiled PPDs; the cache
// never uses an entry that is damaged, stale or foreign, and one it cannot
// write costs only the speed; the compiled form gives what libcups gives,
// fresh and from the cache, on the fixtures and on the PPDs of the
// packages the tests install (and, with PPD_SWEEP_DIR, on every PPD under
// that folder: scripts/ppd-sweep).
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HostApp.h"
#include "HostOptions.h"
#include "HostOutput.h"
#include "HostPPDCache.h"
#include "HostPrinters.h"
#include "PPDLib.h"
#include "ScriptRunner.h"
#include "platform_test_util.h"

// libcups marks its PPD reader deprecated; it is what the tests compare with.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace fs = std::filesystem;
using platform_test::ReadFileBytes;
using platform_test::TempDir;
using platform_test::WriteFileBytes;

namespace {

const std::string kExamplePPD = std::string(HOST_RESOURCES_DIR) + "/Orvane.ppd";
const std::string kFixtures = std::string(TEST_FIXTURES_DIR) + "/ppd/";

// Parses made while it lives.
class ParseCount {
public:
  ParseCount() : start_(PlatformPPDGetParseCount()) {}
  unsigned long made() const { return PlatformPPDGetParseCount() - start_; }

private:
  unsigned long start_;
};

// A compiled PPD opened as the pane opens it, from a printer-information
// ticket that holds it; closed with the holder.
class OpenCompiled {
public:
  explicit OpenCompiled(CFDataRef compiled) {
    EXPECT_EQ(PlatformTicketCreate(&ticket_), noErr);
    EXPECT_EQ(PMTicketSetCFData(ticket_, CFSTR("test"), CFSTR(kPMCompiledPPDKey), compiled, false), noErr);
    EXPECT_EQ(ppdOpenCompiledPPDFromTicket(ticket_, &ppd_, nullptr), noErr);
  }
  ~OpenCompiled() {
    if (ppd_) ppdCloseCompiledPPDFromTicket(ppd_, nullptr);
    PlatformTicketRelease(ticket_);
  }
  OpenCompiled(const OpenCompiled &) = delete;
  OpenCompiled &operator=(const OpenCompiled &) = delete;

  // The value of main keyword `keyword`, appearance or choice `option`, as
  // the pane reads it; nullopt when there is none.
  std::optional<std::string> value(const std::string &keyword, SInt16 option = 0) const {
    if (!ppd_ || keyword.size() > 255) return std::nullopt;
    Str255 name;
    name[0] = static_cast<unsigned char>(keyword.size());
    std::memcpy(name + 1, keyword.data(), keyword.size());
    SInt16 index = ppdGetMainIndex(ppd_, name);
    Str255 buffer;
    if (index < 0 || ppdGetInvocationString(ppd_, index, option, buffer, sizeof buffer) != noErr) return std::nullopt;
    return std::string(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
  }

private:
  PMTicketRef ticket_ = 0;
  PPDContext ppd_ = nullptr;
};

std::optional<std::string> compiledValue(CFDataRef compiled, const std::string &keyword) {
  return OpenCompiled(compiled).value(keyword);
}

// ---- Parses of a dialog start ----------------------------------------------

HostOptions optionsFor(const std::string &ppd, const std::string &cacheFolder) {
  HostOptions options = hostDefaultOptions();
  options.pluginDir = ACCOUNTING_PLUGIN_DIR;
  options.resourcesDir = HOST_RESOURCES_DIR;
  options.ppdPath = ppd;
  options.ppdCacheFolder = cacheFolder;
  return options;
}

// The PPDs a dialog start is tried on: the example, and a real one of the
// machine's when it has one.
std::vector<std::string> dialogPPDs() {
  std::vector<std::string> ppds = {kExamplePPD};
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator("/usr/share/ppd/cupsfilters", ec))
    if (entry.path().extension() == ".ppd") {
      ppds.push_back(entry.path().string());
      break;
    }
  return ppds;
}

// Starts a dialog on ppd, runs script in it and ends it; the parses it made.
unsigned long parsesOfARun(const std::string &ppd, const std::string &cacheFolder, const std::string &script,
                           std::string *output) {
  ParseCount parses;
  HostApp app;
  std::string error;
  EXPECT_TRUE(app.start(optionsFor(ppd, cacheFolder), &error)) << error;
  EXPECT_TRUE(app.openDialog(&error)) << error;
  std::FILE *out = std::tmpfile();
  HostOutput lines(out, stderr);
  std::istringstream input(script);
  ScriptRunner runner(app, lines, input, "the test script");
  EXPECT_EQ(runner.run(), 0) << script;
  app.stop();
  std::rewind(out);
  char buffer[4096];
  std::size_t n;
  output->clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) output->append(buffer, n);
  std::fclose(out);
  return parses.made();
}

TEST(PPDParses, ADialogStartParsesOnceAndNotAtAllWithAWarmCache) {
  // `printer`, a second dialog and its `printer` read what the first
  // compile made: no parse of their own.
  const std::string script = "printer\ncancel\ndialog\nprinter\nsummary\n";
  for (const std::string &ppd : dialogPPDs()) {
    SCOPED_TRACE(ppd);
    TempDir cache("ppd_parses");
    std::string output;
    EXPECT_EQ(parsesOfARun(ppd, "", script, &output), 1u) << "no cache: the host's compile alone";
    EXPECT_NE(output.find("printer: \""), std::string::npos) << output;
    std::string first = output;
    EXPECT_EQ(parsesOfARun(ppd, cache.path(), script, &output), 1u) << "a cold cache";
    EXPECT_EQ(output, first);
    EXPECT_EQ(parsesOfARun(ppd, cache.path(), script, &output), 0u) << "a warm cache";
    EXPECT_EQ(output, first);
  }
}

TEST(PPDParses, AColdStartWritesItsEntryOnceTheDialogIsUp) {
  // On a cold cache the dialog is built from the one parse and the entry
  // is written only once the dialog is up; the pane sees the same from it
  // as from the parse, and the next run takes it (no parse): it is whole.
  const std::string script = "show\nticket\nprinter\nsummary\n";
  TempDir cache("ppd_held_entry");
  const std::string entry = HostPPDCache(cache.path()).entryPath(kExamplePPD);
  std::string cold;
  {
    ParseCount parses;
    HostApp app;
    std::string error;
    ASSERT_TRUE(app.start(optionsFor(kExamplePPD, cache.path()), &error)) << error;
    // (Time for a writer that would not wait for the dialog.)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(entry)) << "the entry was written before the dialog was up";
    ASSERT_TRUE(app.openDialog(&error)) << error;
    std::FILE *out = std::tmpfile();
    HostOutput lines(out, stderr);
    std::istringstream input(script);
    ScriptRunner runner(app, lines, input, "the test script");
    EXPECT_EQ(runner.run(), 0);
    app.stop();
    EXPECT_EQ(parses.made(), 1u);
    std::rewind(out);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) cold.append(buffer, n);
    std::fclose(out);
  }
  EXPECT_TRUE(fs::exists(entry)) << "no entry after the run";
  HostCompiledPPD hit;
  HostPPDSource seen;
  EXPECT_TRUE(HostPPDCache(cache.path()).cached(kExamplePPD, &hit, &seen)) << "the entry is not whole";
  EXPECT_NE(cold.find("control 100:"), std::string::npos) << cold;
  EXPECT_NE(cold.find("printer: \"Orvane\""), std::string::npos) << cold;
  std::string warm;
  EXPECT_EQ(parsesOfARun(kExamplePPD, cache.path(), script, &warm), 0u) << "a warm cache";
  EXPECT_EQ(warm, cold);
}

TEST(PPDParses, APrinterPreparedAgainIsNotCompiledAgain) {
  HostPrinters printers;
  std::string notice, error;
  ASSERT_TRUE(printers.discover(optionsFor(kExamplePPD, ""), &notice, &error)) << error;
  ParseCount parses;
  ASSERT_TRUE(printers.prepare(0, &error)) << error;
  ASSERT_TRUE(printers.prepare(0, &error)) << error;
  EXPECT_EQ(parses.made(), 1u);
  EXPECT_EQ(printers.all()[0].info.manufacturer, "Orvane");
}

TEST(PPDParses, APPDChangedBetweenDialogsIsCompiledAgain) {
  // A run's later dialog takes the printer's compiled PPD as it is while
  // the file is the same, and compiles it again when the file has changed
  // or been replaced since; a PPD gone is named.
  const std::string example = ReadFileBytes(kExamplePPD);
  const std::string nick = "*NickName: \"";
  ASSERT_NE(example.find(nick), std::string::npos);
  // The same PPD with another model name of the same length.
  std::string other = example;
  other[other.find(nick) + nick.size()] ^= 0x20;
  struct Case {
    const char *what;
    std::function<void(const std::string &)> change;
    unsigned long parses;  // of the second dialog; ~0ul: it does not open
    bool otherName;
  } cases[] = {
      {"unchanged", [](const std::string &) {}, 0, false},
      {"rewritten in place, its size and modification time as they were",
       [&](const std::string &path) {
         struct stat st;
         ASSERT_EQ(stat(path.c_str(), &st), 0);
         WriteFileBytes(path, other);
         struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       },
       1, true},
      {"replaced by another file",
       [&](const std::string &path) {
         WriteFileBytes(path + ".new", other);
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       },
       1, true},
      {"removed", [](const std::string &path) { ASSERT_EQ(std::remove(path.c_str()), 0); }, ~0ul, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder("ppd_changed");
    std::string ppd = folder.path() + "/printer.ppd";
    WriteFileBytes(ppd, example);
    HostApp app;
    std::string error;
    ASSERT_TRUE(app.start(optionsFor(ppd, folder.path() + "/cache"), &error)) << error;
    ASSERT_TRUE(app.openDialog(&error)) << error;
    std::string firstName = app.printer().info.nickName;
    app.dialog()->pressCancel();
    c.change(ppd);
    ParseCount parses;
    bool opened = app.openDialog(&error);
    if (c.parses == ~0ul) {
      EXPECT_FALSE(opened);
      EXPECT_NE(error.find(ppd), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(parses.made(), c.parses);
    EXPECT_EQ(app.printer().info.nickName != firstName, c.otherName) << app.printer().info.nickName;
  }
}

TEST(PPDStamps, AFileNotSettledIsToldByItsBytes) {
  // A file changed a moment ago could change again within the same file
  // time: until it settles, its stamp holds the hash of its bytes.
  TempDir folder("ppd_stamp");
  std::string ppd = folder.path() + "/printer.ppd";
  WriteFileBytes(ppd, ReadFileBytes(kExamplePPD));
  HostPPDStamp stamp = hostStampPPD(ppd);
  ASSERT_TRUE(stamp.taken);
  EXPECT_FALSE(stamp.settled) << "written just now";
  EXPECT_TRUE(hostPPDStillStamped(&stamp, ppd));
  HostPPDStamp otherBytes = stamp;
  otherBytes.contentHash ^= 1;
  EXPECT_FALSE(hostPPDStillStamped(&otherBytes, ppd)) << "the status alone told";
  EXPECT_FALSE(hostPPDStillStamped(&stamp, folder.path() + "/absent.ppd"));
  HostPPDStamp none;
  EXPECT_FALSE(hostPPDStillStamped(&none, ppd));
}

TEST(PPDParses, APPDThatDoesNotCompileIsNamedWithTheReason) {
  struct Case {
    std::string ppd;
    const char *mentions;
  } cases[] = {
      {kFixtures + "not-a-ppd.ppd", "not a PPD"},
      {kFixtures + "absent.ppd", "does not exist"},
  };
  for (const Case &c : cases) {
    TempDir cache("ppd_refused");
    HostApp app;
    std::string error;
    EXPECT_FALSE(app.start(optionsFor(c.ppd, cache.path()), &error)) << c.ppd;
    EXPECT_NE(error.find(c.ppd), std::string::npos) << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(cache.path(), ec)) << "no entry for a PPD that does not compile";
  }
}

TEST(PPDParses, AChildProcessCompilesWhatThisProcessWould) {
  // The window's start: the compile in a child process, which this
  // process's parse count does not see, handing over the same block, its
  // cache entry written; a PPD that does not compile named as here.
  struct Case {
    std::string ppd;
    const char *mentions;  // in the error; nullptr when it compiles
  } cases[] = {{kExamplePPD, nullptr}, {kFixtures + "not-a-ppd.ppd", "not a PPD"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ppd);
    TempDir cache("ppd_child");
    HostPrinters here, child;
    std::string notice, error, hereError, childError;
    ASSERT_TRUE(here.discover(optionsFor(c.ppd, ""), &notice, &error)) << error;
    ASSERT_TRUE(child.discover(optionsFor(c.ppd, cache.path()), &notice, &error)) << error;
    bool hereOk = here.prepare(0, &hereError);
    ParseCount parses;
    child.beginPrepare(0);
    bool childOk = child.prepare(0, &childError);
    EXPECT_EQ(parses.made(), 0u) << "parsed in this process, not the child";
    EXPECT_EQ(childOk, hereOk);
    EXPECT_EQ(childError, hereError);
    if (c.mentions) {
      EXPECT_NE(childError.find(c.mentions), std::string::npos) << childError;
      continue;
    }
    const HostCompiledPPD &mine = here.all()[0].compiled, &theirs = child.all()[0].compiled;
    ASSERT_TRUE(mine && theirs);
    auto bytes = [](const HostCompiledPPD &ppd) {
      return std::string(reinterpret_cast<const char *>(CFDataGetBytePtr(ppd.get())),
                         std::size_t(CFDataGetLength(ppd.get())));
    };
    EXPECT_EQ(bytes(mine), bytes(theirs)) << "the same compiled block";
    EXPECT_EQ(child.all()[0].info.manufacturer, "Orvane");
    child.finishPending();  // the child writes the entry after handing the block over
    EXPECT_TRUE(fs::exists(HostPPDCache(cache.path()).entryPath(c.ppd))) << "the child wrote the entry";
  }
}

// ---- The cache ---------------------------------------------------------------

// A PPD of the test's own, so that it can be changed.
struct ScratchPPD {
  ScratchPPD() : dir("ppd_cache"), path(dir.path() + "/printer.ppd"), cache(dir.path() + "/cache") {
    WriteFileBytes(path, ReadFileBytes(kFixtures + "orvane.ppd"));
  }
  // Compiles through the cache; the parses it made.
  unsigned long compile(std::optional<std::string> *nickName = nullptr) {
    ParseCount parses;
    HostPPDCache compiledCache(cache);
    HostCompiledPPD compiled;
    std::string error;
    EXPECT_TRUE(compiledCache.compiled(path, &compiled, &error)) << error;
    if (nickName) *nickName = compiled ? compiledValue(compiled.get(), "NickName") : std::nullopt;
    return parses.made();
  }
  std::string entry() const { return HostPPDCache(cache).entryPath(path); }

  TempDir dir;
  std::string path;
  std::string cache;
};

void setModificationTime(const std::string &path, time_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(PPDCache, AWrittenEntryIsPrivateAndUsedNextTime) {
  ScratchPPD ppd;
  EXPECT_EQ(ppd.compile(), 1u);
  struct stat st;
  ASSERT_EQ(stat(ppd.entry().c_str(), &st), 0) << ppd.entry();
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::optional<std::string> nick;
  EXPECT_EQ(ppd.compile(&nick), 0u);
  EXPECT_EQ(nick, "Orvane Test 1000");
  std::error_code ec;
  std::size_t files = 0;
  for (auto it = fs::directory_iterator(ppd.cache, ec); it != fs::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file left beside the entry";
}

TEST(PPDCache, LeftTemporaryFilesGoAtARunsFirstWriteOnly) {
  // A cache of thousands of entries, with what killed writers left beside
  // them: one left an hour ago goes with the run's first write, one written
  // a moment ago may be another run's, writing the same entry now, and
  // stays.  The folder is looked at once a run: one left after that stays,
  // however many entries the run writes.
  ScratchPPD ppd;
  fs::create_directories(ppd.cache);
  for (int i = 0; i < 3000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/%032x.cppd", i);
    WriteFileBytes(ppd.cache + name, "another printer's entry");
  }
  std::string left = ppd.entry() + ".tmp-AbC123", live = ppd.entry() + ".tmp-XyZ789";
  WriteFileBytes(left, "half an entry");
  WriteFileBytes(live, "an entry being written");
  setModificationTime(left, time(nullptr) - 3600, 0);
  EXPECT_EQ(ppd.compile(), 1u);
  EXPECT_FALSE(fs::exists(left)) << "a temporary file an hour old";
  EXPECT_TRUE(fs::exists(live)) << "a temporary file written a moment ago";

  std::string later = ppd.cache + "/00000000000000000000000000000007.cppd.tmp-QwE456";
  WriteFileBytes(later, "half an entry");
  setModificationTime(later, time(nullptr) - 3600, 0);
  for (int i = 0; i < 40; ++i) {
    std::string other = ppd.dir.path() + "/printer" + std::to_string(i) + ".ppd";
    WriteFileBytes(other, ReadFileBytes(kFixtures + "orvane.ppd"));
    HostCompiledPPD compiled;
    std::string error;
    EXPECT_TRUE(HostPPDCache(ppd.cache).compiled(other, &compiled, &error)) << error;
    EXPECT_TRUE(fs::exists(HostPPDCache(ppd.cache).entryPath(other))) << other;
  }
  EXPECT_TRUE(fs::exists(later)) << "the folder was looked at again in the same run";
  EXPECT_FALSE(hostSweepPPDCacheFolder(ppd.cache));
}

// Every way an entry can be wrong: each is found, the PPD parsed again
// with the right answers, and the entry written anew (used next time).
TEST(PPDCache, ADamagedStaleOrForeignEntryIsNeverUsed) {
  const std::string example = ReadFileBytes(kFixtures + "orvane.ppd");
  const std::string other = ReadFileBytes(kFixtures + "other-maker.ppd");
  struct Case {
    const char *what;
    std::function<void(ScratchPPD &)> spoil;
    const char *nickName;
    bool asRoot = false;
  } cases[] = {
      {"a byte of the header changed",
       [](ScratchPPD &p) {
         std::string b = ReadFileBytes(p.entry());
         b[30] ^= 0x40;
         WriteFileBytes(p.entry(), b);
       },
       "Orvane Test 1000"},
      {"a byte of the compiled PPD's options changed",
       [](ScratchPPD &p) {
         std::string b = ReadFileBytes(p.entry());
         b[b.size() - 3] ^= 0x01;
         WriteFileBytes(p.entry(), b);
       },
       "Orvane Test 1000"},
      {"a byte of the compiled PPD's main keywords changed",
       [](ScratchPPD &p) {
         // The first keyword record's name length, past the compiled PPD's
         // header (which the entry's checksum covers): its own checksum tells.
         std::string b = ReadFileBytes(p.entry());
         std::uint32_t pathLength, languageLength;
         std::memcpy(&pathLength, b.data() + 24, sizeof pathLength);
         std::memcpy(&languageLength, b.data() + 28, sizeof languageLength);
         b[104 + pathLength + languageLength + kPlatformPPDCompiledHeaderBytes + 4] ^= 0x01;
         WriteFileBytes(p.entry(), b);
       },
       "Orvane Test 1000"},
      {"cut short",
       [](ScratchPPD &p) {
         std::string b = ReadFileBytes(p.entry());
         WriteFileBytes(p.entry(), b.substr(0, b.size() - 10));
       },
       "Orvane Test 1000"},
      {"grown", [](ScratchPPD &p) { WriteFileBytes(p.entry(), ReadFileBytes(p.entry()) + "x"); }, "Orvane Test 1000"},
      {"empty", [](ScratchPPD &p) { WriteFileBytes(p.entry(), ""); }, "Orvane Test 1000"},
      {"another format version",
       [](ScratchPPD &p) {
         std::string b = ReadFileBytes(p.entry());
         b[16] = 7;
         WriteFileBytes(p.entry(), b);
       },
       "Orvane Test 1000"},
      {"not an entry at all", [&](ScratchPPD &p) { WriteFileBytes(p.entry(), example); }, "Orvane Test 1000"},
      {"another PPD's entry under this name",
       [&](ScratchPPD &p) {
         std::string entry = p.entry();
         WriteFileBytes(p.path + ".other", other);
         HostPPDCache cache(p.cache);
         HostCompiledPPD compiled;
         std::string error;
         ASSERT_TRUE(cache.compiled(p.path + ".other", &compiled, &error)) << error;
         fs::rename(cache.entryPath(p.path + ".other"), entry);
       },
       "Orvane Test 1000"},
      {"this PPD's header and path before another PPD's compiled block",
       [&](ScratchPPD &p) {
         // Each part whole, its own checksum right: only the one checksum
         // over both tells the splice.
         WriteFileBytes(p.path + ".other", other);
         HostPPDCache cache(p.cache);
         HostCompiledPPD compiled;
         std::string error;
         ASSERT_TRUE(cache.compiled(p.path + ".other", &compiled, &error)) << error;
         std::string mine = ReadFileBytes(p.entry()), theirs = ReadFileBytes(cache.entryPath(p.path + ".other"));
         auto blockAt = [](const std::string &entry) {
           std::uint32_t pathLength;
           std::memcpy(&pathLength, entry.data() + 24, sizeof pathLength);
           return 104 + std::size_t(pathLength);
         };
         WriteFileBytes(p.entry(), mine.substr(0, blockAt(mine)) + theirs.substr(blockAt(theirs)));
       },
       "Orvane Test 1000"},
      {"the PPD changed, its size too", [&](ScratchPPD &p) { WriteFileBytes(p.path, other); },
       "Brightline LaserWriter 7"},
      {"the PPD changed, its size and time kept",
       [&](ScratchPPD &p) {
         struct stat st;
         ASSERT_EQ(stat(p.path.c_str(), &st), 0);
         std::string changed = example;
         std::size_t at = changed.find("*NickName: \"Orvane Test 1000");
         ASSERT_NE(at, std::string::npos);
         changed.replace(at + 24, 1, "2");
         WriteFileBytes(p.path, changed);
         setModificationTime(p.path, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
       },
       "Orvane Test 2000"},
      {"a symbolic link in its place",
       [](ScratchPPD &p) {
         fs::rename(p.entry(), p.entry() + ".real");
         fs::create_symlink(p.entry() + ".real", p.entry());
       },
       "Orvane Test 1000"},
      {"another user's (as root, who can give it away)",
       [](ScratchPPD &p) { ASSERT_EQ(chown(p.entry().c_str(), 12345, 12345), 0); }, "Orvane Test 1000", true},
      {"the PPD touched", [](ScratchPPD &p) { setModificationTime(p.path, 1000000000, 0); }, "Orvane Test 1000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.asRoot && geteuid() != 0) continue;
    ScratchPPD ppd;
    ASSERT_EQ(ppd.compile(), 1u);
    c.spoil(ppd);
    std::optional<std::string> nick;
    EXPECT_EQ(ppd.compile(&nick), 1u) << "the entry must not be used";
    EXPECT_EQ(nick, c.nickName);
    EXPECT_EQ(ppd.compile(&nick), 0u) << "the entry must have been written anew";
    EXPECT_EQ(nick, c.nickName);
  }
}

// An entry whose recorded hash of the PPD's bytes is not the PPD's, its
// checksum made right: a settled PPD's entry is taken on the PPD's status
// (device, inode, change time) without its bytes, a PPD written just now is
// told by its bytes.
TEST(PPDCache, ASettledPPDsEntryIsTakenOnItsStatusAnotherOnItsBytes) {
  TempDir dir("ppd_cache_settled");
  struct Case {
    const char *what;
    std::string ppd;
    unsigned long parses;
  } cases[] = {
      {"the fixture, settled since its checkout", kFixtures + "orvane.ppd", 0},
      {"a copy written just now", dir.path() + "/printer.ppd", 1},
  };
  WriteFileBytes(cases[1].ppd, ReadFileBytes(cases[0].ppd));
  if (!hostStampPPD(cases[0].ppd).settled) GTEST_SKIP() << "the fixture was written in the last seconds";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string cache = dir.path() + "/cache-" + std::to_string(c.parses);
    HostPPDCache compiledCache(cache);
    auto compile = [&] {
      ParseCount parses;
      HostCompiledPPD compiled;
      std::string error;
      EXPECT_TRUE(compiledCache.compiled(c.ppd, &compiled, &error)) << error;
      return parses.made();
    };
    ASSERT_EQ(compile(), 1u);
    std::string entry = ReadFileBytes(compiledCache.entryPath(c.ppd));
    ASSERT_GT(entry.size(), 104u);
    entry[56] ^= 0x01;  // the content hash
    // The checksum covers the header, path, language and the compiled PPD's header.
    std::uint32_t pathLength, languageLength;
    std::memcpy(&pathLength, entry.data() + 24, sizeof pathLength);
    std::memcpy(&languageLength, entry.data() + 28, sizeof languageLength);
    std::size_t sealed = 104 + std::size_t(pathLength) + languageLength + kPlatformPPDCompiledHeaderBytes;
    ASSERT_GE(entry.size(), sealed);
    std::uint64_t checksum = XXH3_64bits(entry.data() + 16, sealed - 16);
    std::memcpy(&entry[8], &checksum, sizeof checksum);
    WriteFileBytes(compiledCache.entryPath(c.ppd), entry);
    EXPECT_EQ(compile(), c.parses);
  }
}

TEST(PPDCache, AFolderThatCannotBeWrittenCostsOnlyTheSpeed) {
  TempDir dir("ppd_unwritable");
  WriteFileBytes(dir.path() + "/a-file", "x");
  const std::string folders[] = {dir.path() + "/a-file/cache", dir.path() + "/a-file"};
  for (const std::string &folder : folders) {
    for (int run = 0; run < 2; ++run) {
      ParseCount parses;
      HostPPDCache cache(folder);
      HostCompiledPPD compiled;
      std::string error;
      ASSERT_TRUE(cache.compiled(kExamplePPD, &compiled, &error)) << folder << ": " << error;
      EXPECT_EQ(compiledValue(compiled.get(), "Manufacturer"), "Orvane");
      EXPECT_EQ(parses.made(), 1u) << folder;
    }
  }
  EXPECT_EQ(ReadFileBytes(dir.path() + "/a-file"), "x");
}

TEST(PPDCache, NoPPDCacheTurnsItOffAndTheUsersCacheFolderHoldsItOtherwise) {
  const char *saved = std::getenv("XDG_CACHE_HOME");
  std::string restore = saved ? saved : "";
  setenv("XDG_CACHE_HOME", "/home/u/cache", 1);
  struct Case {
    std::vector<const char *> argv;
    std::string folder;
  } cases[] = {
      {{"print-dialog"}, "/home/u/cache/print-dialog/compiled"},
      {{"print-dialog", "--no-ppd-cache"}, ""},
      {{"print-dialog", "--ppd", "x.ppd", "--no-ppd-cache"}, ""},
  };
  for (const Case &c : cases) {
    HostOptions options = hostDefaultOptions();
    std::string error;
    ASSERT_TRUE(hostParseOptions(int(c.argv.size()), c.argv.data(), &options, &error)) << error;
    EXPECT_EQ(options.ppdCacheFolder, c.folder) << c.argv.size();
  }
  HostOptions options = hostDefaultOptions();
  std::string error;
  const char *twice[] = {"print-dialog", "--no-ppd-cache", "--no-ppd-cache"};
  EXPECT_FALSE(hostParseOptions(3, twice, &options, &error));
  EXPECT_NE(error.find("--no-ppd-cache"), std::string::npos) << error;
  if (saved)
    setenv("XDG_CACHE_HOME", restore.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
}

// ---- The same answers as libcups -------------------------------------------

// What libcups gives for keyword: the value of the first attribute of that
// name (ppdFindAttr, and ppdFindNextAttr past others that differ only in
// case, which libcups counts as the same name), else the code of the
// option's first choice; nullopt when it knows neither.
std::optional<std::string> libcupsValue(ppd_file_t *ppd, const std::string &keyword) {
  for (ppd_attr_t *attr = ppdFindAttr(ppd, keyword.c_str(), nullptr); attr;
       attr = ppdFindNextAttr(ppd, keyword.c_str(), nullptr))
    if (keyword == attr->name) return std::string(attr->value ? attr->value : "");
  ppd_option_t *option = ppdFindOption(ppd, keyword.c_str());
  if (option && keyword == option->keyword && option->num_choices > 0)
    return std::string(option->choices[0].code ? option->choices[0].code : "");
  return std::nullopt;
}

// Expects the compiled PPD to give for every main keyword that libcups
// finds in file what libcups gives (up to the 255 bytes a length-prefixed
// string holds, cut at a character boundary); the number of keywords seen.
std::size_t expectLibcupsAnswers(const std::string &file, CFDataRef compiled) {
  ppd_file_t *ppd = ppdOpenFile(file.c_str());
  EXPECT_NE(ppd, nullptr) << file;
  if (!ppd) return 0;
  std::vector<std::string> keywords;
  for (int i = 0; i < ppd->num_attrs; ++i) keywords.push_back(ppd->attrs[i]->name);
  for (ppd_option_t *option = ppdFirstOption(ppd); option; option = ppdNextOption(ppd))
    keywords.push_back(option->keyword);
  std::sort(keywords.begin(), keywords.end());
  keywords.erase(std::unique(keywords.begin(), keywords.end()), keywords.end());
  keywords.insert(keywords.begin(), {"Manufacturer", "NickName"});
  std::size_t failures = 0;
  OpenCompiled open(compiled);
  for (const std::string &keyword : keywords) {
    std::optional<std::string> want = libcupsValue(ppd, keyword);
    std::optional<std::string> got = open.value(keyword);
    bool same = want.has_value() == got.has_value();
    if (same && want) {
      if (want->size() <= 255)
        same = *got == *want;
      else
        same = got->size() <= 255 && got->size() + 3 >= 255 && want->compare(0, got->size(), *got) == 0;
    }
    if (!same && ++failures <= 3)
      ADD_FAILURE() << file << ": *" << keyword << ": libcups gives "
                    << (want ? "\"" + want->substr(0, 80) + "\"" : "nothing") << ", the compiled PPD "
                    << (got ? "\"" + got->substr(0, 80) + "\"" : "nothing");
  }
  ppdClose(ppd);
  return keywords.size();
}

// Writes a gzip-compressed copy of from to to.
bool gzipCopy(const std::string &from, const std::string &to) {
  std::string bytes = ReadFileBytes(from);
  gzFile out = gzopen(to.c_str(), "wb");
  if (!out) return false;
  bool ok = gzwrite(out, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
  return gzclose(out) == Z_OK && ok;
}

// Extracts every `every`th PPD (and the largest) of a driver program that
// keeps its PPDs in one archive into folder, every second one gzipped.
void extractSample(const std::string &driver, int every, const std::string &folder) {
  if (access(driver.c_str(), X_OK) != 0) return;
  std::string command = "python3 '" SOURCE_DIR "/tests/ppd/extract_ppds.py' '" + driver + "' '" + folder +
                        "' --every " + std::to_string(every) + " --gzip-every 2 > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(PPDAgreement, TheCompiledPPDGivesWhatLibcupsGivesFreshAndFromTheCache) {
  TempDir work("ppd_agreement");
  std::vector<std::string> files;
  const char *sweep = std::getenv("PPD_SWEEP_DIR");
  if (sweep && *sweep) {
    platform_test::CollectPPDs(sweep, &files);
  } else {
    for (const char *name : {"orvane.ppd", "orvane-crlf.ppd", "manufacturer-twice.ppd", "no-manufacturer.ppd",
                             "long-value.ppd", "utf8-nickname.ppd", "other-maker.ppd"})
      files.push_back(kFixtures + name);
    files.push_back(kExamplePPD);
    // The machine's own PPDs (cups-filters' among them), each also gzipped.
    std::vector<std::string> machine;
    platform_test::CollectPPDs("/usr/share/ppd", &machine);
    std::sort(machine.begin(), machine.end());
    for (std::size_t i = 0; i < machine.size(); ++i) {
      files.push_back(machine[i]);
      std::string copy = work.path() + "/machine-" + std::to_string(i) + ".ppd.gz";
      if (i < 8 && machine[i].size() > 4 && machine[i].compare(machine[i].size() - 4, 4, ".ppd") == 0 &&
          gzipCopy(machine[i], copy))
        files.push_back(copy);
    }
    // A sample of the PPD archives of openprinting-ppds and
    // foomatic-db-compressed-ppds, when they are installed.
    // Under the sanitizers libcups's many allocations are slow: a smaller sample.
#if defined(__SANITIZE_ADDRESS__)
    const int every = 500;
#else
    const int every = 50;
#endif
    extractSample("/usr/lib/cups/driver/openprinting-ppds", every, work.path() + "/openprinting");
    extractSample("/usr/lib/cups/driver/foomatic-db-compressed-ppds", 2 * every, work.path() + "/foomatic");
    platform_test::CollectPPDs(work.path() + "/openprinting", &files);
    platform_test::CollectPPDs(work.path() + "/foomatic", &files);
  }
  ASSERT_FALSE(files.empty());

  std::string cacheFolder = work.path() + "/cache";
  std::size_t keywords = 0, compressed = 0, libcupsRefuses = 0;
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    for (const char *round : {"fresh", "from the cache"}) {
      SCOPED_TRACE(round);
      bool fresh = std::strcmp(round, "fresh") == 0;
      ParseCount parses;
      HostPPDCache cache(cacheFolder);
      HostCompiledPPD compiled;
      std::string error;
      if (!cache.compiled(file, &compiled, &error)) {
        // What does not compile is what libcups cannot parse.
        ppd_file_t *ppd = ppdOpenFile(file.c_str());
        EXPECT_EQ(ppd, nullptr) << error;
        if (ppd) ppdClose(ppd);
        libcupsRefuses += fresh;
        break;
      }
      EXPECT_EQ(parses.made(), fresh ? 1u : 0u);
      keywords += expectLibcupsAnswers(file, compiled.get());
      if (fresh && file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0) ++compressed;
    }
  }
  std::printf("[ agreement] %zu PPDs (%zu gzipped, %zu refused by libcups), %zu keyword reads\n", files.size(),
              compressed, libcupsRefuses, keywords);
  if (!sweep) {
    EXPECT_GT(compressed, 0u) << "gzipped PPDs must be among them";
  }
}

}  // namespace

#pragma GCC diagnostic pop
