// Locales: normalising names, abbreviations, the user's default and the
// locale directory.
#include <zelkutil/ZelkUtil.h>

#include <string>

#include "env_fixture.h"
#include "environment/locale_mgr.h"

namespace {

std::string text(const TStr& s) { return s.isEmpty() ? std::string() : std::string(s.toUtf8()); }

class LocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    clearEnvironmentVariables(env);
    env.set("LC_ALL", "ja_JP.UTF-8");
  }
  std::string internal(const char* locale, bool useDefault) {
    return text(ZelkUtil::getZelkInternalLocale(TStr(locale), useDefault));
  }
  ScopedEnv env;
};

}  // namespace

TEST_F(LocaleTest, InternalLocaleOfNamesAndAbbreviations) {
  const struct {
    const char* input;
    const char* withDefault;
    const char* withoutDefault;
  } cases[] = {
      {"de-de", "de_DE", "de_DE"},
      {"DE_de", "de_DE", "de_DE"},
      {"de_DE", "de_DE", "de_DE"},
      {"pt-br", "pt_BR", "pt_BR"},
      {"zh_tw", "zh_TW", "zh_TW"},
      {"en-GB", "ja_JP", "en_GB"},   // well-formed but unsupported
      {"DEU", "de_DE", "de_DE"},
      {"deu", "de_DE", "de_DE"},
      {"ptg", "pt_PT", "pt_PT"},
      {"esn", "es_ES", "es_ES"},
      {"esp", "es_ES", "es_ES"},     // the traditional sort names es_ES too
      {"nld", "ja_JP", "nl_NL"},     // known abbreviation, unsupported locale
      {"xyz", "en_US", "en_US"},     // unknown: the fallback, a supported locale
      {"", "ja_JP", ""},
      {"de", "ja_JP", ""},
      {"de_D", "ja_JP", ""},         // one byte short of a name
      {"de_DEx", "ja_JP", ""},       // one byte over
      {"DE", "ja_JP", ""},           // one letter short of an abbreviation
      {"DEUT", "ja_JP", ""},         // one letter over
      {"de_DE.UTF-8", "ja_JP", ""},
      {"d1_DE", "ja_JP", ""},
      {"de_D1", "ja_JP", ""},
      {"de.DE", "ja_JP", ""},
      {"d1e", "ja_JP", ""},
      {"\xC3\xA9\xC3\xA9_", "ja_JP", ""},  // five bytes, not letters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(internal(c.input, true), c.withDefault) << c.input;
    EXPECT_EQ(internal(c.input, false), c.withoutDefault) << c.input;
  }
  EXPECT_EQ(text(ZelkUtil::getZelkInternalLocale(TStr(), false)), "");
  EXPECT_EQ(text(ZelkUtil::getZelkInternalLocale(TStr::null, true)), "ja_JP");
}

TEST_F(LocaleTest, DefaultLocaleIsReadOnEveryCall) {
  EXPECT_EQ(text(ZelkUtil::getZelkDefaultLocale()), "ja_JP");
  env.set("LC_ALL", "nl_NL.UTF-8");  // not in the supported list, still the default
  EXPECT_EQ(text(ZelkUtil::getZelkDefaultLocale()), "nl_NL");
  EXPECT_EQ(text(ZelkUtil::getZelkLocaleDir(TStr("sv_SE"))), "nl-NL");
  env.set("LC_ALL", "C");
  EXPECT_EQ(text(ZelkUtil::getZelkDefaultLocale()), "en_US");
  env.unset("LC_ALL");
  EXPECT_EQ(text(ZelkUtil::getZelkDefaultLocale()), "en_US");
}

TEST_F(LocaleTest, ThreeLetterLanguageOfTheDefault) {
  env.set("LC_ALL", "kok_IN.UTF-8");
  EXPECT_EQ(text(ZelkUtil::getZelkDefaultLocale()), "kok_IN");
  EXPECT_EQ(text(ZelkUtil::getZelkLocaleDir(TStr(""))), "ko-IN");  // first two, last two
  EXPECT_EQ(text(ZelkUtil::getZelkInternalLocale(TStr("knk"), false)), "kok_IN");
}

TEST_F(LocaleTest, LocaleDirectories) {
  EXPECT_EQ(text(ZelkUtil::getZelkLocaleDir(TStr("fr_FR"))), "fr-FR");
  EXPECT_EQ(text(ZelkUtil::getZelkLocaleDir(TStr("KOR"))), "ko-KR");
  EXPECT_EQ(text(ZelkUtil::getZelkLocaleDir(TStr(""))), "ja-JP");
  EXPECT_EQ(text(ZelkUtil::getZelkLocaleDir(TStr::null)), "ja-JP");
}

// A manager over a table whose first entry for an abbreviation decides its
// name; one with nothing enumerated answers with the fallbacks.
TEST_F(LocaleTest, TablesOfTheManager) {
  CZelkUtilLocaleMgr mgr;
  EXPECT_GT(mgr.size(), 50u);
  EXPECT_EQ(mgr.localeFromLcid(0x0407), "de_DE");
  EXPECT_EQ(mgr.localeFromLcid(0x040A), "es_ES");
  EXPECT_EQ(mgr.localeFromLcid(0x7777), "en_US");
  EXPECT_EQ(mgr.localeFromAbbrev("fra"), "fr_FR");
  EXPECT_EQ(mgr.localeFromAbbrev(""), "");
  EXPECT_EQ(mgr.localeFromAbbrev("QQQ"), "en_US");
  const size_t before = mgr.size();
  mgr.addLocale(0x0407);  // known already
  mgr.addLocale(0x7777);  // the platform names nothing for it
  EXPECT_EQ(mgr.size(), before);
}

TEST_F(LocaleTest, SupportedList) {
  for (const char* name : {"cs_CZ", "de_DE", "en_US", "es_ES", "fr_FR", "hu_HU", "it_IT", "ja_JP",
                           "ko_KR", "pl_PL", "pt_BR", "pt_PT", "ru_RU", "zh_CN", "zh_TW"})
    EXPECT_TRUE(zelk::environment::isSupportedLocale(name)) << name;
  for (const char* name : {"en_GB", "de_de", "", "cs_CZ;de_DE", "zh_TW;", "cs_C"})
    EXPECT_FALSE(zelk::environment::isSupportedLocale(name)) << name;
}
