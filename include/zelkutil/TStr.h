/*
 * TStr.h - the string value class of zelkutil.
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
 * Example:
 *   TStr path = TStr("%1\\%2").arg(TStr("dir")).arg(42);   // "dir\42"
 *   const char16_t* w = path.toUtf16LE();  // owned by path, valid until path changes
 */
#ifndef ZELKUTIL_TSTR_H
#define ZELKUTIL_TSTR_H

#include <stdint.h>
#include <zelkutil/zelk_export.h>
#include <zelkutil/flat/str.h> /* STR_ASCII .. STR_UTF32 */

class ZELK_API TStr {
 public:
  /* ---- Construction -------------------------------------------------------- */

  /* A null string (it has a handle in the null state). */
  TStr();
  /* From zero-terminated UTF-8; the bytes are taken unchanged. A null pointer
   * gives a null string. */
  TStr(const char* text);
  TStr(char* text);
  /* From `length` BYTES of `bytes` in `encoding` (STR_ASCII .. STR_UTF32). An
   * undecodable source gives a null string; an invalid encoding a null string. */
  TStr(const void* bytes, int32_t length, int32_t encoding);
  /* A copy. A copy of a null-state string is empty (not null); a copy of a
   * string without handle has no handle either. The copy has no view. */
  TStr(const TStr& other);
  /* Takes the other's handle and view (a view pointer obtained from `other`
   * stays valid, now owned by this string); `other` is left without handle. */
  TStr(TStr&& other) noexcept;
  /* Adopts `handle` (a str_t*, or null) without copying; this TStr frees it.
   * A null handle gives a string without handle. */
  explicit TStr(void* const& handle);
  /* One byte taken as STR_ASCII: a byte of 0x80 or more becomes "?"; '\0'
   * gives an empty string. */
  TStr(char c);
  /* One code point, encoded as UTF-8 (one not representable becomes "?"). */
  TStr(char32_t codePoint);
  /* Zero-terminated UTF-32 in machine order; null gives a null string. */
  TStr(const char32_t* text);
  /* `count` UTF-32 units (CHARACTERS, 4 bytes each). */
  TStr(const char32_t* text, int32_t count);
  /* Zero-terminated UTF-16 in machine order with an optional leading byte-order
   * mark (which is read and dropped); null gives a null string. */
  TStr(const char16_t* text);
  /* `count` UTF-16 units (2 bytes each), optional mark included in the count. */
  TStr(const char16_t* text, int32_t count);
  /* Frees the view, the text and the handle. */
  virtual ~TStr();

  /* The exported string without handle: null, empty, length 0. Built when the
   * library is loaded, destroyed when it is unloaded. */
  static const TStr null;

  /* ---- Assignment ---------------------------------------------------------- */

  /* Drops the view and becomes a copy of `other` (as the copy constructor);
   * assigning a string to itself changes nothing. Returns *this. */
  TStr& operator=(const TStr& other);
  /* Drops the view and the text, then takes `other`'s handle and view;
   * `other` is left without handle. */
  TStr& operator=(TStr&& other) noexcept;

  /* ---- Comparison (byte order; a null string sorts before every text,
   * including the empty one, and two null strings are equal) -------------- */

  bool operator==(const TStr& other) const;
  bool operator!=(const TStr& other) const;
  /* `text` is zero-terminated UTF-8; a null pointer counts as a null string. */
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const;
  bool operator<(const TStr& other) const;
  bool operator<=(const TStr& other) const;
  bool operator>(const TStr& other) const;
  bool operator>=(const TStr& other) const;
  bool operator<(const char* text) const;
  bool operator<=(const char* text) const;
  bool operator>(const char* text) const;
  bool operator>=(const char* text) const;

  /* ---- Concatenation --------------------------------------------------------- */

  /* A new string: this text followed by the other. The result is never null
   * (a null operand contributes nothing). */
  TStr operator+(const TStr& other) const;
  TStr operator+(const char* text) const;   /* zero-terminated UTF-8 */
  TStr operator+(char c) const;             /* a byte of 0x80 or more appends "?" */
  TStr operator+(char32_t codePoint) const; /* the code point in UTF-8 */
  /* Appends in place (as cat) and returns *this. Drops the view. The buffer
   * grows to exactly the new size, so every append copies the text. */
  TStr& operator+=(const TStr& other);
  TStr& operator+=(const char* text);       /* zero-terminated UTF-8 */
  TStr& operator+=(char c);                 /* the byte itself, even 0x80 or more */
  TStr& operator+=(char32_t codePoint);     /* the code point in UTF-8 */

