// codec.h - the library's one UTF-8 / UTF-16 / UTF-32 codec.
//
// The decode and encode step of each form, written once, under one of the two
// policies the library converts by; and the fast steps that take runs of
// well-formed text, each beside the per-character step it must agree with
// (the tests compare the two on anomalies at every offset). The string
// encodings (str/encoding.cpp) walk their six encodings with these steps under
// the Lenient policy; the POSIX port (platform/posix/) converts text and paths
// with them under the Windows policy.
//
// Map of this file:
//   1. Units and byte order       load16, store16, load32, store32, kNativeBigEndian
//   2. The policies               Lenient, Windows
//   3. UTF-8                      decodeUtf8, utf8Width, encodeUtf8;
//                                 fast steps asciiBytes8, utf8Plain; with SSE2 the
//                                 blocks checkUtf8Block, utf8Stride16 (size),
//                                 utf8Blocks (data; SSSE3 shuffles when the machine
//                                 has them); the runs measureUtf8Run, convertUtf8Run
//   4. UTF-16                     decodeUtf16, utf16Width, encodeUtf16;
//                                 fast steps asciiUnits8, bmpUnits4; with SSE2 the
//                                 blocks utf16Stride8 (size), utf16Blocks (data);
//                                 the run convertUtf16RunToUtf8
//   5. Lengths                    utf16Length, utf32Length
//
// A decode step reads one character from the r > 0 bytes at p and returns the
// bytes it consumed, 0 when it cannot decode (the walk then fails). An encode
// step writes one character into the r bytes at p and returns the bytes
// written, 0 when they do not fit or the character has no form there. The fast
// steps take only what the per-character steps of both policies decode alike:
// well-formed characters in their shortest form, none zero; they stop before
// anything else and leave it to the per-character step.
//
// The blocks take sixteen bytes at a time with SSE2, which every x86-64 machine
// has; the one newer instruction (the SSSE3 byte shuffle) runs only behind a check
// of the machine at run time, and other machines take the per-character and
// word-at-a-time steps alone. A data block computes every lane's value at once and
// packs the values of the lanes where characters end; it writes at most four (with
// shuffles sixteen) bytes past its output inside the room it was given, and puts
// them back as they were, so a walk leaves every byte after its output untouched.
//
// No operating-system headers; nothing allocates; everything is inline, so a
// walk inlines the steps it instantiates.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define ZELK_UNICODE_SSE2 1
#endif

