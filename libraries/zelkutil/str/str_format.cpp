// str_format.cpp - placeholder filling, numbers to text and back, "!{hex}" escapes.
//
// Sections:
//   helpers       fresh exact-fit strings, UTF-8 stepping, the digit writer and the
//                 integer parser that every conversion below shares
//   placeholders  str_arg_str and its typed variants
//   numbers       str_from_* (text out) and str_to_* (text in)
//   escapes       str_expand and str_collapse
//
// Results are built in two passes where their size is not known up front: a
// measuring pass, then one exact-fit allocation and a writing pass, so that no
// text is appended piece by piece.
#include <zelkutil/flat/str_format.h>

#include <zelkutil/flat/str_edit.h>

#include "str/str_private.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- helpers -------------------------------------------------------------------

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int32_t kMaxText = INT32_MAX - 1;  // longest text a str_t can hold

// A new string whose buffer holds exactly n + 1 zero bytes; null if memory runs out
// or n cannot be held.
str_t* newText(int64_t n) {
  if (n < 0 || n > kMaxText) return nullptr;
  str_t* s = str_init();
  if (s == nullptr) return nullptr;
  if (!private_str_resize(s, static_cast<int32_t>(n) + 1)) {
    str_uninit(s);
    return nullptr;
  }
  return s;
}

// Gives s the buffer of `fresh` (releasing s's old buffer with `fresh`).
void swapBufferIn(str_t* s, str_t* fresh) {
  char* buf = s->buf;
  int32_t capacity = s->capacity;
  s->buf = fresh->buf;
  s->capacity = fresh->capacity;
  fresh->buf = buf;
  fresh->capacity = capacity;
  str_uninit(fresh);
}

constexpr auto textLen = private_str_text_len;

// Whether all n bytes at p lie in 0x01..0x7F, which every conversion from UTF-8
// or ASCII into UTF-8 keeps as they are.
bool isAscii(const char* p, int64_t n) {
  unsigned char any = 0;
  for (int64_t i = 0; i < n; ++i) any |= static_cast<unsigned char>(p[i]);
  return any < 0x80;
}

// Bytes of the UTF-8 sequence at p by the lead-byte rule, never counting a zero byte
// (so a sequence cut off by the terminator ends at it). 0 at the terminator.
int32_t seqLenAt(const char* p) {
  return *p == '\0' ? 0 : static_cast<int32_t>(private_str_utf8_next(p) - p);
}

// Writes value in base (2..36) into out, lowest digit last, with a leading "-" for a
// negative value; returns the number of bytes written (at most 65, no terminator).
// Works on the unsigned magnitude, so the most negative value needs no special case.
// The digits are made from the lowest up at the end of a scratch block, which then
// holds them in reading order for one copy.
int32_t writeInteger(int64_t value, int32_t base, char* out) {
  uint64_t mag = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char scratch[64];
  char* const end = scratch + sizeof scratch;
  char* d = end;
  if (base == 10) {  // a constant divisor: the compiler multiplies instead of dividing
    for (; mag > UINT32_MAX; mag /= 10) *--d = static_cast<char>('0' + mag % 10);
    auto small = static_cast<uint32_t>(mag);
    do {
      *--d = static_cast<char>('0' + small % 10);
      small /= 10;
    } while (small != 0);
  } else {
    do {
      *--d = kDigits[mag % static_cast<uint64_t>(base)];
      mag /= static_cast<uint64_t>(base);
    } while (mag != 0);
  }
  int32_t w = 0;
  if (value < 0) out[w++] = '-';
  const auto n = static_cast<int32_t>(end - d);
  std::memcpy(out + w, d, static_cast<size_t>(n));
  return w + n;
}

// Value of c as a digit of base, or -1.
inline int32_t digitValue(char c, int32_t base) {
  if (base == 10) {  // the common base, told by one comparison
    const auto d = static_cast<uint32_t>(static_cast<unsigned char>(c)) - '0';
    return d < 10 ? static_cast<int32_t>(d) : -1;
  }
  int32_t d;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
  else return -1;
  return d < base ? d : -1;
}

bool isIntegerSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Below this magnitude, mag * base + d cannot wrap for any base up to 36.
constexpr uint64_t kNoWrap = (UINT64_MAX - 35) / 36;

