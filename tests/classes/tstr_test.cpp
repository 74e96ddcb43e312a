// TStr: null and empty strings, strings without handle, constructors, operators,
// the forwarding members and the free hash functions. The encoded-view cache has
// its own file (tstr_cache_test.cpp).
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

bool hasHandle(const TStr& s) { return s.handle() != nullptr; }

}  // namespace

// ---- null, empty and handle-less -------------------------------------------------

TEST(TStrNull, DefaultIsNullAndEmptyTextIsEmptyOnly) {
  const TStr def, empty("");
  EXPECT_TRUE(def.isNull());
  EXPECT_TRUE(def.isEmpty());
  EXPECT_FALSE(def);
  EXPECT_TRUE(hasHandle(def));
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty);
  EXPECT_TRUE(TStr("x"));

  EXPECT_TRUE(def == TStr());
  EXPECT_TRUE(def != empty);
  EXPECT_TRUE(def != "");
  EXPECT_TRUE(def < empty);
  EXPECT_TRUE(def < "");
  EXPECT_TRUE(empty == "");
  EXPECT_TRUE("" == empty);
  EXPECT_TRUE("" != def);
  EXPECT_TRUE(TStr(static_cast<const char*>(nullptr)).isNull());
}

TEST(TStrNull, CopiesOfNullStrings) {
  const TStr def;
  const TStr copyOfDefault(def);
  EXPECT_FALSE(copyOfDefault.isNull());
  EXPECT_TRUE(copyOfDefault.isEmpty());

  const TStr copyOfNull(TStr::null);
  EXPECT_EQ(copyOfNull.handle(), nullptr);
  EXPECT_EQ(copyOfNull.length(), 0);
  EXPECT_TRUE(copyOfNull.isNull());

  TStr assigned("x");
  assigned = TStr::null;
  EXPECT_EQ(assigned.handle(), nullptr);
  EXPECT_EQ(TStr::null.handle(), nullptr);
}

// A string without handle answers every read exactly as a null-state string
// does, except that its views are null pointers.
TEST(TStrNull, WithoutHandleReadsAsNullString) {
  const TStr none(TStr::null), null;
  const TStr x("x"), pct("%1");
  using Read = std::function<std::string(const TStr&)>;
  const std::vector<std::pair<const char*, Read>> reads = {
      {"length", [](const TStr& s) { return std::to_string(s.length()); }},
      {"chars", [](const TStr& s) { return std::to_string(s.utf8CharCount()); }},
      {"empty", [](const TStr& s) { return std::to_string(s.isEmpty()); }},
      {"bool", [](const TStr& s) { return std::to_string(bool(s)); }},
      {"at", [](const TStr& s) { return std::to_string(s[0]); }},
      {"hash", [](const TStr& s) { return std::to_string(s.hash()); }},
      {"== null", [&](const TStr& s) { return std::to_string(s == null); }},
      {"< x", [&](const TStr& s) { return std::to_string(s < x); }},
      {"== \"\"", [](const TStr& s) { return std::to_string(s == ""); }},
      {"find", [&](const TStr& s) { return std::to_string(s.find(x)); }},
      {"find char", [](const TStr& s) { return std::to_string(s.find('x')); }},
      {"mid", [](const TStr& s) { return std::to_string(hasHandle(s.mid(0))); }},
      {"upper", [](const TStr& s) { return std::to_string(s.upper().isNull()); }},
      {"toInt", [](const TStr& s) {
         bool ok = true;
         return std::to_string(s.toInt(&ok)) + std::to_string(ok);
       }},
      {"as value", [&](const TStr& s) { return bytes(pct.arg(s)); }},
      {"get", [](const TStr& s) {
         char out[4] = {'#', '#', '#', 0};
         return std::to_string(s.get(out, sizeof out, STR_UTF8)) + out;
       }},
  };
  for (const auto& [name, read] : reads) EXPECT_EQ(read(none), read(null)) << name;
  EXPECT_EQ(none.toUtf8(), nullptr);
  EXPECT_EQ(none.latin1(), nullptr);
}

