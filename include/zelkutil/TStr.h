/**
 * @file
 * The string value class of zelkutil.
 *
 * A TStr owns one str_t (see zelkutil/flat/str.h) and forwards its work to the
 * flat str_ functions. On top of them it adds value semantics (copy, assign,
 * compare, concatenate) and a one-slot cache of the text converted to one
 * encoding, so that toUtf16LE() and friends can hand out a pointer that the
 * object keeps alive.
 *
 * Units. The text is UTF-8. length(), every search result and every size handed
 * to the reading and setting members are in BYTES; character indexes (mid's
 * `from`, left, right, truncate, find's `from`, at) count UTF-8 sequences
 * (CHARACTERS), walked from the start of the text each time.
 *
 * Null and empty. A TStr is null when it has no handle (TStr::null, copies of
 * it, a moved-from string, one adopting a null handle) or when its str_t is in
 * the null state (TStr()). A null string is also empty. A string without handle
 * behaves as a null string everywhere; a modifying member first gives it a
 * handle (clear() excepted: the string is null already).
 *
 * The encoded view. asEncoding() and the members built on it (latin1, toUtf8,
 * toUtf16, toUtf16LE, toUtf16BE, operator const char*) convert the text into a
 * block that the object owns and return a pointer into it. Only one view is
 * kept: it stays valid until the next of
 *   - asEncoding (or a member built on it) with ANOTHER encoding,
 *   - any modifying member: cat, operator+=, clear, truncate, replace,
 *     replaceAll, push, unshift, pop, popString, shift, shiftString, setAscii,
 *     setUtf8, setUtf16, setUtf16BE, setUtf16LE, setUtf32,
 *   - clearCachedEncoding(), assignment, destruction.
 * Asking twice for the same encoding returns the same pointer. buffer() does
 * NOT drop the view: text written through the buffer shows in a view only after
 * something drops it. Every view ends in at least four zero bytes, so it is
 * terminated in any encoding. Never free a view.
 *
 * Ownership. Members returning TStr return a new value. Members named *_alloc
 * return a block that the caller frees with memory_free. Members taking an
 * output buffer write into the caller's memory and keep nothing.
 *
 * Threads. A TStr has no lock, and the view members change the cache even
 * though they are const: a string shared by threads needs outside locking even
 * when it is only read.
 *
 * Failures are reported by results only: false, 0, -1, or a TStr without
 * handle. No member throws.
 *
 * Strings that could not be built. A string that memory ran out for while it
 * was made from something (a text, a copy, a concatenation, a placeholder
 * filled in) has no handle and reads as null, but it also carries a mark that
 * TStr::null and moved-from strings lack. What is built from it inherits the
 * failure: operator+, and arg() with a string value, give such a string again
 * when an operand carries the mark,
 * so `a + b + c` with one failed step ends without handle rather than with the
 * text of the later steps; copies and copy assignments keep the mark; and
 * cat, operator+=, replace, replaceAll, push and unshift leave their own text
 * unchanged (cat returns 0) when an operand carries it. A modifying member
 * called on such a string gives it a handle and drops the mark.
 *
 * Example:
 *
 * @code{.cpp}
 *   TStr path = TStr("%1\\%2").arg(TStr("dir")).arg(42);   // "dir\42"
 *   const char16_t* w = path.toUtf16LE();  // owned by path, valid until path changes
 * @endcode
 */
#ifndef ZELKUTIL_TSTR_H
#define ZELKUTIL_TSTR_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h> /* STR_ASCII .. STR_UTF32 */

/**
 * A UTF-8 string value that owns one str_t.
 *
 * See the top of this file for units, the null and empty states, the encoded
 * view and threads. Members that allocate report running out of memory through
 * their results only: a string without handle, false, 0 or -1.
 */
class ZELK_API TStr {
 public:
  /* ---- Construction -------------------------------------------------------- */

  /**
   * Makes a null string: it has a handle in the null state.
   *
   * Ownership: the string owns its handle.
   * After a failure: when memory runs out the string has no handle (it is
   * still a null string).
   */
  TStr();

  /** @{ */
  /**
   * Makes a string from zero-terminated UTF-8; the bytes are taken unchanged.
   *
   * @param text  zero-terminated UTF-8; null gives a null string
   *
   * Ownership: the string copies the text; the caller keeps `text`.
   * After a failure: when memory runs out the string has no handle.
   */
  TStr(const char* text);
  TStr(char* text);
  /** @} */

  /**
   * Makes a string from `length` BYTES of `bytes` in `encoding`.
   *
   * @param bytes     the source bytes
   * @param length    bytes of the source
   * @param encoding  the source's encoding, STR_ASCII .. STR_UTF32
   *
   * Ownership: the string copies the text; the caller keeps `bytes`.
   * After a failure: an undecodable source or an invalid encoding gives a null
   * string; when memory runs out the string has no handle.
   */
  TStr(const void* bytes, int32_t length, int32_t encoding);