namespace zelk::unicode {
// Internal linkage: every translation unit that walks text gets its own copy of
// the steps, so the compiler inlines a step used once as it does a static function.
namespace {

using Byte = unsigned char;

inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// ---- 1. Units and byte order ---------------------------------------------------

inline constexpr bool kNativeBigEndian = std::endian::native == std::endian::big;
static_assert(std::endian::native == std::endian::big || std::endian::native == std::endian::little,
              "a machine of one byte order");

template <bool BigEndian>
inline uint32_t load16(const Byte* p) {
  return BigEndian ? static_cast<uint32_t>(p[0] << 8 | p[1]) : static_cast<uint32_t>(p[0] | p[1] << 8);
}
template <bool BigEndian>
inline void store16(Byte* p, uint32_t u) {
  p[BigEndian ? 0 : 1] = static_cast<Byte>(u >> 8);
  p[BigEndian ? 1 : 0] = static_cast<Byte>(u);
}
// UTF-32 units are in machine order.
inline uint32_t load32(const Byte* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store32(Byte* p, uint32_t v) { std::memcpy(p, &v, 4); }

inline bool isUtf8Continuation(uint32_t b) { return (b & 0xC0) == 0x80; }

// Bytes of the UTF-8 sequence that a lead byte announces, by the lead masks alone:
// 6 for a byte whose top six bits are set, then 5, 4, 3, 2 for the shorter masks,
// else 1 (so a stray continuation byte counts as a one-byte character). The count
// of leading one bits gives the same: 0 or 1 of them is 1, 2..6 is itself, and 7 or
// 8 (0xFE, 0xFF, which the mask 0xFC covers) is 6.
inline int32_t utf8AnnouncedLength(Byte lead) {
  // The low 24 bits of the operand are set, so it is never 0 for clz.
  const int32_t ones = std::countl_zero(~(static_cast<uint32_t>(lead) << 24));
  return ones < 2 ? 1 : (ones > 6 ? 6 : ones);
}

// ---- 2. The policies -------------------------------------------------------------
//
// Both decode well-formed UTF-8 (the Unicode standard's table of well-formed byte
// sequences: shortest forms, no surrogates, nothing above U+10FFFF) alike and
// write a value above U+10FFFF as their replacement character. They differ in the
// rest of UTF-8, which decodeUtf8 hands to the policy's illFormedUtf8 with the
// length of the maximal ill-formed subpart at p (the longest prefix of some
// well-formed sequence, else 1).

// The string encodings' rules, lenient by design, with "?" for what has no form.
// Continuation bytes are not checked: a lead byte announces its length by its
// mask alone (utf8AnnouncedLength), the bytes after it give their low six bits,
// overlong forms decode to their value and surrogates to theirs; a stray
// continuation byte decodes to itself; a five- or six-byte lead decodes to a value
// above U+10FFFF without its tail being read. A zero byte among the bytes a lead
// announces ends the text there: the cut sequence reads as "?" and the zero
// decodes next, so no walk runs past a terminator into stale bytes. A sequence cut
// by the end of the source cannot be decoded.
struct Lenient {
  static constexpr char32_t kReplacement = U'?';

  static int32_t illFormedUtf8(const Byte* p, int32_t r, int32_t, char32_t& cp) {
    const uint32_t b0 = p[0];
    const int32_t n = utf8AnnouncedLength(static_cast<Byte>(b0));
    if (n == 1) {
      cp = b0;
      return 1;
    }
    const int32_t avail = n < r ? n : r;
    for (int32_t k = 1; k < avail; ++k) {
      if (p[k] == 0) {
        cp = kReplacement;
        return k;
      }
    }
    if (r < n) return 0;
    // The lead's value bits and each later byte's low six, with the mask bits
    // taken off in one subtraction.
    uint32_t v;
    switch (n) {
      case 2: v = (b0 << 6) + p[1] - 0x3080u; break;
      case 3: v = (b0 << 12) + (uint32_t{p[1]} << 6) + p[2] - 0xE2080u; break;
      case 4: v = (b0 << 18) + (uint32_t{p[1]} << 12) + (uint32_t{p[2]} << 6) + p[3] - 0x3C82080u; break;
      case 5: v = 0u - 0xFA082080u; break;   // 0x05F7DF80
      default: v = 0u - 0x82082080u; break;  // 0x7DF7DF80
    }
    cp = static_cast<int32_t>(v) < 0 ? kReplacement : v;
    return n;
  }
};

// The Windows conversion rules (MultiByteToWideChar without MB_ERR_INVALID_CHARS):
// each maximal ill-formed subpart becomes one U+FFFD.
struct Windows {
  static constexpr char32_t kReplacement = 0xFFFD;

  static int32_t illFormedUtf8(const Byte*, int32_t, int32_t subpart, char32_t& cp) {
    cp = kReplacement;
    return subpart;
  }
};

// ---- 3. UTF-8 --------------------------------------------------------------------

// One character: an ASCII byte (zero included) or a well-formed sequence decodes to
// its value; the rest goes to the policy.
template <class Policy>
inline int32_t decodeUtf8(const Byte* p, int32_t r, char32_t& cp) {
  const uint32_t b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // Length and second-byte range of each well-formed lead: E0 needs A0..BF (no
  // overlong form), ED 80..9F (no surrogate), F0 90..BF (no overlong form), F4
  // 80..8F (nothing past U+10FFFF); C0, C1 and F5..FF never lead.
  int32_t n = 0;
  uint32_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 < 0xE0) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    n = 3;
    lo = b0 == 0xE0 ? 0xA0 : 0x80;
    hi = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    n = 4;
    lo = b0 == 0xF0 ? 0x90 : 0x80;
    hi = b0 == 0xF4 ? 0x8F : 0xBF;
  }
  int32_t k = 1;  // the well-formed prefix
  if (n != 0 && r >= 2 && p[1] >= lo && p[1] <= hi) {
    k = 2;
    while (k < n && k < r && isUtf8Continuation(p[k])) ++k;
    if (k == n) {
      uint32_t v = b0 & (0x7Fu >> n);
      for (int32_t i = 1; i < n; ++i) v = v << 6 | (p[i] & 0x3Fu);
      cp = v;
      return n;
    }
  }
  return Policy::illFormedUtf8(p, r, k, cp);
}

// Bytes that encodeUtf8 writes for c. A surrogate value takes three bytes like any
// other; a value above U+10FFFF is the policy's replacement character.
template <class Policy>
inline int32_t utf8Width(char32_t c) {
  if (c > kMaxCodePoint) c = Policy::kReplacement;
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

template <class Policy>
inline int32_t encodeUtf8(char32_t c, Byte* p, int32_t r) {
  if (c > kMaxCodePoint) c = Policy::kReplacement;
  const int32_t n = utf8Width<Policy>(c);
  if (r < n) return 0;
  switch (n) {
    case 1:
      p[0] = static_cast<Byte>(c);
      break;
    case 2:
      p[0] = static_cast<Byte>(0xC0 | (c >> 6));
      p[1] = static_cast<Byte>(0x80 | (c & 0x3F));
      break;
    case 3:
      p[0] = static_cast<Byte>(0xE0 | (c >> 12));
      p[1] = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
      p[2] = static_cast<Byte>(0x80 | (c & 0x3F));
      break;
    default:
      p[0] = static_cast<Byte>(0xF0 | (c >> 18));
      p[1] = static_cast<Byte>(0x80 | ((c >> 12) & 0x3F));
      p[2] = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
      p[3] = static_cast<Byte>(0x80 | (c & 0x3F));
  }
  return n;
}

// -- Fast steps for UTF-8 sources. Each takes only characters that decodeUtf8
// decodes alike under both policies, and gives what it gives.

// True when the eight bytes at p are all in 0x01..0x7F (no high bit, no zero).
inline bool asciiBytes8(const Byte* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
  // With no high bit set, w - kOnes sets a high bit exactly where some byte is zero.
  return ((w | (w - kOnes)) & kHigh) == 0;
}

// One well-formed character at p (four bytes readable) in its shortest form,
// neither zero nor a surrogate nor above U+10FFFF: stores its value and returns its
// length; 0 for anything else. Plain branches on purpose: a predicted branch lets
// the next character's loads start before this one is classified, where a computed
// length would chain every step to the previous load.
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

#if ZELK_UNICODE_SSE2
inline uint32_t maskBits(__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }
inline __m128i splat8(int b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline __m128i splat16(int u) { return _mm_set1_epi16(static_cast<short>(u)); }
inline __m128i loadBlock(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeBlock(Byte* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Bytes of every 16-bit lane swapped.
inline __m128i swapUnits(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)); }
// m ? a : b, for lane masks m of all-ones or all-zeros.
inline __m128i selectLanes(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
// Byte sums of the two halves of a vector of small per-byte counts, added to `acc`.
inline __m128i addByteSums(__m128i acc, __m128i counts) {
  return _mm_add_epi64(acc, _mm_sad_epu8(counts, _mm_setzero_si128()));
}
inline int64_t byteSumsTotal(__m128i acc) {
  return static_cast<int64_t>(_mm_cvtsi128_si64(acc)) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc));
}

// The classes of the sixteen UTF-8 bytes of a block that checkUtf8Block found well formed.
struct Utf8Block {
  __m128i contV;      // lanes of continuation bytes
  __m128i ge4V;       // lanes of four-byte leads
  uint32_t cont;      // mask of continuation bytes
  uint32_t carryOut;  // continuation bytes the block's last, cut character still needs
};

// Whether the sixteen bytes v continue well-formed UTF-8 without a zero byte: `prev`
// holds the same bytes one position earlier (the byte before the block first; any
// byte when the block begins a character), `high` the mask of bytes from 0x80 up,
// `carryIn` the continuation bytes that the previous block's cut character still
// needs (mask bits from bit 0). Every lead must be C2..F4, every continuation byte
// one that a lead announces, and the second byte after E0, ED, F0 and F4 in its
// narrower range. On success fills `b`.
inline bool checkUtf8Block(__m128i v, __m128i prev, uint32_t high, uint32_t carryIn, Utf8Block& b) {
  const __m128i zeroV = _mm_setzero_si128();
  // Signed bytes: 0x80..0xBF are below -64, leads from 0xC0 up are -64..-1, and
  // ASCII bytes are positive, so the comparisons above the leads keep the high ones.
  const __m128i contV = _mm_cmplt_epi8(v, splat8(0xC0));
  const __m128i ge4V = _mm_and_si128(_mm_cmpgt_epi8(v, splat8(0xEF)), _mm_cmplt_epi8(v, zeroV));
  const uint32_t zero = maskBits(_mm_cmpeq_epi8(v, zeroV));
  const uint32_t cont = maskBits(contV);
  const uint32_t ge3 = maskBits(_mm_cmpgt_epi8(v, splat8(0xDF))) & high;
  const uint32_t ge4 = maskBits(ge4V);
  const uint32_t lead = high & ~cont;
  const uint32_t invalid = maskBits(_mm_or_si128(_mm_cmpgt_epi8(v, splat8(0xF4)),
                                                 _mm_or_si128(_mm_cmpeq_epi8(v, splat8(0xC0)),
                                                              _mm_cmpeq_epi8(v, splat8(0xC1))))) &
                           high;
  const __m128i belowA0 = _mm_cmplt_epi8(v, splat8(0xA0)), below90 = _mm_cmplt_epi8(v, splat8(0x90));
  const __m128i narrow = _mm_and_si128(
      contV, _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(prev, splat8(0xE0)), belowA0),
                                       _mm_andnot_si128(belowA0, _mm_cmpeq_epi8(prev, splat8(0xED)))),
                          _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(prev, splat8(0xF0)), below90),
                                       _mm_andnot_si128(below90, _mm_cmpeq_epi8(prev, splat8(0xF4))))));
  const uint32_t expected = (lead << 1) | (ge3 << 2) | (ge4 << 3) | carryIn;
  if ((zero | invalid | maskBits(narrow)) != 0 || (expected & 0xFFFF) != cont) return false;
  b.contV = contV;
  b.ge4V = ge4V;
  b.cont = cont;
  b.carryOut = expected >> 16;
  return true;
}

