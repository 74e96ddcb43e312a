/**
 * @file
 * Placeholder filling ("%1".."%9"), numbers to text and back, and "!{hex}"
 * escapes.
 *
 * Every function returning str_t* hands a new string to the caller, who
 * releases it with str_uninit; a null result means memory ran out (or, where
 * stated, a null argument). Templates and the strings given as values are
 * never changed. Lengths and widths are in bytes of UTF-8 text.
 *
 * Placeholders. A placeholder is "%" followed by one digit 1..9. "%10" is the
 * placeholder "%1" followed by "0"; "%" followed by anything else (a second
 * "%" included) is ordinary text, and the character after it starts nothing,
 * so "%%1" holds no placeholder; a "%" that ends the text is ordinary text.
 * Each call fills every occurrence of the lowest-numbered placeholder present
 * and leaves the others, so chained calls fill "%1", then "%2", and so on:
 *
 * @code{.c}
 *     str_t* t = str_from_cstr("%2 of %1");
 *     str_t* a = str_arg_int(t, 10, 0, 10, 0);    // "%2 of 10"
 *     str_t* b = str_arg_int(a, 3, 0, 10, 0);     // "3 of 10"
 * @endcode
 *
 * Integers. Digits are "0123456789abcdefghijklmnopqrstuvwxyz": lower case on
 * output, either case on input, bases 2..36. Text to integer accepts exactly
 * the signed range of the result type, in every base; there is no base prefix
 * ("0x1f" fails), and the only whitespace allowed, before and after the number,
 * is space, tab and line feed.
 *
 * Escapes. An escape is "!{" hex digits "}" and stands for the character with
 * that code point. str_collapse writes escapes and str_expand reads them back:
 * for any text and any set of ASCII separator bytes, str_expand(str_collapse(s))
 * gives the original text again. The form that str_collapse writes:
 *   - every byte of the separator set becomes "!{" + the byte as a signed 8-bit
 *     number in lower-case hex + "}": ',' gives "!{2c}", 0xC0 gives "!{-40}";
 *   - every "!" that a "{" follows in the original becomes "!{21}", so that no
 *     "!{" of the original is read as an escape;
 *   - every other byte is copied.
 *
 * A byte of 0x80 or more in the set cannot come back: its escape names no code
 * point and expands to "?".
 */
#ifndef ZELKUTIL_FLAT_STR_FORMAT_H
#define ZELKUTIL_FLAT_STR_FORMAT_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h>

ZELK_EXTERN_C_BEGIN

/* ---- Placeholders ---------------------------------------------------------- */

/**
 * Fills the lowest-numbered placeholder of a template with a value.
 *
 * Every occurrence of the template's lowest placeholder is replaced by the
 * padded value; a template without placeholder is copied (as str_dup copies
 * it).
 *
 * @param tmpl  the template; not changed
 * @param value the value's text; null counts as empty
 * @param width field width in bytes: a value shorter than |width| is padded
 *              with the fill character to |width| bytes, in front (right-
 *              aligned) for a positive width, behind (left-aligned) for a
 *              negative one; 0, or a width not above the value's length, adds
 *              nothing. The value is never cut.
 * @param fill  the fill character, taken as ASCII (a byte of 0x80 or more
 *              becomes "?"); 0 means a space
 * @return a new string; null for a null template, for a result too long for a
 *         string, or when memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the template and the value are
 * unchanged.
 */
ZELK_API str_t* str_arg_str(const str_t* tmpl, const str_t* value, int32_t width, char fill);

/**
 * Fills the lowest-numbered placeholder with one character: str_arg_str with
 * a one-character value.
 *
 * @param tmpl  the template; not changed
 * @param c     the character, taken as ASCII: a byte of 0x80 or more becomes
 *              "?", and 0 gives an empty value
 * @param width field width in bytes, as for str_arg_str
 * @param fill  the fill character, as for str_arg_str
 * @return as str_arg_str
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the template and the value are
 * unchanged.
 */
ZELK_API str_t* str_arg_char(const str_t* tmpl, char c, int32_t width, char fill);