  /**
   * Copies a string.
   *
   * A copy of a null-state string is empty (not null); a copy of a string
   * without handle has no handle either. The copy has no view.
   *
   * @param other  the string copied
   *
   * Ownership: the copy owns a handle of its own.
   * After a failure: when memory runs out the copy has no handle.
   */
  TStr(const TStr& other);

  /**
   * Takes the other's handle and view.
   *
   * @param other  the string taken from; left without handle
   *
   * Ownership: the handle and the view pass to this string; a view pointer
   * obtained from `other` stays valid, now owned by this string.
   * After a failure: cannot fail.
   */
  TStr(TStr&& other) noexcept;

  /**
   * Adopts a handle without copying.
   *
   * @param handle  a str_t*, or null (a string without handle)
   *
   * Ownership: this string owns `handle` from now on and frees it.
   * After a failure: cannot fail.
   */
  explicit TStr(void* const& handle);

  /**
   * Makes a string of one byte taken as STR_ASCII.
   *
   * @param c  the byte; 0x80 or more becomes "?"; `'\0'` gives an empty string
   *
   * Ownership: the string owns its handle.
   * After a failure: when memory runs out the string has no handle.
   */
  TStr(char c);

  /**
   * Makes a string of one code point, encoded as UTF-8.
   *
   * @param codePoint  the code point; one that cannot be represented becomes
   *                   "?"
   *
   * Ownership: the string owns its handle.
   * After a failure: when memory runs out the string has no handle.
   */
  TStr(char32_t codePoint);

  /**
   * Makes a string from zero-terminated UTF-32 in machine order.
   *
   * @param text  the units; null gives a null string
   *
   * Ownership: the string copies the text; the caller keeps `text`.
   * After a failure: an undecodable text gives a null string; when memory runs
   * out the string has no handle.
   */
  TStr(const char32_t* text);

  /**
   * Makes a string from `count` UTF-32 units (CHARACTERS, 4 bytes each).
   *
   * @param text   the units
   * @param count  units of `text`
   *
   * Ownership: the string copies the text; the caller keeps `text`.
   * After a failure: an undecodable text gives a null string; when memory runs
   * out the string has no handle.
   */
  TStr(const char32_t* text, int32_t count);

  /**
   * Makes a string from zero-terminated UTF-16 in machine order.
   *
   * A leading byte-order mark is read and dropped.
   *
   * @param text  the units; null gives a null string
   *
   * Ownership: the string copies the text; the caller keeps `text`.
   * After a failure: an undecodable text gives a null string; when memory runs
   * out the string has no handle.
   */
  TStr(const char16_t* text);

  /**
   * Makes a string from `count` UTF-16 units (2 bytes each).
   *
   * @param text   the units, with an optional leading byte-order mark
   * @param count  units of `text`, the mark included
   *
   * Ownership: the string copies the text; the caller keeps `text`.
   * After a failure: an undecodable text gives a null string; when memory runs
   * out the string has no handle.
   */
  TStr(const char16_t* text, int32_t count);

  /** Frees the view, the text and the handle. */
  virtual ~TStr();

  /** The exported string without handle: null, empty, length 0. Built when
   *  the library is loaded, destroyed when it is unloaded. */
  static const TStr null;

  /* ---- Assignment ---------------------------------------------------------- */

  /**
   * Drops the view and becomes a copy of `other`, as the copy constructor.
   *
   * Assigning a string to itself changes nothing.
   *
   * @param other  the string copied
   * @return *this
   *
   * Ownership: this string owns a handle of its own.
   * After a failure: when memory runs out this string has no handle.
   */
  TStr& operator=(const TStr& other);

  /**
   * Drops the view and the text, then takes `other`'s handle and view.
   *
   * @param other  the string taken from; left without handle
   * @return *this
   *
   * Ownership: the handle and the view pass to this string.
   * After a failure: cannot fail.
   */
  TStr& operator=(TStr&& other) noexcept;

  /* ---- Comparison ------------------------------------------------------------ */

  /** @{ */
  /**
   * Compares with another string in byte order.
   *
   * A null string sorts before every text, the empty one included, and two
   * null strings are equal.
   *
   * @param other  the string compared with
   * @return whether the relation holds
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool operator==(const TStr& other) const;
  bool operator!=(const TStr& other) const;
  bool operator<(const TStr& other) const;
  bool operator<=(const TStr& other) const;
  bool operator>(const TStr& other) const;
  bool operator>=(const TStr& other) const;
  /** @} */

