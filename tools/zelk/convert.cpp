// zelk convert - converts text between the library's six encodings.
//
// The input is read whole, decoded into a TStr and encoded out of its UTF-8
// text in the target encoding. Nothing reaches standard output until the
// whole conversion has succeeded, so a failure leaves the output empty.
#include <zelkutil/TStr.h>
#include <zelkutil/zelkutil.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "output.h"

namespace {

struct Encoding {
  const char* name;
  int32_t id;
  int unit;  // bytes per code unit, and so per terminator
};

const Encoding kEncodings[] = {
    {"ascii", STR_ASCII, 1},       {"utf-8", STR_UTF8, 1},
    {"utf-16", STR_UTF16, 2},      {"utf-16be", STR_UTF16BE, 2},
    {"utf-16le", STR_UTF16LE, 2},  {"utf-32", STR_UTF32, 4},
};

// Every size the library computes is a signed 32-bit number, and one input byte
// can become four output bytes (ascii or utf-8 to utf-32), so larger input could
// not be sized without overflow.
constexpr size_t kMaxInput = (INT32_MAX - 16) / 4;

const Encoding* findEncoding(const char* name) {
  for (const Encoding& e : kEncodings) {
    size_t i = 0;
    for (; name[i] && e.name[i]; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != e.name[i]) break;
    }
    if (!name[i] && !e.name[i]) return &e;
  }
  return nullptr;
}

bool isUtf16(const Encoding& e) {
  return e.id == STR_UTF16 || e.id == STR_UTF16BE || e.id == STR_UTF16LE;
}

// Reads the whole stream into `out`. Returns 0, or the exit code after reporting
// a read error or input over kMaxInput.
int readAll(std::FILE* f, const char* name, std::string& out) {
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (out.size() + n > kMaxInput)
      return tool::fail("%s is larger than the %zu bytes that can be converted", name, kMaxInput);
    out.append(chunk, n);
  }
  if (std::ferror(f)) return tool::fail("cannot read %s: %s", name, std::strerror(errno));
  return 0;
}

// Byte offset of the first U+0000 unit of the input, or -1. A str_t ends its
// text at the first U+0000, so such input cannot pass through one whole.
long firstNul(const std::string& in, int unit) {
  for (size_t i = 0; i + unit <= in.size(); i += unit) {
    if (!std::memcmp(in.data() + i, "\0\0\0\0", unit)) return long(i);
  }
  return -1;
}

const char* undecodableReason(const Encoding& e) {
  switch (e.id) {
    case STR_UTF8: return "a multi-byte sequence is cut off at the end";
    case STR_UTF32: return "its length is not a multiple of 4 bytes";
    default: return "a unit is cut off at the end, or a surrogate is unpaired";
  }
}

// The UTF-8 text of `s`, a string with a handle that is not null: the buffer
// of its record (which may be read; see zelkutil/flat/str.h). The flat
// encoders take it with its terminator, length() + 1 bytes.
const char* textOf(const TStr& s) { return static_cast<const str_t*>(s.handle())->buf; }

// Decodes `in` into `s`. Returns 0, or the exit code after reporting why the
// input cannot be decoded.
int decode(const std::string& in, const Encoding& from, TStr& s) {
  long nul = firstNul(in, from.unit);
  if (nul >= 0) {
    return tool::fail("the input holds a NUL character (U+0000) at byte %ld, "
                      "which cannot be converted", nul);
  }
  const int32_t len = int32_t(in.size());
  // Text given as UTF-8 is taken unchecked, so its decodability is asked for here.
  if (from.id == STR_UTF8 && !str_encoding_requires_bytes(in.data(), len, STR_UTF8, STR_UTF32))
    return tool::fail("the input cannot be decoded as %s: %s", from.name, undecodableReason(from));
  s = TStr(in.data(), len, from.id);
  if (s.handle() == nullptr) return tool::fail("out of memory");
  if (s.isNull())
    return tool::fail("the input cannot be decoded as %s: %s", from.name, undecodableReason(from));
  if (from.id == STR_UTF8) {
    // A long form such as C0 80 decodes to U+0000, which would end the text early
    // when it is encoded. Walking the text with its terminator finds every
    // character and the terminator only if no such form comes first.
    if (str_encoding_requires_bytes(textOf(s), s.length() + 1, STR_UTF8, STR_UTF32) !=
        4 * (s.utf8CharCount() + 2)) {
      return tool::fail("the input encodes U+0000 in a long form (such as C0 80), "
                        "which cannot be converted");
    }
  }
  return 0;
}

