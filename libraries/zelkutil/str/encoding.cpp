// encoding.cpp - the six text encodings: one codec per encoding, one table that
// describes them, one conversion loop and one size walk, and the length functions.
//
// Map of this file:
//   1. Constants                      "?" and the largest code point
//   2. Unit access                    byte-order helpers shared by the codecs
//   3. Codecs                         AsciiCodec .. Utf32Codec: decode, encode, width, length
//   4. The loops                      measureRun, convertRun (runs of well-formed text),
//                                     measureLoop (size walk), convertLoop (data walk)
//   5. The table                      kCodecs: one record per encoding, each holding the
//                                     loops instantiated for every target encoding
//   6. Exported functions             str_encoding_requires_bytes, str_encode, str_*_len
//
// A conversion costs two walks of the source, one for the size and one for the data.
// Each loop is a template over a (source codec, target codec) pair, so the codecs'
// per-character work is inlined; the table picks the instantiation. Both loops carry
// the same ASCII fast path: eight units in 0x01..0x7F at a time; the size walk from
// UTF-16 also takes four units of the Basic Multilingual Plane at a time. On top,
// run loops take well-formed text without the generic checks: UTF-8 into UTF-16 and
// UTF-32 (both walks) and UTF-16 into UTF-8 (data walk). Where SSE2 is there, the
// size walks of these three take sixteen bytes at a fixed stride, checking and
// counting a whole block at once (a character cut by a block's end is carried into
// the next); elsewhere the UTF-8 size walk takes eight bytes of one- and two-byte
// characters at a time. All of these give exactly what the per-character path gives;
// they stop before anything else and leave it to that path. Nothing here allocates.
#include "str/str_private.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZELK_CODEC_SSE2 1
#endif

