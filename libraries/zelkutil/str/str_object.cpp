// str_object.cpp - the string object: creation, setting text from any encoding,
// reading it out in any encoding, and the basic queries.
//
// A str_t holds zero-terminated UTF-8 in an exact-fit buffer from memory_allocate.
// Setting goes through str_encoding_requires_bytes and str_encode, reading out
// through private_str_encode_whole, with the buffer's capacity as the source length
// (the text's terminator lies within it). A read-out either holds the whole text
// or fails: it never ends before the terminator.
#include "str/str_private.h"

#include <zelkutil/flat/memory.h>

#include "platform/port.h"

#include <cstring>

namespace {

// Replaces the buffer by `block` of `size` bytes, freeing the old one.
void install(str_t* s, char* block, int32_t size) {
  if (s->buf != nullptr) memory_free(s->buf);
  s->buf = block;
  s->capacity = size;
}

// The zero-terminated output shared by str_cstr, str_cstrn and str_utf8_cstrn.
int32_t cstrCore(const str_t* s, char* out, int32_t* size, int32_t encoding) {
  if (s == nullptr || s->buf == nullptr) {
    if (out != nullptr && *size > 0) out[0] = 0;
    return 0;
  }
  const int32_t need = str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, encoding);
  if (need >= *size) {  // need + 1 > size, without overflow
    *size = need + 1;
    return 0;
  }
  if (private_str_encode_whole(s->buf, s->capacity, out, *size, encoding)) return need;
  // What does not convert whole is not handed on in part: every byte the
  // conversion may have written (need + 1 <= *size) is cleared.
  if (out != nullptr) std::memset(out, 0, static_cast<size_t>(need) + 1);
  return 0;
}

}  // namespace

// ---- Internal functions --------------------------------------------------------

char* private_str_char_ptr(const str_t* s, int32_t n) {
  if (s == nullptr || s->buf == nullptr || n < 0) return nullptr;  // a negative n never arrives
  const char* p = s->buf;
  for (int32_t k = 0; k < n; ++k) {
    if (*p == 0) return nullptr;
    p = private_str_utf8_next(p);
  }
  return const_cast<char*>(p);
}

int32_t private_str_resize(str_t* s, int32_t n) {
  if (s == nullptr || n < 0) return 0;
  if (n == 0) {
    // A buffer of zero bytes could not hold its terminator: give it back instead.
    memory_free(s->buf);
    s->buf = nullptr;
    s->capacity = 0;
    return 1;
  }
  auto* block = static_cast<char*>(memory_allocate(n));
  if (block == nullptr) return 0;
  const int32_t old = s->capacity;
  if (s->buf != nullptr) std::memcpy(block, s->buf, static_cast<size_t>(old < n ? old : n));
  install(s, block, n);
  if (n < old) block[n - 1] = 0;
  return 1;
}

extern "C" {

// ---- Construction and destruction --------------------------------------------

ZELK_API str_t* str_init(void) { return static_cast<str_t*>(memory_allocate(sizeof(str_t))); }

ZELK_API str_t* str_from(const void* bytes, int32_t len, int32_t encoding) {
  str_t* s = str_init();
  if (s != nullptr && str_set(s, bytes, len, encoding) == 0) {
    // Out of memory: no string rather than one that looks like an empty source.
    str_uninit(s);
    return nullptr;
  }
  return s;
}

ZELK_API str_t* str_from_cstr(const char* text) {
  return text == nullptr ? str_init() : str_from(text, static_cast<int32_t>(std::strlen(text)), STR_ASCII);
}

ZELK_API str_t* str_from_utf8(const char* text) {
  return text == nullptr ? str_init() : str_from(text, static_cast<int32_t>(std::strlen(text)), STR_UTF8);
}

ZELK_API str_t* str_dup(const str_t* s) {
  return s == nullptr ? nullptr : str_from(s->buf, s->capacity, STR_UTF8);
}

ZELK_API int32_t str_uninit(str_t* s) {
  if (s == nullptr) return 0;
  memory_free(s->buf);
  return memory_free(s);
}

ZELK_API int32_t str_clear(str_t* s) {
  if (s != nullptr) {
    memory_free(s->buf);
    s->buf = nullptr;
    s->capacity = 0;
  }
  return 1;
}

// ---- Setting text -----------------------------------------------------------

ZELK_API int32_t str_set(str_t* s, const void* bytes, int32_t len, int32_t encoding) {
  if (s == nullptr) return 0;
  if (encoding < STR_ASCII || encoding > STR_UTF32) return 1;
  const int32_t need = str_encoding_requires_bytes(bytes, len, encoding, STR_UTF8);
  if (need == 0) return str_clear(s);
  // The text is converted into a block of its own when the buffer is too small,
  // and when the source lies inside the buffer, which converting in place would
  // overwrite before reading it (a UTF-8 character may be longer than the units it
  // comes from). The block is made before the old buffer goes; without memory the
  // string keeps its text and the call reports 0.
  const auto at = reinterpret_cast<uintptr_t>(bytes);
  const auto buf = reinterpret_cast<uintptr_t>(s->buf);
  const bool inside = at >= buf && at < buf + static_cast<uintptr_t>(s->capacity);
  if (need > s->capacity || inside) {
    auto* block = static_cast<char*>(memory_allocate(need));
    if (block == nullptr) return 0;
    str_encode(bytes, len, encoding, block, need, STR_UTF8);
    if (need > s->capacity) {
      install(s, block, need);
    } else {
      std::memcpy(s->buf, block, static_cast<size_t>(need));
      memory_free(block);
    }
    return 1;
  }
  str_encode(bytes, len, encoding, s->buf, s->capacity, STR_UTF8);
  return 1;
}

ZELK_API int32_t str_utf8_set(str_t* s, const char* text) {
  if (text == nullptr) return s == nullptr ? 0 : str_clear(s);
  return str_set(s, text, static_cast<int32_t>(std::strlen(text)), STR_UTF8);
}

ZELK_API int32_t str_ascii_set(str_t* s, const char* text, int32_t len) {
  if (text == nullptr) return s == nullptr ? 0 : str_clear(s);
  if (len == -1) len = static_cast<int32_t>(std::strlen(text));
  return str_set(s, text, len, STR_ASCII);
}

ZELK_API char* str_buffer(str_t* s, int32_t n) {
  if (s == nullptr) return nullptr;
  if (s->capacity < n && n < INT32_MAX) private_str_resize(s, n + 1);
  return s->buf;
}

// ---- Reading out -------------------------------------------------------------

ZELK_API int32_t str_get(const str_t* s, void* out, int32_t size, int32_t encoding) {
  if (s == nullptr || encoding < STR_ASCII || encoding > STR_UTF32) return 0;
  const int32_t need = str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, encoding);
  if (need == 0 || size < need) return 0;
  if (private_str_encode_whole(s->buf, s->capacity, out, size, encoding)) return need;
  // A text that does not convert whole is never handed on as the part before the
  // place where it stopped: every byte the conversion may have written
  // (need <= size) is cleared.
  if (out != nullptr) std::memset(out, 0, static_cast<size_t>(need));
  return 0;
}

