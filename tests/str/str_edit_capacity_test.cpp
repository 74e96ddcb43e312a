// Pins the exact texts and capacities that the appending, replacing, placeholder
// and number functions produce, over plain, multi-byte, stray and cut-off UTF-8
// and empty and null operands. Buffers grow exactly, so a capacity tells which
// step grew a string and to what size; these tables keep the fast paths of those
// functions giving what the step-by-step algorithms give. In the tables kNull
// stands for a string in the null state (or a null text argument).
#include <gtest/gtest.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelkutil.h>

#include <cstring>
#include <string>

#include "str_helpers.h"

namespace {

constexpr const char* kNull = nullptr;

// A test::Str whose text is installed byte for byte (through str_buffer), so
// that stray and cut-off sequences reach the buffer as written (capacity length
// + 1; "" is an empty string of capacity 1); `room` asks for a larger buffer.
class Raw : public test::Str {
 public:
  explicit Raw(const char* text, int32_t room = 0) : Str(installed(text, room)) {}
  explicit Raw(str_t* adopted) : Str(adopted) {}

 private:
  static str_t* installed(const char* text, int32_t room) {
    str_t* s = str_init();
    if (text != nullptr) {
      const auto n = static_cast<int32_t>(std::strlen(text));
      if (n == 0) str_utf8_set(s, "");
      else std::memcpy(str_buffer(s, n), text, static_cast<size_t>(n));
    }
    if (room > 0) str_buffer(s, room);
    return s;
  }
};

// A string made the way callers make one: str_from_utf8, or str_init for kNull.
str_t* made(const char* text, int32_t room = 0) {
  str_t* s = text != nullptr ? str_from_utf8(text) : str_init();
  if (room > 0) str_buffer(s, room);
  return s;
}

std::string show(const char* t) {
  if (t == nullptr) return "<null>";
  std::string r;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(t); *p != 0; ++p) {
    char b[8];
    std::snprintf(b, sizeof b, *p >= 0x20 && *p < 0x7F ? "%c" : "\\x%02X", *p);
    r += b;
  }
  return r;
}
std::string show(const str_t* s) { return s == nullptr ? "<no object>" : show(s->buf); }

}  // namespace

