// encoding.cpp - the six text encodings: one codec record per encoding, one table
// that describes them, one conversion loop and one size walk, and the length
// functions.
//
// Map of this file:
//   1. Codecs                         AsciiCodec .. Utf32Codec: the steps of the
//                                     library's codec (unicode/codec.h) under its
//                                     lenient policy, for each encoding
//   2. The loops                      measureLoop (size walk), convertLoop (data walk)
//   3. The table                      kCodecs: one record per encoding, each holding the
//                                     loops instantiated for every target encoding
//   4. Exported functions             str_encoding_requires_bytes, str_encode, str_*_len
//
// A conversion costs two walks of the source, one for the size and one for the data.
// Each loop is a template over a (source codec, target codec) pair, so the codecs'
// per-character work is inlined; the table picks the instantiation. Both loops carry
// the same ASCII fast path: eight units in 0x01..0x7F at a time; the size walk from
// UTF-16 also takes four units of the Basic Multilingual Plane at a time. On top,
// the codec's run steps take well-formed text without the generic checks: UTF-8 into
// UTF-16 and UTF-32, and UTF-16 into UTF-8, both walks (with SSE2 sixteen bytes a
// block, ASCII included, so the data walk tries them before the eight-unit path).
// All of these give exactly what the per-character path gives; they stop before
// anything else and leave it to that path. Nothing here allocates.
#include "str/str_private.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "unicode/codec.h"

namespace {

namespace uc = zelk::unicode;
using uc::Byte;
using Rules = uc::Lenient;

// ---- 1. Codecs -------------------------------------------------------------------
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
//   putAscii(p,b)              target side: write one unit holding the ASCII byte b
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
    p[0] = c < 0x80 ? static_cast<Byte>(c) : static_cast<Byte>(Rules::kReplacement);
    return 1;
  }
  static int32_t width(char32_t) { return 1; }
  // An empty source may come without a buffer (a null string read out).
  static int32_t length(const Byte* t, int32_t limit) {
    if (limit <= 0) return 0;
    return static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(t), static_cast<size_t>(limit)));
  }
  static constexpr bool kAsciiIn = true;
  static bool asciiIn8(const Byte* p) { return uc::asciiBytes8(p); }
  static bool asciiIn1(const Byte* p) { return p[0] - 1u < 0x7Fu; }
  static Byte asciiAt(const Byte* p, int i) { return p[i]; }
  static void putAscii(Byte* p, Byte b) { p[0] = b; }
};

struct Utf8Codec {
  static constexpr int32_t kId = STR_UTF8, kUnit = 1, kTerm = 1;
  static int32_t decode(const Byte* p, int32_t r, char32_t& cp, uint32_t&) { return uc::decodeUtf8<Rules>(p, r, cp); }
  static int32_t width(char32_t c) { return uc::utf8Width<Rules>(c); }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) { return uc::encodeUtf8<Rules>(c, p, r); }
  // The lead-byte walk stops at the first zero byte (a hop never steps over one), so
  // the length it finds is the offset of the first zero byte.
  static int32_t length(const Byte* t, int32_t limit) { return AsciiCodec::length(t, limit); }
  static constexpr bool kAsciiIn = true;
  static bool asciiIn8(const Byte* p) { return uc::asciiBytes8(p); }
  static bool asciiIn1(const Byte* p) { return p[0] - 1u < 0x7Fu; }
  static Byte asciiAt(const Byte* p, int i) { return p[i]; }
  static void putAscii(Byte* p, Byte b) { p[0] = b; }
};