TEST(TStrNull, ModifyingMemberGivesAHandle) {
  using Edit = std::function<void(TStr&)>;
  const std::vector<std::pair<const char*, Edit>> edits = {
      {"+=", [](TStr& s) { s += "ab"; }},
      {"cat", [](TStr& s) { s.cat(TStr("ab")); }},
      {"push", [](TStr& s) { s.push(TStr("ab"), TStr("/")); }},
      {"setUtf8", [](TStr& s) { s.setUtf8("ab"); }},
      {"setAscii", [](TStr& s) { s.setAscii("ab"); }},
  };
  for (const auto& [name, edit] : edits) {
    TStr s(TStr::null);
    edit(s);
    EXPECT_TRUE(hasHandle(s)) << name;
    EXPECT_EQ(bytes(s), "ab") << name;
  }
  TStr b(TStr::null);
  EXPECT_NE(b.buffer(3), nullptr);
  EXPECT_TRUE(hasHandle(b));

  TStr c(TStr::null);  // clear() leaves an already null string as it is
  c.clear();
  EXPECT_EQ(c.handle(), nullptr);
}

// ---- construction ---------------------------------------------------------------------

TEST(TStrConstruct, FromEachEncoding) {
  const char16_t bomLE[] = {0xFEFF, u'A', u'B', 0};  // bytes FF FE 41 00 42 00 00 00
  const char16_t plain16[] = {u'A', u'B', 0};
  const char32_t text32[] = {U'a', U'b', U'c', 0};
  const char16_t pair[] = {0xD83D, 0xDE00, 0};
  const struct {
    const char* name;
    TStr s;
    std::string want;
  } cases[] = {
      {"code point 1F600", TStr(char32_t(0x1F600)), "\xF0\x9F\x98\x80"},
      {"UTF-16 with mark", TStr(bomLE), "AB"},
      {"UTF-16 without mark", TStr(plain16), "AB"},
      {"UTF-16 pair", TStr(pair), "\xF0\x9F\x98\x80"},
      {"UTF-16 counted", TStr(plain16, 1), "A"},
      {"UTF-32", TStr(text32), "abc"},
      {"UTF-32 counted", TStr(text32, 2), "ab"},
      {"char", TStr('A'), "A"},
      {"char 0xE9", TStr(char(0xE9)), "?"},
      {"UTF-8 bytes kept", TStr("h\xC3\xA9"), "h\xC3\xA9"},
      {"bytes as ASCII", TStr("h\xC3\xA9", 3, STR_ASCII), "h??"},
      {"UCS-2", TStr::fromUcs2(plain16), "AB"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes(c.s), c.want) << c.name;

  const unsigned char loneLow[] = {0x00, 0xDC};
  EXPECT_TRUE(TStr(loneLow, 2, STR_UTF16LE).isNull());
  EXPECT_TRUE(TStr("abc", 3, 6).isNull());
  EXPECT_TRUE(TStr(static_cast<const char16_t*>(nullptr)).isNull());
  EXPECT_TRUE(TStr(static_cast<const char32_t*>(nullptr)).isNull());
  EXPECT_TRUE(TStr::fromUcs2(nullptr).isNull());
}

TEST(TStrConstruct, AdoptsHandleAndMoves) {
  TStr adopted(static_cast<void*>(str_from_utf8("own")));  // freed by the TStr
  EXPECT_EQ(bytes(adopted), "own");
  EXPECT_EQ(TStr(static_cast<void*>(nullptr)).handle(), nullptr);

  void* h = adopted.handle();
  const char* view = adopted.toUtf8();
  TStr moved(std::move(adopted));
  EXPECT_EQ(moved.handle(), h);
  EXPECT_EQ(moved.toUtf8(), view);  // the view moved along
  EXPECT_EQ(adopted.handle(), nullptr);
  EXPECT_TRUE(adopted.isNull());

  TStr target("old");
  target = std::move(moved);
  EXPECT_EQ(bytes(target), "own");
  EXPECT_EQ(moved.handle(), nullptr);
}

// ---- operators ---------------------------------------------------------------------------

TEST(TStrOperators, PlusAndPlusAssign) {
  const TStr a("A");
  const struct {
    const char* name;
    TStr got;
    std::string want;
  } cases[] = {
      {"+ 'B'", a + 'B', "AB"},
      {"+ 0xE9 gives ?", a + char(0xE9), "A?"},
      {"+ '\\0'", a + '\0', "A"},
      {"+ text", a + "bc", "Abc"},
      {"+ TStr", a + TStr("z"), "Az"},
      {"+ null", a + TStr::null, "A"},
      {"+ code point", a + char32_t(0xE9), "A\xC3\xA9"},
      {"text +", "x" + a, "xA"},
      {"char +", 'x' + a, "xA"},
      {"null + null", TStr() + TStr(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes(c.got), c.want) << c.name;
  EXPECT_FALSE((TStr() + TStr()).isNull());
  EXPECT_FALSE((TStr::null + TStr::null).isNull());
  EXPECT_FALSE((TStr::null + "").isNull());

  TStr b("A");
  b += 'B';
  EXPECT_EQ(bytes(b), "AB");
  TStr e("A");
  e += char(0xE9);  // the byte itself
  EXPECT_EQ(bytes(e), "A\xE9");
  TStr t("A");
  (t += "b") += char32_t(0x20AC);
  EXPECT_EQ(bytes(t), "Ab\xE2\x82\xAC");
  EXPECT_EQ(t.cat(TStr("c")), 6);
}

TEST(TStrOperators, OrderAndIndexing) {
  const TStr b("b");
  EXPECT_TRUE(b > "a");
  EXPECT_TRUE(b >= "b");
  EXPECT_TRUE(b <= "b");
  EXPECT_TRUE(b < "c");
  EXPECT_TRUE("a" < b);
  EXPECT_TRUE("c" > b);
  EXPECT_TRUE("b" <= b && "b" >= b);
  EXPECT_TRUE(TStr("ab") < TStr("b"));
  EXPECT_TRUE(TStr("b") >= TStr("ab"));
  EXPECT_TRUE(TStr::null < TStr(""));

  const TStr h("h\xC3\xA9llo");
  EXPECT_EQ(h[0], 0x68u);
  EXPECT_EQ(h[1], 0xFFFFFFC3u);
  EXPECT_EQ(h.at(2), 0x6Cu);
  EXPECT_EQ(h[5], 0u);
  EXPECT_EQ(h[-1], 0u);
}

TEST(TStrOperators, SelfAssignmentAndSelfArguments) {
  TStr s("abc");
  const TStr& alias = s;
  s = alias;
  EXPECT_EQ(bytes(s), "abc");

  s += s;
  EXPECT_EQ(bytes(s), "abcabc");
  s.push(s, TStr("/"));
  EXPECT_EQ(bytes(s), "abcabc/abcabc");
  TStr r("a-b");
  r.replace(r, TStr("x"));
  EXPECT_EQ(bytes(r), "x");
  TStr u("ab");
  u.unshift(u, TStr("/"));
  EXPECT_EQ(bytes(u), "ab/ab");
  TStr t("a,b");
  EXPECT_EQ(bytes(t.pop(t)), "") << "every byte is a separator";
  EXPECT_EQ(bytes(t), "");
  TStr n;
  n += n;
  EXPECT_TRUE(n.isNull());
}

// ---- forwarding members --------------------------------------------------------------------

TEST(TStrMembers, Search) {
  const TStr s("a,b"), e("\xC3\xA9,b"), mixed("xAbC");
  EXPECT_EQ(s.find(TStr("b")), 2);
  EXPECT_EQ(e.find("b"), 3);
  EXPECT_EQ(e.indexOf(','), 2);
  EXPECT_EQ(s.find("b", 3), -1);
  EXPECT_EQ(s.find("b", -1), -1);
  EXPECT_EQ(mixed.find("abc"), -1);
  EXPECT_EQ(mixed.find("abc", 0, false), 1);
  EXPECT_EQ(mixed.indexOf(TStr("C"), 2), 3);
  EXPECT_EQ(mixed.indexOf("b", 0, false), 2);

  int span = 0;
  EXPECT_EQ(TStr("a}b!{c}").findSpan(TStr("!{"), TStr("}"), &span), 3);
  EXPECT_EQ(span, 3);
  EXPECT_EQ(TStr("!{41}").findSpan(TStr("!{"), TStr("}")), 0);
}

TEST(TStrMembers, PiecesAndCopies) {
  const TStr h("h\xC3\xA9llo");
  EXPECT_EQ(bytes(h.mid(1, 2)), "\xC3\xA9");
  EXPECT_EQ(bytes(h.mid(1)), "\xC3\xA9llo");
  EXPECT_EQ(h.mid(9).handle(), nullptr);
  EXPECT_EQ(bytes(h.left(2)), "h\xC3\xA9");
  EXPECT_EQ(bytes(h.right(3)), "llo");

  const TStr mixed(" Stra\xC3\x9F" "e\t");
  EXPECT_EQ(bytes(mixed.upper()), " STRA\xC3\x9F" "E\t");
  EXPECT_EQ(bytes(mixed.lower()), " stra\xC3\x9F" "e\t");
  EXPECT_EQ(bytes(mixed.stripWhiteSpace()), "Stra\xC3\x9F" "e");
  EXPECT_EQ(bytes(TStr("  a\t\nb ").simplifyWhiteSpace()), "a b");
  EXPECT_EQ(bytes(mixed), " Stra\xC3\x9F" "e\t");  // the original is unchanged

  EXPECT_EQ(bytes(TStr("x!{41}y!{42}").expand()), "xAyB");
  const TStr list("a,b;c");
  const TStr collapsed = list.collapse(TStr(",;"));
  EXPECT_EQ(collapsed.find(","), -1);
  EXPECT_EQ(collapsed.find(";"), -1);
  EXPECT_EQ(bytes(collapsed.expand()), "a,b;c");
  EXPECT_EQ(bytes(list), "a,b;c");
}

TEST(TStrMembers, EditingInPlace) {
  TStr s("a-b-c");
  s.replace(TStr("-"), TStr("+"));
  EXPECT_EQ(bytes(s), "a+b+c");
  s.truncate(3);
  EXPECT_EQ(bytes(s), "a+b");
  s.truncate(10);
  EXPECT_EQ(bytes(s), "a+b");

  TStr all(",a,,b,");
  TStr& same = all.replaceAll(TStr(","), TStr(";"));
  EXPECT_EQ(&same, &all);
  EXPECT_EQ(bytes(all), "a;b");

  TStr list;
  const TStr slash("/");
  list.push(TStr("a"), slash);
  list.push(TStr("b"), slash);
  list.push(TStr("/c"), slash);
  EXPECT_EQ(bytes(list), "a/b/c");
  list.unshift(TStr("x/"), slash);
  EXPECT_EQ(bytes(list), "x/a/b/c");
  EXPECT_EQ(bytes(list.popString(slash)), "c");
  EXPECT_EQ(bytes(list.shiftString(slash)), "x");
  EXPECT_EQ(bytes(list), "a/b");

  TStr tokens("a,,b");
  EXPECT_EQ(bytes(tokens.pop(TStr(","))), "b");
  EXPECT_EQ(bytes(tokens), "a");
  EXPECT_EQ(bytes(tokens.pop(TStr(","))), "a");
  EXPECT_TRUE(tokens.isNull());
  TStr front("a;;b");
  EXPECT_EQ(bytes(front.shift(TStr(";"))), "a");
  EXPECT_EQ(bytes(front), "b");

  s.clear();
  EXPECT_TRUE(s.isNull());
  EXPECT_TRUE(hasHandle(s));
}

TEST(TStrMembers, Placeholders) {
  const TStr tmpl("a%2b%1c");
  const TStr once = tmpl.arg(TStr("X"));
  EXPECT_EQ(bytes(once), "a%2bXc");
  EXPECT_EQ(bytes(once.arg(TStr("Y"))), "aYbXc");
  EXPECT_EQ(bytes(tmpl), "a%2b%1c");

  const TStr box("[%1]");
  const struct {
    const char* name;
    TStr got;
    std::string want;
  } cases[] = {
      {"int defaults", box.arg(42), "[42]"},
      {"int width 5 fill 0", box.arg(42, 5, 10, '0'), "[00042]"},
      {"int width -5 fill \\0", box.arg(42, -5, 10, '\0'), "[42   ]"},
      {"int base 16", box.arg(255, 0, 16), "[ff]"},
      {"char", box.arg('c', 3), "[  c]"},
      {"char 0xE9", box.arg(char(0xE9)), "[?]"},
      {"double defaults", box.arg(0.5), "[0.5]"},
      {"double f 2", box.arg(3.14159, 0, 'f', 2), "[3.14]"},
      {"float e 1", box.arg(1500.0f, 0, 'e', 1), "[1.5e+03]"},
      {"no placeholder", TStr("100%").arg(1), "100%"},
      {"chain", TStr("%1+%2=%3").arg(1).arg(2).arg(3), "1+2=3"},
  };
  for (const auto& c : cases) EXPECT_EQ(bytes(c.got), c.want) << c.name;
}

TEST(TStrMembers, Numbers) {
  const struct {
    const char* text;
    int base;
    int want;
    bool ok;
  } ints[] = {
      {" 42 ", 10, 42, true},        {"42x", 10, 0, false},
      {"-", 10, 0, false},           {"2147483648", 10, 0, false},
      {"-2147483648", 10, INT32_MIN, true}, {"FF", 16, 255, true},
      {"g", 16, 0, false},           {"", 10, 0, false},
  };
  for (const auto& c : ints) {
    bool ok = !c.ok;
    EXPECT_EQ(TStr(c.text).toInt(&ok, c.base), c.want) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
    ok = !c.ok;
    EXPECT_EQ(TStr(c.text).toLong(&ok, c.base), c.want) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  EXPECT_EQ(TStr("17").toInt(), 17);

  bool ok = false;
  EXPECT_DOUBLE_EQ(TStr("1.5").toDouble(&ok), 1.5);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(TStr("1.5 ").toDouble(&ok), 1.5);
  EXPECT_FALSE(ok);
  EXPECT_FLOAT_EQ(TStr("2.25").toFloat(&ok), 2.25f);
  EXPECT_TRUE(ok);
  EXPECT_EQ(TStr().toDouble(&ok), 0.0);
  EXPECT_FALSE(ok);

  EXPECT_EQ(bytes(TStr::number(-1, 16)), "-1");
  EXPECT_EQ(bytes(TStr::number(255, 16)), "ff");
  EXPECT_EQ(bytes(TStr::number(255, 1)), "255");
  EXPECT_EQ(bytes(TStr::number(INT32_MIN)), "-2147483648");
  EXPECT_EQ(bytes(TStr::number(0.1)), "0.1");
  EXPECT_EQ(bytes(TStr::number(2.0 / 3.0)), "0.666667");
  EXPECT_EQ(bytes(TStr::number(3.14159, 'f', 2)), "3.14");
  EXPECT_EQ(bytes(TStr::number(3.14159, 'x', 2)), "3.14");
}

TEST(TStrMembers, SettingText) {
  TStr s("hello");
  EXPECT_EQ(&s.setAscii("caf\xC3\xA9"), &s);
  EXPECT_EQ(bytes(s), "caf??");
  s.setAscii("abcdef", 3);
  EXPECT_EQ(bytes(s), "abc");
  EXPECT_TRUE(s.setUtf8("h\xC3\xA9"));
  EXPECT_EQ(bytes(s), "h\xC3\xA9");

  const char16_t le[] = {u'h', 0xE9, 0};
  EXPECT_TRUE(s.setUtf16LE(le, 4));
  EXPECT_EQ(bytes(s), "h\xC3\xA9");
  const char16_t be[] = {0x6800, 0x6900};  // "hi" big-endian on this machine
  EXPECT_TRUE(s.setUtf16BE(be, 4));
  EXPECT_EQ(bytes(s), "hi");
  const char16_t marked[] = {0xFEFF, u'O', u'K'};
  EXPECT_TRUE(s.setUtf16(marked, 6));
  EXPECT_EQ(bytes(s), "OK");
  const char32_t wide[] = {U'x', 0x1F600};
  EXPECT_TRUE(s.setUtf32(wide, 8));
  EXPECT_EQ(bytes(s), "x\xF0\x9F\x98\x80");
  const char16_t lone[] = {0xDC00};
  EXPECT_TRUE(s.setUtf16LE(lone, 2));
  EXPECT_TRUE(s.isNull());
}

TEST(TStrMembers, ReadingOut) {
  const TStr abc("abc");
  char out[8];
  std::memset(out, '#', sizeof out);
  EXPECT_FALSE(abc.utf8(out, 3));
  EXPECT_EQ(out[0], '#');  // nothing written
  EXPECT_TRUE(abc.ascii(out, 5));
  EXPECT_STREQ(out, "abc");

  char16_t u16[6] = {};
  EXPECT_TRUE(abc.utf16le(u16, sizeof u16));
  EXPECT_EQ(std::u16string(u16), u"abc");
  EXPECT_TRUE(abc.utf16(u16, sizeof u16));
  EXPECT_EQ(u16[0], 0xFEFF);
  EXPECT_EQ(std::u16string(u16 + 1), u"abc");
  EXPECT_TRUE(abc.utf16be(u16, sizeof u16));
  EXPECT_EQ(u16[0], 0x6100);
  char32_t u32[5] = {};
  EXPECT_TRUE(abc.utf32(u32, sizeof u32));
  EXPECT_EQ(std::u32string(u32), U"abc");
  EXPECT_FALSE(abc.get(out, sizeof out, 6));

  int32_t size = 4;
  EXPECT_EQ(abc.cstr(out, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(abc.cstr(out, &size), 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(TStr("h\xC3\xA9").cstrn(out, sizeof out), out);
  EXPECT_STREQ(out, "h?");
  EXPECT_STREQ(TStr("h\xC3\xA9").utf8_cstrn(out, sizeof out), "h\xC3\xA9");

  char* a = TStr("h\xC3\xA9").cstr_alloc();
  EXPECT_STREQ(a, "h?");
  memory_free(a);
  char* u = abc.utf8_alloc();
  EXPECT_STREQ(u, "abc");
  memory_free(u);
  char16_t* w = TStr("A").utf16_alloc();
  EXPECT_EQ(std::u16string(w), u"\xFEFF" u"A");
  memory_free(w);
  w = abc.utf16le_alloc();
  EXPECT_EQ(std::u16string(w), u"abc");
  memory_free(w);
  w = abc.utf16be_alloc();
  EXPECT_EQ(w[0], 0x6100);
  memory_free(w);
}

// ---- hashes ----------------------------------------------------------------------------------

TEST(TStrHash, FreeAndMemberHashes) {
  const struct {
    const char* name;
    uint32_t got, want;
  } cases[] = {
      {"string ab", hash(TStr("ab")), 0x00006162u},
      {"string abcd", hash(TStr("abcd")), 0x61626364u},
      {"string abcde", hash(TStr("abcde")), 0x64636261u},
      {"string C3 A9", hash(TStr("\xC3\xA9")), 0xFFFFFFA9u},
      {"empty string", hash(TStr("")), 0u},
      {"null string", hash(TStr::null), 0u},
      {"member", TStr("ab").hash(), 0x00006162u},
      {"char A", hash('A'), 0x41u},
      {"char 0xE9", hash(char(0xE9)), 0xFFFFFFE9u},
      {"value -1", hash(int32_t(-1)), 0xFFFFFFFFu},
      {"value 7", hash(7), 7u},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}
