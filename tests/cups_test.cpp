// The Print-Job request that print-dialog sends to a CUPS queue: which
// attributes carry the settings and the codes, how long values are cut,
// and the errors reported before and instead of a job.
#include "CupsDestinations.h"
#include "CupsPPD.h"
#include "CupsHold.h"
#include "CupsPassword.h"
#include "CupsSubmit.h"
#include "FakePrintServer.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const std::vector<std::pair<std::string, std::string>> kSevenKeys = {
    {"com.orvane.Act.jopt.On", "3"},    {"com.orvane.Act.jopt.Prm", "1"}, {"com.orvane.Act.jopt.CU", "1"},
    {"com.orvane.Act.jopt.CA", "0"},    {"com.orvane.Act.jopt.AT", "2"},  {"com.orvane.Act.jopt.UID", "501"},
    {"com.orvane.Act.jopt.AID", "503"},
};

CupsJobRequest requestWith(bool accounting, std::string user, std::string account) {
  CupsJobRequest request;
  request.queue = "Test";
  request.title = "Quarterly report";
  request.options = kSevenKeys;
  request.accounting = accounting;
  request.options[5].second = std::move(user);  // the codes go as their keys hold them
  request.options[6].second = std::move(account);
  return request;
}

std::string describe(const std::vector<CupsJobAttribute> &attributes) {
  std::string text;
  for (const CupsJobAttribute &a : attributes) text += a.name + (a.isName ? "(name)=" : "(text)=") + a.value + "\n";
  return text;
}

bool isUtf8Prefix(const std::string &prefix, const std::string &whole) {
  if (whole.compare(0, prefix.size(), prefix) != 0) return false;
  // The next byte of the whole must start a character (or there is none).
  return prefix.size() == whole.size() || (static_cast<unsigned char>(whole[prefix.size()]) & 0xC0) != 0x80;
}

// Points libcups at a server for one test and back at the environment's.
struct ServerOverride {
  explicit ServerOverride(const std::string &server) { cupsSetServer(server.c_str()); }
  ~ServerOverride() { cupsSetServer(nullptr); }
};

}  // namespace

// Which attributes a request turns into, for accounting off and on and with
// the account code present or not.
TEST(CupsJobAttributes, SettingsAndCodesByAccountingState) {
  struct Case {
    const char *what;
    bool accounting;
    const char *user, *account;
    std::vector<CupsJobAttribute> extra;  // after the seven keys
  };
  const Case cases[] = {
      {"accounting off carries no code attribute", false, "501", "503", {}},
      {"accounting on with both codes",
       true,
       "501",
       "503",
       {{"job-accounting-user-id", "501", true}, {"job-account-id", "503", true}}},
      {"an empty account code is not sent", true, "501", "", {{"job-accounting-user-id", "501", true}}},
      {"the user code is sent even when empty",
       true,
       "",
       "503",
       {{"job-accounting-user-id", "", true}, {"job-account-id", "503", true}}},
      {"codes with commas, quotes and blanks stay whole",
       true,
       "a,b \"c\"",
       "x y",
       {{"job-accounting-user-id", "a,b \"c\"", true}, {"job-account-id", "x y", true}}},
  };
  for (const Case &c : cases) {
    CupsJobRequest request = requestWith(c.accounting, c.user, c.account);
    std::vector<CupsJobAttribute> expected;
    for (const auto &option : request.options) expected.push_back({option.first, option.second, false});
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    std::string got = describe(cupsJobAttributes(request));
    EXPECT_EQ(got, describe(expected)) << c.what;
  }
}

