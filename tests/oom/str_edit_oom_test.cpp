// String editing, search and token lists with each allocation failing in turn.
#include "oom.h"

#include <string>

namespace {

const char* orNull(const char* t) { return t != nullptr ? t : "<null>"; }

std::string described(const char* a, const char* b, const char* c = nullptr) {
  return std::string(orNull(a)) + " / " + orNull(b) + (c != nullptr ? std::string(" / ") + c : "");
}

// A long text of many short tokens, so that the rewriting functions make many
// steps.
std::string manyTokens() {
  std::string t;
  for (int i = 0; i < 40; ++i) t += (i % 3 == 0 ? ",," : ",") + std::string(1, static_cast<char>('a' + i % 26)) + "\xC3\xA9";
  return t;
}

}  // namespace

TEST(StrEditOutOfMemory, ComparingSearchingAndFoldingAllocateNothing) {
  const Str a("h\xC3\xA9llo, world"), b("h\xC3\xA9llo"), null(nullptr), comma(","), open("!{"), close("}");
  allocatesNothing<std::string>("comparisons", [&] {
    return std::to_string(str_cmp(a, b)) + std::to_string(str_cmp(null, a)) + std::to_string(str_ascii_cmp(a, "x")) +
           std::to_string(str_utf8_cmp(b, "h\xC3\xA9llo"));
  });
  allocatesNothing<std::string>("case-sensitive searches", [&] {
    return std::to_string(str_find(a, comma, 0, 1)) + " " + std::to_string(str_utf8_find(a, "wor", 2, 1)) + " " +
           std::to_string(str_utf8_find(a, "xyz", 0, 1));
  });
  const Str spans("a}b!{c}!{41}");
  allocatesNothing<std::string>("str_find_span", [&] {
    int32_t span = 0;
    const int32_t at = str_find_span(spans, open, close, &span, 0);
    return std::to_string(at) + ":" + std::to_string(span);
  });
  for (const auto& [name, fold] : {std::pair<const char*, int32_t (*)(str_t*)>{"str_upper", [](str_t* s) { return str_upper(s) != nullptr ? 1 : 0; }},
                                   {"str_lower", [](str_t* s) { return str_lower(s) != nullptr ? 1 : 0; }},
                                   {"str_strip_whitespace", str_strip_whitespace},
                                   {"str_simplify_whitespace", str_simplify_whitespace},
                                   {"str_truncate", [](str_t* s) { return str_truncate(s, 3) != nullptr ? 1 : 0; }}}) {
    allocatesNothing<StrState>(name, [&, fold = fold] {
      Str s("  Stra\xC3\x9F" "e \t und  Weg ");
      fold(s);
      return s.state();
    });
  }
}

// Without case sensitivity the texts are compared in folded copies; when they
// cannot be made the search reports "not found" (-1), which is its only failure
// value.
TEST(StrEditOutOfMemory, SearchingWithoutCaseSensitivity) {
  const Str text("Hello W\xC3\xA9rld"), what("w\xC3\xA9R");
  valueOrFailure<int32_t>("str_find without case", [&] { return str_find(text, what, 0, 0); }, -1);
  valueOrFailure<int32_t>("str_utf8_find without case", [&] { return str_utf8_find(text, "LLO", 1, 0); }, -1);
}