  /** @{ */
  /**
   * Compares with zero-terminated UTF-8 text in byte order, as with a string.
   *
   * @param text  zero-terminated UTF-8; null counts as a null string
   * @return whether the relation holds
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator<(const char* text) const;
  bool operator<=(const char* text) const;
  bool operator>(const char* text) const;
  bool operator>=(const char* text) const;
  /** @} */

  /* ---- Concatenation --------------------------------------------------------- */

  /**
   * Returns this text followed by the other's.
   *
   * A null string in front still gives a string with a handle (empty when
   * nothing is appended), so a result that was built is never null.
   *
   * @param other  the string appended; a null one contributes nothing
   * @return a new string; one without handle (isNull() true) when it cannot
   *         be built: when memory runs out or either operand could not be
   *         built itself
   *
   * Ownership: the result is a new value.
   * After a failure: the result has no handle and carries the mark of a
   * string that could not be built, so that later steps of a chain fail as
   * well; both operands are unchanged.
   */
  TStr operator+(const TStr& other) const;

  /**
   * Returns this text followed by zero-terminated UTF-8 text.
   *
   * @param text  the text appended; null contributes nothing
   * @return a new string; one without handle (isNull() true) when it cannot
   *         be built: when memory runs out or this string could not be built
   *
   * Ownership: the result is a new value.
   * After a failure: the result has no handle and carries the mark of a
   * string that could not be built; this string is unchanged.
   */
  TStr operator+(const char* text) const;

  /**
   * Returns this text followed by one byte taken as STR_ASCII.
   *
   * @param c  the byte; 0x80 or more appends "?"
   * @return a new string; one without handle (isNull() true) when it cannot
   *         be built: when memory runs out or this string could not be built
   *
   * Ownership: the result is a new value.
   * After a failure: the result has no handle and carries the mark of a
   * string that could not be built; this string is unchanged.
   */
  TStr operator+(char c) const;

  /**
   * Returns this text followed by a code point in UTF-8.
   *
   * @param codePoint  the code point appended
   * @return a new string; one without handle (isNull() true) when it cannot
   *         be built: when memory runs out or this string could not be built
   *
   * Ownership: the result is a new value.
   * After a failure: the result has no handle and carries the mark of a
   * string that could not be built; this string is unchanged.
   */
  TStr operator+(char32_t codePoint) const;

  /**
   * Appends another string in place, as cat, and drops the view.
   *
   * The buffer grows to exactly the new size, so every append copies the text.
   *
   * @param other  the string appended
   * @return *this
   *
   * Ownership: nothing changes hands.
   * After a failure: the text is unchanged, when memory runs out and when
   * `other` could not be built; nothing in the result tells.
   */
  TStr& operator+=(const TStr& other);

  /**
   * Appends zero-terminated UTF-8 text in place and drops the view.
   *
   * @param text  the text appended; null appends nothing
   * @return *this
   *
   * Ownership: nothing changes hands.
   * After a failure: the text is unchanged.
   */
  TStr& operator+=(const char* text);

  /**
   * Appends one byte in place and drops the view.
   *
   * @param c  the byte itself, even 0x80 or more
   * @return *this
   *
   * Ownership: nothing changes hands.
   * After a failure: the text is unchanged.
   */
  TStr& operator+=(char c);

  /**
   * Appends a code point in UTF-8 in place and drops the view.
   *
   * @param codePoint  the code point appended
   * @return *this
   *
   * Ownership: nothing changes hands.
   * After a failure: the text is unchanged, also when the code point's string
   * cannot be built; nothing in the result tells.
   */
  TStr& operator+=(char32_t codePoint);

  /* ---- Conversions and indexing ---------------------------------------------- */

  /**
   * Returns latin1(): the STR_ASCII view.
   *
   * @return the view; null without handle
   *
   * Ownership: the view belongs to this string (see the top of this file).
   * After a failure: as for asEncoding.
   */
  operator const char*() const;

  /**
   * Tells whether the string is not empty.
   *
   * @return true when the text is not empty
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  operator bool() const;

  /**
   * Returns at(index).
   *
   * @param index  CHARACTER index
   * @return as for at
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  uint32_t operator[](int index) const;

  /* ---- Encoded views (owned by the string; see the top of this file) ------------ */

  /**
   * Returns the text converted to `encoding`, terminated, in a block owned by
   * this string.
   *
   * A null or empty string gives an empty text (for STR_UTF16 a byte-order
   * mark and a terminator); a text that cannot be converted gives the part
   * that could. The view stays valid until it is dropped.
   *
   * @param encoding  STR_ASCII .. STR_UTF32
   * @return the view; null for a string without handle, for an encoding
   *         outside 0..5 (which also drops the current view) and when memory
   *         runs out
   *
   * Ownership: the view belongs to this string; never free it.
   * After a failure: the previous view of another encoding is dropped; the
   * text is unchanged.
   */
  void* asEncoding(int32_t encoding) const;

