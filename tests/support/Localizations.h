/*
 * Localizations.h - the languages the pane and print-dialog speak: each
 * language folder (<Folder>.lproj, in both the plug-in's bundle and the
 * host's) with a locale that chooses it.  Header only.
 */
#ifndef TESTS_SUPPORT_LOCALIZATIONS_H
#define TESTS_SUPPORT_LOCALIZATIONS_H

#include <string>

struct TestLocalization {
  const char *folder;  // the language folder's name, without .lproj
  const char *locale;  // a LANG that chooses it
};

/* The development region first. */
inline const TestLocalization kTestLocalizations[] = {
    {"English", "en_US.UTF-8"}, {"German", "de_DE.UTF-8"}, {"French", "fr_FR.UTF-8"}, {"Spanish", "es_ES.UTF-8"},
    {"Italian", "it_IT.UTF-8"}, {"Dutch", "nl_NL.UTF-8"},  {"pt_BR", "pt_BR.UTF-8"},  {"Japanese", "ja_JP.UTF-8"},
    {"zh_CN", "zh_CN.UTF-8"},   {"zh_TW", "zh_TW.UTF-8"},  {"Korean", "ko_KR.UTF-8"}};

/* The name of a test of one language: its folder's (for
 * INSTANTIATE_TEST_SUITE_P over kTestLocalizations). */
struct TestLocalizationName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo &info) const {
    return info.param.folder;
  }
};

#endif
