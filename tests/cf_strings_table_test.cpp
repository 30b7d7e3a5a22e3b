// .strings tables: entries, comments, escapes, encodings and syntax errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "platform_test_util.h"

namespace {

using platform_test::Utf8;

// Parses bytes; the table as a map, or the error text.
bool parseTable(const std::string &bytes, std::map<std::string, std::string> *table, std::string *error) {
  // The length is explicit, so UTF-16 input with zero bytes arrives whole. Entries are added to
  // *table without clearing it, so callers pass an empty map; *error is always overwritten.
  CFDataRef data =
      CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()), static_cast<CFIndex>(bytes.size()));
  CFStringRef message = nullptr;
  CFDictionaryRef d = PlatformStringsTableCreateFromData(data, &message);
  CFRelease(data);
  *error = message ? Utf8(message) : "";
  if (message) CFRelease(message);
  if (!d) return false;
  // The value list takes its size from the key list declared just before it, so the order of the
  // two matters.
  std::vector<const void *> keys(static_cast<size_t>(CFDictionaryGetCount(d))), values(keys.size());
  CFDictionaryGetKeysAndValues(d, keys.data(), values.data());
  // The keys and values belong to the dictionary, so their text is copied before it is released.
  for (size_t i = 0; i < keys.size(); i++) (*table)[Utf8(keys[i])] = Utf8(values[i]);
  CFRelease(d);
  return true;
}

std::string utf16(const std::u16string &text, bool bigEndian) {
  // The byte order mark comes first and tells the parser which order follows.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    // Splitting by shift and mask gives the same bytes on any host. For U+00E9 the big-endian form
    // is 00 E9 and the little-endian form E9 00.
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return bytes;
}

TEST(CFStringsTable, EntriesCommentsAndEscapes) {
  const struct {
    const char *name;
    std::string bytes;
    std::map<std::string, std::string> expect;
  } cases[] = {
      {"one entry", "\"Enabled\" = \" Enabled\";", {{"Enabled", " Enabled"}}},
      {"several lines and spacing", "\"a\"=\"1\";\n\n  \"b\"  =  \"2\"  ;\r\n", {{"a", "1"}, {"b", "2"}}},
      {"block and line comments",
       "/* header\n * more */\n\"a\" = \"1\"; // trailing\n// \"b\" = \"2\";\n\"c\" /* inside */ = \"3\";",
       {{"a", "1"}, {"c", "3"}}},
      {"comment markers inside strings", "\"a//b\" = \"/* not a comment */\";", {{"a//b", "/* not a comment */"}}},
      {"escapes",
       "\"k\" = \"q\\\" b\\\\ n\\n t\\t \\U00E9 \\u20AC \\101 \\'\";",
       {{"k", "q\" b\\ n\n t\t \xC3\xA9 \xE2\x82\xAC A '"}}},
      {"key alone stands for itself", "\"Same\";", {{"Same", "Same"}}},
      {"bare words", "Key_1 = value.2;", {{"Key_1", "value.2"}}},
      {"later entry wins", "\"a\" = \"1\"; \"a\" = \"2\";", {{"a", "2"}}},
      {"utf-8 text and bom", "\xEF\xBB\xBF\"caf\xC3\xA9\" = \"\xE6\x97\xA5\";", {{"caf\xC3\xA9", "\xE6\x97\xA5"}}},
      {"utf-16 little-endian", utf16(u"\"Other\" = \"Andere \u00e9\";\n", false), {{"Other", "Andere \xC3\xA9"}}},
      {"utf-16 big-endian", utf16(u"/* c */ \"x\" = \"\u20ac\";", true), {{"x", "\xE2\x82\xAC"}}},
      {"empty table", "  /* nothing */ \n", {}},
      {"multi-line value", "\"a\" = \"line one\nline two\";", {{"a", "line one\nline two"}}},
  };
  for (const auto &c : cases) {
    std::map<std::string, std::string> table;
    std::string error;
    ASSERT_TRUE(parseTable(c.bytes, &table, &error)) << c.name << ": " << error;
    EXPECT_EQ(table, c.expect) << c.name;
    // Success must leave no message behind, not merely return a table.
    EXPECT_EQ(error, "") << c.name;
  }
}

TEST(CFStringsTable, SyntaxErrorsNameTheLine) {
  const struct {
    const char *name;
    std::string bytes;
    const char *errorPart;
  } cases[] = {
      {"missing semicolon", "\"a\" = \"1\"\n\"b\" = \"2\";", "line 2: expected ';' after the entry for \"a\""},
      {"string not closed", "\"a\" = \"1\";\n\"b\" = \"2;\n", "line 2: string is not closed"},
      {"comment not closed", "\"a\" = \"1\";\n\n/* open", "line 3: comment is not closed"},
      {"value missing", "\"a\" = ;", "line 1: expected a value"},
      {"value missing at end", "\"a\" =", "expected a value at the end"},
      {"stray character", "\"a\" = \"1\";\n}", "line 2: expected a key"},
      {"bad utf-8", "\"a\" = \"\xC3\";", "neither UTF-8 nor UTF-16"},
      {"escape without digits", "\"a\" = \"\\Uzz\";", "line 1: \\U without hex digits"},
  };
  for (const auto &c : cases) {
    std::map<std::string, std::string> table;
    std::string error;
    EXPECT_FALSE(parseTable(c.bytes, &table, &error)) << c.name;
    // Matches part of the message, so other wording around it may change freely.
    EXPECT_NE(error.find(c.errorPart), std::string::npos)
        << c.name << "\n  error: \"" << error << "\"\n  expected it to contain: \"" << c.errorPart << "\"";
  }
  CFStringRef error = nullptr;
  // Null data is an error with a message, unlike empty text, which gives an empty table.
  EXPECT_EQ(PlatformStringsTableCreateFromData(nullptr, &error), nullptr);
  EXPECT_NE(error, nullptr);
  if (error) CFRelease(error);
}

}  // namespace