  /* ---- Conversions and indexing ---------------------------------------------- */

  /* latin1(): the STR_ASCII view (see asEncoding); null without handle. */
  operator const char*() const;
  /* True when the string is not empty. */
  operator bool() const;
  /* at(index). */
  uint32_t operator[](int index) const;

  /* ---- Encoded views (owned by the string; see the top of this file) ------------ */

  /* The text converted to `encoding`, terminated, in a block owned by this
   * string; valid until the view is dropped. A null or empty string gives an
   * empty text (for STR_UTF16 a byte-order mark and a terminator); a text that
   * cannot be converted gives the part that could. Returns null for a string
   * without handle and for an encoding outside 0..5 (which also drops the
   * current view). */
  void* asEncoding(int32_t encoding) const;
  const char* latin1() const;   /* STR_ASCII: 7-bit, other characters as "?" */
  char* toUtf8() const;         /* STR_UTF8 */
  char16_t* toUtf16() const;    /* STR_UTF16: machine order, starts with a mark */
  char16_t* toUtf16LE() const;  /* STR_UTF16LE, no mark */
  char16_t* toUtf16BE() const;  /* STR_UTF16BE, no mark */
  /* Frees the view, if any; earlier view pointers become invalid. */
  void clearCachedEncoding() const;

  /* ---- Queries ------------------------------------------------------------------ */

  int32_t length() const;         /* BYTES before the terminator; 0 when null */
  int32_t utf8CharCount() const;  /* CHARACTERS (UTF-8 sequences) */
  bool isEmpty() const;           /* null or length 0 */
  bool isNull() const;            /* no handle, or a null-state handle */
  /* The first byte of the character at CHARACTER index `index`, as a signed
   * byte widened to 32 bits (0x41 for 'A', 0xFFFFFFC3 for the lead byte of
   * 'é'); 0 for an index that is negative or at or past the end. */
  uint32_t at(int index) const;
  /* str_hash of the text (see zelkutil/flat/str.h); 0 for a null string. */
  uint32_t hash() const;
  /* The str_t* owned by this string, or null; owned by the string, valid
   * until assignment, replaceAll or destruction replace it. */
  void* handle() const;

  /* ---- Editing in place (every member here drops the view) ----------------------- */

  /* The writable text buffer, grown to at least `size` BYTES (to size + 1 when
   * it is smaller) keeping the text. Owned by the string; valid until the next
   * modifying member. Does NOT drop the view. Null for a null string that did
   * not need to grow. */
  char* buffer(int32_t size);
  /* Appends `other`; returns the new length in BYTES (0 if memory ran out). */
  int32_t cat(const TStr& other);
  /* Frees the text: the string becomes null. */
  void clear();
  /* Keeps the first `count` CHARACTERS; a negative count or one at or past the
   * end changes nothing. */
  void truncate(int count);
  /* Replaces every occurrence of `what` (case-sensitive, left to right, not
   * overlapping) by `with`; an empty `what` changes nothing. */
  void replace(const TStr& what, const TStr& with);
  /* Rewrites the text as its tokens (split at runs of the bytes of
   * `separators`) joined by `with`; leading and trailing separators vanish. An
   * empty text becomes null. Returns *this. */
  TStr& replaceAll(const TStr& separators, const TStr& with);
  /* Token lists. push appends `item` with exactly one `joiner` between it and
   * the text (none when the string is null); unshift prepends it. An empty
   * item changes nothing; a null joiner joins with nothing. */
  void push(const TStr& item, const TStr& joiner);
  void unshift(const TStr& item, const TStr& joiner);
  /* Removes and returns the last (pop) or first (shift) token, split at any
   * byte of `separators`, together with the separator run next to it. A text
   * without separator is returned whole and the string becomes null; an empty
   * or null string gives a string without handle or a null one and stays. */
  TStr pop(const TStr& separators);
  TStr shift(const TStr& separators);
  /* The same with one separator STRING: popString takes the text after its
   * last occurrence (an occurrence at offset 0 does not count), shiftString
   * the text before its first one. */
  TStr popString(const TStr& separator);
  TStr shiftString(const TStr& separator);

