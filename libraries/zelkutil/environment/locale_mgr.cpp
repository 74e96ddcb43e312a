// locale_mgr.cpp - the locale tables and the exported locale functions.
#include "environment/locale_mgr.h"

#include <zelkutil/ZelkUtil.h>

#include <cstdio>
#include <new>
#include <string_view>

#include "environment/environment_state.h"
#include "environment/text_bridge.h"
#include "platform/port_locale.h"

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char toUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperAscii(std::string s) {
  for (char& c : s) c = toUpper(c);
  return s;
}

// One GetLocaleInfoW answer into a zero-filled buffer of 10 units, as UTF-8.
std::string localeInfo(uint32_t lcid, uint32_t type) {
  char16_t buffer[10] = {};
  if (zelk::port::getLocaleInfoW(lcid, type, buffer, 10) == 0) buffer[0] = 0;
  std::string out;
  if (!zelk::environment::utf16ToUtf8(buffer, out)) out.clear();
  return out;
}

// The enumeration callback: the identifier as hexadecimal digits.
CZelkUtilLocaleMgr* gEnumerating = nullptr;

bool enumLocalesProc(const char16_t* text) {
  if (text == nullptr) return false;
  std::string digits;
  if (!zelk::environment::utf16ToUtf8(text, digits)) return true;
  unsigned int lcid = 0;
  if (std::sscanf(digits.c_str(), "%x", &lcid) == 1 && gEnumerating != nullptr)
    gEnumerating->addLocale(lcid);
  return true;
}

}  // namespace

CZelkUtilLocaleMgr::CZelkUtilLocaleMgr() {
  if (mLcidToAbbrev.empty()) {
    gEnumerating = this;
    zelk::port::enumSystemLocalesW(&enumLocalesProc, zelk::port::kLcidInstalled);
    gEnumerating = nullptr;
  }
}

CZelkUtilLocaleMgr::~CZelkUtilLocaleMgr() = default;

void CZelkUtilLocaleMgr::addLocale(uint32_t lcid) {
  try {
    if (mLcidToAbbrev.count(lcid) != 0) return;
    const std::string abbrev = localeInfo(lcid, zelk::port::kLocaleSAbbrevLangName);
    const std::string language = localeInfo(lcid, zelk::port::kLocaleSIso639LangName);
    const std::string country = localeInfo(lcid, zelk::port::kLocaleSIso3166CtryName);
    if (abbrev.empty() || language.empty() || country.empty()) return;
    const std::string upper = upperAscii(abbrev);
    mLcidToAbbrev.emplace(lcid, upper);
    mAbbrevToLocale.emplace(upper, language + "_" + country);
  } catch (const std::bad_alloc&) {
    // The locale stays unrecorded.
  }
}

std::string CZelkUtilLocaleMgr::localeFromLcid(uint32_t lcid) const {
  if (mLcidToAbbrev.empty()) return std::string();
  const auto abbrev = mLcidToAbbrev.find(lcid);
  if (abbrev != mLcidToAbbrev.end() && !abbrev->second.empty()) {
    const auto name = mAbbrevToLocale.find(abbrev->second);
    if (name != mAbbrevToLocale.end()) return name->second;
  }
  return zelk::environment::kFallbackLocale;
}

std::string CZelkUtilLocaleMgr::localeFromAbbrev(const std::string& abbrev) const {
  if (abbrev.empty()) return std::string();
  const auto name = mAbbrevToLocale.find(upperAscii(abbrev));
  return name != mAbbrevToLocale.end() ? name->second : zelk::environment::kFallbackLocale;
}

namespace zelk::environment {

bool isSupportedLocale(const std::string& name) {
  std::string_view list(kSupportedLocales);
  while (!list.empty()) {
    const size_t sep = list.find(';');
    if (list.substr(0, sep) == name) return true;
    if (sep == std::string_view::npos) break;
    list.remove_prefix(sep + 1);
  }
  return false;
}

std::string defaultLocale(const CZelkUtilLocaleMgr& mgr) {
  std::string name = mgr.localeFromLcid(port::getUserDefaultLCID());
  return name.empty() ? std::string(kFallbackLocale) : name;
}

std::string internalLocale(const CZelkUtilLocaleMgr& mgr, const std::string& locale, bool useDefault) {
  std::string result;
  if (locale.size() == 5 && isAsciiLetter(locale[0]) && isAsciiLetter(locale[1]) &&
      (locale[2] == '-' || locale[2] == '_') && isAsciiLetter(locale[3]) && isAsciiLetter(locale[4])) {
    result = {toLower(locale[0]), toLower(locale[1]), '_', toUpper(locale[3]), toUpper(locale[4])};
    if (isSupportedLocale(result)) return result;
  }
  if (locale.size() == 3 && isAsciiLetter(locale[0]) && isAsciiLetter(locale[1]) &&
      isAsciiLetter(locale[2])) {
    result = mgr.localeFromAbbrev(locale);
    if (isSupportedLocale(result)) return result;
  }
  if (useDefault) result = defaultLocale(mgr);
  return result;
}

std::string localeDir(const CZelkUtilLocaleMgr& mgr, const std::string& locale) {
  const std::string name = internalLocale(mgr, locale, true);
  // Names are ASCII (the platform's ISO names and normalised letters), so the
  // first and last two characters are the first and last two bytes.
  if (name.size() < 2) return std::string();
  return name.substr(0, 2) + "-" + name.substr(name.size() - 2);
}

}  // namespace zelk::environment

// ---- the exports -----------------------------------------------------------------

namespace ZelkUtil {

using namespace zelk::environment;

TStr getZelkDefaultLocale() {
  try {
    return toTStr(defaultLocale(localeMgr()));
  } catch (const std::bad_alloc&) {
    return noText();
  }
}

TStr getZelkInternalLocale(const TStr& locale, bool useDefault) {
  try {
    return toTStr(internalLocale(localeMgr(), std::string(textOf(locale)), useDefault));
  } catch (const std::bad_alloc&) {
    return noText();
  }
}

TStr getZelkLocaleDir(const TStr& locale) {
  try {
    return toTStr(localeDir(localeMgr(), std::string(textOf(locale))));
  } catch (const std::bad_alloc&) {
    return noText();
  }
}

}  // namespace ZelkUtil
