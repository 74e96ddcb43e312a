// String editing: comparison, copying, appending, searching, cutting, case
// folding, trimming, rewriting and token lists over str_t.
//
// Map of this file:
//   helpers            lead-byte walk over raw text, byte copies, separator sets
//   comparison/copy    str_cmp, str_ascii_cmp, str_utf8_cmp, str_cpy
//   appending          str_cat, str_cat_utf8_limit, str_utf8_cat_limit
//   searching/cutting  str_find, str_utf8_find, str_find_span, str_left,
//                      str_right, str_mid, str_truncate
//   case, whitespace   str_upper, str_lower, str_strip_whitespace,
//                      str_simplify_whitespace
//   rewriting          str_replace, str_replace_all, str_pad
//   token lists        str_push, str_unshift, str_pop, str_shift, str_pop_str,
//                      str_shift_str
//
// Character indexes walk the text by lead byte (private_str_utf8_seq_len) and
// never hop over a zero byte; every position handed back is a byte offset.
// Buffers grow to exactly the size an append needs.
#include <zelkutil/flat/str_edit.h>

#include "str/str_private.h"

#include <zelkutil/flat/memory.h>

#include <cstdint>
#include <cstring>

namespace {

// ---- helpers ---------------------------------------------------------------

// Bytes taken by the first `count` characters of zero-terminated text, stopping
// at the terminator; a negative count walks the whole text.
//
// Two shortcuts avoid the character walk: the whole text takes strlen(text)
// bytes (see private_str_utf8_next), and each character takes at least one byte,
// so a text of fewer than `count` bytes is walked whole and strnlen(text, count)
// < count is the answer. Only a text of at least `count` bytes is walked.
int32_t bytesOfChars(const char* text, int32_t count) {
  if (count < 0) return static_cast<int32_t>(std::strlen(text));
  const auto head = static_cast<int32_t>(strnlen(text, static_cast<size_t>(count)));
  if (head < count) return head;
  const char* p = text;
  for (int32_t i = 0; i < count && *p != '\0'; ++i) p = private_str_utf8_next(p);
  return static_cast<int32_t>(p - text);
}

constexpr auto textLen = private_str_text_len;

// Appends the `bytes` bytes at text (none of them zero) after the `len` bytes of
// s's text, growing the buffer to exactly len + bytes + 1 when it is smaller.
// Returns the new length (the copied bytes hold no zero, so the terminator
// written after them is the first), or 0 when memory runs out (s unchanged).
int32_t appendBytes(str_t* s, int32_t len, const char* text, int32_t bytes) {
  if (bytes > INT32_MAX - 1 - len) return 0;
  // The text may lie in s's own buffer (appending a string to itself); the
  // resize below frees that buffer, so the text is found again by its offset.
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  const auto base = reinterpret_cast<std::uintptr_t>(s->buf);
  const bool inside = at >= base && at < base + static_cast<std::uintptr_t>(s->capacity);
  const std::ptrdiff_t offset = inside ? text - s->buf : 0;
  if (s->capacity < len + bytes + 1 && !private_str_resize(s, len + bytes + 1)) return 0;
  if (inside) text = s->buf + offset;
  std::memmove(s->buf + len, text, static_cast<size_t>(bytes));
  s->buf[len + bytes] = '\0';
  return len + bytes;
}

// A new string holding exactly `n` bytes of `p` and a terminator (capacity
// n + 1); null if memory runs out.
str_t* newFromBytes(const char* p, int32_t n) {
  str_t* s = str_init();
  if (s == nullptr) return nullptr;
  if (!private_str_resize(s, n + 1)) {
    str_uninit(s);
    return nullptr;
  }
  if (n > 0) std::memcpy(s->buf, p, static_cast<size_t>(n));
  s->buf[n] = '\0';
  return s;
}

// A new string with the text of s (exact fit); null for a null string or
// exhausted memory.
str_t* copyText(const str_t* s) {
  if (s == nullptr || s->buf == nullptr) return nullptr;
  return newFromBytes(s->buf, str_len(s));
}

// The whole text of a list that holds no separator, taken as its one token: a
// new string, the list left in the null state (unchanged if memory runs out).
str_t* takeAll(str_t* list) {
  str_t* token = copyText(list);
  if (token != nullptr) str_clear(list);
  return token;
}

const char* bufferOf(const str_t* s) { return s != nullptr ? s->buf : nullptr; }

// Whether byte c is one of the bytes of the separator set (a null set is empty).
bool inSeparators(const str_t* set, char c) {
  return c != '\0' && set != nullptr && set->buf != nullptr && std::strchr(set->buf, c) != nullptr;
}

// Whitespace for trimming: the space and the bytes 0x09..0x0D.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether the character at p, whose successor is q, is a whitespace character
// (only a one-byte sequence can be).
bool isSpaceChar(const char* p, const char* q) { return q == p + 1 && isSpace(*p); }

// Eight bytes at a time for the one-byte replacement. matchMask(v, c) sets the
// top bit of exactly those bytes of v that equal c (no carries cross a byte:
// each byte's low seven bits plus 0x7F stay within it).
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline uint64_t matchMask(uint64_t v, char c) {
  const uint64_t x = v ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}
inline uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Occurrences of byte c among the n bytes at p.
int64_t countByte(const char* p, int32_t n, char c) {
  int64_t count = 0;
  int32_t i = 0;
  // The mask's top bits moved to the low bit of each byte and summed into the top
  // byte (at most 8, so nothing carries out).
  for (; i + 8 <= n; i += 8) count += static_cast<int64_t>(((matchMask(load8(p + i), c) >> 7) * kOnes) >> 56);
  for (; i < n; ++i) count += p[i] == c ? 1 : 0;
  return count;
}

// Copies the n bytes at p to out with every byte c replaced by w.
void copyReplacingByte(const char* p, int32_t n, char c, char w, char* out) {
  const uint64_t fill = kOnes * static_cast<unsigned char>(w);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t v = load8(p + i);
    const uint64_t hit = (matchMask(v, c) >> 7) * 0xFF;  // 0xFF in each matching byte
    const uint64_t r = (v & ~hit) | (fill & hit);
    std::memcpy(out + i, &r, sizeof r);
  }
  for (; i < n; ++i) out[i] = p[i] == c ? w : p[i];
}

