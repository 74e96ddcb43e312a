// text.cpp - code-page conversion for POSIX: our own exact UTF-8 decoder,
// standing in for MultiByteToWideChar(CP_UTF8, 0, ...).
//
// Ill-formed input follows the Unicode practice that Windows applies: every maximal
// subpart of an ill-formed sequence (the longest prefix of some well-formed sequence,
// or else a single byte) becomes one U+FFFD. Well-formed sequences are those of the
// Unicode standard's table of well-formed byte sequences: no overlong forms, no
// surrogate code points, nothing above U+10FFFF.
#include "platform/port_text.h"

#include <cstring>

namespace zelk::port {
namespace {

using Byte = unsigned char;

constexpr char16_t kReplacement = 0xFFFD;

inline bool isCont(Byte b) { return (b & 0xC0) == 0x80; }

// Decodes one character or one maximal ill-formed subpart from [p, end), p < end.
// Returns the bytes consumed and stores the code point (U+FFFD for a subpart).
inline int decodeOne(const Byte* p, const Byte* end, char32_t& cp) {
  const Byte b0 = p[0];
  if (b0 < 0x80) { cp = b0; return 1; }
  cp = kReplacement;
  const auto left = end - p;
  if (b0 < 0xC2) return 1;  // continuation byte, or lead of an overlong pair
  if (b0 < 0xE0) {
    if (left < 2 || !isCont(p[1])) return 1;
    cp = (char32_t{b0} & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  if (b0 < 0xF0) {
    // E0 needs A0..BF second (no overlong), ED needs 80..9F (no surrogates).
    const Byte lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    if (left < 2 || p[1] < lo || p[1] > hi) return 1;
    if (left < 3 || !isCont(p[2])) return 2;
    cp = (char32_t{b0} & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (b0 < 0xF5) {
    // F0 needs 90..BF second (no overlong), F4 needs 80..8F (nothing past U+10FFFF).
    const Byte lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (left < 2 || p[1] < lo || p[1] > hi) return 1;
    if (left < 3 || !isCont(p[2])) return 2;
    if (left < 4 || !isCont(p[3])) return 3;
    cp = (char32_t{b0} & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    return 4;
  }
  return 1;  // F5..FF never start a sequence
}

inline bool highBitFree8(const Byte* p) {
  unsigned long long w;
  std::memcpy(&w, p, 8);
  return (w & 0x8080808080808080ull) == 0;
}

// Converts [p, end) into dst, at most `room` units; with dst null only counts.
// Returns the units the whole conversion needs, or -1 when they exceed `room`.
long long convert(const Byte* p, const Byte* end, char16_t* dst, long long room) {
  long long units = 0;
  while (p < end) {
    if (end - p >= 8 && highBitFree8(p)) {
      if (dst != nullptr) {
        if (room - units < 8) return -1;
        for (int k = 0; k < 8; ++k) dst[units + k] = p[k];
      }
      p += 8;
      units += 8;
      continue;
    }
    char32_t cp;
    p += decodeOne(p, end, cp);
    const int n = cp >= 0x10000 ? 2 : 1;
    if (dst != nullptr) {
      if (room - units < n) return -1;
      if (n == 1) {
        dst[units] = static_cast<char16_t>(cp);
      } else {
        dst[units] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        dst[units + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
    units += n;
  }
  return units;
}

}  // namespace

int utf8ToWide(const char* src, int srcLen, char16_t* dst, int dstUnits) {
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstUnits < 0 || (dst == nullptr && dstUnits > 0)) return 0;
  const size_t bytes = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const auto* p = reinterpret_cast<const Byte*>(src);
  const long long units = convert(p, p + bytes, dstUnits == 0 ? nullptr : dst, dstUnits);
  // The count of a size query must fit the int result as well.
  return units < 0 || units > 0x7FFFFFFF ? 0 : static_cast<int>(units);
}

}  // namespace zelk::port
