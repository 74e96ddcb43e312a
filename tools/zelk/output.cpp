// output.cpp - checked writes to standard output, messages to standard error,
// and the printable form of outside text. See output.h.
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tool {

namespace {

std::string gName = "zelk";
const char* gSynopsis = "zelk COMMAND [ARGS...]";
// errno of the first failed write to standard output, or 0.
int gWriteError = 0;

void noteWriteError(int error) {
  if (gWriteError == 0) gWriteError = error != 0 ? error : EIO;
}

// The length of the character at `i` when it may be printed as it is: 1 for
// an ASCII byte that is not a control (U+0000..U+001F, U+007F), 2 to 4 for a
// well-formed UTF-8 sequence that is not a C1 control (U+0080..U+009F). 0
// for a control character and for a byte that does not start a well-formed
// sequence (a stray, cut-off, overlong or surrogate form): on a terminal
// that reads bytes singly, 0x80..0x9F are controls too.
size_t printableAt(std::string_view text, size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) return b >= 0x20 && b != 0x7F ? 1 : 0;
  // The range of the second byte and the length, by lead byte (well-formed
  // sequences as Unicode defines them).
  unsigned char low = 0x80, high = 0xBF;
  size_t length;
  if (b >= 0xC2 && b <= 0xDF) length = 2;
  else if (b == 0xE0) length = 3, low = 0xA0;
  else if (b == 0xED) length = 3, high = 0x9F;
  else if (b >= 0xE1 && b <= 0xEF) length = 3;
  else if (b == 0xF0) length = 4, low = 0x90;
  else if (b == 0xF4) length = 4, high = 0x8F;
  else if (b >= 0xF1 && b <= 0xF3) length = 4;
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  if (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return 0;  // C1
  return length;
}

bool needsQuotes(std::string_view text) {
  if (!text.empty() && text[0] == '"') return true;
  for (size_t i = 0, n; i < text.size(); i += n) {
    if ((n = printableAt(text, i)) == 0) return true;
  }
  return false;
}

void appendEscaped(std::string& out, unsigned char b) {
  switch (b) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
}

}  // namespace

void guardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open() returns `fd` itself.
    const int null = open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

void setCommand(const char* name, const char* synopsis) {
  gName = std::string("zelk ") + name;
  gSynopsis = synopsis;
}

void write(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    noteWriteError(errno);
}

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vfprintf(stdout, format, args) < 0) noteWriteError(errno);
  va_end(args);
}

void flush() {
  if (std::fflush(stdout) != 0) noteWriteError(errno);
}

bool outputFailed() { return gWriteError != 0 || std::ferror(stdout); }

int finish(int code) {
  if (std::fflush(stdout) != 0) noteWriteError(errno);
  if (std::ferror(stdout)) noteWriteError(EIO);
  if (gWriteError == 0) return code;
  fail("cannot write the output: %s", std::strerror(gWriteError));
  return code != 0 ? code : 1;
}

int fail(const char* format, ...) {
  std::fprintf(stderr, "%s: ", gName.c_str());
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return 1;
}

int usageError(const char* what, const char* arg) {
  std::fprintf(stderr, "%s: %s", gName.c_str(), what);
  if (arg != nullptr) std::fprintf(stderr, " '%s'", shown(arg).c_str());
  std::fprintf(stderr, "\nusage: %s\n'%s --help' describes it.\n", gSynopsis, gName.c_str());
  return 2;
}

std::string shown(std::string_view text) {
  if (!needsQuotes(text)) return std::string(text);
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (const size_t n = printableAt(text, i)) {
      out.append(text.substr(i, n));
      i += n - 1;
    } else {
      appendEscaped(out, static_cast<unsigned char>(c));
    }
  }
  out += '"';
  return out;
}

std::string shownOr(const char* text, std::string_view none) {
  return text == nullptr || *text == '\0' ? std::string(none) : shown(text);
}

}  // namespace tool