ZELK_API int32_t str_cstr(const str_t* s, char* out, int32_t* size) {
  if (size == nullptr) return 0;
  return cstrCore(s, out, size, STR_ASCII);
}

ZELK_API char* str_cstrn(const str_t* s, char* out, int32_t size) {
  cstrCore(s, out, &size, STR_ASCII);
  return out;
}

ZELK_API char* str_utf8_cstrn(const str_t* s, char* out, int32_t size) {
  cstrCore(s, out, &size, STR_UTF8);
  return out;
}

ZELK_API void* str_alloc(const str_t* s, int32_t encoding) {
  if (s == nullptr) return nullptr;
  const int32_t need = str_encoding_requires_bytes(s->buf, s->capacity, STR_UTF8, encoding);
  if (need == 0) return nullptr;
  void* block = memory_allocate(need);
  // As for str_get: a block is handed out only when it holds the whole text.
  if (block != nullptr && !private_str_encode_whole(s->buf, s->capacity, block, need, encoding)) {
    memory_free(block);
    return nullptr;
  }
  return block;
}

ZELK_API char* str_cstr_alloc(const str_t* s) { return static_cast<char*>(str_alloc(s, STR_ASCII)); }
ZELK_API char* str_utf8_alloc(const str_t* s) { return static_cast<char*>(str_alloc(s, STR_UTF8)); }
ZELK_API uint16_t* str_utf16_alloc(const str_t* s) { return static_cast<uint16_t*>(str_alloc(s, STR_UTF16)); }
ZELK_API uint16_t* str_utf16le_alloc(const str_t* s) { return static_cast<uint16_t*>(str_alloc(s, STR_UTF16LE)); }
ZELK_API uint16_t* str_utf16be_alloc(const str_t* s) { return static_cast<uint16_t*>(str_alloc(s, STR_UTF16BE)); }

ZELK_API uint16_t* str_wchar_alloc(const str_t* s) {
  if (s == nullptr) return nullptr;
  // The converter reads up to and including the terminator. It is asked for the
  // size first, so that ill-formed text (which it turns into U+FFFD, one per
  // maximal ill-formed subpart) gets exactly the room it needs.
  const char* text = s->buf != nullptr ? s->buf : "";
  const int units = zelk::port::utf8ToWide(text, -1, nullptr, 0);
  if (units <= 0 || units > INT32_MAX / 2) return nullptr;
  auto* block = static_cast<char16_t*>(memory_allocate(units * 2));
  if (block == nullptr) return nullptr;
  if (zelk::port::utf8ToWide(text, -1, block, units) == 0) {
    memory_free(block);
    return nullptr;
  }
  return reinterpret_cast<uint16_t*>(block);
}

// ---- Sizes and queries ---------------------------------------------------------

ZELK_API int32_t str_len(const str_t* s) {
  return s == nullptr || s->buf == nullptr ? 0 : str_utf8_len(s->buf);
}

ZELK_API int32_t str_utf8_char_count(const str_t* s) {
  if (s == nullptr || s->buf == nullptr) return 0;
  int32_t count = 0;
  for (const char* p = s->buf; *p != 0; p = private_str_utf8_next(p)) ++count;
  return count;
}

ZELK_API int32_t str_at(const str_t* s, int32_t index) {
  const char* p = private_str_char_ptr(s, index);
  return p == nullptr ? 0 : static_cast<int32_t>(static_cast<signed char>(*p));
}

ZELK_API int32_t str_empty(const str_t* s) {
  return s == nullptr || s->buf == nullptr || s->buf[0] == 0 ? 1 : 0;
}

ZELK_API int32_t str_null(const str_t* s) { return s == nullptr || s->buf == nullptr ? 1 : 0; }

ZELK_API uint32_t str_hash(const str_t* s) {
  const char* p = str_buffer(const_cast<str_t*>(s), 0);  // never resizes: n is 0
  if (p == nullptr) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Longer than 4 bytes means the first five bytes are all non-zero; no full walk.
  if (b[0] && b[1] && b[2] && b[3] && b[4]) return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  uint32_t h = 0;
  for (; *b != 0; ++b) h = h << 8 | static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*b)));
  return h;
}

}  // extern "C"