// Parses the n bytes at p as a whole integer in base 2..36 (parseInteger checks the
// base): optional space, tab and line feed around it, an optional sign, at least one
// digit. The magnitude is accumulated unsigned against the limit for the sign (2^63
// for a negative number, 2^63 - 1 otherwise), so exactly the signed 64-bit range is
// accepted in every base.
//
// A negative n stands for the length of the zero-terminated text at p: no byte
// test below accepts the terminator, so every walk stops there by itself, and the
// text is whole when the walk ends on it.
[[gnu::always_inline]] inline bool parseIntegerIn(const char* p, int32_t n, int32_t base, int64_t* out) {
  const bool terminated = n < 0;
  const auto inside = [&](int32_t i) { return terminated || i < n; };
  int32_t i = 0;
  while (inside(i) && isIntegerSpace(p[i])) ++i;
  bool negative = false;
  if (inside(i) && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  if (!inside(i) || digitValue(p[i], base) < 0) return false;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t mag = 0;
  for (int32_t d; inside(i) && (d = digitValue(p[i], base)) >= 0; ++i) {
    // mag * base + d > limit, in exact arithmetic (the same test as
    // mag > (limit - d) / base, without a division per digit).
    uint64_t next;
    if (mag <= kNoWrap) {
      next = mag * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    } else if (__builtin_mul_overflow(mag, static_cast<uint64_t>(base), &next) ||
               __builtin_add_overflow(next, static_cast<uint64_t>(d), &next)) {
      return false;
    }
    if (next > limit) return false;
    mag = next;
  }
  while (inside(i) && isIntegerSpace(p[i])) ++i;
  if (terminated ? p[i] != '\0' : i != n) return false;
  *out = negative ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
  return true;
}

// parseIntegerIn, with a copy of its own for the common case: a whole string's
// text in base 10, where the constant base turns each digit step into shifts
// and adds.
bool parseInteger(const char* p, int32_t n, int32_t base, int64_t* out) {
  if (base < 2 || base > 36) return false;
  if (base == 10 && n < 0) return parseIntegerIn(p, -1, 10, out);
  return parseIntegerIn(p, n, base, out);
}

// parseInteger narrowed to the signed 32-bit range.
bool parseInt32(const char* p, int32_t n, int32_t base, int32_t* out) {
  int64_t v = 0;
  if (!parseInteger(p, n, base, &v) || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A string's text as parseInteger reads it with a length of -1: the buffer, or an
// empty text for a string without buffer.
inline const char* textOf(const str_t* s) { return s->buf != nullptr ? s->buf : ""; }

// ---- placeholders ----------------------------------------------------------------

// One step of the template walk: `len` bytes starting at a position, and the
// placeholder digit 1..9 when those bytes are "%1".."%9" (else 0). A percent sign
// takes the character after it along, so that character starts nothing.
struct Step {
  int32_t len;
  int32_t digit;
};

// The first position at or after i whose byte is a percent sign, a byte of 0x80 or
// more, or the terminator: every byte before it is a one-byte character that
// starts nothing, so the walk may pass over them in one go.
inline int32_t skipPlain(const char* t, int32_t i) {
  for (;;) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b == '%' || b == 0 || b >= 0x80) return i;
    ++i;
  }
}

inline Step templateStep(const char* p) {
  if (*p != '%') return {seqLenAt(p), 0};
  if (p[1] >= '1' && p[1] <= '9') return {2, p[1] - '0'};
  return {1 + seqLenAt(p + 1), 0};
}

// The fill text str_arg_str pads with: str_from(&fill, 1, STR_ASCII), which is
// "?" for a byte of 0x80 or more, or a single space when the fill is 0. Padding
// to k bytes with str_pad repeats this one byte k times.
char fillByte(char fill) {
  if (fill == '\0') return ' ';
  return static_cast<unsigned char>(fill) < 0x80 ? fill : '?';
}

// Fills the lowest placeholder of tmpl with the `n` bytes at `value` padded to
// |width| bytes with the fill byte (in front for a positive width, behind for a
// negative one; never cut). The result is the template with each occurrence
// replaced, in a buffer of exactly its length + 1; a template without
// placeholder is copied with str_dup. Null if memory runs out.
str_t* fillPlaceholder(const str_t* tmpl, const char* value, int64_t n, int32_t width, char fill) {
  const char* t = tmpl->buf;
  int32_t chosen = 10;
  int64_t count = 0;
  // The first occurrence of the chosen placeholder, and where its last one ends:
  // the writing pass below walks only between them. The measuring walk ends on
  // the terminator, which a step never passes, so it also gives the length.
  int32_t first = 0, last = 0, tlen = 0;
  while (t != nullptr && t[tlen = skipPlain(t, tlen)] != '\0') {
    const Step step = templateStep(t + tlen);
    if (step.digit != 0 && step.digit < chosen) {
      chosen = step.digit;
      count = 0;
      first = tlen;
    }
    if (step.digit == chosen) {
      ++count;
      last = tlen + step.len;
    }
    tlen += step.len;
  }
  if (count == 0) return str_dup(tmpl);

  const int64_t want = width < 0 ? -static_cast<int64_t>(width) : width;
  const int64_t pad = want > n ? want - n : 0;
  if (want > kMaxText) return nullptr;
  const int64_t plen = n + pad;
  str_t* result = newText(tlen + count * (plen - 2));
  if (result == nullptr) return nullptr;
  const char padByte = fillByte(fill);
  char* out = result->buf;
  int32_t run = 0;  // start of the template bytes not copied yet
  for (int32_t i = first; i < last; i = skipPlain(t, i)) {
    const Step step = templateStep(t + i);
    if (step.digit == chosen) {
      std::memcpy(out, t + run, static_cast<size_t>(i - run));
      out += i - run;
      if (width > 0) {
        std::memset(out, padByte, static_cast<size_t>(pad));
        out += pad;
      }
      if (n > 0) std::memcpy(out, value, static_cast<size_t>(n));
      out += n;
      if (width < 0) {
        std::memset(out, padByte, static_cast<size_t>(pad));
        out += pad;
      }
      run = i + step.len;
    }
    i += step.len;
  }
  std::memcpy(out, t + run, static_cast<size_t>(tlen - run));
  return result;
}

// Hands `text` (a value text made by the caller, or null) to str_arg_str and
// releases it.
str_t* argText(const str_t* tmpl, str_t* text, int32_t width, char fill) {
  if (text == nullptr) return nullptr;
  str_t* result = str_arg_str(tmpl, text, width, fill);
  str_uninit(text);
  return result;
}

// ---- escapes -----------------------------------------------------------------------

constexpr int32_t kEscapeMax = 2 + 65 + 1;  // "!{" up to 65 digits and sign "}"

// Writes the escape "!{" hex "}" of a byte taken as a signed 8-bit number.
int32_t writeEscape(char byte, char* out) {
  out[0] = '!';
  out[1] = '{';
  int32_t n = 2 + writeInteger(static_cast<signed char>(byte), 16, out + 2);
  out[n++] = '}';
  return n;
}

// The UTF-8 text of the character that the n bytes of an escape's body name, in out
// (at least 8 bytes). Returns its length, or 0 when the body is not a hex number in
// the signed 32-bit range or names the character 0, which a text cannot hold. A value
// that is no code point comes out as "?".
int32_t escapeChar(const char* body, int32_t n, char* out) {
  int32_t value = 0;
  if (!parseInt32(body, n, 16, &value) || value == 0) return 0;
  const uint32_t cp = static_cast<uint32_t>(value);
  if (!str_encode(&cp, 4, STR_UTF32, out, 8, STR_UTF8)) {
    out[0] = '?';
    return 1;
  }
  return static_cast<int32_t>(std::strlen(out));
}

// The next escape of the n-byte text t at or after `from`, as str_find_span of
// "!{" and "}" finds it: the first "}" from there, and the last "!{" that starts
// before it; when there is none, the search goes on after that "}". Returns the
// offset of the "!{" and its distance to the "}" in *span, or -1. Each byte is
// looked at a bounded number of times, so that a pass over many escapes stays
// linear (str_find_span measures the whole text at every call).
int32_t nextEscape(const char* t, int32_t n, int32_t from, int32_t* span) {
  while (from <= n) {
    const char* closer = static_cast<const char*>(std::memchr(t + from, '}', static_cast<size_t>(n - from)));
    if (closer == nullptr) return -1;
    for (const char* p = closer - 2; p >= t + from; --p) {
      if (p[0] == '!' && p[1] == '{') {
        *span = static_cast<int32_t>(closer - p);
        return static_cast<int32_t>(p - t);
      }
    }
    from = static_cast<int32_t>(closer - t) + 1;
  }
  return -1;
}

// One pass of str_expand over src: returns the length of the expanded text and,
// when out is given, writes it there. An escape whose body names no character is
// kept as written.
int64_t expandPass(const str_t* src, char* out) {
  const char* t = src->buf;
  const int32_t len = str_len(src);
  int32_t from = 0;
  int64_t w = 0;
  auto put = [&](const char* p, int64_t n) {
    if (out != nullptr) std::memcpy(out + w, p, static_cast<size_t>(n));
    w += n;
  };
  for (;;) {
    int32_t span = 0;
    const int32_t r = nextEscape(t, len, from, &span);
    if (r < 0) break;
    put(t + from, r - from);
    char ch[8];
    const int32_t n = escapeChar(t + r + 2, span - 2, ch);
    if (n > 0) put(ch, n);
    else put(t + r, span + 1);
    from = r + span + 1;
  }
  put(t + from, len - from);
  return w;
}

// One pass of str_collapse over the n bytes at t: every byte of the set becomes its
// escape, and so does a "!" that a "{" follows; the rest is copied. Returns the
// length of the result and, when out is given, writes it there.
int64_t collapsePass(const char* t, int32_t n, const bool* inSet, char* out) {
  int64_t w = 0;
  char esc[kEscapeMax];
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (inSet[c] || (c == '!' && i + 1 < n && t[i + 1] == '{')) {
      const int32_t e = writeEscape(t[i], esc);
      if (out != nullptr) std::memcpy(out + w, esc, static_cast<size_t>(e));
      w += e;
    } else {
      if (out != nullptr) out[w] = t[i];
      ++w;
    }
  }
  return w;
}

}  // namespace

