// Jobs submitted by print-dialog's CUPS code to a real scheduler, read back
// over IPP, and the options string that the scheduler hands the queue's
// filter.  Runs only beside the private scheduler of tests/cups/spooler.sh,
// which sets CUPS_SERVER and names its folder, its queues and the folder
// where the recording filter leaves what it was given.
#include "CupsDestinations.h"
#include "CupsPPD.h"
#include "CupsSubmit.h"
#include "HostPrinters.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The polls libcups makes on a thread that counts them (see poll below).
thread_local bool tCountPolls = false;
std::atomic<long> gPolls{0};

}  // namespace

// libcups's calls of poll come here first: this program defines it, and
// libcups (which it links) finds a program's own functions before libc's.
extern "C" __attribute__((visibility("default"))) int poll(struct pollfd *fds, nfds_t count, int timeout) {
  using Poll = int (*)(struct pollfd *, nfds_t, int);
  static const Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
  if (tCountPolls) ++gPolls;
  return real(fds, count, timeout);
}

namespace {

// An unset variable and an empty one both give "", so SetUp can reject either with a single test.
std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// Binary mode keeps each byte as stored. A file that cannot be opened gives an empty string rather
// than an error.
std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The order matters: AccountingOffCarriesNoCode changes entries 0, 5 and 6 (On, UID and AID) by
// position.
const std::vector<std::pair<std::string, std::string>> kSevenKeys = {
    {"com.orvane.Act.jopt.On", "3"},    {"com.orvane.Act.jopt.Prm", "1"}, {"com.orvane.Act.jopt.CU", "1"},
    {"com.orvane.Act.jopt.CA", "0"},    {"com.orvane.Act.jopt.AT", "2"},  {"com.orvane.Act.jopt.UID", "501"},
    {"com.orvane.Act.jopt.AID", "503"},
};

// What the scheduler holds for one job: its attributes by name (value tag
// and first value as text, plus the value count) and the options its
// filters were given.
struct JobRecord {
  // Only the first value is kept as text. The count lets a test notice when a code or setting was
  // split into several values.
  struct Value {
    ipp_tag_t tag = IPP_TAG_ZERO;
    std::string text;
    int count = 0;
  };
  std::map<std::string, Value> attributes;
  // IPP job states start at 3, so 0 means that the job-state attribute was not received.
  int state = 0;
  std::map<std::string, std::string> filterOptions;
  // Tells a filter that left no file from one that was given an empty options string.
  bool filterOptionsFound = false;
};

class Spooler : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = environment("CUPS_TEST_DIR");
    queue_ = environment("CUPS_TEST_RECORDER");
    rawQueue_ = environment("CUPS_TEST_QUEUE");
    records_ = environment("CUPS_TEST_RECORDS");
    // FAIL leaves SetUp and the test body is then skipped, so no job goes to a server other than
    // the private one. CUPS_SERVER is only checked here; libcups reads it by itself.
    if (dir_.empty() || queue_.empty() || rawQueue_.empty() || records_.empty() || environment("CUPS_SERVER").empty())
      FAIL() << "run this program through tests/cups/spooler.sh, which starts the private scheduler";
  }

  CupsJobRequest request(bool accounting, const std::string &user, const std::string &account) const {
    CupsJobRequest r;
    r.queue = queue_;
    r.title = "Accounting test";
    r.options = kSevenKeys;
    r.accounting = accounting;
    r.options[5].second = user;  // the codes go as their keys hold them
    r.options[6].second = account;
    return r;
  }

  // Submits and waits (at most ten seconds, then fails) for the job to
  // end, then reads everything back.
  JobRecord submitAndRead(const CupsJobRequest &r) {
    CupsJobResult result = submitCupsJob(r);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_GT(result.jobId, 0);
    JobRecord record;
    // EXPECT does not stop the function, so a failed submission returns here with an empty record,
    // and jobId_ keeps its earlier value.
    if (!result.ok) return record;
    jobId_ = result.jobId;
    // The steady clock is unaffected by changes to the system time, so the wait cannot be
    // stretched or cut short by one.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      record = readJob(result.jobId);
      // The states are ordered: pending, held, processing and stopped are 3 to 6, and canceled,
      // aborted and completed are 7 to 9. Anything from canceled up is therefore final, and the
      // check after the loop accepts only 9.
      if (record.state >= IPP_JSTATE_CANCELED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(record.state, IPP_JSTATE_COMPLETED) << "job " << result.jobId << " did not complete";
    // Read only after the wait, because the filter writes its file while the job is running and an
    // earlier look could find it missing or half written.
    readFilterOptions(result.jobId, &record);
    return record;
  }

  JobRecord readJob(int id) const {
    JobRecord record;
    ipp_t *ipp = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    // The URI only names the job within the request. The connection is the default one, so the
    // request still goes to the server in CUPS_SERVER, even though the URI says localhost.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", id);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    // cupsDoRequest frees the request it is given, which leaves only the response to delete. A
    // null response is harmless below: the loop finds no attribute and the state stays 0.
    ipp_t *response = cupsDoRequest(CUPS_HTTP_DEFAULT, ipp, "/jobs/");
    // The successful IPP status codes run from 0 to this one, so anything above it is an error.
    EXPECT_LE(cupsLastError(), IPP_STATUS_OK_CONFLICTING) << cupsLastErrorString();
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
      // Skips the attributes of other groups, such as the operation group's charset, and the
      // nameless separators between groups.
      if (ippGetGroupTag(a) != IPP_TAG_JOB || !ippGetName(a)) continue;
      JobRecord::Value value;
      value.tag = ippGetValueTag(a);
      value.count = ippGetCount(a);
      // Numbers need their own accessor, since ippGetString returns null for them. Values of other
      // non-string kinds, such as booleans, keep an empty text but still record their tag and
      // count.
      if (value.tag == IPP_TAG_INTEGER || value.tag == IPP_TAG_ENUM)
        value.text = std::to_string(ippGetInteger(a, 0));
      else if (const char *s = ippGetString(a, 0, nullptr))
        value.text = s;
      record.attributes[ippGetName(a)] = value;
    }
    auto state = record.attributes.find("job-state");
    // job-state is an enum and was stored above as decimal text, so a completed job's "9" turns
    // back into 9 here.
    record.state = state == record.attributes.end() ? 0 : std::atoi(state->second.text.c_str());
    ippDelete(response);
    return record;
  }

  // The queue's filter left its argv[5], the options string, in the
  // records folder; it is decoded here as a filter decodes it.
  void readFilterOptions(int id, JobRecord *record) const {
    std::ifstream in(records_ + "/job-" + std::to_string(id) + ".options", std::ios::binary);
    // With no file, filterOptionsFound stays false, and the tests stop with a message about the
    // filter instead of reporting each option as missing.
    if (!in) return;
    std::string options((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cups_option_t *parsed = nullptr;
    // The parser undoes the quoting of the options string and allocates the array, which is
    // released below once its values have been copied into the map.
    int count = cupsParseOptions(options.c_str(), 0, &parsed);
    for (int i = 0; i < count; ++i) record->filterOptions[parsed[i].name] = parsed[i].value;
    cupsFreeOptions(count, parsed);
    record->filterOptionsFound = true;
  }

  // The settings must arrive with text syntax, whereas expectCode demands name syntax for the
  // codes. A setting missing from the job is reported and the loop goes on to the next.
  void expectSevenKeys(const JobRecord &record, const std::vector<std::pair<std::string, std::string>> &keys) {
    for (const auto &key : keys) {
      auto a = record.attributes.find(key.first);
      if (a == record.attributes.end()) {
        ADD_FAILURE() << key.first << " missing from the job";
        continue;
      }
      EXPECT_EQ(a->second.tag, IPP_TAG_TEXT) << key.first << ": got " << ippTagString(a->second.tag);
      EXPECT_EQ(a->second.text, key.second) << key.first;
      EXPECT_EQ(a->second.count, 1) << key.first;
      auto option = record.filterOptions.find(key.first);
      // An assertion is needed because the next line dereferences the iterator. It leaves only
      // this helper; the calling test carries on.
      ASSERT_NE(option, record.filterOptions.end()) << key.first << " missing from the filters' options";
      EXPECT_EQ(option->second, key.second) << key.first << " in the filters' options";
    }
  }

  std::string dir_, queue_, rawQueue_, records_;
  int jobId_ = 0;
};

// A code that the job must carry in an attribute of name syntax, and the
// filters in their options.
void expectCode(const JobRecord &record, const char *name, const std::string &expected) {
  auto a = record.attributes.find(name);
  ASSERT_NE(a, record.attributes.end()) << name << " missing from the job";
  EXPECT_EQ(a->second.tag, IPP_TAG_NAME) << name << ": got " << ippTagString(a->second.tag);
  EXPECT_EQ(a->second.count, 1) << name;
  EXPECT_EQ(a->second.text, expected) << name;
  auto option = record.filterOptions.find(name);
  ASSERT_NE(option, record.filterOptions.end()) << name << " missing from the filters' options";
  EXPECT_EQ(option->second, expected) << name << " in the filters' options";
}

void expectNoCode(const JobRecord &record, const char *name) {
  EXPECT_EQ(record.attributes.count(name), 0u) << name << " reached the job";
  EXPECT_EQ(record.filterOptions.count(name), 0u) << name << " reached the filters";
}

// Sets the queue to refuse jobs for the life of the object.
class RefusingQueue {
public:
  explicit RefusingQueue(const std::string &queue) : queue_(queue) { set(IPP_OP_CUPS_REJECT_JOBS); }
  ~RefusingQueue() { set(IPP_OP_CUPS_ACCEPT_JOBS); }

private:
  void set(ipp_op_t op) {
    ipp_t *ipp = ippNewRequest(op);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue_.c_str());
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    // Queue management goes to the /admin/ path, unlike the job query above. The response is
    // deleted without being read, because cupsLastError already holds the outcome.
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ipp, "/admin/"));
    EXPECT_LE(cupsLastError(), IPP_STATUS_OK_CONFLICTING) << cupsLastErrorString();
  }
  std::string queue_;
};

}  // namespace