  /** @{ */
  /**
   * Returns asEncoding for one encoding: latin1 STR_ASCII (7-bit, other
   * characters as "?"), toUtf8 STR_UTF8, toUtf16 STR_UTF16 (machine order,
   * starting with a mark), toUtf16LE and toUtf16BE without mark.
   *
   * @return the view; null for a string without handle or when memory runs
   *         out
   *
   * Ownership: the view belongs to this string; never free it.
   * After a failure: as for asEncoding.
   */
  const char* latin1() const;
  char* toUtf8() const;
  char16_t* toUtf16() const;
  char16_t* toUtf16LE() const;
  char16_t* toUtf16BE() const;
  /** @} */

  /** Frees the view, if any; earlier view pointers become invalid. */
  void clearCachedEncoding() const;

  /* ---- Queries ------------------------------------------------------------------ */

  /**
   * Measures the text.
   *
   * @return the BYTES before the terminator; 0 when null
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  int32_t length() const;

  /**
   * Counts the CHARACTERS (UTF-8 sequences).
   *
   * @return the number of characters; 0 when null
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  int32_t utf8CharCount() const;

  /**
   * Tells whether the string is null or of length 0.
   *
   * @return true when it is
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool isEmpty() const;

  /**
   * Tells whether the string has no handle or a null-state one.
   *
   * @return true when it is null
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  bool isNull() const;

  /**
   * Reads the first byte of the character at a CHARACTER index.
   *
   * @param index  CHARACTER index, from 0
   * @return the byte as a signed byte widened to 32 bits (0x41 for 'A',
   *         0xFFFFFFC3 for the lead byte of 'é'); 0 for an index that is
   *         negative or at or past the end
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  uint32_t at(int index) const;

  /**
   * Hashes the text with str_hash (see zelkutil/flat/str.h).
   *
   * @return the hash; 0 for a null string
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  uint32_t hash() const;

  /**
   * Returns the str_t* owned by this string.
   *
   * @return the handle, or null
   *
   * Ownership: the handle stays this string's; it is valid until assignment,
   * replaceAll or destruction replace it.
   * After a failure: cannot fail.
   */
  void* handle() const;

  /* ---- Editing in place (every member here drops the view) ----------------------- */

  /**
   * Returns the writable text buffer, grown to hold at least `size` BYTES.
   *
   * A smaller buffer is grown to `size` + 1 bytes, keeping the text. Does NOT
   * drop the view.
   *
   * @param size  bytes the buffer must hold
   * @return the buffer; null for a null string that did not need to grow
   *
   * Ownership: the buffer belongs to this string; it is valid until the next
   * modifying member.
   * After a failure: when growing runs out of memory the text is unchanged and
   * the result is the old buffer, which may be smaller than `size`.
   */
  char* buffer(int32_t size);

  /**
   * Appends another string's text.
   *
   * @param other  the string appended
   * @return the new length in BYTES; 0 if memory ran out or `other` could not
   *         be built
   *
   * Ownership: nothing changes hands.
   * After a failure: the text is unchanged. A result of 0 also comes from
   * appending nothing to an empty string; other.isNull() and a check of the
   * text tell the cases apart.
   */
  int32_t cat(const TStr& other);

  /** Frees the text: the string becomes null. */
  void clear();

  /**
   * Keeps the first `count` CHARACTERS.
   *
   * @param count  characters kept; a negative count or one at or past the end
   *               changes nothing
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  void truncate(int count);

  /**
   * Replaces every occurrence of `what` by `with`.
   *
   * The search is case-sensitive, left to right, and occurrences do not
   * overlap.
   *
   * @param what  the text looked for; empty changes nothing
   * @param with  the replacement
   *
   * Ownership: nothing changes hands.
   * After a failure: when memory runs out, and when `what` or `with` could
   * not be built, the text is unchanged; nothing tells.
   */
  void replace(const TStr& what, const TStr& with);

  /**
   * Rewrites the text as its tokens joined by `with`.
   *
   * The tokens are split at runs of the bytes of `separators`; leading and
   * trailing separators vanish. An empty text becomes null.
   *
   * @param separators  the separator bytes
   * @param with        the joiner
   * @return *this
   *
   * Ownership: this string owns the new handle; the old one is freed.
   * After a failure: when memory runs out, and when `separators` or `with`
   * could not be built, the string keeps its old text and handle; nothing
   * tells.
   */
  TStr& replaceAll(const TStr& separators, const TStr& with);

