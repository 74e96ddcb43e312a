/*
 * str.h - the string object and its six encodings.
 *
 * A str_t is a heap buffer that always holds zero-terminated UTF-8 text, plus
 * the buffer's capacity in bytes (terminator included). It is in one of three
 * states: null (buf is null), empty (buf starts with a zero byte) or holding
 * text. Lengths are never stored; every length is found by walking the text
 * from lead byte to lead byte (a stray continuation byte counts as a one-byte
 * character, and a walk never steps over a zero byte).
 *
 * Text comes in and goes out in six encodings (STR_ASCII .. STR_UTF32). A
 * character the target cannot represent is written as "?"; a source that cannot
 * be decoded (a cut-off sequence or unit, an unpaired surrogate) fails.
 *
 * Every str_t, and every block from an _alloc function, comes from
 * memory_allocate: release a str_t with str_uninit and a block with memory_free.
 */
#ifndef ZELKUTIL_FLAT_STR_H
#define ZELKUTIL_FLAT_STR_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>

ZELK_EXTERN_C_BEGIN

/* Encoding identifiers. Only 0..5 are valid. */
#define STR_ASCII   0 /* one byte per character, 7-bit; others become "?"      */
#define STR_UTF8    1 /* UTF-8                                                 */
#define STR_UTF16   2 /* UTF-16 with a byte-order mark; written in machine order */
#define STR_UTF16BE 3 /* UTF-16 big-endian, no mark                            */
#define STR_UTF16LE 4 /* UTF-16 little-endian, no mark                         */
#define STR_UTF32   5 /* 32-bit units in machine order                         */

/* The string record. Both fields belong to the string functions; read them,
 * but change them only through the str_ functions. */
typedef struct str_t {
  char* buf;        /* owned zero-terminated UTF-8 text, or null            */
  int32_t capacity; /* size of buf in bytes, terminator included; 0 if null  */
} str_t;

/* ---- Encodings ---------------------------------------------------------- */

/* Output size in bytes, terminator included, that converting `len` bytes of
 * `src` from encoding `from` to encoding `to` needs; 0 when the source cannot
 * be decoded, an encoding is outside 0..5, `len` is negative or `src` is null
 * with `len` above 0.
 *  - from == to: len + 1 (a copy), also for STR_UTF16 whose mark gives the
 *    other one's order.
 *  - to STR_ASCII: (L + 1) x the source's unit size, where L is the source's
 *    length function (read no further than `len`; for STR_UTF32, L = len).
 *  - else the target's terminator plus the width of every character up to and
 *    including a zero code point: a source that includes its terminator gets
 *    that slack. STR_UTF16 output always has room for its mark.
 * Example: "abc" with its terminator (len 4) to STR_UTF16LE needs 10. */
ZELK_API int32_t str_encoding_requires_bytes(const void* src, int32_t len, int32_t from, int32_t to);

/* Converts `len` bytes of `src` from `from` into at most `size` bytes of `dst`
 * in `to`. The conversion ends at the source's end or at a zero code point;
 * the target's terminator follows if it fits in `size`. Returns 1 on success,
 * 0 on failure (undecodable source, a character the target refuses, output
 * full before the source ends, an encoding outside 0..5, a negative length or
 * size, a null buffer with a length above 0); a failed conversion leaves a
 * partial, unterminated prefix in `dst`. With from == to min(size, len) bytes
 * are copied unchecked, terminated if room is left. */
ZELK_API int32_t str_encode(const void* src, int32_t len, int32_t from, void* dst, int32_t size, int32_t to);

/* Byte length of zero-terminated UTF-8 text, walked by lead bytes; 0 for null. */
ZELK_API int32_t str_utf8_len(const char* text);
/* Byte length of zero-terminated UTF-16 text, terminator and a leading mark
 * (FE FF or FF FE) excluded; 0 for null. The UTF-16 lengths are exact: 2 bytes
 * per unit, so a surrogate pair counts 4. */
ZELK_API int32_t str_utf16_len(const void* text);
/* Byte length of zero-terminated UTF-16 text without mark; 0 for null. */
ZELK_API int32_t str_utf16le_len(const void* text);
ZELK_API int32_t str_utf16be_len(const void* text);
/* Number of 32-bit units before the zero unit (units, not bytes); 0 for null. */
ZELK_API int32_t str_utf32_len(const void* text);

/* ---- Construction and destruction --------------------------------------- */

/* A new string in the null state; null if memory runs out. */
ZELK_API str_t* str_init(void);
/* A new string set from `len` bytes of `bytes` in `encoding` (see str_set). */
ZELK_API str_t* str_from(const void* bytes, int32_t len, int32_t encoding);
/* A new string from zero-terminated text taken as STR_ASCII (bytes of 0x80 or
 * more become "?"); a null pointer gives a null-state string. */
ZELK_API str_t* str_from_cstr(const char* text);
/* A new string from zero-terminated UTF-8 text; a null pointer gives a
 * null-state string. */
