// The table of the pane's ticket keys (Host/Support/HostTicketKeys.h) against
// what each part of the host does with a key: the pane writes exactly the
// table's keys, of their types and with their defaults; each row's key goes
// into the job under its own name and into the IPP attribute its row names,
// and into no other; the output conceals a code by its row's key; the
// settings keep a job's value out by its row's key; a held job carrying
// every code's attribute goes as it is.  Each test walks the rows and
// drives the real functions, so a row added or changed is checked as it is.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "HostTicketHolder.h"
#include "CupsJobs.h"
#include "CupsSubmit.h"
#include "HostJob.h"
#include "HostSettings.h"
#include "HostText.h"
#include "HostTicketKeys.h"
#include "HostTicketOptions.h"
#include "PaneFixture.h"

namespace {

bool isInteger(const HostTicketKey &key) { return key.type == HostTicketKeyType::Integer; }

// A value of the key's type that no other attribute of the job holds.
HostTicketOption setTo(const HostTicketKey &key, const char *text = "k-417") {
  return isInteger(key) ? intOption(key.name, 2) : textOption(key.name, text);
}

// One job attribute of a Create-Job request as it goes.
struct Sent {
  std::string name;
  bool isName = false;  // syntax name (else text)
  std::string value;
};

// The job attributes of the Create-Job request that a print with this
// ticket sends, in order.
std::vector<Sent> jobAttributesFor(PMTicketRef ticket) {
  HostPrinter printer;
  printer.destination.name = "Office";
  CupsJobRequest request;
  hostBuildJobRequest(printer, HostJobContent{{}, "Letter", {}}, ticket, &request);
  std::string error;
  ipp_t *ipp = cupsNewCreateJobRequest(request, &error);
  hostWipeJobRequest(&request);
  EXPECT_NE(ipp, nullptr) << error;
  std::vector<Sent> sent;
  if (!ipp) return sent;
  for (ipp_attribute_t *a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
    if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
    const char *value = ippGetString(a, 0, nullptr);
    sent.push_back({ippGetName(a), ippGetValueTag(a) == IPP_TAG_NAME, value ? value : ""});
    EXPECT_EQ(ippGetCount(a), 1) << sent.back().name;
  }
  ippDelete(ipp);
  return sent;
}

const Sent *find(const std::vector<Sent> &sent, const std::string &name) {
  for (const Sent &s : sent)
    if (s.name == name) return &s;
  return nullptr;
}

// The `ticket:` line of key for a ticket of these items.
std::string lineOf(const std::vector<HostTicketOption> &items, const std::string &key) {
  Ticket ticket(items);
  std::vector<HostTicketItem> listed = hostTicketItems(ticket);
  for (const std::string &line : hostTicketLines(listed))
    if (line.rfind("ticket: " + key + " = ", 0) == 0) return line;
  return "";
}

// The settings a printer keeps after a print with job over saved ones
// (as the command line gives them).
std::vector<HostTicketItem> keptAfter(const std::vector<HostTicketOption> &saved,
                                      const std::vector<HostTicketOption> &job) {
  HostSettings settings;
  std::string error;
  EXPECT_TRUE(settings.load("", false, saved, &error)) << error;
  Ticket printed(job);
  EXPECT_TRUE(settings.commit("Office", printed, &error)) << error;
  PMTicketRef kept = settings.saved("Office", &error);
  EXPECT_NE(kept, 0) << error;
  return kept ? hostTicketItems(kept) : std::vector<HostTicketItem>();
}

std::string valueIn(const std::vector<HostTicketItem> &items, const std::string &key) {
  for (const HostTicketItem &item : items)
    if (item.key == key) return item.isInteger ? std::to_string(item.intValue) : item.text;
  return "(none)";
}

class PaneTicketKeys : public PaneFixture {};

}  // namespace

// The rows hang together: one row a key, each deciding key an integer row
// of the table, each IPP attribute its own and no key's name.
TEST(HostTicketKeys, EachRowsKeysAndAttributeAreTheTablesOwn) {
  std::set<std::string> names, attributes;
  for (const HostTicketKey &key : kHostTicketKeys) {
    EXPECT_TRUE(names.insert(key.name).second) << key.name << " has two rows";
    EXPECT_EQ(hostTicketKey(key.name), &key) << key.name;
    for (const char *decider : {key.concealedBy, key.jobOnlyBy}) {
      if (!decider) continue;
      const HostTicketKey *row = hostTicketKey(decider);
      ASSERT_NE(row, nullptr) << key.name << ": " << decider << " has no row";
      EXPECT_TRUE(isInteger(*row)) << key.name << ": " << decider << " decides, and is no integer";
    }
    if (key.ippAttribute) {
      EXPECT_TRUE(attributes.insert(key.ippAttribute).second) << key.ippAttribute << " twice";
    }
  }
  for (const std::string &attribute : attributes) EXPECT_EQ(names.count(attribute), 0u) << attribute;
  EXPECT_EQ(hostTicketKey("com.orvane.Act.jopt.Note"), nullptr);
  EXPECT_EQ(hostTicketKey(kHostKeyAccounting)->integerDefault, 1) << "accounting is off by default";
}

