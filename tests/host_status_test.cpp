// tests/host_status_test.cpp - the host's statuses: each has its row and its
// own sentence, a message keeps its status across the pipe, and
// docs/BAD_INPUT.md names the statuses that exist.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HostMessage.h"
#include "HostStatus.h"

namespace {

// Cuts text at each occurrence of by and keeps empty pieces, so n separators give n + 1 pieces and
// there is at least one: "a%@" gives "a" and "". The callers count on that, as between[0] exists
// for any pattern. The separator must not be empty, or the search would find the same place for
// ever.
std::vector<std::string> splitOn(const std::string &text, const std::string &by) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + by.size())
    pieces.push_back(text.substr(from, at - from));
  pieces.push_back(text.substr(from));
  return pieces;
}

// Takes blanks off both ends, but no tabs: in "  ab " the first kept character is at 2 and the
// last at 3, so 2 characters remain. A text of blanks alone is handled first, since npos is no
// start for substr.
std::string trimmed(const std::string &text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

TEST(HostStatusTable, EveryStatusHasItsRowAndItsOwnSentence) {
  std::size_t count = 0;
  hostStatusRows(&count);
  EXPECT_EQ(count, kHostStatusCount) << "a status without its row, or a row too many";
  std::set<std::string> names, patterns;
  for (std::size_t i = 0; i < kHostStatusCount; ++i) {
    HostStatus status = static_cast<HostStatus>(i);
    const HostStatusRow *row = hostStatusRow(status);
    ASSERT_NE(row, nullptr) << "status number " << i << " has no row";
    EXPECT_EQ(row->status, status) << row->name;
    EXPECT_STRNE(row->name, "");
    EXPECT_STRNE(row->pattern, "") << row->name;
    EXPECT_TRUE(row->exitStatus == kHostNoExit || row->exitStatus == 1 || row->exitStatus == 2) << row->name;
    EXPECT_TRUE(names.insert(row->name).second) << "two statuses named " << row->name;
    // Two equal sentences would leave hostStatusOfPattern with two answers, and a message read
    // from the pipe could come back with the wrong status.
    EXPECT_TRUE(patterns.insert(row->pattern).second) << "two statuses say \"" << row->pattern << "\"";
    // Starts at Count, which is not one of the statuses of this loop, so a lookup that returns
    // true without setting it still fails the comparison.
    HostStatus back = HostStatus::Count;
    EXPECT_TRUE(hostStatusOfPattern(row->pattern, &back)) << row->name;
    EXPECT_EQ(back, status) << row->name;

    // Each part goes where its "%@" is, in order, and the words around
    // them are the pattern's.
    std::vector<std::string> between = splitOn(row->pattern, "%@");
    std::vector<HostMessage> parts;
    std::string expected = between[0];
    for (std::size_t k = 1; k < between.size(); ++k) {
      // The part itself holds "%@", so a filler that searched its own output again would put the
      // next part inside this one. For a pattern "a %@ b" the expected text is "a <part 1 %@> b".
      parts.push_back(HostMessage("<part " + std::to_string(k) + " %@>"));
      expected += "<part " + std::to_string(k) + " %@>" + between[k];
    }
    HostMessage message(status, parts);
    EXPECT_EQ(message.english(), expected) << row->name;
    EXPECT_EQ(hostStatusText(status, parts), expected) << row->name;
    EXPECT_EQ(message.status(), status) << row->name;
  }
}

TEST(HostStatusTable, AMessageCrossesThePipeWithItsStatus) {
  HostMessage message(
      HostStatus::PPDNotFetched,
      {std::string("Büro"),
       HostMessage(HostStatus::ServerUnreachable,
                   {std::string("print.example"), HostMessage(HostStatus::NoAnswerOnPort, {std::string("631")})})});
  HostMessage carried;
  ASSERT_TRUE(HostMessage::parse(message.serialized(), &carried));
  EXPECT_EQ(carried.status(), HostStatus::PPDNotFetched);
  EXPECT_EQ(carried.english(), message.english());
  EXPECT_EQ(
      carried.english(),
      "cannot fetch the PPD of \"Büro\": the print server print.example cannot be reached (no answer on port 631)");
  EXPECT_EQ(HostMessage(std::string("words")).status(), HostStatus::Count);

  // A key no status has is no message of this program.
  HostMessage refused(std::string("kept"));
  EXPECT_FALSE(HostMessage::parse("K9:no status0:", &refused));
  EXPECT_EQ(refused.english(), "kept");
  std::string pattern = hostStatusPattern(HostStatus::NoSuchJob);
  ASSERT_TRUE(HostMessage::parse("K" + std::to_string(pattern.size()) + ":" + pattern + "0:", &refused));
  EXPECT_EQ(refused.status(), HostStatus::NoSuchJob);
}

// Every table of docs/BAD_INPUT.md has a Status column; each names
// statuses that exist (in backquotes) or says "—"; every status that is
// not internal is named by some row, and an internal one by none.
TEST(HostStatusTable, BadInputNamesEveryStatusThatInputGivesAndNoOther) {
  std::ifstream file(std::string(SOURCE_DIR) + "/docs/BAD_INPUT.md");
  ASSERT_TRUE(file.good());
  std::map<std::string, const HostStatusRow *> byName;
  std::size_t count = 0;
  const HostStatusRow *rows = hostStatusRows(&count);
  for (std::size_t i = 0; i < count; ++i) byName[rows[i].name] = &rows[i];

  std::set<std::string> named;
  std::string line;
  int lineNumber = 0, statusColumn = -1, tables = 0, tableRows = 0;
  bool inTable = false;
  while (std::getline(file, line)) {
    ++lineNumber;
    // A table is a run of lines that begin with '|'; another line ends it, and the next line with
    // '|' is a header again.
    if (line.empty() || line[0] != '|') {
      inTable = false;
      continue;
    }
    std::vector<std::string> cells = splitOn(line, "|");
    if (!inTable) {  // the header
      inTable = true;
      ++tables;
      statusColumn = -1;
      // "| Input | Status |" splits into "", " Input ", " Status " and "", so the column is 2,
      // counted with the empty piece before the first '|'.
      for (std::size_t c = 0; c < cells.size(); ++c)
        if (trimmed(cells[c]) == "Status") statusColumn = static_cast<int>(c);
      EXPECT_GE(statusColumn, 0) << "line " << lineNumber << ": a table without its Status column";
      continue;
    }
    if (line.compare(0, 4, "|---") == 0 || statusColumn < 0) continue;
    ++tableRows;
    ASSERT_LT(static_cast<std::size_t>(statusColumn), cells.size()) << "line " << lineNumber;
    std::string cell = trimmed(cells[static_cast<std::size_t>(statusColumn)]);
    if (cell == "—") continue;
    // "`A`, `B`" splits into "", "A", ", ", "B" and "", so the names are at the odd places. The
    // loop's q + 1 < size leaves out a last piece whose closing backquote is missing.
    std::vector<std::string> quoted = splitOn(cell, "`");
    EXPECT_GE(quoted.size(), 3u) << "line " << lineNumber << ": neither statuses nor \"—\": " << cell;
    for (std::size_t q = 1; q + 1 < quoted.size(); q += 2) {
      auto found = byName.find(quoted[q]);
      if (found == byName.end()) {
        ADD_FAILURE() << "line " << lineNumber << ": no status " << quoted[q];
        continue;
      }
      EXPECT_FALSE(found->second->internal) << "line " << lineNumber << ": " << quoted[q] << " is marked internal";
      named.insert(quoted[q]);
    }
  }
  // Lower bounds and not exact counts: rows can be added freely, while a document that lost its
  // tables, or whose tables are no longer recognised, fails here.
  EXPECT_GE(tables, 10);
  EXPECT_GE(tableRows, 100);
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].internal) continue;
    EXPECT_TRUE(named.count(rows[i].name)) << rows[i].name << " is named by no row of docs/BAD_INPUT.md";
  }
}