TEST(StrEditOutOfMemory, CopyingAndAppendingFailAsAWhole) {
  const Str hello("h\xC3\xA9llo"), null(nullptr), empty("");
  for (const char* dst : {static_cast<const char*>(nullptr), "", "ab", "a longer text than hello"}) {
    inPlace<int32_t>(std::string("str_cpy into ") + orNull(dst), [&] { return Str(dst); },
                     [&](str_t* d) { return str_cpy(hello, d); }, 0);
    inPlace<int32_t>(std::string("str_cat onto ") + orNull(dst), [&] { return Str(dst); },
                     [&](str_t* d) { return str_cat(d, hello); }, 0);
    inPlace<int32_t>(std::string("str_cat of itself onto ") + orNull(dst), [&] { return Str(dst); },
                     [&](str_t* d) { return str_cat(d, d); }, 0);
    inPlace<int32_t>(std::string("str_cat_utf8_limit onto ") + orNull(dst), [&] { return Str(dst); },
                     [&](str_t* d) { return str_cat_utf8_limit(d, "\xC3\xA9t\xC3\xA9", 2); }, 0);
    inPlace<int32_t>(std::string("str_utf8_cat_limit onto ") + orNull(dst), [&] { return Str(dst); },
                     [&](str_t* d) { return str_utf8_cat_limit(d, "\xC3\xA9t\xC3\xA9", 3); }, 0);
  }
  inPlace<int32_t>("str_cpy of a null-state string", [] { return Str("ab"); },
                   [&](str_t* d) { return str_cpy(null, d); }, 0);
  inPlace<int32_t>("str_cat_utf8_limit of the string's own text", [] { return Str("abc"); },
                   [](str_t* d) { return str_cat_utf8_limit(d, d->buf + 1, -1); }, 0);
  EXPECT_EQ(hello.state(), Str("h\xC3\xA9llo").state());
}

TEST(StrEditOutOfMemory, PiecesAreWholeOrNull) {
  const Str text("h\xC3\xA9llo w\xC3\xB6rld"), empty(""), null(nullptr);
  for (const Str* s : {&text, &empty, &null}) {
    for (int32_t n : {-1, 0, 3, 40}) {
      if (str_null(*s)) {  // nothing to cut: no string, and no allocation to fail
        allocatesNothing<bool>("str_left and str_right of a null-state string",
                               [&] { return str_left(*s, n) == nullptr && str_right(*s, n) == nullptr; });
        continue;
      }
      wholeOrNull("str_left " + std::to_string(n), [&] { return str_left(*s, n); }, {*s});
      wholeOrNull("str_right " + std::to_string(n), [&] { return str_right(*s, n); }, {*s});
      if (str_utf8_char_count(*s) >= n && !str_null(*s)) {
        wholeOrNull("str_mid " + std::to_string(n), [&] { return str_mid(*s, n < 0 ? 0 : n, 4); }, {*s});
      }
    }
  }
}

// str_replace rewrites in place: when memory runs out the string keeps its text.
TEST(StrEditOutOfMemory, ReplacingKeepsTheTextWhenMemoryRunsOut) {
  struct Case { const char* text; const char* what; const char* with; };
  const Case cases[] = {
      {"abXcd", "X", "Y"},           {"a-b-c", "-", "++"},          {"-a-", "-", nullptr},
      {"X", "X", ""},                {"none", "-", "+"},            {"", "-", "+"},
      {nullptr, "-", "+"},           {"\xC3\xA9-\xC3\xA9", "\xC3\xA9", "\xE2\x82\xAC"},
      {"abab", "ab", "xyz"},         {"a-b", "", "+"},
  };
  for (const Case& c : cases) {
    const Str what(c.what), with(c.with);
    inPlace<int32_t>("str_replace " + described(c.text, c.what, orNull(c.with)), [&] { return Str(c.text); },
                     [&](str_t* s) { return str_replace(s, what, with); }, 0);
  }
  const std::string many = manyTokens();
  const Str comma(","), semi(";");
  inPlace<int32_t>("str_replace in a long text", [&] { return Str(many); },
                   [&](str_t* s) { return str_replace(s, comma, semi); }, 0);
  const Str dash("-");
  inPlace<int32_t>("str_replace with the string itself as the replacement", [] { return Str("a-b"); },
                   [&](str_t* s) { return str_replace(s, dash, s); }, 0);
  inPlace<int32_t>("str_replace with the string itself as the pattern", [] { return Str("a-b"); },
                   [&](str_t* s) { return str_replace(s, s, dash); }, 0);
}