// strstr(text, pattern): the first occurrence, found by the pattern's first byte
// (strchr) and a comparison of the rest at each candidate, in order, so the first
// candidate that matches is strstr's answer. After 16 candidates that failed, the
// search goes on with strstr itself, which keeps the cost linear however often
// the first byte occurs.
const char* findText(const char* text, const char* pattern) {
  const char first = pattern[0];
  if (first == '\0') return text;
  int misses = 0;
  for (const char* p = std::strchr(text, first); p != nullptr; p = std::strchr(p + 1, first)) {
    // The text's terminator differs from any pattern byte, so this stops there.
    int32_t k = 1;
    while (pattern[k] != '\0' && p[k] == pattern[k]) ++k;
    if (pattern[k] == '\0') return p;
    if (++misses == 16) return std::strstr(p + 1, pattern);
  }
  return nullptr;
}

int32_t compare(const char* a, const char* b) {
  if (a == nullptr) return b == nullptr ? 0 : -1;
  if (b == nullptr) return 1;
  const int r = std::strcmp(a, b);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Appends `n` bytes of p (none of them zero) to s as str_cat of a temporary
// string holding them would. Only a string without buffer needs the temporary:
// str_cat then sets the text through str_utf8_set.
void catBytes(str_t* s, const char* p, int32_t n) {
  if (s != nullptr && s->capacity != 0) {
    if (n > 0) appendBytes(s, textLen(s), p, n);
    return;
  }
  str_t* piece = newFromBytes(p, n);
  if (piece == nullptr) return;
  str_cat(s, piece);
  str_uninit(piece);
}

// str_upper and str_lower: shifts the one-byte characters in first..last by
// `delta`, walking by sequence so that no byte of a longer character changes.
// Returns the terminator's position.
char* foldCase(str_t* s, char first, char last, int delta) {
  if (s == nullptr || s->buf == nullptr) return nullptr;
  char* p = s->buf;
  while (*p != '\0') {
    if (*p >= first && *p <= last) *p = static_cast<char>(*p + delta);
    p += private_str_utf8_next(p) - p;
  }
  return p;
}

// str_strip_whitespace and str_simplify_whitespace: keeps the characters from
// the first through the last non-whitespace one, moved to the front; with
// `collapse`, each inner run of whitespace becomes one space.
int32_t trim(str_t* s, bool collapse) {
  if (s == nullptr || s->buf == nullptr) return str_clear(s);
  char* buf = s->buf;
  const char* first = nullptr;
  const char* end = nullptr;
  for (const char* p = buf; *p != '\0';) {
    const char* q = private_str_utf8_next(p);
    if (!isSpaceChar(p, q)) {
      if (first == nullptr) first = p;
      end = q;
    }
    p = q;
  }
  char* out = buf;
  for (const char* p = first; p != nullptr && p < end;) {
    const char* q = private_str_utf8_next(p);
    if (collapse && isSpaceChar(p, q)) {
      *out++ = ' ';
      while (p < end && isSpaceChar(p, private_str_utf8_next(p))) ++p;
      continue;
    }
    while (p < q) *out++ = *p++;  // out never passes p: copying forward is safe
  }
  *out = '\0';
  return 1;
}

}  // namespace

