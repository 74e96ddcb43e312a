// locale.cpp - locale enumeration and information over a built-in table of
// Windows locale identifiers, and the user's default locale from the POSIX
// locale variables.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/port_locale.h"

namespace zelk::port {
namespace {

struct LocaleEntry {
  uint32_t lcid;
  const char* abbrev;   // LOCALE_SABBREVLANGNAME
  const char* language; // LOCALE_SISO639LANGNAME
  const char* country;  // LOCALE_SISO3166CTRYNAME
  bool alternateSort;   // not chosen as a user default for its name
};

// Identifiers, abbreviations and ISO names as the Windows documentation lists
// them, in ascending identifier order (the order of the enumeration).
constexpr LocaleEntry kLocales[] = {
    {0x0401, "ARA", "ar", "SA", false}, {0x0402, "BGR", "bg", "BG", false},
    {0x0403, "CAT", "ca", "ES", false}, {0x0404, "CHT", "zh", "TW", false},
    {0x0405, "CSY", "cs", "CZ", false}, {0x0406, "DAN", "da", "DK", false},
    {0x0407, "DEU", "de", "DE", false}, {0x0408, "ELL", "el", "GR", false},
    {0x0409, "ENU", "en", "US", false}, {0x040A, "ESP", "es", "ES", true},
    {0x040B, "FIN", "fi", "FI", false}, {0x040C, "FRA", "fr", "FR", false},
    {0x040D, "HEB", "he", "IL", false}, {0x040E, "HUN", "hu", "HU", false},
    {0x040F, "ISL", "is", "IS", false}, {0x0410, "ITA", "it", "IT", false},
    {0x0411, "JPN", "ja", "JP", false}, {0x0412, "KOR", "ko", "KR", false},
    {0x0413, "NLD", "nl", "NL", false}, {0x0414, "NOR", "nb", "NO", false},
    {0x0415, "PLK", "pl", "PL", false}, {0x0416, "PTB", "pt", "BR", false},
    {0x0418, "ROM", "ro", "RO", false}, {0x0419, "RUS", "ru", "RU", false},
    {0x041A, "HRV", "hr", "HR", false}, {0x041B, "SKY", "sk", "SK", false},
    {0x041C, "SQI", "sq", "AL", false}, {0x041D, "SVE", "sv", "SE", false},
    {0x041E, "THA", "th", "TH", false}, {0x041F, "TRK", "tr", "TR", false},
    {0x0420, "URD", "ur", "PK", false}, {0x0421, "IND", "id", "ID", false},
    {0x0422, "UKR", "uk", "UA", false}, {0x0423, "BEL", "be", "BY", false},
    {0x0424, "SLV", "sl", "SI", false}, {0x0425, "ETI", "et", "EE", false},
    {0x0426, "LVI", "lv", "LV", false}, {0x0427, "LTH", "lt", "LT", false},
    {0x0429, "FAR", "fa", "IR", false}, {0x042A, "VIT", "vi", "VN", false},
    {0x042D, "EUQ", "eu", "ES", false}, {0x042F, "MKI", "mk", "MK", false},
    {0x0436, "AFK", "af", "ZA", false}, {0x0437, "KAT", "ka", "GE", false},
    {0x0439, "HIN", "hi", "IN", false}, {0x043E, "MSL", "ms", "MY", false},
    {0x043F, "KKZ", "kk", "KZ", false}, {0x0441, "SWK", "sw", "KE", false},
    {0x0456, "GLC", "gl", "ES", false}, {0x0457, "KNK", "kok", "IN", false},
    {0x045A, "SYR", "syr", "SY", false}, {0x0484, "GSW", "gsw", "FR", false},
    {0x0804, "CHS", "zh", "CN", false},
    {0x0807, "DES", "de", "CH", false}, {0x0809, "ENG", "en", "GB", false},
    {0x080A, "ESM", "es", "MX", false}, {0x080C, "FRB", "fr", "BE", false},
    {0x0810, "ITS", "it", "CH", false}, {0x0813, "NLB", "nl", "BE", false},
    {0x0814, "NON", "nn", "NO", false}, {0x0816, "PTG", "pt", "PT", false},
    {0x081D, "SVF", "sv", "FI", false}, {0x0C04, "ZHH", "zh", "HK", false},
    {0x0C07, "DEA", "de", "AT", false}, {0x0C09, "ENA", "en", "AU", false},
    {0x0C0A, "ESN", "es", "ES", false}, {0x0C0C, "FRC", "fr", "CA", false},
    {0x1004, "ZHI", "zh", "SG", false}, {0x1007, "DEL", "de", "LU", false},
    {0x1009, "ENC", "en", "CA", false}, {0x100C, "FRS", "fr", "CH", false},
    {0x1409, "ENZ", "en", "NZ", false}, {0x1809, "ENI", "en", "IE", false},
    {0x1C09, "ENS", "en", "ZA", false}, {0x2C0A, "ESS", "es", "AR", false},
    {0x4009, "ENN", "en", "IN", false},
};

const LocaleEntry* findLcid(uint32_t lcid) {
  for (const LocaleEntry& e : kLocales)
    if (e.lcid == lcid) return &e;
  return nullptr;
}

// The first of LC_ALL, LC_MESSAGES, LANG that is set and not empty.
const char* localeVariable() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return nullptr;
}

bool asciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool enumSystemLocalesW(LocaleEnumProc proc, uint32_t flags) {
  if (proc == nullptr || (flags != kLcidInstalled && flags != 2)) return false;
  static const char kHex[] = "0123456789ABCDEF";
  for (const LocaleEntry& e : kLocales) {
    char16_t text[9];
    for (int i = 0; i < 8; ++i) text[i] = static_cast<char16_t>(kHex[(e.lcid >> (28 - 4 * i)) & 0xF]);
    text[8] = 0;
    if (!proc(text)) break;
  }
  return true;
}

int getLocaleInfoW(uint32_t lcid, uint32_t type, char16_t* data, int units) {
  const LocaleEntry* e = findLcid(lcid);
  if (e == nullptr || units < 0 || (units > 0 && data == nullptr)) return 0;
  const char* text = type == kLocaleSAbbrevLangName   ? e->abbrev
                     : type == kLocaleSIso639LangName ? e->language
                     : type == kLocaleSIso3166CtryName ? e->country
                                                       : nullptr;
  if (text == nullptr) return 0;
  const int need = static_cast<int>(std::strlen(text)) + 1;
  if (units == 0) return need;
  if (units < need) return 0;
  for (int i = 0; i < need; ++i) data[i] = static_cast<char16_t>(text[i]);
  return need;
}

uint32_t getUserDefaultLCID() {
  const char* value = localeVariable();
  if (value == nullptr) return kLcidEnUs;
  // language[_territory][.codeset][@modifier]
  const std::string_view name(value);
  const size_t end = name.find_first_of(".@");
  const std::string_view base = name.substr(0, end);
  const size_t sep = base.find('_');
  if (sep == std::string_view::npos) return kLcidEnUs;  // "C", "POSIX", a bare language
  const std::string_view language = base.substr(0, sep), country = base.substr(sep + 1);
  for (const LocaleEntry& e : kLocales)
    if (!e.alternateSort && asciiEqualNoCase(language, e.language) &&
        asciiEqualNoCase(country, e.country))
      return e.lcid;
  return kLcidEnUs;
}

}  // namespace zelk::port
