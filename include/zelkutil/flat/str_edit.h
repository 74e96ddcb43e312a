/**
 * @file
 * Comparing, copying, appending, searching, cutting, case folding, trimming
 * and rewriting str_t strings, and token lists.
 *
 * Units: a character index counts UTF-8 sequences; lengths and every position
 * a search returns are byte offsets from the start of the text. A separator set
 * is a str_t whose bytes are the separators (a set of bytes, not characters).
 * Functions returning str_t* hand a new string to the caller (str_uninit).
 *
 * States: a str_t is null (no buffer), empty or holding text (see str.h). The
 * functions below accept null pointers and null-state strings as each one says;
 * "null" in a result means a null pointer, "null state" a str_t without buffer.
 *
 * Whitespace is the byte 0x20 and the bytes 0x09..0x0D. Case folding changes
 * only the ASCII letters; walks by UTF-8 sequence leave multi-byte characters
 * untouched.
 *
 * Growth is exact: an append that does not fit reallocates the buffer to the
 * length needed plus the terminator, never more.
 */
#ifndef ZELKUTIL_FLAT_STR_EDIT_H
#define ZELKUTIL_FLAT_STR_EDIT_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h>

ZELK_EXTERN_C_BEGIN

/* ---- Comparison and copying ---------------------------------------------- */

/**
 * Orders two strings by their bytes.
 *
 * The null state sorts before any text, the empty text included; two null
 * states are equal. Texts compare as unsigned bytes (strcmp order).
 *
 * @param a  first string; a null pointer counts as the null state
 * @param b  second string; a null pointer counts as the null state
 * @return -1, 0 or 1 as `a` sorts before, equal to or after `b`
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_cmp(const str_t* a, const str_t* b);

/**
 * Orders a string and zero-terminated text, as str_cmp does.
 *
 * Identical to str_utf8_cmp.
 *
 * @param a  the string; a null pointer counts as the null state
 * @param b  zero-terminated text; a null pointer counts as the null state
 * @return -1, 0 or 1 as for str_cmp
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_ascii_cmp(const str_t* a, const char* b);

/**
 * Orders a string and zero-terminated UTF-8 text, as str_cmp does.
 *
 * Identical to str_ascii_cmp.
 *
 * @param a  the string; a null pointer counts as the null state
 * @param b  zero-terminated text; a null pointer counts as the null state
 * @return -1, 0 or 1 as for str_cmp
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail; the call only reads.
 */
ZELK_API int32_t str_utf8_cmp(const str_t* a, const char* b);

/**
 * Copies `src` into `dst` (note the order: source first).
 *
 * When dst's capacity is not above src's, dst is resized to src's capacity + 1
 * bytes first; then src's whole buffer (capacity bytes) is copied.
 *
 * @param src  the string copied; a null pointer or null state clears `dst`
 * @param dst  the string overwritten; a null pointer does nothing
 * @return the byte length of the copied text; 0 when `dst` is null, when `src`
 *         is null or null state (`dst` is then in the null state) or when
 *         memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: `dst` is unchanged.
 * Copying an empty text also gives 0, so the result alone cannot tell;
 * `dst` then tells (empty after success, unchanged after a failure).
 */
ZELK_API int32_t str_cpy(const str_t* src, str_t* dst);

/* ---- Appending ------------------------------------------------------------ */

/**
 * Appends the text of `other` to `s`.
 *
 * A string that never had a buffer (capacity 0) is set to the text.
 *
 * @param s      the string appended to (may be `other` itself)
 * @param other  the text appended; a null pointer or null state appends nothing
 * @return the new byte length of `s`; 0 when `s` is null or memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged.
 * Appending an empty text to a null-state string also gives 0, so the
 * result alone cannot tell; str_null(s) then does.
 */
ZELK_API int32_t str_cat(str_t* s, const str_t* other);

/**
 * Appends the first `count` characters of `text` to `s`.
 *
 * A string that never had a buffer (capacity 0) is set to the text and then
 * cut to `count` characters. Otherwise the buffer grows, if it must, to exactly
 * the bytes needed plus the terminator.
 *
 * @param s      the string appended to
 * @param text   zero-terminated UTF-8 text, or null (appends nothing); it may
 *               lie inside s's own buffer
 * @param count  characters (UTF-8 sequences) to append; more than the text holds,
 *               or a negative count, appends the whole text
 * @return the new byte length of `s`; 0 when `s` is null or memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged.
 */