  /* ---- Pieces and rewritten copies (this string is unchanged) -------------------- */

  /* From CHARACTER `from`, `count` BYTES (at most what remains; negative: the
   * rest, the default). Without handle when `from` is past the end or the
   * string is null. */
  TStr mid(int from, int count = -1) const;
  /* The first / last `count` CHARACTERS; a negative count or one beyond the
   * character count gives the whole text. */
  TStr left(int count) const;
  TStr right(int count) const;
  /* ASCII letters only are folded; other bytes stay. */
  TStr upper() const;
  TStr lower() const;
  /* Whitespace is the space and the bytes 0x09..0x0D. stripWhiteSpace removes
   * it at both ends; simplifyWhiteSpace also turns every inner run into one
   * space. */
  TStr stripWhiteSpace() const;
  TStr simplifyWhiteSpace() const;
  /* Writes every byte of `separators` as a "!{hex}" escape, which expand()
   * turns back into the byte. */
  TStr collapse(const TStr& separators) const;
  /* Replaces every "!{hex}" escape by the character with that code point. */
  TStr expand() const;

  /* ---- Searching ------------------------------------------------------------------- */

  /* BYTE offset of the first occurrence of `what` that starts at or after
   * CHARACTER `from`; -1 when there is none, when `from` is negative or past the
   * character count, or when this string is null. Case-insensitive search folds
   * ASCII letters only. Defaults: from 0, case-sensitive. */
  int find(const TStr& what, int32_t from = 0, bool caseSensitive = true) const;
  int find(const char* what, int32_t from = 0, bool caseSensitive = true) const;
  int find(char c, int32_t from = 0, bool caseSensitive = true) const;
  int indexOf(const TStr& what, int32_t from = 0, bool caseSensitive = true) const;
  int indexOf(const char* what, int32_t from = 0, bool caseSensitive = true) const;
  int indexOf(char c, int32_t from = 0, bool caseSensitive = true) const;
  /* The innermost span of `open` ... `close` at or after BYTE offset `from`:
   * returns the opener's byte offset and stores in *spanLength (when given)
   * the bytes from the opener's start to the closer's start; -1 if none. */
  int findSpan(const TStr& open, const TStr& close, int* spanLength = nullptr,
               int from = 0) const;

  /* ---- Placeholders ("%1" .. "%9") --------------------------------------------------- */

  /* A new string with every occurrence of the lowest-numbered placeholder in
   * this template replaced by the value, padded with `fill` to |width| BYTES
   * (positive: right-aligned, negative: left-aligned; never cut). A template
   * without placeholder is copied. Defaults: width 0, fill a blank, base 10,
   * format 'g' with precision 6 (format letters f, F, e, E, g, G). */
  TStr arg(char c, int width = 0, char fill = ' ') const;
  TStr arg(const TStr& value, int width = 0, char fill = ' ') const;
  TStr arg(int32_t value, int width = 0, int base = 10, char fill = ' ') const;
  TStr arg(float value, int width = 0, char format = 'g', int precision = 6,
           char fill = ' ') const;
  TStr arg(double value, int width = 0, char format = 'g', int precision = 6,
           char fill = ' ') const;

  /* ---- Numbers ------------------------------------------------------------------------ */

  /* The whole text as an integer in `base` (2..36, no prefix; blanks, tabs and
   * line feeds around it allowed). *ok, when given, says whether it parsed and
   * fits 32 bits; on failure the result is 0. Defaults: no flag, base 10. */
  int toInt(bool* ok = nullptr, int base = 10) const;
  int32_t toLong(bool* ok = nullptr, int base = 10) const;
  /* The text read by strtod; *ok true only when all of it was consumed. */
  float toFloat(bool* ok = nullptr) const;
  double toDouble(bool* ok = nullptr) const;
  /* Digits in `base` (an invalid base becomes 10), "-" for negative values. */
  static TStr number(int32_t value, int base = 10);
  /* printf-style with the format letter (f, F, e, E, g, G; others become f)
   * and precision (negative: printf's default; above 99: 99). Defaults 'g', 6. */
  static TStr number(double value, char format = 'g', int precision = 6);
  /* From zero-terminated UTF-16LE units without mark (null gives a null string). */
  static TStr fromUcs2(const char16_t* text);

