// TStr.cpp - the string value class: a str_t handle plus a one-slot cache of the
// text in one encoding. Everything else forwards to the flat str_ functions.
//
// Map of this file:
//   helpers        null stand-in for handle-less strings, owning results
//   construction   constructors, destructor, assignment
//   operators      comparison, concatenation, conversions
//   views          asEncoding and the members built on it
//   members        queries, editing, pieces, search, placeholders, numbers,
//                  setting and reading out
//   free functions operator== / != with text first, hash
//
// TStr::null is defined in lifetime/static_state.cpp, which fixes the order of all static
// state of the library.
#include <zelkutil/TStr.h>

#include <zelkutil/flat/memory.h>
#include <zelkutil/flat/str.h>
#include <zelkutil/flat/str_edit.h>
#include <zelkutil/flat/str_format.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "str/str_private.h"

namespace {

// A string without handle reads as this null-state record, so every read-only
// member treats it exactly as a null string. The flat functions only read it.
const str_t kNullStr = {nullptr, 0};

// The view block: the encoding identifier, then the text, then this many zero
// bytes that no conversion writes, so that the text ends in a full zero unit
// of any encoding (up to 4 bytes) whatever the conversion did.
constexpr int32_t kViewId = 4;
constexpr int32_t kViewTail = 4;

inline const str_t* orNull(const str_t* s) { return s ? s : &kNullStr; }

// A new TStr owning a str_t that a flat function returned (without handle for
// null).
inline TStr owning(str_t* s) { return TStr(static_cast<void*>(s)); }

// A zero-terminated text of one byte, as the byte-wise members pass it on.
struct OneByte {
  char text[2];
  explicit OneByte(char c) : text{c, 0} {}
};

// Gives a string without handle a null-state one, as every modifying member
// does first; false only when even that cannot be allocated (the member then
// does nothing).
inline bool ensureHandle(str_t*& s) {
  if (!s) s = str_init();
  return s != nullptr;
}

}  // namespace

// ---- construction -----------------------------------------------------------

TStr::TStr() : mStr(str_init()), mEncoded(markIf(!mStr)) {}

TStr::TStr(const char* text) : mStr(text ? str_from_utf8(text) : str_init()), mEncoded(markIf(!mStr)) {}

TStr::TStr(char* text) : TStr(static_cast<const char*>(text)) {}

TStr::TStr(const void* bytes, int32_t length, int32_t encoding)
    : mStr(str_from(bytes, length, encoding)), mEncoded(markIf(!mStr)) {}

TStr::TStr(const TStr& other)
    : mStr(other.mStr ? str_dup(other.mStr) : nullptr),
      mEncoded(markIf(other.mStr ? !mStr : isUnbuilt(other))) {}

TStr::TStr(TStr&& other) noexcept : mStr(other.mStr), mEncoded(other.mEncoded) {
  other.mStr = nullptr;
  other.mEncoded = nullptr;
}

TStr::TStr(void* const& handle) : mStr(static_cast<str_t*>(handle)), mEncoded(nullptr) {}

TStr::TStr(char c) : mStr(str_from(&c, 1, STR_ASCII)), mEncoded(markIf(!mStr)) {}

TStr::TStr(char32_t codePoint) : mStr(str_from(&codePoint, 4, STR_UTF32)), mEncoded(markIf(!mStr)) {}

TStr::TStr(const char32_t* text)
    : mStr(text ? str_from(text, 4 * str_utf32_len(text), STR_UTF32) : str_init()), mEncoded(markIf(!mStr)) {}

TStr::TStr(const char32_t* text, int32_t count)
    : mStr(str_from(text, 4 * count, STR_UTF32)), mEncoded(markIf(!mStr)) {}

namespace {
// Bytes of a zero-terminated UTF-16 text including a leading byte-order mark,
// which the STR_UTF16 decoder consumes as part of its input.
int32_t utf16Bytes(const char16_t* text) {
  const bool mark = text[0] == 0xFEFF || text[0] == 0xFFFE;
  return str_utf16_len(text) + (mark ? 2 : 0);
}
}  // namespace

TStr::TStr(const char16_t* text)
    : mStr(text ? str_from(text, utf16Bytes(text), STR_UTF16) : str_init()), mEncoded(markIf(!mStr)) {}