TEST_F(Spooler, AccountingOnCarriesBothCodes) {
  JobRecord record = submitAndRead(request(true, "501", "503"));
  ASSERT_TRUE(record.filterOptionsFound) << "the filter recorded no options for job " << jobId_;
  expectCode(record, "job-accounting-user-id", "501");
  expectCode(record, "job-account-id", "503");
  expectSevenKeys(record, kSevenKeys);
  // The map's [] adds an empty entry for an absent name, so a missing attribute fails the
  // comparison instead of crashing.
  EXPECT_EQ(record.attributes["job-name"].text, "Accounting test");
  EXPECT_EQ(record.attributes["job-originating-user-name"].text, cupsUser());

  // The document itself is kept in the spool, byte for byte.
  char spoolFile[64];
  // The scheduler names a spooled document by job number, padded to five digits, and document
  // number, padded to three: document 1 of job 42 is d00042-001.
  std::snprintf(spoolFile, sizeof spoolFile, "/spool/d%05d-001", jobId_);
  EXPECT_EQ(readFile(dir_ + spoolFile), readFile(defaultDocumentPath()));
}

TEST_F(Spooler, AccountingOffCarriesNoCode) {
  auto keys = kSevenKeys;
  keys[0].second = "1";
  keys[5].second = "";  // no codes in the ticket: empty values still arrive
  keys[6].second = "";
  // The request still holds both codes, so the accounting flag alone has to keep them out of the
  // job.
  CupsJobRequest r = request(false, "501", "503");
  r.options = keys;
  JobRecord record = submitAndRead(r);
  ASSERT_TRUE(record.filterOptionsFound) << "the filter recorded no options for job " << jobId_;
  expectNoCode(record, "job-accounting-user-id");
  expectNoCode(record, "job-account-id");
  expectSevenKeys(record, keys);
}