namespace {

using Byte = unsigned char;

// ---- 1. Constants --------------------------------------------------------------

constexpr char32_t kQuestion = 0x3F;  // "?": what a character the target lacks becomes
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// ---- 2. Unit access ------------------------------------------------------------

inline uint16_t load16be(const Byte* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint16_t load16le(const Byte* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void store16be(Byte* p, uint32_t u) { p[0] = static_cast<Byte>(u >> 8); p[1] = static_cast<Byte>(u); }
inline void store16le(Byte* p, uint32_t u) { p[0] = static_cast<Byte>(u); p[1] = static_cast<Byte>(u >> 8); }
inline uint32_t load32(const Byte* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline void store32(Byte* p, uint32_t v) { std::memcpy(p, &v, 4); }

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// True when the eight bytes at p are all in 0x01..0x7F (no high bit, no zero).
inline bool asciiBytes8(const Byte* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  // With no high bit set, w - kOnes sets a high bit exactly where some byte is zero.
  return ((w | (w - kOnes)) & kHigh) == 0;
}

// True when the eight 16-bit units at p (either byte order: a unit in 0x01..0x7F has
// one zero byte and one byte in 0x01..0x7F) are all in 0x01..0x7F.
template <bool BigEndian>
inline bool asciiUnits8(const Byte* p) {
  uint32_t bad = 0;
  for (int i = 0; i < 8; ++i) {
    const uint32_t u = BigEndian ? load16be(p + 2 * i) : load16le(p + 2 * i);
    bad |= static_cast<uint32_t>(u - 1 >= 0x7F);
  }
  return bad == 0;
}

// Four 16-bit units at p with none zero and none a surrogate: stores the bytes
// their UTF-8 form takes and returns true. Lane-parallel on one 64-bit word.
template <bool BigEndian>
inline bool bmpUnits4(const Byte* p, uint32_t& utf8Bytes) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  if (BigEndian == kLittleEndian) x = (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
  constexpr uint64_t kHigh = 0x8000800080008000ull, kLow = 0x7FFF7FFF7FFF7FFFull;
  // The top bit of each lane tells whether the lane is non-zero.
  auto nonZero = [](uint64_t v) { return (((v & kLow) + kLow) | v) & kHigh; };
  auto lanes = [](uint64_t v) { return static_cast<uint32_t>(((v >> 15) * 0x0001000100010001ull) >> 48); };
  const uint64_t top5 = x & 0xF800F800F800F800ull;
  if ((nonZero(x) & nonZero(top5 ^ 0xD800D800D800D800ull)) != kHigh) return false;
  utf8Bytes = 4 + lanes(nonZero(x & 0xFF80FF80FF80FF80ull)) + lanes(nonZero(top5));
  return true;
}

// One well-formed UTF-8 character at p (four bytes readable) in its shortest form,
// neither zero nor a surrogate nor above 0x10FFFF: stores its value and returns its
// length; 0 for anything else. For such a character the lenient decoder gives the
// same value and length, so the run loops below take it and leave the rest to the
// per-character path. Plain branches on purpose: a predicted branch lets the next
// character's loads start before this one is classified, where a computed length
// would chain every step to the previous load.
[[gnu::always_inline]] inline int32_t utf8Plain(const Byte* p, char32_t& cp) {
  const uint32_t b0 = p[0];
  if (b0 - 1u < 0x7Fu) {
    cp = b0;
    return 1;
  }
  const uint32_t b1 = p[1];
  if (b0 - 0xC2u < 0x1Eu) {
    if ((b1 & 0xC0u) != 0x80u) return 0;
    cp = (b0 & 0x1F) << 6 | (b1 & 0x3F);
    return 2;
  }
  const uint32_t b2 = p[2];
  if ((b0 & 0xF0u) == 0xE0u) {
    const uint32_t c = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
    const bool cont = (((b1 ^ 0x80u) | (b2 ^ 0x80u)) & 0xC0u) == 0;
    if (!cont || c < 0x800 || (c & 0xF800) == 0xD800) return 0;
    cp = c;
    return 3;
  }
  const uint32_t b3 = p[3];
  if ((b0 & 0xF8u) == 0xF0u) {
    const uint32_t c = (b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
    const bool cont = (((b1 ^ 0x80u) | (b2 ^ 0x80u) | (b3 ^ 0x80u)) & 0xC0u) == 0;
    if (!cont || c - 0x10000u >= 0x100000u) return 0;
    cp = c;
    return 4;
  }
  return 0;
}

// Eight bytes at p (little-endian machines only) holding one- and two-byte
// characters alone, well-formed in their shortest form and none zero: returns the
// bytes taken (7 when the last byte is a lead, whose character is left for the next
// step) and stores the characters among them; 0 for anything else. Lane-parallel on
// one 64-bit word: the size walk's step for Latin, Greek, Cyrillic and the like.
inline int32_t utf8Short8(const Byte* p, int32_t& chars) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  const uint64_t hi = w & kHigh, bit6 = (w << 1) & kHigh, bit5 = (w << 2) & kHigh;
  const uint64_t cont = hi & ~bit6, lead = hi & bit6;
  // Bits 1..5 of a lead are zero only for C0 and C1 (overlong forms); the sum sets
  // the top bit exactly where they are not, without a carry between bytes.
  const uint64_t notOverlong = ((w & 0x3E3E3E3E3E3E3E3Eull) + 0x7F7F7F7F7F7F7F7Full) & kHigh;
  const bool zero = ((w - kOnes) & ~w & kHigh) != 0;
  // Every continuation byte follows a lead in the word, and every lead but a last
  // one is followed by one; no lead of three bytes or more.
  if (zero || (lead & bit5) || (lead & ~notOverlong) || cont != (lead & 0x0080808080808080ull) << 8) return 0;
  const int32_t cut = static_cast<int32_t>(lead >> 63);
  chars = 8 - cut - std::popcount(cont);
  return 8 - cut;
}

#if ZELK_CODEC_SSE2
// Byte sums of the two halves of a vector of small per-byte counts, added to `acc`.
inline __m128i addByteSums(__m128i acc, __m128i counts) {
  return _mm_add_epi64(acc, _mm_sad_epu8(counts, _mm_setzero_si128()));
}
inline int64_t total(__m128i acc) {
  return static_cast<int64_t>(_mm_cvtsi128_si64(acc)) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
}

// UTF-8 text from i (a character boundary; sixteen bytes readable) sixteen bytes at a
// time, while every character is well-formed in its shortest form, none zero, none a
// surrogate, none above 0x10FFFF: the characters utf8Plain takes. The stride is fixed:
// a character cut at the end of one block is carried into the next, so no step waits
// for the previous one's classification. Adds to `units` the
// characters passed, and with CountFours once more each four-byte one (UTF-16 units);
// a character whose tail is not checked is taken back. Returns the character
// boundary reached.
template <bool CountFours>
inline int32_t utf8Stride16(const Byte* src, int32_t len, int32_t i, int64_t& units) {
  auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  auto s8 = [](int b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i zeroV = _mm_setzero_si128();
  uint32_t carry = 0;  // continuation bytes the last block's cut character still needs
  __m128i acc = zeroV;
  int64_t ascii = 0;
  const int32_t start = i;
  while (len - i >= 16) {
    const Byte* p = src + i;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t high = bits(v);
    const uint32_t zero = bits(_mm_cmpeq_epi8(v, zeroV));
    if ((high | carry) == 0) {
      if (zero != 0) break;
      ascii += 16;
      i += 16;
      continue;
    }
    // Signed bytes: 0x80..0xBF are below -64, leads from 0xC0 up are -64..-1, and
    // ASCII bytes are positive, so the comparisons above the leads keep the high ones.
    const __m128i contV = _mm_cmplt_epi8(v, s8(0xC0));
    const __m128i ge4V = _mm_and_si128(_mm_cmpgt_epi8(v, s8(0xEF)), _mm_cmplt_epi8(v, zeroV));
    const uint32_t cont = bits(contV);
    const uint32_t ge3 = bits(_mm_cmpgt_epi8(v, s8(0xDF))) & high;
    const uint32_t ge4 = bits(ge4V);
    const uint32_t lead = high & ~cont;
    const uint32_t invalid = bits(_mm_or_si128(_mm_cmpgt_epi8(v, s8(0xF4)),
                                               _mm_or_si128(_mm_cmpeq_epi8(v, s8(0xC0)), _mm_cmpeq_epi8(v, s8(0xC1))))) &
                             high;
    // The second byte after E0, ED, F0 and F4 has a narrower range; the byte before
    // the first one here is irrelevant at the start (no continuation may stand there).
    const __m128i prev = i > start ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1)) : _mm_slli_si128(v, 1);
    const __m128i belowA0 = _mm_cmplt_epi8(v, s8(0xA0)), below90 = _mm_cmplt_epi8(v, s8(0x90));
    const __m128i narrow = _mm_and_si128(
        contV, _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(prev, s8(0xE0)), belowA0),
                                         _mm_andnot_si128(belowA0, _mm_cmpeq_epi8(prev, s8(0xED)))),
                            _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(prev, s8(0xF0)), below90),
                                         _mm_andnot_si128(below90, _mm_cmpeq_epi8(prev, s8(0xF4))))));
    const uint32_t expected = (lead << 1) | (ge3 << 2) | (ge4 << 3) | carry;
    if ((zero | invalid | bits(narrow)) != 0 || (expected & 0xFFFF) != cont) break;
    carry = expected >> 16;
    // One for every byte but a continuation byte, one more for a four-byte lead.
    __m128i counts = _mm_add_epi8(contV, s8(1));
    if constexpr (CountFours) counts = _mm_sub_epi8(counts, ge4V);
    acc = addByteSums(acc, counts);
    i += 16;
  }
  int64_t n = ascii + total(acc);
  if (carry != 0) {
    // The last lead among the last three bytes checked begins the cut character.
    int32_t k = 1;
    while ((src[i - k] & 0xC0) == 0x80) ++k;
    i -= k;
    n -= CountFours && src[i] >= 0xF0 ? 2 : 1;
  }
  units += n;
  return i;
}