// When the blocks of a data walk stop before something they do not take, the walk
// goes on one character at a time; the blocks are tried again sixteen bytes further
// on, not after every character, so that a block with one anomaly late in it is not
// checked again and again.
struct BlockRetry {
  int32_t at;
  // Runs `blocks` at i when due and sixteen bytes are left; true when it got further.
  template <class Blocks>
  bool step(int32_t& i, int32_t len, Blocks blocks) {
    if (i < at || len - i < 16) return false;
    const int32_t next = blocks();
    at = next + 16;
    if (next == i) return false;
    i = next;
    return true;
  }
};

// The sums of the bytes before each byte of `lengths` (each sum below 256), and in
// `total` the sum of all.
inline __m128i exclusiveByteSums(__m128i lengths, int32_t& total) {
  __m128i x = _mm_add_epi8(lengths, _mm_slli_si128(lengths, 1));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
  x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
  total = _mm_extract_epi16(x, 7) >> 8;
  return _mm_sub_epi8(x, lengths);
}

// The bytes (at most sixteen) that a data block's packing writes past its output,
// saved before it and put back after it.
struct SpareBytes {
  Byte bytes[16] = {};
  int32_t n = 0;
  void save(const Byte* p, int32_t count) {
    n = count;
    if (n == 16) std::memcpy(bytes, p, 16);
    else for (int32_t k = 0; k < n; ++k) bytes[k] = p[k];
  }
  void restore(Byte* p) const {
    if (n == 16) std::memcpy(p, bytes, 16);
    else for (int32_t k = 0; k < n; ++k) p[k] = bytes[k];
  }
};

// Stores the `Width` bytes of each of `Count` lanes at `at` plus its place. The
// stores are independent of one another (no running offset) and go in lane order,
// so a lane that gives nothing, placed where the next value goes, is overwritten
// by it; those after the last value land past the output.
template <int Width, int Count = 16>
inline void scatterLanes(Byte* at, const Byte* lanes, const Byte* place) {
#pragma GCC unroll 16
  for (int k = 0; k < Count; ++k) std::memcpy(at + place[k], lanes + Width * k, Width);
}

// The SSSE3 byte shuffle (PSHUFB), written out so that no function needs a target
// attribute: it runs only behind hasSsse3(), which the machine answers once.
inline __m128i shuffleBytes(__m128i v, __m128i pattern) {
  __asm__("pshufb %1, %0" : "+x"(v) : "xm"(pattern));
  return v;
}
inline bool hasSsse3() {
  // The machine is asked once (a conversion may run before the runtime's own
  // constructors have looked).
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return yes;
}

