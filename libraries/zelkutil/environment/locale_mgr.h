// locale_mgr.h - CZelkUtilLocaleMgr, the tables from Windows locale identifiers
// and three-letter language abbreviations to locale names.
//
// One instance lives in the library's static state (see environment_state.h)
// and enumerates the installed locales when it is built; tests make their own.
#pragma once

#include <zelkutil/TStr.h>

#include <cstdint>
#include <map>
#include <string>

// The order of both tables. Hidden, so that the map code made for the tables
// stays inside the library instead of joining its exported symbols.
struct __attribute__((visibility("hidden"))) LocaleTableLess {
  template <class T>
  bool operator()(const T& a, const T& b) const { return a < b; }
};

class __attribute__((visibility("hidden"))) CZelkUtilLocaleMgr {
 public:
  // Enumerates the installed locales into both tables.
  CZelkUtilLocaleMgr();
  virtual ~CZelkUtilLocaleMgr();
  CZelkUtilLocaleMgr(const CZelkUtilLocaleMgr&) = delete;
  CZelkUtilLocaleMgr& operator=(const CZelkUtilLocaleMgr&) = delete;

  // Records `lcid` when it is new and the platform names its abbreviation,
  // language and country; an abbreviation already recorded keeps its name.
  void addLocale(uint32_t lcid);
  // The name of `lcid`'s abbreviation; "" when nothing was enumerated,
  // "en_US" when the identifier or its abbreviation is unknown.
  std::string localeFromLcid(uint32_t lcid) const;
  // The name of an abbreviation (any case); "" for an empty one, "en_US" for
  // an unknown one.
  std::string localeFromAbbrev(const std::string& abbrev) const;
  // The number of identifiers recorded.
  size_t size() const { return mLcidToAbbrev.size(); }

 private:
  std::map<uint32_t, std::string, LocaleTableLess> mLcidToAbbrev;
  std::map<std::string, std::string, LocaleTableLess> mAbbrevToLocale;
};

namespace zelk::environment {

// The supported locales, separated by ";".
inline constexpr const char kSupportedLocales[] =
    "cs_CZ;de_DE;en_US;es_ES;fr_FR;hu_HU;it_IT;ja_JP;ko_KR;pl_PL;pt_BR;pt_PT;ru_RU;zh_CN;zh_TW";
// The fallback locale.
inline constexpr const char kFallbackLocale[] = "en_US";

// Whether `name` is one of the supported locales, compared exactly.
bool isSupportedLocale(const std::string& name);

// The locale-name rules on plain text, over the tables of `mgr` (the exported
// functions pass the library's instance).
std::string defaultLocale(const CZelkUtilLocaleMgr& mgr);
std::string internalLocale(const CZelkUtilLocaleMgr& mgr, const std::string& locale, bool useDefault);
std::string localeDir(const CZelkUtilLocaleMgr& mgr, const std::string& locale);

}  // namespace zelk::environment