ZELK_API int32_t str_cat_utf8_limit(str_t* s, const char* text, int32_t count);

/**
 * Appends the first `limit` - 1 characters of `text` to `s`, as str_cat does.
 *
 * Nothing is appended when `limit` is 1 or less or `text` is null.
 *
 * @param s      the string appended to
 * @param text   zero-terminated UTF-8 text, or null
 * @param limit  one more than the number of characters to append (a buffer
 *               size in characters, terminator included)
 * @return 0, always
 *
 * Ownership: nothing changes hands.
 * After a failure: when memory runs out `s` is unchanged and the result is 0,
 * as for a successful call: the result cannot tell them apart (compare
 * str_len(s) before and after).
 */
ZELK_API int32_t str_utf8_cat_limit(str_t* s, const char* text, int32_t limit);

/* ---- Searching and cutting ------------------------------------------------ */

/**
 * Finds the first occurrence of another string's text: str_utf8_find with the
 * text of `what` as the pattern.
 *
 * @param s              the string searched
 * @param what           the string looked for
 * @param from           character index at which the search starts
 * @param caseSensitive  non-zero for an exact match
 * @return as str_utf8_find; -1 also when `what` is null or in the null state
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` and `what` are unchanged. A case-insensitive search that
 * runs out of memory returns -1, which cannot be told apart from no match.
 */
ZELK_API int32_t str_find(const str_t* s, const str_t* what, int32_t from, int32_t caseSensitive);

/**
 * Finds the first occurrence of a pattern.
 *
 * Without case sensitivity both texts are compared with their ASCII letters
 * folded (on copies of both); other characters must match exactly.
 *
 * @param s              the string searched
 * @param pattern        zero-terminated UTF-8 pattern
 * @param from           character index at which the search starts; the
 *                       character count itself (the terminator) is allowed
 * @param caseSensitive  non-zero for an exact match
 * @return the byte offset of the match from the start of the text; -1 if there
 *         is none, if `s`, its buffer or the pattern is null, or if `from` is
 *         negative or beyond the character count
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` is unchanged. When the case-insensitive search cannot
 * make its folded copies for want of memory, the result is -1, which cannot be
 * told apart from no match.
 */
ZELK_API int32_t str_utf8_find(const str_t* s, const char* pattern, int32_t from, int32_t caseSensitive);

/**
 * Finds an opener and the closer after it.
 *
 * Takes the first closer at or after `from`, and the last opener that starts
 * at or after `from` and before that closer; if there is none, the search
 * starts again one byte after the closer. So for nested openers the innermost
 * one is found.
 *
 * Example: in "a}b!{c}" with "!{" and "}" from 0 the result is 3, span 3.
 *
 * @param s           the string searched
 * @param open        the opener text
 * @param close       the closer text
 * @param spanLength  receives the bytes from the start of the opener to the
 *                    start of the closer; may be null
 * @param from        byte offset at which the search starts (0 .. byte length)
 * @return the byte offset of the opener; -1 if there is no such pair, if a
 *         string or its buffer is null, or if `from` lies outside the text
 *
 * Ownership: nothing changes hands.
 * After a failure: the arguments are unchanged.
 */
ZELK_API int32_t str_find_span(const str_t* s, const str_t* open, const str_t* close,
                               int32_t* spanLength, int32_t from);

/**
 * Copies the first `count` characters.
 *
 * @param s      the string; unchanged
 * @param count  characters to keep; negative or beyond the count keeps all
 * @return a new string; null when `s` or its buffer is null or memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated and `s` is unchanged.
 */
ZELK_API str_t* str_left(const str_t* s, int32_t count);

/**
 * Copies the last `count` characters.
 *
 * @param s      the string; unchanged
 * @param count  characters to keep; negative or beyond the count keeps all
 * @return a new string; null when `s` or its buffer is null or memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated and `s` is unchanged.
 */
ZELK_API str_t* str_right(const str_t* s, int32_t count);

/**
 * Copies a piece starting at a character index.
 *
 * @param s      the string; unchanged
 * @param from   character index of the first character (0 .. character count)
 * @param bytes  bytes to take (not characters: a count that ends inside a
 *               multi-byte character cuts it); negative takes the rest, and a
 *               count beyond the end takes only what remains
 * @return a new string; null when `s` or its buffer is null, when `from` is
 *         negative or beyond the character count, or when memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated and `s` is unchanged.
 */
