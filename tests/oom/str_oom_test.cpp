// The string object and its encodings with each allocation failing in turn:
// creating, setting and reading out in all six encodings, and the queries.
#include "oom.h"

#include <string>
#include <vector>

namespace {

// One text in each encoding: "h", "é" (or a byte of 0xE9 in ASCII), "€" and
// U+1F600, so that every source needs more than one byte per character.
struct Source {
  const char* name;
  int32_t encoding;
  std::string bytes;
};

std::string utf32(std::initializer_list<char32_t> units) {
  std::string b;
  for (char32_t u : units) b.append(reinterpret_cast<const char*>(&u), 4);
  return b;
}

const std::vector<Source>& sources() {
  static const std::vector<Source> all = {
      {"ASCII", STR_ASCII, "caf\xE9"},
      {"UTF-8", STR_UTF8, "h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"UTF-16 with mark", STR_UTF16, std::string("\xFF\xFEh\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 12)},
      {"UTF-16BE", STR_UTF16BE, std::string("\0h\0\xE9\x20\xAC\xD8\x3D\xDE\x00", 10)},
      {"UTF-16LE", STR_UTF16LE, std::string("h\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10)},
      {"UTF-32", STR_UTF32, utf32({U'h', 0xE9, 0x20AC, 0x1F600})},
  };
  return all;
}

int32_t len(const std::string& b) { return static_cast<int32_t>(b.size()); }

// A block from an _alloc function as its bytes up to the terminator, a zero
// unit of `unit` bytes; released.
std::string block(void* p, int32_t unit) {
  if (p == nullptr) return "(null)";
  const char* b = static_cast<const char*>(p);
  size_t n = 0;
  while (std::string(b + n, static_cast<size_t>(unit)) != std::string(static_cast<size_t>(unit), '\0')) n += unit;
  std::string text(b, n);
  memory_free(p);
  return text;
}

int32_t unitOf(int32_t encoding) {
  return encoding == STR_UTF32 ? 4 : (encoding >= STR_UTF16 ? 2 : 1);
}

}  // namespace

TEST(StrOutOfMemory, CreatingFromEveryEncoding) {
  for (const Source& src : sources()) {
    wholeOrNull(std::string("str_from ") + src.name,
                [&] { return str_from(src.bytes.data(), len(src.bytes), src.encoding); });
  }
  wholeOrNull("str_init", [] { return str_init(); });
  wholeOrNull("str_from with an invalid encoding", [] { return str_from("a", 1, 9); });
  wholeOrNull("str_from of an undecodable source", [] { return str_from("\x00\xDC", 2, STR_UTF16LE); });
  wholeOrNull("str_from_cstr", [] { return str_from_cstr("caf\xC3\xA9"); });
  wholeOrNull("str_from_cstr of null", [] { return str_from_cstr(nullptr); });
  wholeOrNull("str_from_utf8", [] { return str_from_utf8("h\xC3\xA9llo"); });
  wholeOrNull("str_from_utf8 of the empty text", [] { return str_from_utf8(""); });
  const Str text("h\xC3\xA9llo"), null(nullptr), empty("");
  wholeOrNull("str_dup", [&] { return str_dup(text); }, {text});
  wholeOrNull("str_dup of a null-state string", [&] { return str_dup(null); }, {null});
  wholeOrNull("str_dup of an empty string", [&] { return str_dup(empty); }, {empty});
}

// Setting fails as a whole: the string keeps its old text and capacity.
TEST(StrOutOfMemory, SettingKeepsTheOldTextWhenMemoryRunsOut) {
  for (const Source& src : sources()) {
    for (const char* old : {static_cast<const char*>(nullptr), "", "ab", "a much longer old text"}) {
      inPlace<int32_t>(std::string("str_set ") + src.name + " onto " + (old ? old : "<null>"),
                       [&] { return Str(old); },
                       [&](str_t* s) { return str_set(s, src.bytes.data(), len(src.bytes), src.encoding); },
                       0);
    }
  }
  // A source inside the string's own buffer is converted into a block of its own.
  inPlace<int32_t>("str_set from the string's own buffer", [] { return Str("abc\xC3\xA9"); },
                   [](str_t* s) { return str_set(s, s->buf + 1, 4, STR_ASCII); }, 0);
  inPlace<int32_t>("str_utf8_set", [] { return Str("x"); },
                   [](str_t* s) { return str_utf8_set(s, "h\xC3\xA9llo"); }, 0);
  inPlace<int32_t>("str_utf8_set of null", [] { return Str("x"); },
                   [](str_t* s) { return str_utf8_set(s, nullptr); }, 0);
  inPlace<int32_t>("str_ascii_set", [] { return Str(nullptr); },
                   [](str_t* s) { return str_ascii_set(s, "caf\xE9", -1); }, 0);
  inPlace<int32_t>("str_ascii_set with a length", [] { return Str("x"); },
                   [](str_t* s) { return str_ascii_set(s, "abcdef", 3); }, 0);
  inPlace<int32_t>("str_clear", [] { return Str("abc"); }, [](str_t* s) { return str_clear(s); }, 0);
}

// A buffer that cannot grow is not handed out: the caller would write past it.
TEST(StrOutOfMemory, BufferIsNullWhenItCannotGrow) {
  for (const char* old : {static_cast<const char*>(nullptr), "", "abc"}) {
    inPlace<bool>(std::string("str_buffer(20) of ") + (old ? old : "<null>"), [&] { return Str(old); },
                  [](str_t* s) {
                    char* b = str_buffer(s, 20);
                    return b != nullptr && s->capacity >= 20;
                  },
                  false);
    inPlace<bool>(std::string("str_buffer(0) of ") + (old ? old : "<null>"), [&] { return Str(old); },
                  [](str_t* s) { return str_buffer(s, 0) == s->buf; }, true);
  }
}

TEST(StrOutOfMemory, ReadingOutInEveryEncoding) {
  const Str text("h\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), null(nullptr), empty("");
  for (const Str* s : {&text, &null, &empty}) {
    const StrState before = s->state();
    for (int32_t e = STR_ASCII; e <= STR_UTF32; ++e) {
      valueOrFailure<std::string>("str_alloc in encoding " + std::to_string(e),
                                  [&] { return block(str_alloc(*s, e), unitOf(e)); }, "(null)");
      allocatesNothing<std::string>("str_get in encoding " + std::to_string(e), [&] {
        std::string out(64, '\x7F');
        const int32_t n = str_get(*s, out.data(), 64, e);
        return std::to_string(n) + ":" + out.substr(0, static_cast<size_t>(n));
      });
    }
    valueOrFailure<std::string>("str_cstr_alloc", [&] { return block(str_cstr_alloc(*s), 1); }, "(null)");
    valueOrFailure<std::string>("str_utf8_alloc", [&] { return block(str_utf8_alloc(*s), 1); }, "(null)");
    valueOrFailure<std::string>("str_utf16_alloc", [&] { return block(str_utf16_alloc(*s), 2); }, "(null)");
    valueOrFailure<std::string>("str_utf16le_alloc", [&] { return block(str_utf16le_alloc(*s), 2); }, "(null)");
    valueOrFailure<std::string>("str_utf16be_alloc", [&] { return block(str_utf16be_alloc(*s), 2); }, "(null)");
    valueOrFailure<std::string>("str_wchar_alloc", [&] { return block(str_wchar_alloc(*s), 2); }, "(null)");
    allocatesNothing<std::string>("str_cstr, str_cstrn, str_utf8_cstrn", [&] {
      char a[64] = {}, b[64] = {}, c[64] = {};
      int32_t size = 64;
      const int32_t n = str_cstr(*s, a, &size);
      str_cstrn(*s, b, 64);
      str_utf8_cstrn(*s, c, 64);
      return std::to_string(n) + a + "|" + b + "|" + c;
    });
    EXPECT_EQ(s->state(), before);
  }
}

TEST(StrOutOfMemory, QueriesAndTheCodecAllocateNothing) {
  const Str text("h\xC3\xA9llo"), null(nullptr);
  for (const Str* s : {&text, &null}) {
    allocatesNothing<std::string>("the queries", [&] {
      return std::to_string(str_len(*s)) + " " + std::to_string(str_utf8_char_count(*s)) + " " +
             std::to_string(str_at(*s, 1)) + " " + std::to_string(str_empty(*s)) + " " +
             std::to_string(str_null(*s)) + " " + std::to_string(str_hash(*s));
    });
  }
  for (const Source& src : sources()) {
    for (int32_t to = STR_ASCII; to <= STR_UTF32; ++to) {
      allocatesNothing<std::string>(std::string("converting ") + src.name + " to " + std::to_string(to), [&] {
        const int32_t need = str_encoding_requires_bytes(src.bytes.data(), len(src.bytes), src.encoding, to);
        std::string out(static_cast<size_t>(need), '\0');
        const int32_t ok = str_encode(src.bytes.data(), len(src.bytes), src.encoding, out.data(), need, to);
        return std::to_string(ok) + ":" + out;
      });
    }
  }
  allocatesNothing<std::string>("the length functions", [] {
    const char16_t u16[] = {0xFEFF, 'a', 'b', 0};
    const char32_t u32[] = {'a', 'b', 'c', 0};
    return std::to_string(str_utf8_len("h\xC3\xA9")) + " " + std::to_string(str_utf16_len(u16)) + " " +
           std::to_string(str_utf16le_len(u16 + 1)) + " " + std::to_string(str_utf16be_len(u16 + 1)) + " " +
           std::to_string(str_utf32_len(u32));
  });
  allocatesNothing<int32_t>("str_uninit of null", [] { return str_uninit(nullptr); });
}