ZELK_API str_t* str_from_utf8(const char* text);
/* A copy whose capacity is one more than the original's; a copy of a
 * null-state string is empty. Null for null. */
ZELK_API str_t* str_dup(const str_t* s);
/* Frees the buffer and the object. Returns 0 for null, else non-zero. */
ZELK_API int32_t str_uninit(str_t* s);
/* Frees the buffer; the string becomes null. Returns 1, also for null. */
ZELK_API int32_t str_clear(str_t* s);

/* ---- Setting text -------------------------------------------------------- */

/* Replaces the text by `len` bytes of `bytes` converted from `encoding`. The
 * buffer grows to exactly the size needed and never shrinks; the source may
 * lie in the string's own buffer. An undecodable source (or a failed
 * allocation) leaves the string null. An encoding outside 0..5 leaves the
 * string unchanged. Returns 1 (0 for a null string pointer). */
ZELK_API int32_t str_set(str_t* s, const void* bytes, int32_t len, int32_t encoding);
/* str_set of zero-terminated UTF-8 text; a null text makes the string null. */
ZELK_API int32_t str_utf8_set(str_t* s, const char* text);
/* str_set of `len` bytes (-1: strlen) taken as STR_ASCII; a null text makes
 * the string null. */
ZELK_API int32_t str_ascii_set(str_t* s, const char* text, int32_t len);
/* Makes the buffer hold at least `n` bytes (resizing to n + 1 when the capacity
 * is below n, keeping the text) and returns it, writable. Null for a null-state
 * string that was not resized. */
ZELK_API char* str_buffer(str_t* s, int32_t n);

/* ---- Reading out --------------------------------------------------------- */

/* Writes the text in `encoding` to `out` (`size` bytes). Returns the bytes the
 * conversion needs (terminator included), or 0, writing nothing, when `size` is
 * below that or the encoding is invalid. */
ZELK_API int32_t str_get(const str_t* s, void* out, int32_t size, int32_t encoding);
/* Zero-terminated STR_ASCII text into `out`, whose size is in *size. Returns the
 * bytes needed without the extra terminator slot; when *size is too small,
 * stores the size needed in *size and returns 0. A null string writes one zero
 * byte and returns 0. */
ZELK_API int32_t str_cstr(const str_t* s, char* out, int32_t* size);
/* As str_cstr with the size by value (STR_ASCII, or STR_UTF8); returns `out`. */
ZELK_API char* str_cstrn(const str_t* s, char* out, int32_t size);
ZELK_API char* str_utf8_cstrn(const str_t* s, char* out, int32_t size);
/* A new block holding the text in the given encoding, terminated, of exactly
 * the size str_get reports; the caller frees it with memory_free. A null-state
 * string gives an empty text. Null for a null pointer, an invalid encoding or
 * exhausted memory. */
ZELK_API void* str_alloc(const str_t* s, int32_t encoding);
ZELK_API char* str_cstr_alloc(const str_t* s);     /* STR_ASCII             */
ZELK_API char* str_utf8_alloc(const str_t* s);     /* STR_UTF8              */
ZELK_API uint16_t* str_utf16_alloc(const str_t* s);   /* with a byte-order mark */
ZELK_API uint16_t* str_utf16le_alloc(const str_t* s);
ZELK_API uint16_t* str_utf16be_alloc(const str_t* s);
/* A new block holding the text as zero-terminated platform wide characters
 * (UTF-16 in machine order, no mark), converted as the system's UTF-8
 * converter does: each maximal ill-formed subpart (overlong forms, encoded
 * surrogates and cut sequences included) becomes one U+FFFD. A null-state
 * string gives an empty text. Null for a null pointer or exhausted memory.
 * The caller frees it with memory_free. */
ZELK_API uint16_t* str_wchar_alloc(const str_t* s);

/* ---- Sizes and queries --------------------------------------------------- */

/* Length of the text in bytes; 0 for a null pointer or null string. */
ZELK_API int32_t str_len(const str_t* s);
/* Number of characters (UTF-8 sequences) before the terminator. */
ZELK_API int32_t str_utf8_char_count(const str_t* s);
/* First byte of the character at character index `index`, as a signed byte
 * widened to 32 bits (so a lead byte of 0x80 or more gives a negative value);
 * 0 for a null pointer or an index that is negative or at or past the end. */
ZELK_API int32_t str_at(const str_t* s, int32_t index);
/* 1 if the pointer or buffer is null or the text is empty; else 0. */
ZELK_API int32_t str_empty(const str_t* s);
/* 1 if the pointer or buffer is null; else 0. */
ZELK_API int32_t str_null(const str_t* s);
/* A 32-bit hash of the bytes: texts longer than 4 bytes hash to their first four
 * bytes read little-endian; shorter ones to their bytes (sign-extended) shifted
 * in from the right. 0 for a null pointer or null string. */
ZELK_API uint32_t str_hash(const str_t* s);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_STR_H */