// Shuffle patterns that move the 16-bit lanes named by an 8-bit mask to the front,
// in order (the rest of the vector zero).
struct LanePacks {
  alignas(16) Byte pattern[256][16];
};
constexpr LanePacks makeLanePacks() {
  LanePacks t{};
  for (int m = 0; m < 256; ++m) {
    int j = 0;
    for (int l = 0; l < 8; ++l) {
      if ((m >> l) & 1) {
        t.pattern[m][2 * j] = static_cast<Byte>(2 * l);
        t.pattern[m][2 * j + 1] = static_cast<Byte>(2 * l + 1);
        ++j;
      }
    }
    for (int k = 2 * j; k < 16; ++k) t.pattern[m][k] = 0x80;
  }
  return t;
}
inline constexpr LanePacks kLanePacks = makeLanePacks();
// The 16-bit lanes of v named by `mask`, moved to the front.
inline __m128i packLanes(__m128i v, uint32_t mask) {
  return shuffleBytes(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kLanePacks.pattern[mask])));
}
// Four mask bits spread to the even bits of eight.
inline uint32_t spreadBits4(uint32_t x) {
  x = (x | (x << 2)) & 0x33u;
  return (x | (x << 1)) & 0x55u;
}

// The start of the character that a run of blocks left cut at i: the last lead
// among the (at most three) bytes before i.
inline int32_t utf8CutStart(const Byte* src, int32_t i) {
  int32_t k = 1;
  while ((src[i - k] & 0xC0) == 0x80) ++k;
  return i - k;
}

// UTF-8 text from i (a character boundary; sixteen bytes readable) sixteen bytes at a
// time, while every character is one utf8Plain takes. The stride is fixed: a
// character cut at the end of one block is carried into the next, so no step waits
// for the previous one's classification. Adds to `units` the characters passed, and
// with CountFours once more each four-byte one (UTF-16 units); a character whose
// tail is not checked is taken back. Returns the character boundary reached.
template <bool CountFours>
inline int32_t utf8Stride16(const Byte* src, int32_t len, int32_t i, int64_t& units) {
  const __m128i zeroV = _mm_setzero_si128();
  uint32_t carry = 0;  // continuation bytes the last block's cut character still needs
  __m128i acc = zeroV;
  int64_t ascii = 0;
  const int32_t start = i;
  while (len - i >= 16) {
    const Byte* p = src + i;
    const __m128i v = loadBlock(p);
    const uint32_t high = maskBits(v);
    if ((high | carry) == 0) {
      if (maskBits(_mm_cmpeq_epi8(v, zeroV)) != 0) break;
      ascii += 16;
      i += 16;
      continue;
    }
    // The byte before the first one here is irrelevant at the start (no continuation
    // may stand there).
    const __m128i prev = i > start ? loadBlock(p - 1) : _mm_slli_si128(v, 1);
    Utf8Block b;
    if (!checkUtf8Block(v, prev, high, carry, b)) break;
    carry = b.carryOut;
    // One for every byte but a continuation byte, one more for a four-byte lead.
    __m128i counts = _mm_add_epi8(b.contV, splat8(1));
    if constexpr (CountFours) counts = _mm_sub_epi8(counts, b.ge4V);
    acc = addByteSums(acc, counts);
    i += 16;
  }
  int64_t n = ascii + byteSumsTotal(acc);
  if (carry != 0) {
    i = utf8CutStart(src, i);
    n -= CountFours && src[i] >= 0xF0 ? 2 : 1;
  }
  units += n;
  return i;
}

// The code points of the characters that end in a block (for UTF-32), each at the
// byte lane of its last byte, from the block's bytes (b0) and the same bytes one,
// two and three positions earlier (b1 .. b3; the lane's byte and those before it are
// well formed), in three bytes a lane: `low` bits 0..7, `high` 8..15, `top` 16..20.
// Lanes where no character ends hold what they hold. The byte shifts are 16-bit
// shifts of bytes masked first, so no bit crosses into the neighbouring byte.
struct Utf8EndBytes {
  __m128i low, high, top;
};
inline Utf8EndBytes utf8EndBytes(__m128i b0, __m128i b1, __m128i b2, __m128i b3) {
  auto atLeast = [](__m128i x, int b) { return _mm_cmpeq_epi8(_mm_max_epu8(x, splat8(b)), x); };
  const __m128i ascii = _mm_cmpgt_epi8(b0, splat8(-1));
  // b2 is the lead of a three-byte character or a continuation of a four-byte one,
  // whose lead is b3; before the lead of a shorter character stands an ASCII or a
  // continuation byte.
  const __m128i four = atLeast(b3, 0xF0);
  const __m128i threeOrFour = _mm_or_si128(atLeast(b2, 0xE0), four);
  Utf8EndBytes e;
  e.low = selectLanes(ascii, b0,
                      _mm_or_si128(_mm_and_si128(b0, splat8(0x3F)), _mm_slli_epi16(_mm_and_si128(b1, splat8(0x03)), 6)));
  e.high = _mm_andnot_si128(
      ascii, _mm_or_si128(_mm_srli_epi16(_mm_and_si128(b1, splat8(0x3C)), 2),
                          _mm_and_si128(threeOrFour, _mm_slli_epi16(_mm_and_si128(b2, splat8(0x0F)), 4))));
  e.top = _mm_and_si128(four, _mm_or_si128(_mm_srli_epi16(_mm_and_si128(b2, splat8(0x30)), 4),
                                           _mm_slli_epi16(_mm_and_si128(b3, splat8(0x07)), 2)));
  return e;
}

