// String editing: comparison, copying, appends with exact growth, search with and
// without case, span search, cutting by character index, case folding, trimming,
// rewriting, padding and token lists. In the tables a null `const char*` stands
// for a string in the null state (no buffer), "" for an empty one.
#include <gtest/gtest.h>
#include <zelkutil/zelkutil.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "str_helpers.h"

namespace {

constexpr const char* kNull = nullptr;  // the null state in constructors and tables

using test::Str;
constexpr std::string (*state)(const str_t*) = test::show;
std::string want(const char* text) { return text != nullptr ? text : "<null>"; }

}  // namespace

// ---- comparison and copying ------------------------------------------------------

TEST(StrCompare, NullSortsBeforeEveryTextAndBytesCompareUnsigned) {
  struct Case { const char* a; const char* b; int32_t expected; };
  const Case cases[] = {
      {nullptr, "", -1},      {nullptr, nullptr, 0},  {"", nullptr, 1},
      {"", "", 0},            {"a", "b", -1},         {"b", "a", 1},
      {"ab", "abc", -1},      {"abc", "abc", 0},      {"\xC3\xA9", "z", 1},
  };
  for (const Case& c : cases) {
    Str a(c.a), b(c.b);
    EXPECT_EQ(str_cmp(a, b), c.expected) << want(c.a) << " vs " << want(c.b);
    EXPECT_EQ(str_utf8_cmp(a, c.b), c.expected) << want(c.a) << " vs " << want(c.b);
    EXPECT_EQ(str_ascii_cmp(a, c.b), c.expected) << want(c.a) << " vs " << want(c.b);
  }
  EXPECT_EQ(str_cmp(nullptr, nullptr), 0);
}

TEST(StrCopy, GrowsTheDestinationPastTheSourceAndCopiesTheText) {
  Str src("hello");  // capacity 6
  Str small("ab");
  EXPECT_EQ(str_cpy(src, small), 5);
  EXPECT_EQ(state(small), "hello");
  EXPECT_EQ(small.get()->capacity, 7);

  Str large("a much longer text");
  const int32_t before = large.get()->capacity;
  EXPECT_EQ(str_cpy(src, large), 5);
  EXPECT_EQ(state(large), "hello");
  EXPECT_EQ(large.get()->capacity, before);

  EXPECT_EQ(str_cpy(src, src), 5);
  EXPECT_EQ(state(src), "hello");
}

TEST(StrCopy, NullSourceClearsTheDestination) {
  Str dst("text");
  Str none(kNull);
  EXPECT_EQ(str_cpy(none, dst), 0);
  EXPECT_EQ(state(dst), "<null>");
  Str again("text");
  EXPECT_EQ(str_cpy(nullptr, again), 0);
  EXPECT_EQ(state(again), "<null>");
  EXPECT_EQ(str_cpy(again, nullptr), 0);
}

// ---- appending ---------------------------------------------------------------------

TEST(StrAppend, GrowsToExactlyTheLengthPlusTerminator) {
  Str s("ab");
  Str piece("cde");
  EXPECT_EQ(str_cat(s, piece), 5);
  EXPECT_EQ(state(s), "abcde");
  EXPECT_EQ(s.get()->capacity, 6);
  // One character at a time: every append reallocates to the exact size.
  Str one("\xC3\xA9");  // two bytes
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(str_cat(s, one), 5 + 2 * i);
    EXPECT_EQ(s.get()->capacity, 5 + 2 * i + 1);
  }
  EXPECT_EQ(state(s), "abcde\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(StrAppend, RoomAlreadyThereIsReused) {
  Str s("abcdef");
  str_truncate(s, 2);  // "ab" in a buffer of 7
  Str piece("xy");
  EXPECT_EQ(str_cat(s, piece), 4);
  EXPECT_EQ(state(s), "abxy");
  EXPECT_EQ(s.get()->capacity, 7);
}

TEST(StrAppend, NothingToAppendKeepsTheString) {
  Str s("ab");
  Str none(kNull), empty("");
  EXPECT_EQ(str_cat(s, none), 2);
  EXPECT_EQ(str_cat(s, nullptr), 2);
  EXPECT_EQ(str_cat(s, empty), 2);
  EXPECT_EQ(str_cat_utf8_limit(s, nullptr, 3), 2);
  EXPECT_EQ(state(s), "ab");
  EXPECT_EQ(s.get()->capacity, 3);
}

