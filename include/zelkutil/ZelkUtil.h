/**
 * @file ZelkUtil.h
 * The product environment of zelkutil: the custom environment file, the
 * product's file locations, locales, interop conversions and the version
 * exports.
 *
 * Custom environment. One XML file, named by VELTRANE_ZELK_THINCLIENT_ENV (first)
 * or VELTRANE_ZELK_CUSTOM_ENV, can relocate every product directory. It is read
 * once per process, at the first call that needs it, by a reader that accepts
 * only a regular file of at most 16 MiB, well-formed UTF-8 (or a declared legacy
 * encoding), no NUL byte and at most 256 nested elements; anything else counts
 * as not well-formed. A setting is the text of a STRING element:
 *
 * @code{.xml}
 *   <ZELKCUSTOMENV>
 *     <PLATFORM OS="Windows">
 *       <KEY ID="ZELK_COMMON_BIN_LOCATION"><STRING>$ROOT\bin</STRING></KEY>
 *     </PLATFORM>
 *   </ZELKCUSTOMENV>
 * @endcode
 *
 * A key without a STRING or with an empty one counts as missing. In a value,
 * `$NAME` runs to the next backslash or the end of the value. A variable that is
 * set replaces its reference; one that is not set stays as written, and
 * "Environment variable NAME cannot be found" is printed on standard output. A
 * variable that is set but cannot be read (memory runs out, or its value is
 * not UTF-8) is neither: the whole setting is then empty, as when memory runs
 * out, and nothing is printed. The text a variable brings in is scanned again, from its
 * second character; a `$` at the end stays. Values of a document in a legacy encoding
 * are handed on byte for byte.
 *
 * Locations. Without a custom environment the directories are built from these
 * parts:
 *  - CS: the common-files folder (the registry's CommonFilesDir, else the
 *    platform's folder) plus `\Veltrane Shared\Zelk\`;
 *  - PD: the common application-data folder plus `\Veltrane\Zelk\`;
 *  - LA: the local application-data folder plus `\Veltrane\Zelk\`;
 *  - R: the release folder, `R10`.
 *
 * The platform's folders come in drive form (`C:\opt`); a location whose folder
 * cannot be found is empty.
 *
 * Locales are named language_COUNTRY ("de_DE"); their directories
 * language-COUNTRY ("de-DE"). The supported ones are cs_CZ, de_DE, en_US,
 * es_ES, fr_FR, hu_HU, it_IT, ja_JP, ko_KR, pl_PL, pt_BR, pt_PT, ru_RU, zh_CN and
 * zh_TW. The platform's locales are listed once, when the library is loaded; a
 * locale that cannot be recorded then (memory) counts as unknown.
 *
 * Memory. Every answer that is a TStr is whole or empty: when memory runs out
 * the result is an empty string, never a shortened one.
 *
 * Threads. The one-time read of the custom environment file is not guarded: the
 * first call that reads it must not race with another. setCustomEnvPathVars
 * changes the process environment, which every other call here reads: no
 * other thread may read or change the environment while it runs. Everything
 * else only reads shared state.
 */
#ifndef ZELKUTIL_ZELKUTIL_ENV_H
#define ZELKUTIL_ZELKUTIL_ENV_H

#include <stdint.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelk_export.h>

/*
 * The enumerations are 32 bits wide, so every int32_t value may be passed; the
 * functions give an empty answer for values they do not list.
 */

/** The outcome of reading the custom environment file. */
enum zelkUTILSTATUS : int32_t {
  zelkUTIL_SUCCESS = 0,              /**< a file was named, read and parsed; in force */
  zelkUTIL_NO_CUSTOM_ENV = 1,        /**< neither variable is set */
  zelkUTIL_THINCLIENT_ENV_ERROR = 2, /**< the thin-client variable's file failed */
  zelkUTIL_CUSTOM_ENV_ERROR = 3      /**< the general variable's file failed */
};

/**
 * The kinds of product location of ZelkUtil::getZelkFileLocation.
 *
 * The comment of each kind gives its default (see the parts in the file
 * comment); its key in the custom environment is its name plus `_LOCATION`
 * (`ZELK_COMMON_BIN_LOCATION`).
 */
