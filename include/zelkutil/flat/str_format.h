/*
 * str_format.h - placeholder filling ("%1".."%9"), numbers to text and back,
 * and "!{hex}" escapes.
 *
 * Every function returning str_t* hands a new string to the caller
 * (str_uninit); templates are never changed.
 */
#ifndef ZELKUTIL_FLAT_STR_FORMAT_H
#define ZELKUTIL_FLAT_STR_FORMAT_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h>

ZELK_EXTERN_C_BEGIN

/* ---- Placeholders ---------------------------------------------------------- */
ZELK_API str_t* str_arg_str(const str_t* tmpl, const str_t* value, int32_t width, char fill);
ZELK_API str_t* str_arg_char(const str_t* tmpl, char c, int32_t width, char fill);
ZELK_API str_t* str_arg_int(const str_t* tmpl, int32_t value, int32_t width, int32_t base, char fill);
ZELK_API str_t* str_arg_long(const str_t* tmpl, int32_t value, int32_t width, int32_t base, char fill);
ZELK_API str_t* str_arg_float(const str_t* tmpl, float value, int32_t width, char format,
                              int32_t precision, char fill);
ZELK_API str_t* str_arg_double(const str_t* tmpl, double value, int32_t width, char format,
                               int32_t precision, char fill);

/* ---- Numbers to text -------------------------------------------------------- */
ZELK_API str_t* str_from_int(int32_t value, int32_t base);
ZELK_API str_t* str_from_long(int32_t value, int32_t base);
ZELK_API str_t* str_from_huge(int64_t value, int32_t base);
ZELK_API str_t* str_from_float(float value, char format, int32_t precision);
ZELK_API str_t* str_from_double(double value, char format, int32_t precision);

/* ---- Escapes ------------------------------------------------------------------- */
ZELK_API int32_t str_expand(str_t* s);
ZELK_API int32_t str_collapse(str_t* s, const str_t* separators);

/* ---- Text to numbers (flag may be null) ------------------------------------------ */
ZELK_API int64_t str_to_huge(const str_t* s, int32_t* flag, int32_t base);
ZELK_API int32_t str_to_int(const str_t* s, int32_t* flag, int32_t base);
ZELK_API int32_t str_to_long(const str_t* s, int32_t* flag, int32_t base);
ZELK_API double str_to_double(const str_t* s, int32_t* flag);
ZELK_API float str_to_float(const str_t* s, int32_t* flag);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_STR_FORMAT_H */