// Cutting at a byte limit never splits a UTF-8 character.
// The values of job-hold-until that name a time the scheduler releases the
// job at, and those that do not.
// The connection's memory holds its own fields (pointers, sizes) beside the
// request's bytes: a one-letter code is wiped where the request carries it,
// after its attribute's name and length, and nowhere else.  (Wiping every
// byte that matched a one-letter code once corrupted the connection's
// pointers, and closing it crashed.)
TEST(CupsWipeCodes, OnlyTheRequestsCopiesOfAShortCodeAreWiped) {
  CupsJobRequest request;
  request.accounting = true;
  request.options = {{"com.orvane.Act.jopt.UID", "e"}, {"com.orvane.Act.jopt.AID", "u"}};
  std::string fields = "field:e,u;ptr:\x65\x75";  // stands for the connection's own bytes
  std::string wire;
  for (const CupsJobAttribute &attribute : cupsJobAttributes(request)) {
    wire += attribute.name;
    wire += '\0';
    wire += static_cast<char>(attribute.value.size());
    wire += attribute.value;
  }
  std::string memory = fields + wire;
  char *block = static_cast<char *>(std::malloc(memory.size()));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, memory.data(), memory.size());
  cupsWipeCodesFromConnection(reinterpret_cast<http_t *>(block), request);
  std::string after(block, memory.size());
  std::free(block);
  EXPECT_EQ(after.substr(0, fields.size()), fields) << "the connection's own bytes changed";
  std::string wiped = after.substr(fields.size());
  for (const char *name :
       {"job-accounting-user-id", "job-account-id", "com.orvane.Act.jopt.UID", "com.orvane.Act.jopt.AID"}) {
    std::size_t at = wiped.find(std::string(name) + '\0' + '\1');
    ASSERT_NE(at, std::string::npos) << name << "'s name was wiped too";
    EXPECT_EQ(wiped[at + std::strlen(name) + 2], '\0') << name << "'s code is still there";
  }
}

TEST(CupsHoldNamesATime, TheNamedTimesAndTheClockTimes) {
  const struct {
    const char *value;
    bool time;
  } rows[] = {{"day-time", true},    {"evening", true},   {"night", true},        {"second-shift", true},
              {"third-shift", true}, {"weekend", true},   {"00:00", true},        {"9:30", true},
              {"23:59:59", true},    {"07:05:09", true},  {"indefinite", false},  {"no-hold", false},
              {"", false},           {"24:00", false},    {"12:60", false},       {"12:5", false},
              {"123:00", false},     {"12:00:60", false}, {"12:00:00:00", false}, {":30", false},
              {"12:", false},        {"1a:00", false},    {"Night", false},       {"auth-info-required", false}};
  for (const auto &row : rows) EXPECT_EQ(cupsHoldNamesATime(row.value), row.time) << '"' << row.value << '"';
  EXPECT_EQ(cupsPaneJobHold("night"), "night");
  EXPECT_EQ(cupsPaneJobHold("indefinite"), "no-hold");
  EXPECT_EQ(cupsPaneJobHold(""), "no-hold");
}