// What the pane stores from a ticket without any of its keys: every key of
// the table and no other, of the row's type, holding the row's default.
TEST_F(PaneTicketKeys, ThePaneWritesEveryRowsKeyOfItsTypeWithItsDefault) {
  createDialog("Print");
  ASSERT_EQ(runPrologue(), noErr);
  context->parentUserPane = parentPane;
  ::testing::internal::CaptureStderr();  // the pane's lines about the conceal defaults
  ASSERT_EQ(runSync(kSyncDirectionSetUserInterface), noErr);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(runSync(kSyncDirectionSetTickets), noErr);

  std::map<std::string, HostTicketItem> written;
  for (const HostTicketItem &item : hostTicketItems(settings)) written[item.key] = item;
  EXPECT_EQ(written.size(), kHostTicketKeyCount);
  for (const HostTicketKey &key : kHostTicketKeys) {
    auto item = written.find(key.name);
    ASSERT_NE(item, written.end()) << key.name << " is not written by the pane";
    EXPECT_EQ(item->second.isInteger, isInteger(key)) << key.name;
    std::string value = item->second.isInteger ? std::to_string(item->second.intValue) : item->second.text;
    EXPECT_EQ(value, key.defaultText()) << key.name;
    written.erase(item);
  }
  for (const auto &item : written) ADD_FAILURE() << item.first << " is written by the pane and has no row";
}

// Each row's key, set in a ticket, goes under its own name as text; with
// accounting on also in its row's IPP attribute as a name; a code goes
// empty with accounting off; the value is in no other attribute.  The
// other rows' attributes carry their defaults, or go not at all when
// empty and their row says so.
TEST(HostTicketKeys, EachRowsKeyGoesUnderItsNameAndInItsRowsAttributeAlone) {
  for (const HostTicketKey &key : kHostTicketKeys) {
    for (bool accounting : {true, false}) {
      std::string what = std::string(key.name) + (accounting ? ", accounting on" : ", accounting off");
      std::vector<HostTicketOption> items;
      const bool isMode = std::string(key.name) == kHostKeyAccounting;
      if (!isMode) items.push_back(intOption(kHostKeyAccounting, accounting ? 3 : 1));
      HostTicketOption option = isMode ? intOption(key.name, accounting ? 2 : 1) : setTo(key);
      items.push_back(option);
      std::string value = option.isInteger ? std::to_string(option.intValue) : option.text;
      Ticket ticket(items);
      std::vector<Sent> sent = jobAttributesFor(ticket);

      const Sent *own = find(sent, key.name);
      ASSERT_NE(own, nullptr) << what << ": not sent under its name";
      EXPECT_FALSE(own->isName) << what;
      EXPECT_EQ(own->value, key.isCode() && !accounting ? "" : value) << what;
      for (const HostTicketKey &other : kHostTicketKeys) {
        if (!other.ippAttribute) continue;
        const Sent *attribute = find(sent, other.ippAttribute);
        std::string expected = &other == &key ? value : other.defaultText();
        bool goes = accounting && (!expected.empty() || other.ippWhenEmpty);
        ASSERT_EQ(attribute != nullptr, goes) << what << ": " << other.ippAttribute;
        if (!attribute) continue;
        EXPECT_TRUE(attribute->isName) << what << ": " << other.ippAttribute;
        EXPECT_EQ(attribute->value, expected) << what << ": " << other.ippAttribute;
      }
      for (const Sent &s : sent) {
        bool ownOrRows = s.name == key.name || (key.ippAttribute && s.name == key.ippAttribute);
        if (!ownOrRows) {
          EXPECT_NE(s.value, value) << what << ": the value is in " << s.name;
        }
      }
    }
    if (!isInteger(key) && key.ippAttribute) {
      // Empty: its attribute goes only when its row says so.
      Ticket ticket({intOption(kHostKeyAccounting, 3), textOption(key.name, "")});
      EXPECT_EQ(find(jobAttributesFor(ticket), key.ippAttribute) != nullptr, key.ippWhenEmpty) << key.name;
    }
  }

  // Every key set: the keys in the table's order, then the attributes in it.
  std::vector<HostTicketOption> every;
  for (const HostTicketKey &key : kHostTicketKeys)
    every.push_back(std::string(key.name) == kHostKeyAccounting ? intOption(key.name, 3) : setTo(key, key.name));
  Ticket ticket(every);
  std::vector<std::string> order, expected;
  for (const Sent &s : jobAttributesFor(ticket)) order.push_back(s.name);
  for (const HostTicketKey &key : kHostTicketKeys) expected.push_back(key.name);
  for (const HostTicketKey &key : kHostTicketKeys)
    if (key.ippAttribute) expected.push_back(key.ippAttribute);
  EXPECT_EQ(order, expected);
}

