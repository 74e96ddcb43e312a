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
 * as not well-formed.
 *
 * Locations. Without a custom environment the directories are built from the
 * common-files, common application-data and local application-data folders of
 * the platform, the product folders and the release folder (R10).
 *
 * Locales are named language_COUNTRY ("de_DE"); their directories
 * language-COUNTRY ("de-DE").
 *
 * Threads. The one-time read of the custom environment file is not guarded: the
 * first call that reads it must not race with another. Everything else only
 * reads shared state.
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

/** The kinds of product location of ZelkUtil::getZelkFileLocation. */
enum ZelkFileType : int32_t {
  ZELK_COMMON_BIN = 0,            /**< shared binaries: CS + R + "\" */
  ZELK_COMMON_LIB = 1,            /**< shared libraries: the same directory */
  ZELK_COMMON_LOCALIZED_DATA = 2, /**< CS + R + "\" + locale directory + "\" */
  ZELK_COMMON_DATA = 3,           /**< PD + R + "\" */
  ZELK_LOG_FILE = 4,              /**< PD + R + "\" */
  ZELK_ERROR_TABLE = 5,           /**< PD + R + "\" */
  ZELK_ASR_FILE = 6,              /**< PD + "ASR\" */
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
 */
ZELK_API bool hasCustomSettings();

/**
 * The outcome of reading the custom environment file.
 *
 * The first call of the process (or of hasCustomSettings, or of a location
 * lookup) looks up VELTRANE_ZELK_THINCLIENT_ENV; only when it is unset,
 * VELTRANE_ZELK_CUSTOM_ENV. The file it names is read once; later changes of
 * the variables or of the file have no effect.
 *
 * @return zelkUTIL_SUCCESS when a file is in force; zelkUTIL_NO_CUSTOM_ENV when
 *         neither variable is set; zelkUTIL_THINCLIENT_ENV_ERROR or
 *         zelkUTIL_CUSTOM_ENV_ERROR when the named file is missing, not a
 *         regular file, larger than 16 MiB or not well-formed
 *
 * After a failure: no custom environment is in force; the defaults apply.
 */
ZELK_API zelkUTILSTATUS loadCustomEnvSettings();

/**
 * Whether the document in force came from the thin-client variable.
 *
 * Does not read the file: false until another call has read it.
 *
 * @return true only after a successful read of the thin-client file
 */
ZELK_API bool isThinClient();

/**
 * The directory where files of one kind live.
 *
 * With a custom environment in force, the value of the kind's key (with $NAME
 * references expanded) plus a separator ("/" if the value holds one, else "\")
 * and, for the localized kinds, the locale directory and a separator; a key the
 * file lacks gives an empty string. Otherwise the built-in default of the kind.
 *
 * @param kind    the kind of location; other values give an empty string
 * @param locale  a locale name, used by ZELK_COMMON_LOCALIZED_DATA and
 *                ZELK_WEBDEPOT_FILE only; may be empty
 * @return the directory in drive form, normally ending in a separator; empty
 *         when it cannot be found or memory runs out
 *
 * Ownership: the result is a new string.
 */
ZELK_API TStr getZelkFileLocation(ZelkFileType kind, const TStr& locale);

/**
 * An application-level location that only a custom environment can supply.
 *
 * @param kind     the override asked for; other values give an empty string
 * @param ignored  has no effect
 * @return the custom value with references expanded and no separator added;
 *         empty without a custom environment or without the key
 *
 * Ownership: the result is a new string.
 */
ZELK_API TStr getZelkAPIFileLocationOverride(ZelkAPIFileType kind, const TStr& ignored);

/**
 * The current user's local data directory: the local application-data folder
 * plus "\Veltrane\Zelk\".
 *
 * @return the directory; empty when the folder cannot be found
 *
 * Ownership: the result is a new string.
 */
ZELK_API TStr getZelkLocalUserDataLocation();

/**
 * Puts the shared-library directory on PATH when it differs from the binaries
 * directory.
 *
 * Only a custom environment can set the two apart. The library directory
 * (without its trailing backslash) is appended after a ";" unless PATH already
 * holds it as a whole entry (letter case ignored); with PATH unset, PATH becomes
 * the library directory.
 *
 * After a failure (memory, an unset key): PATH is unchanged.
 */
ZELK_API void setCustomEnvPathVars();

/**
 * The current user's default locale in language_COUNTRY form.
 *
 * Read anew on each call from the platform's user default.
 *
 * @return the locale name; "en_US" when it cannot be named; never empty unless
 *         memory runs out
 *
 * Ownership: the result is a new string.
 */
ZELK_API TStr getZelkDefaultLocale();

/**
 * A supported locale name for what a caller or the system supplies.
 *
 * A five-byte "ll-CC" or "ll_CC" in any letter case is normalised to "ll_CC";
 * a three-letter abbreviation (DEU) gives its locale's name ("en_US" for an
 * unknown one). A supported result is returned; otherwise the default locale
 * with `useDefault`, else the normalised form or an empty string.
 *
 * @param locale      the name to normalise; may be empty
 * @param useDefault  whether to fall back to the user's default locale
 * @return the locale name, or an empty string as described
 *
 * Ownership: the result is a new string.
 */
ZELK_API TStr getZelkInternalLocale(const TStr& locale, bool useDefault);

/**
 * The directory name of a locale: language-COUNTRY ("de-DE").
 *
 * @param locale  a locale name as getZelkInternalLocale takes it; the user's
 *                default is used when it names no supported locale
 * @return the directory name; empty when no locale could be named
 *
 * Ownership: the result is a new string.
 */
ZELK_API TStr getZelkLocaleDir(const TStr& locale);

/**
 * Copies interop text into a string.
 *
 * @param in   the record; null is refused; nLength below -1 is invalid
 * @param out  receives the text (decoded as UTF-16; a zero unit ends it)
 * @return true when `out` was set; false for a null record (`out` untouched) or
 *         an invalid length (`out` left empty)
 *
 * Ownership: `in` stays the caller's; the text is copied.
 */
ZELK_API bool zelkSTRINGToTStr(const zelkSTRING* in, TStr& out);

/**
 * Fills an interop record with the UTF-16 form of a string.
 *
 * @param in               the text
 * @param rec              the record to fill; null is refused
 * @param bNullTerminated  store -1 as the length instead of the unit count
 * @return true when the record was filled; false for a null record
 *
 * Ownership: rec->pText is a new block from memory_allocate (the text and a
 * zero unit; null for a string without text), which the receiver frees with
 * memory_free.
 * After a failure: a null record is untouched. When memory runs out for a
 * string that holds a buffer (even an empty one), the result is false and the
 * record holds a null pText and length 0.
 */
ZELK_API bool TStrTozelkSTRING(const TStr& in, zelkSTRING* rec, bool bNullTerminated);

/**
 * Counts UTF-16 units up to and including the first zero unit.
 *
 * @param p  the text; may be null
 * @return the count, at most 1048576; 0 for a null pointer or an empty text
 */
ZELK_API int getNumChars(const char16_t* p);

/**
 * The size in bytes of a UTF-16 text.
 *
 * @param p      the text; may be null
 * @param count  units; -1: the units counted by getNumChars
 * @return 2 * count (or 2 * getNumChars(p)); 0 for a null or empty text, a
 *         count of 0 or a count below -1
 */
ZELK_API int getNumBytes(const char16_t* p, int count);

/**
 * Converts a string into the ANSI code page (the process locale's character
 * set here), terminator included.
 *
 * Query with a null `out` for the size, allocate it, then call again with the
 * buffer and that size. Characters the code page lacks become "?".
 *
 * @param in    the text; an empty text is refused
 * @param out   the buffer, or null for the size query
 * @param size  in: the capacity of `out` in bytes; out: the bytes needed (query)
 *              or written, terminator included; 0 when `out` is too small
 * @return false for an empty text, a capacity of 0 or less, or a failed size
 *         query (size 0); true otherwise, also when `out` was too small
 */
ZELK_API bool makeMultiByteString(const TStr& in, char* out, int& size);

}  // namespace ZelkUtil

ZELK_EXTERN_C_BEGIN

/** The library's version, "10.0.34.0". @return static text; do not free */
ZELK_API const char* zelkUtilVersionString(void);
/** The version modifier, "a". @return static text; do not free */
ZELK_API const char* zelkUtilVersionModifierString(void);
/** The framework version, "10a". @return static text; do not free */
ZELK_API const char* zelkUtilFrameworkVersionString(void);
/** The build information: one newline. @return static text; do not free */
ZELK_API const char* zelkUtilBuildInformation(void);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_ZELKUTIL_ENV_H */