  /* ---- Setting text (each drops the view) --------------------------------------------- */

  /* `length` BYTES taken as STR_ASCII (-1, the default: up to the zero byte). */
  TStr& setAscii(const char* text, int length = -1);
  /* Zero-terminated UTF-8. Returns true. */
  bool setUtf8(const char* text);
  /* `bytes` BYTES of UTF-16 (with optional mark), UTF-16BE, UTF-16LE or
   * UTF-32. An undecodable source makes the string null. Return true. */
  bool setUtf16(const char16_t* text, int32_t bytes);
  bool setUtf16BE(const char16_t* text, int32_t bytes);
  bool setUtf16LE(const char16_t* text, int32_t bytes);
  bool setUtf32(const char32_t* text, int32_t bytes);

  /* ---- Reading out into the caller's memory --------------------------------------------- */

  /* Writes the text in `encoding`, terminated, into `out` of `bytes` BYTES.
   * False, writing nothing, when it does not fit or the encoding is invalid. */
  bool get(void* out, int32_t bytes, int32_t encoding) const;
  bool ascii(char* out, int32_t bytes) const;
  bool utf8(char* out, int32_t bytes) const;
  bool utf16(char16_t* out, int32_t bytes) const;   /* with a mark */
  bool utf16be(char16_t* out, int32_t bytes) const;
  bool utf16le(char16_t* out, int32_t bytes) const;
  bool utf32(char32_t* out, int32_t bytes) const;
  /* Zero-terminated STR_ASCII text into `out` of *size BYTES. Returns the
   * BYTES converted, or 0 with the size needed stored in *size when it does
   * not fit. A null string writes one zero byte and returns 0. */
  int32_t cstr(char* out, int32_t* size) const;
  /* The same with the size by value (STR_ASCII or UTF-8); returns `out`, left
   * as it was when the text does not fit. */
  char* cstrn(char* out, int32_t size) const;
  char* utf8_cstrn(char* out, int32_t size) const;
  /* New blocks holding the terminated text; the CALLER frees them with
   * memory_free (the string keeps nothing). Null when memory runs out. */
  char* cstr_alloc() const;          /* STR_ASCII */
  char* utf8_alloc() const;          /* UTF-8 */
  char16_t* utf16_alloc() const;     /* UTF-16 in machine order with a mark */
  char16_t* utf16le_alloc() const;
  char16_t* utf16be_alloc() const;

 private:
  str_t* mStr;             /* owned; null for a string without handle           */
  mutable void* mEncoded;  /* view block from memory_allocate: int32_t encoding,
                              then the converted text; or null                   */
};

/* The member comparison with the operands swapped. */
ZELK_API bool operator==(const char* text, const TStr& s);
ZELK_API bool operator!=(const char* text, const TStr& s);

/* Text, a byte or a code point followed by a string, and text compared with a
 * string. Without these, "abc" + s or "abc" < s would compile as pointer or
 * integer arithmetic through the conversion operators. */
inline TStr operator+(const char* text, const TStr& s) { return TStr(text) + s; }
inline TStr operator+(char c, const TStr& s) { return TStr(c) + s; }
inline TStr operator+(char32_t codePoint, const TStr& s) { return TStr(codePoint) + s; }
inline bool operator<(const char* text, const TStr& s) { return s > text; }
inline bool operator<=(const char* text, const TStr& s) { return s >= text; }
inline bool operator>(const char* text, const TStr& s) { return s < text; }
inline bool operator>=(const char* text, const TStr& s) { return s <= text; }

/* Hashes for hash maps keyed by strings and numbers. */
ZELK_API uint32_t hash(const TStr& s);  /* s.hash()                               */
ZELK_API uint32_t hash(int32_t value);  /* the value itself                       */
ZELK_API uint32_t hash(char c);         /* the byte as a signed 8-bit value, widened */

#endif /* ZELKUTIL_TSTR_H */