template <bool BigEndian>
struct Utf16OrderCodec {
  static constexpr int32_t kId = BigEndian ? STR_UTF16BE : STR_UTF16LE, kUnit = 2, kTerm = 2;
  static constexpr bool kBigEndian = BigEndian;
  static void store(Byte* p, uint32_t u) { uc::store16<BigEndian>(p, u); }
  static int32_t decode(const Byte* p, int32_t r, char32_t& cp, uint32_t&) {
    return uc::decodeUtf16<BigEndian>(p, r, cp);
  }
  static int32_t width(char32_t c) { return uc::utf16Width<Rules>(c); }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) {
    return uc::encodeUtf16<Rules, BigEndian>(c, p, r);
  }
  static int32_t length(const Byte* t, int32_t limit) { return uc::utf16Length(t, limit); }
  static constexpr bool kAsciiIn = true, kBmpIn = true;
  static bool bmpIn4(const Byte* p, uint32_t& utf8Bytes) { return uc::bmpUnits4<BigEndian>(p, utf8Bytes); }
  static bool asciiIn8(const Byte* p) { return uc::asciiUnits8<BigEndian>(p); }
  static bool asciiIn1(const Byte* p) { return uc::load16<BigEndian>(p) - 1u < 0x7Fu; }
  static Byte asciiAt(const Byte* p, int i) { return p[2 * i + (BigEndian ? 1 : 0)]; }
  static void putAscii(Byte* p, Byte b) { store(p, b); }
};
using Utf16BECodec = Utf16OrderCodec<true>;
using Utf16LECodec = Utf16OrderCodec<false>;
using Utf16NativeCodec = Utf16OrderCodec<uc::kNativeBigEndian>;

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
        state = private_str_native_utf16();
      }
      // A mark with nothing after it is an empty text, not a cut-off unit.
      if (mark == r) { cp = 0; return mark; }
    }
    const int32_t used = state == STR_UTF16BE ? uc::decodeUtf16<true>(p + mark, r - mark, cp)
                                              : uc::decodeUtf16<false>(p + mark, r - mark, cp);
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
    return uc::utf16Length(t + mark, limit - mark);
  }
  // Only the target side is fast, once the mark is out; a source with a mark is
  // always measured through its plain byte order (see str_encoding_requires_bytes).
  static constexpr bool kAsciiIn = false;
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
    cp = uc::load32(p);
    return 4;
  }
  static int32_t width(char32_t) { return 4; }
  static int32_t encode(char32_t c, Byte* p, int32_t r, uint32_t&) {
    if (r < 4) return 0;
    uc::store32(p, c);
    return 4;
  }
  // Units (not bytes) before the zero unit.
  static int32_t length(const Byte* t, int32_t limit) { return uc::utf32Length(t, limit); }
  static constexpr bool kAsciiIn = false;
  static bool asciiIn8(const Byte*) { return false; }
  static bool asciiIn1(const Byte*) { return false; }
  static Byte asciiAt(const Byte*, int) { return 0; }
  static void putAscii(Byte* p, Byte b) { uc::store32(p, b); }
};

// ---- 2. The loops ----------------------------------------------------------------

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

// Run steps: from a UTF-8 source into UTF-16 or UTF-32, and from a UTF-16 source
// into UTF-8, the characters of well-formed text go without the generic width and
// range checks (see unicode/codec.h). Each stops before anything else and returns
// how far it came; the per-character path takes over from there.
template <class From, class To>
constexpr bool kUtf8Run = From::kId == STR_UTF8 && To::kUnit >= 2;
template <class From, class To>
constexpr bool kUtf16Run = requires { From::kBmpIn; } && To::kId == STR_UTF8;

// Data walk of a run: returns the source offset reached, `o` the output offset.
template <class From, class To>
inline int32_t convertRun(const Byte* src, int32_t len, int32_t i, Byte* dst, int32_t size, int32_t& o) {
  if constexpr (kUtf8Run<From, To>) {
    using T = PlainTarget<To>;
    if constexpr (T::kUnit == 4)
      return uc::convertUtf8Run<4, uc::kNativeBigEndian>(src, len, i, dst, size, o);
    else
      return uc::convertUtf8Run<2, T::kBigEndian>(src, len, i, dst, size, o);
  } else {
    return uc::convertUtf16RunToUtf8<From::kBigEndian>(src, len, i, dst, size, o);
  }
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
        const int32_t next = uc::measureUtf8Run<To::kUnit == 4 ? 4 : 2>(src, len, i, count);
        if (next != i) {
          i = next;
          continue;
        }
      }