// UTF-16 text from i (a character boundary) eight units at a time, while none is
// zero and every surrogate is in a well-formed pair: adds the bytes of its UTF-8 form
// to `count` and returns the character boundary reached. A pair cut by the end of a
// block is carried into the next, so the stride stays fixed; one whose low half is
// not checked is taken back at the end.
template <bool BigEndian>
inline int32_t utf16Stride8(const Byte* src, int32_t len, int32_t i, int64_t& count) {
  auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  auto s16 = [](int u) { return _mm_set1_epi16(static_cast<short>(u)); };
  const __m128i zero = _mm_setzero_si128();
  uint32_t carry = 0;  // mask bits of a low half the last block's cut pair still needs
  __m128i acc = zero;
  while (len - i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if (BigEndian == kLittleEndian) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    const __m128i top5 = _mm_and_si128(v, s16(0xF800));
    // Two mask bits per unit.
    const uint32_t surrogate = bits(_mm_cmpeq_epi16(top5, s16(0xD800)));
    const uint32_t highHalf = bits(_mm_cmpeq_epi16(_mm_and_si128(v, s16(0xFC00)), s16(0xD800)));
    const uint32_t expectLow = (highHalf << 2) | carry;
    if (bits(_mm_cmpeq_epi16(v, zero)) != 0 || (surrogate & ~highHalf) != (expectLow & 0xFFFF)) break;
    carry = expectLow >> 16;
    // Three bytes a unit, less one below 0x800, one more below 0x80, and one for
    // each half of a pair (a pair takes four): 1..3 in the low byte of each lane.
    const __m128i one = _mm_cmpeq_epi16(_mm_and_si128(v, s16(0xFF80)), zero);
    const __m128i upTo2 = _mm_cmpeq_epi16(top5, zero);
    const __m128i halves = _mm_cmpeq_epi16(top5, s16(0xD800));
    acc = addByteSums(acc, _mm_add_epi16(_mm_add_epi16(s16(3), one), _mm_add_epi16(upTo2, halves)));
    i += 16;
  }
  int64_t c = total(acc);
  if (carry != 0) {
    i -= 2;
    c -= 2;
  }
  count += c;
  return i;
}
#endif

// ---- 3. Codecs -------------------------------------------------------------------
//
// Each codec is a type with:
//   kId, kUnit, kTerm          identifier, unit size, terminator size (bytes)
//   decode(p, r, cp, state)    bytes consumed (0 = cannot decode) for one character
//                              read from the r > 0 bytes at p
//   encode(c, p, r, state)     bytes written (0 = no room or not encodable)
//   width(c)                   bytes that encode would write for c
//   length(text, limit)        bytes (UTF-32: units) before the terminator, reading at
//                              most `limit` bytes
//   kAsciiIn / asciiIn8(p)     source side of the fast path: eight units in 0x01..0x7F
//   kAsciiOut / putAscii(p,b)  target side: write one unit holding the ASCII byte b
// The state word starts at 0 for every conversion; only STR_UTF16 uses it.

struct AsciiCodec {
  static constexpr int32_t kId = STR_ASCII, kUnit = 1, kTerm = 1;
  // A byte of 0x80 or more is taken as a signed byte: 0xFFFFFF80..0xFFFFFFFF, a value
  // no target but UTF-32 can represent, so it comes out as "?".
  static int32_t decode(const Byte* p, int32_t, char32_t& cp, uint32_t&) {
    cp = static_cast<char32_t>(static_cast<int32_t>(static_cast<signed char>(p[0])));
    return 1;
  }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) {
    if (r < 1) return 0;
    p[0] = c < 0x80 ? static_cast<Byte>(c) : static_cast<Byte>(kQuestion);
    return 1;
  }
  static int32_t width(char32_t) { return 1; }
  // An empty source may come without a buffer (a null string read out).
  static int32_t length(const Byte* t, int32_t limit) {
    if (limit <= 0) return 0;
    return static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(t), static_cast<size_t>(limit)));
  }
  static constexpr bool kAsciiIn = true, kAsciiOut = true;
  static bool asciiIn8(const Byte* p) { return asciiBytes8(p); }
  static bool asciiIn1(const Byte* p) { return p[0] - 1u < 0x7Fu; }
  static Byte asciiAt(const Byte* p, int i) { return p[i]; }
  static void putAscii(Byte* p, Byte b) { p[0] = b; }
};

