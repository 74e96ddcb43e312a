/**
 * @file
 * The string object and its six encodings.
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
 * Every str_t, and every block from an `_alloc` function, comes from
 * memory_allocate: release a str_t with str_uninit and a block with memory_free.
 */
#ifndef ZELKUTIL_FLAT_STR_H
#define ZELKUTIL_FLAT_STR_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>

ZELK_EXTERN_C_BEGIN

/* Encoding identifiers. Only 0..5 are valid. */
#define STR_ASCII   0 /**< one byte per character, 7-bit; others become "?"      */
#define STR_UTF8    1 /**< UTF-8                                                 */
#define STR_UTF16   2 /**< UTF-16 with a byte-order mark; written in machine order */
#define STR_UTF16BE 3 /**< UTF-16 big-endian, no mark                            */
#define STR_UTF16LE 4 /**< UTF-16 little-endian, no mark                         */
#define STR_UTF32   5 /**< 32-bit units in machine order                         */

/** The string record. Both fields belong to the string functions; read them,
 *  but change them only through the str_ functions. */
typedef struct str_t {
  char* buf;        /**< owned zero-terminated UTF-8 text, or null            */
  int32_t capacity; /**< size of buf in bytes, terminator included; 0 if null  */
} str_t;

/* ---- Encodings ---------------------------------------------------------- */

/**
 * Computes the output size that a conversion between two encodings needs.
 *
 * The size, in bytes and terminator included, that converting `len` bytes of
 * `src` from encoding `from` to encoding `to` needs:
 *  - from == to: `len` + 1 (a copy), also for STR_UTF16, whose mark gives the
 *    other one's order.
 *  - to STR_ASCII: (L + 1) x the source's unit size, where L is the source's
 *    length function (read no further than `len`; for STR_UTF32, L = `len`).
 *  - else the target's terminator plus the width of every character up to and
 *    including a zero code point: a source that includes its terminator gets
 *    that slack. STR_UTF16 output always has room for its mark.
 *
 * Example: "abc" with its terminator (`len` 4) to STR_UTF16LE needs 10.
 *
 * @param src   the source bytes; may be null when `len` is 0
 * @param len   bytes of `src`
 * @param from  the source's encoding, STR_ASCII .. STR_UTF32
 * @param to    the target's encoding, STR_ASCII .. STR_UTF32
 * @return the size in bytes; 0 when the source cannot be decoded, an encoding
 *         is outside 0..5, `len` is negative, `src` is null with `len` above 0,
 *         or the size would not fit 32 bits
 *
 * Ownership: nothing changes hands.
 * After a failure: the result is 0 and nothing is written.
 */
ZELK_API int32_t str_encoding_requires_bytes(const void* src, int32_t len, int32_t from, int32_t to);

/**
 * Converts text from one encoding into a buffer in another.
 *
 * Converts `len` bytes of `src` from `from` into at most `size` bytes of `dst`
 * in `to`. The conversion ends at the source's end or at a zero code point;
 * the target's terminator follows if it fits in `size`. With from == to,
 * min(`size`, `len`) bytes are copied unchecked, terminated if room is left.
 *
 * @param src   the source bytes; may be null when `len` is 0
 * @param len   bytes of `src`
 * @param from  the source's encoding, STR_ASCII .. STR_UTF32
 * @param dst   the output buffer; may be null when `size` is 0
 * @param size  bytes of `dst`
 * @param to    the target's encoding, STR_ASCII .. STR_UTF32
 * @return 1 on success; 0 on failure: an undecodable source, a character the
 *         target refuses, output full before the source ends, an encoding
 *         outside 0..5, a negative length or size, a null buffer with a length
 *         or size above 0
 *
 * Ownership: nothing changes hands.
 * After a failure: `dst` holds a partial, unterminated prefix.
 */
ZELK_API int32_t str_encode(const void* src, int32_t len, int32_t from, void* dst, int32_t size, int32_t to);

/**
 * Measures zero-terminated UTF-8 text.
 *
 * The text is walked by lead bytes, which never step over a zero byte.
 *
 * @param text  zero-terminated UTF-8, or null
 * @return the length in bytes before the terminator; 0 for null
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; null gives 0.
 */
ZELK_API int32_t str_utf8_len(const char* text);