TEST(CupsCutToOctets, StopsAtCharacterBoundary) {
  struct Case {
    std::string text;
    std::size_t max;
    std::size_t expectedSize;
  };
  const std::string e_acute = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
  auto times = [](const std::string &s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  const Case cases[] = {
      {"", 255, 0},
      {std::string(255, 'a'), 255, 255},
      {std::string(300, 'a'), 255, 255},
      {times(e_acute, 200), 255, 254},        // 2-byte characters: 127 of them
      {"a" + times(e_acute, 200), 255, 255},  // the odd byte shifts the boundary
      {times(euro, 100), 255, 255},           // 3-byte characters: exactly 85
      {times(euro, 100), 256, 255},
      {times(smile, 70), 255, 252},  // 4-byte characters: 63 of them
      {smile, 3, 0},
  };
  for (const Case &c : cases) {
    std::string got = cupsCutToOctets(c.text, c.max);
    EXPECT_EQ(got.size(), c.expectedSize) << "text of " << c.text.size() << " bytes cut to " << c.max;
    EXPECT_TRUE(isUtf8Prefix(got, c.text)) << "cut to " << got.size() << " bytes splits a character";
  }
}

// Overlong codes reach the name attributes cut to 255 octets, overlong
// option values the text attributes cut to 1023.
TEST(CupsJobAttributes, OverlongValuesAreCut) {
  std::string longUser;
  for (int i = 0; i < 130; ++i) longUser += "\xC3\xA9";  // 260 bytes
  std::string longAccount(400, '7');
  CupsJobRequest request = requestWith(true, longUser, longAccount);
  request.options.push_back({"com.orvane.Act.jopt.Note", std::string(2000, 'n')});

  std::vector<CupsJobAttribute> attributes = cupsJobAttributes(request);
  ASSERT_EQ(attributes.size(), kSevenKeys.size() + 3) << describe(attributes);
  const CupsJobAttribute &note = attributes[kSevenKeys.size()];
  const CupsJobAttribute &user = attributes[kSevenKeys.size() + 1];
  const CupsJobAttribute &account = attributes[kSevenKeys.size() + 2];
  EXPECT_EQ(note.value.size(), 1023u);
  EXPECT_EQ(user.name, "job-accounting-user-id");
  EXPECT_EQ(user.value.size(), 254u) << "got " << user.value.size() << " bytes";
  EXPECT_TRUE(isUtf8Prefix(user.value, longUser));
  EXPECT_EQ(account.name, "job-account-id");
  EXPECT_EQ(account.value, std::string(255, '7'));
}

// The IPP request: where it goes, who sends it, and each attribute in the
// job group with its syntax and exactly one value.
TEST(CupsNewCreateJobRequest, CarriesEveryAttributeAsOneValue) {
  std::string error;
  CupsJobRequest request = requestWith(true, "a,b", "c d");
  ipp_t *ipp = cupsNewCreateJobRequest(request, &error);
  ASSERT_NE(ipp, nullptr) << error;

  EXPECT_EQ(ippGetOperation(ipp), IPP_OP_CREATE_JOB);
  const char *uri = ippGetString(ippFindAttribute(ipp, "printer-uri", IPP_TAG_URI), 0, nullptr);
  ASSERT_NE(uri, nullptr);
  std::string uriText = uri;
  EXPECT_EQ(uriText.substr(0, 6), "ipp://") << uriText;
  EXPECT_EQ(uriText.substr(uriText.size() - 14), "/printers/Test") << uriText;
  EXPECT_STREQ(ippGetString(ippFindAttribute(ipp, "job-name", IPP_TAG_NAME), 0, nullptr), "Quarterly report");
  EXPECT_STREQ(ippGetString(ippFindAttribute(ipp, "requesting-user-name", IPP_TAG_NAME), 0, nullptr), cupsUser());

  for (const CupsJobAttribute &expected : cupsJobAttributes(request)) {
    ipp_attribute_t *attr = ippFindAttribute(ipp, expected.name.c_str(), IPP_TAG_ZERO);
    ASSERT_NE(attr, nullptr) << expected.name << " missing";
    EXPECT_EQ(ippGetGroupTag(attr), IPP_TAG_JOB) << expected.name;
    EXPECT_EQ(ippGetValueTag(attr), expected.isName ? IPP_TAG_NAME : IPP_TAG_TEXT)
        << expected.name << ": got " << ippTagString(ippGetValueTag(attr));
    EXPECT_EQ(ippGetCount(attr), 1) << expected.name;
    EXPECT_STREQ(ippGetString(attr, 0, nullptr), expected.value.c_str()) << expected.name;
  }
  ippDelete(ipp);
}

// The print's choices go as lp's -o options go: each standard one in its
// IPP syntax, a PPD option as a name, over the destination's option of the
// same name; an attribute the request sets itself (a code) is not theirs.
TEST(CupsNewCreateJobRequest, ChoicesGoAsLpEncodesThemOverTheDestinations) {
  CupsJobRequest request = requestWith(true, "u-1", "a-1");
  request.destinationOptions = {{"copies", "1"}, {"sides", "one-sided"}, {"InputSlot", "Tray1"}, {"number-up", "1"}};
  request.choices = {{"copies", "2"},
                     {"collate", "false"},
                     {"page-ranges", "2-3,7"},
                     {"number-up-layout", "btlr"},
                     {"orientation-requested", "4"},
                     {"sides", "two-sided-long-edge"},
                     {"media", "A4"},
                     {"output-order", "reverse"},
                     {"page-set", "odd"},
                     {"InputSlot", "Tray2"},
                     {"job-account-id", "not-the-code"}};
  std::string error;
  ipp_t *ipp = cupsNewCreateJobRequest(request, &error);
  ASSERT_NE(ipp, nullptr) << error;
  struct Expected {
    const char *name;
    ipp_tag_t syntax;
    const char *value;  // as ippAttributeString gives it
  } expected[] = {
      {"copies", IPP_TAG_INTEGER, "2"},
      {"collate", IPP_TAG_BOOLEAN, "false"},
      {"page-ranges", IPP_TAG_RANGE, "2-3,7-7"},
      {"number-up", IPP_TAG_INTEGER, "1"},  // the destination's, no choice over it
      {"number-up-layout", IPP_TAG_KEYWORD, "btlr"},
      {"orientation-requested", IPP_TAG_ENUM, "landscape"},
      {"sides", IPP_TAG_KEYWORD, "two-sided-long-edge"},
      {"media", IPP_TAG_KEYWORD, "A4"},
      {"output-order", IPP_TAG_NAME, "reverse"},
      {"page-set", IPP_TAG_NAME, "odd"},
      {"InputSlot", IPP_TAG_NAME, "Tray2"},
      {"job-account-id", IPP_TAG_NAME, "a-1"},
  };
  for (const Expected &e : expected) {
    int count = 0;
    for (ipp_attribute_t *a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp))
      count += ippGetName(a) && std::string(ippGetName(a)) == e.name;
    EXPECT_EQ(count, 1) << e.name << " goes once";
    ipp_attribute_t *attr = ippFindAttribute(ipp, e.name, IPP_TAG_ZERO);
    ASSERT_NE(attr, nullptr) << e.name << " missing";
    EXPECT_EQ(ippGetGroupTag(attr), IPP_TAG_JOB) << e.name;
    EXPECT_EQ(ippGetValueTag(attr), e.syntax) << e.name << ": " << ippTagString(ippGetValueTag(attr));
    char text[256];
    ippAttributeString(attr, text, sizeof text);
    EXPECT_STREQ(text, e.value) << e.name;
  }
  ippDelete(ipp);
}

