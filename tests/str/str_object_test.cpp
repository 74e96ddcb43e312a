// The string object: states, exact-fit buffers, setting from and reading out in
// the encodings, the zero-terminated output, wide output and the queries.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "str_helpers.h"

namespace {

using test::Str;

Str utf8(const char* text) { return Str(str_from_utf8(text)); }

constexpr std::string (*text)(const str_t*) = test::show;

std::string bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace

TEST(StrObject, StatesOfNewStrings) {
  struct Case { const char* what; Str s; int32_t null, empty, len, capacity; std::string text; };
  Case cases[] = {
      {"str_init", Str(str_init()), 1, 1, 0, 0, "<null>"},
      {"empty UTF-8", utf8(""), 0, 1, 0, 1, ""},
      {"UTF-8", utf8("h\xC3\xA9llo"), 0, 0, 6, 7, "h\xC3\xA9llo"},
      {"ASCII makes high bytes ?", Str(str_from_cstr("caf\xC3\xA9")), 0, 0, 5, 6, "caf??"},
      {"null ASCII text", Str(str_from_cstr(nullptr)), 1, 1, 0, 0, "<null>"},
      {"invalid encoding stays null", Str(str_from("abc", 3, 6)), 1, 1, 0, 0, "<null>"},
      {"undecodable source is null", Str(str_from("\x00\xDC", 2, STR_UTF16LE)), 1, 1, 0, 0, "<null>"},
      {"from UTF-16LE", Str(str_from(u"\u00e9", 2, STR_UTF16LE)), 0, 0, 2, 3, "\xC3\xA9"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.s, nullptr);
    EXPECT_EQ(str_null(c.s.get()), c.null);
    EXPECT_EQ(str_empty(c.s.get()), c.empty);
    EXPECT_EQ(str_len(c.s.get()), c.len);
    EXPECT_EQ(c.s->capacity, c.capacity);
    EXPECT_EQ(text(c.s.get()), c.text);
  }
  EXPECT_EQ(str_null(nullptr), 1);
  EXPECT_EQ(str_empty(nullptr), 1);
  EXPECT_EQ(str_len(nullptr), 0);
}

TEST(StrObject, DupAndRelease) {
  Str null(str_init());
  Str copy(str_dup(null.get()));
  EXPECT_EQ(str_null(copy.get()), 0) << "a copy of a null string is empty";
  EXPECT_EQ(copy->capacity, 1);
  Str hello = utf8("hello");
  Str copy2(str_dup(hello.get()));
  EXPECT_EQ(copy2->capacity, 7);
  EXPECT_EQ(text(copy2.get()), "hello");
  EXPECT_NE(copy2->buf, hello->buf);
  EXPECT_EQ(str_dup(nullptr), nullptr);

  EXPECT_EQ(str_uninit(nullptr), 0);
  EXPECT_EQ(str_uninit(str_init()), static_cast<int32_t>(sizeof(str_t)) + MEMORY_HEADER_SIZE);
  EXPECT_EQ(str_clear(nullptr), 1);
  EXPECT_EQ(str_clear(hello.get()), 1);
  EXPECT_EQ(str_null(hello.get()), 1);
  EXPECT_EQ(hello->capacity, 0);
}

TEST(StrObject, SetReusesTheBufferAndGrowsExactly) {
  Str s = utf8("hello");
  str_utf8_set(s.get(), "hi");
  EXPECT_EQ(s->capacity, 6);
  EXPECT_EQ(text(s.get()), "hi");
  str_utf8_set(s.get(), "");
  EXPECT_EQ(str_null(s.get()), 0);
  EXPECT_EQ(text(s.get()), "");
  str_ascii_set(s.get(), "longer text", -1);
  EXPECT_EQ(s->capacity, 12);
  str_ascii_set(s.get(), "abcdef", 3);
  EXPECT_EQ(text(s.get()), "abc");
  EXPECT_EQ(s->capacity, 12);

  // An invalid encoding changes nothing; an undecodable source makes the string null.
  EXPECT_EQ(str_set(s.get(), "x", 1, -1), 1);
  EXPECT_EQ(text(s.get()), "abc");
  EXPECT_EQ(str_set(s.get(), "\x00\xDC", 2, STR_UTF16LE), 1);
  EXPECT_EQ(str_null(s.get()), 1);

  // A mark alone is an empty text, even in a reused buffer that held text.
  str_utf8_set(s.get(), "hello");
  str_set(s.get(), "\xFF\xFE", 2, STR_UTF16);
  EXPECT_EQ(text(s.get()), "");
  EXPECT_EQ(str_utf8_set(s.get(), nullptr), 1);
  EXPECT_EQ(str_null(s.get()), 1);
}

TEST(StrObject, SetFromItsOwnBufferWhileGrowing) {
  // ASCII to UTF-8 of the whole buffer needs one byte more than the capacity, so the
  // buffer is replaced while its old content is being read.
  Str s = utf8("hello");
  str_set(s.get(), s->buf, s->capacity, STR_ASCII);
  EXPECT_EQ(text(s.get()), "hello");
  EXPECT_EQ(s->capacity, 7);
}

TEST(StrObject, SetFromItsOwnBufferInPlace) {
  // The buffer is big enough, so the conversion writes where it reads: each UTF-16
  // unit becomes a longer UTF-8 character and would overwrite the units after it.
  // Fuzzing found "\xFF" "a" (the unit U+61FF, then zeros) coming back as
  // E6 87 BF C2 BF, without a terminator.
  Str s(str_from("\xFF" "a\0\0", 4, STR_UTF8));  // "\xFF" "a" in a 5-byte buffer
  ASSERT_EQ(s->capacity, 5);
  str_set(s.get(), s->buf, s->capacity, STR_UTF16);
  EXPECT_EQ(text(s.get()), "\xE6\x87\xBF");
  EXPECT_EQ(s->capacity, 5);
}

TEST(StrObject, FailedAllocationLeavesTheStringAsItWas) {
  // The same-encoding size is the length + 1, so this asks for INT32_MAX bytes, which
  // memory_allocate refuses before anything reads the source.
  Str s = utf8("hello");
  EXPECT_EQ(str_set(s.get(), "x", INT32_MAX - 1, STR_UTF8), 0);
  EXPECT_EQ(text(s.get()), "hello");
  EXPECT_EQ(s->capacity, 6);
}

TEST(StrObject, BufferGrowsKeepingTheText) {
  Str s = utf8("abc");
  char* b = str_buffer(s.get(), 2);
  EXPECT_EQ(b, s->buf) << "large enough: unchanged";
  EXPECT_EQ(s->capacity, 4);
  b = str_buffer(s.get(), 10);
  EXPECT_EQ(s->capacity, 11);
  EXPECT_EQ(std::string(b), "abc");
  // A resize that cannot be made (memory_allocate refuses INT32_MAX bytes) returns
  // the old buffer unchanged.
  EXPECT_EQ(str_buffer(s.get(), INT32_MAX - 1), b);
  EXPECT_EQ(s->capacity, 11);

  Str null(str_init());
  EXPECT_EQ(str_buffer(null.get(), 0), nullptr);
  b = str_buffer(null.get(), 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(null->capacity, 4);
  EXPECT_EQ(str_empty(null.get()), 1);
  EXPECT_EQ(str_buffer(nullptr, 3), nullptr);
}

TEST(StrObject, GetAndAllocInEveryEncoding) {
  Str abc = utf8("abc");
  struct Case { int32_t encoding; int32_t need; std::string out; };
  const Case cases[] = {
      {STR_ASCII, 4, std::string("abc\0", 4)},
      {STR_UTF8, 5, std::string("abc\0", 4)},
      {STR_UTF16, 10, std::string("\xFF\xFE" "a\0b\0c\0\0\0", 10)},
      {STR_UTF16BE, 10, std::string("\0a\0b\0c\0\0", 8)},
      {STR_UTF16LE, 10, std::string("a\0b\0c\0\0\0", 8)},
      {STR_UTF32, 20, std::string("a\0\0\0b\0\0\0c\0\0\0\0\0\0\0", 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    std::vector<char> out(c.need, '\x55');
    EXPECT_EQ(str_get(abc.get(), out.data(), c.need - 1, c.encoding), 0);
    EXPECT_EQ(out[0], '\x55') << "too small: nothing written";
    EXPECT_EQ(str_get(abc.get(), out.data(), c.need, c.encoding), c.need);
    EXPECT_EQ(bytes(out.data(), c.out.size()), c.out);
    void* block = str_alloc(abc.get(), c.encoding);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes(block, c.out.size()), c.out);
    EXPECT_EQ(memory_free(block), c.need + MEMORY_HEADER_SIZE) << "exact fit";
  }
  char out[8];
  EXPECT_EQ(str_get(abc.get(), out, sizeof out, 6), 0);
  EXPECT_EQ(str_alloc(abc.get(), -1), nullptr);
  EXPECT_EQ(str_alloc(nullptr, STR_UTF8), nullptr);

  Str a = utf8("A");
  uint16_t* u16 = str_utf16_alloc(a.get());
  EXPECT_EQ(bytes(u16, 6), std::string("\xFF\xFE" "A\0\0\0", 6));
  memory_free(u16);

  // A null string reads out as an empty text, in every encoding: a block of
  // zeros at least one terminator long.
  Str null(str_init());
  const int32_t terminator[] = {1, 1, 2, 2, 2, 4};
  for (int32_t e = STR_ASCII; e <= STR_UTF32; ++e) {
    auto* empty = static_cast<unsigned char*>(str_alloc(null.get(), e));
    ASSERT_NE(empty, nullptr) << e;
    const int32_t size = memory_free(empty) - MEMORY_HEADER_SIZE;
    EXPECT_GE(size, terminator[e]) << e;
  }
  char* empty = str_utf8_alloc(null.get());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  memory_free(empty);

  // A lone surrogate in the text cannot be written as UTF-16: no block is handed
  // out, rather than one holding the text before it.
  Str sur = utf8("a\xED\xA0\x80" "b");
  EXPECT_EQ(str_utf16le_alloc(sur.get()), nullptr);
}

TEST(StrObject, ZeroTerminatedOutput) {
  Str abc = utf8("abc");
  char out[8];
  int32_t size = 4;
  EXPECT_EQ(str_cstr(abc.get(), out, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(str_cstr(abc.get(), out, &size), 4);
  EXPECT_EQ(std::string(out), "abc");

  Str e = utf8("\xC3\xA9");
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(std::string(str_cstrn(e.get(), out, 4)), "?");
  std::memset(out, 'x', sizeof out);
  str_cstrn(e.get(), out, 3);
  EXPECT_EQ(out[0], 'x') << "too small: untouched";
  // UTF-8 needs the capacity + 1, plus one.
  str_utf8_cstrn(abc.get(), out, 5);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(std::string(str_utf8_cstrn(abc.get(), out, 6)), "abc");

  Str null(str_init());
  size = 8;
  EXPECT_EQ(str_cstr(null.get(), out, &size), 0);
  EXPECT_EQ(out[0], 0);
  char* c = str_cstr_alloc(e.get());
  EXPECT_EQ(std::string(c), "?");
  memory_free(c);
}

TEST(StrObject, WideOutputFollowsTheSystemConverter) {
  struct Case { const char* utf8; std::u16string wide; };
  const Case cases[] = {
      {"h\xC3\xA9llo \xF0\x9F\x98\x80", u"h\u00e9llo \U0001F600"},
      {"a\xC1\x81", u"a\uFFFD\uFFFD"},        // overlong: one U+FFFD per byte
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"x\xE2\x82", u"x\uFFFD"},                // a cut sequence at the end
      {"", u""},
  };
  for (const Case& c : cases) {
    Str s = utf8(c.utf8);
    uint16_t* w = str_wchar_alloc(s.get());
    ASSERT_NE(w, nullptr) << c.utf8;
    const std::u16string got(reinterpret_cast<const char16_t*>(w));
    EXPECT_EQ(got, c.wide) << c.utf8;
    EXPECT_EQ(memory_free(w), static_cast<int32_t>(2 * (c.wide.size() + 1)) + MEMORY_HEADER_SIZE) << "exact fit";
  }
  Str null(str_init());
  uint16_t* w = str_wchar_alloc(null.get());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 0);
  memory_free(w);
  EXPECT_EQ(str_wchar_alloc(nullptr), nullptr);
}

TEST(StrObject, CharactersAndHash) {
  Str s = utf8("h\xC3\xA9llo");
  EXPECT_EQ(str_utf8_char_count(s.get()), 5);
  struct At { int32_t index, value; };
  for (const At a : {At{0, 0x68}, At{1, static_cast<int32_t>(0xFFFFFFC3)}, At{2, 0x6C}, At{4, 0x6F}, At{5, 0}, At{-1, 0}}) {
    EXPECT_EQ(str_at(s.get(), a.index), a.value) << a.index;
  }
  EXPECT_EQ(str_at(nullptr, 0), 0);
  EXPECT_EQ(str_utf8_char_count(nullptr), 0);
  // A sequence cut by the terminator counts as one character.
  Str cut = utf8("h\xE2\x82");
  EXPECT_EQ(str_utf8_char_count(cut.get()), 2);
  EXPECT_EQ(str_at(cut.get(), 2), 0);

  struct Hash { const char* text; uint32_t hash; };
  for (const Hash h : {Hash{"", 0}, Hash{"ab", 0x00006162}, Hash{"abcd", 0x61626364}, Hash{"abcde", 0x64636261},
                       Hash{"\xC3\xA9", 0xFFFFFFA9}}) {
    Str t = utf8(h.text);
    EXPECT_EQ(str_hash(t.get()), h.hash) << h.text;
  }
  Str null(str_init());
  EXPECT_EQ(str_hash(null.get()), 0u);
  EXPECT_EQ(str_hash(nullptr), 0u);
}
