// codepage.cpp - WideCharToMultiByte for POSIX: the process locale's character
// set through iconv for the ANSI code page, and exact UTF-8.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/port_files.h"
#include "platform/port_locale.h"

namespace zelk::port {
namespace {

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point at src[i] (src has n units) and the units it takes; an unpaired
// surrogate is returned as itself with one unit.
char32_t codePointAt(const char16_t* src, size_t n, size_t i, size_t& units) {
  if (isHigh(src[i]) && i + 1 < n && isLow(src[i + 1])) {
    units = 2;
    return 0x10000 + ((char32_t(src[i]) - 0xD800) << 10) + (src[i + 1] - 0xDC00);
  }
  units = 1;
  return src[i];
}

// Appends one character of the output, or counts it when `out` is null.
class Sink {
 public:
  Sink(char* dst, size_t room) : mDst(dst), mRoom(room) {}
  bool put(const char* bytes, size_t n) {
    if (mDst != nullptr) {
      if (mRoom - mUsed < n) return false;
      std::memcpy(mDst + mUsed, bytes, n);
    }
    mUsed += n;
    return mUsed <= 0x7FFFFFFF;
  }
  size_t used() const { return mUsed; }

 private:
  char* mDst;
  size_t mRoom;
  size_t mUsed = 0;
};

// Exact UTF-8 through the port's path encoder (pathToUtf8), which takes
// zero-terminated text without unpaired surrogates: the text goes in pieces
// between zero units, each unpaired surrogate replaced by U+FFFD first.
bool toUtf8(const char16_t* src, size_t n, Sink& sink) {
  std::u16string piece;
  std::string bytes;
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || src[i] == 0) {
      if (!pathToUtf8(piece.c_str(), bytes) || !sink.put(bytes.data(), bytes.size())) return false;
      if (i < n && !sink.put("", 1)) return false;  // the zero unit itself
      piece.clear();
      continue;
    }
    size_t units;
    const char32_t cp = codePointAt(src, n, i, units);
    if (units == 2) {
      piece.append(src + i, 2);
      ++i;
    } else {
      piece += cp >= 0xD800 && cp <= 0xDFFF ? char16_t{0xFFFD} : src[i];
    }
  }
  return true;
}

// Through iconv into the locale's character set, one character at a time so
// that a character the set lacks becomes "?" and nothing else is lost.
bool toCodeset(const char16_t* src, size_t n, Sink& sink) {
  const char* codeset = nl_langinfo(CODESET);
  iconv_t cd = iconv_open(codeset != nullptr && codeset[0] != '\0' ? codeset : "ASCII", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = true;
  for (size_t i = 0; i < n && ok;) {
    size_t units;
    const char32_t cp = codePointAt(src, n, i, units);
    i += units;
    char out[16];
    size_t outLeft = sizeof out;
    char* outp = out;
    const unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                                 static_cast<unsigned char>(cp >> 16),
                                 static_cast<unsigned char>(cp >> 24)};
    char* inp = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    size_t inLeft = 4;
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (surrogate || iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      ok = sink.put("?", 1);
    } else {
      ok = sink.put(out, sizeof out - outLeft);
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

int wideCharToMultiByte(uint32_t codePage, const char16_t* src, int srcUnits, char* dst,
                        int dstBytes) {
  if (src == nullptr || srcUnits == 0 || srcUnits < -1 || dstBytes < 0 ||
      (dst == nullptr && dstBytes > 0))
    return 0;
  size_t n = 0;
  if (srcUnits == -1) {
    while (src[n] != 0) ++n;
    ++n;  // the terminator is converted too
  } else {
    n = static_cast<size_t>(srcUnits);
  }
  if (codePage != kCodePageUtf8Out && codePage != kCodePageAcp) return 0;
  Sink sink(dstBytes > 0 ? dst : nullptr, static_cast<size_t>(dstBytes));
  try {
    const bool ok = codePage == kCodePageUtf8Out ? toUtf8(src, n, sink) : toCodeset(src, n, sink);
    return ok ? static_cast<int>(sink.used()) : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // namespace zelk::port
