/*
 * str_edit.h - comparing, copying, appending, searching, cutting, case folding,
 * trimming and rewriting str_t strings, and token lists.
 *
 * Units: a character index counts UTF-8 sequences; lengths and every position
 * a search returns are byte offsets from the start of the text. A separator set
 * is a str_t whose bytes are the separators (a set of bytes, not characters).
 * Functions returning str_t* hand a new string to the caller (str_uninit).
 */
#ifndef ZELKUTIL_FLAT_STR_EDIT_H
#define ZELKUTIL_FLAT_STR_EDIT_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h>

ZELK_EXTERN_C_BEGIN

/* ---- Comparison and copying ---------------------------------------------- */
ZELK_API int32_t str_cmp(const str_t* a, const str_t* b);
ZELK_API int32_t str_ascii_cmp(const str_t* a, const char* b);
ZELK_API int32_t str_utf8_cmp(const str_t* a, const char* b);
ZELK_API int32_t str_cpy(const str_t* src, str_t* dst);

/* ---- Appending ------------------------------------------------------------ */
ZELK_API int32_t str_cat(str_t* s, const str_t* other);
ZELK_API int32_t str_cat_utf8_limit(str_t* s, const char* text, int32_t count);
ZELK_API int32_t str_utf8_cat_limit(str_t* s, const char* text, int32_t limit);

/* ---- Searching and cutting ------------------------------------------------ */
ZELK_API int32_t str_find(const str_t* s, const str_t* what, int32_t from, int32_t caseSensitive);
ZELK_API int32_t str_utf8_find(const str_t* s, const char* pattern, int32_t from, int32_t caseSensitive);
ZELK_API int32_t str_find_span(const str_t* s, const str_t* open, const str_t* close,
                               int32_t* spanLength, int32_t from);
ZELK_API str_t* str_left(const str_t* s, int32_t count);
ZELK_API str_t* str_right(const str_t* s, int32_t count);
ZELK_API str_t* str_mid(const str_t* s, int32_t from, int32_t bytes);
ZELK_API char* str_truncate(str_t* s, int32_t count);

/* ---- Case, whitespace and rewriting --------------------------------------- */
ZELK_API char* str_upper(str_t* s);
ZELK_API char* str_lower(str_t* s);
ZELK_API int32_t str_strip_whitespace(str_t* s);
ZELK_API int32_t str_simplify_whitespace(str_t* s);
ZELK_API int32_t str_replace(str_t* s, const str_t* what, const str_t* with);
ZELK_API str_t* str_replace_all(const str_t* s, const str_t* separators, const str_t* with);
ZELK_API str_t* str_pad(const str_t* pattern, int32_t bytes);

/* ---- Token lists ------------------------------------------------------------ */
ZELK_API int32_t str_push(str_t* list, const str_t* item, const str_t* joiner);
ZELK_API int32_t str_unshift(str_t* list, const str_t* item, const str_t* joiner);
ZELK_API str_t* str_pop(str_t* list, const str_t* separators, int32_t* separatorOut);
ZELK_API str_t* str_pop_str(str_t* list, const str_t* separator);
ZELK_API str_t* str_shift(str_t* list, const str_t* separators, int32_t* separatorOut);
ZELK_API str_t* str_shift_str(str_t* list, const str_t* separator);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_STR_EDIT_H */