// ---- placeholders --------------------------------------------------------------------

str_t* str_arg_str(const str_t* tmpl, const str_t* value, int32_t width, char fill) {
  if (tmpl == nullptr) return nullptr;
  // The value is used as str_dup makes it: ASCII text, which str_dup keeps as it
  // is, is read in place; any other is copied first.
  const char* text = value != nullptr ? value->buf : nullptr;
  const int32_t n = textLen(value);
  if (text == nullptr || isAscii(text, n)) return fillPlaceholder(tmpl, text, n, width, fill);
  str_t* copy = str_dup(value);
  str_t* result = copy != nullptr ? fillPlaceholder(tmpl, copy->buf, textLen(copy), width, fill) : nullptr;
  str_uninit(copy);
  return result;
}

str_t* str_arg_char(const str_t* tmpl, char c, int32_t width, char fill) {
  return argText(tmpl, str_from(&c, 1, STR_ASCII), width, fill);
}

// str_arg_int and str_arg_long fill in the digits of writeInteger, the text of
// str_from_int, straight from the stack (ASCII, which str_arg_str reads as it is).
namespace {
str_t* argInteger(const str_t* tmpl, int64_t value, int32_t width, int32_t base, char fill) {
  if (tmpl == nullptr) return nullptr;
  if (base < 2 || base > 36) base = 10;
  char digits[72];
  const int32_t n = writeInteger(value, base, digits);
  return fillPlaceholder(tmpl, digits, n, width, fill);
}
}  // namespace