// The UTF-16 units of the characters in a block, one a lane, as two bytes a lane
// (`low`, `high`), from the same bytes as utf8EndBytes: at the lane where a
// character of up to three bytes ends its unit, at the lane where a four-byte one
// ends its low surrogate, and at the lane of that character's third byte its high
// surrogate, so that every unit has a lane of its own. `pairs` tells whether the
// block holds any four-byte character.
inline void utf8EndUnits(__m128i b0, __m128i b1, __m128i b2, __m128i b3, bool pairs, __m128i& low, __m128i& high) {
  auto atLeast = [](__m128i x, int b) { return _mm_cmpeq_epi8(_mm_max_epu8(x, splat8(b)), x); };
  auto shl = [](__m128i x, int mask, int n) { return _mm_slli_epi16(_mm_and_si128(x, splat8(mask)), n); };
  auto shr = [](__m128i x, int mask, int n) { return _mm_srli_epi16(_mm_and_si128(x, splat8(mask)), n); };
  const __m128i ascii = _mm_cmpgt_epi8(b0, splat8(-1));
  low = selectLanes(ascii, b0, _mm_or_si128(_mm_and_si128(b0, splat8(0x3F)), shl(b1, 0x03, 6)));
  high = _mm_andnot_si128(ascii, _mm_or_si128(shr(b1, 0x3C, 2), _mm_and_si128(atLeast(b2, 0xE0), shl(b2, 0x0F, 4))));
  if (!pairs) return;
  // The low surrogate: DC00 and the code point's low ten bits; the high one: D800
  // and bits 10..19 of the code point less 0x10000, whose plane (bits 16..20) the
  // lead and the second byte give.
  const __m128i fourEnd = atLeast(b3, 0xF0), third = atLeast(b2, 0xF0);
  const __m128i planeLess1 = _mm_sub_epi8(_mm_or_si128(shl(b2, 0x07, 2), shr(b1, 0x30, 4)), splat8(1));
  const __m128i highLow = _mm_or_si128(_mm_or_si128(shl(planeLess1, 0x03, 6), shl(b1, 0x0F, 2)), shr(b0, 0x30, 4));
  const __m128i highHigh = _mm_or_si128(splat8(0xD8), shr(planeLess1, 0x0C, 2));
  const __m128i lowHigh = _mm_or_si128(splat8(0xDC), shr(b1, 0x0C, 2));
  low = selectLanes(third, highLow, low);
  high = selectLanes(fourEnd, lowHigh, selectLanes(third, highHigh, high));
}

// The data of well-formed UTF-8 text from i (a character boundary) into UTF-16
// (Unit 2, in the order BigEndian gives) or UTF-32 (Unit 4, machine order), sixteen
// bytes at a time, while a block holds no zero and nothing ill formed and its output
// fits (with the few bytes its packing writes past the output to spare, sixteen
// with Shuffle; they are put back as they were). Every lane's value is computed at once, and where in the output it goes
// (the sum of the lengths before it); the values of the lanes where a character ends
// are then packed without branches: by one store a lane in lane order, each lane
// that gives nothing overwritten by the next value, or with Shuffle (SSSE3 only) by
// byte shuffles from a table, a vector at a time. A character cut by the end of a
// block is carried into the next (into UTF-16 but a four-byte one whose third byte
// is the block's last: the next block begins at its lead); one whose tail is not
// checked is taken back. Returns the character boundary reached and advances `o`.
template <int Unit, bool BigEndian, bool Shuffle>
inline int32_t utf8Blocks(const Byte* src, int32_t len, int32_t i, Byte* dst, int32_t size, int32_t& o) {
  static_assert(Unit == 2 || Unit == 4);
  const __m128i zeroV = _mm_setzero_si128();
  const int32_t start = i;
  int32_t w = o;
  uint32_t carry = 0;
  alignas(16) Byte lanes[64];
  alignas(16) Byte place[16];
  while (len - i >= 16) {
    const Byte* p = src + i;
    const __m128i v = loadBlock(p);
    const uint32_t high = maskBits(v);
    if ((high | carry) == 0) {
      // Sixteen ASCII bytes, widened.
      if (maskBits(_mm_cmpeq_epi8(v, zeroV)) != 0 || size - w < 16 * Unit) break;
      if constexpr (Unit == 2) {
        storeBlock(dst + w, BigEndian ? _mm_unpacklo_epi8(zeroV, v) : _mm_unpacklo_epi8(v, zeroV));
        storeBlock(dst + w + 16, BigEndian ? _mm_unpackhi_epi8(zeroV, v) : _mm_unpackhi_epi8(v, zeroV));
      } else {
        const __m128i lo = _mm_unpacklo_epi8(v, zeroV), hi = _mm_unpackhi_epi8(v, zeroV);
        storeBlock(dst + w, _mm_unpacklo_epi16(lo, zeroV));
        storeBlock(dst + w + 16, _mm_unpackhi_epi16(lo, zeroV));
        storeBlock(dst + w + 32, _mm_unpacklo_epi16(hi, zeroV));
        storeBlock(dst + w + 48, _mm_unpackhi_epi16(hi, zeroV));
      }
      w += 16 * Unit;
      i += 16;
      continue;
    }
    // The bytes one, two and three positions earlier; at the start of the run those
    // before it are never read (a character begins there).
    const bool first = i == start;
    const __m128i prev1 = first ? _mm_slli_si128(v, 1) : loadBlock(p - 1);
    Utf8Block b;
    if (!checkUtf8Block(v, prev1, high, carry, b)) break;
    const __m128i prev2 = first ? _mm_slli_si128(v, 2) : loadBlock(p - 2);
    const __m128i prev3 = first ? _mm_slli_si128(v, 3) : loadBlock(p - 3);
    // A character ends at each byte not followed by a continuation byte (the one
    // after the block is when the cut character needs it).
    __m128i endsV = _mm_andnot_si128(_mm_srli_si128(b.contV, 1), _mm_set1_epi8(-1));
    if (b.carryOut & 1) endsV = _mm_and_si128(endsV, _mm_srli_si128(_mm_set1_epi8(-1), 1));
    const __m128i foursV =
        _mm_and_si128(endsV, _mm_and_si128(_mm_cmpgt_epi8(prev3, splat8(0xEF)), _mm_cmplt_epi8(prev3, zeroV)));
    const bool anyFour = maskBits(foursV) != 0;
    // Into UTF-16 a four-byte character's high surrogate takes the lane of its third
    // byte. When that is the last lane the character ends in the next block, so the
    // block stops before it (at its lead, a four-byte one at lane 13) instead of
    // carrying it; so no block begins with the last byte of a four-byte character.
    __m128i keepV = endsV;
    int32_t stride = 16;
    uint32_t carryOut = b.carryOut;
    if constexpr (Unit == 2) {
      if (p[13] >= 0xF0) {
        stride = 13;
        carryOut = 0;
      }
      keepV = _mm_or_si128(endsV, _mm_srli_si128(foursV, 1));
    }
    // The output bytes of each lane, and where in the output each lane's value goes.
    const __m128i lengths = Unit == 2 ? _mm_and_si128(keepV, splat8(2)) : _mm_and_si128(endsV, splat8(4));
    int32_t out;
    const __m128i offsets = exclusiveByteSums(lengths, out);
    // The packing writes past the output: shuffles (when there is room for them) a
    // vector's worth, the stores a lane each the width of one lane's store less what
    // the last lane gives.
    const int32_t room = size - w;
    const bool byShuffle = Shuffle && room >= out + 16;
    const int32_t spare = byShuffle ? 16 : Unit - (_mm_extract_epi16(lengths, 7) >> 8);
    if (room < out + spare) break;
    Byte* const at = dst + w;
    SpareBytes saved;
    saved.save(at + out, spare);
    storeBlock(place, offsets);
    if constexpr (Unit == 2) {
      // One unit a lane.
      __m128i lowB, highB;
      utf8EndUnits(v, prev1, prev2, prev3, anyFour, lowB, highB);
      const uint32_t keep = maskBits(keepV);
      for (int h = 0; h < 2; ++h) {
        const __m128i units = BigEndian ? (h == 0 ? _mm_unpacklo_epi8(highB, lowB) : _mm_unpackhi_epi8(highB, lowB))
                                        : (h == 0 ? _mm_unpacklo_epi8(lowB, highB) : _mm_unpackhi_epi8(lowB, highB));
        if (byShuffle)
          storeBlock(at + place[8 * h], packLanes(units, (keep >> (8 * h)) & 0xFF));
        else
          storeBlock(lanes + 16 * h, units);
      }
      if (!byShuffle) scatterLanes<2>(at, lanes, place);
    } else {
      const Utf8EndBytes e = utf8EndBytes(v, prev1, prev2, prev3);
      const uint32_t ends = maskBits(endsV);
      // The low 16 bits of each lane's code point, lanes 0..7 and 8..15, and the rest.
      const __m128i low[2] = {_mm_unpacklo_epi8(e.low, e.high), _mm_unpackhi_epi8(e.low, e.high)};
      const __m128i top[2] = {_mm_unpacklo_epi8(e.top, zeroV), _mm_unpackhi_epi8(e.top, zeroV)};
      for (int h = 0; h < 2; ++h) {
        const __m128i words[2] = {_mm_unpacklo_epi16(low[h], top[h]), _mm_unpackhi_epi16(low[h], top[h])};
        for (int q = 0; q < 2; ++q) {
          if (byShuffle) {
            // Each four lanes: both halves of every end's unit.
            const int g = 2 * h + q;
            storeBlock(at + place[4 * g], packLanes(words[q], spreadBits4((ends >> (4 * g)) & 0xF) * 3));
          } else {
            storeBlock(lanes + 32 * h + 16 * q, words[q]);
          }
        }
      }
      if (!byShuffle) scatterLanes<4>(at, lanes, place);
    }
    w += out;
    saved.restore(dst + w);
    carry = carryOut;
    i += stride;
  }
  if (carry != 0) i = utf8CutStart(src, i);
  o = w;
  return i;
}
#endif

