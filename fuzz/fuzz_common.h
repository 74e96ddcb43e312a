// fuzz_common.h - a reader over the fuzzer's bytes and the property check that
// every target uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <zelkutil/zelkutil.h>

// What a target was doing, printed (escaped) when a property fails.
inline std::string& fuzz_note() {
  static std::string note;
  return note;
}

inline void fuzz_fail(const char* file, int line, const char* cond) {
  std::fprintf(stderr, "%s:%d: property failed: %s\nnote: ", file, line, cond);
  for (unsigned char c : fuzz_note()) {
    if (c >= 0x20 && c < 0x7F) std::fputc(c, stderr);
    else std::fprintf(stderr, "\\x%02x", c);
  }
  std::fputc('\n', stderr);
  __builtin_trap();
}

// Stops the run with a message when a property does not hold.
#define FUZZ_CHECK(cond)                                      \
  do {                                                        \
    if (!(cond)) fuzz_fail(__FILE__, __LINE__, #cond);        \
  } while (0)

// Well-formed UTF-8 without zero bytes, surrogates or code points above 0x10FFFF.
inline bool wellFormedUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    if (b == 0) return false;
    if (b < 0x80) { ++i; continue; }
    int n;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) n = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) n = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) n = 3, cp = b & 0x07;
    else return false;
    for (int k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const uint8_t c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Hands out the input a piece at a time; once it is used up every read gives 0.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  bool empty() const { return n_ == 0; }
  size_t remaining() const { return n_; }
  uint8_t byte() {
    if (!n_) return 0;
    --n_;
    return *p_++;
  }
  int32_t int32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return static_cast<int32_t>(v);
  }
  int64_t int64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return static_cast<int64_t>(v);
  }
  // A small signed number, mostly in -4 .. 40, sometimes any 32-bit value.
  int32_t small() {
    uint8_t b = byte();
    if (b == 0xFF) return int32();
    return static_cast<int32_t>(b % 45) - 4;
  }
  // Up to `max` bytes, the length taken from one byte.
  std::string bytes(size_t max = 64) {
    size_t len = byte() % (max + 1);
    if (len > n_) len = n_;
    std::string s(reinterpret_cast<const char*>(p_), len);
    p_ += len;
    n_ -= len;
    return s;
  }
  // Text without zero bytes, drawn mostly from a small alphabet so that
  // patterns and separators meet each other often.
  std::string text(size_t max = 24) {
    static const char alphabet[] = "ab/\\,;. \t!{}%1\xC3\xA9" "A";
    size_t len = byte() % (max + 1);
    std::string s;
    for (size_t i = 0; i < len && n_; ++i) {
      uint8_t b = byte();
      if (b < 0xC0) s.push_back(alphabet[b % (sizeof alphabet - 1)]);
      else if (b != 0xC0) s.push_back(static_cast<char>(byte() | 1));
    }
    return s;
  }
  const uint8_t* rest() const { return p_; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// Checks that every tracked block made while it lived was freed again.
class MemoryBalance {
 public:
  MemoryBalance() : start_(memory_allocated()) {}
  ~MemoryBalance() {
    if (memory_allocated() != start_) {
      std::fprintf(stderr, "memory not balanced: %d at start, %d at end\n", start_,
                   memory_allocated());
      __builtin_trap();
    }
  }

 private:
  int32_t start_;
};

// A str_t's invariants: a null buffer with capacity 0, or a zero byte within
// the capacity, with str_len below it.
inline void check_str(const str_t* s) {
  if (!s) return;
  if (!s->buf) {
    FUZZ_CHECK(s->capacity == 0);
    return;
  }
  FUZZ_CHECK(s->capacity > 0);
  FUZZ_CHECK(std::memchr(s->buf, 0, static_cast<size_t>(s->capacity)) != nullptr);
  FUZZ_CHECK(str_len(s) < s->capacity);
  FUZZ_CHECK(static_cast<size_t>(str_len(s)) == std::strlen(s->buf));
}

inline std::string str_text(const str_t* s) {
  return (s && s->buf) ? std::string(s->buf) : std::string();
}