  /**
   * Appends a token with exactly one `joiner` between it and the text (none
   * when the string is null).
   *
   * @param item    the token; empty changes nothing
   * @param joiner  the joiner; null joins with nothing
   *
   * Ownership: nothing changes hands.
   * After a failure: when memory runs out, and when `item` or `joiner` could
   * not be built, the text is unchanged; nothing tells.
   */
  void push(const TStr& item, const TStr& joiner);

  /**
   * Prepends a token with exactly one `joiner` between it and the text (none
   * when the string is null).
   *
   * @param item    the token; empty changes nothing
   * @param joiner  the joiner; null joins with nothing
   *
   * Ownership: nothing changes hands.
   * After a failure: when memory runs out, and when `item` or `joiner` could
   * not be built, the text is unchanged; nothing tells.
   */
  void unshift(const TStr& item, const TStr& joiner);

  /** @{ */
  /**
   * Removes and returns the last (pop) or first (shift) token.
   *
   * The token is split at any byte of `separators` and leaves together with
   * the separator run next to it. A text without separator is returned whole
   * and the string becomes null; an empty or null string gives a string
   * without handle or a null one, and stays as it is.
   *
   * @param separators  the separator bytes
   * @return the token
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle and the
   * text is unchanged.
   */
  TStr pop(const TStr& separators);
  TStr shift(const TStr& separators);
  /** @} */

  /** @{ */
  /**
   * Removes and returns a token split at one separator STRING.
   *
   * popString takes the text after the separator's last occurrence (an
   * occurrence at offset 0 does not count), shiftString the text before its
   * first one; otherwise as pop and shift.
   *
   * @param separator  the separator text
   * @return the token
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle and the
   * text is unchanged.
   */
  TStr popString(const TStr& separator);
  TStr shiftString(const TStr& separator);
  /** @} */

  /* ---- Pieces and rewritten copies (this string is unchanged) -------------------- */

  /**
   * Copies `count` BYTES from CHARACTER `from`.
   *
   * @param from   CHARACTER index where the piece starts
   * @param count  BYTES taken, at most what remains; negative (the default):
   *               the rest
   * @return the piece; without handle when `from` is past the end or the
   *         string is null
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr mid(int from, int count = -1) const;

  /** @{ */
  /**
   * Copies the first (left) or last (right) `count` CHARACTERS.
   *
   * @param count  characters taken; a negative count or one beyond the
   *               character count gives the whole text
   * @return the piece
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr left(int count) const;
  TStr right(int count) const;
  /** @} */

  /** @{ */
  /**
   * Returns a copy with ASCII letters folded to upper (upper) or lower (lower)
   * case; other bytes stay.
   *
   * @return the folded copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr upper() const;
  TStr lower() const;
  /** @} */

  /** @{ */
  /**
   * Returns a copy without whitespace at both ends (stripWhiteSpace), and with
   * every inner run of it turned into one space (simplifyWhiteSpace).
   *
   * Whitespace is the space and the bytes 0x09..0x0D.
   *
   * @return the rewritten copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr stripWhiteSpace() const;
  TStr simplifyWhiteSpace() const;
  /** @} */

  /**
   * Returns a copy with every byte of `separators` written as a "!{hex}"
   * escape, which expand() turns back into the byte.
   *
   * @param separators  the bytes escaped
   * @return the rewritten copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr collapse(const TStr& separators) const;

  /**
   * Returns a copy with every "!{hex}" escape replaced by the character with
   * that code point.
   *
   * @return the rewritten copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr expand() const;

  /* ---- Searching ------------------------------------------------------------------- */

  /** @{ */
  /**
   * Finds the first occurrence of `what` that starts at or after CHARACTER
   * `from`; indexOf is the same as find.
   *
   * A case-insensitive search folds ASCII letters only.
   *
   * @param what           the text, string or byte looked for
   * @param from           CHARACTER index where the search starts; 0 by
   *                       default
   * @param caseSensitive  true (the default) to compare bytes exactly
   * @return the BYTE offset of the occurrence; -1 when there is none, when
   *         `from` is negative or past the character count, or when this
   *         string is null
   *
   * Ownership: nothing changes hands.
   * After a failure: the strings are unchanged. A case-insensitive search that
   * runs out of memory also returns -1, which cannot be told apart from no
   * match.
   */
  int find(const TStr& what, int32_t from = 0, bool caseSensitive = true) const;
  int find(const char* what, int32_t from = 0, bool caseSensitive = true) const;
  int find(char what, int32_t from = 0, bool caseSensitive = true) const;
  int indexOf(const TStr& what, int32_t from = 0, bool caseSensitive = true) const;
  int indexOf(const char* what, int32_t from = 0, bool caseSensitive = true) const;
  int indexOf(char what, int32_t from = 0, bool caseSensitive = true) const;
  /** @} */