struct Utf8Codec {
  static constexpr int32_t kId = STR_UTF8, kUnit = 1, kTerm = 1;
  // Lenient by design: continuation bytes are not checked, overlong forms decode to
  // their value, a stray continuation byte decodes to itself, and a five- or six-byte
  // lead decodes to a value above 0x10FFFF without its tail being read. A zero byte
  // among the bytes a lead announces ends the text there: the cut sequence reads as
  // "?" and the zero decodes next, so no walk runs past a terminator into stale bytes.
  static int32_t decode(const Byte* p, int32_t r, char32_t& cp, uint32_t&) {
    // Well-formed continuation bytes take the short road; for them the lenient rule
    // gives the standard value.
    const uint32_t b0 = p[0];
    if (b0 < 0x80) { cp = b0; return 1; }
    if (b0 < 0xE0) {
      if (b0 < 0xC0) { cp = b0; return 1; }  // stray continuation byte
      if (r >= 2 && isCont(p[1])) { cp = (b0 & 0x1F) << 6 | (p[1] & 0x3F); return 2; }
    } else if (b0 < 0xF0) {
      if (r >= 3 && isCont(p[1]) && isCont(p[2])) {
        cp = (b0 & 0x0F) << 12 | uint32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        return 3;
      }
    } else if (b0 < 0xF8) {
      if (r >= 4 && isCont(p[1]) && isCont(p[2]) && isCont(p[3])) {
        cp = (b0 & 0x07) << 18 | uint32_t(p[1] & 0x3F) << 12 | uint32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        return 4;
      }
    }
    return decodeLoose(p, r, cp);
  }
  static bool isCont(Byte b) { return (b & 0xC0) == 0x80; }
  // The full rule, for everything else.
  [[gnu::noinline]] static int32_t decodeLoose(const Byte* p, int32_t r, char32_t& cp) {
    const uint32_t b0 = p[0];
    const int32_t n = private_str_utf8_seq_len(static_cast<Byte>(b0));
    const int32_t avail = n < r ? n : r;
    for (int32_t k = 1; k < avail; ++k) {
      if (p[k] == 0) { cp = kQuestion; return k; }
    }
    if (r < n) return 0;  // cut off by the source length
    uint32_t v;
    switch (n) {
      case 2: v = (b0 << 6) + p[1] - 0x3080u; break;
      case 3: v = (b0 << 12) + (uint32_t{p[1]} << 6) + p[2] - 0xE2080u; break;
      case 4: v = (b0 << 18) + (uint32_t{p[1]} << 12) + (uint32_t{p[2]} << 6) + p[3] - 0x3C82080u; break;
      case 5: v = 0u - 0xFA082080u; break;   // 0x05F7DF80
      default: v = 0u - 0x82082080u; break;  // 0x7DF7DF80
    }
    cp = static_cast<int32_t>(v) < 0 ? kQuestion : v;
    return n;
  }
  // A value above 0x10FFFF is no code point: it is written as "?". Values in
  // 0xD800..0xDFFF are written as three-byte sequences like any other.
  static int32_t width(char32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return c <= kMaxCodePoint ? 4 : 1;
  }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) {
    if (c < 0x80) {
      if (r < 1) return 0;
      p[0] = static_cast<Byte>(c);
      return 1;
    }
    if (c < 0x800) {
      if (r < 2) return 0;
      p[0] = static_cast<Byte>(0xC0 | (c >> 6));
      p[1] = static_cast<Byte>(0x80 | (c & 0x3F));
      return 2;
    }
    if (c < 0x10000) {
      if (r < 3) return 0;
      p[0] = static_cast<Byte>(0xE0 | (c >> 12));
      p[1] = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
      p[2] = static_cast<Byte>(0x80 | (c & 0x3F));
      return 3;
    }
    if (c <= kMaxCodePoint) {
      if (r < 4) return 0;
      p[0] = static_cast<Byte>(0xF0 | (c >> 18));
      p[1] = static_cast<Byte>(0x80 | ((c >> 12) & 0x3F));
      p[2] = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
      p[3] = static_cast<Byte>(0x80 | (c & 0x3F));
      return 4;
    }
    if (r < 1) return 0;
    p[0] = static_cast<Byte>(kQuestion);
    return 1;
  }
  // A lead-byte walk measures the offset of the first zero byte (see
  // private_str_utf8_next), as the ASCII length does.
  static int32_t length(const Byte* t, int32_t limit) { return AsciiCodec::length(t, limit); }
  static constexpr bool kAsciiIn = true, kAsciiOut = true;
  static bool asciiIn8(const Byte* p) { return asciiBytes8(p); }
  static bool asciiIn1(const Byte* p) { return p[0] - 1u < 0x7Fu; }
  static Byte asciiAt(const Byte* p, int i) { return p[i]; }
  static void putAscii(Byte* p, Byte b) { p[0] = b; }
};

// Bytes of UTF-16 text before the zero unit, reading at most `limit` bytes. Counted
// exactly: 2 bytes per unit, so a surrogate pair counts 4.
int32_t utf16Length(const Byte* t, int32_t limit) {
  int32_t i = 0;
  while (limit - i >= 2 && (t[i] | t[i + 1]) != 0) i += 2;
  return i;
}