// Encodes the text of `s` in `to` into `out`, terminator excluded. Returns 0 or
// the exit code after reporting the failure.
int encode(const TStr& s, const Encoding& to, std::string& out) {
  const char* text = textOf(s);
  const int32_t bytes = s.length() + 1;
  const int32_t need = str_encoding_requires_bytes(text, bytes, STR_UTF8, to.id);
  out.assign(size_t(need), '\0');
  if (!need || !str_encode(text, bytes, STR_UTF8, out.data(), need, to.id)) {
    if (isUtf16(to))
      return tool::fail("the text holds a surrogate code point (U+D800..U+DFFF), which %s "
                        "cannot encode", to.name);
    return tool::fail("the conversion to %s failed", to.name);
  }
  // The encoders write no zero unit for any character but U+0000, which the
  // text cannot hold, so the first zero unit is the terminator.
  const long end = firstNul(out, to.unit);
  if (end >= 0) out.resize(size_t(end));
  return 0;
}

}  // namespace

void convertHelp() {
  tool::print(
      "Converts text from one encoding to another. Reads FILE, or standard input when\n"
      "FILE is absent or \"-\", and writes the converted text to standard output, with\n"
      "no terminator after it. Nothing is written when the conversion fails.\n"
      "\n"
      "Encodings (upper case is accepted too):\n"
      "  ascii      one byte per character, 7-bit\n"
      "  utf-8      UTF-8\n"
      "  utf-16     UTF-16 with a byte-order mark: read in the order the mark gives\n"
      "             (machine order when there is none), written in machine order\n"
      "             behind a mark\n"
      "  utf-16be   UTF-16 big-endian, no mark\n"
      "  utf-16le   UTF-16 little-endian, no mark\n"
      "  utf-32     32-bit units in machine order, no mark\n"
      "\n"
      "A character that the target encoding cannot represent is written as \"?\"\n"
      "(0x3F) and is not an error: in ascii every character above U+007F, in the\n"
      "UTF-16 forms a code point above U+10FFFF, in utf-8 one above U+1FFFFF. Read as\n"
      "ascii, every byte of 0x80 or more becomes \"?\" as well.\n"
      "\n"
      "Errors: input that cannot be decoded (a cut-off sequence or unit, an unpaired\n"
      "surrogate), a NUL character (U+0000) anywhere in the input, a surrogate code\n"
      "point written to a UTF-16 form, and input over %zu bytes.\n"
      "\n"
      "Exit status: 0 converted; 1 the input could not be read, decoded or written;\n"
      "2 usage error (unknown option or encoding, missing --from or --to, extra\n"
      "arguments).\n",
      kMaxInput);
}

int convertRun(int argc, char** argv) {
  const Encoding* enc[2] = {nullptr, nullptr};  // --from, --to
  const char* file = nullptr;
  bool options = true;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    int which = -1;
    const char* value = nullptr;
    if (options && (!std::strcmp(arg, "--from") || !std::strcmp(arg, "--to"))) {
      which = arg[2] == 't';
      if (i + 1 == argc) return tool::usageError("missing encoding after", arg);
      value = argv[++i];
    } else if (options && !std::strncmp(arg, "--from=", 7)) {
      which = 0, value = arg + 7;
    } else if (options && !std::strncmp(arg, "--to=", 5)) {
      which = 1, value = arg + 5;
    } else if (options && !std::strcmp(arg, "--")) {
      options = false;
      continue;
    } else if (options && arg[0] == '-' && arg[1]) {
      return tool::usageError("unknown option", arg);
    } else if (file) {
      return tool::usageError("unexpected argument", arg);
    } else {
      file = arg;
      continue;
    }
    if (enc[which]) return tool::usageError(which ? "--to given twice" : "--from given twice");
    enc[which] = findEncoding(value);
    if (!enc[which]) return tool::usageError("unknown encoding", value);
  }
  if (!enc[0] || !enc[1]) return tool::usageError("both --from and --to are needed");

  std::string in;
  const bool useStdin = !file || !std::strcmp(file, "-");
  std::string name = useStdin ? std::string("standard input") : "'" + tool::shown(file) + "'";
  std::FILE* f = useStdin ? stdin : std::fopen(file, "rb");
  if (!f) return tool::fail("cannot open %s: %s", name.c_str(), std::strerror(errno));
  int code = readAll(f, name.c_str(), in);
  if (!useStdin) std::fclose(f);
  if (code) return code;

  TStr s;
  if ((code = decode(in, *enc[0], s))) return code;
  std::string out;
  if ((code = encode(s, *enc[1], out))) return code;
  tool::write(out);
  return 0;
}
