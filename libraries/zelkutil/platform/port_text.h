// port_text.h - code-page conversion: UTF-8 into UTF-16, standing in for
// MultiByteToWideChar(CP_UTF8).
#pragma once

namespace zelk::port {

// utf8ToWide - MultiByteToWideChar(CP_UTF8, 0, src, srcLen, dst, dstUnits).
//
// Converts `srcLen` bytes of UTF-8 (-1: up to and including the terminator) into
// UTF-16 units in machine order. Ill-formed input is not an error: each maximal
// ill-formed subpart becomes one U+FFFD, as Windows does without
// MB_ERR_INVALID_CHARS. With dstUnits 0 nothing is written and the result is the
// number of units the conversion needs. Otherwise the result is the number of
// units written, or 0 when they do not fit in dstUnits (or srcLen is 0 or below
// -1, or src is null).
int utf8ToWide(const char* src, int srcLen, char16_t* dst, int dstUnits);

}  // namespace zelk::port