str_t* str_arg_int(const str_t* tmpl, int32_t value, int32_t width, int32_t base, char fill) {
  return argInteger(tmpl, value, width, base, fill);
}

str_t* str_arg_long(const str_t* tmpl, int32_t value, int32_t width, int32_t base, char fill) {
  return argInteger(tmpl, value, width, base, fill);
}

str_t* str_arg_float(const str_t* tmpl, float value, int32_t width, char format, int32_t precision,
                     char fill) {
  return argText(tmpl, str_from_float(value, format, precision), width, fill);
}

str_t* str_arg_double(const str_t* tmpl, double value, int32_t width, char format,
                      int32_t precision, char fill) {
  return argText(tmpl, str_from_double(value, format, precision), width, fill);
}

// ---- numbers to text ---------------------------------------------------------------------

str_t* str_from_int(int32_t value, int32_t base) { return str_from_huge(value, base); }

str_t* str_from_long(int32_t value, int32_t base) { return str_from_huge(value, base); }

str_t* str_from_huge(int64_t value, int32_t base) {
  if (base < 2 || base > 36) base = 10;
  char digits[72];
  const int32_t n = writeInteger(value, base, digits);
  // The digits are ASCII, so they are the string's text as they are, in an
  // exact-fit buffer of n + 1 bytes.
  str_t* s = newText(n);
  if (s != nullptr) std::memcpy(s->buf, digits, static_cast<size_t>(n));
  return s;
}