ZELK_API str_t* str_mid(const str_t* s, int32_t from, int32_t bytes);

/**
 * Keeps the first `count` characters, in place.
 *
 * @param s      the string cut; its capacity does not change
 * @param count  characters to keep
 * @return the position of the new terminator inside s's buffer; null, with the
 *         text unchanged, when `count` is negative or beyond the character
 *         count or `s` or its buffer is null
 *
 * Ownership: nothing changes hands.
 * After a failure: the text is unchanged.
 */
ZELK_API char* str_truncate(str_t* s, int32_t count);

/* ---- Case, whitespace and rewriting --------------------------------------- */

/**
 * Folds a-z to A-Z in place.
 *
 * The text is walked by UTF-8 sequence, so that no byte of a multi-byte
 * character changes.
 *
 * @param s  the string folded
 * @return the position of the terminator inside s's buffer; null when `s` or
 *         its buffer is null
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed (only null is refused).
 */
ZELK_API char* str_upper(str_t* s);

/**
 * Folds A-Z to a-z in place.
 *
 * The text is walked by UTF-8 sequence, so that no byte of a multi-byte
 * character changes.
 *
 * @param s  the string folded
 * @return the position of the terminator inside s's buffer; null when `s` or
 *         its buffer is null
 *
 * Ownership: nothing changes hands.
 * After a failure: nothing has changed (only null is refused).
 */
ZELK_API char* str_lower(str_t* s);

/**
 * Removes leading and trailing whitespace in place.
 *
 * A text of whitespace only becomes empty. The capacity does not change.
 *
 * @param s  the string trimmed; a null pointer or null state is cleared
 * @return 1
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int32_t str_strip_whitespace(str_t* s);

/**
 * Removes leading and trailing whitespace and turns every inner run of
 * whitespace into one space (0x20), in place.
 *
 * The capacity does not change.
 *
 * @param s  the string rewritten; a null pointer or null state is cleared
 * @return 1
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API int32_t str_simplify_whitespace(str_t* s);

/**
 * Replaces every occurrence of `what` by `with`, in place.
 *
 * The search is case-sensitive, left to right, and occurrences do not overlap.
 * The text is rebuilt from its pieces: an empty text with a non-empty `what`
 * ends in the null state.
 *
 * @param s     the string rewritten
 * @param what  the text looked for; empty, null or null state changes nothing
 * @param with  the replacement; null or null state removes the occurrences
 * @return 1 on success; 0 when `s` is null or memory runs out
 *
 * Ownership: nothing changes hands.
 * After a failure: `s` holds its old text.
 */
ZELK_API int32_t str_replace(str_t* s, const str_t* what, const str_t* with);

/**
 * Joins the tokens of `s` with `with`.
 *
 * `s` is split at runs of separator bytes; leading and trailing separators
 * vanish and every inner run becomes one `with` (none where the neighbouring
 * token already begins or ends with `with`, as str_push does).
 *
 * Example: ",a,,b," with set "," and joiner ";" gives "a;b".
 *
 * @param s           the string split; unchanged
 * @param separators  the separator set
 * @param with        the joiner; may be null (the tokens are concatenated)
 * @return a new string, in the null state when `s` has no token (empty, null
 *         or null state); null if memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated and the arguments are unchanged.
 */
ZELK_API str_t* str_replace_all(const str_t* s, const str_t* separators, const str_t* with);

/**
 * Repeats a pattern to a length.
 *
 * The pattern is repeated until the result holds at least `bytes` bytes, then
 * cut to its first `bytes` characters if it holds more characters than that
 * (so a multi-byte pattern may end longer than `bytes` bytes).
 *
 * @param pattern  the text repeated; unchanged
 * @param bytes    the length aimed at, in bytes
 * @return a new string: empty for an empty, null or null-state pattern; null
 *         if memory runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: nothing is allocated and `pattern` is unchanged.
 */
ZELK_API str_t* str_pad(const str_t* pattern, int32_t bytes);

/* ---- Token lists ------------------------------------------------------------ */