#if ZELK_UNICODE_SSE2
      if constexpr (kUtf16Run<From, To>) {
        // Eight units at a time, surrogate pairs included.
        const int32_t next = uc::utf16Stride8<From::kBigEndian>(src, len, i, count);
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

// What a data walk gives: the whole source converted; converted up to a zero code
// point that a long form gave (UTF-8 such as C0 80, which the lenient rules read
// as U+0000, so the text converted is shorter than the source's own); failed.
constexpr int32_t kConverted = 1, kEndedAtLongZero = 2, kFailed = 0;

// Data walk: decodes and encodes character by character until the source ends, a
// zero code point is read or the output is full; then terminates the output if the
// terminator fits. Returns kConverted or kEndedAtLongZero, or kFailed when the
// source cannot be decoded, a character cannot be encoded or the output fills up
// before the source ends; a failed walk leaves its partial, unterminated output in
// place.
template <class From, class To>
int32_t convertLoop(const Byte* src, int32_t len, Byte* dst, int32_t size) {
  uint32_t decState = 0, encState = 0;
  int32_t i = 0, o = 0;
  char32_t last = 1;
  bool longZero = false;
  while (i < len && o < size) {
    // The run steps take ASCII too (with SSE2 sixteen units at a time), so they go first.
    if constexpr (kUtf8Run<From, To> || kUtf16Run<From, To>) {
      if (fastOpen<From, To>(encState)) {
        const int32_t next = convertRun<From, To>(src, len, i, dst, size, o);
        if (next != i) {
          i = next;
          continue;
        }
      }
    }
    if (fastOpen<From, To>(encState) && len - i >= From::kUnit && From::asciiIn1(src + i)) {
      if (len - i >= kBlock * From::kUnit && size - o >= kBlock * To::kUnit && From::asciiIn8(src + i)) {
        // Straight-line stores: the loop's own branch would be the hot one.
#pragma GCC unroll 8
        for (int k = 0; k < kBlock; ++k) To::putAscii(dst + o + k * To::kUnit, From::asciiAt(src + i, k));
        i += kBlock * From::kUnit;
        o += kBlock * To::kUnit;
        continue;
      }
      if (size - o < To::kUnit) return kFailed;
      To::putAscii(dst + o, From::asciiAt(src + i, 0));
      i += From::kUnit;
      o += To::kUnit;
      continue;
    }
    const int32_t used = From::decode(src + i, len - i, last, decState);
    if (used == 0) return kFailed;
    i += used;
    if (last == 0) {
      longZero = From::kId == STR_UTF8 && used > 1;
      break;
    }
    const int32_t put = To::encode(last, dst + o, size - o, encState);
    if (put == 0) return kFailed;
    o += put;
  }
  if (i < len && last != 0) return kFailed;  // the output filled up first
  if (size - o >= To::kTerm) std::memset(dst + o, 0, To::kTerm);
  return longZero ? kEndedAtLongZero : kConverted;
}

// ---- 3. The table --------------------------------------------------------------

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

}  // namespace

// ---- 4. Exported functions -------------------------------------------------------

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
  return kCodecs[from].convertTo[to](static_cast<const Byte*>(src), len, out, size) != kFailed ? 1 : 0;
}

}  // extern "C"

int32_t private_str_encode_whole(const char* text, int32_t len, void* dst, int32_t size, int32_t to) {
  if (!validSource(text, len, STR_UTF8, to) || size < 0 || (dst == nullptr && size > 0)) return 0;
  if (to == STR_UTF8) return str_encode(text, len, STR_UTF8, dst, size, to);
  return kCodecs[STR_UTF8].convertTo[to](reinterpret_cast<const Byte*>(text), len, static_cast<Byte*>(dst), size) ==
                 kConverted
             ? 1
             : 0;
}

extern "C" {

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