str_t* str_from_float(float value, char format, int32_t precision) {
  return str_from_double(static_cast<double>(value), format, precision);
}

str_t* str_from_double(double value, char format, int32_t precision) {
  if (format == '\0' || std::strchr("fFeEgG", format) == nullptr) format = 'f';
  char spec[8];
  int32_t n = 0;
  spec[n++] = '%';
  if (precision >= 0) {
    if (precision > 99) precision = 99;
    spec[n++] = '.';
    if (precision >= 10) spec[n++] = static_cast<char>('0' + precision / 10);
    spec[n++] = static_cast<char>('0' + precision % 10);
  }
  spec[n++] = 'l';
  spec[n++] = format;
  spec[n] = '\0';
  // The widest result, %.99f of -DBL_MAX, is 410 bytes.
  char text[512];
  std::snprintf(text, sizeof text, spec, value);
  return str_from(text, static_cast<int32_t>(std::strlen(text)), STR_ASCII);
}

// ---- text to numbers -------------------------------------------------------------------------

int64_t str_to_huge(const str_t* s, int32_t* flag, int32_t base) {
  int64_t value = 0;
  const bool ok = s != nullptr && parseInteger(textOf(s), -1, base, &value);
  if (flag != nullptr) *flag = ok ? 1 : 0;
  return ok ? value : 0;
}

int32_t str_to_int(const str_t* s, int32_t* flag, int32_t base) {
  int32_t value = 0;
  const bool ok = s != nullptr && parseInt32(textOf(s), -1, base, &value);
  if (flag != nullptr) *flag = ok ? 1 : 0;
  return ok ? value : 0;
}

int32_t str_to_long(const str_t* s, int32_t* flag, int32_t base) { return str_to_int(s, flag, base); }

double str_to_double(const str_t* s, int32_t* flag) {
  if (flag != nullptr) *flag = 0;
  if (s == nullptr || s->buf == nullptr || s->buf[0] == '\0') return 0.0;
  char* end = nullptr;
  const double value = std::strtod(s->buf, &end);
  if (flag != nullptr) *flag = *end == '\0' ? 1 : 0;
  return value;
}

float str_to_float(const str_t* s, int32_t* flag) {
  const double value = str_to_double(s, flag);
  // Beyond the float range the narrowed value is the infinity of its sign.
  if (value > FLT_MAX) return HUGE_VALF;
  if (value < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(value);
}

// ---- escapes -------------------------------------------------------------------------------------

int32_t str_expand(str_t* s) {
  if (s == nullptr) return 0;
  if (s->buf == nullptr) return 1;
  str_t* fresh = newText(expandPass(s, nullptr));
  if (fresh == nullptr) return 0;
  expandPass(s, fresh->buf);
  swapBufferIn(s, fresh);
  return 1;
}

int32_t str_collapse(str_t* s, const str_t* separators) {
  if (s == nullptr) return 0;
  if (s->buf == nullptr) return 1;
  bool inSet[256] = {};
  const int32_t setLen = str_len(separators);
  for (int32_t i = 0; i < setLen; ++i) inSet[static_cast<unsigned char>(separators->buf[i])] = true;
  const int32_t len = str_len(s);
  str_t* fresh = newText(collapsePass(s->buf, len, inSet, nullptr));
  if (fresh == nullptr) return 0;
  collapsePass(s->buf, len, inSet, fresh->buf);
  swapBufferIn(s, fresh);
  return 1;
}
