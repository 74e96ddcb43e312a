// text_bridge.h - moving text between TStr and the standard strings that the
// product-environment module works in.
//
// The module builds its answers in std::string (UTF-8) and turns each into a
// TStr once, at the end, so that an allocation failure gives a string without
// text rather than a shortened one: the TStr either holds all of the answer or
// nothing. Reading a TStr's text goes to its str_t directly and allocates
// nothing.
#pragma once

#include <zelkutil/TStr.h>

#include <string>
#include <string_view>

namespace zelk::environment {

// The UTF-8 text of `s` ("" for a null or empty string). Valid while `s` is
// unchanged.
std::string_view textOf(const TStr& s);

// A string without handle: null and empty; allocates nothing.
TStr noText();

// A TStr holding exactly `text`, or noText() when memory runs out.
TStr toTStr(std::string_view text);

// UTF-16 (machine order) to UTF-8 and back; false (and `out` empty) when the
// text holds an unpaired surrogate or memory runs out.
bool utf16ToUtf8(const char16_t* text, std::string& out);
bool utf8ToUtf16(std::string_view text, std::u16string& out);

}  // namespace zelk::environment