// str_cat onto a null, empty, short and roomy string: the capacity is the old
// one when the text fits, else exactly the new length plus the terminator; a
// null string takes the other's text as str_utf8_set makes it.
TEST(StrCapacity, CatGrowsExactlyOrKeepsTheRoom) {
  struct Case { const char* base; int32_t room; const char* other; const char* text; int32_t capacity; int32_t result; };
  const Case cases[] = {
      {kNull, 0, kNull, kNull, 0, 0},
      {kNull, 0, "", "", 1, 0},
      {kNull, 0, "cd", "cd", 3, 2},
      {kNull, 0, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", 6, 5},
      {kNull, 0, "\x80x", "\x80x", 3, 2},
      {kNull, 0, "a\xE2", "a\xE2", 3, 2},
      {kNull, 0, "\xFF", "\xFF", 2, 1},
      {"", 0, kNull, "", 1, 0},
      {"", 0, "", "", 1, 0},
      {"", 0, "cd", "cd", 3, 2},
      {"", 0, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", 6, 5},
      {"", 0, "\x80x", "\x80x", 3, 2},
      {"", 0, "a\xE2", "a\xE2", 3, 2},
      {"", 0, "\xFF", "\xFF", 2, 1},
      {"", 12, kNull, "", 13, 0},
      {"", 12, "", "", 13, 0},
      {"", 12, "cd", "cd", 13, 2},
      {"", 12, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC", 13, 5},
      {"", 12, "\x80x", "\x80x", 13, 2},
      {"", 12, "a\xE2", "a\xE2", 13, 2},
      {"", 12, "\xFF", "\xFF", 13, 1},
      {"ab", 0, kNull, "ab", 3, 2},
      {"ab", 0, "", "ab", 3, 2},
      {"ab", 0, "cd", "abcd", 5, 4},
      {"ab", 0, "\xC3\xA9\xE2\x82\xAC", "ab\xC3\xA9\xE2\x82\xAC", 8, 7},
      {"ab", 0, "\x80x", "ab\x80x", 5, 4},
      {"ab", 0, "a\xE2", "aba\xE2", 5, 4},
      {"ab", 0, "\xFF", "ab\xFF", 4, 3},
      {"ab", 12, kNull, "ab", 13, 2},
      {"ab", 12, "", "ab", 13, 2},
      {"ab", 12, "cd", "abcd", 13, 4},
      {"ab", 12, "\xC3\xA9\xE2\x82\xAC", "ab\xC3\xA9\xE2\x82\xAC", 13, 7},
      {"ab", 12, "\x80x", "ab\x80x", 13, 4},
      {"ab", 12, "a\xE2", "aba\xE2", 13, 4},
      {"ab", 12, "\xFF", "ab\xFF", 13, 3},
      {"\xC3\xA9", 0, kNull, "\xC3\xA9", 3, 2},
      {"\xC3\xA9", 0, "", "\xC3\xA9", 3, 2},
      {"\xC3\xA9", 0, "cd", "\xC3\xA9""cd", 5, 4},
      {"\xC3\xA9", 0, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xC3\xA9\xE2\x82\xAC", 8, 7},
      {"\xC3\xA9", 0, "\x80x", "\xC3\xA9\x80x", 5, 4},
      {"\xC3\xA9", 0, "a\xE2", "\xC3\xA9""a\xE2", 5, 4},
      {"\xC3\xA9", 0, "\xFF", "\xC3\xA9\xFF", 4, 3},
      {"\xC3\xA9", 12, kNull, "\xC3\xA9", 13, 2},
      {"\xC3\xA9", 12, "", "\xC3\xA9", 13, 2},
      {"\xC3\xA9", 12, "cd", "\xC3\xA9""cd", 13, 4},
      {"\xC3\xA9", 12, "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xC3\xA9\xE2\x82\xAC", 13, 7},
      {"\xC3\xA9", 12, "\x80x", "\xC3\xA9\x80x", 13, 4},
      {"\xC3\xA9", 12, "a\xE2", "\xC3\xA9""a\xE2", 13, 4},
      {"\xC3\xA9", 12, "\xFF", "\xC3\xA9\xFF", 13, 3},
      {"\x80", 0, kNull, "\x80", 2, 1},
      {"\x80", 0, "", "\x80", 2, 1},
      {"\x80", 0, "cd", "\x80""cd", 4, 3},
      {"\x80", 0, "\xC3\xA9\xE2\x82\xAC", "\x80\xC3\xA9\xE2\x82\xAC", 7, 6},
      {"\x80", 0, "\x80x", "\x80\x80x", 4, 3},
      {"\x80", 0, "a\xE2", "\x80""a\xE2", 4, 3},
      {"\x80", 0, "\xFF", "\x80\xFF", 3, 2},
      {"\x80", 12, kNull, "\x80", 13, 1},
      {"\x80", 12, "", "\x80", 13, 1},
      {"\x80", 12, "cd", "\x80""cd", 13, 3},
      {"\x80", 12, "\xC3\xA9\xE2\x82\xAC", "\x80\xC3\xA9\xE2\x82\xAC", 13, 6},
      {"\x80", 12, "\x80x", "\x80\x80x", 13, 3},
      {"\x80", 12, "a\xE2", "\x80""a\xE2", 13, 3},
      {"\x80", 12, "\xFF", "\x80\xFF", 13, 2},
  };
  for (const Case& c : cases) {
    Raw s(made(c.base, c.room)), other(c.other);
    const int32_t result = str_cat(s, other);
    const std::string where = show(c.base) + " room " + std::to_string(c.room) + " + " + show(c.other);
    EXPECT_EQ(show(s), show(c.text)) << where;
    EXPECT_EQ(s->capacity, c.capacity) << where;
    EXPECT_EQ(result, c.result) << where;
  }
  Raw s(made("ab"));
  EXPECT_EQ(str_cat(s, nullptr), 2);
  EXPECT_EQ(str_cat(nullptr, s), 0);
}

// str_cat_utf8_limit takes n characters, str_utf8_cat_limit n - 1 (-7 in the
// table: not called, the text being null).
TEST(StrCapacity, LimitedAppendsCountCharactersByLeadByte) {
  struct Case {
    const char* base; const char* text; int32_t n;
    const char* limitText; int32_t limitCapacity; int32_t limitResult;
    const char* catText; int32_t catCapacity; int32_t catResult;
  };
  const Case cases[] = {
      {kNull, kNull, -1, kNull, 0, 0, kNull, 0, -7},
      {kNull, kNull, 0, kNull, 0, 0, kNull, 0, -7},
      {kNull, kNull, 1, kNull, 0, 0, kNull, 0, -7},
      {kNull, kNull, 2, kNull, 0, 0, kNull, 0, -7},
      {kNull, kNull, 9, kNull, 0, 0, kNull, 0, -7},
      {kNull, "", -1, "", 1, 0, kNull, 0, 0},
      {kNull, "", 0, "", 1, 0, kNull, 0, 0},
      {kNull, "", 1, "", 1, 0, kNull, 0, 0},
      {kNull, "", 2, "", 1, 0, "", 1, 0},
      {kNull, "", 9, "", 1, 0, "", 1, 0},
      {kNull, "\xC3\xA9\xE2\x82\xACx", -1, "\xC3\xA9\xE2\x82\xACx", 7, 6, kNull, 0, 0},
      {kNull, "\xC3\xA9\xE2\x82\xACx", 0, "", 7, 0, kNull, 0, 0},
      {kNull, "\xC3\xA9\xE2\x82\xACx", 1, "\xC3\xA9", 7, 2, kNull, 0, 0},
      {kNull, "\xC3\xA9\xE2\x82\xACx", 2, "\xC3\xA9\xE2\x82\xAC", 7, 5, "\xC3\xA9", 3, 0},
      {kNull, "\xC3\xA9\xE2\x82\xACx", 9, "\xC3\xA9\xE2\x82\xACx", 7, 6, "\xC3\xA9\xE2\x82\xACx", 7, 0},
      {kNull, "a\xE2", -1, "a\xE2", 3, 2, kNull, 0, 0},
      {kNull, "a\xE2", 0, "", 3, 0, kNull, 0, 0},
      {kNull, "a\xE2", 1, "a", 3, 1, kNull, 0, 0},
      {kNull, "a\xE2", 2, "a\xE2", 3, 2, "a", 2, 0},
      {kNull, "a\xE2", 9, "a\xE2", 3, 2, "a\xE2", 3, 0},
      {kNull, "\x80\x80", -1, "\x80\x80", 3, 2, kNull, 0, 0},
      {kNull, "\x80\x80", 0, "", 3, 0, kNull, 0, 0},
      {kNull, "\x80\x80", 1, "\x80", 3, 1, kNull, 0, 0},
      {kNull, "\x80\x80", 2, "\x80\x80", 3, 2, "\x80", 2, 0},
      {kNull, "\x80\x80", 9, "\x80\x80", 3, 2, "\x80\x80", 3, 0},
      {"", kNull, -1, "", 1, 0, "", 1, -7},
      {"", kNull, 0, "", 1, 0, "", 1, -7},
      {"", kNull, 1, "", 1, 0, "", 1, -7},
      {"", kNull, 2, "", 1, 0, "", 1, -7},
      {"", kNull, 9, "", 1, 0, "", 1, -7},
      {"", "", -1, "", 1, 0, "", 1, 0},
      {"", "", 0, "", 1, 0, "", 1, 0},
      {"", "", 1, "", 1, 0, "", 1, 0},
      {"", "", 2, "", 1, 0, "", 1, 0},
      {"", "", 9, "", 1, 0, "", 1, 0},
      {"", "\xC3\xA9\xE2\x82\xACx", -1, "\xC3\xA9\xE2\x82\xACx", 7, 6, "", 1, 0},
      {"", "\xC3\xA9\xE2\x82\xACx", 0, "", 1, 0, "", 1, 0},
      {"", "\xC3\xA9\xE2\x82\xACx", 1, "\xC3\xA9", 3, 2, "", 1, 0},
      {"", "\xC3\xA9\xE2\x82\xACx", 2, "\xC3\xA9\xE2\x82\xAC", 6, 5, "\xC3\xA9", 3, 0},
      {"", "\xC3\xA9\xE2\x82\xACx", 9, "\xC3\xA9\xE2\x82\xACx", 7, 6, "\xC3\xA9\xE2\x82\xACx", 7, 0},
      {"", "a\xE2", -1, "a\xE2", 3, 2, "", 1, 0},
      {"", "a\xE2", 0, "", 1, 0, "", 1, 0},
      {"", "a\xE2", 1, "a", 2, 1, "", 1, 0},
      {"", "a\xE2", 2, "a\xE2", 3, 2, "a", 2, 0},
      {"", "a\xE2", 9, "a\xE2", 3, 2, "a\xE2", 3, 0},
      {"", "\x80\x80", -1, "\x80\x80", 3, 2, "", 1, 0},
      {"", "\x80\x80", 0, "", 1, 0, "", 1, 0},
      {"", "\x80\x80", 1, "\x80", 2, 1, "", 1, 0},
      {"", "\x80\x80", 2, "\x80\x80", 3, 2, "\x80", 2, 0},
      {"", "\x80\x80", 9, "\x80\x80", 3, 2, "\x80\x80", 3, 0},
      {"ab", kNull, -1, "ab", 3, 2, "ab", 3, -7},
      {"ab", kNull, 0, "ab", 3, 2, "ab", 3, -7},
      {"ab", kNull, 1, "ab", 3, 2, "ab", 3, -7},
      {"ab", kNull, 2, "ab", 3, 2, "ab", 3, -7},
      {"ab", kNull, 9, "ab", 3, 2, "ab", 3, -7},
      {"ab", "", -1, "ab", 3, 2, "ab", 3, 0},
      {"ab", "", 0, "ab", 3, 2, "ab", 3, 0},
      {"ab", "", 1, "ab", 3, 2, "ab", 3, 0},
      {"ab", "", 2, "ab", 3, 2, "ab", 3, 0},
      {"ab", "", 9, "ab", 3, 2, "ab", 3, 0},
      {"ab", "\xC3\xA9\xE2\x82\xACx", -1, "ab\xC3\xA9\xE2\x82\xACx", 9, 8, "ab", 3, 0},
      {"ab", "\xC3\xA9\xE2\x82\xACx", 0, "ab", 3, 2, "ab", 3, 0},
      {"ab", "\xC3\xA9\xE2\x82\xACx", 1, "ab\xC3\xA9", 5, 4, "ab", 3, 0},
      {"ab", "\xC3\xA9\xE2\x82\xACx", 2, "ab\xC3\xA9\xE2\x82\xAC", 8, 7, "ab\xC3\xA9", 5, 0},
      {"ab", "\xC3\xA9\xE2\x82\xACx", 9, "ab\xC3\xA9\xE2\x82\xACx", 9, 8, "ab\xC3\xA9\xE2\x82\xACx", 9, 0},
      {"ab", "a\xE2", -1, "aba\xE2", 5, 4, "ab", 3, 0},
      {"ab", "a\xE2", 0, "ab", 3, 2, "ab", 3, 0},
      {"ab", "a\xE2", 1, "aba", 4, 3, "ab", 3, 0},
      {"ab", "a\xE2", 2, "aba\xE2", 5, 4, "aba", 4, 0},
      {"ab", "a\xE2", 9, "aba\xE2", 5, 4, "aba\xE2", 5, 0},
      {"ab", "\x80\x80", -1, "ab\x80\x80", 5, 4, "ab", 3, 0},
      {"ab", "\x80\x80", 0, "ab", 3, 2, "ab", 3, 0},
      {"ab", "\x80\x80", 1, "ab\x80", 4, 3, "ab", 3, 0},
      {"ab", "\x80\x80", 2, "ab\x80\x80", 5, 4, "ab\x80", 4, 0},
      {"ab", "\x80\x80", 9, "ab\x80\x80", 5, 4, "ab\x80\x80", 5, 0},
  };
  for (const Case& c : cases) {
    const std::string where = show(c.base) + " + " + show(c.text) + " n " + std::to_string(c.n);
    Raw s(made(c.base));
    EXPECT_EQ(str_cat_utf8_limit(s, c.text, c.n), c.limitResult) << where;
    EXPECT_EQ(show(s), show(c.limitText)) << where;
    EXPECT_EQ(s->capacity, c.limitCapacity) << where;
    if (c.text == nullptr) continue;
    Raw t(made(c.base));
    EXPECT_EQ(str_utf8_cat_limit(t, c.text, c.n), c.catResult) << where;
    EXPECT_EQ(show(t), show(c.catText)) << where;
    EXPECT_EQ(t->capacity, c.catCapacity) << where;
  }
}

// str_replace rebuilds the string by appends from the null state and ends with
// str_push of the rest, whose room request (length + 1, resized to one more)
// leaves the final capacity one above the text when the rest is not empty.
TEST(StrCapacity, ReplaceEndsWithThePushOfTheRest) {
  struct Case { const char* text; const char* what; const char* with; const char* result; int32_t capacity; int32_t ret; };
  const Case cases[] = {
      {kNull, "-", "+", kNull, 0, 1},
      {kNull, "-", "", kNull, 0, 1},
      {kNull, "-", kNull, kNull, 0, 1},
      {kNull, "-", "++", kNull, 0, 1},
      {kNull, "-", "\xFF", kNull, 0, 1},
      {kNull, "\xC3\xA9", "\xE2\x82\xAC", kNull, 0, 1},
      {kNull, "", "+", kNull, 0, 1},
      {kNull, kNull, "+", kNull, 0, 1},
      {kNull, "-a", "\xC3\xA9", kNull, 0, 1},
      {"", "-", "+", kNull, 0, 1},
      {"", "-", "", kNull, 0, 1},
      {"", "-", kNull, kNull, 0, 1},
      {"", "-", "++", kNull, 0, 1},
      {"", "-", "\xFF", kNull, 0, 1},
      {"", "\xC3\xA9", "\xE2\x82\xAC", kNull, 0, 1},
      {"", "", "+", "", 1, 1},
      {"", kNull, "+", "", 1, 1},
      {"", "-a", "\xC3\xA9", kNull, 0, 1},
      {"a-b-c", "-", "+", "a+b+c", 7, 1},
      {"a-b-c", "-", "", "abc", 5, 1},
      {"a-b-c", "-", kNull, "abc", 5, 1},
      {"a-b-c", "-", "++", "a++b++c", 9, 1},
      {"a-b-c", "-", "\xFF", "a\xFF""b\xFF""c", 7, 1},
      {"a-b-c", "\xC3\xA9", "\xE2\x82\xAC", "a-b-c", 7, 1},
      {"a-b-c", "", "+", "a-b-c", 6, 1},
      {"a-b-c", kNull, "+", "a-b-c", 6, 1},
      {"a-b-c", "-a", "\xC3\xA9", "a-b-c", 7, 1},
      {"-a-", "-", "+", "+a+", 4, 1},
      {"-a-", "-", "", "a", 2, 1},
      {"-a-", "-", kNull, "a", 2, 1},
      {"-a-", "-", "++", "++a++", 6, 1},
      {"-a-", "-", "\xFF", "\xFF""a\xFF", 4, 1},
      {"-a-", "\xC3\xA9", "\xE2\x82\xAC", "-a-", 5, 1},
      {"-a-", "", "+", "-a-", 4, 1},
      {"-a-", kNull, "+", "-a-", 4, 1},
      {"-a-", "-a", "\xC3\xA9", "\xC3\xA9-", 5, 1},
      {"--", "-", "+", "++", 3, 1},
      {"--", "-", "", "", 1, 1},
      {"--", "-", kNull, "", 1, 1},
      {"--", "-", "++", "++++", 5, 1},
      {"--", "-", "\xFF", "\xFF\xFF", 3, 1},
      {"--", "\xC3\xA9", "\xE2\x82\xAC", "--", 4, 1},
      {"--", "", "+", "--", 3, 1},
      {"--", kNull, "+", "--", 3, 1},
      {"--", "-a", "\xC3\xA9", "--", 4, 1},
      {"\xC3\xA9-\xC3\xA9", "-", "+", "\xC3\xA9+\xC3\xA9", 7, 1},
      {"\xC3\xA9-\xC3\xA9", "-", "", "\xC3\xA9\xC3\xA9", 6, 1},
      {"\xC3\xA9-\xC3\xA9", "-", kNull, "\xC3\xA9\xC3\xA9", 6, 1},
      {"\xC3\xA9-\xC3\xA9", "-", "++", "\xC3\xA9++\xC3\xA9", 8, 1},
      {"\xC3\xA9-\xC3\xA9", "-", "\xFF", "\xC3\xA9\xFF\xC3\xA9", 7, 1},
      {"\xC3\xA9-\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC", "\xE2\x82\xAC-\xE2\x82\xAC", 8, 1},
      {"\xC3\xA9-\xC3\xA9", "", "+", "\xC3\xA9-\xC3\xA9", 6, 1},
      {"\xC3\xA9-\xC3\xA9", kNull, "+", "\xC3\xA9-\xC3\xA9", 6, 1},
      {"\xC3\xA9-\xC3\xA9", "-a", "\xC3\xA9", "\xC3\xA9-\xC3\xA9", 7, 1},
      {"none", "-", "+", "none", 6, 1},
      {"none", "-", "", "none", 6, 1},
      {"none", "-", kNull, "none", 6, 1},
      {"none", "-", "++", "none", 6, 1},
      {"none", "-", "\xFF", "none", 6, 1},
      {"none", "\xC3\xA9", "\xE2\x82\xAC", "none", 6, 1},
      {"none", "", "+", "none", 5, 1},
      {"none", kNull, "+", "none", 5, 1},
      {"none", "-a", "\xC3\xA9", "none", 6, 1},
      {"\x80-\xFF", "-", "+", "\x80+\xFF", 5, 1},
      {"\x80-\xFF", "-", "", "\x80\xFF", 4, 1},
      {"\x80-\xFF", "-", kNull, "\x80\xFF", 4, 1},
      {"\x80-\xFF", "-", "++", "\x80++\xFF", 6, 1},
      {"\x80-\xFF", "-", "\xFF", "\x80\xFF\xFF", 5, 1},
      {"\x80-\xFF", "\xC3\xA9", "\xE2\x82\xAC", "\x80-\xFF", 5, 1},
      {"\x80-\xFF", "", "+", "\x80-\xFF", 4, 1},
      {"\x80-\xFF", kNull, "+", "\x80-\xFF", 4, 1},
      {"\x80-\xFF", "-a", "\xC3\xA9", "\x80-\xFF", 5, 1},
      {"-\xE2", "-", "+", "+\xE2", 4, 1},
      {"-\xE2", "-", "", "\xE2", 3, 1},
      {"-\xE2", "-", kNull, "\xE2", 3, 1},
      {"-\xE2", "-", "++", "++\xE2", 5, 1},
      {"-\xE2", "-", "\xFF", "\xFF\xE2", 4, 1},
      {"-\xE2", "\xC3\xA9", "\xE2\x82\xAC", "-\xE2", 4, 1},
      {"-\xE2", "", "+", "-\xE2", 3, 1},
      {"-\xE2", kNull, "+", "-\xE2", 3, 1},
      {"-\xE2", "-a", "\xC3\xA9", "-\xE2", 4, 1},
  };
  for (const Case& c : cases) {
    Raw s(c.text), what(made(c.what)), with(c.with);
    const std::string where = show(c.text) + " " + show(c.what) + " -> " + show(c.with);
    EXPECT_EQ(str_replace(s, what, with), c.ret) << where;
    EXPECT_EQ(show(s), show(c.result)) << where;
    EXPECT_EQ(s->capacity, c.capacity) << where;
  }
}

TEST(StrCapacity, ReplaceWithTheStringItselfAsPatternOrReplacement) {
  Raw a(made("a-b"));
  Raw dash(made("-"));
  str_replace(a, dash, a);  // every dash becomes the old text
  EXPECT_EQ(show(a), "aa-bb");
  EXPECT_EQ(a->capacity, 7);
  str_replace(a, a, dash);  // the whole text is one occurrence of itself
  EXPECT_EQ(show(a), "-");
  EXPECT_EQ(a->capacity, 2);
  Raw roomy(made("x-y", 20));
  str_replace(roomy, dash, roomy);
  EXPECT_EQ(show(roomy), "xx-yy");
  EXPECT_EQ(roomy->capacity, 7);
  EXPECT_EQ(str_replace(nullptr, dash, dash), 0);
}

// str_pad: k copies of the pattern in k * length + 1 bytes, k the fewest (at
// least 1) whose bytes reach the target, then cut to the target in characters
// with the capacity kept. str_replace_all: the first token is copied with
// str_cpy (its length + 2), and a token that needs more room than the capacity
// grows it to length + joiner + token + 2.
TEST(StrCapacity, PadAndReplaceAllAsTheirStepsWouldGrowThem) {
  struct Pad { const char* pattern; int32_t n; const char* text; int32_t capacity; };
  const Pad pads[] = {
      {"ab", 5, "ababa", 7},   {"ab", 4, "abab", 5},  {"abc", 2, "ab", 4},
      {"x", 0, "", 2},         {"\xC3\xA9", 3, "\xC3\xA9\xC3\xA9", 5},
      {"ab", -1, "ab", 3},     {"abc", 7, "abcabca", 10},
  };
  for (const Pad& c : pads) {
    Raw pattern(made(c.pattern)), out(str_pad(pattern, c.n));
    EXPECT_EQ(show(out), show(c.text)) << c.pattern << " " << c.n;
    EXPECT_EQ(out->capacity, c.capacity) << c.pattern << " " << c.n;
  }
  struct Join { const char* text; const char* set; const char* with; const char* result; int32_t capacity; };
  const Join joins[] = {
      {",a,,b,", ",", ";", "a;b", 5},        {"a,/b", ",", "/", "a/b", 6},
      {"a;,b,;c", ",;", "--", "a--b--c", 9}, {"a,b", ",", kNull, "ab", 3},
      {"ab/,/cd", ",", "/", "ab/cd", 9},     {"a", ",", ";", "a", 3},
  };
  for (const Join& c : joins) {
    Raw text(made(c.text)), set(made(c.set)), with(c.with != nullptr ? made(c.with) : nullptr);
    Raw out(str_replace_all(text, set, with));
    EXPECT_EQ(show(out), show(c.result)) << c.text;
    EXPECT_EQ(out->capacity, c.capacity) << c.text;
  }
}

// str_arg_str: the result is exactly the template with each chosen placeholder
// replaced by the padded value (a fill byte of 0x80 or more pads with "?"); a
// template without placeholder is copied with str_dup (one byte more room).
TEST(StrCapacity, ArgResultsAreExactFit) {
  struct Case { const char* tmpl; const char* value; int32_t width; int fill; const char* text; int32_t capacity; };
  const Case cases[] = {
      {kNull, kNull, 0, 0, "", 1},
      {kNull, kNull, 5, 48, "", 1},
      {kNull, kNull, -4, 0, "", 1},
      {kNull, kNull, 2, 42, "", 1},
      {kNull, kNull, 3, -23, "", 1},
      {kNull, "", 0, 0, "", 1},
      {kNull, "", 5, 48, "", 1},
      {kNull, "", -4, 0, "", 1},
      {kNull, "", 2, 42, "", 1},
      {kNull, "", 3, -23, "", 1},
      {kNull, "XYZ", 0, 0, "", 1},
      {kNull, "XYZ", 5, 48, "", 1},
      {kNull, "XYZ", -4, 0, "", 1},
      {kNull, "XYZ", 2, 42, "", 1},
      {kNull, "XYZ", 3, -23, "", 1},
      {kNull, "\xC3\xA9", 0, 0, "", 1},
      {kNull, "\xC3\xA9", 5, 48, "", 1},
      {kNull, "\xC3\xA9", -4, 0, "", 1},
      {kNull, "\xC3\xA9", 2, 42, "", 1},
      {kNull, "\xC3\xA9", 3, -23, "", 1},
      {kNull, "\x80", 0, 0, "", 1},
      {kNull, "\x80", 5, 48, "", 1},
      {kNull, "\x80", -4, 0, "", 1},
      {kNull, "\x80", 2, 42, "", 1},
      {kNull, "\x80", 3, -23, "", 1},
      {"", kNull, 0, 0, "", 2},
      {"", kNull, 5, 48, "", 2},
      {"", kNull, -4, 0, "", 2},
      {"", kNull, 2, 42, "", 2},
      {"", kNull, 3, -23, "", 2},
      {"", "", 0, 0, "", 2},
      {"", "", 5, 48, "", 2},
      {"", "", -4, 0, "", 2},
      {"", "", 2, 42, "", 2},
      {"", "", 3, -23, "", 2},
      {"", "XYZ", 0, 0, "", 2},
      {"", "XYZ", 5, 48, "", 2},
      {"", "XYZ", -4, 0, "", 2},
      {"", "XYZ", 2, 42, "", 2},
      {"", "XYZ", 3, -23, "", 2},
      {"", "\xC3\xA9", 0, 0, "", 2},
      {"", "\xC3\xA9", 5, 48, "", 2},
      {"", "\xC3\xA9", -4, 0, "", 2},
      {"", "\xC3\xA9", 2, 42, "", 2},
      {"", "\xC3\xA9", 3, -23, "", 2},
      {"", "\x80", 0, 0, "", 2},
      {"", "\x80", 5, 48, "", 2},
      {"", "\x80", -4, 0, "", 2},
      {"", "\x80", 2, 42, "", 2},
      {"", "\x80", 3, -23, "", 2},
      {"[%1]", kNull, 0, 0, "[]", 3},
      {"[%1]", kNull, 5, 48, "[00000]", 8},
      {"[%1]", kNull, -4, 0, "[    ]", 7},
      {"[%1]", kNull, 2, 42, "[**]", 5},
      {"[%1]", kNull, 3, -23, "[???]", 6},
      {"[%1]", "", 0, 0, "[]", 3},
      {"[%1]", "", 5, 48, "[00000]", 8},
      {"[%1]", "", -4, 0, "[    ]", 7},
      {"[%1]", "", 2, 42, "[**]", 5},
      {"[%1]", "", 3, -23, "[???]", 6},
      {"[%1]", "XYZ", 0, 0, "[XYZ]", 6},
      {"[%1]", "XYZ", 5, 48, "[00XYZ]", 8},
      {"[%1]", "XYZ", -4, 0, "[XYZ ]", 7},
      {"[%1]", "XYZ", 2, 42, "[XYZ]", 6},
      {"[%1]", "XYZ", 3, -23, "[XYZ]", 6},
      {"[%1]", "\xC3\xA9", 0, 0, "[\xC3\xA9]", 5},
      {"[%1]", "\xC3\xA9", 5, 48, "[000\xC3\xA9]", 8},
      {"[%1]", "\xC3\xA9", -4, 0, "[\xC3\xA9  ]", 7},
      {"[%1]", "\xC3\xA9", 2, 42, "[\xC3\xA9]", 5},
      {"[%1]", "\xC3\xA9", 3, -23, "[?\xC3\xA9]", 6},
      {"[%1]", "\x80", 0, 0, "[\x80]", 4},
      {"[%1]", "\x80", 5, 48, "[0000\x80]", 8},
      {"[%1]", "\x80", -4, 0, "[\x80   ]", 7},
      {"[%1]", "\x80", 2, 42, "[*\x80]", 5},
      {"[%1]", "\x80", 3, -23, "[??\x80]", 6},
      {"a%2b%1c%1", kNull, 0, 0, "a%2bc", 6},
      {"a%2b%1c%1", kNull, 5, 48, "a%2b00000c00000", 16},
      {"a%2b%1c%1", kNull, -4, 0, "a%2b    c    ", 14},
      {"a%2b%1c%1", kNull, 2, 42, "a%2b**c**", 10},
      {"a%2b%1c%1", kNull, 3, -23, "a%2b???c???", 12},
      {"a%2b%1c%1", "", 0, 0, "a%2bc", 6},
      {"a%2b%1c%1", "", 5, 48, "a%2b00000c00000", 16},
      {"a%2b%1c%1", "", -4, 0, "a%2b    c    ", 14},
      {"a%2b%1c%1", "", 2, 42, "a%2b**c**", 10},
      {"a%2b%1c%1", "", 3, -23, "a%2b???c???", 12},
      {"a%2b%1c%1", "XYZ", 0, 0, "a%2bXYZcXYZ", 12},
      {"a%2b%1c%1", "XYZ", 5, 48, "a%2b00XYZc00XYZ", 16},
      {"a%2b%1c%1", "XYZ", -4, 0, "a%2bXYZ cXYZ ", 14},
      {"a%2b%1c%1", "XYZ", 2, 42, "a%2bXYZcXYZ", 12},
      {"a%2b%1c%1", "XYZ", 3, -23, "a%2bXYZcXYZ", 12},
      {"a%2b%1c%1", "\xC3\xA9", 0, 0, "a%2b\xC3\xA9""c\xC3\xA9", 10},
      {"a%2b%1c%1", "\xC3\xA9", 5, 48, "a%2b000\xC3\xA9""c000\xC3\xA9", 16},
      {"a%2b%1c%1", "\xC3\xA9", -4, 0, "a%2b\xC3\xA9  c\xC3\xA9  ", 14},
      {"a%2b%1c%1", "\xC3\xA9", 2, 42, "a%2b\xC3\xA9""c\xC3\xA9", 10},
      {"a%2b%1c%1", "\xC3\xA9", 3, -23, "a%2b?\xC3\xA9""c?\xC3\xA9", 12},
      {"a%2b%1c%1", "\x80", 0, 0, "a%2b\x80""c\x80", 8},
      {"a%2b%1c%1", "\x80", 5, 48, "a%2b0000\x80""c0000\x80", 16},
      {"a%2b%1c%1", "\x80", -4, 0, "a%2b\x80   c\x80   ", 14},
      {"a%2b%1c%1", "\x80", 2, 42, "a%2b*\x80""c*\x80", 10},
      {"a%2b%1c%1", "\x80", 3, -23, "a%2b??\x80""c??\x80", 12},
      {"100%", kNull, 0, 0, "100%", 6},
      {"100%", kNull, 5, 48, "100%", 6},
      {"100%", kNull, -4, 0, "100%", 6},
      {"100%", kNull, 2, 42, "100%", 6},
      {"100%", kNull, 3, -23, "100%", 6},
      {"100%", "", 0, 0, "100%", 6},
      {"100%", "", 5, 48, "100%", 6},
      {"100%", "", -4, 0, "100%", 6},
      {"100%", "", 2, 42, "100%", 6},
      {"100%", "", 3, -23, "100%", 6},
      {"100%", "XYZ", 0, 0, "100%", 6},
      {"100%", "XYZ", 5, 48, "100%", 6},
      {"100%", "XYZ", -4, 0, "100%", 6},
      {"100%", "XYZ", 2, 42, "100%", 6},
      {"100%", "XYZ", 3, -23, "100%", 6},
      {"100%", "\xC3\xA9", 0, 0, "100%", 6},
      {"100%", "\xC3\xA9", 5, 48, "100%", 6},
      {"100%", "\xC3\xA9", -4, 0, "100%", 6},
      {"100%", "\xC3\xA9", 2, 42, "100%", 6},
      {"100%", "\xC3\xA9", 3, -23, "100%", 6},
      {"100%", "\x80", 0, 0, "100%", 6},
      {"100%", "\x80", 5, 48, "100%", 6},
      {"100%", "\x80", -4, 0, "100%", 6},
      {"100%", "\x80", 2, 42, "100%", 6},
      {"100%", "\x80", 3, -23, "100%", 6},
      {"%%1%1", kNull, 0, 0, "%%1", 4},
      {"%%1%1", kNull, 5, 48, "%%100000", 9},
      {"%%1%1", kNull, -4, 0, "%%1    ", 8},
      {"%%1%1", kNull, 2, 42, "%%1**", 6},
      {"%%1%1", kNull, 3, -23, "%%1???", 7},
      {"%%1%1", "", 0, 0, "%%1", 4},
      {"%%1%1", "", 5, 48, "%%100000", 9},
      {"%%1%1", "", -4, 0, "%%1    ", 8},
      {"%%1%1", "", 2, 42, "%%1**", 6},
      {"%%1%1", "", 3, -23, "%%1???", 7},
      {"%%1%1", "XYZ", 0, 0, "%%1XYZ", 7},
      {"%%1%1", "XYZ", 5, 48, "%%100XYZ", 9},
      {"%%1%1", "XYZ", -4, 0, "%%1XYZ ", 8},
      {"%%1%1", "XYZ", 2, 42, "%%1XYZ", 7},
      {"%%1%1", "XYZ", 3, -23, "%%1XYZ", 7},
      {"%%1%1", "\xC3\xA9", 0, 0, "%%1\xC3\xA9", 6},
      {"%%1%1", "\xC3\xA9", 5, 48, "%%1000\xC3\xA9", 9},
      {"%%1%1", "\xC3\xA9", -4, 0, "%%1\xC3\xA9  ", 8},
      {"%%1%1", "\xC3\xA9", 2, 42, "%%1\xC3\xA9", 6},
      {"%%1%1", "\xC3\xA9", 3, -23, "%%1?\xC3\xA9", 7},
      {"%%1%1", "\x80", 0, 0, "%%1\x80", 5},
      {"%%1%1", "\x80", 5, 48, "%%10000\x80", 9},
      {"%%1%1", "\x80", -4, 0, "%%1\x80   ", 8},
      {"%%1%1", "\x80", 2, 42, "%%1*\x80", 6},
      {"%%1%1", "\x80", 3, -23, "%%1??\x80", 7},
      {"\xE2%1%1", kNull, 0, 0, "\xE2%1", 4},
      {"\xE2%1%1", kNull, 5, 48, "\xE2%100000", 9},
      {"\xE2%1%1", kNull, -4, 0, "\xE2%1    ", 8},
      {"\xE2%1%1", kNull, 2, 42, "\xE2%1**", 6},
      {"\xE2%1%1", kNull, 3, -23, "\xE2%1???", 7},
      {"\xE2%1%1", "", 0, 0, "\xE2%1", 4},
      {"\xE2%1%1", "", 5, 48, "\xE2%100000", 9},
      {"\xE2%1%1", "", -4, 0, "\xE2%1    ", 8},
      {"\xE2%1%1", "", 2, 42, "\xE2%1**", 6},
      {"\xE2%1%1", "", 3, -23, "\xE2%1???", 7},
      {"\xE2%1%1", "XYZ", 0, 0, "\xE2%1XYZ", 7},
      {"\xE2%1%1", "XYZ", 5, 48, "\xE2%100XYZ", 9},
      {"\xE2%1%1", "XYZ", -4, 0, "\xE2%1XYZ ", 8},
      {"\xE2%1%1", "XYZ", 2, 42, "\xE2%1XYZ", 7},
      {"\xE2%1%1", "XYZ", 3, -23, "\xE2%1XYZ", 7},
      {"\xE2%1%1", "\xC3\xA9", 0, 0, "\xE2%1\xC3\xA9", 6},
      {"\xE2%1%1", "\xC3\xA9", 5, 48, "\xE2%1000\xC3\xA9", 9},
      {"\xE2%1%1", "\xC3\xA9", -4, 0, "\xE2%1\xC3\xA9  ", 8},
      {"\xE2%1%1", "\xC3\xA9", 2, 42, "\xE2%1\xC3\xA9", 6},
      {"\xE2%1%1", "\xC3\xA9", 3, -23, "\xE2%1?\xC3\xA9", 7},
      {"\xE2%1%1", "\x80", 0, 0, "\xE2%1\x80", 5},
      {"\xE2%1%1", "\x80", 5, 48, "\xE2%10000\x80", 9},
      {"\xE2%1%1", "\x80", -4, 0, "\xE2%1\x80   ", 8},
      {"\xE2%1%1", "\x80", 2, 42, "\xE2%1*\x80", 6},
      {"\xE2%1%1", "\x80", 3, -23, "\xE2%1??\x80", 7},
      {"%\xC3\xA9%1", kNull, 0, 0, "%\xC3\xA9", 4},
      {"%\xC3\xA9%1", kNull, 5, 48, "%\xC3\xA9""00000", 9},
      {"%\xC3\xA9%1", kNull, -4, 0, "%\xC3\xA9    ", 8},
      {"%\xC3\xA9%1", kNull, 2, 42, "%\xC3\xA9**", 6},
      {"%\xC3\xA9%1", kNull, 3, -23, "%\xC3\xA9???", 7},
      {"%\xC3\xA9%1", "", 0, 0, "%\xC3\xA9", 4},
      {"%\xC3\xA9%1", "", 5, 48, "%\xC3\xA9""00000", 9},
      {"%\xC3\xA9%1", "", -4, 0, "%\xC3\xA9    ", 8},
      {"%\xC3\xA9%1", "", 2, 42, "%\xC3\xA9**", 6},
      {"%\xC3\xA9%1", "", 3, -23, "%\xC3\xA9???", 7},
      {"%\xC3\xA9%1", "XYZ", 0, 0, "%\xC3\xA9XYZ", 7},
      {"%\xC3\xA9%1", "XYZ", 5, 48, "%\xC3\xA9""00XYZ", 9},
      {"%\xC3\xA9%1", "XYZ", -4, 0, "%\xC3\xA9XYZ ", 8},
      {"%\xC3\xA9%1", "XYZ", 2, 42, "%\xC3\xA9XYZ", 7},
      {"%\xC3\xA9%1", "XYZ", 3, -23, "%\xC3\xA9XYZ", 7},
      {"%\xC3\xA9%1", "\xC3\xA9", 0, 0, "%\xC3\xA9\xC3\xA9", 6},
      {"%\xC3\xA9%1", "\xC3\xA9", 5, 48, "%\xC3\xA9""000\xC3\xA9", 9},
      {"%\xC3\xA9%1", "\xC3\xA9", -4, 0, "%\xC3\xA9\xC3\xA9  ", 8},
      {"%\xC3\xA9%1", "\xC3\xA9", 2, 42, "%\xC3\xA9\xC3\xA9", 6},
      {"%\xC3\xA9%1", "\xC3\xA9", 3, -23, "%\xC3\xA9?\xC3\xA9", 7},
      {"%\xC3\xA9%1", "\x80", 0, 0, "%\xC3\xA9\x80", 5},
      {"%\xC3\xA9%1", "\x80", 5, 48, "%\xC3\xA9""0000\x80", 9},
      {"%\xC3\xA9%1", "\x80", -4, 0, "%\xC3\xA9\x80   ", 8},
      {"%\xC3\xA9%1", "\x80", 2, 42, "%\xC3\xA9*\x80", 6},
      {"%\xC3\xA9%1", "\x80", 3, -23, "%\xC3\xA9??\x80", 7},
  };
  for (const Case& c : cases) {
    Raw tmpl(made(c.tmpl)), value(c.value);
    Raw r(str_arg_str(tmpl, value, c.width, static_cast<char>(c.fill)));
    const std::string where = show(c.tmpl) + " <- " + show(c.value) + " width " + std::to_string(c.width) +
                              " fill " + std::to_string(c.fill);
    ASSERT_NE(static_cast<str_t*>(r), nullptr) << where;
    EXPECT_EQ(show(r), show(c.text)) << where;
    EXPECT_EQ(r->capacity, c.capacity) << where;
  }
  EXPECT_EQ(str_arg_str(nullptr, nullptr, 0, 0), nullptr);
}

TEST(StrCapacity, ArgIntFormatsThenFills) {
  struct Case { int32_t value; int32_t base; int32_t width; int fill; const char* text; int32_t capacity; };
  const Case cases[] = {
      {0, 10, 0, 0, "<0|%2>", 7},
      {0, 10, 5, 48, "<00000|%2>", 11},
      {0, 10, -4, 0, "<0   |%2>", 10},
      {0, 10, 2, 42, "<*0|%2>", 8},
      {0, 10, 3, -23, "<??0|%2>", 9},
      {0, 16, 0, 0, "<0|%2>", 7},
      {0, 16, 5, 48, "<00000|%2>", 11},
      {0, 16, -4, 0, "<0   |%2>", 10},
      {0, 16, 2, 42, "<*0|%2>", 8},
      {0, 16, 3, -23, "<??0|%2>", 9},
      {0, 1, 0, 0, "<0|%2>", 7},
      {0, 1, 5, 48, "<00000|%2>", 11},
      {0, 1, -4, 0, "<0   |%2>", 10},
      {0, 1, 2, 42, "<*0|%2>", 8},
      {0, 1, 3, -23, "<??0|%2>", 9},
      {42, 10, 0, 0, "<42|%2>", 8},
      {42, 10, 5, 48, "<00042|%2>", 11},
      {42, 10, -4, 0, "<42  |%2>", 10},
      {42, 10, 2, 42, "<42|%2>", 8},
      {42, 10, 3, -23, "<?42|%2>", 9},
      {42, 16, 0, 0, "<2a|%2>", 8},
      {42, 16, 5, 48, "<0002a|%2>", 11},
      {42, 16, -4, 0, "<2a  |%2>", 10},
      {42, 16, 2, 42, "<2a|%2>", 8},
      {42, 16, 3, -23, "<?2a|%2>", 9},
      {42, 1, 0, 0, "<42|%2>", 8},
      {42, 1, 5, 48, "<00042|%2>", 11},
      {42, 1, -4, 0, "<42  |%2>", 10},
      {42, 1, 2, 42, "<42|%2>", 8},
      {42, 1, 3, -23, "<?42|%2>", 9},
      {-7, 10, 0, 0, "<-7|%2>", 8},
      {-7, 10, 5, 48, "<000-7|%2>", 11},
      {-7, 10, -4, 0, "<-7  |%2>", 10},
      {-7, 10, 2, 42, "<-7|%2>", 8},
      {-7, 10, 3, -23, "<?-7|%2>", 9},
      {-7, 16, 0, 0, "<-7|%2>", 8},
      {-7, 16, 5, 48, "<000-7|%2>", 11},
      {-7, 16, -4, 0, "<-7  |%2>", 10},
      {-7, 16, 2, 42, "<-7|%2>", 8},
      {-7, 16, 3, -23, "<?-7|%2>", 9},
      {-7, 1, 0, 0, "<-7|%2>", 8},
      {-7, 1, 5, 48, "<000-7|%2>", 11},
      {-7, 1, -4, 0, "<-7  |%2>", 10},
      {-7, 1, 2, 42, "<-7|%2>", 8},
      {-7, 1, 3, -23, "<?-7|%2>", 9},
      {255, 10, 0, 0, "<255|%2>", 9},
      {255, 10, 5, 48, "<00255|%2>", 11},
      {255, 10, -4, 0, "<255 |%2>", 10},
      {255, 10, 2, 42, "<255|%2>", 9},
      {255, 10, 3, -23, "<255|%2>", 9},
      {255, 16, 0, 0, "<ff|%2>", 8},
      {255, 16, 5, 48, "<000ff|%2>", 11},
      {255, 16, -4, 0, "<ff  |%2>", 10},
      {255, 16, 2, 42, "<ff|%2>", 8},
      {255, 16, 3, -23, "<?ff|%2>", 9},
      {255, 1, 0, 0, "<255|%2>", 9},
      {255, 1, 5, 48, "<00255|%2>", 11},
      {255, 1, -4, 0, "<255 |%2>", 10},
      {255, 1, 2, 42, "<255|%2>", 9},
      {255, 1, 3, -23, "<255|%2>", 9},
  };
  for (const Case& c : cases) {
    Raw tmpl(made("<%1|%2>"));
    Raw r(str_arg_int(tmpl, c.value, c.width, c.base, static_cast<char>(c.fill)));
    EXPECT_EQ(show(r), show(c.text)) << c.value << " base " << c.base << " width " << c.width;
    EXPECT_EQ(r->capacity, c.capacity) << c.value << " base " << c.base << " width " << c.width;
    Raw l(str_arg_long(tmpl, c.value, c.width, c.base, static_cast<char>(c.fill)));
    EXPECT_EQ(show(l), show(c.text));
    EXPECT_EQ(l->capacity, c.capacity);
  }
}

TEST(StrCapacity, NumbersAreDigitsInAnExactBuffer) {
  struct Case { long long value; int32_t base; const char* text; int32_t capacity; };
  const Case cases[] = {
      {0LL, 10, "0", 2},
      {0LL, 2, "0", 2},
      {0LL, 16, "0", 2},
      {0LL, 36, "0", 2},
      {0LL, 0, "0", 2},
      {7LL, 10, "7", 2},
      {7LL, 2, "111", 4},
      {7LL, 16, "7", 2},
      {7LL, 36, "7", 2},
      {7LL, 0, "7", 2},
      {-1LL, 10, "-1", 3},
      {-1LL, 2, "-1", 3},
      {-1LL, 16, "-1", 3},
      {-1LL, 36, "-1", 3},
      {-1LL, 0, "-1", 3},
      {255LL, 10, "255", 4},
      {255LL, 2, "11111111", 9},
      {255LL, 16, "ff", 3},
      {255LL, 36, "73", 3},
      {255LL, 0, "255", 4},
      {-123456LL, 10, "-123456", 8},
      {-123456LL, 2, "-11110001001000000", 19},
      {-123456LL, 16, "-1e240", 7},
      {-123456LL, 36, "-2n9c", 6},
      {-123456LL, 0, "-123456", 8},
      {9223372036854775807LL, 10, "9223372036854775807", 20},
      {9223372036854775807LL, 2, "111111111111111111111111111111111111111111111111111111111111111", 64},
      {9223372036854775807LL, 16, "7fffffffffffffff", 17},
      {9223372036854775807LL, 36, "1y2p0ij32e8e7", 14},
      {9223372036854775807LL, 0, "9223372036854775807", 20},
      {-9223372036854775807LL - 1, 10, "-9223372036854775808", 21},
      {-9223372036854775807LL - 1, 2, "-1000000000000000000000000000000000000000000000000000000000000000", 66},
      {-9223372036854775807LL - 1, 16, "-8000000000000000", 18},
      {-9223372036854775807LL - 1, 36, "-1y2p0ij32e8e8", 15},
      {-9223372036854775807LL - 1, 0, "-9223372036854775808", 21},
  };
  for (const Case& c : cases) {
    Raw r(str_from_huge(c.value, c.base));
    EXPECT_EQ(show(r), show(c.text)) << c.value << " base " << c.base;
    EXPECT_EQ(r->capacity, c.capacity) << c.value << " base " << c.base;
    if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
      Raw i(str_from_int(static_cast<int32_t>(c.value), c.base));
      EXPECT_EQ(show(i), show(c.text));
      EXPECT_EQ(i->capacity, c.capacity);
      const TStr n = TStr::number(static_cast<int32_t>(c.value), c.base);
      EXPECT_EQ(show(static_cast<const str_t*>(n.handle())), show(c.text));
      EXPECT_EQ(static_cast<const str_t*>(n.handle())->capacity, c.capacity);
    }
  }
}

// TStr + builds one exact buffer; += appends to a copy (str_dup: one byte of room
// more than the original), also onto a roomy one.
TEST(StrCapacity, TStrPlusAndPlusEquals) {
  struct Case { const char* a; int32_t room; const char* b; const char* plus; int32_t plusCapacity; const char* appended; int32_t appendedCapacity; };
  const Case cases[] = {
      {kNull, 0, kNull, "", 1, "", 1},
      {kNull, 0, "", "", 1, "", 1},
      {kNull, 0, "ab", "ab", 3, "ab", 3},
      {kNull, 0, "\xC3\xA9", "\xC3\xA9", 3, "\xC3\xA9", 3},
      {kNull, 0, "\x80", "\x80", 2, "\x80", 2},
      {"", 0, kNull, "", 1, "", 2},
      {"", 0, "", "", 1, "", 2},
      {"", 0, "ab", "ab", 3, "ab", 3},
      {"", 0, "\xC3\xA9", "\xC3\xA9", 3, "\xC3\xA9", 3},
      {"", 0, "\x80", "\x80", 2, "\x80", 2},
      {"", 9, kNull, "", 1, "", 11},
      {"", 9, "", "", 1, "", 11},
      {"", 9, "ab", "ab", 3, "ab", 11},
      {"", 9, "\xC3\xA9", "\xC3\xA9", 3, "\xC3\xA9", 11},
      {"", 9, "\x80", "\x80", 2, "\x80", 11},
      {"ab", 0, kNull, "ab", 3, "ab", 4},
      {"ab", 0, "", "ab", 3, "ab", 4},
      {"ab", 0, "ab", "abab", 5, "abab", 5},
      {"ab", 0, "\xC3\xA9", "ab\xC3\xA9", 5, "ab\xC3\xA9", 5},
      {"ab", 0, "\x80", "ab\x80", 4, "ab\x80", 4},
      {"ab", 9, kNull, "ab", 3, "ab", 11},
      {"ab", 9, "", "ab", 3, "ab", 11},
      {"ab", 9, "ab", "abab", 5, "abab", 11},
      {"ab", 9, "\xC3\xA9", "ab\xC3\xA9", 5, "ab\xC3\xA9", 11},
      {"ab", 9, "\x80", "ab\x80", 4, "ab\x80", 11},
      {"\xC3\xA9", 0, kNull, "\xC3\xA9", 3, "\xC3\xA9", 4},
      {"\xC3\xA9", 0, "", "\xC3\xA9", 3, "\xC3\xA9", 4},
      {"\xC3\xA9", 0, "ab", "\xC3\xA9""ab", 5, "\xC3\xA9""ab", 5},
      {"\xC3\xA9", 0, "\xC3\xA9", "\xC3\xA9\xC3\xA9", 5, "\xC3\xA9\xC3\xA9", 5},
      {"\xC3\xA9", 0, "\x80", "\xC3\xA9\x80", 4, "\xC3\xA9\x80", 4},
      {"\xC3\xA9", 9, kNull, "\xC3\xA9", 3, "\xC3\xA9", 11},
      {"\xC3\xA9", 9, "", "\xC3\xA9", 3, "\xC3\xA9", 11},
      {"\xC3\xA9", 9, "ab", "\xC3\xA9""ab", 5, "\xC3\xA9""ab", 11},
      {"\xC3\xA9", 9, "\xC3\xA9", "\xC3\xA9\xC3\xA9", 5, "\xC3\xA9\xC3\xA9", 11},
      {"\xC3\xA9", 9, "\x80", "\xC3\xA9\x80", 4, "\xC3\xA9\x80", 11},
      {"\x80", 0, kNull, "\x80", 2, "\x80", 3},
      {"\x80", 0, "", "\x80", 2, "\x80", 3},
      {"\x80", 0, "ab", "\x80""ab", 4, "\x80""ab", 4},
      {"\x80", 0, "\xC3\xA9", "\x80\xC3\xA9", 4, "\x80\xC3\xA9", 4},
      {"\x80", 0, "\x80", "\x80\x80", 3, "\x80\x80", 3},
      {"\x80", 9, kNull, "\x80", 2, "\x80", 11},
      {"\x80", 9, "", "\x80", 2, "\x80", 11},
      {"\x80", 9, "ab", "\x80""ab", 4, "\x80""ab", 11},
      {"\x80", 9, "\xC3\xA9", "\x80\xC3\xA9", 4, "\x80\xC3\xA9", 11},
      {"\x80", 9, "\x80", "\x80\x80", 3, "\x80\x80", 11},
  };
  for (const Case& c : cases) {
    TStr x = c.a != nullptr ? TStr(c.a) : TStr();
    if (c.room > 0) x.buffer(c.room);
    const TStr y = c.b != nullptr ? TStr(c.b) : TStr();
    const TStr z = x + y;
    TStr w = x;
    w.buffer(c.room);
    w += c.b;
    const auto* zs = static_cast<const str_t*>(z.handle());
    const auto* ws = static_cast<const str_t*>(w.handle());
    const std::string where = show(c.a) + " room " + std::to_string(c.room) + " + " + show(c.b);
    EXPECT_EQ(show(zs), show(c.plus)) << where;
    EXPECT_EQ(zs->capacity, c.plusCapacity) << where;
    EXPECT_EQ(show(ws), show(c.appended)) << where;
    EXPECT_EQ(ws->capacity, c.appendedCapacity) << where;
  }
}

// Every lead byte announces its length by the mask rule; a walk over the lead and
// five ASCII bytes hops over n - 1 of them, so it counts 7 - n characters.
TEST(StrCapacity, LeadByteRuleForEveryByte) {
  for (int b = 1; b < 256; ++b) {
    const int n = (b & 0xFC) == 0xFC ? 6 : (b & 0xF8) == 0xF8 ? 5 : (b & 0xF0) == 0xF0 ? 4
                : (b & 0xE0) == 0xE0 ? 3 : (b & 0xC0) == 0xC0 ? 2 : 1;
    const char text[] = {static_cast<char>(b), 'x', 'x', 'x', 'x', 'x', 0};
    Raw s(text);
    EXPECT_EQ(str_utf8_char_count(s), 7 - n) << "lead " << b;
    EXPECT_EQ(str_len(s), 6) << "lead " << b;
  }
}

// Longer texts, where a one-byte pattern is replaced eight bytes at a time:
// every position within an eight-byte block, bytes of 0x80 and more next to the
// pattern, and patterns whose bytes have the top bit set. The text is what a
// plain left-to-right replacement gives; the capacity is one above it when text
// follows the last occurrence (the push of the rest), else exact.
TEST(StrCapacity, ReplaceInLongTexts) {
  struct Case { std::string what, with; };
  const Case cases[] = {{"-", "+"}, {"-", ""}, {"-", "=>"}, {"\xFF", "\x80"}, {"\x80", "-"}, {"ab", "x"}, {"ab", ""}};
  const std::string pieces[] = {"lorem", "\xC3\xA9", "\x80\xFF", "-", "ab", "a", "\xFF\xFF\xFF", "--", "x"};
  for (int seed = 0; seed < 60; ++seed) {
    std::string text;
    for (int i = 0; i < 10 + seed; ++i) text += pieces[(i * 7 + seed * 3 + i * i) % 9];
    for (const Case& c : cases) {
      std::string expected;
      size_t pos = 0, last = 0;
      for (size_t at; (at = text.find(c.what, pos)) != std::string::npos; pos = at + c.what.size()) {
        expected += text.substr(pos, at - pos) + c.with;
        last = at + c.what.size();
      }
      expected += text.substr(pos);
      const bool restAfter = last < text.size();
      Raw s(text.c_str()), what(text.empty() ? kNull : c.what.c_str()), with(c.with.c_str());
      str_replace(s, what, with);
      const std::string where = show(text.c_str()) + " " + show(c.what.c_str()) + " -> " + show(c.with.c_str());
      EXPECT_EQ(show(s), show(expected.c_str())) << where;
      EXPECT_EQ(s->capacity, static_cast<int32_t>(expected.size()) + (restAfter ? 2 : 1)) << where;
    }
  }
}

// Searches whose pattern's first byte occurs often before (or instead of) the
// match, with multi-byte and stray bytes around: the byte offset is that of the
// first occurrence at or after the character index.
TEST(StrCapacity, FindTheFirstOccurrenceAmongManyCandidates) {
  const std::string fillers[] = {"n", "ne", "nee", "needl", "\xC3\xA9", "\x80", "x"};
  const char* patterns[] = {"needle", "n", "\xC3\xA9n", "\x80\x80", "zz"};
  for (int seed = 0; seed < 40; ++seed) {
    std::string text;
    for (int i = 0; i < 5 + seed; ++i) text += fillers[(i * 5 + seed + i * i) % 7];
    if (seed % 3 == 0) text += "needle";
    text += fillers[seed % 7];
    Raw s(text.c_str());
    for (const char* pattern : patterns) {
      for (int32_t from : {0, 3, 17}) {
        // The byte offset of character `from`, walking by lead byte as the search does.
        size_t start = 0;
        int32_t k = 0;
        for (; k < from && start < text.size(); ++k) {
          const auto b = static_cast<unsigned char>(text[start]);
          const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
          start = std::min(start + n, text.size());
        }
        const size_t at = k < from ? std::string::npos : text.find(pattern, start);
        const int32_t expected = at == std::string::npos ? -1 : static_cast<int32_t>(at);
        EXPECT_EQ(str_utf8_find(s, pattern, from, 1), expected) << show(text.c_str()) << " " << show(pattern) << " from " << from;
      }
    }
  }
}
