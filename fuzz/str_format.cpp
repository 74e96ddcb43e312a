// str_format - placeholders against a model, text to integer against a reference
// parser, number round trips, and str_collapse / str_expand round trips.
#include <cerrno>
#include <cstdlib>

#include "fuzz_common.h"

namespace {

str_t* make(const std::string& t) { return str_from_utf8(t.c_str()); }

// The placeholder filling as the header states it.
std::string argModel(const std::string& t, std::string value, int32_t width, char fill) {
  char lowest = 0;
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i] != '%') continue;
    if (t[i + 1] >= '1' && t[i + 1] <= '9' && (!lowest || t[i + 1] < lowest)) lowest = t[i + 1];
    ++i;  // the character after a "%" starts nothing
  }
  if (!lowest) return t;
  const char f = fill == 0 ? ' ' : (static_cast<unsigned char>(fill) >= 0x80 ? '?' : fill);
  const int64_t w = width < 0 ? -static_cast<int64_t>(width) : width;
  if (static_cast<int64_t>(value.size()) < w) {
    const std::string pad(static_cast<size_t>(w) - value.size(), f);
    value = width > 0 ? pad + value : value + pad;
  }
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size()) {
      if (t[i + 1] == lowest) out += value;
      else out.append(t, i, 2);
      ++i;
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

// Text to integer as the header states it; false when the text is refused.
bool parseModel(const std::string& t, int base, int64_t& value) {
  if (base < 2 || base > 36) return false;
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  size_t i = 0;
  while (i < t.size() && ws(t[i])) ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  __int128 v = 0;
  size_t digits = 0;
  for (; i < t.size(); ++i, ++digits) {
    const char c = t[i];
    int d = c >= '0' && c <= '9' ? c - '0'
          : c >= 'a' && c <= 'z' ? c - 'a' + 10
          : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
    if (d >= base) break;
    v = v * base + d;
    if (v > (static_cast<__int128>(1) << 63)) return false;
  }
  if (!digits) return false;
  while (i < t.size() && ws(t[i])) ++i;
  if (i != t.size()) return false;
  if (neg) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return false;
  value = static_cast<int64_t>(v);
  return true;
}

std::string numberText(FuzzInput& in) {
  static const char alphabet[] = "0123456789abczZ+- \t\n\v";
  std::string s;
  const size_t len = in.byte() % 24;
  for (size_t i = 0; i < len; ++i) s.push_back(alphabet[in.byte() % (sizeof alphabet - 1)]);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  MemoryBalance balance;
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    switch (in.byte() % 6) {
      case 0: {
        const std::string t = in.text(), v = in.text();
        int32_t width = in.small();
        if (width != INT32_MIN) width %= 300;  // beyond, only the memory would run out
        const char fill = static_cast<char>(in.byte());
        str_t* tmpl = make(t);
        str_t* value = in.byte() & 1 ? make(v) : nullptr;
        str_t* r = str_arg_str(tmpl, value, width, fill);
        fuzz_note() = "arg [" + t + "] value [" + (value ? v : "(null)") + "] width " +
                      std::to_string(width) + " fill " + std::to_string(fill) + " -> [" +
                      str_text(r) + "]";
        // A field of 2 GiB cannot be allocated: null, as when memory runs out.
        FUZZ_CHECK(r != nullptr || width == INT32_MIN);
        check_str(r);
        if (!r) {
          str_uninit(value);
          str_uninit(tmpl);
          break;
        }
        // The template is walked by UTF-8 sequence: the model holds where it is
        // well formed.
        if (wellFormedUtf8(t))
          FUZZ_CHECK(str_text(r) == argModel(t, value ? v : std::string(), width, fill));
        str_uninit(r);
        str_uninit(value);
        str_uninit(tmpl);
        break;
      }
      case 1: {
        const std::string t = in.text();
        const int32_t v = in.int32(), width = in.small() % 300, base = in.byte() % 40;
        str_t* tmpl = make(t);
        str_t* r = str_arg_int(tmpl, v, width, base, static_cast<char>(in.byte()));
        check_str(r);
        str_uninit(r);
        r = str_arg_double(tmpl, static_cast<double>(in.int64()) / 7.0, width,
                           "fFeEgGx"[in.byte() % 7], in.small(), ' ');
        check_str(r);
        str_uninit(r);
        str_uninit(tmpl);
        break;
      }
      case 2: {
        const std::string t = numberText(in);
        const int32_t base = in.byte() % 40;
        str_t* s = make(t);
        int32_t flag = 7;
        const int64_t got = str_to_huge(s, &flag, base);
        int64_t want = 0;
        const bool ok = parseModel(t, base, want);
        FUZZ_CHECK(flag == (ok ? 1 : 0));
        FUZZ_CHECK(got == (ok ? want : 0));
        const int32_t got32 = str_to_int(s, &flag, base);
        const bool ok32 = ok && want >= INT32_MIN && want <= INT32_MAX;
        FUZZ_CHECK(flag == (ok32 ? 1 : 0));
        FUZZ_CHECK(got32 == (ok32 ? static_cast<int32_t>(want) : 0));
        FUZZ_CHECK(str_to_long(s, nullptr, base) == got32);
        // strtoll agrees for plain digits (its only extra rules are prefixes and
        // more whitespace, which plain digits do not meet).
        if (ok && base == 10 && t.find_first_not_of("0123456789") == std::string::npos) {
          errno = 0;
          const long long ref = std::strtoll(t.c_str(), nullptr, 10);
          FUZZ_CHECK(errno == 0 && ref == want);
        }
        str_uninit(s);
        break;
      }
      case 3: {
        const int64_t v = in.int64();
        const int32_t base = in.byte() % 40;
        str_t* s = str_from_huge(v, base);
        FUZZ_CHECK(s != nullptr);
        check_str(s);
        int32_t flag = 0;
        const int32_t readBase = base >= 2 && base <= 36 ? base : 10;
        FUZZ_CHECK(str_to_huge(s, &flag, readBase) == v && flag == 1);
        str_uninit(s);
        break;
      }
      case 4: {
        // Any text and any set of ASCII separators come back whole.
        const std::string t = in.text(32);
        std::string seps;
        for (size_t n = in.byte() % 5, i = 0; i < n; ++i)
          seps.push_back(static_cast<char>(1 + in.byte() % 0x7F));
        str_t* s = make(t);
        str_t* set = in.byte() & 1 ? make(seps) : nullptr;
        FUZZ_CHECK(str_collapse(s, set) == 1);
        check_str(s);
        if (set)
          for (char c : seps) FUZZ_CHECK(str_text(s).find(c) == std::string::npos || c == '!' ||
                                         c == '{' || c == '}' || (c >= '0' && c <= '9') ||
                                         (c >= 'a' && c <= 'f') || c == '-');
        FUZZ_CHECK(str_expand(s) == 1);
        check_str(s);
        FUZZ_CHECK(str_text(s) == t);
        str_uninit(set);
        str_uninit(s);
        break;
      }
      case 5: {
        std::string t = in.bytes(48);
        t = t.substr(0, std::strlen(t.c_str()));
        str_t* s = in.byte() & 1 ? make(t) : str_init();
        FUZZ_CHECK(str_expand(s) == 1);
        check_str(s);
        str_uninit(s);
        break;
      }
    }
  }
  return 0;
}