TEST_F(Spooler, EmptyAccountCodeIsNotSent) {
  JobRecord record = submitAndRead(request(true, "501", ""));
  ASSERT_TRUE(record.filterOptionsFound) << "the filter recorded no options for job " << jobId_;
  expectCode(record, "job-accounting-user-id", "501");
  expectNoCode(record, "job-account-id");
}

// Codes that an option string would split or mangle arrive whole, and
// overlong ones arrive cut to 255 octets at a character boundary.
TEST_F(Spooler, CodesArriveWholeOrCut) {
  struct Case {
    std::string user, account, expectedUser, expectedAccount;
  };
  std::string longUser;
  for (int i = 0; i < 150; ++i) longUser += "\xC3\xA9";  // 300 bytes
  const Case cases[] = {
      {"J. O'Neil, \"7\"", "dept 4\\5", "J. O'Neil, \"7\"", "dept 4\\5"},
      {longUser, std::string(300, '9'), longUser.substr(0, 254), std::string(255, '9')},
      {"", "503", "", "503"},  // accounting asked for without a user code
  };
  for (const Case &c : cases) {
    JobRecord record = submitAndRead(request(true, c.user, c.account));
    ASSERT_TRUE(record.filterOptionsFound) << "the filter recorded no options for job " << jobId_;
    expectCode(record, "job-accounting-user-id", c.expectedUser);
    expectCode(record, "job-account-id", c.expectedAccount);
  }
}