enum ZelkFileType : int32_t {
  ZELK_COMMON_BIN = 0,            /**< shared binaries: CS, then `R10\` */
  ZELK_COMMON_LIB = 1,            /**< shared libraries: the same directory */
  ZELK_COMMON_LOCALIZED_DATA = 2, /**< CS, `R10\`, then any locale directory and `\` */
  ZELK_COMMON_DATA = 3,           /**< PD, then `R10\` */
  ZELK_LOG_FILE = 4,              /**< PD, then `R10\` */
  ZELK_ERROR_TABLE = 5,           /**< PD, then `R10\` */
  ZELK_ASR_FILE = 6,              /**< PD, then `ASR\` */
  ZELK_PIT_FILE = 7,              /**< PD */
  ZELK_CASCADE_FILE = 8,          /**< PD */
  ZELK_WEBDEPOT_FILE = 9,         /**< as ZELK_COMMON_LOCALIZED_DATA */
  ZELK_USER_SETTINGS_FILE = 10    /**< LA, the local user data directory */
};

/** The application-level overrides of ZelkUtil::getZelkAPIFileLocationOverride. */
enum ZelkAPIFileType : int32_t {
  ZELK_APPLICATION_RESOURCE = 0, /**< key ZELK_APPLICATION_ZELK_RESOURCE_LOCATION */
  ZELK_APPLICATION_ERROR_LOG = 1 /**< key ZELK_APPLICATION_ERROR_LOG_FILE */
};

/** Interop text: UTF-16 units in machine order and a count of them. */
struct zelkSTRING {
  char16_t* pText; /**< the text; null or zero-terminated when nLength is -1 */
  int32_t nLength; /**< units to use; -1: up to the first zero unit; 0: empty */
};