// Without a title the job is named after its first document's file.
TEST(CupsNewCreateJobRequest, JobNameFallsBackToTheFirstDocumentsName) {
  CupsJobRequest request = requestWith(false, "", "");
  request.title.clear();
  request.documents = {"/some/folder/Letter.pdf", "/some/folder/Annex.pdf"};
  std::string error;
  ipp_t *ipp = cupsNewCreateJobRequest(request, &error);
  ASSERT_NE(ipp, nullptr) << error;
  EXPECT_STREQ(ippGetString(ippFindAttribute(ipp, "job-name", IPP_TAG_NAME), 0, nullptr), "Letter.pdf");
  ippDelete(ipp);
}

// Requests that cannot be sent are refused before any server is asked; the
// reason names the attribute, never a code.
TEST(CupsNewCreateJobRequest, RefusesWhatCannotBeSent) {
  struct Case {
    const char *what;
    CupsJobRequest request;
    const char *reason;
  };
  auto withQueue = [](const char *queue) {
    CupsJobRequest r = requestWith(true, "501", "503");
    r.queue = queue;
    return r;
  };
  CupsJobRequest badUser = requestWith(true,
                                       "50\xFF"
                                       "1",
                                       "503");
  CupsJobRequest badOption = requestWith(false, "", "");
  badOption.options.push_back({"com.orvane.Act.jopt.UID", "\xC3"});
  const Case cases[] = {
      {"empty queue", withQueue(""), "not a valid queue name"},
      {"blank in queue", withQueue("My Printer"), "not a valid queue name"},
      {"slash in queue", withQueue("a/b"), "not a valid queue name"},
      {"hash in queue", withQueue("a#b"), "not a valid queue name"},
      {"overlong queue", withQueue(std::string(128, 'q').c_str()), "not a valid queue name"},
      // A code goes under its key first: that attribute is the one named.
      {"user code not UTF-8", badUser, "the value of com.orvane.Act.jopt.UID is not UTF-8 text"},
      {"option not UTF-8", badOption, "the value of com.orvane.Act.jopt.UID is not UTF-8 text"},
  };
  for (const Case &c : cases) {
    std::string error;
    ipp_t *ipp = cupsNewCreateJobRequest(c.request, &error);
    EXPECT_EQ(ipp, nullptr) << c.what;
    ippDelete(ipp);
    EXPECT_EQ(error, c.reason) << c.what;
  }
  EXPECT_TRUE(cupsIsValidQueueName("Office_Laser-2.1"));
  EXPECT_TRUE(cupsIsValidQueueName(std::string(127, 'q')));
}