template <bool BigEndian>
struct Utf16OrderCodec {
  static constexpr int32_t kId = BigEndian ? STR_UTF16BE : STR_UTF16LE, kUnit = 2, kTerm = 2;
  static uint32_t load(const Byte* p) { return BigEndian ? load16be(p) : load16le(p); }
  static void store(Byte* p, uint32_t u) { BigEndian ? store16be(p, u) : store16le(p, u); }
  // Fails on a cut-off unit and on an unpaired surrogate.
  static int32_t decode(const Byte* p, int32_t r, char32_t& cp, uint32_t&) {
    if (r < 2) return 0;
    const uint32_t u = load(p);
    if ((u & 0xF800) != 0xD800) { cp = u; return 2; }
    if (u >= 0xDC00 || r < 4) return 0;
    const uint32_t w = load(p + 2);
    if ((w & 0xFC00) != 0xDC00) return 0;
    cp = ((u - 0xD800) << 10) + 0x10000 + (w - 0xDC00);
    return 4;
  }
  // 0 for a surrogate value (which encode refuses), 2 for "?" above 0x10FFFF.
  static int32_t width(char32_t c) {
    if (c <= 0xFFFF) return (c & 0xF800) == 0xD800 ? 0 : 2;
    return c <= kMaxCodePoint ? 4 : 2;
  }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) {
    if (c <= 0xFFFF) {
      if ((c & 0xF800) == 0xD800 || r < 2) return 0;
      store(p, c);
      return 2;
    }
    if (c > kMaxCodePoint) {
      if (r < 2) return 0;
      store(p, kQuestion);
      return 2;
    }
    if (r < 4) return 0;
    const uint32_t d = c - 0x10000;
    store(p, 0xD800 + (d >> 10));
    store(p + 2, 0xDC00 + (d & 0x3FF));
    return 4;
  }
  static int32_t length(const Byte* t, int32_t limit) { return utf16Length(t, limit); }
  static constexpr bool kAsciiIn = true, kAsciiOut = true, kBmpIn = true;
  static bool bmpIn4(const Byte* p, uint32_t& utf8Bytes) { return bmpUnits4<BigEndian>(p, utf8Bytes); }
#if ZELK_CODEC_SSE2
  static int32_t utf8Stride(const Byte* src, int32_t len, int32_t i, int64_t& count) {
    return utf16Stride8<BigEndian>(src, len, i, count);
  }
#endif
  static bool asciiIn8(const Byte* p) { return asciiUnits8<BigEndian>(p); }
  static bool asciiIn1(const Byte* p) { return load(p) - 1u < 0x7Fu; }
  static Byte asciiAt(const Byte* p, int i) { return p[2 * i + (BigEndian ? 1 : 0)]; }
  static void putAscii(Byte* p, Byte b) { store(p, b); }
};
using Utf16BECodec = Utf16OrderCodec<true>;
using Utf16LECodec = Utf16OrderCodec<false>;
using Utf16NativeCodec = std::conditional_t<kLittleEndian, Utf16LECodec, Utf16BECodec>;

// UTF-16 with a byte-order mark. Reading: the first call takes FE FF (big-endian) or
// FF FE (little-endian) and consumes it with the first character; without a mark the
// machine's order applies. Writing: the first call puts the mark 0xFEFF in machine
// order in front of the first character. The state holds the order once known.
struct Utf16Codec {
  static constexpr int32_t kId = STR_UTF16, kUnit = 2, kTerm = 2;
  static int32_t decode(const Byte* p, int32_t r, char32_t& cp, uint32_t& state) {
    int32_t mark = 0;
    if (state == 0) {
      if (r < 2) return 0;
      if (p[0] == 0xFE && p[1] == 0xFF) {
        state = STR_UTF16BE;
        mark = 2;
      } else if (p[0] == 0xFF && p[1] == 0xFE) {
        state = STR_UTF16LE;
        mark = 2;
      } else {
        state = static_cast<uint32_t>(private_str_native_utf16());
      }
      // A mark with nothing after it is an empty text, not a cut-off unit.
      if (mark == r) { cp = 0; return mark; }
    }
    const int32_t used = state == STR_UTF16BE ? Utf16BECodec::decode(p + mark, r - mark, cp, state)
                                              : Utf16LECodec::decode(p + mark, r - mark, cp, state);
    return used == 0 ? 0 : used + mark;
  }
  static int32_t width(char32_t c) { return Utf16NativeCodec::width(c); }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t& state) {
    if (state != 0) return Utf16NativeCodec::encode(c, p, r, state);
    if (r < 4) return 0;
    Utf16NativeCodec::store(p, 0xFEFF);
    state = 1;
    const int32_t put = Utf16NativeCodec::encode(c, p + 2, r - 2, state);
    return put == 0 ? 0 : put + 2;
  }
  // A leading mark is not counted.
  static int32_t length(const Byte* t, int32_t limit) {
    const int32_t mark = limit >= 2 && ((t[0] == 0xFE && t[1] == 0xFF) || (t[0] == 0xFF && t[1] == 0xFE)) ? 2 : 0;
    return utf16Length(t + mark, limit - mark);
  }
  // Only the target side is fast, once the mark is out; a source with a mark is
  // always measured through its plain byte order (see str_encoding_requires_bytes).
  static constexpr bool kAsciiIn = false, kAsciiOut = true;
  static bool asciiIn8(const Byte*) { return false; }
  static bool asciiIn1(const Byte*) { return false; }
  static Byte asciiAt(const Byte*, int) { return 0; }
  static void putAscii(Byte* p, Byte b) { Utf16NativeCodec::putAscii(p, b); }
};