  /**
   * Finds the innermost span of `open` ... `close` at or after a BYTE offset.
   *
   * @param open        the opener
   * @param close       the closer
   * @param spanLength  when not null, receives the bytes from the opener's
   *                    start to the closer's start
   * @param from        BYTE offset where the search starts
   * @return the opener's BYTE offset; -1 if there is no span
   *
   * Ownership: nothing changes hands.
   * After a failure: the strings are unchanged.
   */
  int findSpan(const TStr& open, const TStr& close, int* spanLength = nullptr,
               int from = 0) const;

  /* ---- Placeholders ("%1" .. "%9") --------------------------------------------------- */

  /**
   * Fills the lowest-numbered placeholder of this template with a byte.
   *
   * Every occurrence of the lowest-numbered placeholder is replaced by the
   * value, padded with `fill` to |width| BYTES (positive: right-aligned,
   * negative: left-aligned; never cut). A template without placeholder is
   * copied.
   *
   * @param c      the byte, taken as STR_ASCII
   * @param width  the field width in BYTES; 0 by default
   * @param fill   the fill byte; a blank by default
   * @return the filled copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr arg(char c, int width = 0, char fill = ' ') const;

  /**
   * Fills the lowest-numbered placeholder with a string, as arg(char).
   *
   * @param value  the text filled in; null counts as empty
   * @param width  the field width in BYTES; 0 by default
   * @param fill   the fill byte; a blank by default
   * @return the filled copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr arg(const TStr& value, int width = 0, char fill = ' ') const;

  /**
   * Fills the lowest-numbered placeholder with an integer, as arg(char).
   *
   * @param value  the integer
   * @param width  the field width in BYTES; 0 by default
   * @param base   the base of the digits; 10 by default
   * @param fill   the fill byte; a blank by default
   * @return the filled copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr arg(int32_t value, int width = 0, int base = 10, char fill = ' ') const;

  /** @{ */
  /**
   * Fills the lowest-numbered placeholder with a number, as arg(char).
   *
   * @param value      the number
   * @param width      the field width in BYTES; 0 by default
   * @param format     printf's format letter, f, F, e, E, g or G; 'g' by
   *                   default
   * @param precision  printf's precision; 6 by default
   * @param fill       the fill byte; a blank by default
   * @return the filled copy
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  TStr arg(float value, int width = 0, char format = 'g', int precision = 6,
           char fill = ' ') const;
  TStr arg(double value, int width = 0, char format = 'g', int precision = 6,
           char fill = ' ') const;
  /** @} */

  /* ---- Numbers ------------------------------------------------------------------------ */

  /** @{ */
  /**
   * Reads the whole text as an integer in `base`.
   *
   * No prefix is read; blanks, tabs and line feeds around the digits are
   * allowed.
   *
   * @param ok    when not null, receives whether the text parsed and fits 32
   *              bits
   * @param base  2..36; 10 by default
   * @return the value; 0 on failure
   *
   * Ownership: nothing changes hands.
   * After a failure: the result is 0, which a text of 0 also gives: only `ok`
   * tells them apart.
   */
  int toInt(bool* ok = nullptr, int base = 10) const;
  int32_t toLong(bool* ok = nullptr, int base = 10) const;
  /** @} */

  /** @{ */
  /**
   * Reads the text with strtod (toFloat narrows the result to float).
   *
   * @param ok  when not null, receives true only when all of the text was
   *            consumed
   * @return strtod's value, also when `ok` receives false
   *
   * Ownership: nothing changes hands.
   * After a failure: only `ok` tells it.
   */
  float toFloat(bool* ok = nullptr) const;
  double toDouble(bool* ok = nullptr) const;
  /** @} */

  /**
   * Writes an integer as digits in a base, "-" in front of a negative value.
   *
   * @param value  the integer
   * @param base   2..36; an invalid base becomes 10; 10 by default
   * @return the digits
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  static TStr number(int32_t value, int base = 10);

  /**
   * Writes a number as printf does with a format letter and precision.
   *
   * @param value      the number
   * @param format     f, F, e, E, g or G (others become f); 'g' by default
   * @param precision  negative: printf's default; above 99: 99; 6 by default
   * @return the text
   *
   * Ownership: the result is a new value.
   * After a failure: when memory runs out the result has no handle.
   */
  static TStr number(double value, char format = 'g', int precision = 6);

  /**
   * Makes a string from zero-terminated UTF-16LE units without mark.
   *
   * @param text  the units; null gives a null string
   * @return the string
   *
   * Ownership: the result is a new value; the caller keeps `text`.
   * After a failure: an undecodable text gives a null string; when memory runs
   * out the result has no handle.
   */
  static TStr fromUcs2(const char16_t* text);

  /* ---- Setting text (each drops the view) --------------------------------------------- */