TStr::TStr(const char16_t* text, int32_t count)
    : mStr(str_from(text, 2 * count, STR_UTF16)), mEncoded(markIf(!mStr)) {}

TStr::~TStr() {
  clearCachedEncoding();
  str_uninit(mStr);
}

TStr& TStr::operator=(const TStr& other) {
  if (this == &other) return *this;
  clearCachedEncoding();
  str_t* copy = other.mStr ? str_dup(other.mStr) : nullptr;
  str_uninit(mStr);
  mStr = copy;
  mEncoded = markIf(other.mStr ? !copy : isUnbuilt(other));
  return *this;
}

TStr& TStr::operator=(TStr&& other) noexcept {
  if (this == &other) return *this;
  clearCachedEncoding();
  str_uninit(mStr);
  mStr = std::exchange(other.mStr, nullptr);
  mEncoded = std::exchange(other.mEncoded, nullptr);
  return *this;
}

// ---- operators ----------------------------------------------------------------

bool TStr::operator==(const TStr& o) const { return str_cmp(orNull(mStr), orNull(o.mStr)) == 0; }
bool TStr::operator!=(const TStr& o) const { return str_cmp(orNull(mStr), orNull(o.mStr)) != 0; }
bool TStr::operator<(const TStr& o) const { return str_cmp(orNull(mStr), orNull(o.mStr)) < 0; }
bool TStr::operator<=(const TStr& o) const { return str_cmp(orNull(mStr), orNull(o.mStr)) <= 0; }
bool TStr::operator>(const TStr& o) const { return str_cmp(orNull(mStr), orNull(o.mStr)) > 0; }
bool TStr::operator>=(const TStr& o) const { return str_cmp(orNull(mStr), orNull(o.mStr)) >= 0; }

// Comparing with a text equals comparing with TStr(text), whose bytes are the
// text's own; str_utf8_cmp compares them without building the string.
bool TStr::operator==(const char* t) const { return str_utf8_cmp(orNull(mStr), t) == 0; }
bool TStr::operator!=(const char* t) const { return str_utf8_cmp(orNull(mStr), t) != 0; }
bool TStr::operator<(const char* t) const { return str_utf8_cmp(orNull(mStr), t) < 0; }
bool TStr::operator<=(const char* t) const { return str_utf8_cmp(orNull(mStr), t) <= 0; }
bool TStr::operator>(const char* t) const { return str_utf8_cmp(orNull(mStr), t) > 0; }
bool TStr::operator>=(const char* t) const { return str_utf8_cmp(orNull(mStr), t) >= 0; }

// operator+ gives what a copy of this string with the other appended by cat
// holds, built in one buffer of exactly the final size: one allocation for the
// text instead of two. Copying a null string gives an empty one. The lengths are
// the texts' str_len, which strlen measures (see private_str_utf8_next), and
// appending all characters of a text copies exactly those bytes.
//
// A result that cannot be built (memory ran out) is a string without handle
// that carries the mark markIf(true) in its view field (isUnbuilt tells), and
// every operator+ with such an operand gives one again: so a chain of + with one
// failed step ends without handle, not with the text of the steps after it. The
// mark is no view: every view member checks for a handle first, and
// clearCachedEncoding never frees it.
namespace {
// The joined text as a new str_t; null when memory runs out.
str_t* joined(const str_t* a, const char* b) {
  const size_t na = a->buf ? std::strlen(a->buf) : 0;
  const size_t nb = b ? std::strlen(b) : 0;
  if (na + nb > INT32_MAX - 2) return nullptr;
  const auto total = static_cast<int32_t>(na + nb);
  str_t* r = str_init();
  if (!r) return nullptr;
  if (total == 0) {
    if (!str_utf8_set(r, "")) {
      str_uninit(r);
      return nullptr;
    }
  } else if (str_buffer(r, total) && r->capacity > total) {  // zero-filled: room for both
    if (na) std::memcpy(r->buf, a->buf, na);
    if (nb) std::memcpy(r->buf + na, b, nb);
  } else {
    str_uninit(r);
    return nullptr;
  }
  return r;
}
}  // namespace

