// The user's languages, read from the environment as gettext reads them,
// and the names a bundle's language folders may carry for each.
#include <cstdlib>
#include <cstring>

#include <algorithm>

#include "CFInternal.h"

namespace {

// Language codes and the names that older bundles use for their folders.
const struct {
  const char *code;
  const char *name;
} kLanguageNames[] = {{"en", "English"},    {"de", "German"},  {"fr", "French"},    {"it", "Italian"},
                      {"es", "Spanish"},    {"nl", "Dutch"},   {"ja", "Japanese"},  {"sv", "Swedish"},
                      {"da", "Danish"},     {"fi", "Finnish"}, {"nb", "Norwegian"}, {"no", "Norwegian"},
                      {"pt", "Portuguese"}, {"zh", "Chinese"}, {"ko", "Korean"},    {"ru", "Russian"},
                      {"pl", "Polish"},     {"cs", "Czech"},   {"hu", "Hungarian"}, {"tr", "Turkish"},
                      {"el", "Greek"}};

// The value of an environment variable, "" when unset.
std::string environment(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// A locale name without its codeset and modifier: "de_CH.UTF-8@euro" -> "de_CH".
std::string withoutCodeset(const std::string &name) { return name.substr(0, name.find_first_of(".@")); }

bool isCLocale(const std::string &name) {
  std::string bare = withoutCodeset(name);
  return bare.empty() || bare == "C" || bare == "POSIX";
}

void addOnce(std::vector<std::string> *order, const std::string &name) {
  if (!name.empty() && std::find(order->begin(), order->end(), name) == order->end()) order->push_back(name);
}

// Chinese is written in two scripts: Traditional in Taiwan, Hong Kong and
// Macau (and where the name says Hant), Simplified elsewhere.  The folders
// are zh_TW and zh_CN; "zh" and "Chinese" stand for Simplified.
bool isTraditionalChinese(const std::string &rest) {
  for (const char *part : {"TW", "HK", "MO", "Hant"}) {
    std::size_t at = rest.find(part);
    if (at != std::string::npos && (at == 0 || rest[at - 1] == '_' || rest[at - 1] == '-')) return true;
  }
  return false;
}

}  // namespace

void PlatformAddLocalizationSpellings(const std::string &name, std::vector<std::string> *order) {
  std::string bare = withoutCodeset(name);
  if (bare.empty()) return;
  addOnce(order, bare);
  std::size_t separator = bare.find_first_of("_-");
  std::string language = bare.substr(0, separator);
  if (language == "zh") {
    std::string rest = separator == std::string::npos ? std::string() : bare.substr(separator + 1);
    if (isTraditionalChinese(rest)) {
      addOnce(order, "zh_TW");
      return;
    }
    addOnce(order, "zh_CN");
  }
  addOnce(order, language);
  for (const auto &entry : kLanguageNames) {
    if (language == entry.code) addOnce(order, entry.name);
    if (bare == entry.name) addOnce(order, entry.code);
  }
}

std::vector<std::string> PlatformPreferredLanguages() {
  // The locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that
  // is set and not empty.
  std::string locale;
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = environment(variable);
    if (!locale.empty()) break;
  }
  std::vector<std::string> languages;
  // Under the C locale every text is the program's own; LANGUAGE is not read.
  if (isCLocale(locale)) return languages;
  std::string list = environment("LANGUAGE");
  if (list.empty()) list = locale;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    // A C entry ends the list: what follows it is never used.
    if (!entry.empty() && isCLocale(entry)) break;
    if (!entry.empty()) addOnce(&languages, withoutCodeset(entry));
    start = end + 1;
  }
  return languages;
}

std::vector<std::string> PlatformPreferredLocalizations() {
  std::vector<std::string> order;
  for (const std::string &language : PlatformPreferredLanguages()) PlatformAddLocalizationSpellings(language, &order);
  return order;
}