TEST_F(Spooler, ErrorsNameTheQueueAndTheReason) {
  CupsJobRequest missing = request(true, "501", "503");
  missing.queue = "NoSuchQueue";
  CupsJobResult result = submitCupsJob(missing);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "cannot print to queue \"NoSuchQueue\": no such queue on the print server " + environment("CUPS_SERVER"));

  // The user code is a distinctive word, so that the search below can tell whether it leaked into
  // the error message.
  CupsJobRequest refused = request(true, "secret-7", "503");
  refused.queue = rawQueue_;
  {
    RefusingQueue refusing(rawQueue_);
    result = submitCupsJob(refused);
  }
  EXPECT_FALSE(result.ok);
  // rfind from position 0 compares only the beginning, which leaves room for further words after
  // the fixed part.
  EXPECT_EQ(result.error.rfind("cannot print to queue \"" + rawQueue_ + "\": the queue is not accepting jobs", 0), 0u)
      << "got: " << result.error;
  EXPECT_EQ(result.error.find("secret-7"), std::string::npos) << result.error;
}

// ---- Destinations and their PPDs --------------------------------------------

// Writes the user's lpoptions (HOME is the spooler's own) for one test.
class UserOptions {
public:
  explicit UserOptions(const std::string &text) : path_(environment("HOME") + "/.cups/lpoptions") {
    std::string folder = environment("HOME") + "/.cups";
    // The folder must exist before the file can be created. The result is ignored because the
    // folder may already be there.
    mkdir(folder.c_str(), 0700);
    // The temporary stream is flushed and closed at the end of this statement, so the options are
    // on disk before libcups looks for them.
    std::ofstream(path_) << text;
  }
  // Removing the file keeps one test's instances and default from reaching the next.
  ~UserOptions() { std::remove(path_.c_str()); }

private:
  std::string path_;
};

// The default is marked within the name, so a single comparison covers the members, their order
// and which of them is the default.
std::vector<std::string> fullNames(const std::vector<CupsDestination> &destinations) {
  std::vector<std::string> names;
  for (const CupsDestination &destination : destinations)
    names.push_back(destination.fullName() + (destination.isDefault ? " (default)" : ""));
  return names;
}

TEST_F(Spooler, DestinationsComeSortedWithTheDefaultAsLpPicksIt) {
  std::vector<CupsDestination> destinations;
  std::string error;
  ASSERT_TRUE(cupsListDestinations(&destinations, &error)) << error;
  EXPECT_EQ(fullNames(destinations), (std::vector<std::string>{"Locked", "Orvane (default)", "Other", rawQueue_}));
  // The pointer is used only until the next listing refills the vector, since it may point into
  // it.
  const CupsDestination *orvane = cupsFindDestination(destinations, "orvane");
  ASSERT_NE(orvane, nullptr) << "names match without regard to case";
  EXPECT_EQ(orvane->option("printer-make-and-model"), "Orvane Recorder");
  EXPECT_EQ(orvane->state(), CupsQueueState::Idle);
  EXPECT_TRUE(orvane->accepting());

  // The user's lpoptions add an instance and choose another default; LPDEST
  // and PRINTER go over them, as for lp.
  UserOptions options("Dest Orvane/draft copies=2\nDefault Other\n");
  ASSERT_TRUE(cupsListDestinations(&destinations, &error)) << error;
  EXPECT_EQ(fullNames(destinations),
            (std::vector<std::string>{"Locked", "Orvane", "Orvane/draft", "Other (default)", rawQueue_}));
  EXPECT_EQ(cupsFindDestination(destinations, "Orvane/DRAFT")->option("copies"), "2");
  // LPDEST must win over the "Default Other" line, which is still in force. It is removed straight
  // after the listing, so later listings do not see it.
  setenv("LPDEST", rawQueue_.c_str(), 1);
  ASSERT_TRUE(cupsListDestinations(&destinations, &error)) << error;
  unsetenv("LPDEST");
  EXPECT_TRUE(cupsFindDestination(destinations, rawQueue_)->isDefault);

  {
    RefusingQueue refusing(rawQueue_);
    // The list is fetched again while the queue refuses jobs, because a destination shows its
    // state as of the listing.
    ASSERT_TRUE(cupsListDestinations(&destinations, &error)) << error;
    EXPECT_FALSE(cupsFindDestination(destinations, rawQueue_)->accepting());
  }
  EXPECT_EQ(cupsFindDestination(destinations, "NoSuchQueue"), nullptr);
}