TStr TStr::operator+(const TStr& other) const {
  const bool failed = isUnbuilt(*this) || isUnbuilt(other);
  TStr r(static_cast<void*>(failed ? nullptr : joined(orNull(mStr), orNull(other.mStr)->buf)));
  if (!r.mStr) r.mEncoded = markIf(true);
  return r;
}

TStr TStr::operator+(const char* text) const {
  TStr r(static_cast<void*>(isUnbuilt(*this) ? nullptr : joined(orNull(mStr), text)));
  if (!r.mStr) r.mEncoded = markIf(true);
  return r;
}

// TStr(c) turns a byte of 0x80 or more into "?" and '\0' into nothing.
TStr TStr::operator+(char c) const {
  const OneByte one(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return *this + one.text;
}

TStr TStr::operator+(char32_t codePoint) const { return *this + TStr(codePoint); }

TStr& TStr::operator+=(const TStr& other) {
  cat(other);
  return *this;
}

// Appending a text is str_cat of TStr(text): all characters of the text, taken
// here straight from the caller's bytes.
TStr& TStr::operator+=(const char* text) {
  clearCachedEncoding();
  if (ensureHandle(mStr) && text) str_cat_utf8_limit(mStr, text, INT32_MAX);
  return *this;
}

TStr& TStr::operator+=(char c) {
  const OneByte one(c);
  return *this += one.text;
}

TStr& TStr::operator+=(char32_t codePoint) { return *this += TStr(codePoint); }

TStr::operator const char*() const { return latin1(); }

TStr::operator bool() const { return !str_empty(orNull(mStr)); }

uint32_t TStr::operator[](int index) const { return at(index); }

// ---- views --------------------------------------------------------------------

void* TStr::asEncoding(int32_t encoding) const {
  if (!mStr) return nullptr;
  if (mEncoded) {
    if (*static_cast<int32_t*>(mEncoded) == encoding)
      return static_cast<char*>(mEncoded) + kViewId;
    clearCachedEncoding();
  }
  if (encoding < STR_ASCII || encoding > STR_UTF32) return nullptr;

  const str_t* s = mStr;
  const bool blank = !s->buf || !s->buf[0];
  // 0 when the text cannot be measured (it does not decode, or its size does
  // not fit 32 bits): there is then no view, as there is none for a block
  // whose size does not fit.
  const int32_t need =
      blank ? 0 : str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, encoding);
  if (!blank && (need == 0 || need > INT32_MAX - kViewId - kViewTail)) return nullptr;
  char* block = static_cast<char*>(memory_allocate(kViewId + need + kViewTail));
  if (!block) return nullptr;
  std::memcpy(block, &encoding, sizeof encoding);
  char* text = block + kViewId;
  // As the flat read-outs: a view holds the whole text or there is none, never
  // the part before a character the encoding cannot carry (a surrogate value
  // into UTF-16) or a long form of U+0000 (C0 80) that ends the conversion early.
  if (!blank && !private_str_encode_whole(s->buf, s->capacity, text, need, encoding)) {
    memory_free(block);
    return nullptr;
  }
  if (encoding == STR_UTF16) {
    // A UTF-16 view always starts with a mark, also when it holds no text.
    char16_t first;
    std::memcpy(&first, text, sizeof first);
    if (first == 0) {
      const char16_t mark[2] = {0xFEFF, 0};
      std::memcpy(text, mark, sizeof mark);
    }
  }
  mEncoded = block;
  return text;
}

const char* TStr::latin1() const { return static_cast<const char*>(asEncoding(STR_ASCII)); }
char* TStr::toUtf8() const { return static_cast<char*>(asEncoding(STR_UTF8)); }
char16_t* TStr::toUtf16() const { return static_cast<char16_t*>(asEncoding(STR_UTF16)); }
char16_t* TStr::toUtf16LE() const { return static_cast<char16_t*>(asEncoding(STR_UTF16LE)); }
char16_t* TStr::toUtf16BE() const { return static_cast<char16_t*>(asEncoding(STR_UTF16BE)); }

void TStr::clearCachedEncoding() const {
  if (mEncoded != nullptr && mEncoded != markIf(true)) memory_free(mEncoded);
  mEncoded = nullptr;
}

// ---- queries ------------------------------------------------------------------

