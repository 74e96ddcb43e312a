// Placeholders, numbers to text and back, and escapes with each allocation
// failing in turn.
#include "oom.h"

#include <cfloat>
#include <cstdint>
#include <string>

TEST(StrFormatOutOfMemory, FillingPlaceholdersIsWholeOrNull) {
  const Str tmpl("x=%1; y=%2; again %1"), plain("no placeholder"), value("v\xC3\xA9"), ascii("42"),
      null(nullptr);
  for (const Str* t : {&tmpl, &plain}) {
    for (int32_t width : {0, 6, -6}) {
      const std::string w = " width " + std::to_string(width);
      wholeOrNull("str_arg_str" + w, [&] { return str_arg_str(*t, value, width, '*'); }, {*t, value});
      wholeOrNull("str_arg_str of ASCII" + w, [&] { return str_arg_str(*t, ascii, width, 0); }, {*t, ascii});
      wholeOrNull("str_arg_str of null" + w, [&] { return str_arg_str(*t, null, width, 0); }, {*t});
      wholeOrNull("str_arg_char" + w, [&] { return str_arg_char(*t, '\xE9', width, '0'); }, {*t});
      wholeOrNull("str_arg_int" + w, [&] { return str_arg_int(*t, -255, width, 16, '0'); }, {*t});
      wholeOrNull("str_arg_long" + w, [&] { return str_arg_long(*t, INT32_MIN, width, 10, 0); }, {*t});
      wholeOrNull("str_arg_float" + w, [&] { return str_arg_float(*t, 1.5f, width, 'e', 3, 0); }, {*t});
      wholeOrNull("str_arg_double" + w, [&] { return str_arg_double(*t, -DBL_MAX, width, 'f', 2, ' '); }, {*t});
    }
  }
}

TEST(StrFormatOutOfMemory, NumbersToTextAreWholeOrNull) {
  wholeOrNull("str_from_int", [] { return str_from_int(-42, 10); });
  wholeOrNull("str_from_long", [] { return str_from_long(255, 16); });
  wholeOrNull("str_from_huge", [] { return str_from_huge(INT64_MIN, 2); });
  wholeOrNull("str_from_float", [] { return str_from_float(0.25f, 'g', -1); });
  wholeOrNull("str_from_double", [] { return str_from_double(3.14159, 'f', 2); });
  wholeOrNull("str_from_double of a long value", [] { return str_from_double(-DBL_MAX, 'f', 99); });
}

TEST(StrFormatOutOfMemory, TextToNumbersAllocatesNothing) {
  const Str n(" -42 "), hex("fF"), d("1.5"), bad("12x");
  allocatesNothing<std::string>("the parsers", [&] {
    int32_t f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0, f6 = 0;
    const std::string r = std::to_string(str_to_int(n, &f1, 10)) + std::to_string(str_to_long(hex, &f2, 16)) +
                          std::to_string(str_to_huge(bad, &f3, 10)) + std::to_string(str_to_double(d, &f4)) +
                          std::to_string(str_to_float(d, &f5)) + std::to_string(str_to_int(nullptr, &f6, 10));
    return r + std::to_string(f1) + std::to_string(f2) + std::to_string(f3) + std::to_string(f4) +
           std::to_string(f5) + std::to_string(f6);
  });
}

// The escape functions rewrite in place: when memory runs out the string keeps
// its text.
TEST(StrFormatOutOfMemory, EscapesKeepTheTextWhenMemoryRunsOut) {
  for (const char* text : {"a!{2c}b!{e9}c!{zz}", "x!{41}y!{42}", "abc", "", "!{1F600}!{0}!{-1}", "a!{", "}"}) {
    inPlace<int32_t>(std::string("str_expand ") + text, [&] { return Str(text); },
                     [](str_t* s) { return str_expand(s); }, 0);
  }
  inPlace<int32_t>("str_expand of a null-state string", [] { return Str(nullptr); },
                   [](str_t* s) { return str_expand(s); }, 0);
  const Str set(",;"), none(nullptr);
  for (const char* text : {"a,b;;c", "!{x}", "plain", ""}) {
    inPlace<int32_t>(std::string("str_collapse ") + text, [&] { return Str(text); },
                     [&](str_t* s) { return str_collapse(s, set); }, 0);
    inPlace<int32_t>(std::string("str_collapse without set ") + text, [&] { return Str(text); },
                     [&](str_t* s) { return str_collapse(s, none); }, 0);
  }
}