/**
 * Measures zero-terminated UTF-16 text with an optional byte-order mark.
 *
 * The UTF-16 lengths are exact: 2 bytes per unit, so a surrogate pair counts 4.
 *
 * @param text  zero-terminated UTF-16, or null
 * @return the length in bytes, terminator and a leading mark (FE FF or FF FE)
 *         excluded; 0 for null
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; null gives 0.
 */
ZELK_API int32_t str_utf16_len(const void* text);

/**
 * Measures zero-terminated UTF-16LE text without mark.
 *
 * @param text  zero-terminated UTF-16LE, or null
 * @return the length in bytes, 2 per unit, terminator excluded; 0 for null
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; null gives 0.
 */
ZELK_API int32_t str_utf16le_len(const void* text);

/**
 * Measures zero-terminated UTF-16BE text without mark.
 *
 * @param text  zero-terminated UTF-16BE, or null
 * @return the length in bytes, 2 per unit, terminator excluded; 0 for null
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; null gives 0.
 */
ZELK_API int32_t str_utf16be_len(const void* text);

/**
 * Measures zero-terminated UTF-32 text.
 *
 * @param text  zero-terminated 32-bit units in machine order, or null
 * @return the number of units before the zero unit (units, not bytes); 0 for
 *         null
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; null gives 0.
 */
ZELK_API int32_t str_utf32_len(const void* text);

/* ---- Construction and destruction --------------------------------------- */

/**
 * Creates a string in the null state.
 *
 * @return the new string; null if memory runs out
 *
 * Ownership: the caller releases the string with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_init(void);

/**
 * Creates a string set from `len` bytes of `bytes` in `encoding`.
 *
 * The text is set as str_set sets it: an undecodable source, or an encoding
 * outside 0..5, gives a string in the null state.
 *
 * @param bytes     the source bytes
 * @param len       bytes of the source
 * @param encoding  the source's encoding, STR_ASCII .. STR_UTF32
 * @return the new string; null if memory runs out, for the string or for its
 *         text
 *
 * Ownership: the caller releases the string with str_uninit.
 * After a failure: nothing is allocated; an undecodable source is no failure
 * but gives a null-state string, while a text that cannot be allocated gives
 * no string at all.
 */
ZELK_API str_t* str_from(const void* bytes, int32_t len, int32_t encoding);

/**
 * Creates a string from zero-terminated text taken as STR_ASCII.
 *
 * Bytes of 0x80 or more become "?".
 *
 * @param text  zero-terminated text; null gives a null-state string
 * @return the new string; null if memory runs out
 *
 * Ownership: the caller releases the string with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_cstr(const char* text);

/**
 * Creates a string from zero-terminated UTF-8 text.
 *
 * @param text  zero-terminated UTF-8; null gives a null-state string
 * @return the new string; null if memory runs out
 *
 * Ownership: the caller releases the string with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_from_utf8(const char* text);

/**
 * Copies a string.
 *
 * The copy's capacity is one more than the original's; a copy of a null-state
 * string is empty (not null).
 *
 * @param s  the string copied, or null
 * @return the copy; null for null or if memory runs out
 *
 * Ownership: the caller releases the copy with str_uninit.
 * After a failure: nothing is allocated.
 */
ZELK_API str_t* str_dup(const str_t* s);

/**
 * Frees a string's buffer and the string object.
 *
 * @param s  the string, or null; invalid afterwards
 * @return 0 for null, else non-zero (what memory_free returned for the object)
 *
 * Ownership: the string and its buffer are freed.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API int32_t str_uninit(str_t* s);

/**
 * Frees a string's buffer: the string becomes null.
 *
 * @param s  the string, or null
 * @return 1, also for null
 *
 * Ownership: the buffer is freed.
 * After a failure: cannot fail; null is ignored.
 */
ZELK_API int32_t str_clear(str_t* s);

/* ---- Setting text -------------------------------------------------------- */

/**
 * Replaces the text by `len` bytes of `bytes` converted from `encoding`.
 *
 * The buffer grows to exactly the size needed and never shrinks; the source
 * may lie in the string's own buffer. An undecodable source leaves the string
 * null. An encoding outside 0..5 leaves the string unchanged.
 *
 * @param s         the string set
 * @param bytes     the source bytes
 * @param len       bytes of the source
 * @param encoding  the source's encoding, STR_ASCII .. STR_UTF32
 * @return 1 on success, also for an undecodable source and an invalid
 *         encoding; 0 for a null string pointer and when memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: when memory runs out the string keeps its old text. An
 * undecodable source is no failure: the result is 1 and the string null. An
 * invalid encoding is no failure either: the result is 1 and the string
 * unchanged.
 */