// One 32-bit unit per code point in machine order, not checked: every value passes.
struct Utf32Codec {
  static constexpr int32_t kId = STR_UTF32, kUnit = 4, kTerm = 4;
  static int32_t decode(const Byte* p, int32_t r, char32_t& cp, uint32_t&) {
    if (r < 4) return 0;
    cp = load32(p);
    return 4;
  }
  static int32_t width(char32_t) { return 4; }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) {
    if (r < 4) return 0;
    store32(p, c);
    return 4;
  }
  // Units (not bytes) before the zero unit.
  static int32_t length(const Byte* t, int32_t limit) {
    int32_t i = 0;
    while (limit - i >= 4 && load32(t + i) != 0) i += 4;
    return i / 4;
  }
  static constexpr bool kAsciiIn = false, kAsciiOut = true;
  static bool asciiIn8(const Byte*) { return false; }
  static bool asciiIn1(const Byte*) { return false; }
  static Byte asciiAt(const Byte*, int) { return 0; }
  static void putAscii(Byte* p, Byte b) { store32(p, b); }
};

// ---- 4. The loops ----------------------------------------------------------------

constexpr int kBlock = 8;  // units per fast-path step

// Whether the fast path is open at this point: the source codec can scan, the target
// codec can write plain units (STR_UTF16 only once its mark is out).
template <class From, class To>
inline bool fastOpen(uint32_t encState) {
  if constexpr (!From::kAsciiIn) return false;
  if constexpr (To::kId == STR_UTF16) return encState != 0;
  return true;
}

// The target that writes plain units: STR_UTF16 once its mark is out writes as the
// machine's order does.
template <class To>
using PlainTarget = std::conditional_t<To::kId == STR_UTF16, Utf16NativeCodec, To>;

// Run loops: from a UTF-8 source into UTF-16 or UTF-32, and from a UTF-16 source
// into UTF-8, the characters of well-formed text go without the generic width and
// range checks, while four source bytes are readable (and, writing, four output
// bytes are free). Each stops before anything else and returns how far it came;
// the per-character path takes over from there.
template <class From, class To>
constexpr bool kUtf8Run = From::kId == STR_UTF8 && To::kUnit >= 2;
template <class From, class To>
constexpr bool kUtf16Run = requires { From::kBmpIn; } && To::kId == STR_UTF8;

// Size walk of a run: adds the widths to `count`.
template <class From, class To>
[[gnu::noinline]] int32_t measureRun(const Byte* src, int32_t len, int32_t i, int64_t& count) {
  if constexpr (kUtf8Run<From, To>) {
    int64_t c = count;
    while (len - i >= 4) {
#if ZELK_CODEC_SSE2
      if (len - i >= 16) {
        int64_t units = 0;
        const int32_t next = utf8Stride16<To::kUnit == 2>(src, len, i, units);
        if (next != i) {
          i = next;
          c += To::kUnit * units;
          continue;
        }
      }
#endif
      if constexpr (kLittleEndian) {
        int32_t chars;
        const int32_t n = src[i] < 0xE0 && len - i >= 8 ? utf8Short8(src + i, chars) : 0;
        if (n != 0) {
          i += n;
          c += (To::kUnit == 4 ? 4 : 2) * chars;
          continue;
        }
      }
      char32_t cp;
      const int32_t n = utf8Plain(src + i, cp);
      if (n == 0) break;
      i += n;
      c += To::kUnit == 4 ? 4 : 2 + 2 * (n == 4);
    }
    count = c;
  }
  return i;
}

// Data walk of a run: returns the source offset reached, `o` the output offset.
template <class From, class To>
[[gnu::noinline]] int32_t convertRun(const Byte* src, int32_t len, int32_t i, Byte* dst, int32_t size,
                                                 int32_t& o) {
  int32_t w = o;
  if constexpr (kUtf8Run<From, To>) {
    using T = PlainTarget<To>;
    while (len - i >= 4 && size - w >= 4) {
      char32_t cp;
      const int32_t n = utf8Plain(src + i, cp);
      if (n == 0) break;
      i += n;
      if constexpr (T::kUnit == 4) {
        store32(dst + w, cp);
        w += 4;
      } else if (n < 4) {
        T::store(dst + w, cp);
        w += 2;
      } else {
        const uint32_t d = cp - 0x10000;
        T::store(dst + w, 0xD800 + (d >> 10));
        T::store(dst + w + 2, 0xDC00 + (d & 0x3FF));
        w += 4;
      }
    }
  } else if constexpr (kUtf16Run<From, To>) {
    while (len - i >= 4 && size - w >= 4) {
      const uint32_t u = From::load(src + i);
      Byte* out = dst + w;
      if (u - 1u < 0x7FFu) {
        // One or two bytes in one branch; the second byte is written only for two.
        const bool two = u >= 0x80;
        out[0] = static_cast<Byte>(two ? 0xC0 | (u >> 6) : u);
        out[1] = two ? static_cast<Byte>(0x80 | (u & 0x3F)) : out[1];
        i += 2;
        w += 1 + two;
        continue;
      }
      if (u == 0) break;
      if ((u & 0xF800) != 0xD800) {
        out[0] = static_cast<Byte>(0xE0 | (u >> 12));
        out[1] = static_cast<Byte>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<Byte>(0x80 | (u & 0x3F));
        i += 2;
        w += 3;
        continue;
      }
      const uint32_t v = From::load(src + i + 2);
      if (u >= 0xDC00 || (v & 0xFC00) != 0xDC00) break;
      const uint32_t c = ((u - 0xD800) << 10) + 0x10000 + (v - 0xDC00);
      out[0] = static_cast<Byte>(0xF0 | (c >> 18));
      out[1] = static_cast<Byte>(0x80 | ((c >> 12) & 0x3F));
      out[2] = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
      out[3] = static_cast<Byte>(0x80 | (c & 0x3F));
      i += 4;
      w += 4;
    }
  }
  o = w;
  return i;
}