// The watchdog alone gives up on the server: libcups is given no timeout
// of its own, whose callback has it poll the socket before every read
// (unless the timeout is longer than libcups's own wait of 60 seconds).
// A listing then polls a few times a request, not once a read.
TEST_F(Spooler, AListingDoesNotPollBeforeEveryRead) {
  struct Case {
    const char *timeout;
    bool libcupsTimeout;
  } cases[] = {{nullptr, false}, {"60", false}, {"61", true}, {"3600", true}};
  long polls[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].timeout ? cases[i].timeout : "the default");
    if (cases[i].timeout) setenv("PRINT_DIALOG_CUPS_TIMEOUT", cases[i].timeout, 1);
    {
      CupsConnection connection;
      ASSERT_NE(connection.http(), nullptr);
      EXPECT_EQ(connection.libcupsTimeout(), cases[i].libcupsTimeout);
    }
    std::vector<CupsDestination> destinations;
    std::string error;
    gPolls = 0;
    tCountPolls = true;
    bool listed = cupsListDestinations(&destinations, &error);
    tCountPolls = false;
    polls[i] = gPolls;
    unsetenv("PRINT_DIALOG_CUPS_TIMEOUT");
    ASSERT_TRUE(listed) << error;
    ASSERT_EQ(destinations.size(), 4u);
  }
  // (Measured on the four queues: 9 polls without libcups's timeout, 4,883
  // with it.)
  EXPECT_LE(polls[0], 20) << "polls of a listing, for " << polls[2] << " with libcups's timeout";
  EXPECT_LE(polls[1], 20);
  EXPECT_GT(polls[2], 10 * polls[0]) << "the count does not see libcups's polls";
}

TEST_F(Spooler, NoServerIsNamedAsSuch) {
  // libcups reads CUPS_SERVER once; it is told the other server directly.
  cupsSetServer((dir_ + "/nothing.sock").c_str());
  std::vector<CupsDestination> destinations;
  std::string error;
  bool ok = cupsListDestinations(&destinations, &error);
  // Restores the configured server before any check is made, so later tests reach the private
  // scheduler again.
  cupsSetServer(nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "the print server " + dir_ + "/nothing.sock cannot be reached (the socket does not exist)");
}