ZELK_API int32_t str_set(str_t* s, const void* bytes, int32_t len, int32_t encoding);

/**
 * Replaces the text by zero-terminated UTF-8 text (str_set with STR_UTF8).
 *
 * @param s     the string set
 * @param text  zero-terminated UTF-8; null makes the string null
 * @return 1 on success; 0 for a null string pointer and when memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: as for str_set: the string keeps its old text when memory
 * runs out.
 */
ZELK_API int32_t str_utf8_set(str_t* s, const char* text);

/**
 * Replaces the text by `len` bytes taken as STR_ASCII (str_set with STR_ASCII).
 *
 * @param s     the string set
 * @param text  the bytes; null makes the string null
 * @param len   bytes of `text`; -1 for strlen(text)
 * @return 1 on success; 0 for a null string pointer and when memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: as for str_set: the string keeps its old text when memory
 * runs out.
 */
ZELK_API int32_t str_ascii_set(str_t* s, const char* text, int32_t len);

/**
 * Makes the buffer hold at least `n` bytes and returns it, writable.
 *
 * When the capacity is below `n` the buffer is resized to `n` + 1 bytes,
 * keeping the text; otherwise nothing changes.
 *
 * @param s  the string
 * @param n  bytes the buffer must hold
 * @return the buffer (owned by the string; valid until the string changes);
 *         null for a null pointer, and for a null-state string that was not
 *         resized
 *
 * Ownership: nothing changes hands.
 * After a failure: when the resize runs out of memory, the string is
 * unchanged and the result is its old buffer, which may be smaller than `n`
 * (check the capacity).
 */
ZELK_API char* str_buffer(str_t* s, int32_t n);

/* ---- Reading out --------------------------------------------------------- */

/**
 * Writes the text in `encoding` into the caller's buffer.
 *
 * The size needed is str_encoding_requires_bytes of the whole buffer
 * (capacity bytes) into `encoding`: for STR_UTF8 the capacity + 1.
 *
 * @param s         the string; null gives 0
 * @param out       the output buffer
 * @param size      bytes of `out`
 * @param encoding  the output encoding, STR_ASCII .. STR_UTF32
 * @return the bytes the conversion needs (terminator included); 0, writing
 *         nothing, when `size` is below that or the encoding is invalid
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing is written to `out` and the string is unchanged.
 */
ZELK_API int32_t str_get(const str_t* s, void* out, int32_t size, int32_t encoding);

/**
 * Writes the text as zero-terminated STR_ASCII into the caller's buffer.
 *
 * The text takes `need` bytes, its length + 1, and the buffer must hold one
 * byte more. A null string (a null pointer or the null state) writes one zero
 * byte when *size is above 0 and `out` is not null; nothing when *size is 0
 * or less, so a zero-sized or null buffer is never written.
 *
 * Example: "abc" needs a size of 5; with a size of 4 the call stores 5 in
 * *size and returns 0.
 *
 * @param s     the string
 * @param out   the output buffer
 * @param size  in: the size of `out` in bytes; out: the size needed (`need` +
 *              1), stored when it is too small; a null pointer gives 0
 * @return `need`: the bytes written, terminator included; 0, writing nothing,
 *         when *size is too small; 0 for a null string and a null `size`
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing is written to `out` (a null string writes its one
 * zero byte only into a buffer of size 1 or more); *size holds the size needed
 * when it was too small.
 */
ZELK_API int32_t str_cstr(const str_t* s, char* out, int32_t* size);

/**
 * Writes the text as zero-terminated STR_ASCII into a buffer of `size` bytes.
 *
 * As str_cstr with the size by value: `size` must be at least the text's
 * length + 2. A null string writes one zero byte when `size` is above 0 and
 * `out` is not null; nothing when `size` is 0 or less.
 *
 * @param s     the string
 * @param out   the output buffer
 * @param size  bytes of `out`
 * @return `out`, left as it was when the text does not fit
 *
 * Ownership: nothing changes hands.
 * After a failure: `out` is not written (a null string writes its one zero byte
 * only into a buffer of size 1 or more); the string is unchanged.
 */
ZELK_API char* str_cstrn(const str_t* s, char* out, int32_t size);