// Where a server's message quotes a code, that quoted value alone shows as
// bullets; the rest of its words stay, whatever letters they share with a
// code.
TEST(CupsMaskCodes, MasksOnlyTheQuotedValues) {
  const std::string dot = "\xE2\x80\xA2";
  const struct {
    const char *user, *account, *message;
    std::string masked;
  } rows[] = {
      {"e", "", "the queue is not accepting jobs", "the queue is not accepting jobs"},
      {"e", "", "Bad job-accounting-user-id \"e\" for the queue",
       "Bad job-accounting-user-id \"" + dot + "\" for the queue"},
      {"s3cr\xC3\xA9t", "acct9", "Bad name value 's3cr\xC3\xA9t' and \"acct9\".",
       "Bad name value '" + dot + dot + dot + dot + dot + dot + "' and \"" + dot + dot + dot + dot + dot + "\"."},
      {"", "acct9", "job-account-id=acct9, refused", "job-account-id=" + dot + dot + dot + dot + dot + ", refused"},
      {"", "acct9", "job-account-id=acct9", "job-account-id=" + dot + dot + dot + dot + dot},
      {"", "acct9", "unquoted acct9 and \"acct99\" and =acct9x stay", "unquoted acct9 and \"acct99\" and =acct9x stay"},
      {"", "", "no codes, nothing to mask: \"\"", "no codes, nothing to mask: \"\""},
  };
  for (const auto &row : rows)
    EXPECT_EQ(cupsMaskCodes(row.message, requestWith(true, row.user, row.account)), row.masked) << row.message;
}

// Why a document cannot be printed, found without reading it.
TEST(CupsDocumentProblem, NamesWhatStandsInTheWay) {
  char folder[] = "/tmp/cups_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/letter.txt", fifo = std::string(folder) + "/fifo";
  std::ofstream(file) << "a letter\n";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char *problem;
  } rows[] = {{file, ""},
              {std::string(folder) + "/missing.pdf", "no such file"},
              {folder, "a folder"},
              {fifo, "not a regular file"},
              {file + "/below", "cannot be read (Not a directory)"}};
  for (const auto &row : rows) EXPECT_EQ(cupsDocumentProblem(row.path), row.problem) << row.path;
  unlink(fifo.c_str());
  unlink(file.c_str());
  rmdir(folder);
}

// No scheduler behind the configured server: a clear error naming the
// queue, the server and why it cannot be reached, and no job.
TEST(SubmitCupsJob, UnreachableServerIsAnError) {
  char folder[] = "/tmp/cups_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string missing = std::string(folder) + "/none.sock";
  const std::string plainFile = std::string(folder) + "/file.sock";
  const std::string deadSocket = std::string(folder) + "/dead.sock";
  std::ofstream(plainFile) << "not a socket";
  // A socket file that nothing listens on: bound, then closed.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", deadSocket.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  close(fd);

  struct Case {
    std::string server, reason;
  };
  const Case cases[] = {
      {missing, "the socket does not exist"},
      {plainFile, "not a socket"},
      {deadSocket, "nothing listens on the socket"},
  };
  for (const Case &c : cases) {
    ServerOverride server(c.server);
    CupsJobResult result = submitCupsJob(requestWith(true, "501", "503"));
    EXPECT_FALSE(result.ok) << c.server;
    EXPECT_EQ(result.jobId, 0) << c.server;
    EXPECT_EQ(result.error,
              "cannot print to queue \"Test\": the print server " + c.server + " cannot be reached (" + c.reason + ")");
  }
  unlink(plainFile.c_str());
  unlink(deadSocket.c_str());
  rmdir(folder);
}