// The size of a run of UTF-8 text from i, for a target of `Unit`-byte units
// (2: UTF-16, 4: UTF-32): adds to `count` the bytes its characters take there and
// returns the character boundary reached, i itself when the character at i is not
// one the fast steps take (or fewer than four bytes are left).
template <int Unit>
[[gnu::noinline]] int32_t measureUtf8Run(const Byte* src, int32_t len, int32_t i, int64_t& count) {
  static_assert(Unit == 2 || Unit == 4);
  int64_t c = count;
  while (len - i >= 4) {
#if ZELK_UNICODE_SSE2
    if (len - i >= 16) {
      int64_t units = 0;
      const int32_t next = utf8Stride16<Unit == 2>(src, len, i, units);
      if (next != i) {
        i = next;
        c += Unit * units;
        continue;
      }
    }
#endif
    char32_t cp;
    const int32_t n = utf8Plain(src + i, cp);
    if (n == 0) break;
    i += n;
    c += Unit == 4 ? 4 : 2 + 2 * (n == 4);
  }
  count = c;
  return i;
}

// The data of a run of UTF-8 text from i into UTF-16 (Unit 2, in the order
// BigEndian gives) or UTF-32 (Unit 4, machine order), while four source bytes are
// readable and four output bytes are free: returns the source offset reached and
// advances `o`, the output offset.
template <int Unit, bool BigEndian>
[[gnu::noinline]] int32_t convertUtf8Run(const Byte* src, int32_t len, int32_t i, Byte* dst, int32_t size,
                                         int32_t& o) {
  static_assert(Unit == 2 || Unit == 4);
  int32_t w = o;
#if ZELK_UNICODE_SSE2
  BlockRetry retry{i};
  const bool shuffle = hasSsse3();
#endif
  for (;;) {
#if ZELK_UNICODE_SSE2
    if (retry.step(i, len, [&] {
          return shuffle ? utf8Blocks<Unit, BigEndian, true>(src, len, i, dst, size, w)
                         : utf8Blocks<Unit, BigEndian, false>(src, len, i, dst, size, w);
        }))
      continue;
#endif
    if (len - i < 4 || size - w < 4) break;
    char32_t cp;
    const int32_t n = utf8Plain(src + i, cp);
    if (n == 0) break;
    i += n;
    if constexpr (Unit == 4) {
      store32(dst + w, cp);
      w += 4;
    } else if (n < 4) {
      store16<BigEndian>(dst + w, cp);
      w += 2;
    } else {
      const uint32_t d = cp - 0x10000;
      store16<BigEndian>(dst + w, 0xD800 + (d >> 10));
      store16<BigEndian>(dst + w + 2, 0xDC00 + (d & 0x3FF));
      w += 4;
    }
  }
  o = w;
  return i;
}