// The ticket lines show a code in bullets unless the ticket holds its row's
// concealing key as the integer 0; another row's concealing key changes
// nothing; a key that is no code shows as it is.
TEST(HostTicketKeys, TheOutputConcealsACodeByItsRowsKeyAlone) {
  std::vector<HostTicketOption> concealing;  // every concealing key says: conceal
  for (const HostTicketKey &key : kHostTicketKeys)
    if (key.concealedBy) concealing.push_back(intOption(key.concealedBy, 1));
  for (const HostTicketKey &key : kHostTicketKeys) {
    std::string head = "ticket: " + std::string(key.name) + " = ";
    std::string clear = head + (isInteger(key) ? "2" : "\"k-417\"");
    std::string hidden = head + "\"";
    for (int i = isInteger(key) ? 1 : 5; i > 0; --i) hidden += "\xE2\x80\xA2";
    hidden += "\"";
    if (!key.concealedBy) {
      std::vector<HostTicketOption> items = concealing;
      items.push_back(setTo(key));
      EXPECT_EQ(lineOf(items, key.name), clear) << key.name;
      continue;
    }
    // Every other row's concealing key shows its code: they decide nothing here.
    std::vector<HostTicketOption> others;
    for (const HostTicketKey &other : kHostTicketKeys)
      if (other.concealedBy && std::string(other.concealedBy) != key.concealedBy)
        others.push_back(intOption(other.concealedBy, 0));
    const struct {
      const char *what;
      std::vector<HostTicketOption> decider;
      bool concealed;
    } rows[] = {
        {"absent", {}, true},
        {"0", {intOption(key.concealedBy, 0)}, false},
        {"1", {intOption(key.concealedBy, 1)}, true},
        {"-3", {intOption(key.concealedBy, -3)}, true},
        {"the text 0", {textOption(key.concealedBy, "0")}, true},
    };
    for (const auto &row : rows) {
      std::vector<HostTicketOption> items = others;
      items.insert(items.end(), row.decider.begin(), row.decider.end());
      items.push_back(setTo(key));
      EXPECT_EQ(lineOf(items, key.name), row.concealed ? hidden : clear)
          << key.name << " with " << key.concealedBy << " " << row.what;
    }
  }
}

// After a print, a row's key keeps its saved value when the job's ticket
// holds the row's job-only key as an integer other than 0, or not at all;
// otherwise, and for a row without one, the job's value is saved.
TEST(HostTicketKeys, AJobsOwnValueStaysOutOfTheSettingsByItsRowsKey) {
  for (const HostTicketKey &key : kHostTicketKeys) {
    HostTicketOption saved = isInteger(key) ? intOption(key.name, 5) : textOption(key.name, "saved");
    HostTicketOption typed = isInteger(key) ? intOption(key.name, 6) : textOption(key.name, "typed");
    std::string savedValue = isInteger(key) ? "5" : "saved", typedValue = isInteger(key) ? "6" : "typed";
    if (!key.jobOnlyBy) {
      EXPECT_EQ(valueIn(keptAfter({saved}, {typed}), key.name), typedValue) << key.name;
      continue;
    }
    const struct {
      const char *what;
      std::vector<HostTicketOption> decider;
      bool jobOnly;
    } rows[] = {
        {"absent", {}, true},
        {"1", {intOption(key.jobOnlyBy, 1)}, true},
        {"-1", {intOption(key.jobOnlyBy, -1)}, true},
        {"0", {intOption(key.jobOnlyBy, 0)}, false},
        {"the text 1", {textOption(key.jobOnlyBy, "1")}, false},
    };
    for (const auto &row : rows) {
      std::vector<HostTicketOption> job = row.decider;
      job.push_back(typed);
      EXPECT_EQ(valueIn(keptAfter({saved}, job), key.name), row.jobOnly ? savedValue : typedValue)
          << key.name << " with " << key.jobOnlyBy << " " << row.what;
    }
  }
}

// A held job that carries every code's attribute goes as it is; one
// without any one of them waits for the pane.
TEST(HostTicketKeys, AHeldJobCarryingEveryCodesAttributeGoesAsItIs) {
  std::set<std::string> every;
  for (const HostTicketKey &key : kHostTicketKeys)
    if (key.isCode() && key.ippAttribute) every.insert(key.ippAttribute);
  ASSERT_FALSE(every.empty());
  CupsJob job;
  job.codes = every;
  EXPECT_TRUE(job.hasEveryCode());
  for (const std::string &missing : every) {
    job.codes = every;
    job.codes.erase(missing);
    EXPECT_FALSE(job.hasEveryCode()) << "without " << missing;
  }
}