namespace ZelkUtil {

/**
 * Whether a custom environment file is in force.
 *
 * Reads the file on the first call of the process (see loadCustomEnvSettings).
 *
 * @return true when a file was named, read and parsed; false otherwise
 *
 * Ownership: nothing changes hands.
 * After a failure: false, as when no variable is set; loadCustomEnvSettings
 * tells the two apart.
 */
ZELK_API bool hasCustomSettings();

/**
 * The outcome of reading the custom environment file.
 *
 * The first call of the process (or of hasCustomSettings, or of a location
 * lookup) looks up VELTRANE_ZELK_THINCLIENT_ENV; only when it is unset,
 * VELTRANE_ZELK_CUSTOM_ENV. A variable set to an empty value counts as set and
 * names no file. The file it names is read once; later changes of the
 * variables or of the file have no effect, and later calls return the same
 * outcome.
 *
 * @return zelkUTIL_SUCCESS when a file is in force; zelkUTIL_NO_CUSTOM_ENV when
 *         neither variable is set; zelkUTIL_THINCLIENT_ENV_ERROR or
 *         zelkUTIL_CUSTOM_ENV_ERROR (after the variable that named it) when
 *         the named file is missing, not a regular file, larger than 16 MiB or
 *         not well-formed, or a read fails or memory runs out while it is read,
 *         or the variable itself cannot be read
 *
 * Ownership: nothing changes hands.
 * After a failure: no custom environment is in force, for the rest of the
 * process; the defaults apply. The general variable is not tried after the
 * thin-client one failed. A variable that cannot be read (memory runs out, or
 * its value is not UTF-8) never counts as unset: when the thin-client variable
 * cannot be looked up the outcome is zelkUTIL_THINCLIENT_ENV_ERROR, whether or
 * not it is set, and the general variable is not looked up; when the general
 * one cannot, zelkUTIL_CUSTOM_ENV_ERROR.
 */
ZELK_API zelkUTILSTATUS loadCustomEnvSettings();

/**
 * Whether the document in force came from the thin-client variable.
 *
 * Does not read the file: false until another call has read it.
 *
 * @return true only after a successful read of the thin-client file
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API bool isThinClient();

/**
 * The directory where files of one kind live.
 *
 * With a custom environment in force, the value of the kind's key (with
 * `$NAME` references expanded), ending in a separator (`/` if the value holds
 * one, else `\`; added when missing), then, for the localized kinds and a
 * locale that is not empty, the locale directory and a separator; a key the
 * file lacks gives an empty string. Otherwise the built-in default of the kind
 * (see ZelkFileType).
 *
 * @param kind    the kind of location; other values give an empty string
 * @param locale  a locale name, used by ZELK_COMMON_LOCALIZED_DATA and
 *                ZELK_WEBDEPOT_FILE only; empty: no locale directory; a name
 *                that names no supported locale (getZelkInternalLocale) gives
 *                the directory of the user's default locale
 * @return the directory, ending in a separator; empty when it cannot be found
 *         or memory runs out
 *
 * Ownership: the result is a new string.
 * After a failure: the result is empty, as for a location that cannot be
 * found; nothing tells the two apart.
 */
ZELK_API TStr getZelkFileLocation(ZelkFileType kind, const TStr& locale);

/**
 * An application-level location that only a custom environment can supply.
 *
 * @param kind     the override asked for; other values give an empty string
 * @param ignored  has no effect
 * @return the custom value with references expanded and no separator added;
 *         empty without a custom environment, without the key or when memory
 *         runs out
 *
 * Ownership: the result is a new string.
 * After a failure: the result is empty, as for a missing key; nothing tells
 * the two apart.
 */
ZELK_API TStr getZelkAPIFileLocationOverride(ZelkAPIFileType kind, const TStr& ignored);

/**
 * The current user's local data directory: the local application-data folder
 * plus `\Veltrane\Zelk\` (LA).
 *
 * Asks the platform's known-folder lookup first, its older folder lookup when
 * that lookup is missing or fails. A custom environment has no effect here.
 *
 * @return the directory in drive form; empty when the folder cannot be found
 *         or memory runs out
 *
 * Ownership: the result is a new string.
 * After a failure: the result is empty, as for a folder that cannot be found;
 * nothing tells the two apart.
 */
ZELK_API TStr getZelkLocalUserDataLocation();

/**
 * Puts the shared-library directory on PATH when it differs from the binaries
 * directory.
 *
 * Reads the custom environment file if no call has read it. Only a custom
 * environment can set the two directories apart; they are compared without a
 * trailing backslash, ASCII letter case ignored. The library directory
 * (without its trailing backslash) is appended after a ";" unless PATH
 * already holds its text (ASCII letter case ignored) followed by the end of
 * PATH, a ";" or a backslash and a ";"; with PATH unset or empty, PATH
 * becomes the library directory. PATH is read and written as UTF-16: a PATH
 * that is not UTF-8 has no exact UTF-16 form and is left as it is.
 *
 * Ownership: nothing changes hands; PATH belongs to the process environment.
 * After a failure (memory, a key the file lacks, a PATH that is not UTF-8 or
 * cannot be read or set): PATH is unchanged; nothing tells that case.
 */
ZELK_API void setCustomEnvPathVars();

/**
 * The current user's default locale in language_COUNTRY form.
 *
 * Read anew on each call from the platform's user default (here LC_ALL,
 * LC_MESSAGES or LANG, the first that is set and not empty). The name need not
 * be a supported one.
 *
 * @return the locale name; "en_US" when the platform's default is unknown or
 *         cannot be named; never empty unless memory runs out
 *
 * Ownership: the result is a new string.
 * After a failure: when memory runs out the result is empty.
 */
ZELK_API TStr getZelkDefaultLocale();

/**
 * A supported locale name for what a caller or the system supplies.
 *
 * A five-byte "ll-CC" or "ll_CC" of ASCII letters in any letter case is
 * normalised to "ll_CC"; a three-letter abbreviation in any letter case (DEU)
 * gives its locale's name ("en_US" for an unknown one). A supported result is
 * returned. Otherwise, with `useDefault`, the user's default locale (which need
 * not be supported); else the normalised name or the abbreviation's locale
 * name, and an empty string for any other text.
 *
 * @param locale      the name to normalise; may be empty
 * @param useDefault  whether to fall back to the user's default locale
 * @return the locale name, or an empty string as described or when memory
 *         runs out
 *
 * Ownership: the result is a new string.
 * After a failure: when memory runs out the result is empty; without
 * `useDefault` nothing tells that from a name that cannot be normalised.
 */
ZELK_API TStr getZelkInternalLocale(const TStr& locale, bool useDefault);

/**
 * The directory name of a locale: language-COUNTRY ("de-DE").
 *
 * The name getZelkInternalLocale gives with `useDefault`, its first two and its
 * last two characters joined by "-".
 *
 * @param locale  a locale name as getZelkInternalLocale takes it; the user's
 *                default is used when it names no supported locale (an empty
 *                one included)
 * @return the directory name; empty only when memory runs out
 *
 * Ownership: the result is a new string.
 * After a failure: when memory runs out the result is empty.
 */
ZELK_API TStr getZelkLocaleDir(const TStr& locale);

/**
 * Copies interop text into a string.
 *
 * Unless the record is null, `out` is first set to an empty string. With
 * nLength -1 the units counted by getNumChars are read: at most 1048576, so a
 * text of more than 1048575 units is cut to its first 1048576. With nLength
 * above 0, that many units, or fewer when a zero unit ends the text.
 * A leading U+FEFF is taken as a byte-order mark and dropped; a leading U+FFFE
 * as a mark of the other byte order, which the rest is then read in.
 *
 * @param in   the record; null is refused; nLength below -1 is invalid
 * @param out  receives the text (decoded as UTF-16; a zero unit ends it)
 * @return true when `out` was set (to an empty string for nLength 0, or for
 *         nLength -1 with a null or empty text); false for a null record, an
 *         invalid length, nLength above 0 with a null pText, text that does not
 *         decode (an unpaired surrogate, also one cut off by the count) or when
 *         memory runs out
 *
 * Ownership: `in` and its text stay the caller's; the text is copied.
 * After a failure: a null record leaves `out` untouched; otherwise `out` holds
 * no text (empty, or null when memory ran out for the empty string too), never
 * a part of the text.
 */
ZELK_API bool zelkSTRINGToTStr(const zelkSTRING* in, TStr& out);

/**
 * Fills an interop record with the UTF-16 form of a string.
 *
 * The units are little-endian, the machine order of the targets. A string
 * without text gives a block holding only the zero unit. Text that is not
 * well-formed UTF-8 is not refused: it is converted as TStr::utf16le_alloc
 * converts it, and may come out altered or shortened.
 *
 * @param in               the text
 * @param rec              the record to fill; null is refused
 * @param bNullTerminated  store -1 as the length instead of the unit count
 * @return true when the record was filled; false for a null record or when
 *         memory runs out for a string that holds text or an empty buffer
 *
 * Ownership: rec->pText is a new block from memory_allocate (the text and a
 * zero unit), which the receiver frees with memory_free. Whatever the record
 * held before is overwritten, not freed.
 * After a failure: a null record is untouched. When memory runs out for a
 * string that holds a buffer (even an empty one), the result is false and the
 * record holds a null pText and length 0. When memory runs out for a string
 * without handle or in the null state, the answer is still no text: the result
 * is true with a null pText and length 0 (also with `bNullTerminated`).
 */
ZELK_API bool TStrTozelkSTRING(const TStr& in, zelkSTRING* rec, bool bNullTerminated);

/**
 * Counts UTF-16 units up to and including the first zero unit.
 *
 * Reads no more than 1048576 units: a text with no zero unit among them gives
 * 1048576, its zero unit not counted.
 *
 * @param p  the text; may be null
 * @return the count, at most 1048576; 0 for a null pointer or an empty text
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int getNumChars(const char16_t* p);

/**
 * The size in bytes of a UTF-16 text.
 *
 * A count above 0 is not checked against the text. A count above 1073741823
 * gives a size that does not fit the int result: the result is then 0.
 *
 * @param p      the text; may be null
 * @param count  units; -1: the units counted by getNumChars
 * @return 2 * count (or 2 * getNumChars(p)); 0 for a null or empty text, a
 *         count of 0, a count below -1 or a count above 1073741823
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int getNumBytes(const char16_t* p, int count);

/**
 * Converts a string into the ANSI code page (the process locale's character
 * set here), terminator included.
 *
 * Query with a null `out` for the size, allocate it, then call again with the
 * buffer and that size. Characters the code page lacks become "?". The text is
 * first converted to UTF-16 as TStr::toUtf16LE converts it: text that is not
 * well-formed UTF-8 is not refused, and may come out altered or shortened.
 *
 * @param in    the text; an empty or null text is refused
 * @param out   the buffer, or null for the size query
 * @param size  in: the capacity of `out` in bytes; out: the bytes needed (query)
 *              or written, terminator included; 0 when `out` is too small or
 *              the conversion fails
 * @return false for an empty text, memory running out, a capacity of 0 or
 *         less, or a failed size query (size 0); true otherwise, also when
 *         `out` was too small or the conversion failed (size 0)
 *
 * Ownership: nothing changes hands; `in`'s encoded view becomes its UTF-16LE
 * one, so a view pointer of another encoding from `in` is invalid afterwards.
 * After a failure: `size` is 0. With true and size 0, `out` may hold a part of
 * the text, unterminated.
 */
ZELK_API bool makeMultiByteString(const TStr& in, char* out, int& size);

}  // namespace ZelkUtil

ZELK_EXTERN_C_BEGIN

/**
 * The library's version, "10.0.34.0".
 *
 * @return the text, in static storage
 *
 * Ownership: the text belongs to the library; never free it.
 * After a failure: cannot fail.
 */
ZELK_API const char* zelkUtilVersionString(void);

/**
 * The version modifier, "a".
 *
 * @return the text, in static storage
 *
 * Ownership: the text belongs to the library; never free it.
 * After a failure: cannot fail.
 */
ZELK_API const char* zelkUtilVersionModifierString(void);

/**
 * The framework version, "10a".
 *
 * @return the text, in static storage
 *
 * Ownership: the text belongs to the library; never free it.
 * After a failure: cannot fail.
 */
ZELK_API const char* zelkUtilFrameworkVersionString(void);

/**
 * The build information: one newline.
 *
 * @return the text, in static storage
 *
 * Ownership: the text belongs to the library; never free it.
 * After a failure: cannot fail.
 */
ZELK_API const char* zelkUtilBuildInformation(void);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_ZELKUTIL_ENV_H */
