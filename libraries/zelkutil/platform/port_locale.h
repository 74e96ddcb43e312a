// port_locale.h - locale enumeration and information (EnumSystemLocalesW,
// GetLocaleInfoW, GetUserDefaultLCID) and conversion into a code page
// (WideCharToMultiByte).
//
// The POSIX backend knows the Windows locale identifiers of a built-in table
// (facts of the public Windows documentation): their three-letter language
// abbreviations and ISO 639 / ISO 3166 names, enumerated in ascending identifier
// order. The user's default comes from LC_ALL, LC_MESSAGES, LANG (the first that
// is set and not empty, as POSIX orders them): language_COUNTRY of a table
// locale; "C" and "POSIX", a name without a country, or one the table lacks
// mean en-US (0x0409).
#pragma once

#include <cstdint>

namespace zelk::port {

// LCID_INSTALLED, the flag of EnumSystemLocalesW.
inline constexpr uint32_t kLcidInstalled = 1;
// The information kinds of GetLocaleInfoW that the port answers.
inline constexpr uint32_t kLocaleSAbbrevLangName = 0x0003;
inline constexpr uint32_t kLocaleSIso639LangName = 0x0059;
inline constexpr uint32_t kLocaleSIso3166CtryName = 0x005A;
// en-US, the default user locale.
inline constexpr uint32_t kLcidEnUs = 0x0409;

// The callback of EnumSystemLocalesW: the identifier as eight hexadecimal digits;
// returns false to stop the enumeration.
using LocaleEnumProc = bool (*)(const char16_t* lcidText);

// enumSystemLocalesW - EnumSystemLocalesW(proc, flags): calls `proc` for every
// locale of the table in ascending identifier order until it returns false.
// False for a null proc or flags other than kLcidInstalled (LCID_SUPPORTED, 2, is
// accepted as well and enumerates the same table).
bool enumSystemLocalesW(LocaleEnumProc proc, uint32_t flags);

// getLocaleInfoW - GetLocaleInfoW(lcid, type, data, units).
//
// With `units` 0, the units the answer needs (terminator included). Otherwise
// writes it with its terminator into `data` and returns the units written, or 0
// when it does not fit (nothing written) or `lcid` or `type` is unknown.
int getLocaleInfoW(uint32_t lcid, uint32_t type, char16_t* data, int units);

// getUserDefaultLCID - GetUserDefaultLCID(): read from the environment anew on
// every call (see above).
uint32_t getUserDefaultLCID();

// The code-page identifiers of wideCharToMultiByte.
inline constexpr uint32_t kCodePageAcp = 0;
inline constexpr uint32_t kCodePageUtf8Out = 65001;

// wideCharToMultiByte - WideCharToMultiByte(codePage, 0, src, srcUnits, dst,
// dstBytes, null, null).
//
// kCodePageAcp: the character set of the process locale (nl_langinfo(CODESET)
// after the host's setlocale; ASCII in the "C" locale), through iconv; a
// character it lacks, and an unpaired surrogate, becomes "?".
// kCodePageUtf8Out: exact UTF-8; an unpaired surrogate becomes U+FFFD.
// `srcUnits` -1 converts up to and including the zero unit. With `dstBytes` 0
// nothing is written and the result is the bytes needed; otherwise the bytes
// written, or 0 when they do not fit (`dst` may then hold a part). 0 as well for
// a null src, srcUnits 0 or below -1, a null dst with dstBytes > 0, another code
// page, or a character set iconv cannot open.
int wideCharToMultiByte(uint32_t codePage, const char16_t* src, int srcUnits, char* dst,
                        int dstBytes);

}  // namespace zelk::port