TEST(StrAppend, OntoANullStringSetsTheText) {
  Str s(kNull);
  Str piece("abc");
  EXPECT_EQ(str_cat(s, piece), 3);
  EXPECT_EQ(state(s), "abc");
  EXPECT_EQ(s.get()->capacity, 4);

  Str stays(kNull);
  EXPECT_EQ(str_cat_utf8_limit(stays, nullptr, 2), 0);
  EXPECT_EQ(state(stays), "<null>");
}

TEST(StrAppend, LimitCountsCharactersOfMultiByteText) {
  struct Case { const char* onto; int32_t count; const char* expected; };
  const Case cases[] = {
      {"x", 0, "x"},           {"x", 2, "xh\xC3\xA9"},         {"x", 3, "xh\xC3\xA9l"},
      {"x", 5, "xh\xC3\xA9llo"}, {"x", 99, "xh\xC3\xA9llo"},   {"x", -1, "xh\xC3\xA9llo"},
      {nullptr, 2, "h\xC3\xA9"}, {nullptr, -1, "h\xC3\xA9llo"}, {nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    Str s(c.onto);
    str_cat_utf8_limit(s, "h\xC3\xA9llo", c.count);
    EXPECT_EQ(state(s), c.expected) << want(c.onto) << " + " << c.count;
  }
}

TEST(StrAppend, LimitIsOneMoreThanTheCharactersTaken) {
  struct Case { int32_t limit; const char* expected; };
  for (const Case c : {Case{-5, "x"}, Case{0, "x"}, Case{1, "x"}, Case{2, "xh"},
                       Case{3, "xh\xC3\xA9"}, Case{50, "xh\xC3\xA9llo"}}) {
    Str s("x");
    EXPECT_EQ(str_utf8_cat_limit(s, "h\xC3\xA9llo", c.limit), 0);
    EXPECT_EQ(state(s), c.expected) << c.limit;
  }
}

TEST(StrAppend, AStringCanBeAppendedToItself) {
  Str s("ab\xC3\xA9");
  EXPECT_EQ(str_cat(s, s), 8);
  EXPECT_EQ(state(s), "ab\xC3\xA9" "ab\xC3\xA9");
  EXPECT_EQ(str_cat_utf8_limit(s, s.get()->buf + 2, 2), 11);
  EXPECT_EQ(state(s), "ab\xC3\xA9" "ab\xC3\xA9" "\xC3\xA9" "a");
}

// ---- searching -------------------------------------------------------------------

TEST(StrFind, ReturnsByteOffsetsFromACharacterIndex) {
  struct Case { const char* text; const char* pattern; int32_t from; int32_t cs; int32_t expected; };
  const Case cases[] = {
      {"a,b", "b", 0, 1, 2},
      {"\xC3\xA9,b", "b", 0, 1, 3},
      {"\xC3\xA9\xC3\xA9" "b", "\xC3\xA9", 1, 1, 2},  // from counts characters, the result bytes
      {"abcabc", "abc", 1, 1, 3},
      {"abc", "abc", 0, 1, 0},
      {"a,b", "b", 3, 1, -1},                          // the terminator: nothing after it
      {"a,b", "", 3, 1, 3},
      {"a,b", "b", 4, 1, -1},                          // beyond the character count
      {"a,b", "b", -1, 1, -1},
      {"abc", "x", 0, 1, -1},
      {"", "a", 0, 1, -1},
      {"Hello World", "world", 0, 1, -1},
      {"Hello World", "world", 0, 0, 6},
      {"Hello World", "LLO", 0, 0, 2},
      {"Hello World", "hello", 1, 0, -1},
      {"\xC3\xA9" "Ab", "aB", 0, 0, 2},
      {"\xC3\x89" "cole", "\xC3\xA9" "cole", 0, 0, -1},  // only ASCII letters fold
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", 0, 0, 0},
      {"a,b", "b", 4, 0, -1},
  };
  for (const Case& c : cases) {
    Str s(c.text), what(c.pattern);
    EXPECT_EQ(str_utf8_find(s, c.pattern, c.from, c.cs), c.expected)
        << c.text << " / " << c.pattern << " from " << c.from << " cs " << c.cs;
    EXPECT_EQ(str_find(s, what, c.from, c.cs), c.expected) << c.text << " / " << c.pattern;
  }
}

TEST(StrFind, NullStringsFindNothingAndTheTextStaysUnfolded) {
  Str none(kNull), s("abc");
  EXPECT_EQ(str_utf8_find(none, "a", 0, 1), -1);
  EXPECT_EQ(str_utf8_find(nullptr, "a", 0, 0), -1);
  EXPECT_EQ(str_utf8_find(s, nullptr, 0, 1), -1);
  EXPECT_EQ(str_find(s, none, 0, 0), -1);
  EXPECT_EQ(str_find(s, nullptr, 0, 1), -1);
  EXPECT_EQ(str_utf8_find(s, "B", 0, 0), 1);
  EXPECT_EQ(state(s), "abc");
}

TEST(StrFindSpan, FindsTheInnermostOpenerBeforeEachCloser) {
  struct Case { const char* text; const char* open; const char* close; int32_t from; int32_t at; int32_t span; };
  const Case cases[] = {
      {"!{41}", "!{", "}", 0, 0, 4},
      {"a}b!{c}", "!{", "}", 0, 3, 3},       // a closer without opener is skipped
      {"!{a!{b}}", "!{", "}", 0, 3, 3},      // nested: the last opener before the closer
      {"}!{x}", "!{", "}", 0, 1, 3},
      {"!{a}!{b}", "!{", "}", 1, 4, 3},      // openers before `from` do not count
      {"!{a}!{b}", "!{", "}", 4, 4, 3},
      {"!{41}", "!{", "}", 2, -1, 0},
      {"x!{", "!{", "}", 0, -1, 0},          // opener without closer
      {"", "!{", "}", 0, -1, 0},
      {"{}", "{", "}", 0, 0, 1},
      {"<<a>>", "<<", ">>", 0, 0, 3},
  };
  for (const Case& c : cases) {
    Str s(c.text), open(c.open), close(c.close);
    int32_t span = -7;
    EXPECT_EQ(str_find_span(s, open, close, &span, c.from), c.at) << c.text << " from " << c.from;
    if (c.at >= 0) EXPECT_EQ(span, c.span) << c.text;
    EXPECT_EQ(str_find_span(s, open, close, nullptr, c.from), c.at) << c.text;
  }
}

TEST(StrFindSpan, StaysInsideTheText) {
  Str s("!{x"), open("!{"), close("}"), empty("");
  int32_t span = 0;
  // An empty closer matches wherever a search starts; the search must end at
  // the terminator instead of walking past the buffer.
  EXPECT_EQ(str_find_span(s, open, empty, &span, 0), -1);
  EXPECT_EQ(str_find_span(s, empty, empty, &span, 0), -1);
  EXPECT_EQ(str_find_span(s, open, close, &span, 4), -1);
  EXPECT_EQ(str_find_span(s, open, close, &span, 400), -1);
  EXPECT_EQ(str_find_span(s, open, close, &span, -1), -1);
  Str none(kNull);
  EXPECT_EQ(str_find_span(none, open, close, &span, 0), -1);
  EXPECT_EQ(str_find_span(s, none, close, &span, 0), -1);
  EXPECT_EQ(str_find_span(s, open, nullptr, &span, 0), -1);
}

// ---- cutting by character index ---------------------------------------------------

namespace {
const char kHello[] = "h\xC3\xA9llo";  // 5 characters, 6 bytes
}

TEST(StrCut, LeftAndRightCountCharacters) {
  struct Case { int32_t n; const char* left; const char* right; };
  const Case cases[] = {
      {0, "", ""},
      {1, "h", "o"},
      {2, "h\xC3\xA9", "lo"},
      {3, "h\xC3\xA9l", "llo"},
      {4, "h\xC3\xA9ll", "\xC3\xA9llo"},
      {5, kHello, kHello},
      {6, kHello, kHello},
      {-1, kHello, kHello},
  };
  Str s(kHello);
  for (const Case& c : cases) {
    Str left(str_left(s, c.n)), right(str_right(s, c.n));
    EXPECT_EQ(state(left), c.left) << c.n;
    EXPECT_EQ(state(right), c.right) << c.n;
    EXPECT_EQ(left.get()->capacity, static_cast<int32_t>(std::strlen(c.left)) + 1) << c.n;
  }
  EXPECT_EQ(state(s), kHello);
}

TEST(StrCut, MidStartsAtACharacterAndTakesBytes) {
  struct Case { int32_t from; int32_t bytes; const char* expected; };
  const Case cases[] = {
      {1, 2, "\xC3\xA9"},
      {1, -1, "\xC3\xA9llo"},
      {1, 1, "\xC3"},        // a byte count may end inside a character
      {2, 2, "ll"},
      {4, 10, "o"},
      {0, 0, ""},
      {5, -1, ""},           // at the terminator
      {5, 3, ""},
      {6, -1, nullptr},      // beyond the character count
      {-1, 2, nullptr},
  };
  Str s(kHello);
  for (const Case& c : cases) {
    Str mid(str_mid(s, c.from, c.bytes));
    if (c.expected == nullptr) {
      EXPECT_EQ(mid.get(), nullptr) << c.from << "," << c.bytes;
    } else {
      EXPECT_EQ(state(mid), c.expected) << c.from << "," << c.bytes;
    }
  }
}

TEST(StrCut, TruncateCutsInPlaceOrReportsNull) {
  struct Case { int32_t n; const char* expected; int32_t cutAt; };
  const Case cases[] = {
      {0, "", 0}, {2, "h\xC3\xA9", 3}, {4, "h\xC3\xA9ll", 5}, {5, kHello, 6},
      {6, kHello, -1}, {10, kHello, -1}, {-1, kHello, -1},
  };
  for (const Case& c : cases) {
    Str s(kHello);
    char* cut = str_truncate(s, c.n);
    EXPECT_EQ(state(s), c.expected) << c.n;
    EXPECT_EQ(s.get()->capacity, 7) << c.n;
    if (c.cutAt < 0) {
      EXPECT_EQ(cut, nullptr) << c.n;
    } else {
      EXPECT_EQ(cut, s.get()->buf + c.cutAt) << c.n;
    }
  }
}

TEST(StrCut, NullStringsGiveNull) {
  Str none(kNull);
  EXPECT_EQ(str_left(none, 1), nullptr);
  EXPECT_EQ(str_right(none, 1), nullptr);
  EXPECT_EQ(str_mid(none, 0, 1), nullptr);
  EXPECT_EQ(str_truncate(none, 0), nullptr);
  EXPECT_EQ(str_left(nullptr, 1), nullptr);
  EXPECT_EQ(str_mid(nullptr, 0, -1), nullptr);
  Str empty("");
  Str left(str_left(empty, 3)), mid(str_mid(empty, 0, -1));
  EXPECT_EQ(state(left), "");
  EXPECT_EQ(state(mid), "");
}

// ---- case and whitespace ------------------------------------------------------------

TEST(StrCase, FoldsOnlyAsciiLettersWalkingBySequence) {
  struct Case { const char* text; const char* upper; const char* lower; };
  const Case cases[] = {
      {"stra\xC3\x9F" "e", "STRA\xC3\x9F" "E", "stra\xC3\x9F" "e"},
      {"MiXeD 42!", "MIXED 42!", "mixed 42!"},
      {"\xC3" "a", "\xC3" "a", "\xC3" "a"},     // the 'a' belongs to the lead byte's sequence
      {"\xA9" "a", "\xA9" "A", "\xA9" "a"},     // a stray continuation byte is one character
      {"", "", ""},
  };
  for (const Case& c : cases) {
    Str up(c.text), low(c.text);
    EXPECT_EQ(str_upper(up), up.get()->buf + std::strlen(c.text)) << c.text;
    EXPECT_EQ(str_lower(low), low.get()->buf + std::strlen(c.text)) << c.text;
    EXPECT_EQ(state(up), c.upper);
    str_lower(up);
    EXPECT_EQ(state(up), c.lower);
    EXPECT_EQ(state(low), c.lower);
  }
  Str none(kNull);
  EXPECT_EQ(str_upper(none), nullptr);
  EXPECT_EQ(str_lower(nullptr), nullptr);
}

TEST(StrWhitespace, StripAndSimplifyInPlace) {
  struct Case { const char* text; const char* stripped; const char* simplified; };
  const Case cases[] = {
      {"\ta b\n", "a b", "a b"},
      {"   ", "", ""},
      {"", "", ""},
      {"ab", "ab", "ab"},
      {"  a\t\nb ", "a\t\nb", "a b"},
      {"a  \t b   c", "a  \t b   c", "a b c"},
      {" \x0B\x0C\r", "", ""},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // only ASCII whitespace
      {" \xC3\xA9  \xC3\xA9 ", "\xC3\xA9  \xC3\xA9", "\xC3\xA9 \xC3\xA9"},
      {"\xC3 x", "\xC3 x", "\xC3 x"},  // the space is inside the lead byte's sequence
  };
  for (const Case& c : cases) {
    Str strip(c.text), simplify(c.text);
    const int32_t capacity = strip.get()->capacity;
    EXPECT_EQ(str_strip_whitespace(strip), 1);
    EXPECT_EQ(str_simplify_whitespace(simplify), 1);
    EXPECT_EQ(state(strip), c.stripped) << '"' << c.text << '"';
    EXPECT_EQ(state(simplify), c.simplified) << '"' << c.text << '"';
    EXPECT_EQ(strip.get()->capacity, capacity);
    EXPECT_EQ(simplify.get()->capacity, capacity);
  }
}

TEST(StrWhitespace, NullStringStaysNull) {
  Str none(kNull);
  EXPECT_EQ(str_strip_whitespace(none), 1);
  EXPECT_EQ(str_simplify_whitespace(none), 1);
  EXPECT_EQ(state(none), "<null>");
  EXPECT_EQ(str_strip_whitespace(nullptr), 1);
}

// ---- rewriting --------------------------------------------------------------------

TEST(StrReplace, ReplacesLeftToRightWithoutOverlap) {
  struct Case { const char* text; const char* what; const char* with; const char* expected; };
  const Case cases[] = {
      {"a-b-c", "-", "+", "a+b+c"},
      {"\xC3\xA9-\xC3\xA9", "-", "+", "\xC3\xA9+\xC3\xA9"},
      {"-a-", "-", "+", "+a+"},
      {"aaa", "aa", "b", "ba"},
      {"ab", "ab", "xyz", "xyz"},
      {"abc", "x", "+", "abc"},
      {"a-b", "-", "", "ab"},
      {"a-b", "-", nullptr, "ab"},
      {"--", "-", "", ""},             // everything removed: empty, not null
      {"a::b", "::", "/", "a/b"},
      {"a-b", "", "+", "a-b"},         // an empty pattern changes nothing
      {"a-b", nullptr, "+", "a-b"},
      {"", "", "+", ""},
      {"", "-", "+", nullptr},         // an empty text is rebuilt from no pieces
      {nullptr, "-", "+", nullptr},
  };
  for (const Case& c : cases) {
    Str s(c.text), what(c.what), with(c.with);
    EXPECT_EQ(str_replace(s, what, with), 1) << want(c.text);
    EXPECT_EQ(state(s), want(c.expected)) << want(c.text) << " / " << want(c.what) << " / " << want(c.with);
  }
}

TEST(StrReplace, TheStringItselfMayBeThePatternOrTheReplacement) {
  Str s("a-b"), dash("-"), x("x");
  EXPECT_EQ(str_replace(s, dash, s), 1);
  EXPECT_EQ(state(s), "aa-bb");
  EXPECT_EQ(str_replace(s, s, x), 1);
  EXPECT_EQ(state(s), "x");
}

TEST(StrReplaceAll, JoinsTokensAtSeparatorRuns) {
  struct Case { const char* text; const char* set; const char* with; const char* expected; };
  const Case cases[] = {
      {",a,,b,", ",", ";", "a;b"},
      {"a", ",", ";", "a"},
      {"a;,b,;c", ",;", "-", "a-b-c"},   // a set of several bytes
      {"a,/b", ",", "/", "a/b"},         // the token already begins with the joiner
      {"a,b", ",", nullptr, "ab"},
      {"a b", "", "-", "a b"},
      {",,,", ",", ";", nullptr},        // no token at all
      {"", ",", ";", nullptr},
      {nullptr, ",", ";", nullptr},
  };
  for (const Case& c : cases) {
    Str s(c.text), set(c.set), with(c.with);
    Str result(str_replace_all(s, set, with));
    ASSERT_NE(result.get(), nullptr);
    EXPECT_EQ(state(result), want(c.expected)) << want(c.text);
    EXPECT_EQ(state(s), want(c.text));
  }
}

TEST(StrPad, RepeatsThePatternThenCutsToCharacters) {
  struct Case { const char* pattern; int32_t n; const char* expected; };
  const Case cases[] = {
      {"ab", 5, "ababa"},
      {"ab", 4, "abab"},
      {"abc", 2, "ab"},
      {"x", 0, ""},
      {"x", 1, "x"},
      {"\xC3\xA9", 3, "\xC3\xA9\xC3\xA9"},  // 4 bytes reach 3, and 2 characters need no cut
      {"", 5, ""},
      {nullptr, 5, ""},
  };
  for (const Case& c : cases) {
    Str pattern(c.pattern);
    Str padded(str_pad(pattern, c.n));
    EXPECT_EQ(state(padded), c.expected) << want(c.pattern) << " to " << c.n;
    EXPECT_EQ(state(pattern), want(c.pattern));
  }
}

// ---- token lists -------------------------------------------------------------------

namespace {

// A token added to a list with a joiner, and the list that results.
struct AddCase { const char* list; const char* item; const char* joiner; const char* expected; };

void expect_adds(int32_t (*add)(str_t*, const str_t*, const str_t*), std::initializer_list<AddCase> cases) {
  for (const AddCase& c : cases) {
    Str list(c.list), item(c.item), joiner(c.joiner);
    add(list, item, joiner);
    EXPECT_EQ(state(list), want(c.expected))
        << "list " << want(c.list) << ", item " << want(c.item) << ", joiner " << want(c.joiner);
  }
}

}  // namespace

TEST(StrTokens, PushPutsExactlyOneJoinerBetween) {
  expect_adds(str_push, {
      {nullptr, "a", "/", "a"},          // a null list takes the item without joiner
      {"", "a", "/", "/a"},              // an empty list receives the joiner first
      {"a", "b", "/", "a/b"},
      {"a/b", "/c", "/", "a/b/c"},
      {"a/b/", "c", "/", "a/b/c"},
      {"a/", "/c", "/", "a/c"},
      {"a/", "/", "/", "a/"},
      {"a", "b", "::", "a::b"},
      {"a::", "::b", "::", "a::b"},
      {"a", "b", "", "ab"},
      {"a", "b", nullptr, "ab"},
      {"a", "", "/", "a"},
      {"a", nullptr, "/", "a"},
      {nullptr, "", "/", nullptr},
      {"", "", "/", ""},
  });
}

TEST(StrTokens, PushBuildsAListStepByStep) {
  Str list(kNull), slash("/");
  for (const char* item : {"a", "b", "/c", "", "d/"}) {
    Str token(item);
    str_push(list, token, slash);
  }
  EXPECT_EQ(state(list), "a/b/c/d/");
  str_push(list, list, slash);
  EXPECT_EQ(state(list), "a/b/c/d/a/b/c/d/");
}

TEST(StrTokens, UnshiftIsTheMirrorImage) {
  expect_adds(str_unshift, {
      {"/y", "x/", "/", "x/y"},
      {"y", "x", "/", "x/y"},
      {"/y", "x", "/", "x/y"},
      {"y", "x/", "/", "x/y"},
      {nullptr, "x", "/", "x"},
      {"", "x", "/", "x/"},
      {"y", "x", nullptr, "xy"},
      {"::y", "x::", "::", "x::y"},
      {"y", "", "/", "y"},
      {"y", nullptr, "/", "y"},
      {"h\xC3\xA9", "\xC3\xA9", "-", "\xC3\xA9-h\xC3\xA9"},
  });
  Str self("ab"), slash("/");
  str_unshift(self, self, slash);
  EXPECT_EQ(state(self), "ab/ab");
  Str selfJoined("ab"), x("x");
  str_unshift(selfJoined, x, selfJoined);  // the list begins with itself: no joiner added
  EXPECT_EQ(state(selfJoined), "xab");
}

namespace {

// A token taken from a list: the token (null: no string returned), what the
// list keeps, and the separator byte reported.
struct TakeCase { const char* list; const char* set; const char* token; const char* rest; int32_t sep; };

void expect_takes(str_t* (*take)(str_t*, const str_t*, int32_t*), std::initializer_list<TakeCase> cases) {
  for (const TakeCase& c : cases) {
    Str list(c.list), set(c.set);
    int32_t sep = 99;
    Str token(take(list, set, &sep));
    EXPECT_EQ(state(token), c.token != nullptr ? c.token : "<no object>") << c.list;
    EXPECT_EQ(state(list), want(c.rest)) << c.list;
    EXPECT_EQ(sep, c.sep) << c.list;
  }
}

}  // namespace

TEST(StrTokens, PopTakesTheLastTokenAndTheSeparatorRun) {
  expect_takes(str_pop, {
      {"a,,b", ",", "b", "a", ','},
      {"a,", ",", "", "a", ','},
      {",a", ",", "a", "", ','},
      {"a;b,c", ",;", "c", "a;b", ','},
      {"a;b;", ",;", "", "a;b", ';'},
      {"abc", ",", "abc", nullptr, 0},    // no separator: the whole text, the list null
      {"", ",", nullptr, "", 0},
      {"abc", "", "abc", nullptr, 0},
      // The set is bytes: both bytes of "é" separate, and the byte found
      // comes back sign-extended.
      {"a\xC3\xA9" "b", "\xC3\xA9", "b", "a", static_cast<int8_t>(0xA9)},
  });
}

TEST(StrTokens, ShiftTakesTheFirstTokenAndTheSeparatorRun) {
  expect_takes(str_shift, {
      {",a", ",", "", "a", ','},
      {"a;;b", ";", "a", "b", ';'},
      {"a;,b;c", ",;", "a", "b;c", ';'},
      {"a;", ";", "a", "", ';'},
      {"\xC3\xA9;x", ";", "\xC3\xA9", "x", ';'},
      {"abc", ";", "abc", nullptr, 0},
      {"", ";", nullptr, "", 0},
  });
}

TEST(StrTokens, ShiftingAndPoppingDrainAList) {
  Str list(" a  b c "), space(" ");
  std::string seen;
  for (;;) {
    Str token(str_shift(list, space, nullptr));
    if (token.get() == nullptr) break;
    seen += "[" + state(token) + "]";
  }
  EXPECT_EQ(seen, "[][a][b][c]");
  EXPECT_EQ(state(list), "");
  Str none(kNull);
  int32_t sep = 99;
  EXPECT_EQ(str_shift(none, space, &sep), nullptr);
  EXPECT_EQ(str_pop(none, space, &sep), nullptr);
  EXPECT_EQ(sep, 99);
  EXPECT_EQ(str_pop(nullptr, space, nullptr), nullptr);
}

TEST(StrTokens, PopAndShiftBySeparatorString) {
  struct Case { const char* list; const char* sep; const char* popped; const char* popRest;
                const char* shifted; const char* shiftRest; };
  const Case cases[] = {
      {"a/b/c", "/", "c", "a/b", "a", "b/c"},
      {"/a", "/", "/a", nullptr, "", "a"},        // a separator at the start does not count for pop
      {"a/", "/", "", "a", "a", ""},
      {"a::b::c", "::", "c", "a::b", "a", "b::c"},
      {"a//b", "//", "b", "a", "a", "b"},
      {"ab", "/", "ab", nullptr, "ab", nullptr},
      {"", "/", "", nullptr, "", nullptr},
      {"ab", nullptr, "ab", nullptr, "ab", nullptr},
  };
  for (const Case& c : cases) {
    Str popList(c.list), shiftList(c.list), sep(c.sep);
    Str popped(str_pop_str(popList, sep));
    Str shifted(str_shift_str(shiftList, sep));
    EXPECT_EQ(state(popped), c.popped) << c.list;
    EXPECT_EQ(state(popList), want(c.popRest)) << c.list;
    EXPECT_EQ(state(shifted), c.shifted) << c.list;
    EXPECT_EQ(state(shiftList), want(c.shiftRest)) << c.list;
  }
  Str none(kNull), slash("/");
  EXPECT_EQ(str_pop_str(none, slash), nullptr);
  EXPECT_EQ(str_shift_str(none, slash), nullptr);
}

TEST(StrTokens, PopByStringClearsTheCutTail) {
  Str list("a/b/c"), slash("/");
  Str token(str_pop_str(list, slash));
  ASSERT_EQ(list.get()->capacity, 6);
  for (int32_t i = 3; i < list.get()->capacity; ++i) EXPECT_EQ(list.get()->buf[i], 0) << i;
}