  /**
   * Replaces the text by `length` BYTES taken as STR_ASCII.
   *
   * @param text    the bytes; bytes of 0x80 or more become "?"
   * @param length  bytes of `text`; -1 (the default): up to the zero byte
   * @return *this
   *
   * Ownership: nothing changes hands; the caller keeps `text`.
   * After a failure: when memory runs out the string keeps its old text;
   * nothing in the result tells.
   */
  TStr& setAscii(const char* text, int length = -1);

  /**
   * Replaces the text by zero-terminated UTF-8.
   *
   * @param text  the text; null makes the string null
   * @return true on success; false when memory runs out
   *
   * Ownership: nothing changes hands; the caller keeps `text`.
   * After a failure: the string keeps its old text (a string without handle
   * may have been given a null-state one).
   */
  bool setUtf8(const char* text);

  /** @{ */
  /**
   * Replaces the text by `bytes` BYTES of UTF-16 (with optional mark),
   * UTF-16BE, UTF-16LE or UTF-32.
   *
   * @param text   the units
   * @param bytes  bytes of `text`
   * @return true on success, also for an undecodable source; false when
   *         memory runs out
   *
   * Ownership: nothing changes hands; the caller keeps `text`.
   * After a failure: when memory runs out the string keeps its old text (a
   * string without handle may have been given a null-state one). An
   * undecodable source is no failure: the result is true and the string null.
   */
  bool setUtf16(const char16_t* text, int32_t bytes);
  bool setUtf16BE(const char16_t* text, int32_t bytes);
  bool setUtf16LE(const char16_t* text, int32_t bytes);
  /** @} */

  /**
   * Replaces the text by `bytes` BYTES of UTF-32 in machine order.
   *
   * @param text   the units
   * @param bytes  bytes of `text`
   * @return true on success, also for an undecodable source; false when
   *         memory runs out
   *
   * Ownership: nothing changes hands; the caller keeps `text`.
   * After a failure: when memory runs out the string keeps its old text (a
   * string without handle may have been given a null-state one). An
   * undecodable source is no failure: the result is true and the string null.
   */
  bool setUtf32(const char32_t* text, int32_t bytes);

  /* ---- Reading out into the caller's memory --------------------------------------------- */

  /**
   * Writes the text in `encoding`, terminated, into the caller's buffer.
   *
   * @param out       the buffer
   * @param bytes     BYTES of `out`
   * @param encoding  STR_ASCII .. STR_UTF32
   * @return true when the text was written
   *
   * Ownership: nothing changes hands.
   * After a failure: nothing is written (the text does not fit or the encoding
   * is invalid).
   */
  bool get(void* out, int32_t bytes, int32_t encoding) const;

  /** @{ */
  /**
   * Writes the text as get does, in STR_ASCII, STR_UTF8, STR_UTF16 (with a
   * mark), STR_UTF16BE, STR_UTF16LE or STR_UTF32.
   *
   * @param out    the buffer
   * @param bytes  BYTES of `out`
   * @return true when the text was written
   *
   * Ownership: nothing changes hands.
   * After a failure: nothing is written.
   */
  bool ascii(char* out, int32_t bytes) const;
  bool utf8(char* out, int32_t bytes) const;
  bool utf16(char16_t* out, int32_t bytes) const;
  bool utf16be(char16_t* out, int32_t bytes) const;
  bool utf16le(char16_t* out, int32_t bytes) const;
  bool utf32(char32_t* out, int32_t bytes) const;
  /** @} */

  /**
   * Writes the text as zero-terminated STR_ASCII into `out` of *size BYTES,
   * as str_cstr.
   *
   * A null string writes one zero byte and returns 0, but only into a buffer
   * of size 1 or more: a size of 0 or a null `out` writes nothing.
   *
   * @param out   the buffer
   * @param size  in: BYTES of `out`; out: the size needed when it is too small
   * @return the BYTES converted; 0 when the text does not fit
   *
   * Ownership: nothing changes hands.
   * After a failure: nothing is written to `out`; *size holds the size needed.
   */
  int32_t cstr(char* out, int32_t* size) const;

  /** @{ */
  /**
   * Writes the text as zero-terminated STR_ASCII (cstrn) or UTF-8
   * (utf8_cstrn) into `out` of `size` BYTES, as str_cstrn and str_utf8_cstrn.
   *
   * A null string writes one zero byte, but only into a buffer of size 1 or
   * more: a size of 0 or a null `out` writes nothing.
   *
   * @param out   the buffer
   * @param size  BYTES of `out`
   * @return `out`
   *
   * Ownership: nothing changes hands.
   * After a failure: `out` is left as it was when the text does not fit.
   */
  char* cstrn(char* out, int32_t size) const;
  char* utf8_cstrn(char* out, int32_t size) const;
  /** @} */