/**
 * Writes the text as zero-terminated UTF-8 into a buffer of `size` bytes.
 *
 * As str_cstrn in STR_UTF8, where the bytes needed follow the capacity rather
 * than the text: `size` must be at least the capacity + 2. A null string
 * writes one zero byte when `size` is above 0 and `out` is not null; nothing
 * when `size` is 0 or less.
 *
 * @param s     the string
 * @param out   the output buffer
 * @param size  bytes of `out`
 * @return `out`, left as it was when the text does not fit
 *
 * Ownership: nothing changes hands.
 * After a failure: `out` is not written (a null string writes its one zero byte
 * only into a buffer of size 1 or more); the string is unchanged.
 */
ZELK_API char* str_utf8_cstrn(const str_t* s, char* out, int32_t size);

/**
 * Returns a new block holding the text in the given encoding.
 *
 * The block is terminated and of exactly the size str_get reports. A
 * null-state string gives an empty text.
 *
 * @param s         the string
 * @param encoding  the encoding, STR_ASCII .. STR_UTF32
 * @return the block; null for a null pointer, an invalid encoding or exhausted
 *         memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API void* str_alloc(const str_t* s, int32_t encoding);

/**
 * Returns a new block holding the text as STR_ASCII (str_alloc).
 *
 * @param s  the string
 * @return the block; null for a null pointer or exhausted memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API char* str_cstr_alloc(const str_t* s);

/**
 * Returns a new block holding the text as STR_UTF8 (str_alloc).
 *
 * @param s  the string
 * @return the block; null for a null pointer or exhausted memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API char* str_utf8_alloc(const str_t* s);

/**
 * Returns a new block holding the text as STR_UTF16, with a byte-order mark
 * (str_alloc).
 *
 * @param s  the string
 * @return the block; null for a null pointer or exhausted memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API uint16_t* str_utf16_alloc(const str_t* s);

/**
 * Returns a new block holding the text as STR_UTF16LE (str_alloc).
 *
 * @param s  the string
 * @return the block; null for a null pointer or exhausted memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API uint16_t* str_utf16le_alloc(const str_t* s);

/**
 * Returns a new block holding the text as STR_UTF16BE (str_alloc).
 *
 * @param s  the string
 * @return the block; null for a null pointer or exhausted memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API uint16_t* str_utf16be_alloc(const str_t* s);

/**
 * Returns a new block holding the text as zero-terminated platform wide
 * characters (UTF-16 in machine order, no mark).
 *
 * The text is converted as the system's UTF-8 converter does: each maximal
 * ill-formed subpart (overlong forms, encoded surrogates and cut sequences
 * included) becomes one U+FFFD. A null-state string gives an empty text.
 *
 * @param s  the string
 * @return the block; null for a null pointer or exhausted memory
 *
 * Ownership: the caller frees the block with memory_free.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API uint16_t* str_wchar_alloc(const str_t* s);

/* ---- Sizes and queries --------------------------------------------------- */

/**
 * Measures the text.
 *
 * @param s  the string
 * @return the length of the text in bytes; 0 for a null pointer or null string
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_len(const str_t* s);

/**
 * Counts the characters (UTF-8 sequences) before the terminator.
 *
 * @param s  the string
 * @return the number of characters; 0 for a null pointer or null string
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_utf8_char_count(const str_t* s);

/**
 * Reads the first byte of the character at a character index.
 *
 * @param s      the string
 * @param index  character index, from 0
 * @return the byte as a signed byte widened to 32 bits (so a lead byte of 0x80
 *         or more gives a negative value); 0 for a null pointer or an index
 *         that is negative or at or past the end
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_at(const str_t* s, int32_t index);

/**
 * Tells whether a string holds no text.
 *
 * @param s  the string
 * @return 1 if the pointer or buffer is null or the text is empty; else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_empty(const str_t* s);

/**
 * Tells whether a string is null.
 *
 * @param s  the string
 * @return 1 if the pointer or buffer is null; else 0
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_null(const str_t* s);

/**
 * Hashes the bytes of the text.
 *
 * Texts longer than 4 bytes hash to their first four bytes read little-endian;
 * shorter ones to their bytes (sign-extended) shifted in from the right.
 *
 * @param s  the string
 * @return the 32-bit hash; 0 for a null pointer or null string
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API uint32_t str_hash(const str_t* s);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_STR_H */