int32_t TStr::length() const { return str_len(orNull(mStr)); }
int32_t TStr::utf8CharCount() const { return str_utf8_char_count(orNull(mStr)); }
bool TStr::isEmpty() const { return str_empty(orNull(mStr)) != 0; }
bool TStr::isNull() const { return str_null(orNull(mStr)) != 0; }
uint32_t TStr::at(int index) const { return static_cast<uint32_t>(str_at(orNull(mStr), index)); }
uint32_t TStr::hash() const { return str_hash(orNull(mStr)); }
void* TStr::handle() const { return mStr; }

// ---- editing in place -------------------------------------------------------------
//
// Each modifying member drops the view and, through ensureHandle(), gives a string
// without handle a null-state one first.

char* TStr::buffer(int32_t size) {
  // The view is deliberately kept.
  return ensureHandle(mStr) ? str_buffer(mStr, size) : nullptr;
}

int32_t TStr::cat(const TStr& other) {
  clearCachedEncoding();
  if (isUnbuilt(other) || !ensureHandle(mStr)) return 0;
  return str_cat(mStr, orNull(other.mStr));
}

void TStr::clear() {
  if (mStr) str_clear(mStr);
  clearCachedEncoding();
}

void TStr::truncate(int count) {
  clearCachedEncoding();
  if (ensureHandle(mStr)) str_truncate(mStr, count);
}

void TStr::replace(const TStr& what, const TStr& with) {
  clearCachedEncoding();
  if (isUnbuilt(what) || isUnbuilt(with) || !ensureHandle(mStr)) return;
  str_replace(mStr, orNull(what.mStr), orNull(with.mStr));
}

TStr& TStr::replaceAll(const TStr& separators, const TStr& with) {
  clearCachedEncoding();
  if (isUnbuilt(separators) || isUnbuilt(with) || !ensureHandle(mStr)) {
    return *this;
  }
  str_t* result = str_replace_all(mStr, orNull(separators.mStr), orNull(with.mStr));
  if (!result) return *this;  // out of memory: the text stays
  str_uninit(mStr);
  mStr = result;
  return *this;
}

void TStr::push(const TStr& item, const TStr& joiner) {
  clearCachedEncoding();
  if (isUnbuilt(item) || isUnbuilt(joiner) || !ensureHandle(mStr)) return;
  str_push(mStr, orNull(item.mStr), orNull(joiner.mStr));
}

void TStr::unshift(const TStr& item, const TStr& joiner) {
  clearCachedEncoding();
  if (isUnbuilt(item) || isUnbuilt(joiner) || !ensureHandle(mStr)) return;
  str_unshift(mStr, orNull(item.mStr), orNull(joiner.mStr));
}

// The token takers: `take` removes a token from the list and returns it.
namespace {
template <typename Take>
TStr takeToken(str_t*& list, const TStr& separators, Take take) {
  if (!ensureHandle(list)) return TStr::null;
  return owning(take(list, orNull(static_cast<const str_t*>(separators.handle()))));
}
}  // namespace

TStr TStr::pop(const TStr& separators) {
  clearCachedEncoding();
  return takeToken(mStr, separators,
                   [](str_t* l, const str_t* set) { return str_pop(l, set, nullptr); });
}

TStr TStr::popString(const TStr& separator) {
  clearCachedEncoding();
  return takeToken(mStr, separator, str_pop_str);
}

TStr TStr::shift(const TStr& separators) {
  clearCachedEncoding();
  return takeToken(mStr, separators,
                   [](str_t* l, const str_t* set) { return str_shift(l, set, nullptr); });
}

TStr TStr::shiftString(const TStr& separator) {
  clearCachedEncoding();
  return takeToken(mStr, separator, str_shift_str);
}

// ---- pieces and rewritten copies ------------------------------------------------------

TStr TStr::mid(int from, int count) const { return owning(str_mid(orNull(mStr), from, count)); }
TStr TStr::left(int count) const { return owning(str_left(orNull(mStr), count)); }
TStr TStr::right(int count) const { return owning(str_right(orNull(mStr), count)); }

