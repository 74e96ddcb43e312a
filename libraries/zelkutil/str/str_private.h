// str_private.h - internal functions of the string module, shared by its files
// (object, encodings, editing, formatting). Not exported.
#pragma once

#include <zelkutil/flat/str.h>

#include <cstdint>
#include <cstring>

#include "unicode/codec.h"

// Length of the UTF-8 sequence that a lead byte announces, by the lenient rule of
// the codec (unicode/codec.h): 6, 5, 4, 3, 2 for the lead masks, else 1, so a stray
// continuation byte counts as a one-byte character. Every walk over a text calls
// it once per character.
inline int32_t private_str_utf8_seq_len(unsigned char lead) { return zelk::unicode::utf8AnnouncedLength(lead); }

// The character after the one at p, which is not at a terminator: p plus the
// length its lead byte announces, or the zero byte that lies among those bytes, so
// that a walk never steps over a terminator. A walk run to the end therefore stops
// at the first zero byte: every length it measures is strlen's, which the string
// functions rely on when they measure a text with strlen instead.
inline const char* private_str_utf8_next(const char* p) {
  const int32_t n = private_str_utf8_seq_len(static_cast<unsigned char>(*p));
  for (int32_t k = 1; k < n; ++k) {
    if (p[k] == 0) return p + k;
  }
  return p + n;
}

// The length of a string's text in bytes; 0 for a null string or a null buffer.
// str_len hops by lead byte and never over a zero byte, so it ends at the first
// zero byte: the same as strlen.
inline int32_t private_str_text_len(const str_t* s) {
  return s != nullptr && s->buf != nullptr ? static_cast<int32_t>(std::strlen(s->buf)) : 0;
}

// The machine's UTF-16 byte order: STR_UTF16BE or STR_UTF16LE.
constexpr int32_t private_str_native_utf16() {
  return zelk::unicode::kNativeBigEndian ? STR_UTF16BE : STR_UTF16LE;
}

// str_encode of UTF-8 text (a string's buffer, `len` bytes up to and including its
// terminator) that succeeds only when the whole text converts: 0 also when a
// character has no form in `to` (a surrogate value into UTF-16) or a long form of
// U+0000 (C0 80 and the like) ends the conversion before the text's own end. The
// read-outs use it, so that no caller is handed the part before such a place as
// the whole text. The "?" replacements of the lenient rules are whole conversions.
int32_t private_str_encode_whole(const char* text, int32_t len, void* dst, int32_t size, int32_t to);

// Position of character `n` of the text, walking by lead bytes and stopping at the
// terminator: the terminator's position when n equals the character count; null
// when the string or its buffer is null or the walk ends before n steps (which a
// negative n always does).
char* private_str_char_ptr(const str_t* s, int32_t n);

// Sets the capacity to exactly `n` bytes, keeping min(capacity, n) bytes of the old
// buffer and terminating a cut text at n - 1. Returns 1, or 0 (string unchanged)
// when memory runs out.
int32_t private_str_resize(str_t* s, int32_t n);
