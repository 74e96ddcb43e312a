// paths - the pure path functions against a model of the text they work on, and
// the command-line quoting: any argument vector splits back into itself.
#include <vector>

#include "fuzz_common.h"
#include "platform/port_cmdline.h"

namespace {

str_t* make(const std::string& t, bool null) { return null ? str_init() : str_from_utf8(t.c_str()); }

std::string pathText(FuzzInput& in) {
  static const char alphabet[] = "\\\\/.:aC\xC3\xA9 ";
  std::string s;
  for (size_t n = in.byte() % 16, i = 0; i < n; ++i) s.push_back(alphabet[in.byte() % (sizeof alphabet - 1)]);
  return s;
}

bool isAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

void fuzzPath(FuzzInput& in) {
  const std::string t = pathText(in), c = pathText(in);
  const bool pathNull = (in.byte() % 5) == 0, compNull = (in.byte() % 5) == 0;
  str_t* p = make(t, pathNull);
  str_t* comp = make(c, compNull);
  fuzz_note() = "path [" + t + (pathNull ? "](null)" : "]") + " component [" + c +
                (compNull ? "](null)" : "]");
  const size_t lastSep = t.rfind('\\'), firstSep = t.find('\\');
  switch (in.byte() % 8) {
    case 0: {
      path_localise(p);
      std::string want = t;
      for (char& ch : want)
        if (ch == '/') ch = '\\';
      FUZZ_CHECK(pathNull ? p->buf == nullptr : str_text(p) == want);
      break;
    }
    case 1: {
      str_t* r = path_pop(p);
      if (pathNull) {
        FUZZ_CHECK(r == nullptr && p->buf == nullptr);
      } else if (lastSep != std::string::npos && lastSep > 0) {
        FUZZ_CHECK(str_text(r) == t.substr(lastSep + 1) && str_text(p) == t.substr(0, lastSep));
      } else {
        FUZZ_CHECK(r && str_text(r) == t && p->buf == nullptr);
      }
      str_uninit(r);
      break;
    }
    case 2: {
      str_t* r = path_shift(p);
      if (pathNull) {
        FUZZ_CHECK(r == nullptr);
      } else if (firstSep != std::string::npos) {
        FUZZ_CHECK(str_text(r) == t.substr(0, firstSep) && str_text(p) == t.substr(firstSep + 1));
      } else {
        FUZZ_CHECK(r && str_text(r) == t && p->buf == nullptr);
      }
      str_uninit(r);
      break;
    }
    case 3: case 4: {
      const bool push = (in.byte() & 1) != 0;
      if (push) path_push(p, comp);
      else path_unshift(p, comp);
      std::string want = t;
      if (!compNull && !c.empty()) {
        if (pathNull) {
          want = c;
        } else {
          // Exactly one backslash at the seam.
          std::string left = push ? t : c, right = push ? c : t;
          const bool l = !left.empty() && left.back() == '\\';
          const bool r = !right.empty() && right.front() == '\\';
          if (l && r) right.erase(0, 1);
          want = left + (l || r ? "" : "\\") + right;
        }
      }
      if (!(pathNull && (compNull || c.empty()))) FUZZ_CHECK(str_text(p) == want);
      break;
    }
    case 5: {
      str_t* base = path_basename(p);
      str_t* dir = path_dirname(p);
      const std::string l = str_text(p);
      FUZZ_CHECK(l.find('/') == std::string::npos);
      // Both are path_pop on a copy, so a backslash at offset 0 does not count:
      // '\a' has no directory and is its own base name.
      size_t sep = l.rfind('\\');
      if (sep == 0) sep = std::string::npos;
      if (!pathNull) {
        FUZZ_CHECK(str_text(base) == (sep == std::string::npos ? l : l.substr(sep + 1)));
        if (sep == std::string::npos) FUZZ_CHECK(dir && dir->buf == nullptr);
        else FUZZ_CHECK(str_text(dir) == l.substr(0, sep));
      }
      str_uninit(base);
      str_uninit(dir);
      break;
    }
    case 6: {
      str_t* e = path_ext(p);
      FUZZ_CHECK(e != nullptr);
      const std::string l = str_text(p), x = str_text(e);
      const size_t dot = l.rfind('.');
      const bool has = dot != std::string::npos && dot > 0 && dot + 1 < l.size() &&
                       l.find('\\', dot) == std::string::npos;
      FUZZ_CHECK(x == (has ? l.substr(dot + 1) : std::string()));
      str_uninit(e);
      break;
    }
    case 7: {
      const int32_t r = path_is_absolute(p);
      if (isAscii(t)) FUZZ_CHECK(r == (!pathNull && t.size() > 2 && t[1] == ':'));
      break;
    }
  }
  check_str(p);
  str_uninit(comp);
  str_uninit(p);
}

void fuzzCommandLine(FuzzInput& in) {
  static const char16_t alphabet[] = u" \t\"\\a\\\"";
  std::vector<std::u16string> argv(1 + in.byte() % 5);
  for (auto& a : argv) {
    for (size_t n = in.byte() % 10, i = 0; i < n; ++i) {
      const uint8_t b = in.byte();
      a.push_back(b < 0xF0 ? alphabet[b % 7] : static_cast<char16_t>(0x100 + b));
    }
  }
  const std::u16string line = zelk::port::buildCommandLine(argv);
  const std::vector<std::u16string> back = zelk::port::commandLineToArgvW(line.c_str());
  FUZZ_CHECK(back.size() == argv.size());
  const std::u16string& name = argv[0];
  const bool quote = name.find(u'"') != std::u16string::npos;
  const bool blank = name.find_first_of(u" \t") != std::u16string::npos;
  if (!quote || (!blank && name[0] != u'"')) {
    FUZZ_CHECK(back[0] == name);
  } else {
    std::u16string bare;
    for (char16_t ch : name)
      if (ch != u'"') bare.push_back(ch);
    FUZZ_CHECK(back[0] == bare);
  }
  for (size_t i = 1; i < argv.size(); ++i) FUZZ_CHECK(back[i] == argv[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  MemoryBalance balance;
  for (int step = 0; step < 16 && !in.empty(); ++step) {
    if (in.byte() & 1) fuzzCommandLine(in);
    else fuzzPath(in);
  }
  return 0;
}