/**
 * Fills the lowest-numbered placeholder with an integer: str_arg_str with the
 * text of str_from_int(value, base).
 *
 * @param tmpl  the template; not changed
 * @param value the number
 * @param width field width in bytes, as for str_arg_str
 * @param base  2..36; any other base means 10
 * @param fill  the fill character, as for str_arg_str
 * @return as str_arg_str
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the template and the value are
 * unchanged.
 */
ZELK_API str_t* str_arg_int(const str_t* tmpl, int32_t value, int32_t width, int32_t base, char fill);

/**
 * Fills the lowest-numbered placeholder with an integer: str_arg_int under its
 * other name (long is 32 bits here).
 *
 * @param tmpl  the template; not changed
 * @param value the number
 * @param width field width in bytes, as for str_arg_str
 * @param base  2..36; any other base means 10
 * @param fill  the fill character, as for str_arg_str
 * @return as str_arg_str
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the template and the value are
 * unchanged.
 */
ZELK_API str_t* str_arg_long(const str_t* tmpl, int32_t value, int32_t width, int32_t base, char fill);

/**
 * Fills the lowest-numbered placeholder with a number: str_arg_str with the
 * text of str_from_float(value, format, precision).
 *
 * @param tmpl      the template; not changed
 * @param value     the number
 * @param width     field width in bytes, as for str_arg_str
 * @param format    the format letter, as for str_from_double
 * @param precision the precision, as for str_from_double
 * @param fill      the fill character, as for str_arg_str
 * @return as str_arg_str
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the template and the value are
 * unchanged.
 */
ZELK_API str_t* str_arg_float(const str_t* tmpl, float value, int32_t width, char format,
                              int32_t precision, char fill);

/**
 * Fills the lowest-numbered placeholder with a number: str_arg_str with the
 * text of str_from_double(value, format, precision).
 *
 * @param tmpl      the template; not changed
 * @param value     the number
 * @param width     field width in bytes, as for str_arg_str
 * @param format    the format letter, as for str_from_double
 * @param precision the precision, as for str_from_double
 * @param fill      the fill character, as for str_arg_str
 * @return as str_arg_str
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated; the template and the value are
 * unchanged.
 */
ZELK_API str_t* str_arg_double(const str_t* tmpl, double value, int32_t width, char format,
                               int32_t precision, char fill);

/* ---- Numbers to text -------------------------------------------------------- */

/**
 * Writes an integer in a base: str_from_huge of the value sign-extended to
 * 64 bits.
 *
 * @param value the number
 * @param base  2..36; any other base means 10
 * @return as str_from_huge
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_int(int32_t value, int32_t base);

/**
 * Writes an integer in a base: str_from_huge of the value sign-extended to
 * 64 bits.
 *
 * @param value the number
 * @param base  2..36; any other base means 10
 * @return as str_from_huge
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_long(int32_t value, int32_t base);

/**
 * Writes an integer in a base.
 *
 * @param value any signed 64-bit value, the most negative one included
 * @param base  2..36; any other base means 10
 * @return a new string of lower-case digits, with a leading "-" for a negative
 *         value and no prefix ("ff" for 255 in base 16, "-1" for -1); null
 *         when memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_huge(int64_t value, int32_t base);

/**
 * Writes a floating-point value: str_from_double of the value widened to
 * double.
 *
 * @param value     the number
 * @param format    the format letter, as for str_from_double
 * @param precision the precision, as for str_from_double
 * @return as str_from_double
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_float(float value, char format, int32_t precision);

/**
 * Writes a floating-point value as printf does with the format
 * "%" ["." precision] "l" format.
 *
 * The decimal point is that of the current C locale (LC_NUMERIC).
 *
 * @param value     the number
 * @param format    one of f F e E g G; any other letter means f
 * @param precision digits as printf's precision; negative means printf's
 *                  default (no precision given); above 99 means 99
 * @return a new string, "3.14" for (3.14159, 'f', 2) and "0.5" for (0.5, 'g',
 *         -1); null when memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_double(double value, char format, int32_t precision);

/* ---- Escapes ------------------------------------------------------------------- */