TEST(StrEditOutOfMemory, ReplaceAllAndPadAreWholeOrNull) {
  struct Case { const char* text; const char* set; const char* with; };
  const Case cases[] = {
      {",a,,b,", ",", ";"}, {"a,/b", ",", "/"}, {"a;,b,;c", ",;", "--"}, {"a,b", ",", nullptr},
      {",,,", ",", ";"},    {"", ",", ";"},     {nullptr, ",", ";"},      {"b;c", ",", ";"},
  };
  for (const Case& c : cases) {
    const Str s(c.text), set(c.set), with(c.with);
    wholeOrNull("str_replace_all " + described(c.text, c.set, orNull(c.with)),
                [&] { return str_replace_all(s, set, with); }, {s, set, with});
  }
  const std::string many = manyTokens();
  const Str longText(many), comma(","), joiner("<>");
  wholeOrNull("str_replace_all of many tokens", [&] { return str_replace_all(longText, comma, joiner); }, {longText});

  struct Pad { const char* pattern; int32_t n; };
  for (const Pad& p : {Pad{"ab", 5}, Pad{"ab", 1}, Pad{"ab", 300}, Pad{"\xC3\xA9", 7}, Pad{"abc", -1},
                       Pad{"", 5}, Pad{nullptr, 5}, Pad{"a\xC3", 6}}) {
    const Str pattern(p.pattern);
    wholeOrNull("str_pad " + std::string(orNull(p.pattern)) + " " + std::to_string(p.n),
                [&] { return str_pad(pattern, p.n); }, {pattern});
  }
}

// Adding a token changes the list as a whole or not at all.
TEST(StrEditOutOfMemory, AddingTokensChangesTheListWholeOrNotAtAll) {
  struct Case { const char* list; const char* item; const char* joiner; };
  const Case cases[] = {
      {nullptr, "a", "/"}, {"", "a", "/"},   {"a", "b", "/"},  {"a/", "/b", "/"},
      {"a", "b", nullptr}, {"a/b", "c", "//"}, {"x", "", "/"}, {"\xC3\xA9", "\xE2\x82\xAC", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    const Str item(c.item), joiner(c.joiner);
    inPlace<int32_t>("str_push " + described(c.list, c.item, orNull(c.joiner)), [&] { return Str(c.list); },
                     [&](str_t* l) { return str_push(l, item, joiner); }, 0);
    inPlace<int32_t>("str_unshift " + described(c.list, c.item, orNull(c.joiner)), [&] { return Str(c.list); },
                     [&](str_t* l) { return str_unshift(l, item, joiner); }, 0);
  }
  const Str slash("/");
  inPlace<int32_t>("str_push of the list itself", [] { return Str("a/b"); },
                   [&](str_t* l) { return str_push(l, l, slash); }, 0);
  inPlace<int32_t>("str_unshift of the list itself", [] { return Str("a/b"); },
                   [&](str_t* l) { return str_unshift(l, l, slash); }, 0);
  inPlace<int32_t>("str_unshift with the list as the joiner", [] { return Str("ab"); },
                   [&](str_t* l) { return str_unshift(l, slash, l); }, 0);
}

// Taking a token gives the token, or null with the list as it was.
TEST(StrEditOutOfMemory, TakingTokensLeavesTheListWhenMemoryRunsOut) {
  const Str comma(","), slash("/"), none("#");
  for (const char* list : {"a,,b", "a,", ",a", "abc", "", "a/b/c", "/a"}) {
    takesWholeOrNothing(std::string("str_pop ") + list, [&] { return Str(list); },
                        [&](str_t* l) { return str_pop(l, comma, nullptr); });
    takesWholeOrNothing(std::string("str_shift ") + list, [&] { return Str(list); },
                        [&](str_t* l) { return str_shift(l, comma, nullptr); });
    takesWholeOrNothing(std::string("str_pop_str ") + list, [&] { return Str(list); },
                        [&](str_t* l) { return str_pop_str(l, slash); });
    takesWholeOrNothing(std::string("str_shift_str ") + list, [&] { return Str(list); },
                        [&](str_t* l) { return str_shift_str(l, slash); });
    takesWholeOrNothing(std::string("str_shift_str without separator ") + list, [&] { return Str(list); },
                        [&](str_t* l) { return str_shift_str(l, none); });
  }
}
