// TStr's encoded views: their contents, the single cache slot, and exactly which
// members drop the cached view and which keep it.
#include <gtest/gtest.h>
#include <zelkutil/TStr.h>
#include <zelkutil/zelkutil.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "str_helpers.h"

namespace {

using test::bytes;

using Op = std::function<void(TStr&)>;
struct CacheCase {
  const char* name;
  Op op;
};

// "abc" with a UTF-8 view, then 'X' written through buffer(), which keeps the
// view: the view still reads "abc" while the text is "Xbc". After a member that
// keeps the view, toUtf8() returns the same stale pointer; after one that drops
// it, a fresh view of the current text.
class TStrCache : public testing::Test {
 protected:
  const char* makeStale(TStr& s) {
    s.setUtf8("abc");
    const char* view = s.toUtf8();
    s.buffer(0)[0] = 'X';
    EXPECT_STREQ(s.toUtf8(), "abc");
    EXPECT_EQ(bytes(s), "Xbc");
    return view;
  }
};

}  // namespace

TEST_F(TStrCache, MembersThatDropTheView) {
  const char16_t u16[] = {u'u', u'v'};
  const char32_t u32[] = {U'w'};
  const std::vector<CacheCase> cases = {
      {"cat", [](TStr& s) { s.cat(TStr("d")); }},
      {"+= TStr", [](TStr& s) { s += TStr("d"); }},
      {"+= text", [](TStr& s) { s += "d"; }},
      {"+= char", [](TStr& s) { s += 'd'; }},
      {"+= code point", [](TStr& s) { s += char32_t(0xE9); }},
      {"+= empty text", [](TStr& s) { s += ""; }},
      {"clear", [](TStr& s) { s.clear(); }},
      {"truncate", [](TStr& s) { s.truncate(1); }},
      {"replace", [](TStr& s) { s.replace(TStr("b"), TStr("y")); }},
      {"replaceAll", [](TStr& s) { s.replaceAll(TStr("b"), TStr("-")); }},
      {"push", [](TStr& s) { s.push(TStr("d"), TStr("/")); }},
      {"unshift", [](TStr& s) { s.unshift(TStr("d"), TStr("/")); }},
      {"pop", [](TStr& s) { s.pop(TStr("b")); }},
      {"popString", [](TStr& s) { s.popString(TStr("b")); }},
      {"shift", [](TStr& s) { s.shift(TStr("b")); }},
      {"shiftString", [](TStr& s) { s.shiftString(TStr("b")); }},
      {"setAscii", [](TStr& s) { s.setAscii("pq"); }},
      {"setUtf8", [](TStr& s) { s.setUtf8("pq"); }},
      {"setUtf16", [&](TStr& s) { s.setUtf16(u16, 4); }},
      {"setUtf16LE", [&](TStr& s) { s.setUtf16LE(u16, 4); }},
      {"setUtf16BE", [&](TStr& s) { s.setUtf16BE(u16, 4); }},
      {"setUtf32", [&](TStr& s) { s.setUtf32(u32, 4); }},
      {"clearCachedEncoding", [](TStr& s) { s.clearCachedEncoding(); }},
      {"copy assignment", [](TStr& s) { s = TStr("pq"); }},
      {"move assignment", [](TStr& s) {
         TStr other("pq");
         s = std::move(other);
       }},
      {"another encoding", [](TStr& s) { s.toUtf16LE(); }},
      {"latin1", [](TStr& s) { s.latin1(); }},
      {"const char*", [](TStr& s) { (void)static_cast<const char*>(s); }},
      {"invalid encoding", [](TStr& s) { EXPECT_EQ(s.asEncoding(6), nullptr); }},
  };
  for (const auto& c : cases) {
    TStr s;
    makeStale(s);
    c.op(s);
    const std::string now = bytes(s);
    EXPECT_NE(now, "abc") << c.name;
    EXPECT_EQ(std::string(s.toUtf8()), now) << c.name;
  }
}