// Size walk: the target's terminator, plus the width of every character up to and
// including the first zero code point (so a source that includes its own terminator
// gets the width of one more character as slack). 0 when the source cannot be
// decoded or the size does not fit 32 bits.
template <class From, class To>
int32_t measureLoop(const Byte* src, int32_t len) {
  if constexpr (To::kId == STR_ASCII) {
    // One output byte never needs more than one source unit, so the source's own
    // length (read no further than `len`) bounds the output.
    const int64_t units = From::kId == STR_UTF32 ? len : From::length(src, len);
    const int64_t need = (units + 1) * From::kUnit;
    return need > INT32_MAX ? 0 : static_cast<int32_t>(need);
  } else {
    int64_t count = To::kTerm;
    uint32_t decState = 0;
    int32_t i = 0;
    bool reachedZero = false;
    while (i < len) {
      if constexpr (kUtf8Run<From, To>) {
        const int32_t next = measureRun<From, To>(src, len, i, count);
        if (next != i) {
          i = next;
          continue;
        }
      }
#if ZELK_CODEC_SSE2
      if constexpr (kUtf16Run<From, To>) {
        // Eight units at a time, surrogate pairs included.
        const int32_t next = From::utf8Stride(src, len, i, count);
        if (next != i) {
          i = next;
          continue;
        }
      }
#endif
      if constexpr (From::kAsciiIn) {
        if (len - i >= From::kUnit && From::asciiIn1(src + i)) {
          const bool block = len - i >= kBlock * From::kUnit && From::asciiIn8(src + i);
          i += (block ? kBlock : 1) * From::kUnit;
          count += (block ? kBlock : 1) * To::width(0x41);
          continue;
        }
      }
      if constexpr (requires { From::kBmpIn; }) {
        // UTF-16 source: four units of the Basic Multilingual Plane at a time.
        uint32_t utf8Bytes;
        if (len - i >= 8 && From::bmpIn4(src + i, utf8Bytes)) {
          i += 8;
          count += To::kId == STR_UTF8 ? utf8Bytes : 4 * To::width(0x41);
          continue;
        }
      }
      char32_t cp;
      const int32_t used = From::decode(src + i, len - i, cp, decState);
      if (used == 0) return 0;
      i += used;
      count += To::width(cp);
      if (cp == 0) {
        reachedZero = true;
        break;
      }
    }
    // A source that includes its terminator leaves room for the mark through the
    // width of the zero code point; without it the mark is counted here, so that
    // the output always has room for mark, text and terminator.
    if (To::kId == STR_UTF16 && !reachedZero && count > To::kTerm) count += 2;
    return count > INT32_MAX ? 0 : static_cast<int32_t>(count);
  }
}

// Data walk: decodes and encodes character by character until the source ends, a
// zero code point is read or the output is full; then terminates the output if the
// terminator fits. Returns 1, or 0 when the source cannot be decoded, a character
// cannot be encoded or the output fills up before the source ends; a failed walk
// leaves its partial, unterminated output in place.
template <class From, class To>
int32_t convertLoop(const Byte* src, int32_t len, Byte* dst, int32_t size) {
  uint32_t decState = 0, encState = 0;
  int32_t i = 0, o = 0;
  char32_t last = 1;
  while (i < len && o < size) {
    if (fastOpen<From, To>(encState) && len - i >= From::kUnit && From::asciiIn1(src + i)) {
      if (len - i >= kBlock * From::kUnit && size - o >= kBlock * To::kUnit && From::asciiIn8(src + i)) {
        for (int k = 0; k < kBlock; ++k) To::putAscii(dst + o + k * To::kUnit, From::asciiAt(src + i, k));
        i += kBlock * From::kUnit;
        o += kBlock * To::kUnit;
        continue;
      }
      if (size - o < To::kUnit) return 0;
      To::putAscii(dst + o, From::asciiAt(src + i, 0));
      i += From::kUnit;
      o += To::kUnit;
      continue;
    }
    if constexpr (kUtf8Run<From, To> || kUtf16Run<From, To>) {
      if (fastOpen<From, To>(encState)) {
        const int32_t next = convertRun<From, To>(src, len, i, dst, size, o);
        if (next != i) {
          i = next;
          continue;
        }
      }
    }
    const int32_t used = From::decode(src + i, len - i, last, decState);
    if (used == 0) return 0;
    i += used;
    if (last == 0) break;
    const int32_t put = To::encode(last, dst + o, size - o, encState);
    if (put == 0) return 0;
    o += put;
  }
  if (i < len && last != 0) return 0;  // the output filled up first
  if (size - o >= To::kTerm) std::memset(dst + o, 0, To::kTerm);
  return 1;
}

// ---- 5. The table --------------------------------------------------------------

using MeasureFn = int32_t (*)(const Byte*, int32_t);
using ConvertFn = int32_t (*)(const Byte*, int32_t, Byte*, int32_t);
using LengthFn = int32_t (*)(const Byte*, int32_t);

constexpr int kEncodings = 6;

// One record per encoding: identifier, unit and terminator sizes, the length function,
// and the size walk and data walk from this encoding into each target (none into
// itself: equal encodings are copied).
struct CodecRecord {
  int32_t id;
  int32_t unitSize;
  int32_t termSize;
  LengthFn length;
  MeasureFn measureTo[kEncodings];
  ConvertFn convertTo[kEncodings];
};