// Checked before the server is asked: a bad queue name and a document that
// cannot be read.
TEST(SubmitCupsJob, LocalErrorsComeFirst) {
  ServerOverride server("/nonexistent/cups.sock");
  CupsJobRequest badQueue = requestWith(true, "501", "503");
  badQueue.queue = "no such/queue";
  CupsJobResult result = submitCupsJob(badQueue);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "cannot print to queue \"no such/queue\": not a valid queue name");

  CupsJobRequest missingDocument = requestWith(true, "501", "503");
  missingDocument.documents = {defaultDocumentPath(), "/nonexistent/Document.ps"};
  result = submitCupsJob(missingDocument);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, "cannot print to queue \"Test\": the document /nonexistent/Document.ps: no such file");
}

// A server that takes the connection and never answers: the request gives
// up after the timeout, and says so.
TEST(SubmitCupsJob, AServerThatNeverAnswersIsNamedAsSuch) {
  char folder[] = "/tmp/cups_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/silent.sock";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);  // the kernel takes connections; nobody answers them

  setenv("PRINT_DIALOG_CUPS_TIMEOUT", "1", 1);
  CupsJobResult result;
  std::vector<CupsDestination> destinations;
  std::string listError;
  bool listed = true;
  {
    ServerOverride server(path);
    result = submitCupsJob(requestWith(true, "501", "503"));
    listed = cupsListDestinations(&destinations, &listError);
  }
  unsetenv("PRINT_DIALOG_CUPS_TIMEOUT");
  EXPECT_FALSE(listed) << "the printers of a server that never answers";
  EXPECT_EQ(listError, "no answer from the print server " + path + " (after 1 second)");
  close(listener);
  unlink(path.c_str());
  rmdir(folder);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "cannot print to queue \"Test\": no answer from the print server " + path + " (after 1 second)");
}

namespace {

// Sets PRINT_DIALOG_CUPS_TIMEOUT for a test's length.
struct TimeoutOverride {
  explicit TimeoutOverride(const char *seconds) { setenv("PRINT_DIALOG_CUPS_TIMEOUT", seconds, 1); }
  ~TimeoutOverride() { unsetenv("PRINT_DIALOG_CUPS_TIMEOUT"); }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file of size bytes in folder, to print.
std::string documentOf(const std::string &folder, long size) {
  std::string path = folder + "/document.ps";
  std::ofstream out(path, std::ios::binary);
  std::string block(65536, '%');
  for (long written = 0; written < size; written += static_cast<long>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(std::min<long>(size - written, block.size())));
  return path;
}

}  // namespace

// The one give-up rule: a listing, a PPD fetch and a job are each given up
// within the timeout plus a second, whether the server says nothing or
// trickles one byte a second, and the line names the time waited.
TEST(CupsTimeout, EveryOperationGivesUpWithinTheTimeout) {
  TimeoutOverride timeout("2");
  char folder[] = "/tmp/cups_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string noAnswer = "no answer from the print server 127.0.0.1 (after 2 seconds)";
  for (FakePrintServer::Mode mode : {FakePrintServer::Mode::Silent, FakePrintServer::Mode::Trickle}) {
    const char *name = mode == FakePrintServer::Mode::Silent ? "silent" : "trickling";
    FakePrintServer fake(mode);
    ASSERT_NE(fake.port(), 0);
    ServerOverride server(fake.address());

    auto start = std::chrono::steady_clock::now();
    std::vector<CupsDestination> destinations;
    std::string error;
    EXPECT_FALSE(cupsListDestinations(&destinations, &error)) << name;
    EXPECT_LT(secondsSince(start), 3.0) << name << ": the listing";
    EXPECT_EQ(error, noAnswer) << name;

    start = std::chrono::steady_clock::now();
    std::string path;
    error.clear();
    EXPECT_EQ(cupsFetchPPD("Test", folder, &path, &error), CupsPPDResult::Failed) << name;
    EXPECT_LT(secondsSince(start), 3.0) << name << ": the PPD fetch";
    EXPECT_EQ(error, "cannot fetch the PPD of \"Test\": " + noAnswer) << name;

    start = std::chrono::steady_clock::now();
    CupsJobResult result = submitCupsJob(requestWith(true, "501", "503"));
    EXPECT_LT(secondsSince(start), 3.0) << name << ": the job";
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.error, "cannot print to queue \"Test\": " + noAnswer) << name;
  }
  std::system(("rm -rf " + std::string(folder)).c_str());
}