extern "C" {

// ---- comparison and copying ---------------------------------------------------

ZELK_API int32_t str_cmp(const str_t* a, const str_t* b) { return compare(bufferOf(a), bufferOf(b)); }

ZELK_API int32_t str_ascii_cmp(const str_t* a, const char* b) { return compare(bufferOf(a), b); }

ZELK_API int32_t str_utf8_cmp(const str_t* a, const char* b) { return compare(bufferOf(a), b); }

ZELK_API int32_t str_cpy(const str_t* src, str_t* dst) {
  if (dst == nullptr) return 0;
  if (src == nullptr || src->buf == nullptr) {
    str_clear(dst);
    return 0;
  }
  if (dst->capacity <= src->capacity && !private_str_resize(dst, src->capacity + 1)) return 0;
  std::memmove(dst->buf, src->buf, static_cast<size_t>(src->capacity));  // src may be dst
  return str_len(dst);
}

// ---- appending -----------------------------------------------------------------

ZELK_API int32_t str_cat(str_t* s, const str_t* other) {
  if (other == nullptr || other->buf == nullptr) return str_len(s);
  // Onto a buffer, all of other's characters are appended: a count of -1 takes
  // the same bytes without counting them (see private_str_utf8_next).
  // A string without buffer takes the text through str_utf8_set and is then cut
  // at other's character count, which needs the real count.
  const bool whole = s != nullptr && s->capacity != 0;
  return str_cat_utf8_limit(s, other->buf, whole ? -1 : str_utf8_char_count(other));
}

ZELK_API int32_t str_cat_utf8_limit(str_t* s, const char* text, int32_t count) {
  if (s == nullptr) return 0;
  if (s->capacity == 0) {
    if (text != nullptr) str_utf8_set(s, text);
    str_truncate(s, count);
    return str_len(s);
  }
  const int32_t len = textLen(s);
  if (text == nullptr || *text == '\0') return len;
  return appendBytes(s, len, text, bytesOfChars(text, count));
}

ZELK_API int32_t str_utf8_cat_limit(str_t* s, const char* text, int32_t limit) {
  if (s == nullptr || text == nullptr || limit <= 1) return 0;
  catBytes(s, text, bytesOfChars(text, limit - 1));
  return 0;
}

// ---- searching and cutting -----------------------------------------------------

ZELK_API int32_t str_find(const str_t* s, const str_t* what, int32_t from, int32_t caseSensitive) {
  return str_utf8_find(s, bufferOf(what), from, caseSensitive);
}

ZELK_API int32_t str_utf8_find(const str_t* s, const char* pattern, int32_t from, int32_t caseSensitive) {
  if (s == nullptr || s->buf == nullptr || pattern == nullptr || from < 0) return -1;
  if (caseSensitive) {
    const char* start = private_str_char_ptr(s, from);
    if (start == nullptr) return -1;
    const char* match = findText(start, pattern);
    return match != nullptr ? static_cast<int32_t>(match - s->buf) : -1;
  }
  // Folding touches only ASCII letters, so byte offsets in the folded copies
  // are those of the original text.
  str_t* text = copyText(s);
  str_t* pat = newFromBytes(pattern, static_cast<int32_t>(std::strlen(pattern)));
  int32_t found = -1;
  if (text != nullptr && pat != nullptr) {
    str_upper(text);
    str_upper(pat);
    found = str_utf8_find(text, pat->buf, from, 1);
  }
  str_uninit(text);
  str_uninit(pat);
  return found;
}

ZELK_API int32_t str_find_span(const str_t* s, const str_t* open, const str_t* close,
                               int32_t* spanLength, int32_t from) {
  if (s == nullptr || s->buf == nullptr || bufferOf(open) == nullptr || bufferOf(close) == nullptr) return -1;
  const char* text = s->buf;
  const int32_t len = str_len(s);
  // Every search starts inside the text (or at its terminator): an empty closer
  // matches wherever the search starts, so the loop stops once `from` leaves it.
  while (from >= 0 && from <= len) {
    const char* closer = std::strstr(text + from, close->buf);
    if (closer == nullptr) return -1;
    const char* opener = nullptr;
    for (const char* m = std::strstr(text + from, open->buf); m != nullptr && m < closer;
         m = std::strstr(m + 1, open->buf)) {
      opener = m;
    }
    if (opener != nullptr) {
      if (spanLength != nullptr) *spanLength = static_cast<int32_t>(closer - opener);
      return static_cast<int32_t>(opener - text);
    }
    from = static_cast<int32_t>(closer - text) + 1;
  }
  return -1;
}

ZELK_API str_t* str_left(const str_t* s, int32_t count) {
  if (s == nullptr || s->buf == nullptr) return nullptr;
  const char* cut = private_str_char_ptr(s, count);
  return newFromBytes(s->buf, cut != nullptr ? static_cast<int32_t>(cut - s->buf) : str_len(s));
}

ZELK_API str_t* str_right(const str_t* s, int32_t count) {
  if (s == nullptr || s->buf == nullptr) return nullptr;
  const int32_t chars = str_utf8_char_count(s);
  const char* start = (count >= 0 && count <= chars) ? private_str_char_ptr(s, chars - count) : s->buf;
  const int32_t offset = static_cast<int32_t>(start - s->buf);
  return newFromBytes(start, str_len(s) - offset);
}

ZELK_API str_t* str_mid(const str_t* s, int32_t from, int32_t bytes) {
  const char* start = private_str_char_ptr(s, from);
  if (start == nullptr) return nullptr;
  const int32_t rest = str_len(s) - static_cast<int32_t>(start - s->buf);
  return newFromBytes(start, (bytes < 0 || bytes > rest) ? rest : bytes);
}

ZELK_API char* str_truncate(str_t* s, int32_t count) {
  char* cut = private_str_char_ptr(s, count);
  if (cut != nullptr) *cut = '\0';
  return cut;
}

// ---- case and whitespace ---------------------------------------------------------

ZELK_API char* str_upper(str_t* s) { return foldCase(s, 'a', 'z', 'A' - 'a'); }

ZELK_API char* str_lower(str_t* s) { return foldCase(s, 'A', 'Z', 'a' - 'A'); }

ZELK_API int32_t str_strip_whitespace(str_t* s) { return trim(s, false); }

ZELK_API int32_t str_simplify_whitespace(str_t* s) { return trim(s, true); }

// ---- rewriting -------------------------------------------------------------------

// str_replace builds the new text in a string of its own, which takes the place
// of s's only when every step succeeded (out of memory, s keeps its text). It is
// built as from the null state: for each occurrence of `what`, the bytes before
// it and then `with` are appended with str_cat, and the bytes after the last
// occurrence follow with str_push (no joiner). While the new string has no
// buffer, an append sets the text exactly (str_cat goes through str_utf8_set).
// Once it has a buffer every further step only copies bytes and grows the
// capacity, and the capacity it ends with is known in advance:
//  - an append of n > 0 bytes onto length L grows the capacity to L + n + 1 when
//    it is smaller, so after the appends it is max(capacity, length + 1);
//  - str_push of a rest of R > 0 bytes asks str_buffer for L + R + 1 bytes, which
//    resizes a smaller buffer to L + R + 2.
// So the rest is written in one pass into one buffer of that final capacity.
ZELK_API int32_t str_replace(str_t* s, const str_t* what, const str_t* with) {
  if (s == nullptr) return 0;
  if (str_empty(what)) return 1;  // nothing to look for: the text stays as it is
  if (s->buf == nullptr) return 1;
  // s is read, never written, until the end: `what` or `with` may be s itself.
  str_t out{};
  const char* text = s->buf;
  const int32_t sourceLen = textLen(s);
  const char* pattern = what->buf;
  const size_t patternLen = std::strlen(pattern);
  const char* withText = with != nullptr ? with->buf : nullptr;
  const int32_t withLen = withText != nullptr ? static_cast<int32_t>(std::strlen(withText)) : 0;
  const auto find = [&](int32_t from) -> const char* {
    return patternLen == 1 ? std::strchr(text + from, pattern[0]) : std::strstr(text + from, pattern);
  };

  // Step by step while the new string has no buffer. `withNext`: the bytes
  // before the match m are in, `with` comes next.
  int32_t pos = 0;
  const char* m = find(0);
  bool withNext = false;
  bool ok = true;
  while (ok && out.capacity == 0 && m != nullptr) {
    if (withNext) {
      if (withText != nullptr) ok = str_utf8_set(&out, withText) != 0;
      pos = static_cast<int32_t>(m - text) + static_cast<int32_t>(patternLen);
      m = find(pos);
    } else {
      ok = str_set(&out, text + pos, static_cast<int32_t>(m - text) - pos, STR_UTF8) != 0;
    }
    withNext = !withNext;
  }
  if (!ok) {
    // out of memory before the new string had a buffer: nothing to release
  } else if (out.capacity == 0) {
    const int32_t rest = sourceLen - pos;
    if (rest > 0) {
      ok = private_str_resize(&out, rest + 2) != 0;
      if (ok) {
        std::memcpy(out.buf, text + pos, static_cast<size_t>(rest));
        out.buf[rest] = '\0';
      }
    }
  } else {
    // Measure what the remaining steps append, then write it. The bytes before
    // `start` are in the new string already; `end` is where the rest after the
    // last occurrence begins. A one-byte pattern is counted and replaced byte by
    // byte (one scan instead of a library call per occurrence).
    const int32_t len = textLen(&out);
    const int32_t start = withNext ? static_cast<int32_t>(m - text) : pos;
    const auto step = static_cast<int32_t>(patternLen);
    const char c = pattern[0];
    int64_t count = 0;
    int32_t end = start;
    if (patternLen == 1) {
      count = countByte(text + start, sourceLen - start, c);
      if (count > 0) {
        end = sourceLen;
        while (text[end - 1] != c) --end;
      }
    } else {
      for (const char* q = m; q != nullptr; q = find(end)) {
        ++count;
        end = static_cast<int32_t>(q - text) + step;
      }
    }
    const int64_t rest = sourceLen - end;
    const int64_t appended = (sourceLen - start) + count * (withLen - static_cast<int64_t>(step)) - rest;
    const int64_t total = len + appended;  // the length before the push of the rest
    int64_t capacity = total + 1 > out.capacity ? total + 1 : out.capacity;
    if (rest > 0 && capacity < total + rest + 1) capacity = total + rest + 2;
    ok = capacity <= INT32_MAX &&
         (capacity <= out.capacity || private_str_resize(&out, static_cast<int32_t>(capacity)));
    if (ok) {
      char* o = out.buf + len;
      if (patternLen == 1 && withLen == 1) {
        copyReplacingByte(text + start, sourceLen - start, c, withText[0], o);
        o += sourceLen - start;
      } else {
        int32_t at = start;
        for (const char* q = m; q != nullptr; q = find(at)) {
          const auto piece = static_cast<size_t>((q - text) - at);
          std::memcpy(o, text + at, piece);
          if (withLen > 0) std::memcpy(o + piece, withText, static_cast<size_t>(withLen));
          o += piece + static_cast<size_t>(withLen);
          at = static_cast<int32_t>(q - text) + step;
        }
        std::memcpy(o, text + at, static_cast<size_t>(sourceLen - at));
        o += sourceLen - at;
      }
      *o = '\0';
    }
  }
  if (!ok) {
    str_clear(&out);
    return 0;
  }
  str_clear(s);
  *s = out;
  return 1;
}

// str_replace_all joins the tokens of s (the runs between separator runs) with
// `with` as str_push onto a string from the null state would: the first token is
// copied with str_cpy (capacity: its length + 2), each further one appended after
// the joiner unless the text so far ends with it or the token begins with it
// (both: the token's copy of it is dropped), and a step that needs more room than
// the capacity grows it to length + joiner + token + 2. The text is built in a
// scratch block of the largest size it can reach, the capacity followed alongside,
// and copied once into a buffer of exactly that capacity.
ZELK_API str_t* str_replace_all(const str_t* s, const str_t* separators, const str_t* with) {
  str_t* result = str_init();
  if (result == nullptr || s == nullptr || s->buf == nullptr) return result;
  const char* text = s->buf;
  const int64_t sourceLen = textLen(s);
  const char* joiner = with != nullptr && with->buf != nullptr ? with->buf : "";
  const int64_t J = static_cast<int64_t>(std::strlen(joiner));
  // Tokens, and so joiners, are at most (sourceLen + 1) / 2 + 1 many.
  const int64_t most = sourceLen + (sourceLen / 2 + 1) * J + 1;
  if (most > INT32_MAX) {
    str_uninit(result);
    return nullptr;
  }
  char* scratch = static_cast<char*>(memory_allocate(static_cast<int32_t>(most)));
  if (scratch == nullptr) {
    str_uninit(result);
    return nullptr;
  }
  int64_t L = 0;         // bytes in scratch
  int64_t capacity = 0;  // the capacity the steps have given the result so far
  int64_t i = 0;
  while (i < sourceLen) {
    int64_t e = i;
    while (e < sourceLen && !inSeparators(separators, text[e])) ++e;
    const int64_t I = e - i;
    const char* item = text + i;
    i = e;
    while (i < sourceLen && inSeparators(separators, text[i])) ++i;
    if (I == 0) continue;
    if (capacity == 0) {
      std::memcpy(scratch, item, static_cast<size_t>(I));
      L = I;
      capacity = I + 2;
      continue;
    }
    if (capacity < L + J + I + 1) capacity = L + J + I + 2;
    int64_t skip = 0;
    bool addJoiner = false;
    if (J > 0) {
      const bool listEnds = L >= J && std::memcmp(scratch + L - J, joiner, static_cast<size_t>(J)) == 0;
      const bool itemBegins = I >= J && std::memcmp(item, joiner, static_cast<size_t>(J)) == 0;
      if (listEnds && itemBegins) skip = J;
      addJoiner = !listEnds && !itemBegins;
    }
    if (addJoiner) {
      std::memcpy(scratch + L, joiner, static_cast<size_t>(J));
      L += J;
    }
    std::memcpy(scratch + L, item + skip, static_cast<size_t>(I - skip));
    L += I - skip;
  }
  bool ok = true;
  if (capacity > 0) {
    ok = capacity <= INT32_MAX && private_str_resize(result, static_cast<int32_t>(capacity));
    if (ok) {
      std::memcpy(result->buf, scratch, static_cast<size_t>(L));
      result->buf[L] = '\0';
    }
  }
  memory_free(scratch);
  if (!ok) {
    str_uninit(result);
    return nullptr;
  }
  return result;
}

// str_pad repeats the pattern as appending it to a copy of itself until the text
// reaches `bytes` would: k copies, k the smallest count (at least 1) whose bytes
// reach `bytes`, in a buffer of exactly k * length + 1 bytes; a text of more
// than `bytes` characters is then cut to `bytes` of them (the capacity stays).
ZELK_API str_t* str_pad(const str_t* pattern, int32_t bytes) {
  if (str_empty(pattern)) return newFromBytes("", 0);
  const int64_t P = textLen(pattern);
  const int64_t k = bytes > P ? (bytes + P - 1) / P : 1;
  if (k * P + 1 > INT32_MAX) return nullptr;
  str_t* out = str_init();
  if (out == nullptr) return nullptr;
  if (!private_str_resize(out, static_cast<int32_t>(k * P + 1))) {
    str_uninit(out);
    return nullptr;
  }
  for (int64_t n = 0; n < k; ++n) std::memcpy(out->buf + n * P, pattern->buf, static_cast<size_t>(P));
  out->buf[k * P] = '\0';
  if (str_utf8_char_count(out) > bytes) str_truncate(out, bytes);
  return out;
}

// ---- token lists -----------------------------------------------------------------

ZELK_API int32_t str_push(str_t* list, const str_t* item, const str_t* joiner) {
  if (list == nullptr || str_empty(item)) return 0;
  if (list->buf == nullptr) return str_cpy(item, list) > 0;
  const int32_t L = str_len(list);
  const int32_t I = str_len(item);
  const int32_t J = str_len(joiner);
  if (str_buffer(list, L + J + I + 1) == nullptr || list->capacity < L + J + I + 1) return 0;
  // Read the texts only now: item or joiner may be the list, whose buffer the
  // resize replaced. Nothing below writes before L, so they stay intact.
  char* buf = list->buf;
  int32_t skip = 0;
  bool addJoiner = false;
  if (J > 0) {
    const bool listEnds = L >= J && std::memcmp(buf + L - J, joiner->buf, J) == 0;
    const bool itemBegins = I >= J && std::memcmp(item->buf, joiner->buf, J) == 0;
    if (listEnds && itemBegins) skip = J;
    addJoiner = !listEnds && !itemBegins;
  }
  char* out = buf + L;
  if (addJoiner) {
    std::memcpy(out, joiner->buf, static_cast<size_t>(J));
    out += J;
  }
  std::memcpy(out, item->buf + skip, static_cast<size_t>(I - skip));
  out[I - skip] = '\0';
  return 1;
}

ZELK_API int32_t str_unshift(str_t* list, const str_t* item, const str_t* joiner) {
  if (list == nullptr || str_empty(item)) return 0;
  if (list->buf == nullptr) return str_cpy(item, list) > 0;
  // The list's text moves up before the new bytes go in front of it, so an item
  // or joiner that is the list itself is read from a copy.
  str_t* itemCopy = item == list ? copyText(item) : nullptr;
  str_t* joinerCopy = joiner == list ? copyText(joiner) : nullptr;
  const bool copied = (item != list || itemCopy != nullptr) && (joiner != list || joinerCopy != nullptr);
  if (item == list) item = itemCopy;
  if (joiner == list) joiner = joinerCopy;
  int32_t done = 0;
  const int32_t L = str_len(list);
  const int32_t I = str_len(item);
  const int32_t J = str_len(joiner);
  if (copied && str_buffer(list, L + J + I + 1) != nullptr && list->capacity >= L + J + I + 1) {
    char* buf = list->buf;
    int32_t keep = I;  // bytes of the item that go in front
    bool addJoiner = false;
    if (J > 0) {
      const bool itemEnds = I >= J && std::memcmp(item->buf + I - J, joiner->buf, J) == 0;
      const bool listBegins = L >= J && std::memcmp(buf, joiner->buf, J) == 0;
      if (itemEnds && listBegins) keep = I - J;
      addJoiner = !itemEnds && !listBegins;
    }
    const int32_t front = keep + (addJoiner ? J : 0);
    std::memmove(buf + front, buf, static_cast<size_t>(L) + 1);
    std::memcpy(buf, item->buf, static_cast<size_t>(keep));
    if (addJoiner) std::memcpy(buf + keep, joiner->buf, static_cast<size_t>(J));
    done = 1;
  }
  str_uninit(itemCopy);
  str_uninit(joinerCopy);
  return done;
}

ZELK_API str_t* str_pop(str_t* list, const str_t* separators, int32_t* separatorOut) {
  if (list == nullptr || list->buf == nullptr) return nullptr;
  char* buf = list->buf;
  const int32_t len = str_len(list);
  for (int32_t i = len - 1; i >= 0; --i) {
    if (!inSeparators(separators, buf[i])) continue;
    str_t* token = newFromBytes(buf + i + 1, len - i - 1);
    if (token == nullptr) return nullptr;
    if (separatorOut != nullptr) *separatorOut = static_cast<signed char>(buf[i]);
    while (i > 0 && inSeparators(separators, buf[i - 1])) --i;
    buf[i] = '\0';
    return token;
  }
  if (separatorOut != nullptr) *separatorOut = 0;
  if (len == 0) return nullptr;
  return takeAll(list);
}

ZELK_API str_t* str_shift(str_t* list, const str_t* separators, int32_t* separatorOut) {
  if (list == nullptr || list->buf == nullptr) return nullptr;
  char* buf = list->buf;
  const int32_t len = str_len(list);
  for (int32_t i = 0; i < len; ++i) {
    if (!inSeparators(separators, buf[i])) continue;
    str_t* token = newFromBytes(buf, i);
    if (token == nullptr) return nullptr;
    if (separatorOut != nullptr) *separatorOut = static_cast<signed char>(buf[i]);
    int32_t rest = i + 1;
    while (rest < len && inSeparators(separators, buf[rest])) ++rest;
    std::memmove(buf, buf + rest, static_cast<size_t>(len - rest) + 1);
    return token;
  }
  if (separatorOut != nullptr) *separatorOut = 0;
  if (len == 0) return nullptr;
  return takeAll(list);
}

ZELK_API str_t* str_pop_str(str_t* list, const str_t* separator) {
  if (list == nullptr || list->buf == nullptr) return nullptr;
  char* buf = list->buf;
  const int32_t len = str_len(list);
  if (bufferOf(separator) != nullptr) {
    const int32_t sepLen = str_len(separator);
    // Candidates from the end down to position 1: a separator at the very
    // start does not divide the text.
    for (int32_t p = len - sepLen; p >= 1; --p) {
      if (std::memcmp(buf + p, separator->buf, static_cast<size_t>(sepLen)) != 0) continue;
      str_t* token = newFromBytes(buf + p + sepLen, len - p - sepLen);
      if (token == nullptr) return nullptr;
      std::memset(buf + p, 0, static_cast<size_t>(list->capacity - p));
      return token;
    }
  }
  return takeAll(list);
}

ZELK_API str_t* str_shift_str(str_t* list, const str_t* separator) {
  if (list == nullptr || list->buf == nullptr) return nullptr;
  char* buf = list->buf;
  const int32_t len = str_len(list);
  const char* m = bufferOf(separator) != nullptr ? std::strstr(buf, separator->buf) : nullptr;
  if (m != nullptr) {
    const int32_t at = static_cast<int32_t>(m - buf);
    const int32_t rest = at + str_len(separator);
    str_t* token = newFromBytes(buf, at);
    if (token == nullptr) return nullptr;
    std::memmove(buf, buf + rest, static_cast<size_t>(len - rest) + 1);
    return token;
  }
  return takeAll(list);
}

}  // extern "C"
