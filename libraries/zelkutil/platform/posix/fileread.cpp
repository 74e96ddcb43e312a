// fileread.cpp - reading a whole regular file, refusing everything else without
// blocking.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "platform/port_fileread.h"
#include "platform/port_files.h"
#include "platform/posix/syscalls.h"

namespace zelk::port {

using posix::sys;

namespace {

// Closes the descriptor on every path out of readRegularFile.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) sys.close(fd);
  }
};

}  // namespace

FileReadResult readRegularFile(const std::string& native, size_t limit, std::string& out) {
  out.clear();
  // O_NONBLOCK: opening a FIFO without writer returns at once instead of waiting.
  Descriptor file{sys.open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0)};
  if (file.fd < 0) return errno == ENOMEM ? FileReadResult::kReadError : FileReadResult::kMissing;
  struct stat st {};
  if (sys.fstat(file.fd, &st) != 0) return FileReadResult::kReadError;
  if (!S_ISREG(st.st_mode)) return FileReadResult::kNotRegular;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
    return FileReadResult::kTooLarge;
  try {
    out.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    for (;;) {
      // Read one byte beyond the expected end to notice a file that grew.
      if (have == out.size()) {
        if (out.size() > limit) {
          out.clear();
          return FileReadResult::kTooLarge;
        }
        out.resize(out.size() + (out.size() < 4096 ? 4096 : out.size() / 2 + 1));
      }
      const ssize_t n = sys.read(file.fd, out.data() + have, out.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        out.clear();
        return FileReadResult::kReadError;
      }
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    out.resize(have);
    if (have > limit) {
      out.clear();
      return FileReadResult::kTooLarge;
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    return FileReadResult::kReadError;
  }
  return FileReadResult::kOk;
}

size_t firstIllFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b < 0xE0) {
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0) {
      len = 3;
      lo = b == 0xE0 ? 0xA0 : 0x80;
      hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b < 0xF5) {
      len = 4;
      lo = b == 0xF0 ? 0x90 : 0x80;
      hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      return i;
    }
    if (s.size() - i < len) return i;  // cut short at the end
    const auto b1 = static_cast<unsigned char>(s[i + 1]);
    if (b1 < lo || b1 > hi) return i;
    for (size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i;
    i += len;
  }
  return std::string_view::npos;
}

FileReadResult readRegularFileW(const char16_t* path, size_t limit, std::string& out) {
  out.clear();
  std::string native;
  if (!nativePath(path, native)) return FileReadResult::kMissing;
  return readRegularFile(native, limit, out);
}

}  // namespace zelk::port