// The rewriting members work on a copy: str_dup, then the in-place function,
// which reports 0 when memory runs out. A copy that cannot be made or rewritten
// gives a string without handle.
namespace {
template <typename Rewrite>
TStr rewritten(const str_t* s, Rewrite rewrite) {
  str_t* copy = str_dup(orNull(s));
  if (copy && !rewrite(copy)) {
    str_uninit(copy);
    copy = nullptr;
  }
  return owning(copy);
}
}  // namespace

TStr TStr::upper() const { return rewritten(mStr, [](str_t* c) { str_upper(c); return true; }); }
TStr TStr::lower() const { return rewritten(mStr, [](str_t* c) { str_lower(c); return true; }); }
TStr TStr::stripWhiteSpace() const {
  return rewritten(mStr, [](str_t* c) { str_strip_whitespace(c); return true; });
}
TStr TStr::simplifyWhiteSpace() const {
  return rewritten(mStr, [](str_t* c) { str_simplify_whitespace(c); return true; });
}
TStr TStr::collapse(const TStr& separators) const {
  const str_t* set = orNull(separators.mStr);
  return rewritten(mStr, [set](str_t* c) { return str_collapse(c, set) != 0; });
}
TStr TStr::expand() const { return rewritten(mStr, [](str_t* c) { return str_expand(c) != 0; }); }

// ---- searching ----------------------------------------------------------------------

int TStr::find(const TStr& what, int32_t from, bool cs) const {
  return str_find(orNull(mStr), orNull(what.mStr), from, cs ? 1 : 0);
}
int TStr::find(const char* what, int32_t from, bool cs) const {
  return str_utf8_find(orNull(mStr), what, from, cs ? 1 : 0);
}
int TStr::find(char c, int32_t from, bool cs) const {
  const OneByte one(c);
  return str_utf8_find(orNull(mStr), one.text, from, cs ? 1 : 0);
}
int TStr::indexOf(const TStr& what, int32_t from, bool cs) const { return find(what, from, cs); }
int TStr::indexOf(const char* what, int32_t from, bool cs) const { return find(what, from, cs); }
int TStr::indexOf(char c, int32_t from, bool cs) const { return find(c, from, cs); }

int TStr::findSpan(const TStr& open, const TStr& close, int* spanLength, int from) const {
  return str_find_span(orNull(mStr), orNull(open.mStr), orNull(close.mStr), spanLength, from);
}

// ---- placeholders -----------------------------------------------------------------------

TStr TStr::arg(char c, int width, char fill) const {
  return owning(str_arg_char(orNull(mStr), c, width, fill));
}
// A template or value that could not be built gives a result without handle, as memory
// running out here does: never the template filled with nothing.
TStr TStr::arg(const TStr& value, int width, char fill) const {
  const bool failed = isUnbuilt(*this) || isUnbuilt(value);
  TStr r(static_cast<void*>(failed ? nullptr : str_arg_str(orNull(mStr), orNull(value.mStr), width, fill)));
  r.mEncoded = markIf(!r.mStr);
  return r;
}
TStr TStr::arg(int32_t value, int width, int base, char fill) const {
  return owning(str_arg_int(orNull(mStr), value, width, base, fill));
}
TStr TStr::arg(float value, int width, char format, int precision, char fill) const {
  return owning(str_arg_float(orNull(mStr), value, width, format, precision, fill));
}
TStr TStr::arg(double value, int width, char format, int precision, char fill) const {
  return owning(str_arg_double(orNull(mStr), value, width, format, precision, fill));
}

// ---- numbers ----------------------------------------------------------------------------

namespace {
inline void report(bool* ok, int32_t flag) {
  if (ok) *ok = flag == 1;
}
}  // namespace

int TStr::toInt(bool* ok, int base) const {
  int32_t flag = 0;
  const int32_t v = str_to_int(orNull(mStr), &flag, base);
  report(ok, flag);
  return v;
}

int32_t TStr::toLong(bool* ok, int base) const {
  int32_t flag = 0;
  const int32_t v = str_to_long(orNull(mStr), &flag, base);
  report(ok, flag);
  return v;
}

float TStr::toFloat(bool* ok) const {
  int32_t flag = 0;
  const float v = str_to_float(orNull(mStr), &flag);
  report(ok, flag);
  return v;
}