  /** @{ */
  /**
   * Returns a new block holding the terminated text in STR_ASCII
   * (cstr_alloc), UTF-8, UTF-16 in machine order with a mark, UTF-16LE or
   * UTF-16BE.
   *
   * @return the block; null when memory runs out
   *
   * Ownership: the CALLER frees the block with memory_free; the string keeps
   * nothing.
   * After a failure: nothing is allocated.
   */
  char* cstr_alloc() const;
  char* utf8_alloc() const;
  char16_t* utf16_alloc() const;
  char16_t* utf16le_alloc() const;
  char16_t* utf16be_alloc() const;
  /** @} */

 protected:
  /**
   * Tells whether a string could not be built (see the top of this file).
   *
   * For derived classes whose own results are built from strings, so that
   * they pass the failure on as operator+ does.
   *
   * @param s  the string asked about
   * @return true when `s` has no handle and carries the mark of a string that
   *         could not be built; false for every other string, TStr::null and
   *         moved-from strings included
   *
   * Ownership: nothing changes hands.
   * After a failure: cannot fail.
   */
  static bool isUnbuilt(const TStr& s) { return !s.mStr && s.mEncoded == markIf(true); }

  /**
   * Makes a string one that could not be built: without handle, carrying the
   * mark that isUnbuilt tells.
   *
   * For a derived class's result that memory ran out for, or that is built
   * from a string that could not be built.
   *
   * @param s  the string marked
   *
   * Ownership: the string's handle and view are freed.
   * After a failure: cannot fail.
   */
  static void makeUnbuilt(TStr& s) {
    s.clearCachedEncoding();
    str_uninit(s.mStr);
    s.mStr = nullptr;
    s.mEncoded = markIf(true);
  }

 private:
  /* The view field of a string without handle: the mark of one that could not
   * be built when `failed`, else null. The mark is the address of TStr::null,
   * which every module sees alike and which no view block can have. */
  static void* markIf(bool failed) { return failed ? const_cast<TStr*>(&null) : nullptr; }

  str_t* mStr;             /* owned; null for a string without handle           */
  mutable void* mEncoded;  /* view block from memory_allocate: int32_t encoding,
                              then the converted text; or, in a string without
                              handle, the mark of a string that could not be
                              built (markIf; never freed, never a view); or
                              null                                              */
};

/** @{ */
/**
 * Compares zero-terminated UTF-8 text with a string: the member comparison
 * with the operands swapped.
 *
 * @param text  zero-terminated UTF-8; null counts as a null string
 * @param s     the string
 * @return whether the relation holds
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API bool operator==(const char* text, const TStr& s);
ZELK_API bool operator!=(const char* text, const TStr& s);
inline bool operator<(const char* text, const TStr& s) { return s > text; }
inline bool operator<=(const char* text, const TStr& s) { return s >= text; }
inline bool operator>(const char* text, const TStr& s) { return s < text; }
inline bool operator>=(const char* text, const TStr& s) { return s <= text; }
/** @} */

/*
 * Without the operators below, "abc" + s or "abc" < s would compile as pointer
 * or integer arithmetic through the conversion operators.
 */

/**
 * Returns zero-terminated UTF-8 text followed by a string.
 *
 * @param text  the text in front
 * @param s     the string
 * @return a new string
 *
 * Ownership: the result is a new value.
 * After a failure: when memory runs out the result has no handle.
 */
inline TStr operator+(const char* text, const TStr& s) { return TStr(text) + s; }

/**
 * Returns a byte, taken as STR_ASCII, followed by a string.
 *
 * @param c  the byte in front
 * @param s  the string
 * @return a new string
 *
 * Ownership: the result is a new value.
 * After a failure: when memory runs out the result has no handle.
 */
inline TStr operator+(char c, const TStr& s) { return TStr(c) + s; }

/**
 * Returns a code point in UTF-8 followed by a string.
 *
 * @param codePoint  the code point in front
 * @param s          the string
 * @return a new string
 *
 * Ownership: the result is a new value.
 * After a failure: when memory runs out the result has no handle.
 */
inline TStr operator+(char32_t codePoint, const TStr& s) { return TStr(codePoint) + s; }

/**
 * Hashes a string for hash maps keyed by strings: s.hash().
 *
 * @param s  the string
 * @return the hash
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API uint32_t hash(const TStr& s);

/**
 * Hashes an integer for hash maps keyed by numbers: the value itself.
 *
 * @param value  the integer
 * @return the hash
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API uint32_t hash(int32_t value);

/**
 * Hashes a byte: the byte as a signed 8-bit value, widened.
 *
 * @param c  the byte
 * @return the hash
 *
 * Ownership: nothing changes hands.
 * After a failure: cannot fail.
 */
ZELK_API uint32_t hash(char c);

#endif /* ZELKUTIL_TSTR_H */