ino_t inodeOf(const std::string &path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

void setTimes(const std::string &path, time_t seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The cache folder of a server: its scheme, host and port, or its socket,
// never one server's for another's.
TEST_F(Spooler, EveryServerHasACacheFolderOfItsOwn) {
  struct Case {
    const char *server, *folder;
  } cases[] = {
      {"localhost:18650", "ipp.localhost.18650"},
      {"localhost:18651", "ipp.localhost.18651"},
      {"print.example:631", "ipp.print%2Eexample.631"},
      {"[::1]:631", "ipp.%5B%3A%3A1%5D.631"},
      {"/run/cups/cups.sock", "local.%2Frun%2Fcups%2Fcups%2Esock"},
      {"/tmp/localhost", "local.%2Ftmp%2Flocalhost"},
  };
  for (const Case &c : cases) {
    cupsSetServer(c.server);
    EXPECT_EQ(cupsPPDServerFolderName(), c.folder) << c.server;
  }
  cupsSetServer(nullptr);
}

// A queue's copy is fetched once, kept with its record, and asked for again
// with the server's own time: a copy as it came stays however its file's
// times are set; one that differs from its record is fetched whole.
TEST_F(Spooler, AQueuesPPDIsFetchedOnceAndCheckedAgainstItsRecord) {
  std::string cache = dir_ + "/ppd-cache-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
  std::string path, error;
  bool cachedCopy = true;
  ASSERT_EQ(cupsFetchPPD(queue_, cache, &path, &error, false, &cachedCopy), CupsPPDResult::Fetched) << error;
  EXPECT_FALSE(cachedCopy);
  std::string folder = cache + "/" + cupsPPDServerFolderName();
  EXPECT_EQ(path, folder + "/" + queue_ + ".ppd");
  const std::string served = readFile(path);
  EXPECT_NE(served.find("*Manufacturer: \"Orvane\""), std::string::npos);
  std::string record = folder + "/" + queue_ + ".record";
  EXPECT_EQ(readFile(record).rfind("print-dialog fetched PPD 1 ", 0), 0u) << readFile(record);

  // The copy as it came, its file touched into the past or the future: the
  // server is asked with its own time and says it is current.
  ino_t kept = inodeOf(path);
  for (time_t when : {time_t(1000), time(nullptr) + 30 * 86400}) {
    setTimes(path, when);
    ASSERT_EQ(cupsFetchPPD(queue_, cache, &path, &error, false, &cachedCopy), CupsPPDResult::Fetched) << error;
    EXPECT_TRUE(cachedCopy) << "touched to " << when;
    EXPECT_EQ(inodeOf(path), kept) << "a current copy was fetched again (touched to " << when << ")";
  }

  // A copy that differs from its record (its file time kept), or without a
  // record, or asked for whole: fetched whole, the server's bytes again.
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  std::ofstream(path, std::ios::app) << "*% changed in the cache\n";
  setTimes(path, before.st_mtime);
  ASSERT_EQ(cupsFetchPPD(queue_, cache, &path, &error, false, &cachedCopy), CupsPPDResult::Fetched) << error;
  EXPECT_FALSE(cachedCopy);
  EXPECT_EQ(readFile(path), served);
  std::string line = readFile(record);
  line[line.size() - 2] = line[line.size() - 2] == '0' ? '1' : '0';  // the record's check
  std::ofstream(record, std::ios::trunc) << line;
  ASSERT_EQ(cupsFetchPPD(queue_, cache, &path, &error, false, &cachedCopy), CupsPPDResult::Fetched) << error;
  EXPECT_FALSE(cachedCopy) << "a copy with a damaged record";
  std::remove(record.c_str());
  ASSERT_EQ(cupsFetchPPD(queue_, cache, &path, &error, false, &cachedCopy), CupsPPDResult::Fetched) << error;
  EXPECT_FALSE(cachedCopy) << "a copy without its record";
  kept = inodeOf(path);
  ASSERT_EQ(cupsFetchPPD(queue_, cache, &path, &error, true, &cachedCopy), CupsPPDResult::Fetched) << error;
  EXPECT_FALSE(cachedCopy);
  EXPECT_NE(inodeOf(path), kept) << "asked for whole";
  EXPECT_EQ(readFile(path), served);

  // A raw queue has none; a queue that does not exist is an error.
  EXPECT_EQ(cupsFetchPPD(rawQueue_, cache, &path, &error), CupsPPDResult::None);
  EXPECT_EQ(cupsFetchPPD("NoSuchQueue", cache, &path, &error), CupsPPDResult::None);
  std::string standIn;
  ASSERT_TRUE(cupsWriteStandInPPD(rawQueue_, "Local \"Raw\" Printer", cache, &standIn, &error)) << error;
  EXPECT_NE(readFile(standIn).find("*NickName: \"Local Raw Printer\""), std::string::npos) << readFile(standIn);
  EXPECT_EQ(readFile(standIn).find("Manufacturer"), std::string::npos);
  // Nothing but the cached copies and the record (no temporary file) is left.
  path = folder + "/" + queue_ + ".ppd";
  for (const auto &entry : std::filesystem::recursive_directory_iterator(cache))
    if (entry.is_regular_file()) {
      EXPECT_TRUE(entry.path() == path || entry.path() == record || entry.path() == standIn)
          << "left behind: " << entry.path();
    }
  std::filesystem::remove_all(cache);
}

// A copy whose record is right for its bytes, which do not parse (a record
// made for them, as a server's broken PPD would have): the listing fetches
// it whole once and shows the queue's maker.
TEST_F(Spooler, ACopyAsRecordedThatDoesNotParseIsFetchedWhole) {
  std::string home = dir_ + "/xdg-cache-" + std::to_string(getpid());
  setenv("XDG_CACHE_HOME", home.c_str(), 1);
  std::vector<CupsDestination> destinations;
  std::string error;
  ASSERT_TRUE(cupsListDestinations(&destinations, &error)) << error;
  const CupsDestination *orvane = cupsFindDestination(destinations, queue_);
  ASSERT_NE(orvane, nullptr);
  const std::string maker = " maker=\"Orvane\" ";
  {
    HostPrinters printers;
    EXPECT_NE(printers.listingLine(*orvane).find(maker), std::string::npos);
  }
  std::string folder = home + "/print-dialog/ppd/" + cupsPPDServerFolderName();
  std::string copy = folder + "/" + queue_ + ".ppd", record = folder + "/" + queue_ + ".record";
  const std::string served = readFile(copy);
  long long serverTime = 0;
  ASSERT_EQ(std::sscanf(readFile(record).c_str(), "print-dialog fetched PPD 1 %lld", &serverTime), 1);
  const std::string broken = "not a PPD at all\n";
  char fields[128];
  std::snprintf(fields, sizeof fields, "print-dialog fetched PPD 1 %lld %zu %016" PRIx64, serverTime, broken.size(),
                static_cast<std::uint64_t>(XXH3_64bits(broken.data(), broken.size())));
  std::string checked = cupsPPDServerFolderName() + "\n" + queue_ + "\n" + fields;
  char check[32];
  std::snprintf(check, sizeof check, " %016" PRIx64 "\n",
                static_cast<std::uint64_t>(XXH3_64bits(checked.data(), checked.size())));
  std::ofstream(copy, std::ios::trunc) << broken;
  std::ofstream(record, std::ios::trunc) << fields << check;
  std::string path;
  bool cachedCopy = false;
  ASSERT_EQ(cupsFetchPPD(queue_, home + "/print-dialog/ppd", &path, &error, false, &cachedCopy), CupsPPDResult::Fetched)
      << error;
  ASSERT_TRUE(cachedCopy) << "the forged record was not taken: the case tests nothing";
  EXPECT_EQ(readFile(copy), broken);
  {
    HostPrinters printers;
    EXPECT_NE(printers.listingLine(*orvane).find(maker), std::string::npos);
  }
  EXPECT_EQ(readFile(copy), served);
  unsetenv("XDG_CACHE_HOME");
  std::filesystem::remove_all(home);
}

TEST_F(Spooler, TheDestinationsOptionsGoWithTheJobAndThePanesCodesWin) {
  // job-account-id is put in lpoptions on purpose, to compete with the code from the pane.
  UserOptions options("Dest Orvane/draft copies=2 sides=two-sided-long-edge job-account-id=from-lpoptions\n");
  std::vector<CupsDestination> destinations;
  std::string error;
  ASSERT_TRUE(cupsListDestinations(&destinations, &error)) << error;
  const CupsDestination *draft = cupsFindDestination(destinations, "Orvane/draft");
  ASSERT_NE(draft, nullptr);

  CupsJobRequest on = request(true, "501", "503");
  // The destination's options hold the printer's own attributes as well as the user's choices;
  // only the latter may go with the job.
  on.destinationOptions = draft->options;
  JobRecord record = submitAndRead(on);
  EXPECT_EQ(record.attributes["copies"].text, "2");
  EXPECT_EQ(record.attributes["sides"].text, "two-sided-long-edge");
  // expectCode also requires a single value, so 503 must replace the code from lpoptions rather
  // than stand beside it.
  expectCode(record, "job-account-id", "503");
  expectSevenKeys(record, kSevenKeys);
  EXPECT_EQ(record.attributes.count("printer-make-and-model"), 0u) << "a printer's attribute went as a job's";

  // With accounting off the pane has no code to say: lpoptions' stands.
  CupsJobRequest off = request(false, "501", "503");
  off.destinationOptions = draft->options;
  record = submitAndRead(off);
  EXPECT_EQ(record.attributes["job-account-id"].text, "from-lpoptions");
  EXPECT_EQ(record.attributes["copies"].text, "2");
}