// ---- 4. UTF-16 -------------------------------------------------------------------

// One unit, or a surrogate pair; 0 for a cut-off unit and for an unpaired
// surrogate, which no policy decodes.
template <bool BigEndian>
inline int32_t decodeUtf16(const Byte* p, int32_t r, char32_t& cp) {
  if (r < 2) return 0;
  const uint32_t u = load16<BigEndian>(p);
  if ((u & 0xF800) != 0xD800) {
    cp = u;
    return 2;
  }
  if (u >= 0xDC00 || r < 4) return 0;
  const uint32_t w = load16<BigEndian>(p + 2);
  if ((w & 0xFC00) != 0xDC00) return 0;
  cp = ((u - 0xD800) << 10) + 0x10000 + (w - 0xDC00);
  return 4;
}

// Bytes that encodeUtf16 writes for c: 0 for a surrogate value, which has no UTF-16
// form; a value above U+10FFFF is the policy's replacement character.
template <class Policy>
inline int32_t utf16Width(char32_t c) {
  if (c > kMaxCodePoint) c = Policy::kReplacement;
  if (c <= 0xFFFF) return (c & 0xF800) == 0xD800 ? 0 : 2;
  return 4;
}

template <class Policy, bool BigEndian>
inline int32_t encodeUtf16(char32_t c, Byte* p, int32_t r) {
  if (c > kMaxCodePoint) c = Policy::kReplacement;
  const int32_t n = utf16Width<Policy>(c);
  if (n == 0 || r < n) return 0;
  if (n == 2) {
    store16<BigEndian>(p, c);
  } else {
    const uint32_t d = c - 0x10000;
    store16<BigEndian>(p, 0xD800 + (d >> 10));
    store16<BigEndian>(p + 2, 0xDC00 + (d & 0x3FF));
  }
  return n;
}

// -- Fast steps for UTF-16 sources. Each takes only what decodeUtf16 decodes, and
// gives what it gives.

// True when the eight units at p (either byte order: a unit in 0x01..0x7F has one
// zero byte and one byte in 0x01..0x7F) are all in 0x01..0x7F.
template <bool BigEndian>
inline bool asciiUnits8(const Byte* p) {
  uint32_t bad = 0;
  for (int i = 0; i < 8; ++i) bad |= static_cast<uint32_t>(load16<BigEndian>(p + 2 * i) - 1 >= 0x7F);
  return bad == 0;
}

// Four units at p with none zero and none a surrogate: stores the bytes their UTF-8
// form takes and returns true. Lane-parallel on one 64-bit word.
template <bool BigEndian>
inline bool bmpUnits4(const Byte* p, uint32_t& utf8Bytes) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  if (BigEndian != kNativeBigEndian) x = (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
  constexpr uint64_t kHigh = 0x8000800080008000ull, kLow = 0x7FFF7FFF7FFF7FFFull;
  // The top bit of each lane tells whether the lane is non-zero.
  auto nonZero = [](uint64_t v) { return (((v & kLow) + kLow) | v) & kHigh; };
  auto lanes = [](uint64_t v) { return static_cast<uint32_t>(((v >> 15) * 0x0001000100010001ull) >> 48); };
  const uint64_t top5 = x & 0xF800F800F800F800ull;
  if ((nonZero(x) & nonZero(top5 ^ 0xD800D800D800D800ull)) != kHigh) return false;
  utf8Bytes = 4 + lanes(nonZero(x & 0xFF80FF80FF80FF80ull)) + lanes(nonZero(top5));
  return true;
}

#if ZELK_UNICODE_SSE2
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
    if (BigEndian != kNativeBigEndian) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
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
  int64_t c = byteSumsTotal(acc);
  if (carry != 0) {
    i -= 2;
    c -= 2;
  }
  count += c;
  return i;
}
#endif