double TStr::toDouble(bool* ok) const {
  int32_t flag = 0;
  const double v = str_to_double(orNull(mStr), &flag);
  report(ok, flag);
  return v;
}

TStr TStr::number(int32_t value, int base) { return owning(str_from_long(value, base)); }

TStr TStr::number(double value, char format, int precision) {
  return owning(str_from_double(value, format, precision));
}

TStr TStr::fromUcs2(const char16_t* text) {
  if (!text) return TStr();
  int32_t count = 0;
  while (text[count] != 0) ++count;
  return owning(str_from(text, 2 * count, STR_UTF16LE));
}

// ---- setting text ------------------------------------------------------------------------

TStr& TStr::setAscii(const char* text, int length) {
  clearCachedEncoding();
  if (ensureHandle(mStr)) str_ascii_set(mStr, text, length);
  return *this;
}

bool TStr::setUtf8(const char* text) {
  clearCachedEncoding();
  return ensureHandle(mStr) && str_utf8_set(mStr, text) != 0;
}

namespace {
// False when memory runs out (the text then stays).
inline bool setFrom(str_t*& s, const void* bytes, int32_t n, int32_t encoding) {
  return ensureHandle(s) && str_set(s, bytes, n, encoding) != 0;
}
}  // namespace

bool TStr::setUtf16(const char16_t* t, int32_t bytes) {
  clearCachedEncoding();
  return setFrom(mStr, t, bytes, STR_UTF16);
}
bool TStr::setUtf16BE(const char16_t* t, int32_t bytes) {
  clearCachedEncoding();
  return setFrom(mStr, t, bytes, STR_UTF16BE);
}
bool TStr::setUtf16LE(const char16_t* t, int32_t bytes) {
  clearCachedEncoding();
  return setFrom(mStr, t, bytes, STR_UTF16LE);
}
bool TStr::setUtf32(const char32_t* t, int32_t bytes) {
  clearCachedEncoding();
  return setFrom(mStr, t, bytes, STR_UTF32);
}

// ---- reading out --------------------------------------------------------------------------

bool TStr::get(void* out, int32_t bytes, int32_t encoding) const {
  return str_get(orNull(mStr), out, bytes, encoding) > 0;
}
bool TStr::ascii(char* out, int32_t bytes) const { return get(out, bytes, STR_ASCII); }
bool TStr::utf8(char* out, int32_t bytes) const { return get(out, bytes, STR_UTF8); }
bool TStr::utf16(char16_t* out, int32_t bytes) const { return get(out, bytes, STR_UTF16); }
bool TStr::utf16be(char16_t* out, int32_t bytes) const { return get(out, bytes, STR_UTF16BE); }
bool TStr::utf16le(char16_t* out, int32_t bytes) const { return get(out, bytes, STR_UTF16LE); }
bool TStr::utf32(char32_t* out, int32_t bytes) const { return get(out, bytes, STR_UTF32); }

int32_t TStr::cstr(char* out, int32_t* size) const { return str_cstr(orNull(mStr), out, size); }
char* TStr::cstrn(char* out, int32_t size) const { return str_cstrn(orNull(mStr), out, size); }
char* TStr::utf8_cstrn(char* out, int32_t size) const {
  return str_utf8_cstrn(orNull(mStr), out, size);
}

char* TStr::cstr_alloc() const { return str_cstr_alloc(orNull(mStr)); }
char* TStr::utf8_alloc() const { return str_utf8_alloc(orNull(mStr)); }
char16_t* TStr::utf16_alloc() const {
  return reinterpret_cast<char16_t*>(str_utf16_alloc(orNull(mStr)));
}
char16_t* TStr::utf16le_alloc() const {
  return reinterpret_cast<char16_t*>(str_utf16le_alloc(orNull(mStr)));
}
char16_t* TStr::utf16be_alloc() const {
  return reinterpret_cast<char16_t*>(str_utf16be_alloc(orNull(mStr)));
}

// ---- free functions ------------------------------------------------------------------------

bool operator==(const char* text, const TStr& s) { return s == text; }
bool operator!=(const char* text, const TStr& s) { return s != text; }

uint32_t hash(const TStr& s) { return s.hash(); }
uint32_t hash(int32_t value) { return static_cast<uint32_t>(value); }
uint32_t hash(char c) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))); }