/**
 * Appends a token to a list with one joiner between.
 *
 * A null-state list becomes a copy of the item, without joiner; an empty (not
 * null) list receives the joiner in front of the item. Otherwise exactly one
 * joiner ends up between the old text and the item: it is added when neither
 * the list ends nor the item begins with it, and one of the two is dropped
 * when both do.
 *
 * Example: pushing "b" and then "/c" onto "a" with "/" gives "a/b/c".
 *
 * @param list    the list, changed in place
 * @param item    the token; null, null state or empty adds nothing
 * @param joiner  the joiner; may be null or empty (no joiner)
 * @return 1 when the list changed; 0 when it did not (a null list, an item
 *         that adds nothing, or memory running out). The result carries no
 *         further meaning; callers may ignore it.
 *
 * Ownership: nothing changes hands.
 * After a failure: the list is unchanged.
 */
ZELK_API int32_t str_push(str_t* list, const str_t* item, const str_t* joiner);

/**
 * Puts a token in front of a list with one joiner between.
 *
 * The mirror image of str_push: the item's end and the list's start are
 * checked for the joiner.
 *
 * Example: "x/" put in front of "/y" with "/" gives "x/y".
 *
 * @param list    the list, changed in place
 * @param item    the token; null, null state or empty adds nothing
 * @param joiner  the joiner; may be null or empty (no joiner)
 * @return 1 when the list changed; 0 when it did not (a null list, an item
 *         that adds nothing, or memory running out). The result carries no
 *         further meaning; callers may ignore it.
 *
 * Ownership: nothing changes hands.
 * After a failure: the list is unchanged.
 */
ZELK_API int32_t str_unshift(str_t* list, const str_t* item, const str_t* joiner);

/**
 * Removes and returns the last token.
 *
 * The token is the text after the last separator byte; the separator and the
 * run of separator bytes directly before it are cut from the list. Without a
 * separator the whole text is the token and the list ends in the null state.
 *
 * Example: "a,,b" with set "," returns "b" and leaves "a"; "a," returns an
 * empty token and leaves "a".
 *
 * @param list          the list, changed in place
 * @param separators    the separator set; null or empty finds no separator
 * @param separatorOut  receives the separator byte found, as a signed 8-bit
 *                      value widened to 32 bits, or 0 when there was none; may
 *                      be null; left alone when the list is in the null state
 * @return a new string; null for a null list, a null-state list, an empty list
 *         without separator, or exhausted memory
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the list is unchanged.
 */
ZELK_API str_t* str_pop(str_t* list, const str_t* separators, int32_t* separatorOut);

/**
 * Removes and returns the text after the last occurrence of a separator string.
 *
 * An occurrence at position 0 does not count. The list is cut where the
 * occurrence starts. Without an occurrence the whole text is returned and the
 * list ends in the null state.
 *
 * Example: "a/b/c" with "/" returns "c" and leaves "a/b"; "/a" returns "/a".
 *
 * @param list       the list, changed in place
 * @param separator  the separator text; null or null state is never found
 * @return a new string; null for a null or null-state list, or when memory
 *         runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the list is unchanged.
 */
ZELK_API str_t* str_pop_str(str_t* list, const str_t* separator);

/**
 * Removes and returns the first token.
 *
 * The token is the text before the first separator byte; that separator and
 * the run of separator bytes directly after it are removed, and the list keeps
 * the rest. Without a separator the whole text is the token and the list ends
 * in the null state.
 *
 * Example: "a;;b" with set ";" returns "a" and leaves "b"; ",a" with "," returns
 * an empty token and leaves "a".
 *
 * @param list          the list, changed in place
 * @param separators    the separator set; null or empty finds no separator
 * @param separatorOut  as for str_pop; may be null
 * @return a new string; null for a null list, a null-state list, an empty
 *         list, or exhausted memory
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the list is unchanged.
 */
ZELK_API str_t* str_shift(str_t* list, const str_t* separators, int32_t* separatorOut);

/**
 * Removes and returns the text before the first occurrence of a separator
 * string.
 *
 * The list keeps the text after the occurrence. Without an occurrence the
 * whole text is returned and the list ends in the null state.
 *
 * @param list       the list, changed in place
 * @param separator  the separator text; null or null state is never found
 * @return a new string; null for a null or null-state list, or when memory
 *         runs out
 *
 * Ownership: the caller releases the result with str_uninit.
 * After a failure: the list is unchanged.
 */
ZELK_API str_t* str_shift_str(str_t* list, const str_t* separator);

ZELK_EXTERN_C_END

#endif /* ZELKUTIL_FLAT_STR_EDIT_H */
