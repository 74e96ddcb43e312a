// interop.cpp - zelkSTRING <-> TStr, UTF-16 measures and the ANSI conversion.
#include <zelkutil/ZelkUtil.h>
#include <zelkutil/flat/memory.h>

#include <climits>

#include "platform/port_locale.h"

namespace ZelkUtil {

namespace {
constexpr int kMaxChars = 0x100000;
}

bool zelkSTRINGToTStr(const zelkSTRING* in, TStr& out) {
  if (in == nullptr) return false;
  out = TStr("");
  int n = in->nLength;
  if (n < -1) return false;
  if (n == 0) return true;
  if (n == -1) {
    n = getNumChars(in->pText);
    if (n == 0) return true;
  } else if (in->pText == nullptr) {
    return false;  // a count of units without text
  }
  TStr text(static_cast<const char16_t*>(in->pText), n);
  // A text that failed to convert (memory ran out) is reported, not shortened.
  if (text.isNull() && in->pText[0] != 0) return false;
  out = static_cast<TStr&&>(text);
  return true;
}

bool TStrTozelkSTRING(const TStr& in, zelkSTRING* rec, bool bNullTerminated) {
  if (rec == nullptr) return false;
  char16_t* text = in.utf16le_alloc();
  rec->pText = text;
  rec->nLength = 0;
  if (text == nullptr) return in.isNull();  // no buffer: a null pText is the answer
  int32_t units = 0;
  while (text[units] != 0) ++units;
  rec->nLength = bNullTerminated ? -1 : units;
  return true;
}

int getNumChars(const char16_t* p) {
  if (p == nullptr || p[0] == 0) return 0;
  int count = 0;
  while (count < kMaxChars) {
    ++count;
    if (p[count - 1] == 0) break;
  }
  return count;
}

int getNumBytes(const char16_t* p, int count) {
  if (p == nullptr || p[0] == 0 || count == 0 || count < -1) return 0;
  // A size that does not fit the int result is "nothing", not a wrapped value.
  if (count > INT_MAX / 2) return 0;
  return 2 * (count == -1 ? getNumChars(p) : count);
}

bool makeMultiByteString(const TStr& in, char* out, int& size) {
  if (in.isEmpty()) {
    size = 0;
    return false;
  }
  const char16_t* wide = in.toUtf16LE();
  if (wide == nullptr) {  // memory ran out, or the text does not convert whole
    size = 0;
    return false;
  }
  if (out == nullptr) {
    size = zelk::port::wideCharToMultiByte(zelk::port::kCodePageAcp, wide, -1, nullptr, 0);
    return size != 0;
  }
  if (size <= 0) {
    size = 0;
    return false;
  }
  size = zelk::port::wideCharToMultiByte(zelk::port::kCodePageAcp, wide, -1, out, size);
  return true;
}

}  // namespace ZelkUtil