TEST_F(TStrCache, MembersThatKeepTheView) {
  int span = 0;
  int32_t size = 8;
  char out[8];
  const std::vector<CacheCase> cases = {
      {"same encoding", [](TStr& s) { s.asEncoding(STR_UTF8); }},
      {"buffer", [](TStr& s) { s.buffer(20); }},
      {"length", [](TStr& s) { (void)s.length(); }},
      {"utf8CharCount", [](TStr& s) { (void)s.utf8CharCount(); }},
      {"isEmpty isNull bool", [](TStr& s) { (void)(s.isEmpty() || s.isNull() || bool(s)); }},
      {"at", [](TStr& s) { (void)s[1]; }},
      {"hash", [](TStr& s) { (void)hash(s); }},
      {"compare", [](TStr& s) { (void)(s == "Xbc" || s < TStr("z")); }},
      {"find", [](TStr& s) { (void)s.find("b"); }},
      {"findSpan", [&](TStr& s) { (void)s.findSpan(TStr("X"), TStr("c"), &span); }},
      {"mid left right", [](TStr& s) { (void)(s.mid(1, 1) + s.left(1) + s.right(1)); }},
      {"upper lower", [](TStr& s) { (void)(s.upper() + s.lower()); }},
      {"whitespace", [](TStr& s) { (void)(s.stripWhiteSpace() + s.simplifyWhiteSpace()); }},
      {"collapse expand", [](TStr& s) { (void)(s.collapse(TStr("b")) + s.expand()); }},
      {"arg", [](TStr& s) { (void)s.arg(1); }},
      {"operator+", [](TStr& s) { (void)(s + "d"); }},
      {"numbers", [](TStr& s) { (void)(s.toInt() + s.toDouble()); }},
      {"get and cstr", [&](TStr& s) { (void)(s.get(out, 8, STR_UTF16LE) + s.cstr(out, &size)); }},
      {"alloc", [](TStr& s) { memory_free(s.utf16le_alloc()); }},
      {"copied", [](TStr& s) { const TStr copy(s); }},
      {"assigned from", [](TStr& s) {
         TStr other;
         other = s;
       }},
  };
  for (const auto& c : cases) {
    TStr s;
    const char* view = makeStale(s);
    c.op(s);
    EXPECT_EQ(s.toUtf8(), view) << c.name;
    EXPECT_STREQ(view, "abc") << c.name;
  }
}

TEST_F(TStrCache, OneSlotOnly) {
  const TStr s("abc");
  const int32_t bare = memory_allocated();
  s.toUtf16LE();
  const int32_t utf16Only = memory_allocated() - bare;
  s.clearCachedEncoding();
  EXPECT_EQ(memory_allocated(), bare);

  const char* u8 = s.toUtf8();
  EXPECT_EQ(s.toUtf8(), u8);
  EXPECT_GT(memory_allocated(), bare);
  const char16_t* u16 = s.toUtf16LE();
  EXPECT_EQ(std::u16string(u16), u"abc");
  EXPECT_EQ(memory_allocated() - bare, utf16Only);  // the UTF-8 block is gone
  EXPECT_EQ(s.toUtf16LE(), u16);
}

TEST(TStrViews, Contents) {
  EXPECT_STREQ(TStr("h\xC3\xA9llo").latin1(), "h?llo");
  EXPECT_STREQ(static_cast<const char*>(TStr("h\xC3\xA9llo")), "h?llo");
  EXPECT_STREQ(TStr("h\xC3\xA9").toUtf8(), "h\xC3\xA9");

  const TStr smiley(char32_t(0x1F600));
  const char16_t* le = smiley.toUtf16LE();
  EXPECT_EQ(le[0], 0xD83D);
  EXPECT_EQ(le[1], 0xDE00);
  EXPECT_EQ(le[2], 0);
  const TStr a("A");
  const char16_t* be = a.toUtf16BE();  // owned by a, valid while a lives unchanged
  EXPECT_EQ(be[0], 0x4100);
  EXPECT_EQ(be[1], 0);
  EXPECT_EQ(std::u16string(a.toUtf16()), u"\xFEFF" u"A");
  const TStr ab("ab");
  EXPECT_EQ(std::u32string(static_cast<const char32_t*>(ab.asEncoding(STR_UTF32))), U"ab");
}

TEST(TStrViews, NullEmptyInvalidAndUndecodable) {
  // Null and empty strings give an empty text in every encoding; UTF-16 with
  // its mark. A string without handle and an invalid encoding give null.
  const auto blank = [](const TStr& s, const char* name) {
    EXPECT_STREQ(s.latin1(), "") << name;
    EXPECT_STREQ(s.toUtf8(), "") << name;
    EXPECT_EQ(std::u16string(s.toUtf16LE()), u"") << name;
    EXPECT_EQ(std::u16string(s.toUtf16()), u"\xFEFF") << name;
    EXPECT_EQ(std::u32string(static_cast<const char32_t*>(s.asEncoding(STR_UTF32))), U"") << name;
    EXPECT_EQ(s.asEncoding(-1), nullptr) << name;
    EXPECT_EQ(s.asEncoding(6), nullptr) << name;
  };
  blank(TStr(), "null");
  blank(TStr(""), "empty");
  EXPECT_EQ(TStr::null.toUtf16LE(), nullptr);
  EXPECT_EQ(static_cast<const char*>(TStr::null), nullptr);

  // A text that ends in a cut-off sequence cannot be converted whole; its view
  // is still terminated inside the block in every encoding.
  const TStr cut("a\xE2");
  const std::u16string u16(cut.toUtf16LE());
  EXPECT_LE(u16.size(), 1u);
  const std::u32string u32(static_cast<const char32_t*>(cut.asEncoding(STR_UTF32)));
  EXPECT_LE(u32.size(), 1u);
  const std::u16string marked(cut.toUtf16());
  ASSERT_FALSE(marked.empty());
  EXPECT_EQ(marked[0], 0xFEFF);
  // A code point that UTF-16 cannot carry stops the conversion; the part before
  // it stays terminated.
  const TStr surrogate("x\xED\xA0\x80");
  EXPECT_LE(std::u16string(surrogate.toUtf16LE()).size(), 1u);
}
