// str_edit - an interpreter of editing operations over a few strings, checking
// the string invariants after every operation and the memory balance at the end.
#include <vector>

#include "fuzz_common.h"

namespace {

constexpr int kSlots = 4;

// Start of the character after the one at `i`: the walk goes by the length its
// lead byte announces (2..6 for a lead with that many top bits set, else 1) and
// never past the end.
size_t nextChar(const std::string& s, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  int ones = 0;
  while (ones < 8 && (lead & (0x80 >> ones))) ++ones;
  const size_t len = ones < 2 ? 1 : (ones > 6 ? 6 : ones);
  return i + len < s.size() ? i + len : s.size();
}

// str_upper as a model: a-z folded where a character starts.
std::string upperModel(std::string s) {
  for (size_t i = 0; i < s.size(); i = nextChar(s, i))
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
  return s;
}

int32_t charCount(const std::string& s) {
  int32_t n = 0;
  for (size_t i = 0; i < s.size(); i = nextChar(s, i)) ++n;
  return n;
}

std::string replaceModel(const std::string& t, const std::string& what, const std::string& with) {
  if (what.empty()) return t;
  std::string out;
  size_t pos = 0;
  for (size_t m; (m = t.find(what, pos)) != std::string::npos; pos = m + what.size())
    out += t.substr(pos, m - pos) + with;
  return out + t.substr(pos);
}

// str_push onto a list that has a buffer, as the header states it.
std::string pushModel(const std::string& list, const std::string& item, const std::string& joiner) {
  if (joiner.empty()) return list + item;
  // An empty list takes the joiner in front through the general rule.
  const bool ends = list.size() >= joiner.size() &&
                    list.compare(list.size() - joiner.size(), joiner.size(), joiner) == 0;
  const bool begins = item.compare(0, joiner.size(), joiner) == 0;
  if (ends && begins) return list + item.substr(joiner.size());
  if (ends || begins) return list + item;
  return list + joiner + item;
}

// The first `count` characters (all of them for a negative or too large count).
std::string prefixChars(const std::string& t, int32_t count) {
  if (count < 0) return t;
  size_t end = 0;
  for (int32_t c = 0; c < count && end < t.size(); ++c) end = nextChar(t, end);
  return t.substr(0, end);
}

// Takes one result string: checks it and releases it.
void take(str_t* r) {
  check_str(r);
  str_uninit(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  MemoryBalance balance;
  str_t* slot[kSlots];
  for (auto& s : slot) {
    s = str_init();
    const uint8_t how = in.byte() % 3;
    if (how == 1) str_utf8_set(s, "");
    if (how == 2) str_utf8_set(s, in.text().c_str());
  }
  // An operand: one of the slots (so the same string may come twice) or null.
  auto pick = [&]() -> str_t* {
    const uint8_t b = in.byte() % (kSlots + 1);
    return b == kSlots ? nullptr : slot[b];
  };

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const uint8_t op = in.byte() % 30;
    // Doubling a string at every step would soon fill the memory: long ones start over.
    for (auto* s : slot)
      if (str_len(s) > 4096) str_clear(s);
    str_t* a = slot[in.byte() % kSlots];
    str_t* b = pick();
    switch (op) {
      case 0: {
        const std::string before = str_text(a), add = str_text(b);
        const int32_t n = str_cat(a, b);
        FUZZ_CHECK(str_text(a) == before + add);
        FUZZ_CHECK(n == str_len(a));
        break;
      }
      case 1: case 2: {
        // The text may lie in a string's own buffer, the appended one's included.
        std::string t = in.text();
        const char* text = t.c_str();
        if (op == 2) {
          if (!b || !b->buf) break;
          text = b->buf + (str_len(b) ? in.byte() % (str_len(b) + 1) : 0);
          t = text;
        }
        const std::string before = str_text(a);
        const int32_t count = in.small();
        fuzz_note() = "cat_utf8_limit [" + before + "] [" + t + "] " + std::to_string(count);
        const int32_t n = str_cat_utf8_limit(a, text, count);
        FUZZ_CHECK(str_text(a) == before + prefixChars(t, count));
        FUZZ_CHECK(n == str_len(a));
        break;
      }
      case 3: {
        const std::string t = in.text(), before = str_text(a);
        const bool wasNull = a->buf == nullptr;
        const int32_t limit = in.small();
        str_utf8_cat_limit(a, t.c_str(), limit);
        if (limit > 1) FUZZ_CHECK(str_text(a) == before + prefixChars(t, limit - 1));
        else FUZZ_CHECK(str_text(a) == before && (a->buf == nullptr) == wasNull);
        break;
      }
      case 4: case 5: {
        const int32_t from = in.small();
        const int32_t r = str_find(a, b, from, op == 4);
        FUZZ_CHECK(r >= -1 && r <= str_len(a));
        if (op == 4 && a->buf && b && b->buf && wellFormedUtf8(str_text(a))) {
          // The model: the first occurrence at or after character `from`.
          const std::string t = str_text(a);
          size_t start = 0;
          int32_t c = 0;
          for (; c < from && start < t.size(); ++c) start = nextChar(t, start);
          const bool valid = from >= 0 && c == from;
          const size_t m = valid ? t.find(str_text(b), start) : std::string::npos;
          fuzz_note() = "find [" + t + "] [" + str_text(b) + "] from " + std::to_string(from);
          FUZZ_CHECK(r == (m == std::string::npos ? -1 : static_cast<int32_t>(m)));
        }
        if (r >= 0 && op == 4) {
          FUZZ_CHECK(std::memcmp(a->buf + r, b->buf, str_len(b)) == 0);
        }
        break;
      }
      case 6: {
        str_t* c = pick();
        int32_t span = -7;
        const int32_t from = in.small();
        const int32_t r = str_find_span(a, b, c, in.byte() & 1 ? &span : nullptr, from);
        if (r >= 0) {
          FUZZ_CHECK(r >= from && r <= str_len(a));
          FUZZ_CHECK(std::memcmp(a->buf + r, b->buf, str_len(b)) == 0);
          if (span != -7) {
            FUZZ_CHECK(span >= 0 && r + span <= str_len(a));
            FUZZ_CHECK(std::memcmp(a->buf + r + span, c->buf, str_len(c)) == 0);
          }
        }
        break;
      }
      case 7: case 8: {
        const int32_t count = in.small();
        str_t* r = op == 7 ? str_left(b, count) : str_right(b, count);
        FUZZ_CHECK((r == nullptr) == (!b || !b->buf));
        if (r) {
          const std::string t = str_text(b);
          const int32_t chars = charCount(t);
          std::string want = t;
          if (count >= 0 && count <= chars)
            want = op == 7 ? prefixChars(t, count) : t.substr(prefixChars(t, chars - count).size());
          FUZZ_CHECK(str_text(r) == want);
        }
        take(r);
        break;
      }
      case 9: {
        const int32_t from = in.small(), bytes = in.small();
        str_t* r = str_mid(b, from, bytes);
        const std::string t = str_text(b);
        const bool valid = b && b->buf && from >= 0 && from <= charCount(t);
        FUZZ_CHECK((r != nullptr) == valid);
        if (r) {
          const std::string rest = t.substr(prefixChars(t, from).size());
          FUZZ_CHECK(str_text(r) == (bytes < 0 ? rest : rest.substr(0, bytes)));
        }
        take(r);
        break;
      }
      case 10: {
        const std::string before = str_text(a);
        const int32_t cap = a->capacity;
        const int32_t count = in.small();
        char* end = str_truncate(a, count);
        if (end) {
          FUZZ_CHECK(*end == 0 && charCount(str_text(a)) == count);
          FUZZ_CHECK(a->capacity == cap);
        } else if (a->buf) {
          FUZZ_CHECK(str_text(a) == before);
        }
        break;
      }
      case 11: {
        const std::string before = str_text(a);
        char* end = str_upper(a);
        if (end) FUZZ_CHECK(*end == 0 && str_text(a) == upperModel(before));
        break;
      }
      case 12: {
        char* end = str_lower(a);
        if (end) FUZZ_CHECK(*end == 0);
        break;
      }
      case 13: {
        const int32_t cap = a->capacity;
        str_strip_whitespace(a);
        if (a->buf) {
          FUZZ_CHECK(a->capacity == cap);
          const std::string t = str_text(a);
          const char* ws = " \t\n\v\f\r";
          if (!t.empty() && wellFormedUtf8(t)) FUZZ_CHECK(!std::strchr(ws, t.front()) && !std::strchr(ws, t.back()));
        }
        break;
      }
      case 14: {
        fuzz_note() = "simplify [" + str_text(a) + "]";
        str_simplify_whitespace(a);
        fuzz_note() += " -> [" + str_text(a) + "]";
        const std::string t = str_text(a);
        // Whitespace inside what a lead byte announces is not looked at, so the
        // text is checked only where it is well formed.
        if (wellFormedUtf8(t)) {
          FUZZ_CHECK(t.find("  ") == std::string::npos);
          FUZZ_CHECK(t.find_first_of("\t\n\v\f\r") == std::string::npos);
        }
        break;
      }
      case 15: {
        str_t* c = pick();
        const std::string t = str_text(a), w = str_text(b), r = str_text(c);
        const bool wasNull = a->buf == nullptr;
        fuzz_note() = "replace [" + t + "] [" + w + "] [" + r + "]";
        FUZZ_CHECK(str_replace(a, b, c) == 1);
        if (wasNull) FUZZ_CHECK(a->buf == nullptr);
        else FUZZ_CHECK(str_text(a) == replaceModel(t, w, r));
        break;
      }
      case 16: {
        str_t* c = pick();
        const std::string t = str_text(a), seps = str_text(b), with = str_text(c);
        str_t* r = str_replace_all(a, b, c);
        FUZZ_CHECK(r != nullptr);
        std::vector<std::string> tokens;
        for (size_t pos = 0; pos < t.size();) {
          const size_t start = seps.empty() ? pos : t.find_first_not_of(seps, pos);
          if (start == std::string::npos) break;
          size_t end = seps.empty() ? std::string::npos : t.find_first_of(seps, start);
          if (end == std::string::npos) end = t.size();
          tokens.push_back(t.substr(start, end - start));
          pos = end;
        }
        fuzz_note() = "replace_all [" + t + "] [" + seps + "] [" + with + "] -> [" + str_text(r) + "]";
        if (tokens.empty()) {
          FUZZ_CHECK(r->buf == nullptr);
        } else {
          std::string want = tokens[0];
          for (size_t i = 1; i < tokens.size(); ++i) want = pushModel(want, tokens[i], with);
          FUZZ_CHECK(str_text(r) == want);
        }
        take(r);
        break;
      }
      case 17: {
        const int32_t bytes = in.small();
        str_t* r = str_pad(b, bytes > 200 ? 200 : bytes);
        take(r);
        break;
      }
      case 18: case 19: {
        str_t* item = b;
        str_t* joiner = pick();
        const std::string t = str_text(a), it = str_text(item), j = str_text(joiner);
        const bool wasNull = a->buf == nullptr;
        fuzz_note() = "push/unshift [" + t + "] [" + it + "] [" + j + "]";
        if (op == 18) str_push(a, item, joiner);
        else str_unshift(a, item, joiner);
        if (it.empty()) {
          FUZZ_CHECK(str_text(a) == t && (a->buf == nullptr) == wasNull);
        } else if (wasNull) {
          FUZZ_CHECK(str_text(a) == it);
        } else if (op == 18) {
          FUZZ_CHECK(str_text(a) == pushModel(t, it, j));
        } else {
          // The mirror image: reversed texts pushed.
          auto rev = [](std::string x) { return std::string(x.rbegin(), x.rend()); };
          FUZZ_CHECK(str_text(a) == rev(pushModel(rev(t), rev(it), rev(j))));
        }
        break;
      }
      case 20: case 21: {
        int32_t sep = 12345;
        const bool hadText = a->buf != nullptr;
        const std::string before = str_text(a), seps = str_text(b);
        str_t* r = op == 20 ? str_pop(a, b, &sep) : str_shift(a, b, &sep);
        if (r) {
          check_str(a);
          // The token and what is left never hold more than the list did.
          FUZZ_CHECK(str_len(r) + str_len(a) <= static_cast<int32_t>(before.size()));
          FUZZ_CHECK(sep == 12345 || sep == 0 || std::strchr(seps.c_str(), sep));
        }
        if (!hadText) FUZZ_CHECK(sep == 12345);
        if (hadText) {
          // The model: the token after the last (before the first) separator byte,
          // the run of separators next to it cut too.
          fuzz_note() = "pop/shift [" + before + "] set [" + seps + "] -> [" + str_text(r) +
                        "] leaves [" + str_text(a) + "]";
          const size_t at = seps.empty() ? std::string::npos
                            : op == 20 ? before.find_last_of(seps) : before.find_first_of(seps);
          if (before.empty()) {
            FUZZ_CHECK(r == nullptr);  // an empty list has no token
          } else if (at == std::string::npos) {
            FUZZ_CHECK(a->buf == nullptr && sep == 0);
            FUZZ_CHECK(r && str_text(r) == before);
          } else if (op == 20) {
            const size_t cut = before.find_last_not_of(seps, at);
            FUZZ_CHECK(r && str_text(r) == before.substr(at + 1));
            FUZZ_CHECK(str_text(a) == (cut == std::string::npos ? "" : before.substr(0, cut + 1)));
            FUZZ_CHECK(sep == static_cast<signed char>(before[at]));
          } else {
            const size_t rest = before.find_first_not_of(seps, at);
            FUZZ_CHECK(r && str_text(r) == before.substr(0, at));
            FUZZ_CHECK(str_text(a) == (rest == std::string::npos ? "" : before.substr(rest)));
            FUZZ_CHECK(sep == static_cast<signed char>(before[at]));
          }
        }
        take(r);
        break;
      }
      case 22: case 23: {
        const std::string t = str_text(a), sep = str_text(b);
        const bool wasNull = a->buf == nullptr, sepNull = !b || !b->buf;
        str_t* r = op == 22 ? str_pop_str(a, b) : str_shift_str(a, b);
        fuzz_note() = "pop_str/shift_str [" + t + "] [" + sep + "] -> [" + str_text(r) +
                      "] leaves [" + str_text(a) + "]";
        if (wasNull) {
          FUZZ_CHECK(r == nullptr);
        } else if (!sep.empty() || sepNull) {
          size_t at = sepNull ? std::string::npos : op == 22 ? t.rfind(sep) : t.find(sep);
          if (op == 22 && at == 0) at = std::string::npos;  // not at position 0
          FUZZ_CHECK(r != nullptr);
          if (at == std::string::npos) {
            FUZZ_CHECK(str_text(r) == t && a->buf == nullptr);
          } else if (op == 22) {
            FUZZ_CHECK(str_text(r) == t.substr(at + sep.size()) && str_text(a) == t.substr(0, at));
          } else {
            FUZZ_CHECK(str_text(r) == t.substr(0, at) && str_text(a) == t.substr(at + sep.size()));
          }
        }
        take(r);
        break;
      }
      case 24: {
        str_t* d = str_dup(b);
        if (b) {
          FUZZ_CHECK(d && str_text(d) == str_text(b));
          FUZZ_CHECK(d->capacity == b->capacity + 1);
        }
        take(d);
        break;
      }
      case 25: {
        const std::string t = str_text(b);
        const bool bNull = !b || !b->buf;
        str_cpy(b, a);
        if (bNull) FUZZ_CHECK(a->buf == nullptr);
        else FUZZ_CHECK(str_text(a) == t);
        break;
      }
      case 26: {
        const int32_t c = str_cmp(a, b);
        FUZZ_CHECK(c == -str_cmp(b, a));
        break;
      }
      case 27: str_utf8_set(a, in.text().c_str()); break;
      case 28: str_clear(a); break;
      case 29: {
        char* p = str_buffer(a, in.byte());
        if (p) FUZZ_CHECK(a->capacity > 0);
        break;
      }
    }
    for (auto* s : slot) check_str(s);
  }
  for (auto* s : slot) str_uninit(s);
  return 0;
}
