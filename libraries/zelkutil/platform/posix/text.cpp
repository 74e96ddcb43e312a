// text.cpp - code-page conversion for POSIX: MultiByteToWideChar(CP_UTF8, 0, ...)
// through the library's codec (unicode/codec.h) under its Windows policy, one U+FFFD
// for each maximal ill-formed subpart.
#include "platform/port_text.h"

#include <climits>
#include <cstring>

#include "unicode/codec.h"

namespace zelk::port {
namespace {

namespace uc = zelk::unicode;
using uc::Byte;

// The codec's steps take 32-bit lengths; a longer source goes through in windows
// of this many bytes, each ending where a run step or a character ends.
constexpr long long kWindow = INT32_MAX;

// The UTF-16 units of [p, end), counted without writing.
long long measure(const Byte* p, const Byte* end) {
  long long units = 0;
  while (p < end) {
    const int32_t left = static_cast<int32_t>(end - p < kWindow ? end - p : kWindow);
    int64_t bytes = 0;
    const int32_t run = uc::measureUtf8Run<2>(p, left, 0, bytes);
    if (run != 0) {
      p += run;
      units += bytes / 2;
      continue;
    }
    char32_t cp;
    p += uc::decodeUtf8<uc::Windows>(p, left, cp);
    units += uc::utf16Width<uc::Windows>(cp) / 2;
  }
  return units;
}

// Converts [p, end) into the `room` units at dst, in machine order. Returns the
// units written, or -1 when they do not fit.
long long convert(const Byte* p, const Byte* end, char16_t* dst, long long room) {
  auto* out = reinterpret_cast<Byte*>(dst);
  const long long roomBytes = 2 * room;
  long long written = 0;  // bytes
  while (p < end) {
    const int32_t left = static_cast<int32_t>(end - p < kWindow ? end - p : kWindow);
    const int32_t free = static_cast<int32_t>(roomBytes - written < kWindow ? roomBytes - written : kWindow);
    int32_t o = 0;
    const int32_t run = uc::convertUtf8Run<2, uc::kNativeBigEndian>(p, left, 0, out + written, free, o);
    if (run != 0) {
      p += run;
      written += o;
      continue;
    }
    char32_t cp;
    const int32_t used = uc::decodeUtf8<uc::Windows>(p, left, cp);
    const int32_t put = uc::encodeUtf16<uc::Windows, uc::kNativeBigEndian>(cp, out + written, free);
    if (put == 0) return -1;
    p += used;
    written += put;
  }
  return written / 2;
}

}  // namespace

int utf8ToWide(const char* src, int srcLen, char16_t* dst, int dstUnits) {
  if (src == nullptr || srcLen == 0 || srcLen < -1 || dstUnits < 0 || (dst == nullptr && dstUnits > 0)) return 0;
  const size_t bytes = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const auto* p = reinterpret_cast<const Byte*>(src);
  const long long units = dstUnits == 0 ? measure(p, p + bytes) : convert(p, p + bytes, dst, dstUnits);
  // The count of a size query must fit the int result as well.
  return units < 0 || units > INT_MAX ? 0 : static_cast<int>(units);
}

}  // namespace zelk::port