// A PPD asked for ahead (beside the destination's lookup) from a server
// that does not answer is given up once: the fetch that would take its
// answer fails at once with the same line, so the start still gives up
// within the timeout plus a second.
TEST(CupsTimeout, APPDAskedAheadIsGivenUpOnce) {
  TimeoutOverride timeout("2");
  char folder[] = "/tmp/cups_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string noAnswer = "no answer from the print server 127.0.0.1 (after 2 seconds)";
  for (FakePrintServer::Mode mode : {FakePrintServer::Mode::Silent, FakePrintServer::Mode::Trickle}) {
    const char *name = mode == FakePrintServer::Mode::Silent ? "silent" : "trickling";
    FakePrintServer fake(mode);
    ASSERT_NE(fake.port(), 0);
    ServerOverride server(fake.address());
    auto start = std::chrono::steady_clock::now();
    CupsPPDFetcher fetcher(folder);
    fetcher.askAhead("Test");
    std::string path;
    HostMessage error;
    EXPECT_EQ(fetcher.fetch("Test", "0", &path, &error), CupsPPDResult::Failed) << name;
    EXPECT_LT(secondsSince(start), 3.0) << name;
    EXPECT_EQ(error.english(), "cannot fetch the PPD of \"Test\": " + noAnswer) << name;
  }
  std::system(("rm -rf " + std::string(folder)).c_str());
}

// A job whose server stops reading its document is given up within the
// timeout after the last progress; one whose server reads it slowly, for
// longer than the timeout in all, goes; one whose server closes the
// connection halfway says so.
TEST(CupsTimeout, ADocumentHasTheTimeoutWithoutProgress) {
  TimeoutOverride timeout("2");
  char folder[] = "/tmp/cups_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  CupsJobRequest request = requestWith(true, "501", "503");
  {
    request.documents = {documentOf(folder, 64L << 20)};
    FakePrintServer fake(FakePrintServer::Mode::StallMidJob);
    ServerOverride server(fake.address());
    auto start = std::chrono::steady_clock::now();
    CupsJobResult result = submitCupsJob(request);
    EXPECT_LT(secondsSince(start), 3.0) << "a server that stopped reading";
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "cannot print to queue \"Test\": no progress from the print server 127.0.0.1 for 2 "
              "seconds (sending " +
                  request.documents[0] + ")");
  }
  {
    request.documents = {documentOf(folder, 384L << 10)};
    FakePrintServer fake(FakePrintServer::Mode::SlowReader);
    ServerOverride server(fake.address());
    auto start = std::chrono::steady_clock::now();
    CupsJobResult result = submitCupsJob(request);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.jobId, 7);
    EXPECT_GT(secondsSince(start), 2.0) << "the upload should outlast the timeout";
  }
  {
    request.documents = {documentOf(folder, 1L << 20)};
    FakePrintServer fake(FakePrintServer::Mode::DropMidJob);
    ServerOverride server(fake.address());
    CupsJobResult result = submitCupsJob(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error,
              "cannot print to queue \"Test\": the print server 127.0.0.1 closed the connection "
              "(sending " +
                  request.documents[0] + ")");
  }
  std::system(("rm -rf " + std::string(folder)).c_str());
}

// The shipped document is a one-page PostScript file.
TEST(DefaultDocument, IsAOnePagePostScriptFile) {
  std::ifstream in(defaultDocumentPath());
  ASSERT_TRUE(in) << "cannot open " << defaultDocumentPath();
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(text.find("%%Pages: 1\n"), std::string::npos);
  EXPECT_NE(text.find("showpage"), std::string::npos);
}