template <class... C>
struct CodecList {
  template <std::size_t I>
  using At = std::tuple_element_t<I, std::tuple<C...>>;
};
// In identifier order.
using Codecs = CodecList<AsciiCodec, Utf8Codec, Utf16Codec, Utf16BECodec, Utf16LECodec, Utf32Codec>;

template <class From, class To>
constexpr MeasureFn measureFn() {
  if constexpr (std::is_same_v<From, To>) return nullptr;
  else return &measureLoop<From, To>;
}
template <class From, class To>
constexpr ConvertFn convertFn() {
  if constexpr (std::is_same_v<From, To>) return nullptr;
  else return &convertLoop<From, To>;
}

template <class From, std::size_t... T>
constexpr CodecRecord makeRecord(std::index_sequence<T...>) {
  return CodecRecord{From::kId, From::kUnit, From::kTerm, &From::length,
                     {measureFn<From, Codecs::At<T>>()...},
                     {convertFn<From, Codecs::At<T>>()...}};
}

template <std::size_t... F>
constexpr auto makeTable(std::index_sequence<F...> ids) {
  return std::array<CodecRecord, kEncodings>{makeRecord<Codecs::At<F>>(ids)...};
}

constexpr auto kCodecs = makeTable(std::make_index_sequence<kEncodings>{});
static_assert(kCodecs[STR_ASCII].id == STR_ASCII && kCodecs[STR_UTF8].id == STR_UTF8 &&
              kCodecs[STR_UTF16].id == STR_UTF16 && kCodecs[STR_UTF16BE].id == STR_UTF16BE &&
              kCodecs[STR_UTF16LE].id == STR_UTF16LE && kCodecs[STR_UTF32].id == STR_UTF32,
              "the table is indexed by encoding identifier");

bool validEncoding(int32_t e) { return e >= 0 && e < kEncodings; }

// The arguments every conversion refuses: an encoding outside 0..5, a negative
// length, a missing buffer behind a non-zero length.
bool validSource(const void* src, int32_t len, int32_t from, int32_t to) {
  return validEncoding(from) && validEncoding(to) && len >= 0 && (src != nullptr || len == 0);
}

std::atomic<int32_t> gNativeUtf16{0};

}  // namespace

// ---- Internal functions --------------------------------------------------------

int32_t private_str_native_utf16() {
  int32_t order = gNativeUtf16.load(std::memory_order_relaxed);
  if (order == 0) {
    const uint16_t probe = 0xFEFF;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    order = first == 0xFE ? STR_UTF16BE : STR_UTF16LE;
    gNativeUtf16.store(order, std::memory_order_relaxed);  // always the same value
  }
  return order;
}

// ---- 6. Exported functions -------------------------------------------------------

extern "C" {

ZELK_API int32_t str_encoding_requires_bytes(const void* src, int32_t len, int32_t from, int32_t to) {
  if (!validSource(src, len, from, to)) return 0;
  if (from == to) return len == INT32_MAX ? 0 : len + 1;
  const auto* bytes = static_cast<const Byte*>(src);
  if (from == STR_UTF16) {
    // Measured in the order the mark gives, without the mark.
    if (len >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
      return str_encoding_requires_bytes(bytes + 2, len - 2, STR_UTF16BE, to);
    if (len >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
      return str_encoding_requires_bytes(bytes + 2, len - 2, STR_UTF16LE, to);
    return str_encoding_requires_bytes(bytes, len, private_str_native_utf16(), to);
  }
  return kCodecs[from].measureTo[to](bytes, len);
}

ZELK_API int32_t str_encode(const void* src, int32_t len, int32_t from, void* dst, int32_t size, int32_t to) {
  if (!validSource(src, len, from, to) || size < 0 || (dst == nullptr && size > 0)) return 0;
  auto* out = static_cast<Byte*>(dst);
  if (from == to) {
    // Copied as they are: no decoding, no validation.
    const int32_t n = size < len ? size : len;
    if (n > 0) std::memmove(out, src, static_cast<size_t>(n));
    if (size - n >= kCodecs[to].termSize) std::memset(out + n, 0, static_cast<size_t>(kCodecs[to].termSize));
    return 1;
  }
  return kCodecs[from].convertTo[to](static_cast<const Byte*>(src), len, out, size);
}

ZELK_API int32_t str_utf8_len(const char* text) {
  return text == nullptr ? 0 : kCodecs[STR_UTF8].length(reinterpret_cast<const Byte*>(text), INT32_MAX);
}

ZELK_API int32_t str_utf16_len(const void* text) {
  return text == nullptr ? 0 : kCodecs[STR_UTF16].length(static_cast<const Byte*>(text), INT32_MAX);
}

ZELK_API int32_t str_utf16le_len(const void* text) {
  return text == nullptr ? 0 : kCodecs[STR_UTF16LE].length(static_cast<const Byte*>(text), INT32_MAX);
}

ZELK_API int32_t str_utf16be_len(const void* text) {
  return text == nullptr ? 0 : kCodecs[STR_UTF16BE].length(static_cast<const Byte*>(text), INT32_MAX);
}

ZELK_API int32_t str_utf32_len(const void* text) {
  return text == nullptr ? 0 : kCodecs[STR_UTF32].length(static_cast<const Byte*>(text), INT32_MAX);
}

}  // extern "C"
