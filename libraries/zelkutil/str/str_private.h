// str_private.h - internal functions of the string module, shared by its files
// (object, encodings, editing, formatting). Not exported.
#pragma once

#include <zelkutil/flat/str.h>

#include <cstdint>

// Length of the UTF-8 sequence that a lead byte announces: 6 for a byte whose top
// six bits are set, then 5, 4, 3, 2 for the shorter lead masks, else 1 (so a stray
// continuation byte counts as a one-byte character). Inline, because every walk
// over a text calls it once per character. The count of leading one bits gives the
// same: 0 or 1 of them (ASCII, continuation bytes) is 1, 2..6 is itself, and 7 or 8
// (0xFE, 0xFF, which the mask 0xFC covers) is 6.
inline int32_t private_str_utf8_seq_len(unsigned char lead) {
  // The low 24 bits of the operand are set, so it is never 0 for clz.
  const int32_t ones = __builtin_clz(~(static_cast<uint32_t>(lead) << 24));
  return ones < 2 ? 1 : (ones > 6 ? 6 : ones);
}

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

// The machine's UTF-16 byte order: STR_UTF16BE or STR_UTF16LE, found once.
int32_t private_str_native_utf16();

// Position of character `n` of the text, walking by lead bytes and stopping at the
// terminator: the terminator's position when n equals the character count; null
// when the string or its buffer is null or the walk ends before n steps (which a
// negative n always does).
char* private_str_char_ptr(const str_t* s, int32_t n);

// Sets the capacity to exactly `n` bytes, keeping min(capacity, n) bytes of the old
// buffer and terminating a cut text at n - 1. Returns 1, or 0 (string unchanged)
// when memory runs out.
int32_t private_str_resize(str_t* s, int32_t n);