/**
 * Replaces, in place, every escape "!{" hex "}" by the character it names.
 *
 * The form of escapes is described at the top of this file. The body is read
 * as str_to_long reads it in base 16 (so space, tab and line feed are allowed
 * around the digits, and a sign before them). A value that is no code point
 * (negative, or above 0x10FFFF) gives "?"; a surrogate value (D800..DFFF) is
 * written as its three-byte sequence. A body that is not such a number, or
 * that names the character 0 (which a text cannot hold), is left as written.
 * Spans are found as str_find_span finds them: the first "}" and the last "!{"
 * before it; the text after a "}" is read on from there, so an expanded
 * character never starts an escape. A null-state string stays null, an empty
 * one empty.
 *
 * @param s the string, changed in place; its buffer is replaced by one of
 *          exactly the size needed
 * @return 1 on success; 0 for a null `s` or when memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged.
 */
ZELK_API int32_t str_expand(str_t* s);

/**
 * Writes, in place, every byte of a separator set as an escape, and every "!"
 * that a "{" follows as "!{21}", so that str_expand gives the text back.
 *
 * The form is described at the top of this file. Each separator byte is
 * written on its own, so a run of separators comes back whole.
 *
 * @param s          the string, changed in place; its buffer is replaced by one
 *                   of exactly the size needed. A null-state string stays null.
 * @param separators the separator set: each byte of its text is a separator
 *                   (null or empty: no separators, only "!{" is escaped)
 * @return 1 on success; 0 for a null `s` or when memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged.
 */
ZELK_API int32_t str_collapse(str_t* s, const str_t* separators);

/* ---- Text to numbers (flag may be null) ------------------------------------------ */

/**
 * Reads the whole text as a signed 64-bit integer.
 *
 * The text is optional space, tab or line feed; an optional "+" or "-"; one or
 * more digits of the base; optional space, tab or line feed; nothing else.
 * Every value from -9223372036854775808 to 9223372036854775807 is accepted,
 * in every base; anything beyond fails.
 *
 * @param s    the text; null fails
 * @param flag if not null, receives 1 on success and 0 on failure
 * @param base 2..36; any other base fails
 * @return the value, or 0 on failure
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged and the result is 0, which a text of 0 also
 * gives: only the flag tells them apart.
 */
ZELK_API int64_t str_to_huge(const str_t* s, int32_t* flag, int32_t base);

/**
 * Reads the whole text as a signed 32-bit integer: str_to_huge limited to
 * -2147483648..2147483647, where a value outside fails.
 *
 * @param s    the text; null fails
 * @param flag if not null, receives 1 on success and 0 on failure
 * @param base 2..36; any other base fails
 * @return the value, or 0 on failure
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged and the result is 0, which a text of 0 also
 * gives: only the flag tells them apart.
 */
ZELK_API int32_t str_to_int(const str_t* s, int32_t* flag, int32_t base);

/**
 * Reads the whole text as a signed 32-bit integer: str_to_int under its other
 * name (long is 32 bits here).
 *
 * @param s    the text; null fails
 * @param flag if not null, receives 1 on success and 0 on failure
 * @param base 2..36; any other base fails
 * @return the value, or 0 on failure
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged and the result is 0, which a text of 0 also
 * gives: only the flag tells them apart.
 */
ZELK_API int32_t str_to_long(const str_t* s, int32_t* flag, int32_t base);

/**
 * Reads the text with the C library's strtod.
 *
 * strtod skips leading whitespace itself; anything left after the number,
 * trailing whitespace included, makes the flag 0. The decimal point is that
 * of the current C locale (LC_NUMERIC).
 *
 * @param s    the text
 * @param flag if not null, receives 1 when the text is not empty and strtod
 *             read all of it, else 0
 * @return strtod's value (also when the flag is 0: "1.5 " gives 1.5); 0.0 for
 *         a null pointer, a null-state or an empty string
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged; only the flag tells a failure, since the
 * result is strtod's value either way.
 */
ZELK_API double str_to_double(const str_t* s, int32_t* flag);

/**
 * Reads the text as str_to_double does, narrowed to float.
 *
 * A finite value beyond the float range gives the infinity of its sign.
 *
 * @param s    the text
 * @param flag as for str_to_double
 * @return the value, narrowed
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged; only the flag tells a failure, since the
 * result is strtod's value either way.
 */
ZELK_API float str_to_float(const str_t* s, int32_t* flag);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_STR_FORMAT_H */