#if ZELK_UNICODE_SSE2
// The data of UTF-16 text from i (a character boundary) into UTF-8, eight units at a
// time, while a block holds no zero unit and every surrogate in it is in a
// well-formed pair, and its output fits (with four bytes to spare, which are put back
// as they were). Every lane's UTF-8 form (up to four bytes) is computed at once and
// the forms are packed by stores that advance by each one's length, without
// branches: a high surrogate's lane takes the pair's four bytes (its low half is
// read from the unit after it, in the next block at the last lane), the low half's
// lane none. Returns the character boundary reached and advances `o`.
template <bool BigEndian>
inline int32_t utf16Blocks(const Byte* src, int32_t len, int32_t i, Byte* dst, int32_t size, int32_t& o) {
  const __m128i zeroV = _mm_setzero_si128();
  auto laneBits = [](__m128i m) { return maskBits(_mm_packs_epi16(m, m)) & 0xFFu; };
  auto loadUnits = [](const Byte* p) {
    const __m128i v = loadBlock(p);
    return BigEndian != kNativeBigEndian ? swapUnits(v) : v;
  };
  int32_t w = o;
  uint32_t pairOpen = 0;  // the last block ended on a high surrogate, its low half is next
  alignas(16) Byte forms[32];
  alignas(16) Byte place[16];
  while (len - i >= 16) {
    const __m128i v = loadUnits(src + i);
    if (maskBits(_mm_cmpeq_epi16(v, zeroV)) != 0) break;
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, splat16(0xFF80)), zeroV);
    if (maskBits(ascii) == 0xFFFF) {
      if (size - w < 8) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + w), _mm_packus_epi16(v, v));
      w += 8;
      i += 16;
      continue;
    }
    const __m128i next = len - i >= 18 ? loadUnits(src + i + 2) : _mm_srli_si128(v, 2);
    const __m128i highV = _mm_cmpeq_epi16(_mm_and_si128(v, splat16(0xFC00)), splat16(0xD800));
    const __m128i lowV = _mm_cmpeq_epi16(_mm_and_si128(v, splat16(0xFC00)), splat16(0xDC00));
    const uint32_t highs = laneBits(highV), lows = laneBits(lowV);
    const uint32_t lowNext = laneBits(_mm_cmpeq_epi16(_mm_and_si128(next, splat16(0xFC00)), splat16(0xDC00)));
    if ((highs & ~lowNext) != 0 || (lows & ~((highs << 1) | pairOpen)) != 0) break;
    const __m128i upTo2 = _mm_cmpeq_epi16(_mm_and_si128(v, splat16(0xF800)), zeroV);
    // Bytes per lane: 3, one less below 0x800 and below 0x80, one more for a high
    // half, none for a low half.
    const __m128i lengths = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(splat16(3), _mm_add_epi16(ascii, upTo2)), highV),
                                          _mm_add_epi16(lowV, _mm_add_epi16(lowV, lowV)));
    int32_t out;
    // Eight lengths in the low bytes; the high ones are zero and add nothing.
    const __m128i lengthBytes = _mm_packus_epi16(lengths, zeroV);
    const __m128i offsets = exclusiveByteSums(lengthBytes, out);
    // Each lane stores four bytes: past the output by four less what the last gives.
    const int32_t spare = 4 - (_mm_extract_epi16(lengthBytes, 3) >> 8);
    if (size - w < out + spare) break;
    const __m128i c6 = splat16(0x3F), c80 = splat16(0x80);
    // Two bytes: C0 | u >> 6, 80 | u & 3F; three: E0 | u >> 12, 80 | (u >> 6) & 3F, 80 | u & 3F.
    const __m128i two = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 6), splat16(0xC0)),
                                     _mm_slli_epi16(_mm_or_si128(_mm_and_si128(v, c6), c80), 8));
    const __m128i three = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(v, 12), splat16(0xE0)),
                                       _mm_slli_epi16(_mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), c6), c80), 8));
    __m128i first = selectLanes(ascii, v, selectLanes(upTo2, two, three));
    __m128i second = _mm_or_si128(_mm_and_si128(v, c6), c80);
    if (highs != 0) {
      // A pair: plane (bits 16..20 of the code point) = top four bits of the high
      // half's ten, plus one.
      const __m128i hi = _mm_and_si128(v, splat16(0x3FF)), lo = _mm_and_si128(next, splat16(0x3FF));
      const __m128i plane = _mm_add_epi16(_mm_srli_epi16(hi, 6), splat16(1));
      const __m128i byte0 = _mm_or_si128(_mm_srli_epi16(plane, 2), splat16(0xF0));
      const __m128i byte1 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(plane, splat16(3)), 4),
                                                      _mm_and_si128(_mm_srli_epi16(hi, 2), splat16(0xF))),
                                         c80);
      const __m128i byte2 = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(hi, splat16(3)), 4),
                                                      _mm_srli_epi16(lo, 6)),
                                         c80);
      const __m128i byte3 = _mm_or_si128(_mm_and_si128(lo, c6), c80);
      first = selectLanes(highV, _mm_or_si128(byte0, _mm_slli_epi16(byte1, 8)), first);
      second = selectLanes(highV, _mm_or_si128(byte2, _mm_slli_epi16(byte3, 8)), second);
    }
    storeBlock(forms, _mm_unpacklo_epi16(first, second));
    storeBlock(forms + 16, _mm_unpackhi_epi16(first, second));
    SpareBytes saved;
    saved.save(dst + w + out, spare);
    storeBlock(place, offsets);
    scatterLanes<4, 8>(dst + w, forms, place);
    w += out;
    saved.restore(dst + w);
    pairOpen = highs >> 7;
    i += 16;
  }
  // The low half of a pair already written is passed over.
  if (pairOpen != 0) i += 2;
  o = w;
  return i;
}
#endif

// The data of a run of UTF-16 text from i into UTF-8, while four source bytes are
// readable and four output bytes are free, up to the first zero unit or unpaired
// surrogate: returns the source offset reached and advances `o`, the output offset.
template <bool BigEndian>
[[gnu::noinline]] int32_t convertUtf16RunToUtf8(const Byte* src, int32_t len, int32_t i, Byte* dst,
                                                int32_t size, int32_t& o) {
  int32_t w = o;
#if ZELK_UNICODE_SSE2
  BlockRetry retry{i};
#endif
  for (;;) {
#if ZELK_UNICODE_SSE2
    if (retry.step(i, len, [&] { return utf16Blocks<BigEndian>(src, len, i, dst, size, w); })) continue;
#endif
    if (len - i < 4 || size - w < 4) break;
    const uint32_t u = load16<BigEndian>(src + i);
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
    const uint32_t v = load16<BigEndian>(src + i + 2);
    if (u >= 0xDC00 || (v & 0xFC00) != 0xDC00) break;
    const uint32_t c = ((u - 0xD800) << 10) + 0x10000 + (v - 0xDC00);
    out[0] = static_cast<Byte>(0xF0 | (c >> 18));
    out[1] = static_cast<Byte>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<Byte>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<Byte>(0x80 | (c & 0x3F));
    i += 4;
    w += 4;
  }
  o = w;
  return i;
}

// ---- 5. Lengths ------------------------------------------------------------------

// Bytes of UTF-16 text before the zero unit, reading at most `limit` bytes: 2 per
// unit, so a surrogate pair counts 4.
inline int32_t utf16Length(const Byte* t, int32_t limit) {
  int32_t i = 0;
  while (limit - i >= 2 && (t[i] | t[i + 1]) != 0) i += 2;
  return i;
}

// Units (not bytes) of UTF-32 text before the zero unit, reading at most `limit`
// bytes.
inline int32_t utf32Length(const Byte* t, int32_t limit) {
  int32_t i = 0;
  while (limit - i >= 4 && load32(t + i) != 0) i += 4;
  return i / 4;
}

}  // namespace
}  // namespace zelk::unicode
